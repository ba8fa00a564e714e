// The X11 desktop: opening the display, and what each event does in its turn.

#include "platform/x11/x11_desktop.h"

#include <poll.h>
#include <unistd.h>

#include <xcb/xcb_icccm.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_state.h"
#include "platform/x11/x11_text_decode.h"

namespace qv::x11 {

// ----------------------------------------------------------------------------------------------- state

X11State::X11State(RunLoop& loop, NotificationCenter& center, xcb_connection_t* c)
    : loop(loop), center(center), conn(loop, c), c(c) {
    conn.setHandlers({[this](const xcb_generic_event_t* e) { track(e); },
                      [this](const xcb_generic_event_t* e) { handle(e); }, [this] { dispatchDone(); },
                      [this] { wroteFrameOutside(); }});
    apps.onLaunchTimeout = [this] { running.completeLaunches(); };
    input.setUnits(&screensModel.units());
}

void X11State::track(const xcb_generic_event_t* event) {
    input.track(event);
    model.track(event);
    model.confirmWrites(event);
}

void X11State::dispatchDone() {
    input.flushMotion();
    input.readChangedMappings();
    // A drag that moved the window writes again no sooner than the next frame: until then its motions and
    // the manager's answers to this write wait, to be taken in together.
    if (input.dragging() && conn.dispatchWroteFrame()) conn.pauseReading(screensModel.refreshInterval());
}

void X11State::wroteFrameOutside() {
    // A resize writes on the display's frames, outside any dispatch: the same pause, which the next frame
    // resumes as it begins (X11RunLoop), reading what came in one go. While frames run it needs no time of
    // its own, which would wake the program between two.
    if (!input.dragging()) return;
    if (programLoop.framesRunning()) conn.pauseReadingUntilResumed();
    else conn.pauseReading(screensModel.refreshInterval());
}

X11State::~X11State() { lifetime.end(); }

void X11State::handle(const xcb_generic_event_t* event) {
    if (input.handle(event)) return;
    if (xsettings.handle(event)) return;
    const uint8_t type = event->response_type & 0x7F;
    if (screensModel.isChangeEvent(type)) {
        refreshScreens(true);
        return;
    }
    switch (type) {
        case 0: handleError(reinterpret_cast<const xcb_generic_error_t*>(event)); return;
        case XCB_PROPERTY_NOTIFY:
            if (handleRootPropertyNotify(reinterpret_cast<const xcb_property_notify_event_t*>(event))) return;
            break;
        case XCB_CONFIGURE_NOTIFY:
            if (handleRootConfigureNotify(reinterpret_cast<const xcb_configure_notify_event_t*>(event))) return;
            break;
        case XCB_FOCUS_OUT:
            keyboardKeeper.handleFocusOut(reinterpret_cast<const xcb_focus_out_event_t*>(event));
            return;
        default: break;
    }
    popups.follow(event);
    model.handle(event);
    // After the model: it knows which window holds each client by now, and where each shows.
    ownStacking.follow(event);
    ownFrames.handle(event);
}

bool X11State::handleRootPropertyNotify(const xcb_property_notify_event_t* e) {
    if (e->window != display.root) return false;
    const auto namesClients = [this](const xcb_generic_event_t* event) {
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return p->window == display.root &&
               (p->atom == display.ewmh._NET_CLIENT_LIST_STACKING || p->atom == display.ewmh._NET_CLIENT_LIST ||
                p->atom == display.ewmh._NET_ACTIVE_WINDOW);
    };
    if (namesClients(reinterpret_cast<const xcb_generic_event_t*>(e))) {
        // A manager changes these lists in steps (a window activated and raised: the active window, then the
        // stacking, once or more), and each read takes all of them: read once, after the last notice sent.
        if (!conn.comesLater(namesClients)) refreshClients(true);
    } else if (e->atom == display.ewmh._NET_WORKAREA || e->atom == display.ewmh._NET_CURRENT_DESKTOP)
        refreshScreens(true);
    return true;
}

bool X11State::handleRootConfigureNotify(const xcb_configure_notify_event_t* e) {
    if (e->window != display.root) return false;
    refreshScreens(true);
    return true;
}

void X11State::handleError(const xcb_generic_error_t* e) { errorNames.tell(c, *e, "the desktop's connection"); }

void X11State::refreshClients(bool notify) {
    const bool docksChanged = model.refreshClients(notify);
    running.completeLaunches();
    if (docksChanged && screensModel.screens().size() > 1) refreshScreens(notify);
    model.restoreHeldFrames();
    ownStacking.clientsChanged();
    ownFrames.clientsChanged();
    keyboardKeeper.clientsChanged();
}

// --------------------------------------------------------------------------------------------- screens

void X11State::refreshScreens(bool notify) {
    const X11ScreensModel::Change change = screensModel.refresh(notify);
    if (!change.changed) return;
    // Moved by the system, as the window server moves them: no one's move, which a tab group can tell.
    for (const auto& [w, frame] : change.rehomed) {
        ax.setFrame(element::window(w), screensModel.units().toPoints(frame));
        model.notePlacedFromDisplayGone(w);
    }
    if (notify) lifetime.post(loop, [this] { center.post(notifications::kScreenParametersChanged); });
    ownFrames.workAreaChanged();
}

// -------------------------------------------------------------------------------------------- X11Desktop

X11Desktop::X11Desktop(std::unique_ptr<X11State> state) : s_(std::move(state)) {}
X11Desktop::~X11Desktop() = default;

namespace {

// The screen the connection was made for; nullptr when the server has none.
xcb_screen_t* screenOf(xcb_connection_t* c, int screenNumber) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

// The EWMH atoms and the ICCCM ones the backend sends; whether the EWMH ones could be read.
bool internAtoms(xcb_connection_t* c, X11Display& display) {
    xcb_intern_atom_cookie_t* atoms = xcb_ewmh_init_atoms(c, &display.ewmh);
    if (!xcb_ewmh_init_atoms_replies(&display.ewmh, atoms, nullptr)) return false;
    display.ewmhReady = true;
    // Asked together: one round trip for all of them.
    const auto ask = [c](const char* atom) { return xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(atom)), atom); };
    const auto answer = [c](xcb_intern_atom_cookie_t cookie) {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookie, nullptr));
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    };
    const xcb_intern_atom_cookie_t changeState = ask("WM_CHANGE_STATE"), state = ask("WM_STATE"),
                                   takeFocus = ask("WM_TAKE_FOCUS"), frameExtents = ask("_GTK_FRAME_EXTENTS"),
                                   applicationId = ask("_GTK_APPLICATION_ID"),
                                   desktopFile = ask("_KDE_NET_WM_DESKTOP_FILE"), manager = ask("MANAGER"),
                                   settings = ask("_XSETTINGS_SETTINGS");
    const std::string selection = "_XSETTINGS_S" + std::to_string(display.screenNumber);
    const xcb_intern_atom_cookie_t settingsOwner = ask(selection.c_str());
    display.wmChangeState = answer(changeState);
    display.wmState = answer(state);
    display.wmTakeFocus = answer(takeFocus);
    display.gtkFrameExtents = answer(frameExtents);
    display.gtkApplicationId = answer(applicationId);
    display.kdeNetWmDesktopFile = answer(desktopFile);
    display.manager = answer(manager);
    display.xsettingsSettings = answer(settings);
    display.xsettingsSelection = answer(settingsOwner);
    return true;
}

