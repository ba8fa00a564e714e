#include "platform/qt/direct_pane.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace qv::qt {

namespace {

void freeEvent(xcb_generic_event_t* e) { std::free(e); }

// The device pixels of an area of the widget's points, at a whole number of pixels a point.
QRegion toPixels(const QRegion& area, int scale) {
    QRegion out;
    for (const QRect& r : area) out += QRect(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
    return out;
}

}  // namespace

// The program's own connection to the X server, and what it keeps there for one widget: a child window of the
// widget's top-level whose background is a pixmap (the server repaints it from there when it is uncovered,
// without asking), and two shared-memory buffers the pictures are painted into in turn.
struct DirectPane::Connection {
    struct Buffer {
        xcb_shm_seg_t segment = 0;
        void* memory = nullptr;
        size_t bytes = 0;
        QImage image;
        bool busy = false;   // sent, and the server has not said it has read it
    };

    xcb_connection_t* c = nullptr;
    uint8_t shmCompletion = 0;  // the event the server sends when it has read a buffer
    bool broken = false;        // an error came back: the window or its parent is gone, or the server refused

    xcb_window_t parent = 0;
    uint8_t depth = 0;
    QImage::Format format = QImage::Format_Invalid;
    xcb_window_t window = 0;
    xcb_pixmap_t pixmap = 0;
    xcb_gcontext_t gc = 0;
    QSize size;  // device pixels
    std::array<Buffer, 2> buffers;
    int last = 1;          // the buffer sent last
    QRegion pixmapStale;   // device pixels the window's pixmap has not been sent yet

    ~Connection() {
        release();
        if (c) xcb_disconnect(c);
    }

