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

#include "platform/environment.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_state.h"
#include "platform/x11/x11_text_decode.h"

namespace qv::x11 {

namespace {

Logger& log() {
    static Logger logger("x11");
    return logger;
}

}  // namespace

// ----------------------------------------------------------------------------------------------- state

X11State::X11State(RunLoop& loop, NotificationCenter& center, xcb_connection_t* c)
    : loop(loop), center(center), conn(loop, c), c(c) {
    conn.setHandlers({[this](const xcb_generic_event_t* e) {
                          input.take(e);
                          model.absorb(e);
                          model.confirmWrites(e);
                      },
                      [this](const xcb_generic_event_t* e) { handle(e); },
                      [this] {
                          input.settle();
                          // A drag that moved the window writes again no sooner than the next frame: until
                          // then its motions and the manager's answers to this write wait, to be taken in
                          // together.
                          if (input.dragging() && conn.dispatchWroteFrame()) conn.rest(screensModel.refreshInterval());
                      },
                      [this] {
                          // A resize writes on the display's frames, outside any dispatch: the same rest, which
                          // the next frame ends as it begins (X11RunLoop), reading what came in one go. While
                          // frames run it needs no time of its own, which would wake the program between two.
                          if (!input.dragging()) return;
                          if (programLoop.framesRunning())
                              conn.restUntilEnded();
                          else
                              conn.rest(screensModel.refreshInterval());
                      }});
    apps.onLaunchTimeout = [this] { running.completeLaunches(); };
}

X11State::~X11State() { lifetime.end(); }

void X11State::handle(const xcb_generic_event_t* event) {
    if (input.handle(event)) return;
    const uint8_t type = event->response_type & 0x7F;
    if (screensModel.isChangeEvent(type)) {
        refreshScreens(true);
        return;
    }
    switch (type) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (e->window != display.root) break;
            if (e->atom == display.ewmh._NET_CLIENT_LIST_STACKING || e->atom == display.ewmh._NET_CLIENT_LIST)
                refreshClients(true);
            else if (e->atom == display.ewmh._NET_ACTIVE_WINDOW)
                refreshClients(true);
            else if (e->atom == display.ewmh._NET_WORKAREA || e->atom == display.ewmh._NET_CURRENT_DESKTOP)
                refreshScreens(true);
            return;
        }
        case XCB_CONFIGURE_NOTIFY:
            if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == display.root) {
                refreshScreens(true);
                return;
            }
            break;
        case 0: {
            const auto* e = reinterpret_cast<const xcb_generic_error_t*>(event);
            log().debug("X error %d on request %d", static_cast<int>(e->error_code), static_cast<int>(e->major_code));
            return;
        }
        default: break;
    }
    popups.follow(event);
    model.handle(event);
    // After the model: it knows which window holds each client by now.
    ownStacking.follow(event);
}

void X11State::refreshClients(bool notify) {
    const bool docksChanged = model.refreshClients(notify);
    running.completeLaunches();
    if (docksChanged && screensModel.screens().size() > 1) refreshScreens(notify);
    model.restoreHeldFrames();
}

// --------------------------------------------------------------------------------------------- screens

void X11State::refreshScreens(bool notify) {
    const X11ScreensModel::Change change = screensModel.refresh(notify);
    if (!change.changed) return;
    for (const auto& [w, frame] : change.rehomed) ax.setFrame(element::window(w), frame);
    if (notify)
        lifetime.post(loop, [this] { center.post(notifications::kScreenParametersChanged); });
}

// -------------------------------------------------------------------------------------------- X11Desktop

