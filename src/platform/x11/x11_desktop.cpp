// The X11 desktop: opening the display, what each event does in its turn, the running applications the
// clients make, and the screens.

#include "platform/x11/x11_desktop.h"

#include <unistd.h>

#include <xcb/randr.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstring>

#include "platform/environment.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_display_change.h"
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
                      [this](const xcb_generic_event_t* e) { handle(e); }, [this] { input.settle(); }});
    apps.onLaunchTimeout = [this] { completeLaunches(); };
}

X11State::~X11State() { lifetime.end(); }

void X11State::handle(const xcb_generic_event_t* event) {
    if (input.handle(event)) return;
    const uint8_t type = event->response_type & 0x7F;
    if (randrEvent && (type == randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvent + XCB_RANDR_NOTIFY)) {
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
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (e->parent != display.root || !e->override_redirect) return;
            unmanagedFrames[e->window] =
                Rect(e->x, e->y, e->width + 2 * e->border_width, e->height + 2 * e->border_width);
            return;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (e->event != display.root || !e->override_redirect) break;
            if (auto it = unmanagedFrames.find(e->window); it != unmanagedFrames.end()) {
                unmanagedPopups[e->window] = it->second;
                return;
            }
            // Made before the program started, or made an ordinary window and switched since: asked once.
            Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, e->window), nullptr));
            if (g) {
                const Rect frame(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
                unmanagedFrames[e->window] = frame;
                unmanagedPopups[e->window] = frame;
            }
            postDrain();
            return;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            unmanagedPopups.erase(e->window);
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            unmanagedFrames.erase(e->window);
            unmanagedPopups.erase(e->window);
            unmanagedDrawn.erase(e->window);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (e->window == display.root) {
                refreshScreens(true);
                return;
            }
            // The root's children (the manager's frames, pop-ups) report here too.
            if (e->event != e->window) {
                const Rect frame(e->x, e->y, e->width + 2 * e->border_width, e->height + 2 * e->border_width);
                if (auto it = unmanagedFrames.find(e->window); it != unmanagedFrames.end()) it->second = frame;
                if (auto it = unmanagedPopups.find(e->window); it != unmanagedPopups.end()) it->second = frame;
                return;
            }
            break;
        }
        case 0: {
            const auto* e = reinterpret_cast<const xcb_generic_error_t*>(event);
            log().debug("X error %d on request %d", static_cast<int>(e->error_code), static_cast<int>(e->major_code));
            return;
        }
        default: break;
    }
    model.handle(event);
}

void X11State::refreshClients(bool notify) {
    const bool docksChanged = model.refreshClients(notify);
    completeLaunches();
    if (docksChanged && screenList.size() > 1) refreshScreens(notify);
    model.restoreHeldFrames();
}

// --------------------------------------------------------------------------------------------- clients

std::string X11State::appName(const ClientInfo& info) {
    if (const DesktopEntry* e = apps.entryForClass(info.className, info.instanceName))
        if (!e->name.empty()) return e->name;
    return info.className.empty() ? info.instanceName : info.className;
}

RunningApplication X11State::runningApp(int32_t pid) {
    RunningApplication app;
    app.pid = pid;
    bool allHidden = true;
    bool any = false;
    for (xcb_window_t w : model.windowsOf(pid)) {
        const ClientInfo& info = *model.info(w);
        if (!any) {
            any = true;
            if (!info.className.empty()) app.bundleIdentifier = info.className;
            app.localizedName = appName(info);
            if (const DesktopEntry* e = apps.entryForClass(info.className, info.instanceName)) {
                // The identifier an installed application of the same file has, so the two match.
                app.bundleIdentifier = e->wmClass.empty() ? e->id : e->wmClass;
                app.bundlePath = e->path;
                app.iconPath = apps.iconFile(e->icon);
            }
        }
        allHidden = allHidden && info.hidden;
    }
    app.isHidden = any && allHidden;
    app.isActive = model.activePid() == pid;
    return app;
}

// --------------------------------------------------------------------------------------------- screens