    // Connects, when the server has shared memory with passed files and input shapes.
    static std::unique_ptr<Connection> open() {
        auto x = std::make_unique<Connection>();
        // Files pass only over the local socket.
        const QByteArray display = qgetenv("DISPLAY");
        if (!display.startsWith(':') && !display.startsWith("unix:") && !display.startsWith('/')) return nullptr;
        x->c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(x->c)) return nullptr;
        xcb_prefetch_extension_data(x->c, &xcb_shm_id);
        xcb_prefetch_extension_data(x->c, &xcb_shape_id);
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x->c, &xcb_shm_id);
        const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x->c, &xcb_shape_id);
        if (!shm || !shm->present || !shape || !shape->present) return nullptr;
        x->shmCompletion = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
        xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(x->c, xcb_shm_query_version(x->c), nullptr);
        const bool passesFiles = version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
        std::free(version);
        if (!passesFiles) return nullptr;
        return x;
    }

    // Takes in what the server has sent without waiting for anything.
    void collect() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            take(e);
            freeEvent(e);
        }
        if (xcb_connection_has_error(c)) broken = true;
    }

    void take(const xcb_generic_event_t* e) {
        const uint8_t type = e->response_type & 0x7f;
        if (type == 0) {
            broken = true;
        } else if (type == shmCompletion) {
            const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(e);
            for (Buffer& b : buffers)
                if (b.segment == done->shmseg) b.busy = false;
        }
    }

    // Waits until the server has read the buffer (it normally has, long since).
    void waitFor(const Buffer& b) {
        while (b.busy && !broken) {
            xcb_generic_event_t* e = xcb_wait_for_event(c);
            if (!e) {
                broken = true;
                break;
            }
            take(e);
            freeEvent(e);
        }
    }

    // The parent's depth and visual, when its pixels are 32-bit words of red, green and blue in the host's order.
    bool adopt(xcb_window_t window) {
        release();
        const auto geometryCookie = xcb_get_geometry(c, window);
        const auto attributesCookie = xcb_get_window_attributes(c, window);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, attributesCookie, nullptr);
        bool fits = false;
        if (geometry && attributes) {
            const xcb_setup_t* setup = xcb_get_setup(c);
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
            const bool hostOrder = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) ==
                                   (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
            depth = geometry->depth;
            format = depth == 24 ? QImage::Format_RGB32 : depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_Invalid;
            fits = wordPixels && rgb && hostOrder && format != QImage::Format_Invalid;
        }
        std::free(geometry);
        std::free(attributes);
        if (fits) parent = window;
        return fits;
    }

    // A window at `at` (device pixels) on the parent, off, whose pixmap and buffers are all still to be painted.
    bool make(const QRect& at) {
        pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, pixmap, parent, static_cast<uint16_t>(at.width()), static_cast<uint16_t>(at.height()));
        gc = xcb_generate_id(c);
        const uint32_t noExposures = 0;
        xcb_create_gc(c, gc, pixmap, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        window = xcb_generate_id(c);
        const uint32_t background = pixmap;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()),
                          static_cast<uint16_t>(at.width()), static_cast<uint16_t>(at.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, &background);
        // No input: presses, moves and the pointer's shape stay with the window beneath.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
        size = at.size();
        const size_t stride = static_cast<size_t>(size.width()) * 4;
        std::array<xcb_void_cookie_t, 2> attached{};
        for (size_t i = 0; i < buffers.size(); ++i) {
            Buffer& b = buffers[i];
            b.bytes = stride * static_cast<size_t>(size.height());
            const int fd = memfd_create("quorvane-pane", MFD_CLOEXEC);
            if (fd < 0) return false;
            if (ftruncate(fd, static_cast<off_t>(b.bytes)) != 0) {
                close(fd);
                return false;
            }
            b.memory = mmap(nullptr, b.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (b.memory == MAP_FAILED) {
                b.memory = nullptr;
                close(fd);
                return false;
            }
            b.segment = xcb_generate_id(c);
            attached[i] = xcb_shm_attach_fd_checked(c, b.segment, fd, 1);  // the connection closes the file once sent
            b.image = QImage(static_cast<uchar*>(b.memory), size.width(), size.height(), static_cast<qsizetype>(stride), format);
            b.busy = false;
        }
        // Asked once, as the window is made: a server that cannot map the memory would otherwise show a window
        // of nothing.
        bool ok = true;
        for (const xcb_void_cookie_t cookie : attached)
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                std::free(error);
                ok = false;
            }
        pixmapStale = QRect(QPoint(), size);
        last = 1;
        return ok;
    }

    // Everything kept on the server for the widget; the connection stays.
    void release() {
        if (window) xcb_destroy_window(c, window);
        if (gc) xcb_free_gc(c, gc);
        if (pixmap) xcb_free_pixmap(c, pixmap);
        for (Buffer& b : buffers) {
            if (b.segment) xcb_shm_detach(c, b.segment);
            b.image = QImage();
            if (b.memory) munmap(b.memory, b.bytes);
            b = Buffer{};
        }
        if (c) xcb_flush(c);
        window = pixmap = gc = 0;
        parent = 0;
        size = QSize();
        pixmapStale = QRegion();
    }
};

std::unique_ptr<DirectPane> DirectPane::make(QWidget& widget, Painter paint, Repaint repaint) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return std::unique_ptr<DirectPane>(new DirectPane(widget, std::move(paint), std::move(repaint)));
}

DirectPane::DirectPane(QWidget& widget, Painter paint, Repaint repaint)
    : widget_(widget), paint_(std::move(paint)), repaint_(std::move(repaint)) {}

DirectPane::~DirectPane() { stopWatching(); }

uint32_t DirectPane::window() const { return mapped_ && x_ ? x_->window : 0; }

QRect DirectPane::placement(const QRect& part) const {
    if (!widget_.isVisible() || part.isEmpty() || !widget_.rect().contains(part)) return {};
    const QWidget* top = widget_.window();
    if (!top->internalWinId() || top->graphicsEffect()) return {};
    const double ratio = widget_.devicePixelRatioF();
    if (ratio < 1 || ratio != std::round(ratio)) return {};
    const QRect on = part.translated(widget_.mapTo(top, QPoint()));
    // Within every ancestor, and no sibling in front of the widget or of an ancestor over the part: a window
    // on top of the toolkit's would hide what the toolkit draws there.
    for (const QWidget* w = &widget_; w != top; w = w->parentWidget()) {
        if (w->graphicsEffect()) return {};
        const QWidget* parent = w->parentWidget();
        if (!QRect(parent->mapTo(top, QPoint()), parent->size()).contains(on)) return {};
        bool inFront = false;
        for (const QObject* o : parent->children()) {
            if (o == w) {
                inFront = true;
                continue;
            }
            const auto* sibling = qobject_cast<const QWidget*>(o);
            if (!inFront || !sibling || sibling->isWindow() || !sibling->isVisible()) continue;
            if (QRect(sibling->mapTo(top, QPoint()), sibling->size()).intersects(on)) return {};
        }
    }
    const int scale = static_cast<int>(ratio);
    return QRect(on.topLeft() * scale, on.size() * scale);
}

