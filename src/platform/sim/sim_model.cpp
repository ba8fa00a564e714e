// The model of the simulated desktop: applications, windows, the front-to-back order, focus, activation,
// Spaces and the notifications that follow every change.

#include <algorithm>
#include <stdexcept>

#include "platform/shared/display_removal.h"
#include "platform/key_convention.h"
#include "platform/sim/sim_state.h"
#include "platform/shared/text_encoding.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::sim {

// True as soon as one setting departs from the fault-free defaults. createApp() and createWindow()
// ask this before they store a description's faults, so an empty set does not overwrite faults
// recorded earlier for the same pid.
bool hasFaults(const ElementFaults& f) {
    return f.everyCall || !f.refusedWrites.empty() || !f.ignoredWrites.empty() || !f.missing.empty() ||
           !f.notSettable.empty() || !f.reads.empty() || !f.refusedActions.empty() || f.latency > 0 || f.refusesClose ||
           f.windowNumberError || f.windowNumberZero;
}

// Builds a desktop that is usable at once: three notification centers, the system-wide element and
// one screen. A center passed as null is replaced by one this object owns.
SimDesktop::State::State(SimDesktop& o, RunLoop& l, NotificationCenter* d, NotificationCenter* w, NotificationCenter* x)
    : owner(o), loop(l), multitouch(l) {
    // The members are plain pointers, so a center made here needs an owner that lives as long as
    // the State; ownedCenters is that owner. Each index belongs to one center and must not be
    // shared, or the second make_unique would destroy the first center.
    auto pick = [&](NotificationCenter* given, int i) {
        if (given) return given;
        ownedCenters[i] = std::make_unique<NotificationCenter>();
        return ownedCenters[i].get();
    };
    center = pick(d, 0);
    wsCenter = pick(w, 1);
    distCenter = pick(x, 2);
    elements[kSystemWideId] = ElementRec::make(ElementKind::systemWide);
    // With a Dock inset of 0 and a 25-point menu bar, the visible frame is (0, 0, 1440, 875).
    // Nothing is cut off at the bottom or the sides, so docks() gives no Dock for this screen
    // until setScreens() supplies another.
    screens.push_back(
        std::make_shared<Screen>(makeScreen(Rect(0, 0, 1440, 900), 1, 0, DockEdge::bottom, 25, "Built-in Display")));
    // The list holds screens as read-only; the cast fills in the one field makeScreen() leaves
    // unset. The object itself was created non-const, so the write is well defined. setScreens()
    // later uses the identity to recognise this screen.
    const_cast<Screen&>(*screens.front()).identity = nextScreenIdentity++;
}

// Ends the lifetime first, because the work queued through postHandle() is bound to it and
// captures this State. Marking the observers makes code that checks alive, as fire() does, pass
// over them.
SimDesktop::State::~State() {
    lifetime.end();
    multitouch.shutdown();
    for (auto& o : observers) o->alive = false;
}

void SimDesktop::State::post(double delay, std::function<void()> work) { postHandle(delay, std::move(work)); }

// Binds the work to this State's lifetime and gives it to the loop, even for a zero or negative
// delay, so the caller finishes its own changes before the work runs. The handle lets the caller
// withdraw the work, which removeApp() does with launches still waiting.
WorkItemHandle SimDesktop::State::postHandle(double delay, std::function<void()> work) {
    auto guarded = lifetime.bind(std::move(work));
    if (delay <= 0) {
        // This path has to make its own handle. Cancelling does not take the closure out of the
        // queue; the flag is read when the closure's turn comes, so a cancel in between still
        // counts.
        auto item = std::make_shared<WorkItem>();
        loop.async([item, guarded]() {
            if (!item->isCancelled()) guarded();
        });
        return item;
    }
    return loop.asyncAfter(delay, std::move(guarded));
}

// Queues a workspace notification instead of sending it in the middle of a change. A pid of 0
// means that no application is concerned, as for sleep or a Space switch, and the payload then
// stays empty.
void SimDesktop::State::postWorkspace(const char* name, int32_t pid) {
    // The closure runs after this call has returned, so it keeps its own copy of the name rather
    // than the caller's pointer.
    std::string n = name;
    post(0, [this, n, pid] {
        NotificationPayload payload;
        if (pid) payload = notice::Application{pid};
        wsCenter->post(Notification{n, pid, payload});
    });
}

// Returns the running application or null. The index points at records owned by apps through
// unique_ptr, so the pointer survives growth of that vector but not removeApp() for this pid.
AppRec* SimDesktop::State::app(int32_t pid) {
    const auto it = appsByPid.find(pid);
    return it == appsByPid.end() ? nullptr : it->second;
}
const AppRec* SimDesktop::State::app(int32_t pid) const { return const_cast<State*>(this)->app(pid); }

// Finds an application by its instance number, which comes from a counter and is not reused the
// way a pid can be. Delayed work keeps the instance: if pid 500 quits and another application
// starts as 500, a window meant for the first does not open in the second. Zero stands for no
// application.
AppRec* SimDesktop::State::appByInstance(uint64_t instance) {
    if (!instance) return nullptr;
    const auto it = appsByInstance.find(instance);
    return it == appsByInstance.end() ? nullptr : it->second;
}

// Gives the application's window numbers front to back, or a shared empty list for an unknown
// instance. It is a reference to the live list, so a caller must not create, destroy or raise
// windows of that application while iterating over it.
const std::vector<uint32_t>& SimDesktop::State::windowsOfApp(uint64_t instance) const {
    static const std::vector<uint32_t> none;
    const auto it = windowsByInstance.find(instance);
    return it == windowsByInstance.end() ? none : it->second;
}

// Moves the window to the head of its application's own list and leaves the others in order: [5,
// 7, 9] with 9 becomes [9, 5, 7]. It does not touch zorder; callers pair it with a stacking call
// so that both orders agree.
void SimDesktop::State::frontOfApp(uint32_t number) {
    const WindowRec* w = win(number);
    if (!w) return;
    auto& list = windowsByInstance[w->appInstance];
    const auto it = std::find(list.begin(), list.end(), number);
    if (it == list.end()) return;
    std::rotate(list.begin(), it, it + 1);
}

// Only marks the application, so that the next commit() works out its focused window again.
// Nothing is sent from here, and several changes before one commit() lead to a single comparison.
void SimDesktop::State::zorderChanged(uint64_t instance) {
    if (instance) touchFocus(instance);
}

WindowRec* SimDesktop::State::win(uint32_t number) {
    auto it = windows.find(number);
    return it == windows.end() ? nullptr : &it->second;
}
const WindowRec* SimDesktop::State::win(uint32_t number) const { return const_cast<State*>(this)->win(number); }

ElementRec* SimDesktop::State::element(AXElement e) {
    auto it = elements.find(e.id);
    return it == elements.end() ? nullptr : &it->second;
}

// Stores the record under a fresh id. Ids come from a counter and records are invalidated rather
// than erased, so an old handle finds its own invalid record and not a newer element.
AXElement SimDesktop::State::newElement(ElementRec rec) {
    const AXElement e{nextElement++};
    elements.emplace(e.id, std::move(rec));
    return e;
}

// Tells whether the window can be seen on the active Space: its application runs and is not
// hidden, the window is not minimized, and its Space is the active one or 0, which stands for
// every Space. The frame is not compared with the screens.
bool SimDesktop::State::onScreen(const WindowRec& w) const {
    const AppRec* a = app(w.pid);
    if (!a || a->hidden || w.minimized) return false;
    return w.space == 0 || w.space == space;
}

// Windows of the active Space come first: a window that opens on another Space does not take focus here.
uint32_t SimDesktop::State::focusedWindow(const AppRec& a) const {
    // Fallback for an application with nothing on the active Space. With Space 1 active and the
    // list 5 on Space 2, 7 on Space 1, the result is 7; if 7 is minimized it is 5. Zero means that
    // no window is open or that all are minimized. Whether the application is hidden plays no
    // part.
    uint32_t elsewhere = 0;
    for (uint32_t n : windowsOfApp(a.instance)) {
        const WindowRec& w = windows.at(n);
        if (w.minimized) continue;
        if (w.space == 0 || w.space == space) return n;
        if (!elsewhere) elsewhere = n;
    }
    return elsewhere;
}

// Walks the stacking order from the front and returns the first visible window under the point, or
// 0. An onlyPid of 0 accepts any application; another value looks through windows of other
// applications as if they were not there.
uint32_t SimDesktop::State::windowAt(Point p, int32_t onlyPid) const {
    for (uint32_t n : zorder) {
        // at() relies on zorder and windows holding the same numbers. createWindow() and
        // destroyWindow() change both, and a number left in only one of them would make this
        // throw.
        const WindowRec& w = windows.at(n);
        if (onlyPid && w.pid != onlyPid) continue;
        if (onScreen(w) && w.frame.contains(p)) return n;
    }
    return 0;
}

