// The accessibility facility over the simulated desktop: elements, typed reads and writes, actions, the
// element under a point, window numbers, messaging time-outs and observers, with injected faults.

#include <algorithm>

#include "platform/sim/sim_state.h"

namespace qv::sim {

// Answers accessibility calls from the model held in SimDesktop::State, so a caller sees the
// errors, delays and values a real desktop could give. A typical call counts itself, looks up the
// element's record, passes State::preflight, lets injected faults decide, and only then touches
// the model. Attribute writes and actions also leave a log entry and commit the model when they
// succeed. Observers share an ObserverState with the desktop's list, through which notifications
// reach them. The SimDesktop methods at the end set the faults and read back counts and log, all
// through the same State.
int AXCallCounts::total() const {
    int n = elementAtPosition + pidQueries + windowNumberQueries + messagingTimeouts + valueCreations +
            observerCreations + notificationRegistrations + multipleReads;
    // Attributes read in a batch are kept in batchedReads, which is left out here: a batch of five
    // adds one, through multipleReads. The timedOut count is left out too, as it records an
    // outcome of calls that are already counted.
    for (auto* m : {&reads, &writes, &actions, &settableQueries})
        for (auto& [k, v] : *m) n += v;
    return n;
}

namespace {

// Derived from the window's frame on each use, so it follows every move. A window at (100, 50) has
// its button from x 108 to 122 and y 56 to 70.
Rect closeButtonFrame(const Rect& window) { return Rect(window.minX() + 8, window.minY() + 6, 14, 14); }
// The area under the title bar. A window shorter than the bar gets a content height of 0, not a
// negative one.
Rect contentFrame(const Rect& window) {
    return Rect(window.minX(), window.minY() + kTitleBarHeight, window.width(),
                std::max(0.0, window.height() - kTitleBarHeight));
}

// The role depends on the kind alone. The read method answers it before it looks at a custom
// element's own attributes, so an entry for the role in that map is not used.
const char* roleOf(ElementKind kind) {
    switch (kind) {
        case ElementKind::systemWide: return "AXSystemWide";
        case ElementKind::application: return ax::kRoleApplication;
        case ElementKind::window: return ax::kRoleWindow;
        case ElementKind::closeButton: return ax::kRoleButton;
        case ElementKind::content: return ax::kRoleGroup;
        case ElementKind::menuBar: return ax::kRoleMenuBar;
        case ElementKind::menuBarItem: return ax::kRoleMenuBarItem;
        case ElementKind::menu: return ax::kRoleMenu;
        case ElementKind::menuItem: return ax::kRoleMenuItem;
        case ElementKind::custom: return "AXUnknown";
    }
    return "AXUnknown";
}

bool is(const std::string& a, const char* b) { return a == b; }

}  // namespace

// ---------------------------------------------------------------------------------------------------

std::array<const ElementFaults*, 3> SimDesktop::State::scopes(const ElementRec& rec, AXElement e) const {
    // The slots run from wide to narrow: application, window, element, with null where no faults
    // are set. Callers that stop at the first match therefore let an application-wide fault win
    // over one set on the element. A pid or window number of 0 means the record has none, so its
    // slot stays null. The pointers refer into the fault maps and end with clearFaults.
    std::array<const ElementFaults*, 3> out{};
    if (rec.pid) {
        auto it = faultsByPid.find(rec.pid);
        if (it != faultsByPid.end()) out[0] = &it->second;
    }
    if (rec.window) {
        auto it = faultsByWindow.find(rec.window);
        if (it != faultsByWindow.end()) out[1] = &it->second;
    }
    auto it = faultsByElement.find(e.id);
    if (it != faultsByElement.end()) out[2] = &it->second;
    return out;
}

// Decides whether a call gets through to the element at all. An invalid element or an application
// that is gone comes first, then a fault on every call, then latency. No time is spent waiting:
// the latency is only compared with the time-out in force.
AXError SimDesktop::State::preflight(const ElementRec& rec, AXElement e) {
    if (!rec.valid) return ax::kInvalidUIElement;
    // Later code dereferences appByInstance for application elements without a null check and
    // relies on this line having run first.
    if (rec.kind == ElementKind::application && !appByInstance(rec.appInstance)) return ax::kCannotComplete;
    double latency = 0;
    for (const ElementFaults* f : scopes(rec, e)) {
        if (!f) continue;
        if (f->everyCall) return f->everyCall;
        // Latencies of different scopes do not add up: 1 second on the application and 3 on the
        // window make 3.
        latency = std::max(latency, f->latency);
    }
    if (latency > 0) {
        // The time-out is looked up from narrow to wide: the element's own, then that of its
        // application's element, then the global one. Zero means not set. With a latency of 2, no
        // time-out on a window and 1.5 on its application, 2 > 1.5 and the call times out.
        double timeout = rec.messagingTimeout > 0 ? rec.messagingTimeout : 0;
        if (timeout == 0 && rec.kind != ElementKind::application && rec.pid) {
            // An application element's time-out covers the elements of that application.
            if (const AppRec* a = app(rec.pid))
                if (const ElementRec* ar = const_cast<State*>(this)->element(a->element))
                    timeout = ar->messagingTimeout;
        }
        if (timeout == 0) timeout = globalTimeout;
        // A latency equal to the time-out still gets an answer.
        if (latency > timeout) {
            ++counts.timedOut;
            return ax::kCannotComplete;
        }
    }
    return ax::kSuccess;
}

AXElement SimAccessibility::systemWide() { return AXElement{kSystemWideId}; }

// Hands out an element even when no such application runs, without reporting an error. That
// element is remembered by pid, so repeated calls return the same one, but a running application
// with that pid takes precedence.
AXElement SimAccessibility::application(int32_t pid) {
    if (AppRec* a = s_.app(pid)) return a->element;
    auto it = s_.phantomApps.find(pid);
    if (it != s_.phantomApps.end()) return it->second;
    const AXElement e = s_.newElement(ElementRec::make(ElementKind::application, pid));
    s_.phantomApps[pid] = e;
    return e;
}

// The common entry for reads. A null handle is an illegal argument, while a handle without a
// record is an invalid element. On a preflight error rec is already set, so callers must go by the
// returned code and not by the pointer.
AXError SimAccessibility::reach(AXElement element, ElementRec*& rec) {
    rec = nullptr;
    if (!s_.trusted) return ax::kAPIDisabled;
    rec = s_.element(element);
    if (!rec) return element ? ax::kInvalidUIElement : ax::kIllegalArgument;
    return s_.preflight(*rec, element);
}

AXError SimAccessibility::readAnswer(const ElementRec& rec, AXElement element, const std::string& attribute,
                                     std::optional<AXValue>& out) {
    // The first scope that says anything about the attribute settles it, and within one scope a
    // missing attribute beats a prepared answer. A prepared answer also works for attributes that
    // the element does not otherwise have.
    for (const ElementFaults* f : s_.scopes(rec, element)) {
        if (!f) continue;
        if (f->missing.count(attribute)) return ax::kAttributeUnsupported;
        if (auto it = f->reads.find(attribute); it != f->reads.end()) {
            if (it->second.error) return it->second.error;
            out = it->second.value;
            return ax::kSuccess;
        }
    }
    return read(rec, element, attribute, out);
}

AXError SimAccessibility::copyAttributeValue(AXElement element, const std::string& attribute,
                                             std::optional<AXValue>& out) {
    out.reset();
    // Counted before any check, so refused reads show up in the counts as well.
    ++s_.counts.reads[attribute];
    ElementRec* rec = nullptr;
    if (AXError e = reach(element, rec)) return e;
    return readAnswer(*rec, element, attribute, out);
}

// One round trip: the element is reached once (one wait for a slow application), then every attribute is
// answered as a read of it alone would be.
AXError SimAccessibility::copyMultipleAttributeValues(AXElement element, std::span<const std::string> attributes,
                                                      std::vector<AXAttributeResult>& out) {
    out.clear();
    ++s_.counts.multipleReads;
    // Kept apart from the single reads, so that a test can tell which way an attribute was asked
    // for.
    for (const std::string& attribute : attributes) ++s_.counts.batchedReads[attribute];
    ElementRec* rec = nullptr;
    if (AXError e = reach(element, rec)) return e;
    // Results match the request by index. If the second of three attributes is unsupported, only
    // entry 1 carries the error and the call as a whole succeeds. If the element cannot be
    // reached, the list stays empty.
    out.resize(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i)
        out[i].error = readAnswer(*rec, element, attributes[i], out[i].value);
    return ax::kSuccess;
}

// Computes the answer from the model as it is now. It must run after preflight and expects an
// empty out, which it fills only on success. Unsupported means that the element has no such
// attribute, while no value means that it has one with nothing in it at present.
AXError SimAccessibility::read(const ElementRec& rec, AXElement element, const std::string& a,
                               std::optional<AXValue>& out) {
    auto value = [&](AXValue v) {
        out = std::move(v);
        return ax::kSuccess;
    };
    if (is(a, ax::kRole)) return value(std::string(roleOf(rec.kind)));
    switch (rec.kind) {
        case ElementKind::systemWide: {
            if (is(a, ax::kFocusedApplication)) {
                if (!s_.activePid) return ax::kNoValue;
                return value(application(*s_.activePid));
            }
            return ax::kAttributeUnsupported;
        }
        case ElementKind::application: {
            const AppRec& app = *s_.appByInstance(rec.appInstance);
            if (is(a, ax::kTitle)) return value(app.spec.name.value_or(""));
            if (is(a, ax::kWindows) || is(a, ax::kChildren)) {
                std::vector<AXElement> list;
                for (uint32_t n : s_.windowsOfApp(app.instance)) list.push_back(s_.windows.at(n).element);
                // The menu bar is a child but not a window, so it is added, after the windows, for
                // the children list only.
                if (is(a, ax::kChildren) && app.menuBar) list.push_back(app.menuBar);
                return value(std::move(list));
            }
            if (is(a, ax::kFocusedWindow) || is(a, ax::kMainWindow)) {
                // One window serves as both the focused and the main window of an application;
                // number 0 means there is none.
                const uint32_t f = s_.focusedWindow(app);
                if (!f) return ax::kNoValue;
                return value(s_.windows.at(f).element);
            }
            if (is(a, ax::kMenuBar)) {
                if (!app.menuBar) return ax::kAttributeUnsupported;
                return value(app.menuBar);
            }
            if (is(a, ax::kFrontmost)) return value(s_.activePid == app.spec.pid);
            if (is(a, ax::kHidden)) return value(app.hidden);
            if (is(a, ax::kEnhancedUserInterface)) {
                if (!app.spec.hasEnhancedUserInterface) return ax::kAttributeUnsupported;
                return value(app.enhancedUserInterface);
            }
            return ax::kAttributeUnsupported;
        }
        case ElementKind::window: {
            const WindowRec& w = s_.windows.at(rec.window);
            // Unlike the application case, this may be null, since preflight does not check a
            // window's application. The reads below that use it test it first.
            const AppRec* app = s_.appByInstance(rec.appInstance);
            if (is(a, ax::kSubrole)) return value(w.subrole);
            if (is(a, ax::kTitle)) return value(w.title);
            if (is(a, ax::kIdentifier)) {
                if (w.identifier.empty()) return ax::kAttributeUnsupported;
                return value(w.identifier);
            }
            if (is(a, ax::kPosition)) return value(w.frame.origin);
            if (is(a, ax::kSize)) return value(w.frame.size);
            if (is(a, ax::kMinimumSize)) {
                // Unsupported only if neither dimension is positive: a minimum of 200 by 0 is
                // still reported.
                if (w.minSize.width <= 0 && w.minSize.height <= 0) return ax::kAttributeUnsupported;
                return value(w.minSize);
            }
            if (is(a, ax::kMaximumSize)) {
                if (!w.maxSize) return ax::kAttributeUnsupported;
                return value(*w.maxSize);
            }
            if (is(a, ax::kMinimized)) return value(w.minimized);
            if (is(a, ax::kFullScreen)) return value(w.fullScreen);
            // Compared on each read instead of being kept as a flag, so it turns false once the
            // window's frame differs from the recorded one.
            if (is(a, ax::kPlacedFromDisplayGone)) return value(w.placedFromDisplayGone == w.frame);
            if (is(a, ax::kMain)) return value(app && s_.focusedWindow(*app) == w.number);
            // Focused needs more than main: the application must also be the active one. The
            // focused window of a background application reads main as true and focused as false.
            if (is(a, ax::kFocused)) return value(app && s_.focusedWindow(*app) == w.number && s_.activePid == w.pid);
            if (is(a, ax::kParent)) return value(app ? app->element : AXElement{});
            if (is(a, ax::kCloseButton)) return value(w.closeButton);
            if (is(a, ax::kChildren)) return value(std::vector<AXElement>{w.closeButton, w.content});
            return ax::kAttributeUnsupported;
        }
        case ElementKind::closeButton:
        case ElementKind::content: {
            const WindowRec& w = s_.windows.at(rec.window);
            const bool button = rec.kind == ElementKind::closeButton;
            if (is(a, ax::kSubrole) && button) return value(std::string(ax::kSubroleCloseButton));
            if (is(a, ax::kParent) || is(a, ax::kWindow)) return value(w.element);
            if (is(a, ax::kEnabled) && button) return value(true);
            // Neither part stores a frame of its own; both are worked out from the window's
            // current frame.
            const Rect r = button ? closeButtonFrame(w.frame) : contentFrame(w.frame);
            if (is(a, ax::kPosition)) return value(r.origin);
            if (is(a, ax::kSize)) return value(r.size);
            if (is(a, ax::kChildren)) return value(std::vector<AXElement>{});
            return ax::kAttributeUnsupported;
        }
        case ElementKind::menuBar:
        case ElementKind::menu:
        case ElementKind::menuBarItem:
        case ElementKind::menuItem: {
            if (is(a, ax::kChildren)) return value(rec.children);
            if (is(a, ax::kParent)) return value(rec.parent);
            // Bars and menus answer only role, children and parent. Title and enabled state belong
            // to the items.
            if (rec.kind == ElementKind::menuBar || rec.kind == ElementKind::menu) return ax::kAttributeUnsupported;
            if (is(a, ax::kTitle)) return value(rec.title);
            if (is(a, ax::kEnabled)) return value(rec.enabled);
            if (rec.kind == ElementKind::menuItem) {
                if (is(a, ax::kMenuItemCmdChar)) {
                    // An item without a shortcut character gives no value here, yet still answers
                    // the modifiers below.
                    if (!rec.cmdChar) return ax::kNoValue;
                    return value(*rec.cmdChar);
                }
                if (is(a, ax::kMenuItemCmdModifiers)) return value(int64_t{rec.cmdModifiers});
            }
            return ax::kAttributeUnsupported;
        }
        case ElementKind::custom: {
            auto it = rec.attributes.find(a);
            if (it == rec.attributes.end()) return ax::kAttributeUnsupported;
            return value(it->second);
        }
    }
    (void)element;
    return ax::kAttributeUnsupported;
}

// Every attempt ends in one log entry, whatever the outcome. The record is therefore looked up
// before the trust check, so that even a refused write is logged with its pid and window.
AXError SimAccessibility::setAttributeValue(AXElement element, const std::string& attribute, const AXValue& value) {
    ++s_.counts.writes[attribute];
    AXLogEntry entry{AXLogEntry::Kind::write, element, 0, 0, attribute, value, ax::kSuccess};
    AXError result = ax::kSuccess;
    ElementRec* rec = s_.element(element);
    if (rec) {
        entry.pid = rec->pid;
        entry.windowNumber = rec->window;
    }
    if (!s_.trusted) {
        result = ax::kAPIDisabled;
    } else if (!rec) {
        result = element ? ax::kInvalidUIElement : ax::kIllegalArgument;
    } else if ((result = s_.preflight(*rec, element)) == ax::kSuccess) {
        bool ignored = false;
        for (const ElementFaults* f : s_.scopes(*rec, element)) {
            // Only a refusal ends the search. An ignored write keeps looking, so a refusal on the
            // element still wins over an application-wide ignore.
            if (!f || result) continue;
            if (f->missing.count(attribute)) result = ax::kAttributeUnsupported;
            else if (auto it = f->refusedWrites.find(attribute); it != f->refusedWrites.end()) result = it->second;
            else if (f->ignoredWrites.count(attribute)) ignored = true;
        }
        // An ignored write returns and logs success while the model stays as it was, so a caller
        // finds out only by reading the value back.
        if (!result && !ignored) {
            // While this depth is above zero, State::deliver applies the application's write echo,
            // which can delay and repeat notifications. Changes made outside an attribute write go
            // out without it. The depth is lowered here and not in the write method, whose many
            // early returns would otherwise each have to do it.
            ++s_.axWriteDepth;
            result = write(*rec, element, attribute, value);
            --s_.axWriteDepth;
        }
    }
    entry.result = result;
    s_.recordAX(std::move(entry));
    // Commits only after the entry is logged and the depth is back down, so whatever commit does
    // comes after both.
    if (result == ax::kSuccess) s_.commit();
    return result;
}

// A value of the wrong type is an illegal argument and changes nothing. The attributes accepted
// here must stay in step with those isAttributeSettable reports as settable.
AXError SimAccessibility::write(ElementRec& rec, AXElement element, const std::string& a, const AXValue& v) {
    switch (rec.kind) {
        case ElementKind::window: {
            WindowRec& w = s_.windows.at(rec.window);
            if (is(a, ax::kPosition)) {
                const Point* p = std::get_if<Point>(&v);
                if (!p) return ax::kIllegalArgument;
                // A position write keeps the size and a size write keeps the origin. The last
                // argument is false for the move and true for the resize.
                s_.setFrame(w, Rect(*p, w.frame.size), false);
                return ax::kSuccess;
            }
            if (is(a, ax::kSize)) {
                const Size* sz = std::get_if<Size>(&v);
                if (!sz) return ax::kIllegalArgument;
                s_.setFrame(w, Rect(w.frame.origin, *sz), true);
                return ax::kSuccess;
            }
            if (is(a, ax::kMinimized)) {
                const bool* b = std::get_if<bool>(&v);
                if (!b) return ax::kIllegalArgument;
                s_.setMinimized(w, *b);
                return ax::kSuccess;
            }
            if (is(a, ax::kMain) || is(a, ax::kFocused)) {
                const bool* b = std::get_if<bool>(&v);
                if (!b) return ax::kIllegalArgument;
                // Writing false succeeds but does nothing; the same holds for frontmost on an
                // application.
                if (*b) s_.raiseWithinApp(w.number);
                return ax::kSuccess;
            }
            if (is(a, ax::kFullScreen)) {
                const bool* b = std::get_if<bool>(&v);
                if (!b) return ax::kIllegalArgument;
                s_.setFullScreen(w.number, *b, std::nullopt, 0.3);
                return ax::kSuccess;
            }
            return ax::kAttributeUnsupported;
        }
        case ElementKind::application: {
            AppRec& app = *s_.appByInstance(rec.appInstance);
            const bool* b = std::get_if<bool>(&v);
            if (is(a, ax::kEnhancedUserInterface)) {
                // Tested before the value's type, so an application without this attribute answers
                // unsupported even to a value of the wrong type.
                if (!app.spec.hasEnhancedUserInterface) return ax::kAttributeUnsupported;
                if (!b) return ax::kIllegalArgument;
                app.enhancedUserInterface = *b;
                return ax::kSuccess;
            }
            if (is(a, ax::kFrontmost)) {
                if (!b) return ax::kIllegalArgument;
                if (*b) s_.activate(app.spec.pid);
                return ax::kSuccess;
            }
            if (is(a, ax::kHidden)) {
                if (!b) return ax::kIllegalArgument;
                s_.setHidden(app, *b);
                return ax::kSuccess;
            }
            return ax::kAttributeUnsupported;
        }
        case ElementKind::custom: {
            auto it = rec.attributes.find(a);
            if (it == rec.attributes.end()) return ax::kAttributeUnsupported;
            // Replaces the value whatever its former type, but only for an attribute that exists
            // already. New ones are added through setElementAttribute.
            it->second = v;
            return ax::kSuccess;
        }
        default: break;
    }
    (void)element;
    return ax::kAttributeUnsupported;
}

// Success with settable left false is a normal answer, given for example for a window's title.
// Refused and ignored writes are not looked at here, so an attribute can be reported as settable
// and its write still fail or have no effect. In turn, a notSettable fault does not stop
// setAttributeValue.
AXError SimAccessibility::isAttributeSettable(AXElement element, const std::string& attribute, bool& settable) {
    settable = false;
    ++s_.counts.settableQueries[attribute];
    if (!s_.trusted) return ax::kAPIDisabled;
    ElementRec* rec = s_.element(element);
    if (!rec) return element ? ax::kInvalidUIElement : ax::kIllegalArgument;
    if (AXError e = s_.preflight(*rec, element)) return e;
    for (const ElementFaults* f : s_.scopes(*rec, element)) {
        if (!f) continue;
        if (f->missing.count(attribute)) return ax::kAttributeUnsupported;
        if (f->notSettable.count(attribute)) return ax::kSuccess;
    }
    switch (rec->kind) {
        case ElementKind::window:
            // Keep this list equal to the window branches of the write method.
            settable = is(attribute, ax::kPosition) || is(attribute, ax::kSize) || is(attribute, ax::kMinimized) ||
                       is(attribute, ax::kMain) || is(attribute, ax::kFocused) || is(attribute, ax::kFullScreen);
            break;
        case ElementKind::application: {
            const AppRec& app = *s_.appByInstance(rec->appInstance);
            if (is(attribute, ax::kEnhancedUserInterface) && !app.spec.hasEnhancedUserInterface)
                return ax::kAttributeUnsupported;
            settable = is(attribute, ax::kEnhancedUserInterface) || is(attribute, ax::kFrontmost) ||
                       is(attribute, ax::kHidden);
            break;
        }
        case ElementKind::custom: settable = rec->attributes.count(attribute) > 0; break;
        default: break;
    }
    return ax::kSuccess;
}

AXError SimAccessibility::performAction(AXElement element, const std::string& action) {
    ++s_.counts.actions[action];
    AXLogEntry entry{AXLogEntry::Kind::action, element, 0, 0, action, std::nullopt, ax::kSuccess};
    ElementRec* rec = s_.element(element);
    if (rec) {
        entry.pid = rec->pid;
        entry.windowNumber = rec->window;
    }
    // Each exit goes through this once, so each attempt is logged and a success commits the model.
    // It moves the entry away, so it must not be called twice for one action.
    auto finish = [&](AXError result) {
        entry.result = result;
        s_.recordAX(std::move(entry));
        if (result == ax::kSuccess) s_.commit();
        return result;
    };
    if (!s_.trusted) return finish(ax::kAPIDisabled);
    if (!rec) return finish(element ? ax::kInvalidUIElement : ax::kIllegalArgument);
    if (AXError e = s_.preflight(*rec, element)) return finish(e);
    bool refusesClose = false;
    for (const ElementFaults* f : s_.scopes(*rec, element)) {
        if (!f) continue;
        if (f->refusedActions.count(action)) return finish(ax::kCannotComplete);
        // Gathered over all scopes, since a close refused at any level counts, while a refused
        // action ends the call at once.
        refusesClose = refusesClose || f->refusesClose;
    }
    switch (rec->kind) {
        case ElementKind::window:
            if (!is(action, ax::kActionRaise)) return finish(ax::kActionUnsupported);
            s_.bringToFront(rec->window);
            return finish(ax::kSuccess);
        case ElementKind::closeButton:
            if (!is(action, ax::kActionPress)) return finish(ax::kActionUnsupported);
            // With refusesClose the press succeeds and the window stays, so success does not prove
            // that the window closed. After the window is destroyed nothing may use rec; finish
            // needs only what was copied into the entry.
            if (!refusesClose) s_.destroyWindow(rec->window);
            return finish(ax::kSuccess);
        case ElementKind::menuBarItem:
        case ElementKind::menuItem: {
            if (!is(action, ax::kActionPress)) return finish(ax::kActionUnsupported);
            // Presses on disabled items count too, though they fail. Presses stopped earlier by a
            // fault or a time-out do not.
            ++rec->presses;
            if (!rec->enabled) return finish(ax::kCannotComplete);
            // The behaviour may change the model (even remove this element), so run it from a copy.
            auto behaviour = rec->onPress;
            // Copied for the same reason as the behaviour: rec may be gone once it runs.
            const int32_t pid = rec->pid;
            if (behaviour) behaviour(s_.owner, pid);
            return finish(ax::kSuccess);
        }
        default: return finish(ax::kActionUnsupported);
    }
}

// Only the system-wide element or an application may be the root. The search goes from the point
// to a window, then to the part of that window under it.
AXError SimAccessibility::copyElementAtPosition(AXElement root, float x, float y, AXElement& out) {
    out = {};
    ++s_.counts.elementAtPosition;
    if (!s_.trusted) return ax::kAPIDisabled;
    ElementRec* rootRec = s_.element(root);
    if (!rootRec) return root ? ax::kInvalidUIElement : ax::kIllegalArgument;
    // Zero stands for any application and is what a system-wide search uses.
    int32_t onlyPid = 0;
    if (rootRec->kind == ElementKind::application) {
        if (AXError e = s_.preflight(*rootRec, root)) return e;
        onlyPid = rootRec->pid;
    } else if (rootRec->kind != ElementKind::systemWide) {
        return ax::kIllegalArgument;
    }
    const Point p{x, y};
    // Over a window of the program itself the answer would have to come from the program's own main
    // thread, which is waiting for it: the request times out, and never reaches the window behind.
    if ((!onlyPid || onlyPid == s_.ownPid) && s_.ownWindowInFrontAt(p)) {
        ++s_.counts.timedOut;
        return ax::kCannotComplete;
    }
    const uint32_t n = s_.windowAt(p, onlyPid);
    if (!n) return ax::kNoValue;
    const WindowRec& w = s_.windows.at(n);
    // The answer comes from the application that owns the window, with its faults.
    const ElementRec& wrec = s_.elements.at(w.element.id);
    // A second check, apart from the one on an application root: the window or its application may
    // have faults of its own, and in a system-wide search this is the first time they are
    // consulted.
    if (AXError e = s_.preflight(wrec, w.element)) return e;
    // The button is tested first because it would otherwise be taken for the title bar or the
    // content. For a window at (100, 50), the point (110, 60) falls inside it.
    if (closeButtonFrame(w.frame).contains(p)) out = w.closeButton;
    else if (p.y < w.frame.minY() + kTitleBarHeight) out = w.element;
    else out = w.content;
    return ax::kSuccess;
}

// Needs no trust and ignores latency, so it does not go through preflight. As a result, an
// application element that is still valid gives its pid even after the application is gone. Only a
// fault on every call stops it.
AXError SimAccessibility::getPid(AXElement element, int32_t& pid) {
    pid = 0;
    ++s_.counts.pidQueries;
    ElementRec* rec = s_.element(element);
    if (!rec) return element ? ax::kInvalidUIElement : ax::kIllegalArgument;
    if (rec->kind == ElementKind::systemWide) return ax::kIllegalArgument;
    if (!rec->valid) return ax::kInvalidUIElement;
    for (const ElementFaults* f : s_.scopes(*rec, element))
        if (f && f->everyCall) return f->everyCall;
    pid = rec->pid;
    return ax::kSuccess;
}

AXError SimAccessibility::setMessagingTimeout(AXElement element, float seconds) {
    ++s_.counts.messagingTimeouts;
    if (seconds < 0) return ax::kIllegalArgument;
    ElementRec* rec = s_.element(element);
    if (!rec) return element ? ax::kInvalidUIElement : ax::kIllegalArgument;
    if (rec->kind == ElementKind::systemWide) {
        // Zero brings back the default for the global time-out. On any other element, zero clears
        // its own value, and preflight falls back to the wider ones.
        s_.globalTimeout = seconds > 0 ? seconds : kDefaultMessagingTimeout;
        return ax::kSuccess;
    }
    if (!rec->valid) return ax::kInvalidUIElement;
    rec->messagingTimeout = seconds;
    return ax::kSuccess;
}

// An empty result imitates a failed creation; the attempt is counted either way.
std::optional<AXValue> SimAccessibility::createValue(Point point) {
    ++s_.counts.valueCreations;
    if (s_.valueCreationFails) return std::nullopt;
    return AXValue{point};
}

std::optional<AXValue> SimAccessibility::createValue(Size size) {
    ++s_.counts.valueCreations;
    if (s_.valueCreationFails) return std::nullopt;
    return AXValue{size};
}

bool SimAccessibility::hasWindowNumberLookup() const { return s_.lookup == WindowNumberLookup::available; }

// Only window elements have a number; other valid elements give a plain failure. Trust and latency
// play no part here.
AXError SimAccessibility::windowNumber(AXElement element, uint32_t& number) {
    number = 0;
    ++s_.counts.windowNumberQueries;
    if (s_.lookup != WindowNumberLookup::available) return ax::kNotImplemented;
    ElementRec* rec = s_.element(element);
    if (!rec) return element ? ax::kInvalidUIElement : ax::kIllegalArgument;
    if (!rec->valid) return ax::kInvalidUIElement;
    if (rec->kind != ElementKind::window) return ax::kFailure;
    for (const ElementFaults* f : s_.scopes(*rec, element)) {
        if (!f) continue;
        if (f->everyCall) return f->everyCall;
        if (f->windowNumberError) return f->windowNumberError;
        // Success with number 0 is a possible answer, so callers must test the number as well as
        // the error.
        if (f->windowNumberZero) return ax::kSuccess;
    }
    number = rec->window;
    return ax::kSuccess;
}

// The argument has no effect: the answer is the desktop's trusted flag.
bool SimAccessibility::isProcessTrusted(bool) { return s_.trusted; }
bool SimAccessibility::isTrustGrantedByUser() const { return s_.trustGrantedByUser; }

// ---------------------------------------------------------------------------------------------------
// Observers

namespace {

// The caller owns this object while the desktop lists its state, and either may go first. The
// desktop must therefore be known to exist before s_ is used.
class SimObserver final : public AXObserver {
public:
    SimObserver(SimDesktop::State& s, std::shared_ptr<ObserverState> state)
        : s_(s), desktop_(s.lifetime.watch()), state_(std::move(state)) {}
    ~SimObserver() override {
        // Cleared first, so that a notification already posted finds the observer dead and drops
        // its callback. The desktop's list is touched only if the desktop still exists.
        state_->alive = false;
        if (!desktop_.expired()) std::erase(s_.observers, state_);
    }