void DirectPane::takeBackdrop(const QRect& at) {
    QWidget* top = widget_.window();
    const QRect onTop = part_.translated(widget_.mapTo(top, QPoint()));
    QImage shown(at.size(), QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(scale_);
    shown.fill(Qt::transparent);
    rendering_ = true;
    top->render(&shown, QPoint(), QRegion(onTop), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    rendering_ = false;
    scratch_ = QImage(at.size(), QImage::Format_ARGB32_Premultiplied);
    scratch_.setDevicePixelRatio(scale_);
    scratch_.fill(Qt::transparent);
    {
        QPainter p(&scratch_);
        p.translate(-part_.topLeft());
        paint_(p, part_);
    }
    // A byte at a time, as premultiplied pixels add: what is shown less the widget's own, never below nothing.
    backdrop_ = QImage(at.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < at.height(); ++y) {
        const uchar* s = shown.constScanLine(y);
        const uchar* own = scratch_.constScanLine(y);
        uchar* d = backdrop_.scanLine(y);
        for (int i = 0; i < at.width() * 4; ++i) d[i] = static_cast<uchar>(s[i] > own[i] ? s[i] - own[i] : 0);
    }
}

void DirectPane::paintInto(QImage& image, const QRegion& pixels) {
    const bool opaqueFormat = image.format() == QImage::Format_RGB32;
    for (const QRect& r : pixels) {
        const QRect points(r.x() / scale_, r.y() / scale_, r.width() / scale_, r.height() / scale_);
        {
            QPainter p(&scratch_);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(points, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setClipRect(points);
            p.translate(-part_.topLeft());
            paint_(p, points.translated(part_.topLeft()));
        }
        // The widget's own pixels and what shines through from beneath them, added.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const uchar* own = scratch_.constScanLine(y) + r.x() * 4;
            const uchar* beneath = backdrop_.constScanLine(y) + r.x() * 4;
            uchar* d = image.scanLine(y) + r.x() * 4;
            for (int i = 0; i < r.width() * 4; ++i) d[i] = static_cast<uchar>(std::min(255, own[i] + beneath[i]));
            if (opaqueFormat)
                for (int x = 0; x < r.width(); ++x) d[x * 4 + 3] = 0xff;
        }
    }
}

void DirectPane::show(const QRect& part, const QRegion& changed) {
    if (const QRegion outside = changed - part; !outside.isEmpty()) repaint_(outside.boundingRect());
    const QRect at = failed_ ? QRect() : placement(part);
    if (at.isEmpty()) {
        if (!withdraw() || part != part_) repaint_((changed & part).boundingRect());
        return;
    }
    if (!x_) {
        x_ = Connection::open();
        if (!x_) {
            failed_ = true;
            repaint_((changed & part).boundingRect());
            return;
        }
    }
    x_->collect();
    const auto parent = static_cast<xcb_window_t>(widget_.window()->internalWinId());
    const int scale = at.width() / part.width();
    if (x_->broken || x_->parent != parent || x_->size != at.size() || part != part_ || scale != scale_) {
        // Made again: for another part, parent or size, or after the server refused something (the parent
        // went away).
        if (mapped_) withdraw();
        if (x_->broken) {
            // The parent goes away when the toolkit makes its window anew; a server that keeps refusing is
            // left to the toolkit.
            x_ = ++breaks_ < kMostBreaks ? Connection::open() : nullptr;
        }
        if (!x_ || !x_->adopt(parent) || !x_->make(at)) {
            // The parent's pixels are not words of red, green and blue, or no memory to share: the toolkit's way.
            failed_ = true;
            x_.reset();
            repaint_(part);
            return;
        }
        part_ = part;
        scale_ = scale;
        takeBackdrop(at);
    } else if (mapped_ && at.topLeft() != placed_.topLeft()) {
        // Moved without notice: what shines through there is another's.
        withdraw();
    }
    if (!mapped_) {
        // While the window was off, the part changed through the toolkit, and what shines through may have.
        if (backdrop_.size() != at.size()) takeBackdrop(at);
        x_->pixmapStale = QRect(QPoint(), x_->size);
    }
    placed_ = at;

    // The window's pixmap keeps what did not change: only what did is painted and sent (all of it the first
    // time), from the buffer the server read the longest time ago.
    const QRegion send = toPixels(changed.translated(-part.topLeft()) & QRect(QPoint(), part.size()), scale_) | x_->pixmapStale;
    x_->pixmapStale = QRegion();
    Connection::Buffer& b = x_->buffers[static_cast<size_t>(1 - x_->last)];
    x_->waitFor(b);
    paintInto(b.image, send);
    const QRect whole(QPoint(), x_->size);
    int left = static_cast<int>(send.rectCount());
    for (const QRect& r : send) {
        // The server tells when it has read the buffer after the last of its parts.
        xcb_shm_put_image(x_->c, x_->pixmap, x_->gc, static_cast<uint16_t>(whole.width()), static_cast<uint16_t>(whole.height()),
                          static_cast<uint16_t>(r.x()), static_cast<uint16_t>(r.y()), static_cast<uint16_t>(r.width()),
                          static_cast<uint16_t>(r.height()), static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()), x_->depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, --left == 0 ? 1 : 0, b.segment, 0);
    }
    b.busy = !send.isEmpty();
    x_->last = 1 - x_->last;
    if (mapped_) {
        for (const QRect& r : send)
            xcb_clear_area(x_->c, 0, x_->window, static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                           static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height()));
    } else {
        // Its background is the pixmap, sent just before: it shows the picture as it goes on.
        const std::array<uint32_t, 2> position{static_cast<uint32_t>(at.x()), static_cast<uint32_t>(at.y())};
        xcb_configure_window(x_->c, x_->window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position.data());
        xcb_map_window(x_->c, x_->window);
        mapped_ = true;
    }
    xcb_flush(x_->c);
    if (!watching_) {
        QCoreApplication::instance()->installEventFilter(this);
        watching_ = true;
    }
}

