/*
 * Shows pictures in a child window by way of shared memory, over an X connection of its own. The
 * order is `open`, `adopt` for a parent whose pixels fit, then `make` for the pixmap, the window
 * and the buffers. For each picture the caller paints into `nextBuffer`, `send` copies the parts
 * into the pixmap, and `redraw` or `map` brings them to the window. The server's completion
 * events, read in `collect` or `waitFor`, free a buffer for painting again. An error event or a
 * lost connection sets `broken_`, which nothing here clears.
 */
#include "platform/x11/x11_shared_memory_pane.h"

#include <sys/mman.h>
#include <unistd.h>

#include <xcb/shape.h>

#include <bit>
#include <cstdlib>
#include <string_view>

namespace qv::x11 {

namespace {

void freeEvent(xcb_generic_event_t* e) { std::free(e); }

}  // namespace

X11SharedMemoryPane::~X11SharedMemoryPane() {
    // Comes before the disconnect, as it still sends requests. After an `open` that gave up early
    // there may be no connection, and nothing to release.
    release();
    if (c_) xcb_disconnect(c_);
}

std::unique_ptr<X11SharedMemoryPane> X11SharedMemoryPane::open() {
    auto x = std::make_unique<X11SharedMemoryPane>();
    // Files pass only over the local socket.
    const char* named = std::getenv("DISPLAY");
    // ":0" and "unix:0" pass, while "host:0" and an unset variable are refused before any
    // connection is tried.
    const std::string_view display = named ? named : "";
    if (!display.starts_with(':') && !display.starts_with("unix:") && !display.starts_with('/')) return nullptr;
    x->c_ = xcb_connect(named, nullptr);
    // xcb returns a connection object even when it fails, and that must be disconnected too: the
    // destructor does it on this and the later early returns.
    if (xcb_connection_has_error(x->c_)) return nullptr;
    // Both questions are sent before the first answer is waited for, so the two extensions cost
    // one wait.
    xcb_prefetch_extension_data(x->c_, &xcb_shm_id);
    xcb_prefetch_extension_data(x->c_, &xcb_shape_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x->c_, &xcb_shm_id);
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x->c_, &xcb_shape_id);
    if (!shm || !shm->present || !shape || !shape->present) return nullptr;
    // The server assigns each extension its first event code, so the completion's code is known
    // only at run time.
    x->shmCompletion_ = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
    xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(x->c_, xcb_shm_query_version(x->c_), nullptr);
    // Passing a file for the memory came with version 1.2: 1.1 is refused, 1.2 and 2.0 are taken.
    const bool passesFiles =
        version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
    std::free(version);
    if (!passesFiles) return nullptr;
    return x;
}

void X11SharedMemoryPane::collect() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        take(e);
        freeEvent(e);
    }
    // The poll returns null both when no event is left and when the connection is lost; this tells
    // the two apart.
    if (xcb_connection_has_error(c_)) broken_ = true;
}

void X11SharedMemoryPane::take(const xcb_generic_event_t* e) {
    const uint8_t type = e->response_type & 0x7f;
    if (type == 0) {
        errors_.tell(c_, *reinterpret_cast<const xcb_generic_error_t*>(e), "a shared-memory pane's connection");
        broken_ = true;
    } else if (type == shmCompletion_) {
        const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(e);
        // Matched by segment, as the two buffers may be in the server's hands at once. A released
        // buffer's segment is 0, so a late notice for it changes nothing.
        for (Buffer& b : buffers_)
            if (b.segment == done->shmseg) b.busy = false;
    }
}

void X11SharedMemoryPane::waitFor(const Buffer& b) {
    // `take` clears `busy` in `buffers_`, where `b` lies, and that ends the loop. Events that come
    // before the completion are handled on the way.
    while (b.busy && !broken_) {
        xcb_generic_event_t* e = xcb_wait_for_event(c_);
        if (!e) {
            broken_ = true;
            break;
        }
        take(e);
        freeEvent(e);
    }
}