    AXError addNotification(AXElement element, const std::string& notification) override {
        if (!alive()) return ax::kInvalidUIElementObserver;
        ++s_.counts.notificationRegistrations;
        ElementRec* rec = s_.element(element);
        if (!rec || !rec->valid) return ax::kInvalidUIElement;
        // The instance is compared as well as the pid, so an observer made for one run of an
        // application does not accept elements of a later run that got the same pid.
        if (rec->pid != state_->pid || rec->appInstance != state_->appInstance) return ax::kIllegalArgument;
        if (s_.addNotificationError) return s_.addNotificationError;
        if (!state_->registrations.insert({element.id, notification}).second) return ax::kNotificationAlreadyRegistered;
        return ax::kSuccess;
    }

    // Does not ask whether the element is still valid, so a registration can be removed after its
    // element is gone.
    AXError removeNotification(AXElement element, const std::string& notification) override {
        if (!alive()) return ax::kInvalidUIElementObserver;
        if (!state_->registrations.erase({element.id, notification})) return ax::kNotificationNotRegistered;
        return ax::kSuccess;
    }

private:
    bool alive() const { return !desktop_.expired(); }
    SimDesktop::State& s_;
    LifetimeScope::Watch desktop_;
    std::shared_ptr<ObserverState> state_;
};

}  // namespace

// The application need not be running: without one the instance is 0, which matches elements that
// makeElement creates for such a pid. An injected error comes before the argument checks.
AXError SimAccessibility::createObserver(int32_t pid, AXObserverCallback callback, std::unique_ptr<AXObserver>& out) {
    out.reset();
    ++s_.counts.observerCreations;
    if (s_.observerCreationError) return s_.observerCreationError;
    if (pid <= 0 || !callback) return ax::kIllegalArgument;
    auto state = std::make_shared<ObserverState>();
    state->pid = pid;
    const AppRec* a = s_.app(pid);
    state->appInstance = a ? a->instance : 0;
    state->callback = std::move(callback);
    // The list takes its copy before the next line moves the pointer away; in the other order it
    // would hold null.
    s_.observers.push_back(state);
    out = std::make_unique<SimObserver>(s_, std::move(state));
    return ax::kSuccess;
}

// ---------------------------------------------------------------------------------------------------
// SimDesktop: accessibility controls

bool SimDesktop::isTrusted() const { return s_->trusted; }
void SimDesktop::setTrustGrantedByUser(bool byUser) { s_->trustGrantedByUser = byUser; }
// Creates an empty set of faults on first use and returns it for editing in place, so changes
// count from the next call on. This also works for a pid that is not running. The reference ends
// with clearFaults.
ElementFaults& SimDesktop::appFaults(int32_t pid) { return s_->faultsByPid[pid]; }
ElementFaults& SimDesktop::windowFaults(uint32_t windowNumber) { return s_->faultsByWindow[windowNumber]; }
ElementFaults& SimDesktop::elementFaults(AXElement element) { return s_->faultsByElement[element.id]; }

// Removes the faults tied to applications, windows and elements. The desktop-wide settings below,
// such as the window number lookup and the observer errors, stay as they are.
void SimDesktop::clearFaults() {
    s_->faultsByPid.clear();
    s_->faultsByWindow.clear();
    s_->faultsByElement.clear();
}

void SimDesktop::setWindowNumberLookup(WindowNumberLookup lookup) { s_->lookup = lookup; }
void SimDesktop::setValueCreationFails(bool fails) { s_->valueCreationFails = fails; }
void SimDesktop::setObserverCreationError(AXError error) { s_->observerCreationError = error; }
void SimDesktop::setAddNotificationError(AXError error) { s_->addNotificationError = error; }
void SimDesktop::setNotificationDelay(double seconds) { s_->notificationDelay = seconds; }

AXElement SimDesktop::makeElement(int32_t pid, std::map<std::string, AXValue> attributes) {
    const AppRec* a = s_->app(pid);
    ElementRec rec = ElementRec::make(ElementKind::custom, pid, a ? a->instance : 0);
    rec.attributes = std::move(attributes);
    return s_->newElement(std::move(rec));
}

// Changes the model directly, with no count, log entry or commit, and only for custom elements. An
// empty value removes the attribute, which then reads as unsupported.
void SimDesktop::setElementAttribute(AXElement element, const std::string& attribute, std::optional<AXValue> value) {
    ElementRec* rec = s_->element(element);
    if (!rec || rec->kind != ElementKind::custom) return;
    if (value) rec->attributes[attribute] = std::move(*value);
    else rec->attributes.erase(attribute);
}

// Walks down from the menu bar one title at a time and takes the first match at each level. For
// File then Open it finds File in the bar, steps through File's single menu and finds Open there.
// An empty path or an unmatched title gives a null element.
AXElement SimDesktop::menuElement(int32_t pid, const std::vector<std::string>& titlePath) const {
    const AppRec* a = s_->app(pid);
    if (!a || !a->menuBar || titlePath.empty()) return {};
    AXElement current = a->menuBar;
    for (size_t i = 0; i < titlePath.size(); ++i) {
        const ElementRec& rec = s_->elements.at(current.id);
        // Below a bar item or a menu item with a submenu, step through its menu.
        const std::vector<AXElement>* children = &rec.children;
        // The menu between an item and its entries takes no place in the path. An item without a
        // submenu has no children, so a further title finds nothing.
        if ((rec.kind == ElementKind::menuBarItem || rec.kind == ElementKind::menuItem) && children->size() == 1)
            children = &s_->elements.at(children->front().id).children;
        auto it = std::find_if(children->begin(), children->end(),
                               [&](AXElement c) { return s_->elements.at(c.id).title == titlePath[i]; });
        if (it == children->end()) return {};
        current = *it;
    }
    return current;
}

// An element without a record gives 0, the same as one that was not pressed.
int SimDesktop::pressCount(AXElement element) const {
    auto it = s_->elements.find(element.id);
    return it == s_->elements.end() ? 0 : it->second.presses;
}

const AXCallCounts& SimDesktop::axCounts() const { return s_->counts; }
const std::vector<AXLogEntry>& SimDesktop::axLog() const { return s_->log; }
// At least one entry is kept, even if 0 is asked for.
void SimDesktop::setAXLogCapacity(size_t entries) { s_->logCapacity = std::max<size_t>(entries, 1); }
// Press counts live in the element records and are not reset here.
void SimDesktop::resetAXRecords() {
    s_->counts = {};
    s_->log.clear();
}

}  // namespace qv::sim