// Built from the current screens on each call, so a conversion made after the screen list changed
// uses the new arrangement. Rectangles that must survive such a change have to be converted before
// it.
ScreenSpace SimDesktop::State::screenSpace() const { return ScreenSpace::of(screens); }

// Derives a Dock for each screen from the strip between its full and its visible frame, and lays
// out one tile per application with the regular policy. The same tiles appear on each screen that
// has such a strip.
std::vector<Dock> SimDesktop::State::docks() const {
    std::vector<DockTile> tiles;
    for (const auto& a : apps)
        if (a->spec.activationPolicy == ActivationPolicy::regular)
            tiles.push_back({a->spec.pid, a->spec.iconColor, {}});
    std::vector<Dock> out;
    for (const ScreenRef& s : screens) {
        const Rect frame = screenFrameAX(*s);
        const Rect visible = visibleFrameAX(*s);
        Rect strip;
        bool vertical = false;
        // These are accessibility coordinates, where y grows downward, so a bottom inset shows as
        // a smaller maxY. The menu bar changes only minY, which is not tested and so is not taken
        // for a Dock. The half point absorbs rounding; a screen with no inset gets no Dock.
        if (visible.maxY() < frame.maxY() - 0.5) {
            strip = Rect(frame.minX(), visible.maxY(), frame.width(), frame.maxY() - visible.maxY());
        } else if (visible.minX() > frame.minX() + 0.5) {
            strip = Rect(frame.minX(), visible.minY(), visible.minX() - frame.minX(), visible.height());
            vertical = true;
        } else if (visible.maxX() < frame.maxX() - 0.5) {
            strip = Rect(visible.maxX(), visible.minY(), frame.maxX() - visible.maxX(), visible.height());
            vertical = true;
        } else {
            continue;
        }
        Dock dock;
        dock.thickness = vertical ? strip.width() : strip.height();
        // Tile and gap scale with the strip. A strip 80 high gives tiles of 57.6 and gaps of 12.8,
        // so three tiles need 3 * 70.4 + 12.8 = 224. On a 1440 by 900 screen the Dock is then 224
        // by 67.2, centred in the strip at (608, 826.4), and its first tile starts at x 620.8.
        const double tile = dock.thickness * 0.72;
        const double gap = dock.thickness * 0.16;
        const double length = static_cast<double>(tiles.size()) * (tile + gap) + gap;
        const Size size = vertical ? Size{dock.thickness - gap, length} : Size{length, dock.thickness - gap};
        dock.frame = Rect(strip.midX() - size.width / 2, strip.midY() - size.height / 2, size.width, size.height);
        for (size_t i = 0; i < tiles.size(); ++i) {
            const double along = gap + static_cast<double>(i) * (tile + gap);
            DockTile t = tiles[i];
            t.frame = vertical ? Rect(dock.frame.midX() - tile / 2, dock.frame.minY() + along, tile, tile)
                               : Rect(dock.frame.minX() + along, dock.frame.midY() - tile / 2, tile, tile);
            dock.tiles.push_back(t);
        }
        out.push_back(std::move(dock));
    }
    return out;
}

// Tells whether one of the program's own windows that handles the mouse would get an event at this
// point ahead of the application windows. Own windows that are off screen, have no bounds or have
// no mouse handler do not count.
bool SimDesktop::State::ownWindowInFrontAt(Point p) const {
    std::vector<OwnWindowEntry> own;
    for (const auto& src : ownSources)
        if (src.source)
            for (auto& e : src.source())
                if (e.mouseHandler && e.info.isOnScreen && e.info.bounds && e.info.bounds->contains(p))
                    own.push_back(std::move(e));
    if (own.empty()) return false;
    // An own window that names no window to sit below, or names one that no longer exists, floats
    // above the application windows, so nothing can cover it. copyWindowList() uses the same test
    // for its front group.
    for (const auto& e : own)
        if (!e.orderedBelow || !win(e.orderedBelow)) return true;
    // The remaining own windows each sit directly below a given window, so that window is tested
    // first. With 5 in front and an own window below it, a point inside both goes to 5; a point
    // only in the own window is answered with true when the walk reaches 5.
    for (uint32_t n : zorder) {
        const WindowRec& w = windows.at(n);
        if (onScreen(w) && w.frame.contains(p)) return false;
        for (const auto& e : own)
            if (e.orderedBelow == n) return true;
    }
    return false;
}

Rect SimDesktop::State::screenFrameAX(const Screen& screen) const {
    return screenSpace().toAccessibility(ScreenRect(screen.frame)).rect;
}

Rect SimDesktop::State::visibleFrameAX(const Screen& screen) const {
    return screenSpace().toAccessibility(ScreenRect(screen.visibleFrame)).rect;
}

// Takes a snapshot. The hidden state comes from the live record, because the description keeps the
// value the application was started with.
RunningApplication SimDesktop::State::running(const AppRec& a) const {
    RunningApplication r;
    r.pid = a.spec.pid;
    r.bundleIdentifier = a.spec.bundleIdentifier;
    r.localizedName = a.spec.name;
    r.activationPolicy = a.spec.activationPolicy;
    r.isHidden = a.hidden;
    r.isActive = activePid == a.spec.pid;
    r.iconColor = a.spec.iconColor;
    r.iconPath = a.spec.iconPath;
    r.bundlePath = a.spec.bundlePath;
    return r;
}

// ---------------------------------------------------------------------------------------------------

void SimDesktop::State::fire(const AppRec& a, AXElement concerned, const char* notification, uint32_t windowNumber) {
    // Look up the window while its record still exists; destroyWindow() therefore fires before it
    // erases. With number 0 there is no window element, and the third way to match below falls
    // away.
    const WindowRec* w = windowNumber ? win(windowNumber) : nullptr;
    const AXElement windowElement = w ? w->element : AXElement{};
    for (auto& o : observers) {
        if (!o->alive || o->appInstance != a.instance) continue;
        const std::string name = notification;
        const auto& r = o->registrations;
        // An observer hears of a change if it registered the name on the element itself, on the
        // application or on the window. One registration for kWindowMoved on the application
        // element thus covers the moves of all its windows. However many of the three match, the
        // observer gets one delivery.
        const bool match = r.count({concerned.id, name}) || r.count({a.element.id, name}) ||
                           (windowElement && r.count({windowElement.id, name}));
        if (!match) continue;
        deliver(a, o, concerned, notification);
    }
}

// Closes a change: compares the focus and activation now with what was last announced, sends the
// differences and then calls onChange. The mutators in State leave this to their callers, so that
// a compound change such as focusWindow() is announced once, in its final state.
void SimDesktop::State::commit() {
    // Only applications something happened to can have another focused window: a frame write costs one
    // look at the application list, not a pass over every window.
    const bool all = focusTouchedAll;
    std::unordered_set<uint64_t> touched;
    // Taking the marks out before anything is delivered means that a mark set during a delivery
    // lands in the emptied set and is handled by the next commit() instead of being lost.
    touched.swap(focusTouched);
    focusTouchedAll = false;
    for (auto& a : apps) {
        if (!all && !touched.count(a->instance)) continue;
        const uint32_t f = focusedWindow(*a);
        if (f != a->lastFocused) {
            // Zero is recorded as well but not announced. When the last window closes, no focus
            // notification goes out, yet a window opened later differs from 0 and is announced
            // even if the application had focus on another window before.
            a->lastFocused = f;
            if (f) {
                fire(*a, windows.at(f).element, ax::kFocusedWindowChanged, f);
                fire(*a, windows.at(f).element, ax::kMainWindowChanged, f);
            }
        }
    }
    // Compared with the last announced pid, so a switch from 100 to 200 and back before one
    // commit() sends nothing. Losing the active application altogether is recorded without a
    // notification. The program's own pid has no AppRec, so it gets only the workspace
    // notification.
    if (activePid != lastActivePid) {
        lastActivePid = activePid;
        if (activePid) {
            if (AppRec* a = app(*activePid)) fire(*a, a->element, ax::kApplicationActivated);
            postWorkspace(notifications::kWorkspaceDidActivateApplication, *activePid);
        }
    }
    // Called whether or not focus or activation changed, since frames, titles and the pointer are
    // also reported this way.
    if (owner.onChange) owner.onChange();
}