// The parent's depth and visual, when its pixels are 32-bit words of red, green and blue in the host's order.
bool X11SharedMemoryPane::adopt(uint32_t window) {
    // The old parent's pane goes first. `parent_` is then 0 and stays so when the new window does
    // not fit.
    release();
    const auto geometryCookie = xcb_get_geometry(c_, window);
    const auto attributesCookie = xcb_get_window_attributes(c_, window);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c_, geometryCookie, nullptr);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c_, attributesCookie, nullptr);
    bool fits = false;
    if (geometry && attributes) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        // Depth 24 does not settle the size of a pixel: a server may pack it in 24 bits, while the
        // buffers hold four bytes each.
        bool wordPixels = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == geometry->depth) wordPixels = f.data->bits_per_pixel == 32;
        bool rgb = false;
        for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == attributes->visual)
                        rgb = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
                              v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        const bool hostOrder =
            (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) == (std::endian::native == std::endian::little);
        depth_ = geometry->depth;
        fits = wordPixels && rgb && hostOrder && (depth_ == 24 || depth_ == 32);
    }
    std::free(geometry);
    std::free(attributes);
    if (fits) parent_ = window;
    return fits;
}

// Needs a parent taken by `adopt`, and does not release an earlier pane itself. After a false
// return, what was already made stays until `release` runs, from `adopt` or the destructor.
bool X11SharedMemoryPane::make(const PixelRect& at) {
    // A part no screen of the server holds is no part the program shows: its buffers would take memory out
    // of all measure (a window a manager made 65534 pixels square asks 17 GB of each).
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    if (at.width <= 0 || at.height <= 0 || !screen || at.width > screen->width_in_pixels ||
        at.height > screen->height_in_pixels)
        return false;
    pixmap_ = xcb_generate_id(c_);
    // The pixmap has the parent's depth, which the window copies as well: X refuses a background
    // pixmap of another depth than its window's.
    xcb_create_pixmap(c_, depth_, pixmap_, parent_, static_cast<uint16_t>(at.width), static_cast<uint16_t>(at.height));
    gc_ = xcb_generate_id(c_);
    const uint32_t noExposures = 0;
    xcb_create_gc(c_, gc_, pixmap_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    window_ = xcb_generate_id(c_);
    const uint32_t background = pixmap_;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, parent_, static_cast<int16_t>(at.x),
                      static_cast<int16_t>(at.y), static_cast<uint16_t>(at.width), static_cast<uint16_t>(at.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, &background);
    // No input: presses, moves and the pointer's shape stay with the window beneath.
    xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, 0,
                         nullptr);
    width_ = at.width;
    height_ = at.height;
    // Four bytes a pixel with no padding: 800 × 600 gives a stride of 3200 and 1920000 bytes for
    // each buffer.
    const size_t stride = static_cast<size_t>(width_) * 4;
    std::array<xcb_void_cookie_t, 2> attached{};
    for (size_t i = 0; i < buffers_.size(); ++i) {
        Buffer& b = buffers_[i];
        b.bytes = stride * static_cast<size_t>(height_);
        const int fd = memfd_create("quorvane-pane", MFD_CLOEXEC);
        if (fd < 0) return false;
        if (ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) {
            close(fd);
            return false;
        }
        b.memory = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (b.memory == MAP_FAILED) {
            // MAP_FAILED is not null, and `release` would take it for memory to unmap.
            b.memory = nullptr;
            close(fd);
            return false;
        }
        b.segment = xcb_generate_id(c_);
        attached[i] = xcb_shm_attach_fd_checked(c_, b.segment, fd, 1);  // the connection closes the file once sent
        b.busy = false;
    }
    // Asked once, as the window is made: a server that cannot map the memory would otherwise show a window
    // of nothing.
    bool ok = true;
    // Both attachments are already sent when the first is checked. A refusal does not end the
    // loop, so the other's answer is collected too.
    for (const xcb_void_cookie_t cookie : attached)
        if (xcb_generic_error_t* error = xcb_request_check(c_, cookie)) {
            errors_.tell(c_, *error, "a shared-memory pane's connection");
            std::free(error);
            ok = false;
        }
    // Makes `next()` start with buffer 0.
    last_ = 1;
    return ok;
}