// The window manager's check window: an EWMH window manager names it on the root, and it names itself.
xcb_window_t supportingWmCheck(xcb_connection_t* c, const X11Display& display) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, display.root, display.ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    const auto v = propertyList<xcb_window_t>(r.get());
    if (v.empty()) return 0;
    Reply<xcb_get_property_reply_t> self(xcb_get_property_reply(
        c, xcb_get_property(c, 0, v.front(), display.ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1), nullptr));
    const auto w = propertyList<xcb_window_t>(self.get());
    return !w.empty() && w.front() == v.front() ? v.front() : 0;
}

// Waits up to `managerWait` for a window manager to name itself: its check window, 0 when none did, nothing
// when the server closed the connection.
// A session may start the program before its window manager (an .xinitrc that ends with the manager,
// autostart entries started beside it). Each root property it writes as it starts is a reason to look
// again, since it may name its check window on the root before the check window names itself.
std::optional<xcb_window_t> waitForWindowManager(xcb_connection_t* c, const X11Display& display,
                                                 const ManagerWait& managerWait) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, display.root, XCB_CW_EVENT_MASK, &mask);
    xcb_window_t check = supportingWmCheck(c, display);  // one that came between the first look and the selection
    if (!check && managerWait.waiting) managerWait.waiting();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(managerWait.seconds);
    while (!check) {
        bool rootChanged = false;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(e)->window == display.root)
                rootChanged = true;
            std::free(e);
        }
        if (xcb_connection_has_error(c)) return std::nullopt;
        if (rootChanged && (check = supportingWmCheck(c, display))) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    }
    return check;
}

// XInput's major opcode where the server has XInput 2, else 0.
uint8_t xinputOpcode(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    if (!xi || !xi->present) return 0;
    Reply<xcb_input_xi_query_version_reply_t> v(
        xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    return v && v->major_version >= 2 ? xi->major_opcode : 0;
}

}  // namespace