// Registers a running application with its elements, menu and initial windows, and queues the
// launch notification. It does not commit; addApp() and launchApp() do so afterwards. A pid of 0
// asks for the next free one, and a pid already in use throws.
int32_t SimDesktop::State::createApp(const AppSpec& specIn) {
    AppSpec spec = specIn;
    if (spec.pid == 0) {
        while (app(nextPid) || nextPid == ownPid) ++nextPid;
        spec.pid = nextPid++;
    }
    if (app(spec.pid)) throw std::invalid_argument("pid " + std::to_string(spec.pid) + " is already running");
    // The platform hands out names as Unicode strings: bytes a test or script gave that are not UTF-8 come
    // out as the platform's strings would hold them, with U+FFFD.
    if (spec.bundleIdentifier) spec.bundleIdentifier = validUtf8(*spec.bundleIdentifier);
    if (spec.name) spec.name = validUtf8(*spec.name);
    if (spec.bundlePath) spec.bundlePath = validUtf8(*spec.bundlePath);
    auto rec = std::make_unique<AppRec>();
    rec->instance = nextInstance++;
    rec->hidden = spec.hidden;
    rec->enhancedUserInterface = spec.enhancedUserInterface;
    rec->element = newElement(ElementRec::make(ElementKind::application, spec.pid, rec->instance));
    // Faults set up for this pid before it started stay unless the description brings its own.
    if (hasFaults(spec.faults)) faultsByPid[spec.pid] = spec.faults;
    AppRec& a = *rec;
    // The windows leave the stored description, because from here on their state lives in the
    // WindowRecs. appSpec() puts the current ones back in when asked for a description.
    const std::vector<WindowSpec> initial = std::move(spec.windows);
    spec.windows.clear();
    a.spec = std::move(spec);
    // The indexes take the raw address before the unique_ptr is moved into apps. Moving the
    // pointer leaves the record where it is, so these entries and the reference a stay valid.
    appsByPid[rec->spec.pid] = rec.get();
    appsByInstance[rec->instance] = rec.get();
    touchFocus(rec->instance);
    apps.push_back(std::move(rec));
    if (!a.spec.menuBar.empty()) {
        a.menuBar = newElement(ElementRec::make(ElementKind::menuBar, a.spec.pid, a.instance, a.element));
        std::vector<AXElement> items;
        buildMenu(a, a.menuBar, a.spec.menuBar, true, items);
        elements.at(a.menuBar.id).children = std::move(items);
    }
    // Windows are listed front to back; appending keeps that order behind what is already on screen.
    for (const WindowSpec& w : initial) {
        // createWindow() puts a new window in front, which would reverse the list. Sending each
        // one to the back, in zorder and in the application's own list, restores it: A gives [A],
        // B gives [B, A] and then [A, B], C ends as [A, B, C].
        const uint32_t n = createWindow(a, w, w.number ? w.number : nextWindowNumber++);
        stackBack(n);
        auto& mine = windowsByInstance[a.instance];
        const auto at = std::find(mine.begin(), mine.end(), n);
        std::rotate(at, at + 1, mine.end());
        zorderChanged(a.instance);
    }
    // Recording the focused window here makes the following commit() find no difference, so the
    // windows an application starts with are not announced as a focus change.
    a.lastFocused = focusedWindow(a);
    postWorkspace(notifications::kWorkspaceDidLaunchApplication, a.spec.pid);
    return a.spec.pid;
}

// Creates the elements for one menu level and appends them to out; the caller attaches them to the
// parent. An item with children gets one menu element that holds them, so File with Open becomes a
// menuBarItem, a menu and a menuItem. Only the top level is built with bar set.
void SimDesktop::State::buildMenu(AppRec& a, AXElement parent, const std::vector<MenuItemSpec>& items, bool bar,
                                  std::vector<AXElement>& out) {
    for (const MenuItemSpec& spec : items) {
        ElementRec rec =
            ElementRec::make(bar ? ElementKind::menuBarItem : ElementKind::menuItem, a.spec.pid, a.instance);
        rec.title = validUtf8(spec.title);
        rec.enabled = spec.enabled;
        rec.cmdChar = spec.cmdChar;
        rec.cmdModifiers = spec.cmdModifiers;
        rec.onPress = spec.onPress;
        rec.parent = parent;
        const AXElement item = newElement(std::move(rec));
        out.push_back(item);
        if (spec.children.empty()) continue;
        const AXElement menu = newElement(ElementRec::make(ElementKind::menu, a.spec.pid, a.instance, item));
        std::vector<AXElement> children;
        buildMenu(a, menu, spec.children, false, children);
        // The parents are looked up by id after the recursion. Their records were moved into the
        // table on creation, so writing to the local copies would have no effect.
        elements.at(menu.id).children = std::move(children);
        elements.at(item.id).children = {menu};
    }
}

// Creates the record and its three elements, puts the window in front and fires kWindowCreated. A
// number already in use throws before anything has changed. The size limits are stored but not
// applied to the opening frame. Committing is left to the caller.
uint32_t SimDesktop::State::createWindow(AppRec& a, const WindowSpec& spec, uint32_t number) {
    if (windows.count(number)) throw std::invalid_argument("window number " + std::to_string(number) + " exists");
    WindowRec w;
    w.number = number;
    w.pid = a.spec.pid;
    w.appInstance = a.instance;
    w.title = validUtf8(spec.title);
    w.identifier = validUtf8(spec.identifier);
    w.role = spec.role;
    w.subrole = spec.subrole;
    w.frame = spec.frame.standardized();
    w.minSize = spec.minSize;
    w.maxSize = spec.maxSize;
    w.minimized = spec.minimized;
    w.space = spec.space;
    w.color = spec.color ? spec.color : a.spec.iconColor;
    // One template serves three elements. newElement() gets a copy each time, so changing kind and
    // parent afterwards does not affect those already stored. The close button and the content
    // both have the window element as parent.
    ElementRec base = ElementRec::make(ElementKind::window, a.spec.pid, a.instance);
    base.window = number;
    base.parent = a.element;
    w.element = newElement(base);
    base.kind = ElementKind::closeButton;
    base.parent = w.element;
    w.closeButton = newElement(base);
    base.kind = ElementKind::content;
    w.content = newElement(base);
    if (spec.fullScreen) {
        // Keep the requested frame before it is replaced by the screen's, because setFullScreen()
        // returns to it when no exit frame is given.
        w.frameBeforeFullScreen = w.frame;
        w.fullScreen = true;
        if (!screens.empty()) w.frame = screenFrameAX(*screens.front());
    }
    // Keeps the counter above numbers chosen by the caller: with the counter at 10, a window
    // numbered 50 moves it to 51. A smaller number, such as one reserved earlier for a delayed
    // window, leaves it alone.
    nextWindowNumber = std::max(nextWindowNumber, number + 1);
    windows.emplace(number, std::move(w));
    // The position is stored so that the window can later be taken out of the stacking order
    // without a search. zorder and zorderPlace must therefore change together.
    zorderPlace[number] = zorder.insert(zorder.begin(), number);
    auto& mine = windowsByInstance[a.instance];
    mine.insert(mine.begin(), number);
    zorderChanged(a.instance);
    if (hasFaults(spec.faults)) faultsByWindow[number] = spec.faults;
    // Fired last, because fire() looks the window up by number and an observer may query it at
    // once.
    fire(a, windows.at(number).element, ax::kWindowCreated, number);
    return number;
}

// Marks an element and its descendants invalid but keeps the records, so that a handle still held
// can be recognised as stale. The walk stops at an element that is already invalid.
void SimDesktop::State::invalidateSubtree(AXElement e) {
    ElementRec* r = element(e);
    if (!r || !r->valid) return;
    r->valid = false;
    for (AXElement c : r->children) invalidateSubtree(c);
}

// Announces the end of the window, invalidates its elements and removes it from the orders and
// tables. An unknown number is ignored. The record is gone after windows.erase(), so everything
// that reads w has to come before it.
void SimDesktop::State::destroyWindow(uint32_t number) {
    WindowRec* w = win(number);
    if (!w) return;
    const AXElement el = w->element;
    if (AppRec* a = appByInstance(w->appInstance)) fire(*a, el, ax::kUIElementDestroyed, number);
    for (AXElement e : {w->element, w->closeButton, w->content})
        if (ElementRec* r = element(e)) r->valid = false;
    if (const auto at = zorderPlace.find(number); at != zorderPlace.end()) {
        zorder.erase(at->second);
        zorderPlace.erase(at);
    }
    zorderChanged(w->appInstance);
    if (auto it = windowsByInstance.find(w->appInstance); it != windowsByInstance.end()) std::erase(it->second, number);
    windows.erase(number);
    faultsByWindow.erase(number);
    // A mouse capture ends with its window; otherwise captureWindow would keep a number that has
    // no record.
    if (captureWindow == number) {
        captureWindow = 0;
        titleDrag = false;
    }
}

