#include "platform/x11/x11_own_window_system.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_shared_memory_pane.h"

namespace qv::x11 {

namespace {

// The owner of the screen's compositing selection, as XFixes tells a window of the watch's own.
class X11CompositorWatch final : public CompositorWatch {
public:
    explicit X11CompositorWatch(xcb_connection_t* c) : c_(c) {}
    ~X11CompositorWatch() override {
        if (!window_) return;
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
    }
    X11CompositorWatch(const X11CompositorWatch&) = delete;
    X11CompositorWatch& operator=(const X11CompositorWatch&) = delete;

    // `notifyType`: the event XFixes tells of the selection with.
    void start(xcb_atom_t selection, uint8_t notifyType) {
        selection_ = selection;
        notifyType_ = notifyType;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, 0, window_, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        // Taken, and let go: by its owner, or with the owner's window or connection.
        xcb_xfixes_select_selection_input(c_, window_, selection_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Asked after the selection's events are: an owner that comes in between is heard of.
        const Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
        owned_ = owner && owner->owner != XCB_WINDOW_NONE;
        xcb_flush(c_);
    }

    bool composited() const override { return owned_; }
    bool heard(std::string_view kind, const void* event) override {
        if (!window_ || kind != "xcb_generic_event_t") return false;
        if ((static_cast<const xcb_generic_event_t*>(event)->response_type & 0x7F) != notifyType_) return false;
        const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->window != window_ || notify->selection != selection_) return false;
        owned_ = notify->owner != XCB_WINDOW_NONE && notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
        return true;
    }

private:
    xcb_connection_t* const c_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    uint8_t notifyType_ = 0;
    xcb_window_t window_ = 0;
    bool owned_ = false;
};

}  // namespace

X11OwnWindowSystem::X11OwnWindowSystem(xcb_connection_t* toolkit) : c_(toolkit) {}

X11OwnWindowSystem::~X11OwnWindowSystem() {
    if (&ownWindowSystem() == this) installOwnWindowSystem(nullptr);
}

std::vector<xcb_atom_t> X11OwnWindowSystem::atoms(std::initializer_list<const char*> names) {
    std::vector<std::optional<xcb_intern_atom_cookie_t>> asked;
    for (const char* name : names) {
        if (atoms_.contains(name)) asked.emplace_back();
        else asked.emplace_back(xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name));
    }
    std::vector<xcb_atom_t> out;
    auto cookie = asked.begin();
    for (const char* name : names) {
        const std::optional<xcb_intern_atom_cookie_t> mine = *cookie++;
        if (!mine) {
            out.push_back(atoms_.at(name));
            continue;
        }
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c_, *mine, nullptr));
        out.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
        if (out.back() != XCB_ATOM_NONE) atoms_.emplace(name, out.back());
    }
    return out;
}

void X11OwnWindowSystem::flush() {
    if (c_) xcb_flush(c_);
}

void X11OwnWindowSystem::leaveOutOfTaskBars(uint32_t window) {
    if (!c_) return;
    const std::vector<xcb_atom_t> a = atoms({"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    if (std::ranges::count(a, xcb_atom_t{XCB_ATOM_NONE}) > 0) return;
    // The toolkit adds its own states to these.
    const xcb_atom_t skip[2] = {a[1], a[2]};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[0], XCB_ATOM_ATOM, 32, 2, skip);
}

bool X11OwnWindowSystem::makeDock(uint32_t window) {
    if (!c_) return false;
    const std::vector<xcb_atom_t> a = atoms({"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"});
    if (a[0] == XCB_ATOM_NONE || a[1] == XCB_ATOM_NONE) return false;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[0], XCB_ATOM_ATOM, 32, 1, &a[1]);
    return true;
}

// Both the partial band and the plain one: a manager that reads only the plain one still keeps its place.
void X11OwnWindowSystem::reserveTopBand(uint32_t window, uint32_t bottom, uint32_t left, uint32_t right) {
    if (!c_) return;
    const std::vector<xcb_atom_t> a = atoms({"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
    const uint32_t partial[12] = {0, 0, bottom, 0, 0, 0, 0, 0, left, right, 0, 0};
    const uint32_t plain[4] = {0, 0, bottom, 0};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[0], XCB_ATOM_CARDINAL, 32, 12, partial);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, a[1], XCB_ATOM_CARDINAL, 32, 4, plain);
    xcb_flush(c_);
}

std::unique_ptr<CompositorWatch> X11OwnWindowSystem::watchCompositor() {
    if (!c_) return nullptr;
    auto watch = std::make_unique<X11CompositorWatch>(c_);
    // Without XFixes the watch hears of no compositing manager.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return watch;
    // The version and the name are asked for together: one wait for both.
    const xcb_xfixes_query_version_cookie_t version = xcb_xfixes_query_version(c_, 5, 0);
    const xcb_atom_t selection = atoms({"_NET_WM_CM_S0"}).front();
    std::free(xcb_xfixes_query_version_reply(c_, version, nullptr));
    if (selection != XCB_ATOM_NONE)
        watch->start(selection, static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY));
    return watch;
}

std::unique_ptr<SharedMemoryPane> X11OwnWindowSystem::openSharedMemoryPane() { return X11SharedMemoryPane::open(); }

}  // namespace qv::x11
