// Accessibility, the window list and the screens over the window manager's clients.

#include "platform/x11/x11_accessibility.h"

#include <xcb/xcb_icccm.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cmath>

#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/workspace.h"
#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_input.h"
#include "platform/x11/x11_popups.h"
#include "platform/x11/x11_running_apps.h"
#include "platform/x11/x11_screens_model.h"

namespace qv::x11 {

namespace {
bool is(const std::string& a, const char* b) { return a == b; }

using element::pidOf;
using element::tagOf;
using element::windowOf;

// What became of a frame write, as the accessibility interface answers a write of a window's frame.
AXError answer(FrameWrite write) { return write == FrameWrite::kNoWindow ? ax::kInvalidUIElement : ax::kSuccess; }

}  // namespace

// ---------------------------------------------------------------------------------------- notices

void X11AccessibilityNotices::clientNotice(xcb_window_t w, int32_t pid, ClientNotice notice) {
    // Each notice is told on the window's own element, the activation too: an observer hears which
    // window got the focus, not merely that its application has a new one.
    const uint64_t id = element::window(w).id;
    switch (notice) {
        case ClientNotice::kListed: observers_.notify(pid, id, ax::kWindowCreated); return;
        case ClientNotice::kGone: observers_.notify(pid, id, ax::kUIElementDestroyed); return;
        case ClientNotice::kFrameMoved: observers_.notify(pid, id, ax::kWindowMoved); return;
        case ClientNotice::kFrameResized: observers_.notify(pid, id, ax::kWindowResized); return;
        case ClientNotice::kIconified: observers_.notify(pid, id, ax::kWindowMiniaturized); return;
        case ClientNotice::kDeiconified: observers_.notify(pid, id, ax::kWindowDeminiaturized); return;
        case ClientNotice::kNameChanged: observers_.notify(pid, id, ax::kTitleChanged); return;
        case ClientNotice::kActivated:
            // The active window is its application's focused window and its main one.
            observers_.notify(pid, id, ax::kFocusedWindowChanged);
            observers_.notify(pid, id, ax::kMainWindowChanged);
            return;
    }
}

void X11AccessibilityNotices::processNotice(int32_t pid, ProcessNotice notice) {
    const char* name = nullptr;
    switch (notice) {
        case ProcessNotice::kFirstListed: name = notifications::kWorkspaceDidLaunchApplication; break;
        case ProcessNotice::kLastGone: name = notifications::kWorkspaceDidTerminateApplication; break;
        case ProcessNotice::kActivated: name = notifications::kWorkspaceDidActivateApplication; break;
    }
    // The workspace center hears of the change from the run loop, not from inside the model's own
    // call, so its observers do not run while the model is still working through the notice. The
    // lambda therefore holds copies of the pid and the name pointer, and the locals may be gone by
    // then.
    lifetime_.post(loop_, [this, name, pid] {
        workspaceCenter_.post(Notification{name, pid, notice::Application{pid}});
    });
}

// ------------------------------------------------------------------------------------------ reads

AXError X11Accessibility::copyMultipleAttributeValues(AXElement e, std::span<const std::string> attributes,
                                                      std::vector<AXAttributeResult>& out) {
    // The answers are gathered in a local list and moved to `out` only at the end, so a call that
    // fails as a whole leaves `out` empty and not half filled. Asked for role and title of a
    // window that goes after the role was read, the caller gets the error and no role.
    out.clear();
    std::vector<AXAttributeResult> answers(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i) {
        // Answer i belongs to attribute i. An error that concerns one attribute alone, such as an
        // unsupported one, stays in its slot with no value, and the rest are still read.
        answers[i].error = copyAttributeValue(e, attributes[i], answers[i].value);
        // A window that is gone, or a server that does not answer, fails the call as a whole.
        if (answers[i].error == ax::kInvalidUIElement || answers[i].error == ax::kCannotComplete ||
            answers[i].error == ax::kAPIDisabled)
            return answers[i].error;
    }
    out = std::move(answers);
    return ax::kSuccess;
}

AXError X11Accessibility::copyAttributeValue(AXElement e, const std::string& a, std::optional<AXValue>& out) {
    // Cleared before anything is checked: on every error below the caller finds no value here, not
    // the one of an earlier read.
    out.reset();
    if (!e) return ax::kIllegalArgument;
    // The system-wide element is told by its whole id, before the tag decides between windows,
    // applications and close buttons. The focused application is the one attribute it has.
    if (e.id == element::kSystemWide) {
        if (!is(a, ax::kFocusedApplication)) return ax::kAttributeUnsupported;
        if (!model_.activePid()) return ax::kNoValue;
        out = AXValue{element::application(*model_.activePid())};
        return ax::kSuccess;
    }
    switch (tagOf(e)) {
        case element::kWindowTag: return readWindow(windowOf(e), a, out);
        case element::kApplicationTag: return readApplication(pidOf(e), a, out);
        case element::kCloseButtonTag: {
            const xcb_window_t w = windowOf(e);
            // A close button has no state of its own: its id carries its window, so it is valid
            // just as long as that window is a client, and its parent is made from the same id.
            if (!model_.isClient(w)) return ax::kInvalidUIElement;
            if (is(a, ax::kRole)) out = AXValue{std::string(ax::kRoleButton)};
            else if (is(a, ax::kSubrole)) out = AXValue{std::string(ax::kSubroleCloseButton)};
            else if (is(a, ax::kParent) || is(a, ax::kWindow)) out = AXValue{element::window(w)};
            else if (is(a, ax::kEnabled)) out = AXValue{true};
            else return ax::kAttributeUnsupported;
            return ax::kSuccess;
        }
        default: return ax::kInvalidUIElement;
    }
}

// Answers in three steps, by what each costs. Attributes that follow from the window's id or from
// what the model tracks anyway come first and ask nothing of the server here; the size limits
// fetch what they need themselves; the remaining ones name their properties in `which` and share
// one fetch.
AXError X11Accessibility::readWindow(xcb_window_t w, const std::string& a, std::optional<AXValue>& out) {
    if (!model_.isClient(w)) return ax::kInvalidUIElement;
    const ClientProperties& known = model_.client(w)->properties();
    auto value = [&](AXValue v) {
        out = std::move(v);
        return ax::kSuccess;
    };
    if (is(a, ax::kRole)) return value(std::string(ax::kRoleWindow));
    if (is(a, ax::kParent)) return value(element::application(known.pid));
    if (is(a, ax::kCloseButton)) return value(element::closeButton(w));
    if (is(a, ax::kChildren)) return value(std::vector<AXElement>{element::closeButton(w)});
    if (is(a, ax::kPlacedOnHandOver)) return value(model_.placedOnHandOver(w));
    if (is(a, ax::kPlacedFromDisplayGone)) return value(model_.placedFromDisplayGone(w));
    if (is(a, ax::kMain) || is(a, ax::kFocused)) {
        const xcb_window_t active = model_.activeWindow();
        if (is(a, ax::kFocused)) return value(active == w);
        // The main window of its application: the active one, else the front-most of the application.
        const auto mine = model_.windowsOf(known.pid);
        const bool activeIsMine = std::find(mine.begin(), mine.end(), active) != mine.end();
        // Relies on windowsOf listing the front-most window first. With A in front of B, both of
        // one application: while B is active, B is main and A is not; while another application's
        // window is active, A is main. readApplication chooses its main window by the same rule,
        // and the two must agree.
        return value(activeIsMine ? active == w : !mine.empty() && mine.front() == w);
    }
    if (is(a, ax::kMinimumSize) || is(a, ax::kMaximumSize)) {
        // The frame and its extents are needed beside the hints, because the limits are converted
        // from the client's size to the outer frame's.
        model_.fetchStale(w, fields::kHints | fields::kFrame | fields::kExtents);
        const auto k = model_.client(w);
        if (!k || !k->properties().normalHints || !k->frame()) return ax::kAttributeUnsupported;
        const xcb_size_hints_t& hints = *k->properties().normalHints;
        // Hints are the client's size; the attribute is the outer frame's, in the points of its display.
        const double dw = k->frame()->width() - k->clientSize().width,
                     dh = k->frame()->height() - k->clientSize().height;
        // An example: a frame 810 pixels wide around a client of 800 makes `dw` 10. A minimum
        // width of 200 is then 210 pixels for the frame, which on a display of scale 2 is reported
        // as 105 points.
        const double scale = units_.scaleAtPixels(*k->frame());
        const auto inPoints = [scale](double w, double h) { return Size{w / scale, h / scale}; };
        if (is(a, ax::kMinimumSize)) {
            // The flags say which hints the client set. Without its flag the field means nothing,
            // so the limit is answered as unsupported and not as a size of 0.
            if (!(hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE)) return ax::kAttributeUnsupported;
            return value(inPoints(hints.min_width + dw, hints.min_height + dh));
        }
        if (!(hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE)) return ax::kAttributeUnsupported;
        return value(inPoints(hints.max_width + dw, hints.max_height + dh));
    }
    // Only the properties the attribute is made from are brought up to date, and an attribute not
    // known here is refused before any fetch.
    unsigned which = 0;
    if (is(a, ax::kPosition) || is(a, ax::kSize)) which = fields::kFrame | fields::kExtents;
    else if (is(a, ax::kTitle)) which = fields::kTitle;
    else if (is(a, ax::kMinimized) || is(a, ax::kFullScreen)) which = fields::kState;
    else if (is(a, ax::kSubrole)) which = fields::kType | fields::kState | fields::kTransient;
    else if (is(a, ax::kIdentifier)) return ax::kAttributeUnsupported;
    else return ax::kAttributeUnsupported;
    model_.fetchStale(w, which);
    // Looked up anew after the fetch, which may have found the window gone; the answer is then an
    // invalid element and not the old values.
    const auto info = model_.client(w);
    if (!info) return ax::kInvalidUIElement;
    if (which & fields::kFrame) {
        // The frame as the program has it, the same one that writeFrame starts from and mainScreen
        // goes by. Read from another source, a position could disagree with the frame that the
        // next write of a size is built on.
        const std::optional<Rect> frame = model_.programFrame(w);
        if (!frame) return ax::kInvalidUIElement;  // destroyed meanwhile
        const Rect points = units_.toPoints(*frame);
        return is(a, ax::kPosition) ? value(points.origin) : value(points.size);
    }
    const ClientProperties& p = info->properties();
    if (is(a, ax::kTitle)) return value(p.title);
    if (is(a, ax::kMinimized)) return value(p.hidden);
    if (is(a, ax::kFullScreen)) return value(p.fullScreen);
    // Subrole: dialogs and utility windows as the program treats windows that are not standard; a dock or
    // the desktop's background is no window of an application's.
    if (info->isDock() || info->isDesktopWindow()) return value(std::string("AXUnknown"));
    const xcb_ewmh_connection_t& m = display_.ewmh;
    // The client may name several types, in its order of preference, and the first one known here
    // decides. Types not listed are passed over: an unknown type followed by the dialog type gives
    // a dialog.
    for (xcb_atom_t t : p.types) {
        if (t == m._NET_WM_WINDOW_TYPE_NORMAL) return value(std::string(ax::kSubroleStandardWindow));
        if (t == m._NET_WM_WINDOW_TYPE_DIALOG) return value(std::string(ax::kSubroleDialog));
        if (t == m._NET_WM_WINDOW_TYPE_UTILITY || t == m._NET_WM_WINDOW_TYPE_TOOLBAR || t == m._NET_WM_WINDOW_TYPE_MENU)
            return value(std::string(ax::kSubroleFloatingWindow));
        if (t == m._NET_WM_WINDOW_TYPE_SPLASH || t == m._NET_WM_WINDOW_TYPE_NOTIFICATION)
            return value(std::string(ax::kSubroleSystemDialog));
    }
    // A window that names no type of its own but belongs to another is that window's dialog.
    const xcb_window_t owner = p.transientFor;
    // Asked only where no type was named at all: a window with nothing but unknown types is a
    // standard one even if it has an owner. A window that names itself or the root window as its
    // owner belongs to no other window, so it is no dialog either.
    if (p.types.empty() && owner && owner != w && owner != display_.root) return value(std::string(ax::kSubroleDialog));
    return value(std::string(ax::kSubroleStandardWindow));
}

AXError X11Accessibility::readApplication(int32_t pid, const std::string& a, std::optional<AXValue>& out) {
    const auto mine = model_.windowsOf(pid);
    // An application is there while it has a window or is known to run. Otherwise the answer is
    // that the call cannot be completed, which also ends a read of several attributes as a whole.
    if (mine.empty() && !model_.isRunning(pid)) return ax::kCannotComplete;
    auto value = [&](AXValue v) {
        out = std::move(v);
        return ax::kSuccess;
    };
    if (is(a, ax::kRole)) return value(std::string(ax::kRoleApplication));
    if (is(a, ax::kTitle)) return value(running_.application(pid).localizedName.value_or(""));
    if (is(a, ax::kWindows) || is(a, ax::kChildren)) {
        std::vector<AXElement> list;
        for (xcb_window_t w : mine) list.push_back(element::window(w));
        return value(std::move(list));
    }
    if (is(a, ax::kFocusedWindow) || is(a, ax::kMainWindow)) {
        const xcb_window_t active = model_.activeWindow();
        // Focused and main window are answered alike: the active window if it is this
        // application's, else its front-most. A running application without windows has neither,
        // which is no value and not an error of the element.
        if (std::find(mine.begin(), mine.end(), active) != mine.end()) return value(element::window(active));
        if (mine.empty()) return ax::kNoValue;
        return value(element::window(mine.front()));
    }
    // With no active application the comparison is simply false.
    if (is(a, ax::kFrontmost)) return value(model_.activePid() == pid);
    if (is(a, ax::kHidden)) return value(running_.application(pid).isHidden);
    return ax::kAttributeUnsupported;
}

// ----------------------------------------------------------------------------------------- writes

AXError X11Accessibility::setFrame(AXElement e, const Rect& frame) {
    if (!e) return ax::kIllegalArgument;
    // Elements that exist but have no frame to write answer that the attribute is unsupported; an
    // id with any other tag is no element at all.
    if (tagOf(e) != element::kWindowTag)
        return e.id == element::kSystemWide || tagOf(e) == element::kApplicationTag ||
                       tagOf(e) == element::kCloseButtonTag
                   ? ax::kAttributeUnsupported
                   : ax::kInvalidUIElement;
    const xcb_window_t w = windowOf(e);
    if (!model_.isClient(w)) return ax::kInvalidUIElement;
    return writeFrame(w, frame.origin, frame.size);
}

AXError X11Accessibility::writeFrame(xcb_window_t w, std::optional<Point> origin, std::optional<Size> size) {
    // A position or a size alone is the frame the program has with that part changed, converted by the display
    // that frame is on: the same points give the same pixels, whichever part of the frame a write names.
    Rect points;
    // The present frame is needed only to fill in the part the write leaves out. With both parts
    // given it would be overwritten entirely, so it is not asked for.
    if (!origin || !size) {
        const std::optional<Rect> now = model_.programFrame(w);
        if (!now) {
            // Nothing known of where it is: the part named, at the scale of the display it would lie on.
            const Rect part = units_.toPixels(Rect(origin.value_or(Point{}), size.value_or(Size{1, 1})));
            // The origin (0, 0) or the size of 1 x 1 filled in above only serves to find a display
            // for the conversion. It must not reach the model, so the part not named goes on as
            // nullopt.
            return answer(model_.writeFrame(w, origin ? std::optional<Point>(part.origin) : std::nullopt,
                                            size ? std::optional<Size>(part.size) : std::nullopt));
        }
        points = units_.toPoints(*now);
    }
    if (origin) points.origin = *origin;
    if (size) points.size = *size;
    // In fractions of a pixel: the write rounds each edge to the nearest one (X11ClientModel::writeFrame).
    const Rect pixels = units_.toPixels(points);
    // An example for a position alone, on a single display of scale 2 at the origin: a window at
    // pixels (200, 100), 800 x 600, is at points (100, 50), 400 x 300. The position (150, 50)
    // gives the pixels (300, 100), and the size is passed as nullopt, so that the model knows the
    // write is a move only.
    return answer(model_.writeFrame(w, origin ? std::optional<Point>(pixels.origin) : std::nullopt,
                                    size ? std::optional<Size>(pixels.size) : std::nullopt));
}

// The value's type must fit the attribute, or the argument is illegal. The attributes accepted
// here are the ones isAttributeSettable reports; a change to one of the two needs the same change
// in the other.
AXError X11Accessibility::setAttributeValue(AXElement e, const std::string& a, const AXValue& v) {
    if (!e) return ax::kIllegalArgument;
    if (tagOf(e) == element::kWindowTag) {
        const xcb_window_t w = windowOf(e);
        if (!model_.isClient(w)) return ax::kInvalidUIElement;
        if (is(a, ax::kPosition)) {
            const Point* p = std::get_if<Point>(&v);
            if (!p) return ax::kIllegalArgument;
            return writeFrame(w, *p, std::nullopt);
        }
        if (is(a, ax::kSize)) {
            const Size* sz = std::get_if<Size>(&v);
            if (!sz) return ax::kIllegalArgument;
            return writeFrame(w, std::nullopt, *sz);
        }
        // Null where the value is no bool. That is checked inside each branch and not here, so an
        // unknown attribute is answered as unsupported whatever type its value has.
        const bool* b = std::get_if<bool>(&v);
        if (is(a, ax::kMinimized)) {
            if (!b) return ax::kIllegalArgument;
            // There is no separate call for restoring: clearing the attribute activates the
            // window, just as setting the focus does.
            if (*b) model_.iconify(w);
            else model_.activateWindow(w);
            return ax::kSuccess;
        }
        if (is(a, ax::kMain) || is(a, ax::kFocused)) {
            if (!b) return ax::kIllegalArgument;
            // Focus is moved by giving it to another window, not by taking it from this one, so a
            // false is accepted and changes nothing.
            if (!*b) return ax::kSuccess;
            // A window that never takes the focus can only be brought forward.
            model_.fetchStale(w, fields::kKeyboardHints);
            // Main and focused part ways here: such a window can be raised, which is enough for
            // main, but claiming success for the focus would be untrue. If the window went during
            // the fetch, `k` is empty and the call goes on to the activation.
            if (const auto k = model_.client(w); k && !k->takesKeyboard()) {
                if (is(a, ax::kFocused)) return ax::kCannotComplete;
                model_.raise(w);
                return ax::kSuccess;
            }
            model_.activateWindow(w);
            return ax::kSuccess;
        }
        if (is(a, ax::kFullScreen)) {
            if (!b) return ax::kIllegalArgument;
            model_.setFullScreen(w, *b);
            return ax::kSuccess;
        }
        return ax::kAttributeUnsupported;
    }
    if (tagOf(e) == element::kApplicationTag) {
        const int32_t pid = pidOf(e);
        const bool* b = std::get_if<bool>(&v);
        // Stricter than reading: a running application without windows can be read, but there is
        // nothing of it to bring forward or hide.
        if (model_.windowsOf(pid).empty()) return ax::kCannotComplete;
        if (is(a, ax::kFrontmost)) {
            if (!b) return ax::kIllegalArgument;
            // Setting it to false is accepted without effect; an application leaves the front when
            // another one is activated.
            if (*b) running_.activate(pid);
            return ax::kSuccess;
        }
        if (is(a, ax::kHidden)) {
            if (!b) return ax::kIllegalArgument;
            if (*b) running_.hide(pid);
            else running_.unhide(pid);
            return ax::kSuccess;
        }
        return ax::kAttributeUnsupported;
    }
    return e.id == element::kSystemWide || tagOf(e) == element::kCloseButtonTag ? ax::kAttributeUnsupported
                                                                                : ax::kInvalidUIElement;
}

AXError X11Accessibility::isAttributeSettable(AXElement e, const std::string& a, bool& settable) {
    settable = false;
    if (!e) return ax::kIllegalArgument;
    if (tagOf(e) == element::kWindowTag) {
        if (!model_.isClient(windowOf(e))) return ax::kInvalidUIElement;
        // Kept in step with the branches of setAttributeValue. An attribute not named here is
        // answered with success and false, not with an error.
        settable = is(a, ax::kPosition) || is(a, ax::kSize) || is(a, ax::kMinimized) || is(a, ax::kMain) ||
                   is(a, ax::kFullScreen);
        if (is(a, ax::kFocused)) {
            model_.fetchStale(windowOf(e), fields::kKeyboardHints);
            const auto k = model_.client(windowOf(e));
            // A window that went during the fetch counts as settable, matching setAttributeValue,
            // which refuses the focus only to a client known not to take the keyboard.
            settable = !k || k->takesKeyboard();
        }
    } else if (tagOf(e) == element::kApplicationTag) {
        settable = is(a, ax::kFrontmost) || is(a, ax::kHidden);
    }
    return ax::kSuccess;
}

AXError X11Accessibility::performAction(AXElement e, const std::string& action) {
    if (!e) return ax::kIllegalArgument;
    // Taken from the id before the tag is known, but used only under the two tags whose ids carry
    // a window.
    const xcb_window_t w = windowOf(e);
    if (tagOf(e) == element::kWindowTag) {
        if (!model_.isClient(w)) return ax::kInvalidUIElement;
        if (!is(action, ax::kActionRaise)) return ax::kActionUnsupported;
        model_.raise(w);
        return ax::kSuccess;
    }
    if (tagOf(e) == element::kCloseButtonTag) {
        if (!model_.isClient(w)) return ax::kInvalidUIElement;
        if (!is(action, ax::kActionPress)) return ax::kActionUnsupported;
        // Success means that the model was asked to close the window, not that it is gone; nothing
        // here waits for that. Observers learn of the end from the destroyed notice that
        // clientNotice sends.
        model_.closeWindows({w});
        return ax::kSuccess;
    }
    return ax::kActionUnsupported;
}

AXError X11Accessibility::copyElementAtPosition(AXElement root, float x, float y, AXElement& out) {
    out = {};
    // 0 stands for every application, as the system-wide element asks; an application's element
    // limits the search to its own windows.
    int32_t onlyPid = 0;
    if (tagOf(root) == element::kApplicationTag) onlyPid = pidOf(root);
    else if (root.id != element::kSystemWide) return ax::kIllegalArgument;
    // The candidates keep the order of the client list, front-most first. The search below depends
    // on it: the first window that contains the point is the one seen there.
    std::vector<xcb_window_t> candidates;
    for (xcb_window_t w : model_.clients())
        if (!onlyPid || model_.pidOf(w) == onlyPid) candidates.push_back(w);
    // Callers give points while the model's frames are in pixels: on a single display of scale 2
    // at the origin, (100, 50) is looked up as (200, 100).
    const Point p = units_.toPixels(Point{x, y});
    // A menu or pop-up that no window manager frames lies over every managed window while it shows: the
    // point is on it, not on the window beneath.
    if (popups_.at(p)) return ax::kNoValue;
    // One fetch for all the candidates, made only once no pop-up has settled the answer.
    model_.fetchStale(candidates, fields::kFrame | fields::kExtents | fields::kState);
    for (xcb_window_t w : candidates) {
        const auto info = model_.client(w);
        // A hidden window can still have a frame that covers the point, so it is passed over
        // explicitly. A window whose frame is not known cannot be hit.
        if (!info || info->properties().hidden || !info->frame() || !info->frame()->contains(p)) continue;
        out = element::window(info->window());
        return ax::kSuccess;
    }
    return ax::kNoValue;
}

AXError X11Accessibility::getPid(AXElement e, int32_t& pid) {
    pid = 0;
    if (!e) return ax::kIllegalArgument;
    if (e.id == element::kSystemWide) return ax::kIllegalArgument;
    // An application's pid is part of its id and is given without asking whether the application
    // still runs. For a window or its close button the model is asked, so the window must still be
    // a client.
    if (tagOf(e) == element::kApplicationTag) {
        pid = pidOf(e);
        return ax::kSuccess;
    }
    const xcb_window_t w = windowOf(e);
    if (!model_.isClient(w)) return ax::kInvalidUIElement;
    pid = model_.pidOf(w);
    return ax::kSuccess;
}

AXError X11Accessibility::setMessagingTimeout(AXElement e, float seconds) {
    if (seconds < 0) return ax::kIllegalArgument;
    return e ? ax::kSuccess : ax::kIllegalArgument;
}

AXError X11Accessibility::windowNumber(AXElement e, uint32_t& number) {
    number = 0;
    if (!e) return ax::kIllegalArgument;
    if (tagOf(e) != element::kWindowTag) return ax::kFailure;
    if (!model_.isClient(windowOf(e))) return ax::kInvalidUIElement;
    // The number is the X window id itself, the same that copyWindowList gives as a window's
    // number, so an element and an entry of the list can be matched by it.
    number = windowOf(e);
    return ax::kSuccess;
}

AXError X11Accessibility::createObserver(int32_t pid, AXObserverCallback callback, std::unique_ptr<AXObserver>& out) {
    // The registry is the one clientNotice tells its notices to, so an observer made here hears
    // them.
    return observers_.create(pid, std::move(callback), out);
}

// ------------------------------------------------------------------------------------------ window list

std::optional<std::vector<WindowInfo>> X11WindowServer::copyWindowList(uint32_t options, uint32_t relativeToWindow) {
    const uint32_t aboveOrBelow = windowlist::kOptionOnScreenAboveWindow | windowlist::kOptionOnScreenBelowWindow;
    // Asking for the windows above or below another implies on-screen windows only, even without
    // the option that says so.
    const bool onScreenOnly = options & (windowlist::kOptionOnScreenOnly | aboveOrBelow);
    std::vector<xcb_window_t> list = model_.clients();
    if (relativeToWindow && (options & windowlist::kOptionIncludingWindow) && !(options & aboveOrBelow)) {
        // One window asked for: only its properties are brought up to date.
        const bool known = std::find(list.begin(), list.end(), relativeToWindow) != list.end();
        // A window that is no client gives an empty list, not a failure.
        list.assign(known ? 1 : 0, relativeToWindow);
    } else if (relativeToWindow && (options & aboveOrBelow)) {
        auto it = std::find(list.begin(), list.end(), relativeToWindow);
        if (it == list.end()) return std::vector<WindowInfo>{};
        const bool including = options & windowlist::kOptionIncludingWindow;
        // The list runs from front to back. With A, B, C, D and C as the reference, above leaves A
        // and B, or A, B and C when including it; below leaves D, or C and D. If both options are
        // set, above wins.
        if (options & windowlist::kOptionOnScreenAboveWindow) list.erase(including ? it + 1 : it, list.end());
        else list.erase(list.begin(), including ? it : it + 1);
    }
    const uint32_t current = screens_.currentDesktop();
    // All the properties the entries are built from are fetched for the whole list at once, after
    // it was cut down, so windows not asked for cost nothing.
    model_.fetchStale(list, fields::kFrame | fields::kExtents | fields::kState | fields::kTitle | fields::kType |
                                fields::kDesktop | fields::kClass);
    std::vector<WindowInfo> out;
    for (xcb_window_t w : list) {
        const auto info = model_.client(w);
        // A window may be gone by the time it is looked up; it is left out and the others are
        // still listed.
        if (!info) continue;
        const ClientProperties& p = info->properties();
        const bool onScreen = info->showsWindowOn(current);
        if (onScreenOnly && !onScreen) continue;
        WindowInfo wi;
        wi.number = w;
        // A pid of 0 means that the window's process is not known, and the owner is then left as
        // it was initialized.
        if (p.pid) wi.ownerPID = p.pid;
        wi.ownerName = running_.appName(w);
        int32_t layer = 0;
        // Ordinary windows stay at layer 0 and the desktop's background lies far below them. The
        // dock is tested last, so its level holds for a window that is both.
        if (info->isDesktopWindow()) layer = -2147483623;
        if (info->isDock()) layer = dockWindowLevel();
        wi.layer = layer;
        // A window without a known frame stays in the list, with the bounds it was initialized
        // with.
        if (const std::optional<Rect> frame = model_.programFrame(w)) wi.bounds = screens_.units().toPoints(*frame);
        wi.alpha = 1.0;
        wi.name = p.title;
        wi.isOnScreen = onScreen;
        out.push_back(std::move(wi));
    }
    return out;
}

// --------------------------------------------------------------------------------------------- screens

std::vector<ScreenRef> X11Screens::screens() const { return screens_.screens(); }

std::optional<Rect> X11Screens::primaryFrame() const {
    // The first screen of the list is the primary one. With no screens there is no frame, which
    // callers must be ready for.
    if (screens_.screens().empty()) return std::nullopt;
    return screens_.screens().front()->frame;
}

ScreenRef X11Screens::mainScreen() const {
    const std::vector<ScreenRef>& list = screens_.screens();
    if (list.empty()) return nullptr;
    // The screen of the focused window, where the program has it, as every other reader of a frame takes it:
    // a window held between managers, or whose write is in flight, is on the screen the program put it on.
    if (const std::optional<Rect> frame = model_.programFrame(model_.activeWindow()))
        if (ScreenRef s = screenForAccessibilityFrame(list, AXRect(screens_.units().toPoints(*frame)))) return s;
    // Reached when no window is active, when its frame is not known or when the frame lies on no
    // screen: the primary screen then serves.
    return list.front();
}

uint32_t X11Screens::mainDisplayID() const {
    const std::vector<ScreenRef>& list = screens_.screens();
    // 0 stands both for having no screen and for a primary screen without a display number.
    return list.empty() ? 0 : list.front()->displayNumber.value_or(0);
}

Point X11Screens::mouseLocation() const {
    // The pointer is read in pixels of the root window and converted twice: to points first, then
    // into screen coordinates by the layout of the screens. The order matters, as screen
    // coordinates count points.
    const PointerState p = input_.pointerNow();
    return ScreenSpace::of(screens_.screens()).screenPoint(screens_.units().toPoints(p.root));
}

}  // namespace qv::x11