// Ends an application: cancels launches waiting under this pid, closes its windows, invalidates
// its elements and hands activation on if it was active. The launches are cancelled even when
// nothing runs under the pid yet. The caller commits.
void SimDesktop::State::removeApp(int32_t pid) {
    if (auto it = pendingLaunches.find(pid); it != pendingLaunches.end()) {
        for (auto& h : it->second) h->cancel();
        pendingLaunches.erase(it);
    }
    AppRec* a = app(pid);
    if (!a) return;
    // The numbers are collected first, because destroyWindow() erases from the map this loop
    // walks.
    std::vector<uint32_t> mine;
    for (auto& [n, w] : windows)
        if (w.appInstance == a->instance) mine.push_back(n);
    for (uint32_t n : mine) destroyWindow(n);
    invalidateSubtree(a->menuBar);
    if (ElementRec* r = element(a->element)) r->valid = false;
    // A sweep over the instance also reaches elements that are not below the menu bar or attached
    // to a window now.
    for (auto& [id, rec] : elements)
        if (rec.appInstance == a->instance) rec.valid = false;
    // Cleared only after the windows were destroyed, so the observers still received the
    // notification for each of them.
    for (auto& o : observers)
        if (o->appInstance == a->instance) o->registrations.clear();
    // A copy is needed: the indexes and the final search use the instance, and the AppRec that
    // holds it is freed by apps.erase().
    const uint64_t instance = a->instance;
    appsByPid.erase(pid);
    appsByInstance.erase(instance);
    windowsByInstance.erase(instance);
    focusTouched.erase(instance);
    apps.erase(std::find_if(apps.begin(), apps.end(), [&](auto& p) { return p->instance == instance; }));
    faultsByPid.erase(pid);
    postWorkspace(notifications::kWorkspaceDidTerminateApplication, pid);
    if (activePid == pid) {
        // Choosing the successor comes after the removal, so the search sees neither the windows
        // nor the record of the application that quit.
        activePid.reset();
        activateNext(pid);
    }
}

// Puts the window in front of everything, in zorder and in its application's list. It does not
// activate the application, so the front window may belong to one that is not active. An unknown
// number is ignored.
void SimDesktop::State::bringToFront(uint32_t number) {
    if (!zorderPlace.count(number)) return;
    stackFront(number);
    frontOfApp(number);
    zorderChanged(windows.at(number).appInstance);
}

// Raises a window over its siblings without passing the windows in front of them. With B1, A1, A2
// on screen, raising A2 gives B1, A2, A1, so the application does not jump over B.
void SimDesktop::State::raiseWithinApp(uint32_t number) {
    const WindowRec* w = win(number);
    if (!w) return;
    // Just before the application's front window, which its own list names.
    const std::vector<uint32_t>& mine = windowsOfApp(w->appInstance);
    if (!mine.empty() && mine.front() != number) stackBefore(number, mine.front());
    frontOfApp(number);
    zorderChanged(w->appInstance);
}

// Makes the application active, shows it if it was hidden and brings forward either all its
// windows or just the focused one. Minimized windows stay minimized. The notifications follow in
// commit(). The program's own process has no record here, so only activePid changes.
void SimDesktop::State::activate(int32_t pid, bool allWindows) {
    if (pid == ownPid) {
        activePid = pid;
        return;
    }
    AppRec* a = app(pid);
    if (!a) return;
    if (a->hidden) setHidden(*a, false);
    // Its windows come forward together, keeping their own order: the back one first.
    const std::vector<uint32_t>& mine = windowsOfApp(a->instance);
    if (!allWindows) {
        if (const uint32_t focused = focusedWindow(*a)) {
            stackFront(focused);
            frontOfApp(focused);
        }
    } else {
        // Each call puts one window on top, so going from back to front keeps their order. With
        // [5, 7] in the order 9, 5, 8, 7, moving 7 and then 5 gives 5, 7, 9, 8.
        for (auto it = mine.rbegin(); it != mine.rend(); ++it) stackFront(*it);
    }
    zorderChanged(a->instance);
    activePid = pid;
}

// Gives activation to the owner of the frontmost visible window, passing over the excepted pid and
// applications without the regular policy. If none qualifies, no application is active. The
// stacking order stays as it is.
void SimDesktop::State::activateNext(int32_t except) {
    for (uint32_t n : zorder) {
        const WindowRec& w = windows.at(n);
        const AppRec* a = app(w.pid);
        if (w.pid != except && a && a->spec.activationPolicy == ActivationPolicy::regular && onScreen(w)) {
            activePid = w.pid;
            return;
        }
    }
    activePid.reset();
}

// The common path for changes to an existing window's frame. It stores the frame and fires moved
// and resized only for what differs. With clamp, the size is held within the window's limits and
// the origin stays; the user resize path asks for that, while full screen and display changes do
// not.
void SimDesktop::State::setFrame(WindowRec& w, const Rect& frameIn, bool clamp) {
    Rect frame = frameIn.standardized();
    if (clamp) {
        double width = std::max(frame.width(), w.minSize.width);
        double height = std::max(frame.height(), w.minSize.height);
        if (w.maxSize) {
            // The minimum wins where the limits contradict each other: with a minimum width of 300
            // and a maximum of 200, a request for 250 is raised to 300 and the upper bound counts
            // as 300 too.
            width = std::min(width, std::max(w.maxSize->width, w.minSize.width));
            height = std::min(height, std::max(w.maxSize->height, w.minSize.height));
        }
        frame.size = {width, height};
    }
    const bool moved = frame.origin != w.frame.origin;
    const bool resized = frame.size != w.frame.size;
    w.frame = frame;
    // The mark holds only while the window stays where gatherStrandedWindows() put it; a different
    // frame from any source clears it.
    if (w.placedFromDisplayGone != frame) w.placedFromDisplayGone.reset();
    AppRec* a = appByInstance(w.appInstance);
    if (!a) return;
    if (moved) fire(*a, w.element, ax::kWindowMoved, w.number);
    if (resized) fire(*a, w.element, ax::kWindowResized, w.number);
}

// Moves windows that no screen shows any more onto the first screen. The old frames come from
// setScreens(), converted while the old list was still in place. Without a screen there is no
// target, and the windows stay where they are.
void SimDesktop::State::gatherStrandedWindows(const std::vector<Rect>& before) {
    if (screens.empty()) return;
    std::vector<Rect> now;
    for (const ScreenRef& sc : screens) now.push_back(screenFrameAX(*sc));
    const Rect target = visibleFrameAX(*screens.front());
    for (auto& entry : windows) {
        auto& w = entry.second;
        // Unlike X11's rule (framesForDisplaysGone), a window some display still shows stays: this server
        // moves its windows itself, before anyone could have pushed one part-way onto another display.
        if (std::any_of(now.begin(), now.end(), [&](const Rect& f) { return f.intersects(w.frame); })) continue;
        // The position is kept relative to the display that went away. A window at (1540, 100) on
        // a display starting at (1440, 0) has the offset (100, 100). If no old display showed it,
        // the offset is zero.
        Point offset{0, 0};
        for (const Rect& old : before)
            if (old.intersects(w.frame)) {
                offset = {w.frame.minX() - old.minX(), w.frame.minY() - old.minY()};
                break;
            }
        setFrame(w, gatheredFrame(target, offset, Size{w.frame.width(), w.frame.height()}), false);
        // Has to follow setFrame(), which would clear the mark while the window still had its old
        // frame recorded there.
        w.placedFromDisplayGone = w.frame;
    }
}

// Minimizing leaves the place in the stacking order alone; restoring brings the window to the
// front. Both can change which window has focus, so the application is marked in either direction.
// Setting the state it already has does nothing and fires nothing.
void SimDesktop::State::setMinimized(WindowRec& w, bool minimized) {
    if (w.minimized == minimized) return;
    w.minimized = minimized;
    touchFocus(w.appInstance);
    if (!minimized) bringToFront(w.number);
    if (AppRec* a = appByInstance(w.appInstance))
        fire(*a, w.element, minimized ? ax::kWindowMiniaturized : ax::kWindowDeminiaturized, w.number);
}

// Hiding the active application passes activation on; showing it again does not take activation
// back. No focus mark is needed, because focusedWindow() does not look at the hidden state.
void SimDesktop::State::setHidden(AppRec& a, bool hidden) {
    if (a.hidden == hidden) return;
    a.hidden = hidden;
    if (hidden && activePid == a.spec.pid) activateNext(a.spec.pid);
}