bool DirectPane::withdraw() {
    stopWatching();
    if (!mapped_) return false;
    mapped_ = false;
    if (x_) {
        x_->collect();
        if (!widget_.isVisible()) {
            // Not shown for now: nothing is kept on the server meanwhile.
            x_.reset();
            backdrop_ = scratch_ = QImage();
        } else {
            xcb_unmap_window(x_->c, x_->window);
            xcb_flush(x_->c);
        }
    }
    // What shines through may change while the window is off.
    backdrop_ = QImage();
    // The toolkit's copy of the part is as old as the moment the window went on.
    repaint_(part_);
    return true;
}

void DirectPane::stopWatching() {
    if (!watching_) return;
    watching_ = false;
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void DirectPane::recheck() {
    if (!mapped_) {
        stopWatching();
        return;
    }
    const QRect at = placement(part_);
    if (at.isEmpty() || at.size() != placed_.size() ||
        static_cast<xcb_window_t>(widget_.window()->internalWinId()) != x_->parent) {
        withdraw();
        return;
    }
    if (at.topLeft() != placed_.topLeft()) {
        // The backdrop moved with it: what shines through there is another's.
        withdraw();
    }
}

bool DirectPane::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
        case QEvent::Paint:
            break;
        default:
            return false;
    }
    if (rendering_) return false;
    const auto* w = qobject_cast<const QWidget*>(watched);
    if (!w || w->window() != widget_.window()) return false;
    if (event->type() == QEvent::Paint) {
        // The widget's own repaints (and its children's) go to the toolkit's copy beneath the window. Any other
        // over the part changes what shines through, or comes under a new effect.
        if (w == &widget_ || widget_.isAncestorOf(w)) {
            // A new graphics effect repaints the widget through it.
            if (w == &widget_) recheck();
            return false;
        }
        const QRegion painted = static_cast<const QPaintEvent*>(event)->region().translated(w->mapTo(widget_.window(), QPoint()));
        if (painted.intersects(part_.translated(widget_.mapTo(widget_.window(), QPoint())))) withdraw();
        return false;
    }
    recheck();
    return false;
}

}  // namespace qv::qt
