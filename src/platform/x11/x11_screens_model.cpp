// The displays: RandR's monitors (or its outputs, on a server without monitors), the window manager's work
// area of the current desktop, and the bands the docks keep along the screen's edges.

#include "platform/x11/x11_screens_model.h"

#include <xcb/randr.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/shared/display_removal.h"
#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"

namespace qv::x11 {

X11ScreensModel::X11ScreensModel(X11Connection& conn, const X11Display& display, const X11ClientModel& model)
    : conn_(conn), c_(conn.xcb()), display_(display), model_(model) {}

void X11ScreensModel::begin() {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c_, &xcb_randr_id);
    if (randr && randr->present) {
        randrEvent_ = randr->first_event;
        Reply<xcb_randr_query_version_reply_t> v(
            xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
        // Monitors came with RandR 1.5.
        randrMonitors_ = v && (v->major_version > 1 || v->minor_version >= 5);
        xcb_randr_select_input(c_, display_.root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
}

bool X11ScreensModel::isChangeEvent(uint8_t type) const {
    return randrEvent_ &&
           (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvent_ + XCB_RANDR_NOTIFY);
}

std::vector<Rect> X11ScreensModel::roomsInRoot() const {
    std::vector<Rect> rooms;
    for (const InRoot& d : inRoot_) rooms.push_back(d.visible);
    return rooms;
}

double X11ScreensModel::refreshInterval() const {
    // The fastest display's; one that reports none says nothing of its pace, and without any 60 Hz is assumed.
    double interval = 0;
    for (const ScreenRef& s : screens_)
        if (s->minimumRefreshInterval > 0 && (interval == 0 || s->minimumRefreshInterval < interval))
            interval = s->minimumRefreshInterval;
    return interval > 0 ? interval : 1.0 / 60.0;
}

struct X11ScreensModel::Output {
    uint32_t id;
    Rect frame;  // root coordinates
    std::string name;
    double refresh;
};

X11ScreensModel::Change X11ScreensModel::refresh(bool rehome) {
    std::vector<Output> outputs;
    if (randrEvent_ && randrMonitors_) outputs = getMonitors();
    if (outputs.empty() && randrEvent_) outputs = getOutputs();
    if (outputs.empty())
        outputs.push_back(
            {1, Rect(0, 0, display_.screen->width_in_pixels, display_.screen->height_in_pixels), "Screen", 1.0 / 60.0});
    const Rect workArea = getWorkArea();
    const std::vector<Strut> struts = outputs.size() > 1 ? getDockStruts() : std::vector<Strut>{};
    conn_.postDrain();
    std::vector<InRoot> next = inRootOf(outputs, workArea, struts);
    bool changed = next.size() != inRoot_.size();
    for (size_t i = 0; !changed && i < next.size(); ++i)
        changed = next[i].frame != inRoot_[i].frame || next[i].visible != inRoot_[i].visible ||
                  next[i].identity != inRoot_[i].identity || next[i].scale != inRoot_[i].scale;
    if (!changed) return {};
    std::vector<std::pair<uint32_t, Rect>> rehomed;
    if (rehome && !inRoot_.empty()) rehomed = rehomedFrames(next);
    std::vector<ScaledMonitor> monitors;
    for (const InRoot& d : next) monitors.push_back({d.frame, d.scale});
    units_ = MonitorPoints(std::move(monitors));
    screens_ = screensOf(outputs, next, units_);
    inRoot_ = std::move(next);
    return {true, std::move(rehomed)};
}

std::vector<X11ScreensModel::Output> X11ScreensModel::getMonitors() {
    std::vector<Output> outputs;
    // The displays are the monitors (the outputs' own, and any the user made of parts of them or of
    // several); the primary one first.
    auto monitorsCookie = xcb_randr_get_monitors(c_, display_.root, 1);
    auto resourcesCookie = xcb_randr_get_screen_resources_current(c_, display_.root);
    Reply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(c_, monitorsCookie, nullptr));
    Reply<xcb_randr_get_screen_resources_current_reply_t> res(
        xcb_randr_get_screen_resources_current_reply(c_, resourcesCookie, nullptr));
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
        names.push_back(xcb_get_atom_name(c_, f.name));
        if (res && f.output) infos.push_back(xcb_randr_get_output_info(c_, f.output, res->config_timestamp));
    }
    std::vector<xcb_randr_crtc_t> crtcs(found.size(), XCB_NONE);
    for (size_t i = 0, k = 0; i < found.size(); ++i) {
        if (!res || !found[i].output) continue;
        Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(c_, infos[k++], nullptr));
        if (info) crtcs[i] = info->crtc;
    }
    std::vector<std::optional<xcb_randr_get_crtc_info_cookie_t>> crtcCookies(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        if (crtcs[i]) crtcCookies[i] = xcb_randr_get_crtc_info(c_, crtcs[i], res->config_timestamp);
    const xcb_randr_mode_info_t* modes = res ? xcb_randr_get_screen_resources_current_modes(res.get()) : nullptr;
    const int modeCount = res ? xcb_randr_get_screen_resources_current_modes_length(res.get()) : 0;
    for (size_t i = 0; i < found.size(); ++i) {
        Reply<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(c_, names[i], nullptr));
        double refresh = 1.0 / 60.0;
        if (crtcCookies[i]) {
            Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(c_, *crtcCookies[i], nullptr));
            for (int m = 0; crtc && m < modeCount; ++m)
                if (modes[m].id == crtc->mode && modes[m].htotal && modes[m].vtotal && modes[m].dot_clock)
                    refresh = double(modes[m].htotal) * modes[m].vtotal / modes[m].dot_clock;
        }
        std::string name = n ? std::string(xcb_get_atom_name_name(n.get()),
                                           static_cast<size_t>(xcb_get_atom_name_name_length(n.get())))
                             : std::string();
        Output o{found[i].name, found[i].frame, std::move(name), refresh};
        if (found[i].primary) outputs.insert(outputs.begin(), std::move(o));
        else outputs.push_back(std::move(o));
    }
    return outputs;
}