// Entering is one immediate step onto the screen that holds the window's centre, or the first
// screen if none does. Leaving clears the flag at once and then plays the frames over the given
// time, so for a while the window is no longer full screen but still large.
void SimDesktop::State::setFullScreen(uint32_t number, bool fullScreen, std::optional<Rect> exitFrame, double seconds) {
    WindowRec* w = win(number);
    if (!w || w->fullScreen == fullScreen) return;
    if (fullScreen) {
        w->frameBeforeFullScreen = w->frame;
        w->fullScreen = true;
        const Point c = w->frame.center();
        Rect target = screens.empty() ? w->frame : screenFrameAX(*screens.front());
        for (auto& s : screens)
            if (screenFrameAX(*s).contains(c)) target = screenFrameAX(*s);
        setFrame(*w, target, false);
        return;
    }
    w->fullScreen = false;
    const Rect from = w->frame;
    const Rect to = exitFrame ? exitFrame->standardized() : w->frameBeforeFullScreen;
    // Leaving full screen animates: a burst of moves and resizes ending at the restored frame.
    constexpr int kSteps = 6;
    // Linear steps from the full-screen frame to the target. With 0.6 seconds they fall at 0.1 to
    // 0.6, and going from width 1440 to 720, the third step has 1440 - 720 * 0.5 = 1080.
    for (int i = 1; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        const Rect r(from.minX() + (to.minX() - from.minX()) * t, from.minY() + (to.minY() - from.minY()) * t,
                     from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
        post(seconds * t, [this, number, r, i] {
            // Looked up by number, because the window may close during the animation. If it has
            // entered full screen again, the remaining steps must not shrink it.
            WindowRec* ww = win(number);
            if (!ww || ww->fullScreen) return;
            setFrame(*ww,
                     i == kSteps ? r
                                 : Rect(std::round(r.minX()), std::round(r.minY()), std::round(r.width()),
                                        std::round(r.height())),
                     false);
            commit();
        });
    }
}

// ---------------------------------------------------------------------------------------------------
// SimDesktop

SimDesktop::SimDesktop(RunLoop& runLoop, NotificationCenter* d, NotificationCenter* w, NotificationCenter* x)
    : s_(std::make_unique<State>(*this, runLoop, d, w, x)) {}
// Defined here rather than in the class, because destroying the unique_ptr needs the complete
// State type.
SimDesktop::~SimDesktop() = default;

Accessibility& SimDesktop::accessibility() { return s_->ax; }
WindowServer& SimDesktop::windowServer() { return s_->windowServer; }
Screens& SimDesktop::screens() { return s_->screensImpl; }
const Screens& SimDesktop::screens() const { return s_->screensImpl; }
Workspace& SimDesktop::workspace() { return s_->workspace; }
UrlOpener& SimDesktop::urlOpener() { return s_->urlOpener; }
MemoryClipboard& SimDesktop::clipboard() { return s_->clipboard; }
EventTaps& SimDesktop::eventTaps() { return s_->taps; }
AppEventMonitors& SimDesktop::appEventMonitors() { return s_->monitors; }
HotKeys& SimDesktop::hotKeys() { return s_->hotKeys; }
Multitouch& SimDesktop::multitouch() { return s_->multitouch; }
NotificationCenter& SimDesktop::notifications() { return *s_->center; }
NotificationCenter& SimDesktop::workspaceNotifications() { return *s_->wsCenter; }
NotificationCenter& SimDesktop::distributedNotifications() { return *s_->distCenter; }
RunLoop& SimDesktop::runLoop() { return s_->loop; }

DesktopFacilities SimDesktop::facilities() {
    return {s_->loop,         *s_->center,     *s_->wsCenter, *s_->distCenter, s_->ax,
            s_->windowServer, s_->screensImpl, s_->workspace, s_->urlOpener,   s_->taps,
            s_->monitors,     s_->hotKeys,     s_->multitouch};
}

// The services receive a pointer into this desktop's state, so they must not use the clipboard
// after the desktop is gone.
void SimDesktop::installOwn(PlatformServices& p) {
    p.clipboard = &s_->clipboard;
    p.keyConvention = &symbolKeyConvention();
}

// --- screens

Screen makeScreen(const Rect& frameIn, uint32_t displayNumber, double dockInset, DockEdge dock, double menuBarHeight,
                  std::string name, double refreshInterval, double scale) {
    Screen s;
    const Rect frame = frameIn.standardized();
    s.frame = frame;
    // Screen coordinates grow upward, so the menu bar shortens the height and a bottom Dock raises
    // the lower edge. A 1440 by 900 frame with a 25-point menu bar and a bottom inset of 80 leaves
    // (0, 80, 1440, 795).
    Rect v(frame.minX(), frame.minY(), frame.width(), frame.height() - menuBarHeight);
    switch (dock) {
        case DockEdge::bottom: v = Rect(v.minX(), v.minY() + dockInset, v.width(), v.height() - dockInset); break;
        case DockEdge::left: v = Rect(v.minX() + dockInset, v.minY(), v.width() - dockInset, v.height()); break;
        case DockEdge::right: v = Rect(v.minX(), v.minY(), v.width() - dockInset, v.height()); break;
    }
    s.visibleFrame = v;
    s.displayNumber = displayNumber;
    s.minimumRefreshInterval = refreshInterval;
    s.backingScaleFactor = scale;
    s.localizedName = name.empty() ? "Display " + std::to_string(displayNumber) : std::move(name);
    return s;
}

// Decides whether setScreens() may keep the existing object. A field added to Screen has to be
// compared here as well, or a change in it alone would be dropped in favour of the old object.
static bool sameScreen(const Screen& a, const Screen& b) {
    return a.identity == b.identity && a.frame == b.frame && a.visibleFrame == b.visibleFrame &&
           a.displayNumber == b.displayNumber && a.minimumRefreshInterval == b.minimumRefreshInterval &&
           a.backingScaleFactor == b.backingScaleFactor && a.localizedName == b.localizedName;
}

// Replaces the screen list, moves stranded windows and queues the change notification. Screens
// that did not change keep their object, so a ScreenRef held elsewhere still equals the one in the
// list. The first entry is the primary screen.
void SimDesktop::setScreens(std::vector<Screen> list) {
    // Every coordinate flip pivots on a primary screen at (0, 0), as the real platform guarantees.
    if (!primaryStartsAtOrigin(list)) throw std::invalid_argument("the primary screen's frame must start at (0, 0)");
    State& s = *s_;
    std::vector<ScreenRef> next;
    // Only the virtual loop takes per-display refresh intervals; with another kind of loop the
    // cast gives null and that step is skipped.
    auto* virtualLoop = dynamic_cast<VirtualRunLoop*>(&s.loop);
    for (Screen& sc : list) {
        // An entry with an identity is matched by it alone; one without is matched by display
        // number. A plain description of display 2 therefore inherits the identity display 2 had,
        // and a display not seen before gets a new one.
        ScreenRef previous;
        for (auto& old : s.screens)
            if ((sc.identity && old->identity == sc.identity) ||
                (!sc.identity && sc.displayNumber && old->displayNumber == sc.displayNumber))
                previous = old;
        if (!sc.identity) sc.identity = previous ? previous->identity : s.nextScreenIdentity++;
        s.nextScreenIdentity = std::max(s.nextScreenIdentity, sc.identity + 1);
        if (previous && sameScreen(*previous, sc)) next.push_back(previous);
        else next.push_back(std::make_shared<Screen>(sc));
        if (virtualLoop && sc.displayNumber)
            virtualLoop->setRefreshInterval(*sc.displayNumber, sc.minimumRefreshInterval);
    }
    // The old frames are converted now, since the conversion uses the current screens and would
    // give other results once the list is replaced.
    std::vector<Rect> before;
    for (const ScreenRef& old : s.screens) before.push_back(s.screenFrameAX(*old));
    s.screens = std::move(next);
    // As the window server does, no window is left on a display that went away.
    s.gatherStrandedWindows(before);
    // Queued, so that listeners run when the new list and the moved windows are already in place.
    s.post(0, [&s] { s.center->post(notifications::kScreenParametersChanged); });
    s.commit();
}

std::vector<ScreenRef> SimDesktop::screenList() const { return s_->screens; }
std::vector<Dock> SimDesktop::docks() const { return s_->docks(); }
void SimDesktop::setMainScreen(std::optional<uint32_t> displayNumber) { s_->pinnedMainDisplay = displayNumber; }
void SimDesktop::setNoMainScreen(bool none) { s_->noMainScreen = none; }
void SimDesktop::setPointer(Point p) {
    s_->pointer = p;
    s_->commit();
}
Point SimDesktop::pointer() const { return s_->pointer; }

std::vector<ScreenRef> SimScreens::screens() const { return s_.screens; }

std::optional<Rect> SimScreens::primaryFrame() const {
    if (s_.screens.empty()) return std::nullopt;
    return s_.screens.front()->frame;
}

// The choice runs in order: no main screen if that was set or none exists, then the pinned
// display, then the screen under the centre of the active application's focused window, then the
// first. A pinned display that is not connected gives null instead of falling through.
ScreenRef SimScreens::mainScreen() const {
    if (s_.noMainScreen || s_.screens.empty()) return nullptr;
    if (s_.pinnedMainDisplay) {
        for (auto& sc : s_.screens)
            if (sc->displayNumber == s_.pinnedMainDisplay) return sc;
        return nullptr;
    }
    if (s_.activePid)
        if (const AppRec* a = s_.app(*s_.activePid))
            if (uint32_t f = s_.focusedWindow(*a)) {
                const Point c = s_.windows.at(f).frame.center();
                for (auto& sc : s_.screens)
                    if (s_.screenFrameAX(*sc).contains(c)) return sc;
            }
    return s_.screens.front();
}

// Takes the first screen, unaffected by the pinned display or the focus that steer mainScreen().
// The result is 0 without screens or without a display number.
uint32_t SimScreens::mainDisplayID() const {
    if (s_.screens.empty()) return 0;
    return s_.screens.front()->displayNumber.value_or(0);
}

// The pointer is stored in accessibility coordinates, the same as window frames, and converted to
// screen coordinates only here.
Point SimScreens::mouseLocation() const { return s_.screenSpace().screenPoint(s_.pointer); }

// --- applications

int32_t SimDesktop::addApp(const AppSpec& spec) {
    const int32_t pid = s_->createApp(spec);
    s_->commit();
    return pid;
}

// Reserves a pid and returns it at once, while the application appears after its launch delay and
// its windows after their own delays on top of that. Until then isRunning() is false for the new
// pid.
int32_t SimDesktop::launchApp(const AppSpec& specIn, bool activates) {
    State& s = *s_;
    AppSpec spec = specIn;
    if (spec.pid == 0) {
        while (s.app(s.nextPid) || s.pendingLaunches.count(s.nextPid) || s.nextPid == s.ownPid) ++s.nextPid;
        spec.pid = s.nextPid++;
    }
    const int32_t pid = spec.pid;
    // The windows are taken out before createApp(), so the application first appears without any.
    // Each then opens on its own schedule with a commit() of its own, and observers can see it
    // being created.
    auto handle = s.postHandle(spec.launchDelay, [&s, spec, activates, pid]() mutable {
        s.pendingLaunches.erase(pid);
        std::vector<WindowSpec> initial = std::move(spec.windows);
        spec.windows.clear();
        s.createApp(spec);
        if (activates) s.activate(pid);
        s.commit();
        const uint64_t instance = s.app(pid)->instance;
        for (const WindowSpec& w : initial) {
            // Numbers are drawn in the order of the description, not of the delays: a window
            // listed first but opened last still gets the lower number.
            const uint32_t number = w.number ? w.number : s.nextWindowNumber++;
            s.post(w.openDelay, [&s, w, number, instance] {
                AppRec* a = s.appByInstance(instance);
                if (!a) return;
                s.createWindow(*a, w, number);
                s.commit();
            });
        }
    });
    // Keeps the handle so that quitting the pid can stop the launch. The work erases this entry
    // when it runs, so it must not run before this line; postHandle() leaves it to the loop even
    // without a delay.
    s.pendingLaunches[pid].push_back(handle);
    return pid;
}

void SimDesktop::quitApp(int32_t pid) {
    s_->removeApp(pid);
    s_->commit();
}

bool SimDesktop::isRunning(int32_t pid) const { return s_->app(pid) != nullptr; }

std::vector<int32_t> SimDesktop::appPids() const {
    std::vector<int32_t> out;
    for (auto& a : s_->apps) out.push_back(a->spec.pid);
    return out;
}

// Rebuilds a description from the live state, with the windows front to back, the order in which
// createApp() expects them. An unknown pid throws.
AppSpec SimDesktop::appSpec(int32_t pid) const {
    const AppRec* a = s_->app(pid);
    if (!a) throw std::invalid_argument("no application with pid " + std::to_string(pid));
    AppSpec spec = a->spec;
    spec.hidden = a->hidden;
    spec.enhancedUserInterface = a->enhancedUserInterface;
    for (uint32_t n : windowsOf(pid)) {
        const WindowRec& w = s_->windows.at(n);
        WindowSpec ws;
        ws.title = w.title;
        ws.identifier = w.identifier;
        ws.role = w.role;
        ws.subrole = w.subrole;
        ws.frame = w.frame;
        ws.minSize = w.minSize;
        ws.maxSize = w.maxSize;
        ws.minimized = w.minimized;
        ws.fullScreen = w.fullScreen;
        ws.space = w.space;
        ws.number = w.number;
        ws.color = w.color;
        spec.windows.push_back(std::move(ws));
    }
    return spec;
}

bool SimDesktop::activateApp(int32_t pid) {
    if (!s_->app(pid) && pid != s_->ownPid) return false;
    s_->activate(pid);
    s_->commit();
    return true;
}

void SimDesktop::hideApp(int32_t pid) {
    if (AppRec* a = s_->app(pid)) s_->setHidden(*a, true);
    s_->commit();
}

void SimDesktop::unhideApp(int32_t pid) {
    if (AppRec* a = s_->app(pid)) s_->setHidden(*a, false);
    s_->commit();
}

std::optional<int32_t> SimDesktop::frontmostPid() const { return s_->activePid; }

// Describes the program itself to the workspace. It gets no AppRec, so lookups by pid need their
// own case for it, and automatic numbering passes over this pid.
void SimDesktop::setOwnProcess(int32_t pid, std::optional<std::string> bundleIdentifier, std::string name) {
    s_->ownPid = pid;
    s_->ownBundle = std::move(bundleIdentifier);
    s_->ownName = std::move(name);
    s_->ownListed = true;
}

void SimDesktop::setOwnKeyWindow(uint32_t windowNumber) { s_->ownKeyWindow = windowNumber; }

bool SimDesktop::runOwnWindowMonitors(const Event& event) { return s_->dispatch.runLocalMonitors(event); }

void SimDesktop::setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) {
    s_->ownWindowEventTest = std::move(isOwnWindowEvent);
}