// Each step is taken only for what exists, so this may follow a `make` that stopped halfway, or
// run twice. `depth_` and `last_` keep their values.
void X11SharedMemoryPane::release() {
    if (window_) xcb_destroy_window(c_, window_);
    if (gc_) xcb_free_gc(c_, gc_);
    if (pixmap_) xcb_free_pixmap(c_, pixmap_);
    for (Buffer& b : buffers_) {
        // The server handles requests in order, so pictures sent earlier are read before this
        // detach. It reads them through its own mapping, which the unmapping here does not touch.
        if (b.segment) xcb_shm_detach(c_, b.segment);
        if (b.memory) munmap(b.memory, b.bytes);
        b = Buffer{};
    }
    if (c_) xcb_flush(c_);
    window_ = pixmap_ = gc_ = 0;
    parent_ = 0;
    width_ = height_ = 0;
}

// Gives the same buffer until `send` is called. Its pixels are those last painted into it, not the
// picture sent last from the other buffer.
SharedMemoryPane::Pixels X11SharedMemoryPane::nextBuffer() {
    Buffer& b = next();
    waitFor(b);
    return Pixels{static_cast<uint8_t*>(b.memory), width_, height_, static_cast<size_t>(width_) * 4};
}

void X11SharedMemoryPane::send(const std::vector<PixelRect>& parts) {
    Buffer& b = next();
    // Counts down to mark the last part: with three parts it goes 2, 1, 0, and only the third
    // request asks for a completion event.
    size_t left = parts.size();
    for (const PixelRect& r : parts) {
        // The server tells when it has read the buffer after the last of its parts.
        xcb_shm_put_image(c_, pixmap_, gc_, static_cast<uint16_t>(width_), static_cast<uint16_t>(height_),
                          static_cast<uint16_t>(r.x), static_cast<uint16_t>(r.y), static_cast<uint16_t>(r.width),
                          static_cast<uint16_t>(r.height), static_cast<int16_t>(r.x), static_cast<int16_t>(r.y), depth_,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, --left == 0 ? 1 : 0, b.segment, 0);
    }
    // Without parts no completion would ever come, and a buffer marked busy would keep `waitFor`
    // waiting. Nothing is flushed here: `redraw` and `map` do that.
    b.busy = !parts.empty();
    last_ = 1 - last_;
}

// A picture put into the pixmap does not change the window by itself. Clearing an area paints the
// background there, which is the pixmap.
void X11SharedMemoryPane::redraw(const std::vector<PixelRect>& parts) {
    for (const PixelRect& r : parts)
        xcb_clear_area(c_, 0, window_, static_cast<int16_t>(r.x), static_cast<int16_t>(r.y),
                       static_cast<uint16_t>(r.width), static_cast<uint16_t>(r.height));
    xcb_flush(c_);
}

void X11SharedMemoryPane::map(int x, int y) {
    // Its background is the pixmap, sent just before: it shows the picture as it goes on.
    const std::array<uint32_t, 2> position{static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    // Moved before it is mapped, so it does not show at its old place first. A negative position
    // keeps its bits in the cast, and the server reads it as signed.
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position.data());
    xcb_map_window(c_, window_);
    xcb_flush(c_);
}

// Only hides the window: pixmap and buffers stay, so `map` can show it again without `make`.
void X11SharedMemoryPane::unmap() {
    xcb_unmap_window(c_, window_);
    xcb_flush(c_);
}

}  // namespace qv::x11