std::unique_ptr<X11Desktop> X11Desktop::open(RunLoop& runLoop, NotificationCenter& center, std::string& error,
                                             const char* display, const ManagerWait& managerWait) {
    const char* name = display ? display : std::getenv("DISPLAY");
    if (!name || !*name) {
        error = "no X display: DISPLAY is not set";
        return nullptr;
    }
    int screenNumber = 0;
    auto s = std::make_unique<X11State>(runLoop, center, xcb_connect(name, &screenNumber));
    s->display.screenNumber = screenNumber;
    if (!s->c || xcb_connection_has_error(s->c)) {
        error = std::string("cannot open the X display ") + name;
        return nullptr;
    }
    s->display.screen = screenOf(s->c, s->display.screenNumber);
    if (!s->display.screen) {
        error = std::string("the X display ") + name + " has no screen";
        return nullptr;
    }
    s->display.root = s->display.screen->root;
    if (!internAtoms(s->c, s->display)) {
        error = "cannot read the EWMH atoms";
        return nullptr;
    }
    xcb_window_t check = supportingWmCheck(s->c, s->display);
    if (!check && managerWait.seconds > 0) {
        const std::optional<xcb_window_t> named = waitForWindowManager(s->c, s->display, managerWait);
        if (!named) {
            error = std::string("the X display ") + name + " closed the connection";
            return nullptr;
        }
        check = *named;
    }
    if (!check) {
        error = std::string("no EWMH window manager runs on the X display ") + name;
        return nullptr;
    }

    // The extensions' numbers that name a failed request come with the first wait below, not one of their own.
    X11ErrorNames::prefetch(s->c);
    s->screensModel.begin();
    s->model.setRooms([&screens = s->screensModel] { return screens.roomsInRoot(); });
    const uint8_t opcode = xinputOpcode(s->c);
    s->errorNames.learn(s->c);
    const uint32_t rootMask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(s->c, s->display.root, XCB_CW_EVENT_MASK, &rootMask);
    s->input.begin(s->display.root, opcode);
    s->xsettings.begin();
    s->refreshScreens(false);
    s->refreshClients(false);
    // The docks among the clients keep bands on the monitors they lie along.
    s->refreshScreens(false);
    s->flush();
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(s)));
}

DesktopFacilities X11Desktop::facilities() {
    return {s_->programLoop,      s_->center,          s_->workspaceCenter, distributed_, s_->ax,
            s_->windowServer,     s_->screensImpl,     s_->workspace,       urlOpener_,   s_->input.taps(),
            s_->input.monitors(), s_->input.hotKeys(), s_->multitouch};
}

void X11Desktop::installOwn(PlatformServices& p) {
    p.ownWindows = this;
    // Keys are named by what they type on the layout the server has, which the machine's own default
    // layout need not be.
    p.keyboardLayout = &s_->input.keyboard();
    s_->input.onKeyboardLayoutChanged = [this] { distributed_.post(notifications::kKeyboardLayoutChanged); };
    s_->input.hotKeys().onHotKeyTaken = [this](const std::string& shortcut) {
        if (onHotKeyTaken) onHotKeyTaken(shortcut);
    };
}

const Screens& X11Desktop::screens() const { return s_->screensImpl; }

int X11Desktop::fileDescriptor() const { return s_->conn.fileDescriptor(); }
void X11Desktop::dispatch() { s_->dispatch(); }
void X11Desktop::setSocketWatch(std::function<void(bool watched)> watch) { s_->conn.setSocketWatch(std::move(watch)); }

void X11Desktop::sync() {
    Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(s_->c, xcb_get_input_focus(s_->c), nullptr));
    s_->conn.countOwnRequest();
    s_->dispatch();
}

uint64_t X11Desktop::requestCount() { return s_->conn.requestsSent(); }

X11Desktop::RequestKinds X11Desktop::requestKinds() const {
    return {s_->conn.pointerQueries(), s_->conn.frameWrites(), s_->conn.sizeHintReads()};
}

void X11Desktop::setPointerGrabModifiers(std::vector<uint64_t> flagSets) {
    s_->input.setPointerGrabModifiers(std::move(flagSets));
}

void X11Desktop::orderBelow(uint32_t own, uint32_t other) { s_->ownStacking.orderBelow(own, other); }

void X11Desktop::watchWindowsWithoutKeyboardOver(uint32_t own, std::function<void(const std::vector<Rect>&)> uncover) {
    s_->ownStacking.watchWindowsWithoutKeyboardOver(own, std::move(uncover));
}

void X11Desktop::watchWindowsOverOrderedBelow(uint32_t own, std::function<void(const std::vector<Rect>&)> uncover) {
    s_->ownStacking.watchWindowsOverOrderedBelow(own, std::move(uncover));
}

void X11Desktop::followShownFrame(uint32_t own, std::function<void(const Rect&)> moved,
                                  std::function<void()> placeAgain) {
    s_->model.placedByProgram(own);
    s_->ownFrames.follow(own, std::move(moved), std::move(placeAgain));
}

DesktopColorScheme& X11Desktop::themeColorScheme() { return s_->xsettings; }

Rect X11Desktop::devicePixelsOf(const Rect& points) const { return s_->screensModel.units().toPixels(points); }

Rect X11Desktop::pointsOf(const Rect& devicePixels) const { return s_->screensModel.units().toPoints(devicePixels); }

void X11Desktop::setDisplayScale(std::function<double(const Rect& devicePixels)> scaleOf) {
    s_->screensModel.setScale(std::move(scaleOf));
    s_->refreshScreens(true);
    s_->flush();
}

void X11Desktop::setIconTheme(std::string theme) { s_->apps.setIconTheme(std::move(theme)); }

bool X11Desktop::deliverToOwnWindow(Event& event) { return s_->input.deliverToOwnWindow(event); }

void X11Desktop::setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) {
    s_->input.setOwnWindowEventTest(std::move(isOwnWindowEvent));
}

}  // namespace qv::x11