// Files the application under its path, so installing to the same path again replaces the entry.
// The launch description is kept beside it for openApplication().
void SimDesktop::installApp(const InstalledApplication& appIn, const AppSpec& launchSpec) {
    InstalledApplication app = appIn;
    app.bundleIdentifier = validUtf8(app.bundleIdentifier);
    app.name = validUtf8(app.name);
    s_->installed[app.path] = {app, launchSpec};
    if (s_->workspace.onInstalledApplicationsChanged) s_->workspace.onInstalledApplicationsChanged();
}

void SimDesktop::uninstallApp(const std::string& path) {
    if (!s_->installed.erase(path)) return;
    if (s_->workspace.onInstalledApplicationsChanged) s_->workspace.onInstalledApplicationsChanged();
}

void SimDesktop::setOpenError(const std::string& path, std::optional<std::string> error) {
    if (error) s_->openErrors[path] = *error;
    else s_->openErrors.erase(path);
}

const std::vector<OpenRequest>& SimDesktop::openRequests() const { return s_->openRequests; }
const std::vector<std::string>& SimDesktop::openedUrls() const { return s_->openedUrls; }
void SimDesktop::setUrlOpenResult(bool accepted) { s_->urlOpenResult = accepted; }

void SimDesktop::postSleep() { s_->postWorkspace(notifications::kWorkspaceWillSleep, 0); }
void SimDesktop::postWake() { s_->postWorkspace(notifications::kWorkspaceDidWake, 0); }
void SimDesktop::postSessionResignActive() { s_->postWorkspace(notifications::kWorkspaceSessionDidResignActive, 0); }
void SimDesktop::postSessionBecomeActive() { s_->postWorkspace(notifications::kWorkspaceSessionDidBecomeActive, 0); }

// --- Spaces

void SimDesktop::switchSpace(int space) {
    if (space == s_->space) return;
    s_->space = space;
    s_->focusTouchedAll = true;
    s_->postWorkspace(notifications::kWorkspaceActiveSpaceDidChange, 0);
    s_->commit();
}

void SimDesktop::moveWindowToSpace(uint32_t windowNumber, int space) {
    if (WindowRec* w = s_->win(windowNumber)) {
        w->space = space;
        s_->touchFocus(w->appInstance);
    }
    s_->commit();
}

// --- windows

uint32_t SimDesktop::openWindow(int32_t pid, const WindowSpec& spec, double delay) {
    State& s = *s_;
    AppRec* a = s.app(pid);
    if (!a) throw std::invalid_argument("no application with pid " + std::to_string(pid));
    const uint32_t number = spec.number ? spec.number : s.nextWindowNumber++;
    if (delay <= 0) {
        s.createWindow(*a, spec, number);
        s.commit();
        return number;
    }
    const uint64_t instance = a->instance;
    s.post(delay, [&s, spec, number, instance] {
        AppRec* app = s.appByInstance(instance);
        if (!app) return;
        s.createWindow(*app, spec, number);
        s.commit();
    });
    return number;
}

void SimDesktop::closeWindow(uint32_t windowNumber) {
    s_->destroyWindow(windowNumber);
    s_->commit();
}

void SimDesktop::userMoveWindow(uint32_t windowNumber, Point topLeft) {
    if (WindowRec* w = s_->win(windowNumber)) s_->setFrame(*w, Rect(topLeft, w->frame.size), false);
    s_->commit();
}

// The one public window operation that applies the size limits; userMoveWindow() keeps the size
// and has no need of them.
void SimDesktop::userResizeWindow(uint32_t windowNumber, const Rect& frame) {
    if (WindowRec* w = s_->win(windowNumber)) s_->setFrame(*w, frame, true);
    s_->commit();
}

void SimDesktop::setMinimized(uint32_t windowNumber, bool minimized) {
    if (WindowRec* w = s_->win(windowNumber)) s_->setMinimized(*w, minimized);
    s_->commit();
}