X11Desktop::X11Desktop(std::unique_ptr<X11State> state) : s_(std::move(state)) {}
X11Desktop::~X11Desktop() = default;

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
    const xcb_setup_t* setup = xcb_get_setup(s->c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < s->display.screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        error = std::string("the X display ") + name + " has no screen";
        return nullptr;
    }
    s->display.screen = it.data;
    s->display.root = s->display.screen->root;
    xcb_intern_atom_cookie_t* atoms = xcb_ewmh_init_atoms(s->c, &s->display.ewmh);
    if (!xcb_ewmh_init_atoms_replies(&s->display.ewmh, atoms, nullptr)) {
        error = "cannot read the EWMH atoms";
        return nullptr;
    }
    s->display.ewmhReady = true;
    auto intern = [&](const char* atom) {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(s->c, xcb_intern_atom(s->c, 0, static_cast<uint16_t>(strlen(atom)), atom), nullptr));
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    };
    s->display.wmChangeState = intern("WM_CHANGE_STATE");
    s->display.wmState = intern("WM_STATE");
    s->display.wmTakeFocus = intern("WM_TAKE_FOCUS");
    {
        // Asked together: one round trip for both.
        const auto ask = [&](const char* atom) { return xcb_intern_atom(s->c, 0, static_cast<uint16_t>(strlen(atom)), atom); };
        const xcb_intern_atom_cookie_t gtk = ask("_GTK_APPLICATION_ID"), kde = ask("_KDE_NET_WM_DESKTOP_FILE");
        const auto answer = [&](xcb_intern_atom_cookie_t cookie) {
            Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(s->c, cookie, nullptr));
            return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        };
        s->display.gtkApplicationId = answer(gtk);
        s->display.kdeNetWmDesktopFile = answer(kde);
    }

    // An EWMH window manager names its check window on the root, and the check window names itself.
    const auto managerCheck = [&s]() -> xcb_window_t {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            s->c,
            xcb_get_property(s->c, 0, s->display.root, s->display.ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        const auto v = propertyList<xcb_window_t>(r.get());
        if (v.empty()) return 0;
        Reply<xcb_get_property_reply_t> self(xcb_get_property_reply(
            s->c, xcb_get_property(s->c, 0, v.front(), s->display.ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        const auto w = propertyList<xcb_window_t>(self.get());
        return !w.empty() && w.front() == v.front() ? v.front() : 0;
    };
    xcb_window_t check = managerCheck();
    if (!check && managerWait.seconds > 0) {
        // A session may start the program before its window manager (an .xinitrc that ends with the
        // manager, autostart entries started beside it): wait for the manager to name itself. Each root
        // property it writes as it starts is a reason to look again, since it may name its check window on
        // the root before the check window names itself.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(s->c, s->display.root, XCB_CW_EVENT_MASK, &mask);
        check = managerCheck();  // one that came between the first look and the selection
        if (!check && managerWait.waiting) managerWait.waiting();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(managerWait.seconds);
        while (!check) {
            bool rootChanged = false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(s->c)) {
                if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                    reinterpret_cast<xcb_property_notify_event_t*>(e)->window == s->display.root)
                    rootChanged = true;
                std::free(e);
            }
            if (xcb_connection_has_error(s->c)) {
                error = std::string("the X display ") + name + " closed the connection";
                return nullptr;
            }
            if (rootChanged && (check = managerCheck())) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{xcb_get_file_descriptor(s->c), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        }
    }
    if (!check) {
        error = std::string("no EWMH window manager runs on the X display ") + name;
        return nullptr;
    }

    s->screensModel.begin();
    uint8_t xinputOpcode = 0;  // major opcode of XInput, 0 without XInput 2
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(s->c, &xcb_input_id);
    if (xi && xi->present) {
        Reply<xcb_input_xi_query_version_reply_t> v(
            xcb_input_xi_query_version_reply(s->c, xcb_input_xi_query_version(s->c, 2, 2), nullptr));
        if (v && v->major_version >= 2) xinputOpcode = xi->major_opcode;
    }
    const uint32_t rootMask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(s->c, s->display.root, XCB_CW_EVENT_MASK, &rootMask);
    s->input.begin(s->display.root, xinputOpcode);
    s->refreshScreens(false);
    s->refreshClients(false);
    // The docks among the clients keep bands on the monitors they lie along.
    s->refreshScreens(false);
    s->flush();
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(s)));
}

DesktopFacilities X11Desktop::facilities() {
    return {s_->programLoop, s_->center,           s_->workspaceCenter,  distributed_,
            s_->ax,          s_->windowServer,     s_->screensImpl,      s_->workspace,
            urlOpener_,      s_->input.taps(),     s_->input.monitors(), s_->input.hotKeys(),
            s_->multitouch};
}

void X11Desktop::installOwn(PlatformServices& p) {
    p.ownWindows = this;
    s_->input.onHotKeyTaken = [this](const std::string& shortcut) {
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

uint64_t X11Desktop::requestCount() {
    return s_->conn.requestsSent();
}

X11Desktop::RequestKinds X11Desktop::requestKinds() const {
    return {s_->conn.pointerQueries(), s_->conn.frameWrites(), s_->conn.sizeHintReads()};
}

void X11Desktop::setPointerGrabModifiers(std::vector<uint64_t> flagSets) {
    s_->input.setPointerGrabModifiers(std::move(flagSets));
}

NotificationCenter& X11Desktop::workspaceNotifications() { return s_->workspaceCenter; }

void X11Desktop::orderBelow(uint32_t own, uint32_t other) {
    s_->ownStacking.orderBelow(own, other);
}

void X11Desktop::setIconTheme(std::string theme) {
    s_->apps.setIconTheme(std::move(theme));
}

bool X11Desktop::deliverToOwnWindow(Event& event) { return s_->input.deliverToOwnWindow(event); }

void X11Desktop::setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) {
    s_->input.setOwnWindowEventTest(std::move(isOwnWindowEvent));
}

}  // namespace qv::x11