double X11State::primaryHeight() const { return screenList.empty() ? 0 : screenList.front()->frame.height(); }

void X11State::refreshScreens(bool notify) {
    struct Output {
        uint32_t id;
        Rect frame;  // root coordinates
        std::string name;
        double refresh;
    };
    std::vector<Output> outputs;
    if (randrEvent && randrMonitors) {
        // The displays are the monitors (the outputs' own, and any the user made of parts of them or of
        // several); the primary one first.
        auto monitorsCookie = xcb_randr_get_monitors(c, display.root, 1);
        auto resourcesCookie = xcb_randr_get_screen_resources_current(c, display.root);
        Reply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(c, monitorsCookie, nullptr));
        Reply<xcb_randr_get_screen_resources_current_reply_t> res(
            xcb_randr_get_screen_resources_current_reply(c, resourcesCookie, nullptr));
        struct Found {
            xcb_atom_t name;
            bool primary;
            Rect frame;
            xcb_randr_output_t output;
        };
        std::vector<Found> found;
        if (monitors)
            for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                if (!m->width || !m->height) continue;
                const xcb_randr_output_t first =
                    xcb_randr_monitor_info_outputs_length(m) > 0 ? xcb_randr_monitor_info_outputs(m)[0] : XCB_NONE;
                found.push_back({m->name, m->primary != 0, Rect(m->x, m->y, m->width, m->height), first});
            }
        // Their names, and the refresh rate of the first output's mode, in one more exchange each.
        std::vector<xcb_get_atom_name_cookie_t> names;
        std::vector<xcb_randr_get_output_info_cookie_t> infos;
        for (const Found& f : found) {
            names.push_back(xcb_get_atom_name(c, f.name));
            if (res && f.output) infos.push_back(xcb_randr_get_output_info(c, f.output, res->config_timestamp));
        }
        std::vector<xcb_randr_crtc_t> crtcs(found.size(), XCB_NONE);
        for (size_t i = 0, k = 0; i < found.size(); ++i) {
            if (!res || !found[i].output) continue;
            Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(c, infos[k++], nullptr));
            if (info) crtcs[i] = info->crtc;
        }
        std::vector<std::optional<xcb_randr_get_crtc_info_cookie_t>> crtcCookies(found.size());
        for (size_t i = 0; i < found.size(); ++i)
            if (crtcs[i]) crtcCookies[i] = xcb_randr_get_crtc_info(c, crtcs[i], res->config_timestamp);
        const xcb_randr_mode_info_t* modes = res ? xcb_randr_get_screen_resources_current_modes(res.get()) : nullptr;
        const int modeCount = res ? xcb_randr_get_screen_resources_current_modes_length(res.get()) : 0;
        for (size_t i = 0; i < found.size(); ++i) {
            Reply<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(c, names[i], nullptr));
            double refresh = 1.0 / 60.0;
            if (crtcCookies[i]) {
                Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(c, *crtcCookies[i], nullptr));
                for (int m = 0; crtc && m < modeCount; ++m)
                    if (modes[m].id == crtc->mode && modes[m].htotal && modes[m].vtotal && modes[m].dot_clock)
                        refresh = double(modes[m].htotal) * modes[m].vtotal / modes[m].dot_clock;
            }
            std::string name = n ? std::string(xcb_get_atom_name_name(n.get()),
                                               static_cast<size_t>(xcb_get_atom_name_name_length(n.get())))
                                 : std::string();
            Output o{found[i].name, found[i].frame, std::move(name), refresh};
            if (found[i].primary)
                outputs.insert(outputs.begin(), std::move(o));
            else
                outputs.push_back(std::move(o));
        }
    }
    if (outputs.empty() && randrEvent) {
        // A server without monitors (RandR before 1.5): its connected outputs with a mode are the displays.
        Reply<xcb_randr_get_screen_resources_current_reply_t> res(xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, display.root), nullptr));
        Reply<xcb_randr_get_output_primary_reply_t> primary(
            xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, display.root), nullptr));
        if (res) {
            const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(res.get());
            const int n = xcb_randr_get_screen_resources_current_outputs_length(res.get());
            std::vector<xcb_randr_get_output_info_cookie_t> oc;
            for (int i = 0; i < n; ++i) oc.push_back(xcb_randr_get_output_info(c, ids[i], res->config_timestamp));
            for (int i = 0; i < n; ++i) {
                Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(c, oc[i], nullptr));
                if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || !info->crtc) continue;
                Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
                    c, xcb_randr_get_crtc_info(c, info->crtc, res->config_timestamp), nullptr));
                if (!crtc || !crtc->width || !crtc->height) continue;
                const auto* nameBytes = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
                Output o{ids[i], Rect(crtc->x, crtc->y, crtc->width, crtc->height),
                         std::string(nameBytes, static_cast<size_t>(xcb_randr_get_output_info_name_length(info.get()))),
                         1.0 / 60.0};
                if (primary && primary->output == ids[i])
                    outputs.insert(outputs.begin(), std::move(o));
                else
                    outputs.push_back(std::move(o));
            }
        }
    }
    if (outputs.empty())
        outputs.push_back(
            {1, Rect(0, 0, display.screen->width_in_pixels, display.screen->height_in_pixels), "Screen", 1.0 / 60.0});

    // The work area of the current desktop; per output, its intersection with the output.
    Rect workArea(0, 0, display.screen->width_in_pixels, display.screen->height_in_pixels);
    {
        Reply<xcb_get_property_reply_t> desk(xcb_get_property_reply(
            c, xcb_get_property(c, 0, display.root, display.ewmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        Reply<xcb_get_property_reply_t> wa(xcb_get_property_reply(
            c, xcb_get_property(c, 0, display.root, display.ewmh._NET_WORKAREA, XCB_ATOM_CARDINAL, 0, 4 * 64), nullptr));
        const auto d = propertyList<uint32_t>(desk.get());
        const auto areas = propertyList<uint32_t>(wa.get());
        const size_t index = d.empty() ? 0 : d.front();
        currentDesktop = static_cast<uint32_t>(index);
        if (areas.size() >= 4 * (index + 1))
            workArea = Rect(areas[4 * index], areas[4 * index + 1], areas[4 * index + 2], areas[4 * index + 3]);
    }
    // The bands the docks keep along the screen's edges, each on the monitors it lies along: the work area
    // is one rectangle for the whole screen, which takes a dock's band from every monitor.
    std::vector<std::array<double, 12>> struts;
    if (outputs.size() > 1) {
        std::vector<xcb_window_t> docks;
        for (xcb_window_t w : model.clients()) {
            const ClientInfo* found = model.info(w);
            if (!found || found->hidden) continue;
            const ClientInfo& k = *found;
            const bool dock = std::find(k.types.begin(), k.types.end(), display.ewmh._NET_WM_WINDOW_TYPE_DOCK) != k.types.end();
            if (dock && (k.desktop == 0xFFFFFFFF || k.desktop == currentDesktop)) docks.push_back(w);
        }
        std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
        for (xcb_window_t w : docks)
            cookies.emplace_back(xcb_get_property(c, 0, w, display.ewmh._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 0, 12),
                                 xcb_get_property(c, 0, w, display.ewmh._NET_WM_STRUT, XCB_ATOM_CARDINAL, 0, 4));
        const double width = display.screen->width_in_pixels, height = display.screen->height_in_pixels;
        for (const auto& [partialCookie, plainCookie] : cookies) {
            Reply<xcb_get_property_reply_t> partial(xcb_get_property_reply(c, partialCookie, nullptr));
            Reply<xcb_get_property_reply_t> plain(xcb_get_property_reply(c, plainCookie, nullptr));
            const auto p = propertyList<uint32_t>(partial.get());
            const auto q = propertyList<uint32_t>(plain.get());
            if (p.size() == 12) {
                std::array<double, 12> s{};
                std::copy(p.begin(), p.end(), s.begin());
                struts.push_back(s);
            } else if (q.size() == 4) {
                // The older form: each band along the whole edge.
                struts.push_back({double(q[0]), double(q[1]), double(q[2]), double(q[3]), 0, height - 1, 0, height - 1, 0,
                                  width - 1, 0, width - 1});
            }
        }
    }
    postDrain();
    // A monitor's visible part: the bands of the docks along its edges taken off. A band reaches the
    // monitor where it runs along it and comes in past its edge.
    const auto visibleOf = [&](const Rect& m) {
        const double width = display.screen->width_in_pixels, height = display.screen->height_in_pixels;
        double minX = m.minX(), minY = m.minY(), maxX = m.maxX(), maxY = m.maxY();
        const auto along = [](double from, double to, double lo, double hi) { return from < hi && to + 1 > lo; };
        for (const auto& s : struts) {
            if (s[0] > 0 && along(s[4], s[5], m.minY(), m.maxY()) && s[0] > m.minX()) minX = std::max(minX, s[0]);
            if (s[1] > 0 && along(s[6], s[7], m.minY(), m.maxY()) && width - s[1] < m.maxX()) maxX = std::min(maxX, width - s[1]);
            if (s[2] > 0 && along(s[8], s[9], m.minX(), m.maxX()) && s[2] > m.minY()) minY = std::max(minY, s[2]);
            if (s[3] > 0 && along(s[10], s[11], m.minX(), m.maxX()) && height - s[3] < m.maxY())
                maxY = std::min(maxY, height - s[3]);
        }
        return Rect(minX, minY, std::max(0.0, maxX - minX), std::max(0.0, maxY - minY));
    };

    // Screen coordinates pivot on the primary monitor's height. Accessibility coordinates are the root
    // window's everywhere in this backend (frames, the pointer, events), so the flip keeps x and the
    // root's origin: a primary monitor that is not at the root's top-left is not at the origin either.
    const double pivot = outputs.front().frame.height();
    auto toScreen = [&](const Rect& r) { return Rect(r.minX(), pivot - r.maxY(), r.width(), r.height()); };
    std::vector<ScreenRef> next;
    for (const Output& o : outputs) {
        auto s = std::make_shared<Screen>();
        s->identity = o.id;
        s->frame = toScreen(o.frame);
        Rect visible = struts.empty() ? o.frame.intersection(workArea) : visibleOf(o.frame);
        if (visible.isNull() || visible.isEmpty()) visible = o.frame;
        s->visibleFrame = toScreen(visible);
        s->displayNumber = o.id;
        s->minimumRefreshInterval = o.refresh;
        s->backingScaleFactor = 1.0;
        s->localizedName = o.name;
        next.push_back(std::move(s));
    }
    bool changed = next.size() != screenList.size();
    for (size_t i = 0; !changed && i < next.size(); ++i)
        changed = next[i]->frame != screenList[i]->frame || next[i]->visibleFrame != screenList[i]->visibleFrame ||
                  next[i]->identity != screenList[i]->identity;
    if (!changed) return;
    // The windows of a display that went away come onto the primary one, as the system moves them; from
    // the frames told before this change, which the manager may be moving already.
    std::vector<std::pair<uint32_t, Rect>> rehomed;
    if (notify && !screenList.empty()) {
        const auto toRoot = [](const Rect& r, double p) { return Rect(r.minX(), p - r.maxY(), r.width(), r.height()); };
        std::vector<DisplayPlace> was, is;
        for (const ScreenRef& sc : screenList)
            was.push_back({sc->identity, toRoot(sc->frame, primaryHeight()), toRoot(sc->visibleFrame, primaryHeight())});
        for (const ScreenRef& sc : next)
            is.push_back({sc->identity, toRoot(sc->frame, pivot), toRoot(sc->visibleFrame, pivot)});
        std::vector<std::pair<uint32_t, Rect>> placed;
        for (xcb_window_t w : model.clients()) {
            const ClientInfo* k = model.info(w);
            const std::optional<Rect> told = model.toldFrame(w);
            if (!k || !told || k->unmapped || k->heldFrame || k->fullScreen || model.isReleased(w)) continue;
            const auto& types = k->types;
            if (std::find(types.begin(), types.end(), display.ewmh._NET_WM_WINDOW_TYPE_DOCK) != types.end() ||
                std::find(types.begin(), types.end(), display.ewmh._NET_WM_WINDOW_TYPE_DESKTOP) != types.end())
                continue;
            placed.emplace_back(w, *told);
        }
        rehomed = framesForDisplaysGone(was, is, placed);
    }
    screenList = std::move(next);
    for (const auto& [w, frame] : rehomed) ax.setFrame(element::window(w), frame);
    if (notify)
        lifetime.post(loop, [this] { center.post(notifications::kScreenParametersChanged); });
}

// -------------------------------------------------------------------------------------------- X11Desktop

X11Desktop::X11Desktop(std::unique_ptr<X11State> state) : s_(std::move(state)) {}
X11Desktop::~X11Desktop() = default;

std::unique_ptr<X11Desktop> X11Desktop::open(RunLoop& runLoop, NotificationCenter& center, std::string& error,
                                              const char* display) {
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

    // An EWMH window manager names its check window on the root, and the check window names itself.
    xcb_window_t check = 0;
    {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            s->c,
            xcb_get_property(s->c, 0, s->display.root, s->display.ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        const auto v = propertyList<xcb_window_t>(r.get());
        if (!v.empty()) {
            Reply<xcb_get_property_reply_t> self(xcb_get_property_reply(
                s->c, xcb_get_property(s->c, 0, v.front(), s->display.ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1),
                nullptr));
            const auto w = propertyList<xcb_window_t>(self.get());
            if (!w.empty() && w.front() == v.front()) check = v.front();
        }
    }
    if (!check) {
        error = std::string("no EWMH window manager runs on the X display ") + name;
        return nullptr;
    }

    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(s->c, &xcb_randr_id);
    if (randr && randr->present) {
        s->randrEvent = randr->first_event;
        Reply<xcb_randr_query_version_reply_t> v(
            xcb_randr_query_version_reply(s->c, xcb_randr_query_version(s->c, 1, 5), nullptr));
        // Monitors came with RandR 1.5.
        s->randrMonitors = v && (v->major_version > 1 || v->minor_version >= 5);
        xcb_randr_select_input(s->c, s->display.root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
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
    return {s_->loop,        s_->center,           s_->workspaceCenter,  distributed_,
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
    xcb_connection_t* c = s_->c;
    // The child of the root that holds a window: the window manager's frame of a client it manages, the
    // window itself for one it leaves alone.
    const auto topLevel = [&](xcb_window_t w) -> xcb_window_t {
        // A client's frame is in the model.
        if (const ClientInfo* k = s_->model.info(w); k && k->frame && !k->nested)
            return k->parent == s_->display.root ? w : k->parent;
        for (int depth = 0; w && depth < 16; ++depth) {
            Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
            if (!t) return 0;
            if (t->parent == s_->display.root || t->parent == XCB_NONE) return w;
            w = t->parent;
        }
        return 0;
    };
    const xcb_window_t sibling = other ? topLevel(other) : XCB_NONE;
    const xcb_window_t mine = topLevel(own);
    s_->postDrain();
    if ((other && !sibling) || !mine) return;
    if (mine == own) {
        // Out of the window manager's hands: stacked directly.
        if (sibling) {
            const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
            xcb_configure_window(c, own, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else {
            const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(c, own, XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    } else {
        xcb_ewmh_request_restack_window(&s_->display.ewmh, s_->display.screenNumber, own, other,
                                        sibling ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE);
    }
    s_->flush();
}

void X11Desktop::setIconTheme(std::string theme) {
    s_->apps.setIconTheme(std::move(theme));
}

bool X11Desktop::deliverToOwnWindow(Event& event) { return s_->input.deliverToOwnWindow(event); }

void X11Desktop::setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) {
    s_->input.setOwnWindowEventTest(std::move(isOwnWindowEvent));
}

}  // namespace qv::x11