void SimDesktop::setTitle(uint32_t windowNumber, const std::string& rawTitle) {
    WindowRec* w = s_->win(windowNumber);
    // Converted before the comparison because the stored title was converted too; comparing the
    // raw bytes could report a change where the result is the same. An unchanged title sends
    // nothing.
    const std::string title = validUtf8(rawTitle);
    if (!w || w->title == title) return;
    w->title = title;
    if (AppRec* a = s_->appByInstance(w->appInstance)) s_->fire(*a, w->element, ax::kTitleChanged, windowNumber);
    s_->commit();
}

// Makes this the focused window of the active application. The pid must be the window's owner,
// otherwise nothing happens.
void SimDesktop::focusWindow(int32_t pid, uint32_t windowNumber) {
    WindowRec* w = s_->win(windowNumber);
    if (!w || w->pid != pid) return;
    if (w->minimized) s_->setMinimized(*w, false);
    s_->activate(pid);
    // Has to follow activate(), which works with the old order. For windows [5, 7] and a request
    // for 7, activation puts 5 in front, and this step gives [7, 5].
    s_->bringToFront(windowNumber);
    s_->commit();
}

void SimDesktop::raiseWindow(uint32_t windowNumber) {
    s_->bringToFront(windowNumber);
    s_->commit();
}

void SimDesktop::setFullScreen(uint32_t windowNumber, bool fullScreen, std::optional<Rect> exitFrame, double seconds) {
    s_->setFullScreen(windowNumber, fullScreen, exitFrame, seconds);
    s_->commit();
}

// Only stores the limits. A window outside them keeps its size until the next frame change that
// clamps.
void SimDesktop::setSizeLimits(uint32_t windowNumber, Size minSize, std::optional<Size> maxSize) {
    if (WindowRec* w = s_->win(windowNumber)) {
        w->minSize = minSize;
        w->maxSize = maxSize;
    }
    s_->commit();
}

// Gives a window a new element while its number, frame and place stay the same. The old handle
// becomes invalid without a destroyed notification, and registrations made on it no longer match;
// those on the application element still do.
AXElement SimDesktop::replaceWindowElement(uint32_t windowNumber) {
    WindowRec* w = s_->win(windowNumber);
    if (!w) return {};
    // A copy, because the old record is invalidated next and the new one must start out valid,
    // with no messaging timeout carried over.
    ElementRec rec = s_->elements.at(w->element.id);
    s_->elements.at(w->element.id).valid = false;
    rec.valid = true;
    rec.messagingTimeout = 0;
    w->element = s_->newElement(rec);
    // The close button and the content keep their own elements and are attached to the new parent,
    // so a walk upward from them does not end at the invalid one.
    for (AXElement child : {w->closeButton, w->content}) s_->elements.at(child.id).parent = w->element;
    s_->commit();
    return w->element;
}

std::optional<uint32_t> SimDesktop::windowNumberOf(int32_t pid, const std::string& rawTitle) const {
    const std::string title = validUtf8(rawTitle);  // as the window was given it
    // Searches front to back, so of several windows with the same title the frontmost is returned.
    for (uint32_t n : s_->zorder) {
        const WindowRec& w = s_->windows.at(n);
        if (w.pid == pid && w.title == title) return n;
    }
    return std::nullopt;
}

std::vector<uint32_t> SimDesktop::windowsOf(int32_t pid) const {
    const AppRec* a = s_->app(pid);
    if (!a) return {};
    return s_->windowsOfApp(a->instance);
}

AXElement SimDesktop::windowElement(uint32_t windowNumber) const {
    const WindowRec* w = s_->win(windowNumber);
    return w ? w->element : AXElement{};
}

std::vector<WindowState> SimDesktop::describeWindows() const {
    // Each application's focused window once, not once per window.
    std::unordered_map<uint64_t, uint32_t> focused;
    for (const auto& a : s_->apps) focused[a->instance] = s_->focusedWindow(*a);
    std::vector<WindowState> out;
    out.reserve(s_->zorder.size());
    for (uint32_t n : s_->zorder) out.push_back(describe(n, focused));
    return out;
}

std::optional<WindowState> SimDesktop::window(uint32_t windowNumber) const {
    const WindowRec* w = s_->win(windowNumber);
    if (!w) return std::nullopt;
    std::unordered_map<uint64_t, uint32_t> focused;
    if (const AppRec* a = s_->app(w->pid)) focused[a->instance] = s_->focusedWindow(*a);
    return describe(windowNumber, focused);
}

// Fills in the public state of one window. The number must exist, since the record is used
// unchecked; both callers make sure of that. They also pass in the focused windows, so that a full
// listing works them out once per application.
WindowState SimDesktop::describe(uint32_t windowNumber, const std::unordered_map<uint64_t, uint32_t>& focused) const {
    const State& s = *s_;
    const WindowRec* w = s.win(windowNumber);
    const AppRec* a = s.app(w->pid);
    WindowState st;
    st.number = w->number;
    st.pid = w->pid;
    if (a) {
        st.bundleIdentifier = a->spec.bundleIdentifier;
        st.appName = a->spec.name.value_or("");
        st.hidden = a->hidden;
        const auto f = focused.find(a->instance);
        // main marks the focused window of its own application, so several applications can have
        // one each. focused also requires the application to be active, which leaves one window at
        // most.
        st.main = f != focused.end() && f->second == w->number;
        st.focused = st.main && s.activePid == w->pid;
    }
    st.title = w->title;
    st.identifier = w->identifier;
    st.role = w->role;
    st.subrole = w->subrole;
    st.frame = w->frame;
    st.minSize = w->minSize;
    st.maxSize = w->maxSize;
    st.minimized = w->minimized;
    st.fullScreen = w->fullScreen;
    st.onScreen = s.onScreen(*w);
    st.space = w->space;
    st.color = w->color;
    st.element = w->element;
    return st;
}

// --- window list

void SimDesktop::setWindowListAvailable(bool available) { s_->windowListAvailable = available; }
void SimDesktop::setWindowListFilter(std::function<void(std::vector<WindowInfo>&)> filter) {
    s_->windowListFilter = std::move(filter);
}
void SimDesktop::setSystemWindows(std::vector<WindowInfo> windows) { s_->systemWindows = std::move(windows); }

// Adds a callback that is asked anew when a query needs the program's own windows; nothing is
// cached. It must stay callable until it is unregistered with the returned token.
uint64_t SimDesktop::registerOwnWindowSource(std::function<std::vector<OwnWindowEntry>()> source) {
    const uint64_t token = s_->nextToken++;
    s_->ownSources.push_back({token, std::move(source)});
    return token;
}

void SimDesktop::unregisterOwnWindowSource(uint64_t token) {
    std::erase_if(s_->ownSources, [&](const OwnSource& o) { return o.token == token; });
}

// Draws from the same counter as application windows, so the program's own windows do not get
// numbers handed out to those.
uint32_t SimDesktop::allocateWindowNumber() { return s_->nextWindowNumber++; }

namespace {

WindowInfo listedInfo(const SimDesktop::State& s, const WindowRec& w) {
    WindowInfo info;
    info.number = w.number;
    info.ownerPID = w.pid;
    if (const AppRec* a = s.app(w.pid)) info.ownerName = a->spec.name;
    info.layer = 0;
    info.bounds = w.frame;
    info.alpha = 1.0;
    info.name = w.title;
    info.isOnScreen = s.onScreen(w);
    return info;
}

}  // namespace

// Answers for a single window without building the whole list. Application windows are found
// directly; only for another number are the system windows and the program's own sources searched.
std::vector<WindowInfo> SimWindowServer::oneWindow(uint32_t number, bool onScreenOnly) {
    std::vector<WindowInfo> out;
    if (const WindowRec* w = s_.win(number)) {
        out.push_back(listedInfo(s_, *w));
    } else {
        for (const WindowInfo& system : s_.systemWindows)
            if (system.number == number) out.push_back(system);
        for (auto& src : s_.ownSources)
            if (src.source)
                for (auto& e : src.source())
                    if (e.info.number == number) out.push_back(std::move(e.info));
    }
    if (onScreenOnly) std::erase_if(out, [](const WindowInfo& i) { return !i.isOnScreen; });
    return out;
}

