#pragma once
// The shared-memory pane on X: a connection of its own to the server the toolkit shows the program's windows
// on ($DISPLAY), and what it keeps there for one pane: a child window of one of the program's windows whose
// background is a pixmap (the server repaints it from there when it is uncovered, without asking), and two
// shared-memory buffers the pictures are painted into in turn.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/own_window_system.h"
#include "platform/x11/x11_error_names.h"

namespace qv::x11 {

class X11SharedMemoryPane final : public SharedMemoryPane {
public:
    // Connects, when the server has shared memory with passed files and input shapes.
    static std::unique_ptr<X11SharedMemoryPane> open();
    X11SharedMemoryPane() = default;
    ~X11SharedMemoryPane() override;
    X11SharedMemoryPane(const X11SharedMemoryPane&) = delete;
    X11SharedMemoryPane& operator=(const X11SharedMemoryPane&) = delete;

    void collect() override;
    bool broken() const override { return broken_; }
    bool adopt(uint32_t window) override;
    uint32_t parent() const override { return parent_; }
    Words words() const override { return depth_ == 32 ? Words::premultiplied : Words::opaque; }
    bool make(const PixelRect& at) override;
    uint32_t window() const override { return window_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    Pixels nextBuffer() override;
    void send(const std::vector<PixelRect>& parts) override;
    void redraw(const std::vector<PixelRect>& parts) override;
    void map(int x, int y) override;
    void unmap() override;

private:
    struct Buffer {
        xcb_shm_seg_t segment = 0;
        void* memory = nullptr;
        size_t bytes = 0;
        bool busy = false;  // sent, and the server has not said it has read it
    };

    void take(const xcb_generic_event_t* e);
    // Waits until the server has read the buffer (it normally has, long since).
    void waitFor(const Buffer& b);
    // Everything kept on the server for the pane; the connection stays.
    void release();
    Buffer& next() { return buffers_[static_cast<size_t>(1 - last_)]; }

    xcb_connection_t* c_ = nullptr;
    uint8_t shmCompletion_ = 0;  // the event the server sends when it has read a buffer
    bool broken_ = false;
    X11ErrorNames errors_;  // what the connection is refused, told by name

    xcb_window_t parent_ = 0;
    uint8_t depth_ = 0;
    std::array<Buffer, 2> buffers_;
    int last_ = 1;  // the buffer sent last
    xcb_window_t window_ = 0;
    xcb_pixmap_t pixmap_ = 0;
    xcb_gcontext_t gc_ = 0;
    int width_ = 0;  // device pixels
    int height_ = 0;
};

}  // namespace qv::x11