std::vector<X11ScreensModel::Output> X11ScreensModel::getOutputs() {
    std::vector<Output> outputs;
    // A server without monitors (RandR before 1.5): its connected outputs with a mode are the displays.
    Reply<xcb_randr_get_screen_resources_current_reply_t> res(xcb_randr_get_screen_resources_current_reply(
        c_, xcb_randr_get_screen_resources_current(c_, display_.root), nullptr));
    Reply<xcb_randr_get_output_primary_reply_t> primary(
        xcb_randr_get_output_primary_reply(c_, xcb_randr_get_output_primary(c_, display_.root), nullptr));
    if (res) {
        const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(res.get());
        const int n = xcb_randr_get_screen_resources_current_outputs_length(res.get());
        std::vector<xcb_randr_get_output_info_cookie_t> oc;
        for (int i = 0; i < n; ++i) oc.push_back(xcb_randr_get_output_info(c_, ids[i], res->config_timestamp));
        for (int i = 0; i < n; ++i) {
            Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(c_, oc[i], nullptr));
            if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || !info->crtc) continue;
            Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
                c_, xcb_randr_get_crtc_info(c_, info->crtc, res->config_timestamp), nullptr));
            if (!crtc || !crtc->width || !crtc->height) continue;
            const auto* nameBytes = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
            Output o{ids[i], Rect(crtc->x, crtc->y, crtc->width, crtc->height),
                     std::string(nameBytes, static_cast<size_t>(xcb_randr_get_output_info_name_length(info.get()))),
                     1.0 / 60.0};
            if (primary && primary->output == ids[i]) outputs.insert(outputs.begin(), std::move(o));
            else outputs.push_back(std::move(o));
        }
    }
    return outputs;
}

Rect X11ScreensModel::getWorkArea() {
    // The work area of the current desktop; per output, its intersection with the output.
    Rect workArea(0, 0, display_.screen->width_in_pixels, display_.screen->height_in_pixels);
    Reply<xcb_get_property_reply_t> desk(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, display_.root, display_.ewmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    Reply<xcb_get_property_reply_t> wa(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, display_.root, display_.ewmh._NET_WORKAREA, XCB_ATOM_CARDINAL, 0, 4 * 64),
        nullptr));
    const auto d = propertyList<uint32_t>(desk.get());
    const auto areas = propertyList<uint32_t>(wa.get());
    const size_t index = d.empty() ? 0 : d.front();
    currentDesktop_ = static_cast<uint32_t>(index);
    if (areas.size() >= 4 * (index + 1))
        workArea = Rect(areas[4 * index], areas[4 * index + 1], areas[4 * index + 2], areas[4 * index + 3]);
    return workArea;
}

std::vector<Strut> X11ScreensModel::getDockStruts() {
    // The bands the docks keep along the screen's edges, each on the monitors it lies along: the work area
    // is one rectangle for the whole screen, which takes a dock's band from every monitor.
    std::vector<Strut> struts;
    std::vector<xcb_window_t> docks;
    for (xcb_window_t w : model_.clients()) {
        const auto found = model_.client(w);
        if (!found || !found->isDock()) continue;
        const ClientProperties& k = found->properties();
        if (strutHolds(k.hidden, k.desktop, currentDesktop_)) docks.push_back(w);
    }
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    for (xcb_window_t w : docks)
        cookies.emplace_back(xcb_get_property(c_, 0, w, display_.ewmh._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 0, 12),
                             xcb_get_property(c_, 0, w, display_.ewmh._NET_WM_STRUT, XCB_ATOM_CARDINAL, 0, 4));
    const double width = display_.screen->width_in_pixels, height = display_.screen->height_in_pixels;
    for (const auto& [partialCookie, plainCookie] : cookies) {
        Reply<xcb_get_property_reply_t> partial(xcb_get_property_reply(c_, partialCookie, nullptr));
        Reply<xcb_get_property_reply_t> plain(xcb_get_property_reply(c_, plainCookie, nullptr));
        if (const auto s =
                strutOf(propertyList<uint32_t>(partial.get()), propertyList<uint32_t>(plain.get()), width, height))
            struts.push_back(*s);
    }
    return struts;
}