// Builds the window list front to back: system windows, the program's floating windows, then
// application windows with own windows placed between them. The options cut it down afterwards. An
// unavailable list gives nullopt, which differs from an empty one.
std::optional<std::vector<WindowInfo>> SimWindowServer::copyWindowList(uint32_t options, uint32_t relativeTo) {
    if (!s_.windowListAvailable) return std::nullopt;
    const uint32_t aboveOrBelow = windowlist::kOptionOnScreenAboveWindow | windowlist::kOptionOnScreenBelowWindow;
    // Asking for the windows above or below another implies on-screen windows only, even if that
    // option is not set.
    const bool onScreenOnly = options & (windowlist::kOptionOnScreenOnly | aboveOrBelow);
    if (relativeTo != windowlist::kNullWindowID && (options & windowlist::kOptionIncludingWindow) &&
        !(options & aboveOrBelow)) {
        std::vector<WindowInfo> out = oneWindow(relativeTo, onScreenOnly);
        if (s_.windowListFilter) s_.windowListFilter(out);
        return out;
    }
    std::vector<OwnWindowEntry> own;
    for (auto& src : s_.ownSources)
        if (src.source)
            for (auto& e : src.source()) own.push_back(std::move(e));

    std::vector<WindowInfo> out = s_.systemWindows;
    // The program's floating windows sit above every application window, higher levels first.
    std::vector<const OwnWindowEntry*> front;
    for (auto& e : own)
        if (!e.orderedBelow || !s_.win(e.orderedBelow)) front.push_back(&e);
    // A stable sort keeps windows of equal level in the order their sources gave them. A missing
    // level counts as 0.
    std::stable_sort(front.begin(), front.end(),
                     [](auto* a, auto* b) { return a->info.layer.value_or(0) > b->info.layer.value_or(0); });
    for (auto* e : front)
        if (!onScreenOnly || e->info.isOnScreen) out.push_back(e->info);
    for (uint32_t n : s_.zorder) {
        const WindowRec& w = s_.windows.at(n);
        if (!onScreenOnly || s_.onScreen(w)) out.push_back(listedInfo(s_, w));
        // An own window comes right after the one it is ordered below: with 5 and 7 stacked and 90
        // below 5, the result is 5, 90, 7. It keeps that place even when the window above it is
        // left out as off screen.
        for (auto& e : own)
            if (e.orderedBelow == n && (!onScreenOnly || e.info.isOnScreen)) out.push_back(e.info);
    }
    if (relativeTo != windowlist::kNullWindowID &&
        (options & (windowlist::kOptionOnScreenAboveWindow | windowlist::kOptionOnScreenBelowWindow))) {
        auto it = std::find_if(out.begin(), out.end(), [&](const WindowInfo& i) { return i.number == relativeTo; });
        const bool include = options & windowlist::kOptionIncludingWindow;
        // The cut needs the reference window. For 90, 5, 7, 8 relative to 7, above gives 90, 5 and
        // below gives 8; with the including option they are 90, 5, 7 and 7, 8. If the window is
        // not in the list the result is empty, and if both directions are asked for, above is
        // used.
        if (it == out.end()) {
            out.clear();
        } else if (options & windowlist::kOptionOnScreenAboveWindow) {
            out.erase(include ? it + 1 : it, out.end());
        } else {
            out.erase(out.begin(), include ? it : it + 1);
        }
    }
    if (s_.windowListFilter) s_.windowListFilter(out);
    return out;
}

// --- workspace

std::vector<RunningApplication> SimWorkspace::runningApplications() const {
    std::vector<RunningApplication> out;
    // Dereferencing is sound because application() returns a value for the program's own pid
    // whenever ownListed is set.
    if (s_.ownListed) out.push_back(*application(s_.ownPid));
    for (auto& a : s_.apps) out.push_back(s_.running(*a));
    return out;
}

std::optional<RunningApplication> SimWorkspace::application(int32_t pid) const {
    if (pid == s_.ownPid && s_.ownListed) {
        RunningApplication r;
        r.pid = s_.ownPid;
        r.bundleIdentifier = s_.ownBundle;
        r.localizedName = s_.ownName;
        r.activationPolicy = ActivationPolicy::accessory;
        r.isActive = s_.activePid == s_.ownPid;
        return r;
    }
    if (const AppRec* a = s_.app(pid)) return s_.running(*a);
    return std::nullopt;
}

std::optional<RunningApplication> SimWorkspace::frontmostApplication() const {
    if (!s_.activePid) return std::nullopt;
    return application(*s_.activePid);
}

int32_t SimWorkspace::ownPid() const { return s_.ownPid; }

// Refuses unknown pids and applications whose policy prohibits activation; the program itself may
// be activated. The second argument is ignored, and only the focused window comes forward.
bool SimWorkspace::activate(int32_t pid, bool) {
    const AppRec* a = s_.app(pid);
    if (pid != s_.ownPid && (!a || a->spec.activationPolicy == ActivationPolicy::prohibited)) return false;
    s_.activate(pid, false);
    s_.commit();
    return true;
}

bool SimWorkspace::hide(int32_t pid) {
    AppRec* a = s_.app(pid);
    if (!a) return false;
    s_.setHidden(*a, true);
    s_.commit();
    return true;
}

bool SimWorkspace::unhide(int32_t pid) {
    AppRec* a = s_.app(pid);
    if (!a) return false;
    s_.setHidden(*a, false);
    s_.commit();
    return true;
}

// Needs a running application, unlike quitApp(), which also cancels a launch still waiting under
// the pid.
bool SimWorkspace::terminate(int32_t pid) {
    if (!s_.app(pid)) return false;
    s_.removeApp(pid);
    s_.commit();
    return true;
}

// Records the request and then takes one of four ways: the error set for the path, a not-installed
// error, reopening a running instance, or a new launch. The completion is called from the loop in
// each case, not before this method returns.
void SimWorkspace::openApplication(const std::string& path, const OpenConfiguration& configuration,
                                   OpenCompletion completion) {
    SimDesktop::State& s = s_;
    s.openRequests.push_back({path, configuration});
    auto finish = [&s, completion](std::optional<int32_t> pid, std::optional<std::string> error) {
        if (!completion) return;
        std::optional<RunningApplication> app;
        // Looked up when the completion runs, so it reports the state at that time and is empty if
        // the application has quit since.
        if (pid) app = s.workspace.application(*pid);
        completion(app, error);
    };
    if (auto e = s.openErrors.find(path); e != s.openErrors.end()) {
        std::string error = e->second;
        s.post(0.05, [finish, error] { finish(std::nullopt, error); });
        return;
    }
    auto inst = s.installed.find(path);
    if (inst == s.installed.end()) {
        // For "/Applications/Notes.app" this gives "Notes.app". Without a slash, npos + 1 wraps to
        // 0 and the whole path is used.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        s.post(0.05, [finish, name] {
            finish(std::nullopt, "The application \u201c" + name + "\u201d can\u2019t be opened.");
        });
        return;
    }
    const InstalledApplication& installedApp = inst->second.first;
    AppSpec spec = inst->second.second;
    // The launch description has priority and the installed entry fills its gaps. The icon colour
    // is the exception and comes from the installed entry in any case.
    if (!spec.bundleIdentifier) spec.bundleIdentifier = installedApp.bundleIdentifier;
    if (!spec.name) spec.name = installedApp.name;
    if (!spec.bundlePath) spec.bundlePath = installedApp.path;
    spec.iconColor = installedApp.iconColor;
    if (!spec.iconPath) spec.iconPath = installedApp.iconPath;
    spec.hidden = spec.hidden || configuration.hides;

    if (!configuration.createsNewApplicationInstance) {
        for (auto& a : s.apps) {
            if (a->spec.bundleIdentifier != installedApp.bundleIdentifier) continue;
            // Reopening a running application.
            const int32_t pid = a->spec.pid;
            // Checked before a new window is requested. With openWindowIfNone, an application that
            // has only minimized windows still counts as having some, so it gets no new one.
            const bool hasWindows = !s.owner.windowsOf(pid).empty();
            if (a->spec.reopen == ReopenBehaviour::openWindow ||
                (a->spec.reopen == ReopenBehaviour::openWindowIfNone && !hasWindows))
                s.owner.openWindow(pid, a->spec.reopenWindow, 0.1);
            if (configuration.activates) {
                s.activate(pid);
                s.commit();
            }
            s.post(0, [finish, pid] { finish(pid, std::nullopt); });
            return;
        }
    }
    // A fixed pid in the launch description could already be in use by an earlier instance, so
    // launchApp() is made to pick a free one.
    spec.pid = 0;
    const int32_t pid = s.owner.launchApp(spec, configuration.activates);
    // Queued after the launch with the same delay, so it relies on the loop running equal delays
    // in the order they were posted. The application then exists when the completion looks it up.
    s.post(spec.launchDelay, [finish, pid] { finish(pid, std::nullopt); });
}

std::optional<std::string> SimWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    for (auto& [path, entry] : s_.installed)
        if (entry.first.bundleIdentifier == bundleIdentifier) return path;
    return std::nullopt;
}

std::optional<InstalledApplication> SimWorkspace::installedApplication(const std::string& path) const {
    auto it = s_.installed.find(path);
    if (it == s_.installed.end()) return std::nullopt;
    return it->second.first;
}

std::vector<InstalledApplication> SimWorkspace::installedApplications() const {
    std::vector<InstalledApplication> out;
    for (auto& [path, entry] : s_.installed) out.push_back(entry.first);
    return out;
}

// Only records the URL and returns the result set beforehand; no application is started.
bool SimUrlOpener::open(const std::string& url) {
    s_.openedUrls.push_back(url);
    return s_.urlOpenResult;
}

}  // namespace qv::sim