Rect X11ScreensModel::visibleOf(const Rect& m, const std::vector<Strut>& struts) const {
    // A monitor's visible part: the bands of the docks along its edges taken off. A band reaches the
    // monitor where it runs along it and comes in past its edge.
    const double width = display_.screen->width_in_pixels, height = display_.screen->height_in_pixels;
    double minX = m.minX(), minY = m.minY(), maxX = m.maxX(), maxY = m.maxY();
    const auto along = [](double from, double to, double lo, double hi) { return from < hi && to + 1 > lo; };
    for (const auto& s : struts) {
        if (s[0] > 0 && along(s[4], s[5], m.minY(), m.maxY()) && s[0] > m.minX()) minX = std::max(minX, s[0]);
        if (s[1] > 0 && along(s[6], s[7], m.minY(), m.maxY()) && width - s[1] < m.maxX())
            maxX = std::min(maxX, width - s[1]);
        if (s[2] > 0 && along(s[8], s[9], m.minX(), m.maxX()) && s[2] > m.minY()) minY = std::max(minY, s[2]);
        if (s[3] > 0 && along(s[10], s[11], m.minX(), m.maxX()) && height - s[3] < m.maxY())
            maxY = std::min(maxY, height - s[3]);
    }
    return Rect(minX, minY, std::max(0.0, maxX - minX), std::max(0.0, maxY - minY));
}

std::vector<X11ScreensModel::InRoot> X11ScreensModel::inRootOf(const std::vector<Output>& outputs, const Rect& workArea,
                                                               const std::vector<Strut>& struts) const {
    std::vector<InRoot> next;
    for (const Output& o : outputs) {
        Rect visible = struts.empty() ? o.frame.intersection(workArea) : visibleOf(o.frame, struts);
        if (visible.isNull() || visible.isEmpty()) visible = o.frame;
        const double scale = scaleOf_ ? scaleOf_(o.frame) : 1.0;
        next.push_back({o.id, o.frame, visible, std::isfinite(scale) && scale > 0 ? scale : 1.0});
    }
    return next;
}

std::vector<ScreenRef> X11ScreensModel::screensOf(const std::vector<Output>& outputs, const std::vector<InRoot>& inRoot,
                                                  const MonitorPoints& units) {
    // Each display in its own points, laid out so that displays that touch in pixels touch in points. Screen
    // coordinates pivot on the primary display's height in points; accessibility coordinates are the root
    // window's points everywhere in this backend (frames, the pointer, events), so the flip keeps x and the
    // root's origin: a primary display that is not at the root's top-left is not at the origin either.
    const ScreenSpace space(units.pointsOf(0).height());
    auto toScreen = [&](const Rect& points) { return space.toScreen(AXRect(points)).rect; };
    std::vector<ScreenRef> next;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Output& o = outputs[i];
        auto s = std::make_shared<Screen>();
        s->identity = o.id;
        s->frame = toScreen(units.pointsOf(i));
        // The visible part as it is, in fractions of a point where its pixels fall between two: a tile that
        // reaches its edge is written on that edge's pixel.
        s->visibleFrame = toScreen(units.toPoints(inRoot[i].visible));
        s->displayNumber = o.id;
        s->minimumRefreshInterval = o.refresh;
        s->backingScaleFactor = inRoot[i].scale;
        s->localizedName = o.name;
        next.push_back(std::move(s));
    }
    return next;
}

std::vector<std::pair<uint32_t, Rect>> X11ScreensModel::rehomedFrames(const std::vector<InRoot>& next) const {
    // The windows of a display that went away come onto the primary one, as the system moves them; from
    // the frames told before this change, which the manager may be moving already.
    std::vector<DisplayPlace> was, is;
    for (const InRoot& d : inRoot_) was.push_back({d.identity, d.frame, d.visible});
    for (const InRoot& d : next) is.push_back({d.identity, d.frame, d.visible});
    // Minimized windows and those of other desktops too, unmapped as they are: shown again, they would
    // come back on no monitor, or across two.
    std::vector<std::pair<uint32_t, Rect>> placed;
    for (xcb_window_t w : model_.clients()) {
        const auto k = model_.client(w);
        const std::optional<Rect> frame = model_.toldFrame(w);
        if (!k || !frame || k->properties().fullScreen || model_.betweenManagers(w)) continue;
        if (k->isDock() || k->isDesktopWindow()) continue;
        placed.emplace_back(w, *frame);
    }
    return framesForDisplaysGone(was, is, placed);
}

}  // namespace qv::x11
