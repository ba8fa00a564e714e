// The desktop painter: the kept picture, the caches of wallpapers, shadows and faces, and the bands drawn on
// threads. The scene it draws is read in desktop_scene.cpp.

#include "platform/sim/host/desktop_painter.h"

#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <utility>

#include "platform/qt/display_list_painter.h"
#include "platform/qt/large_image.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/qt/symbols.h"
#include "platform/kit/text_metrics.h"

namespace qv::qt {

namespace {

using namespace window_chrome;

QColor argb(uint32_t v) { return QColor::fromRgba(v); }

const QColor kBackground(0x1E, 0x1F, 0x22);
// The largest picture of its drawing the window keeps (bytes): the demo desktop at one point per pixel on
// a screen of twice the pixels (about 65 MB) fits twice over.
constexpr double kComposedBytes = 160.0 * 1024 * 1024;
// Wallpapers kept (one a screen and device ratio); past this the memory starts afresh.
constexpr size_t kWallpaperMemory = 16;

// Runs `draw` with the painter in widget coordinates instead of the desktop's points.
template <typename Draw>
void inWidgetCoordinates(QPainter& p, Draw&& draw) {
    const QTransform desktop = p.worldTransform();
    p.setWorldTransform(QTransform());
    draw();
    p.setWorldTransform(desktop);
}

// Device pixels per widget pixel where the painter draws now (its world transform a scale): the widget's
// own ratio on screen, or that of the image a render() of the widget draws into, which may differ from it.
// Images cached at this ratio are copied one to one.
double deviceRatio(const QPainter& p) {
    const QTransform world = p.worldTransform(), device = p.deviceTransform();
    const double worldScale = std::hypot(world.m11(), world.m12());
    return worldScale > 0 ? std::hypot(device.m11(), device.m12()) / worldScale : p.device()->devicePixelRatioF();
}

// Draws part of an image made at the device's resolution with its top left on a whole device pixel, one
// image pixel on one device pixel. Drawn through the desktop's scale instead, the same image goes through
// the painter's general path, which samples it pixel by pixel. The painter works in device pixels for it:
// at the device's scale it would hand the copy to its worker threads and wait for them.
void blit(QPainter& p, QPointF widgetTopLeft, const QImage& image, const QRect& source) {
    const double ratio = image.devicePixelRatio();
    const QPointF at(std::round(widgetTopLeft.x() * ratio), std::round(widgetTopLeft.y() * ratio));
    inWidgetCoordinates(p, [&] {
        p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        p.drawImage(QRectF(at + QPointF(source.topLeft()), QSizeF(source.size())), image, QRectF(source));
    });
}

}  // namespace

namespace {

// A large repaint is spread over threads in bands of at least this many device pixels; below it the
// hand-off costs more than it saves.
constexpr double kBandPixels = 512.0 * 512.0;
// The same for a copy of the kept picture to the device: bytes a thread.
constexpr size_t kBandCopyBytes = 4u * 1024 * 1024;
// Bands a thread draws in a large repaint.
constexpr int kBandsPerThread = 3;
// A change of the desktop at least this large (device pixels) is drawn straight onto the device.
constexpr double kDirectPixels = 2 * kBandPixels;

std::atomic<int> gPaintThreads{0};  // 0: the default

// Runs job(0) … job(count - 1) on up to `threads` threads of Qt's own pool and waits for them. Qt's raster engine
// hands a large fill from any thread but the pool's own to that pool and waits for it; the program holds
// the pool to one thread (a frame's fills on the main thread cost more split than whole), so bands drawn
// on threads of their own would queue one after another on that thread. Drawn on the pool's threads they
// fill inline. The pool may use that many threads for the time of the call only; its idle threads wait
// without waking and end after the pool's expiry time. A thread done with its job takes the next one
// waiting, so more jobs than threads even out jobs of unequal cost.
template <typename Job>
void runOnPainterThreads(int count, int threads, const Job& job) {
    // The hand-over in both directions goes through this mutex: each job starts by taking it, after this
    // thread has let go of it with everything the jobs read ready, and ends by counting itself done under
    // it, so that what the jobs wrote is seen here after the wait (and by a race detector, which does not
    // see into the pool's own locking).
    struct Countdown {
        std::mutex mutex;
        std::condition_variable finished;
        int left = 0;
    } countdown;
    {
        const std::lock_guard lock(countdown.mutex);
        countdown.left = count;
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    const int before = pool->maxThreadCount();
    if (before < threads) pool->setMaxThreadCount(threads);
    for (int i = 0; i < count; ++i)
        pool->start([&job, &countdown, i] {
            { const std::lock_guard lock(countdown.mutex); }
            job(i);
            // Told while the mutex is held: the waiting thread cannot return, and end the countdown, before
            // this job has let go of it.
            const std::lock_guard lock(countdown.mutex);
            if (--countdown.left == 0) countdown.finished.notify_one();
        });
    {
        std::unique_lock lock(countdown.mutex);
        countdown.finished.wait(lock, [&countdown] { return countdown.left == 0; });
    }
    if (before < threads) pool->setMaxThreadCount(before);
}

}  // namespace

void DesktopPainter::setPaintThreads(int threads) { gPaintThreads = std::max(0, threads); }

void DesktopPainter::damage(const QRegion& area) {
    composedFresh_ -= area;
    changed_ += area;
}

void DesktopPainter::startAfresh(const QRect& whole) {
    composedFresh_ = QRegion();
    changed_ = whole;
}

int DesktopPainter::paintThreads() {
    const int set = gPaintThreads.load();
    if (set > 0) return set;
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

void DesktopPainter::paint(QPainter& p, const QRegion& dirty, const QSize& size, const SceneMaker& makeScene) {
    // Most repaints change nothing this window draws: a view hosted above it that draws translucently (a
    // panel's animation; the tour's clip only where a change reaches past the opaque pane over its picture)
    // has the window paint beneath it first, and so does an expose. The window keeps what it drew in a picture at the device's pixels and copies from it;
    // only where its own changes made that picture stale is the desktop drawn again. The copy is one
    // image pixel to one device pixel, so it holds only where a widget pixel covers whole device pixels.
    const QTransform device = p.deviceTransform();
    const double ratio = device.m11();
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (device.type() > QTransform::TxScale || ratio < 1 || device.m22() != ratio || !whole(ratio) ||
        !whole(device.dx()) || !whole(device.dy())) {
        paintDesktop(p, dirty, makeScene);
        return;
    }
    const QSize pixels(static_cast<int>(std::lround(size.width() * ratio)),
                       static_cast<int>(std::lround(size.height() * ratio)));
    // A desktop zoomed far in on a dense screen would need a picture of hundreds of megabytes, most of it
    // scrolled out of sight: past a bound the window draws directly, as it does on other devices.
    if (4.0 * pixels.width() * pixels.height() > kComposedBytes) {
        composed_ = QImage();
        composedFresh_ = QRegion();
        paintDesktop(p, dirty, makeScene);
        return;
    }
    if (composed_.size() != pixels || composedRatio_ != ratio) {
        composed_ = makeLargeImage(pixels, QImage::Format_ARGB32_Premultiplied);
        composedRatio_ = ratio;
        composedFresh_ = QRegion();
        if (composed_.isNull()) {
            paintDesktop(p, dirty, makeScene);
            return;
        }
    }
    // Everything the window draws is opaque: a plain copy, of rows straight into the device's image where
    // it is one, and in device pixels through the painter otherwise.
    const QPoint shift(static_cast<int>(std::lround(device.dx())), static_cast<int>(std::lround(device.dy())));
    const std::optional<RowCopies> rows = planRows(p, dirty, ratio, shift);
    const QRegion changed = changed_.intersected(dirty);
    changed_ -= dirty;
    lastPaintDirect_ = false;
    if (const QRegion stale = dirty.subtracted(composedFresh_); !stale.isEmpty()) {
        double area = 0;
        for (const QRect& r : stale) area += static_cast<double>(r.width()) * r.height();
        // A large change of the desktop (the screens, the zoom, the window's size, an application switch)
        // goes straight onto the device: drawn into the picture and copied, its pixels would be written
        // twice, which costs as much as drawing them. The picture is left stale there; a later repaint
        // with nothing changed (beneath a hosted view, an expose) draws it then. What is only stale, not
        // changed, is drawn into the picture, so that such repaints come to copies. The painter's image
        // gets the window's widget pixels at whole widget pixels from its own, as from a backing store.
        const int k = static_cast<int>(std::lround(ratio));
        if (rows && area * ratio * ratio >= kDirectPixels && stale.subtracted(changed).isEmpty() &&
            shift.x() % k == 0 && shift.y() % k == 0) {
            const std::optional<RowCopies> fresh = planRows(p, dirty.subtracted(stale), ratio, shift);
            // Drawn by its own rectangles, never beyond them: outside the paint's region the device holds
            // what the views hosted above drew.
            const bool copied = paintStale(std::vector<QRect>(stale.begin(), stale.end()), makeScene(ratio), &*rows,
                                           fresh ? &*fresh : nullptr, dirty.boundingRect());
            lastPaintDirect_ = true;
            if (!copied && fresh) copyRows(*fresh);
            return;
        }
        // Drawn one rectangle at a time: a clip of several rectangles sends every fill down the painter's
        // slow path, span by span. Drawing more than what is stale costs time but is never wrong, so a
        // region that nearly fills its bounding rectangle is drawn as that rectangle.
        const QRect bounds = stale.boundingRect();
        const bool asOne = static_cast<double>(bounds.width()) * bounds.height() <= 1.25 * area;
        const QRegion parts = asOne ? QRegion(bounds) : stale;
        const bool copied = paintStale(std::vector<QRect>(parts.begin(), parts.end()), makeScene(ratio), nullptr,
                                       rows ? &*rows : nullptr, dirty.boundingRect());
        composedFresh_ += parts;
        if (copied) return;
    }
    if (rows) {
        copyRows(*rows);
        return;
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio) * p.worldTransform());
    for (const QRect& r : dirty) {
        const QRect source(QPoint(r.x(), r.y()) * ratio, r.size() * ratio);
        p.drawImage(source.topLeft(), composed_, source);
    }
}

bool DesktopPainter::paintStale(const std::vector<QRect>& parts, const DesktopScene& scene, const RowCopies* device,
                                const RowCopies* copies, const QRect& copied) {
    QRegion all;
    double pixels = 0;
    for (const QRect& r : parts) {
        all += r;
        pixels += static_cast<double>(r.width()) * r.height() * scene.ratio * scene.ratio;
    }
    // A panel is drawn from the program's own cached drawings, which only this thread may touch: a repaint
    // that reaches one is drawn here alone.
    bool reachesPanel = false;
    const auto reaches = [&](const std::vector<DesktopScene::PanelPart>& panels) {
        for (const DesktopScene::PanelPart& panel : panels) reachesPanel = reachesPanel || all.intersects(panel.area);
    };
    reaches(scene.panelsBelowMenuBar);
    reaches(scene.panelsAboveMenuBar);
    for (const DesktopScene::WindowPart& w : scene.windows) reaches(w.panelsBelow);
    const int threads = reachesPanel ? 1 : std::clamp(static_cast<int>(pixels / kBandPixels), 1, paintThreads());
    // Bands cost unequally (windows bunch up, the menu bars lie in the top one): several a thread.
    const int bands = threads > 1 ? threads * kBandsPerThread : 1;
    // Horizontal bands of the same height across the stale parts and the rows to copy; each thread draws
    // its own band's pieces.
    const QRect bounds = copies && bands > 1 ? all.boundingRect().united(copied) : all.boundingRect();
    std::vector<std::vector<QRect>> jobs(static_cast<size_t>(bands));
    std::vector<std::pair<int, int>> rows(static_cast<size_t>(bands));  // widget rows of each band
    for (int b = 0; b < bands; ++b) {
        const int top = bounds.top() + static_cast<int>(static_cast<int64_t>(bounds.height()) * b / bands);
        const int bottom = bounds.top() + static_cast<int>(static_cast<int64_t>(bounds.height()) * (b + 1) / bands);
        rows[static_cast<size_t>(b)] = {top, bottom};
        const QRect band(bounds.left(), top, bounds.width(), bottom - top);
        for (const QRect& part : parts)
            if (const QRect piece = part.intersected(band); !piece.isEmpty())
                jobs[static_cast<size_t>(b)].push_back(piece);
    }
    lastPaintBands_.assign(static_cast<size_t>(bands), QRegion());
    // Each thread draws through a view of the picture's pixels (or the device's) of its own, with the
    // device's ratio, as on the device; the views share the pixels, and the bands' clips keep the threads
    // to their own rows.
    uchar* bits = device ? device->bits : composed_.bits();
    const QSize size = device ? device->size : composed_.size();
    const qsizetype line = device ? device->line : composed_.bytesPerLine();
    const QImage::Format format = device ? device->format : composed_.format();
    const int ratio = static_cast<int>(std::lround(scene.ratio));
    // The device's image holds the window `shift` device pixels from the picture's place, a whole number
    // of widget pixels: a move of the painter's view, which the painting's own resets of its world
    // transform keep.
    const QPoint move = device ? device->shift / ratio : QPoint();
    const QSize logical(size.width() / ratio, size.height() / ratio);
    const auto paintBand = [&](int b) {
        {
            QImage view(bits, size.width(), size.height(), line, format);
            view.setDevicePixelRatio(scene.ratio);
            QPainter c(&view);
            if (!move.isNull()) {
                c.setWindow(QRect(QPoint(), logical));
                c.setViewport(QRect(move, logical));
            }
            for (const QRect& piece : jobs[static_cast<size_t>(b)]) {
                c.save();
                c.setClipRect(piece);
                paintDesktop(c, QRegion(piece), scene);
                c.restore();
                lastPaintBands_[static_cast<size_t>(b)] += piece;
            }
        }
        if (copies && bands > 1) {
            const auto [top, bottom] = rows[static_cast<size_t>(b)];
            copyRows(*copies, top * ratio, bottom * ratio);
        }
    };
    if (bands == 1) paintBand(0);
    else runOnPainterThreads(bands, threads, paintBand);
    return copies && bands > 1;
}

std::optional<DesktopPainter::RowCopies> DesktopPainter::planRows(QPainter& p, const QRegion& dirty, double ratio,
                                                                  QPoint shift) const {
    // The painter would clip the copy by the paint's region span by span, and hand long spans to its
    // worker threads one by one; the rows are copied directly when nothing but that region holds it: no
    // clip of a caller's own, no opacity, and the rectangles inside the region it clips to.
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || p.hasClipping() || p.opacity() < 1) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    // The same four bytes per pixel for an opaque pixel in both.
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return std::nullopt;
    const QRegion held = engine->systemClip();
    RowCopies out;
    for (const QRect& r : dirty) {
        const QRect source(QPoint(r.x(), r.y()) * ratio, r.size() * ratio);
        const QRect target = source.translated(shift).intersected(image->rect());
        if (target.isEmpty()) continue;
        if (!held.isEmpty() && !QRegion(target).subtracted(held).isEmpty()) return std::nullopt;
        out.copies.emplace_back(target, target.translated(-shift));
        out.bytes += static_cast<size_t>(target.width()) * static_cast<size_t>(target.height()) * 4;
    }
    out.bits = image->bits();
    out.line = image->bytesPerLine();
    out.size = image->size();
    out.format = image->format();
    out.shift = shift;
    return out;
}

void DesktopPainter::copyRows(const RowCopies& rows, int top, int bottom) const {
    const uchar* from = composed_.constBits();
    const qsizetype fromLine = composed_.bytesPerLine();
    for (const auto& [target, source] : rows.copies) {
        const size_t bytes = static_cast<size_t>(target.width()) * 4;
        const int first = std::max(top, source.top()), last = std::min(bottom, source.bottom() + 1);
        for (int row = first; row < last; ++row)
            std::memcpy(rows.bits + (target.y() + row - source.y()) * rows.line + target.x() * 4,
                        from + row * fromLine + source.x() * 4, bytes);
    }
}

void DesktopPainter::copyRows(const RowCopies& rows) const {
    if (rows.copies.empty()) return;
    // A whole large picture is tens of megabytes: the copy is shared out by rows too.
    const int bands = std::clamp(static_cast<int>(rows.bytes / kBandCopyBytes), 1, paintThreads());
    int top = composed_.height(), bottom = 0;
    for (const auto& copy : rows.copies) {
        top = std::min(top, copy.second.top());
        bottom = std::max(bottom, copy.second.bottom() + 1);
    }
    const auto copyBand = [&](int b) {
        copyRows(rows, top + static_cast<int>(static_cast<int64_t>(bottom - top) * b / bands),
                 top + static_cast<int>(static_cast<int64_t>(bottom - top) * (b + 1) / bands));
    };
    if (bands == 1) copyBand(0);
    else runOnPainterThreads(bands, bands, copyBand);
}

void DesktopPainter::paintDesktop(QPainter& p, const QRegion& dirty, const SceneMaker& makeScene) {
    paintDesktop(p, dirty, makeScene(deviceRatio(p)));
}

void DesktopPainter::paintDesktop(QPainter& p, const QRegion& dirty, const DesktopScene& scene) const {
    // What needs painting: the whole window, or after a change only the places it touched. The painter
    // is held to it; windows and screens wholly outside it are not drawn at all.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (scene.noScreens) {
        p.fillRect(scene.widget, kBackground);
        return;
    }
    // The wallpapers cover the screens: the background is filled only around them.
    for (const QRect& r : QRegion(scene.widget).subtracted(scene.screensArea)) p.fillRect(r, kBackground);

    p.translate(scene.offset);
    p.scale(scene.scale, scene.scale);
    p.translate(-scene.origin);
    // From here on the painter works in accessibility coordinates (points).

    paintScreens(p, scene, dirty);
    // The clips below replace one another, so each holds the dirty region too: a painter lent by the
    // widget's render to a caller's painter carries that region as a clip of its own.
    const QRegion shown = scene.screensArea.intersected(dirty);
    inWidgetCoordinates(p, [&] { p.setClipRegion(shown); });
    paintWindows(p, scene, shown, dirty);
    paintPanels(p, scene, false, dirty);
    paintDocks(p, scene);
    paintMenuBars(p, scene);
    paintStatusItems(p, scene);
    paintPanels(p, scene, true, dirty);
}

const QImage& DesktopPainter::wallpaper(const QSize& pixels, double ratio) {
    const auto key = std::make_tuple(pixels.width(), pixels.height(), std::llround(ratio * 1000));
    if (const auto it = wallpapers_.find(key); it != wallpapers_.end()) return it->second;
    QImage image =
        makeLargeImage(QSize(std::max(1, pixels.width()), std::max(1, pixels.height())), QImage::Format_RGB32);
    QPainter q(&image);
    QLinearGradient gradient(QPointF(0, 0), QPointF(image.width(), image.height()));
    gradient.setColorAt(0, QColor(0x2B, 0x4C, 0x7E));
    gradient.setColorAt(1, QColor(0x56, 0x3D, 0x7C));
    q.fillRect(image.rect(), gradient);
    q.end();
    image.setDevicePixelRatio(ratio);
    return wallpapers_.emplace(key, std::move(image)).first->second;
}

void DesktopPainter::paintScreens(QPainter& p, const DesktopScene& scene, const QRegion& dirty) const {
    const double ratio = scene.ratio;
    const bool wholeRatio = std::abs(ratio - std::round(ratio)) < 1e-9;
    for (const DesktopScene::ScreenPart& screen : scene.screens) {
        const QRect& pixels = screen.pixels;
        if (!dirty.intersects(pixels)) continue;
        const QImage& image = *screen.wallpaper;
        if (wholeRatio) {
            // Only where no opaque window body covers it, as several copies rather than through a clip of
            // several rectangles, which would send the copy down the painter's slow path.
            const int k = static_cast<int>(std::lround(ratio));
            for (const QRect& r : dirty.intersected(pixels).subtracted(scene.opaque))
                blit(p, pixels.topLeft(), image,
                     QRect((r.topLeft() - pixels.topLeft()) * k, r.size() * k).intersected(image.rect()));
        } else {
            blit(p, pixels.topLeft(), image, image.rect());
        }
        if (!screen.name.isEmpty()) {
            p.setPen(QColor(255, 255, 255, 70));
            p.setFont(textFont(p.device(), 28, 600));
            p.drawText(screen.ax.adjusted(0, 0, -24, -16), Qt::AlignRight | Qt::AlignBottom, screen.name);
        }
    }
}

void DesktopPainter::paintDocks(QPainter& p, const DesktopScene& scene) const {
    for (const sim::Dock& dock : scene.docks) {
        const QRectF frame(dock.frame.minX(), dock.frame.minY(), dock.frame.width(), dock.frame.height());
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.setBrush(QColor(255, 255, 255, 50));
        p.drawRoundedRect(frame, dock.thickness * 0.25, dock.thickness * 0.25);
        p.setPen(Qt::NoPen);
        for (const sim::DockTile& tile : dock.tiles) {
            const QRectF t(tile.frame.minX(), tile.frame.minY(), tile.frame.width(), tile.frame.height());
            p.setBrush(argb(tile.iconColor));
            p.drawRoundedRect(t, t.width() * 0.22, t.width() * 0.22);
        }
    }
}

namespace {

// What the simulated system draws around the applications, in its light or its dark appearance: the menu
// bars with their status items, and the windows' title bars and edges.
struct SystemChrome {
    QColor menuBar, menuBarEdge, menuBarTitle, statusIcon, statusHighlight;
    QColor titleBar, titleBarUnfocused, titleBarEdge, titleBarEdgeUnfocused;
    QColor title, titleUnfocused, buttonUnfocused, outline;
};

const SystemChrome& systemChrome(bool dark) {
    static const SystemChrome light{.menuBar = QColor(236, 236, 240, 215),
                                    .menuBarEdge = QColor(0, 0, 0, 40),
                                    .menuBarTitle = QColor(20, 20, 20),
                                    .statusIcon = QColor(25, 25, 25),
                                    .statusHighlight = QColor(0, 0, 0, 45),
                                    .titleBar = QColor(214, 214, 220),
                                    .titleBarUnfocused = QColor(240, 240, 242),
                                    .titleBarEdge = QColor(0, 0, 0, 60),
                                    .titleBarEdgeUnfocused = QColor(0, 0, 0, 30),
                                    .title = QColor(20, 20, 20),
                                    .titleUnfocused = QColor(120, 120, 120),
                                    .buttonUnfocused = QColor(0xCD, 0xCD, 0xD0),
                                    .outline = QColor(0, 0, 0, 90)};
    // Dark: the bars as dark glass, the title bars a shade lighter than a dark window's content, the
    // unfocused one darker still; light texts and icons, and a light hairline round the focused window,
    // which a dark edge would lose against a dark desktop.
    static const SystemChrome darkChrome{.menuBar = QColor(30, 30, 34, 215),
                                         .menuBarEdge = QColor(0, 0, 0, 110),
                                         .menuBarTitle = QColor(236, 236, 238),
                                         .statusIcon = QColor(236, 236, 238),
                                         .statusHighlight = QColor(255, 255, 255, 55),
                                         .titleBar = QColor(58, 58, 62),
                                         .titleBarUnfocused = QColor(40, 40, 43),
                                         .titleBarEdge = QColor(0, 0, 0, 140),
                                         .titleBarEdgeUnfocused = QColor(0, 0, 0, 90),
                                         .title = QColor(236, 236, 238),
                                         .titleUnfocused = QColor(150, 150, 154),
                                         .buttonUnfocused = QColor(0x5A, 0x5A, 0x5E),
                                         .outline = QColor(255, 255, 255, 45)};
    return dark ? darkChrome : light;
}

}  // namespace

void DesktopPainter::paintMenuBars(QPainter& p, const DesktopScene& scene) const {
    const SystemChrome& chrome = systemChrome(scene.dark);
    for (const DesktopScene::ScreenPart& screen : scene.screens) {
        if (screen.menuBar <= 0) continue;
        const QRectF strip(screen.ax.left(), screen.ax.top(), screen.ax.width(), screen.menuBar);
        p.fillRect(strip, chrome.menuBar);
        p.fillRect(QRectF(strip.left(), strip.bottom() - 0.5, strip.width(), 1), chrome.menuBarEdge);
        if (!scene.appName.isEmpty()) {
            p.setPen(chrome.menuBarTitle);
            p.setFont(textFont(p.device(), 13, 700));
            p.drawText(strip.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, scene.appName);
        }
    }
}

void DesktopPainter::paintStatusItems(QPainter& p, const DesktopScene& scene) const {
    const SystemChrome& chrome = systemChrome(scene.dark);
    for (const DesktopScene::StatusPart& item : scene.statusItems) {
        const QRectF& button = item.button;
        if (item.highlighted) {
            p.setPen(Qt::NoPen);
            p.setBrush(chrome.statusHighlight);
            p.drawRoundedRect(button.adjusted(1, 2, -1, -2), 4, 4);
        }
        const double side = std::min(button.width(), button.height()) * 0.78;
        QRectF icon(0, 0, side, side);
        icon.moveCenter(button.center());
        paintStatusIcon(p, icon, item.icon, chrome.statusIcon);
    }
}

namespace {

constexpr size_t kShadowMemory = 256;  // shadows kept; past this the memory starts afresh

// The shadow's layers: rounded rectangles around the window's frame, the outer ones larger and rounder.
constexpr int kShadowLayers = 4;
QRectF shadowLayer(const QRectF& frame, int i, double& radius) {
    radius = kWindowRadius + i * 2;
    return frame.adjusted(-i * 2, -i + 2, i * 2, i * 3);
}

// How far in from the frame's edges (points) the layers' rounded corners reach: between them each row or
// column of the shadow is the same along it.
struct CornerReach {
    double left = 0, top = 0, right = 0, bottom = 0;
};
CornerReach shadowCornerReach() {
    CornerReach reach;
    const QRectF frame(0, 0, 1000, 1000);
    for (int i = 1; i <= kShadowLayers; ++i) {
        double radius = 0;
        const QRectF layer = shadowLayer(frame, i, radius);
        reach.left = std::max(reach.left, layer.left() + radius - frame.left());
        reach.top = std::max(reach.top, layer.top() + radius - frame.top());
        reach.right = std::max(reach.right, frame.right() - (layer.right() - radius));
        reach.bottom = std::max(reach.bottom, frame.bottom() - (layer.bottom() - radius));
    }
    return reach;
}

}  // namespace

void DesktopPainter::prepareCaches(size_t screens, size_t windows) {
    if (wallpapers_.size() + screens > kWallpaperMemory) wallpapers_.clear();
    if (shadows_.size() + 2 * windows > kShadowMemory) shadows_.clear();
    if (faces_.size() + windows > kShadowMemory) faces_.clear();
}

DesktopPainter::NineParts DesktopPainter::windowShadow(const QSizeF& size, bool focused, double deviceScale,
                                                       double ratio) {
    const double s = deviceScale;
    static const CornerReach reach = shadowCornerReach();
    // A pixel more on each side of the corners for their smoothed edges.
    const int cornerLeft = static_cast<int>(std::ceil((kShadowLeft + reach.left) * s)) + 1;
    const int cornerTop = static_cast<int>(std::ceil((kShadowTop + reach.top) * s)) + 1;
    // The smallest window (device pixels) whose shadow keeps its corners a few pixels apart.
    const double minWidth = (kShadowLeft + reach.left + reach.right) * s + 6;
    const double minHeight = (kShadowTop + reach.top + reach.bottom) * s + 6;
    // The small window is narrower by whole device pixels, so that its shadow's pixels are those of the
    // window's own; its size is kept to a 64th of a pixel, the painter's own precision for edges.
    const auto shrink = [](double pixels, double min) {
        return pixels > min + 1 ? static_cast<int>(std::floor(pixels - min)) : 0;
    };
    const double wide = std::max(0.0, size.width() * s), tall = std::max(0.0, size.height() * s);
    NineParts out;
    out.growX = shrink(wide, minWidth);
    out.growY = shrink(tall, minHeight);
    const int64_t w64 = std::llround((wide - out.growX) * 64), h64 = std::llround((tall - out.growY) * 64);
    const auto key = std::make_tuple(w64, h64, focused, std::llround(s * 1000), std::llround(ratio * 1000));
    auto it = shadows_.find(key);
    if (it == shadows_.end()) {
        const QSizeF small(static_cast<double>(w64) / 64 / s, static_cast<double>(h64) / 64 / s);
        const QSizeF outer(small.width() + kShadowLeft + kShadowRight, small.height() + kShadowTop + kShadowBottom);
        QImage image(QSize(std::max(1, static_cast<int>(std::ceil(outer.width() * s))),
                           std::max(1, static_cast<int>(std::ceil(outer.height() * s)))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        q.scale(s, s);
        q.translate(kShadowLeft, kShadowTop);
        const QRectF frame(QPointF(0, 0), small);
        q.setPen(Qt::NoPen);
        for (int i = kShadowLayers; i >= 1; --i) {
            double radius = 0;
            const QRectF layer = shadowLayer(frame, i, radius);
            q.setBrush(QColor(0, 0, 0, focused ? 16 : 10));
            q.drawRoundedRect(layer, radius, radius);
        }
        q.end();
        image.setDevicePixelRatio(ratio);
        it = shadows_.emplace(key, std::move(image)).first;
    }
    const QImage& image = it->second;
    out.image = &image;
    if (out.growX > 0) {
        out.left = cornerLeft;
        const int rightStart =
            static_cast<int>(std::floor((kShadowLeft + (wide - out.growX) / s - reach.right) * s)) - 1;
        out.right = image.width() - rightStart;
    } else {
        out.left = image.width();
    }
    if (out.growY > 0) {
        out.top = cornerTop;
        const int bottomStart =
            static_cast<int>(std::floor((kShadowTop + (tall - out.growY) / s - reach.bottom) * s)) - 1;
        out.bottom = image.height() - bottomStart;
    } else {
        out.top = image.height();
    }
    return out;
}

void DesktopPainter::addPieces(const NineParts& parts, QPoint at, bool centre, std::optional<QRgb> fill,
                               const QRegion& covered, std::vector<DesktopScene::Piece>& out) {
    const QImage& image = *parts.image;
    // Three columns and three rows of the small picture; the middle ones are stretched by the growth.
    const int sx[4] = {0, parts.left, image.width() - parts.right, image.width()};
    const int sy[4] = {0, parts.top, image.height() - parts.bottom, image.height()};
    const int tx[4] = {0, sx[1], sx[2] + parts.growX, sx[3] + parts.growX};
    const int ty[4] = {0, sy[1], sy[2] + parts.growY, sy[3] + parts.growY};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const QRect source(QPoint(sx[column], sy[row]), QPoint(sx[column + 1] - 1, sy[row + 1] - 1));
            const QRect target =
                QRect(QPoint(tx[column], ty[row]), QPoint(tx[column + 1] - 1, ty[row + 1] - 1)).translated(at);
            if (source.isEmpty() || target.isEmpty()) continue;
            const bool middle = row == 1 && column == 1;
            if (middle && !centre) continue;
            const QRegion shows = QRegion(target).subtracted(covered);
            if (shows.isEmpty()) continue;
            if (middle && fill) {
                for (const QRect& r : shows) out.push_back(DesktopScene::Piece{nullptr, QRect(), r, *fill});
                continue;
            }
            out.push_back(DesktopScene::Piece{&image, source, target, 0});
        }
}

namespace {

// A window's shape cut to its title bar: the rounded top corners and a straight bottom edge.
QPainterPath titleBarShape(const QPainterPath& windowShape, const QRectF& frame, const QRectF& title, double radius) {
    if (frame.height() < title.height() + radius) {
        // The bottom corners reach into the title bar.
        QPainterPath band;
        band.addRect(title);
        return windowShape.intersected(band);
    }
    QPainterPath shape;
    const double d = 2 * radius;
    shape.moveTo(title.left(), title.bottom());
    shape.lineTo(title.left(), title.top() + radius);
    shape.arcTo(QRectF(title.left(), title.top(), d, d), 180, -90);
    shape.lineTo(title.right() - radius, title.top());
    shape.arcTo(QRectF(title.right() - d, title.top(), d, d), 90, -90);
    shape.lineTo(title.right(), title.bottom());
    shape.closeSubpath();
    return shape;
}

}  // namespace

namespace {

// A window's face in points, its frame's top left at the painter's origin.
void paintFace(QPainter& q, const QSizeF& size, bool focused, uint32_t body, const SystemChrome& chrome) {
    constexpr double radius = kWindowRadius;
    const QRectF frame(QPointF(0, 0), size);
    // The body and the title bar are filled as shapes of their own, not through a rounded clip: a clip
    // that is a path makes every later fill go through a per-pixel mask.
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    q.setPen(Qt::NoPen);
    q.fillPath(shape, argb(body));
    const QRectF title(frame.left(), frame.top(), frame.width(), std::min(sim::kTitleBarHeight, frame.height()));
    q.fillPath(titleBarShape(shape, frame, title, radius), focused ? chrome.titleBar : chrome.titleBarUnfocused);
    // The line under the title bar: a one-point band filled as a rectangle. Stroked as a line it would be
    // blended pixel by pixel.
    q.fillRect(QRectF(title.left(), title.bottom() - 0.5, title.width(), 1),
               focused ? chrome.titleBarEdge : chrome.titleBarEdgeUnfocused);
    if (focused) {
        q.setPen(QPen(chrome.outline, 1));
        q.setBrush(Qt::NoBrush);
        q.drawRoundedRect(frame, radius, radius);
    }
}

}  // namespace

DesktopPainter::NineParts DesktopPainter::windowFace(const QRectF& frame, bool focused, bool dark, uint32_t body,
                                                     double deviceScale, double ratio, QPoint& at) {
    const double s = deviceScale;
    // A point around the frame holds the outline's outer half and the smoothed edges.
    const double g = s;
    // Where the frame's box starts, to a 64th of a pixel (the painter's own precision for edges).
    const auto start = [](double v, int& whole) {
        int64_t steps = std::llround(v * 64);
        whole = static_cast<int>(std::floor(static_cast<double>(steps) / 64));
        return steps - int64_t(whole) * 64;
    };
    int ax = 0, ay = 0;
    const int64_t phaseX = start(frame.left() - g, ax), phaseY = start(frame.top() - g, ay);
    at = QPoint(ax, ay);
    const double px = static_cast<double>(phaseX) / 64, py = static_cast<double>(phaseY) / 64;
    const double title = std::min(sim::kTitleBarHeight, frame.height() / s) * s;
    // The smallest frame (device pixels) whose straight sides, title bar and line beneath keep the corners
    // a few pixels apart; a larger one is a smaller one stretched by whole pixels.
    const double minWidth = 2 * kWindowRadius * s + 6, minHeight = title + 0.5 * s + kWindowRadius * s + 6;
    const auto shrink = [](double pixels, double min) {
        return pixels > min + 1 ? static_cast<int>(std::floor(pixels - min)) : 0;
    };
    const double wide = std::max(0.0, frame.width()), tall = std::max(0.0, frame.height());
    NineParts out;
    out.growX = shrink(wide, minWidth);
    out.growY = shrink(tall, minHeight);
    const int64_t w64 = std::llround((wide - out.growX) * 64), h64 = std::llround((tall - out.growY) * 64);
    const double w = static_cast<double>(w64) / 64, h = static_cast<double>(h64) / 64;
    const auto key = std::make_tuple(w64, h64, phaseX, phaseY, focused, dark, body, std::llround(s * 1000),
                                     std::llround(ratio * 1000));
    auto it = faces_.find(key);
    if (it == faces_.end()) {
        QImage image(QSize(static_cast<int>(std::ceil(px + w + 2 * g)), static_cast<int>(std::ceil(py + h + 2 * g))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        q.translate(px + g, py + g);
        q.scale(s, s);
        paintFace(q, QSizeF(w / s, h / s), focused, body, systemChrome(dark));
        q.end();
        image.setDevicePixelRatio(ratio);
        it = faces_.emplace(key, std::move(image)).first;
    }
    const QImage& image = it->second;
    out.image = &image;
    // The corners, a pixel more for their smoothed edges; between them every column is the same, and so is
    // every row between the line under the title bar and the bottom corners.
    if (out.growX > 0) {
        out.left = static_cast<int>(std::ceil(px + g + kWindowRadius * s)) + 1;
        out.right = image.width() - (static_cast<int>(std::floor(px + g + w - kWindowRadius * s)) - 1);
    } else {
        out.left = image.width();
    }
    if (out.growY > 0) {
        out.top = static_cast<int>(std::ceil(py + g + title + 0.5 * s)) + 1;
        out.bottom = image.height() - (static_cast<int>(std::floor(py + g + h - kWindowRadius * s)) - 1);
    } else {
        out.top = image.height();
    }
    return out;
}

void DesktopPainter::paintWindows(QPainter& p, const DesktopScene& scene, const QRegion& screensArea,
                                  const QRegion& dirty) const {
    // The clip the painter has now: a single screen's rectangle keeps the painter on its quick paths, so a
    // window on one screen is cut by that screen alone (and by the dirty region).
    constexpr int kAllScreens = -1;
    int clippedTo = kAllScreens;
    auto clipToScreens = [&] {
        if (clippedTo == kAllScreens) return;
        inWidgetCoordinates(p, [&] { p.setClipRegion(screensArea); });
        clippedTo = kAllScreens;
    };

    const SystemChrome& chrome = systemChrome(scene.dark);
    for (const DesktopScene::WindowPart& w : scene.windows) {
        // Panels ordered just below this window are drawn first, so the window covers them.
        for (const DesktopScene::PanelPart& panel : w.panelsBelow) {
            clipToScreens();
            paintPanel(p, *panel.panel, panel.area, panel.ax, dirty);
        }
        if (!w.drawn || w.hidden) continue;
        const QRectF& frame = w.frame;
        const QRectF& painted = w.painted;
        if (!dirty.intersects(painted.toAlignedRect().adjusted(-1, -1, 1, 1))) continue;
        int screen = kAllScreens;
        for (size_t i = 0; i < scene.screens.size() && screen == kAllScreens; ++i)
            if (QRectF(scene.screens[i].pixels).contains(painted)) screen = static_cast<int>(i);
        if (screen == kAllScreens) clipToScreens();
        else if (clippedTo != screen) {
            inWidgetCoordinates(
                p, [&] { p.setClipRegion(dirty.intersected(scene.screens[static_cast<size_t>(screen)].pixels)); });
            clippedTo = screen;
        }

        const bool focused = w.focused;
        // The shadow and the face, in device pixels: copies and stretches of small images, one to one. A
        // device that holds the window a part of a pixel off its whole pixels (at an odd point on a screen of
        // one and a half pixels a point) has them moved the rest of the way: a fill and a copy would each
        // round that part their own way, and the pieces would no longer meet.
        inWidgetCoordinates(p, [&] {
            const QTransform device = p.deviceTransform();
            const double r = scene.ratio;
            p.setWorldTransform(QTransform::fromScale(1 / r, 1 / r) *
                                QTransform::fromTranslate((std::round(device.dx()) - device.dx()) / r,
                                                          (std::round(device.dy()) - device.dy()) / r));
            for (const DesktopScene::Piece& piece : w.pieces) {
                if (piece.image) {
                    p.drawImage(QRectF(piece.target), *piece.image, QRectF(piece.source));
                    continue;
                }
                // A translucent body is a blend, which the painter would hand to its pool past a hundred
                // rows or so: in bands of fewer.
                constexpr int kFillBand = 64;
                const QColor colour = argb(piece.fill);
                const QRect& r = piece.target;
                if (qAlpha(piece.fill) == 255) p.fillRect(r, colour);
                else
                    for (int y = r.top(); y <= r.bottom(); y += kFillBand)
                        p.fillRect(QRect(r.left(), y, r.width(), std::min(kFillBand, r.bottom() + 1 - y)), colour);
            }
        });
        const QRectF title(frame.left(), frame.top(), frame.width(), std::min(sim::kTitleBarHeight, frame.height()));
        p.save();
        p.setPen(Qt::NoPen);
        // The three window buttons: coloured on the focused window only.
        const QColor buttons[3] = {QColor(0xFF, 0x5F, 0x57), QColor(0xFE, 0xBC, 0x2E), QColor(0x28, 0xC8, 0x40)};
        for (int b = 0; b < 3; ++b) {
            p.setBrush(focused ? buttons[b] : chrome.buttonUnfocused);
            p.drawEllipse(QPointF(title.left() + 14 + b * 20, title.center().y()), 6, 6);
        }
        if (w.titleBox) {
            p.setPen(focused ? chrome.title : chrome.titleUnfocused);
            const TextFont font = titleFont(focused);
            p.setFont(textFont(p.device(), font.size, font.weight));
            p.drawText(*w.titleBox, Qt::AlignCenter, w.title);
        }
        if (w.nameBox) {
            p.setPen(QColor(255, 255, 255, 190));
            p.setFont(textFont(p.device(), kNameFont.size, kNameFont.weight));
            p.drawText(*w.nameBox, Qt::AlignCenter, w.name);
        }
        p.restore();
    }
    clipToScreens();
}

void DesktopPainter::paintPanels(QPainter& p, const DesktopScene& scene, bool aboveMenuBar,
                                 const QRegion& dirty) const {
    for (const DesktopScene::PanelPart& panel : aboveMenuBar ? scene.panelsAboveMenuBar : scene.panelsBelowMenuBar)
        paintPanel(p, *panel.panel, panel.area, panel.ax, dirty);
}

void DesktopPainter::paintPanel(QPainter& p, const QtPanel& panel, const QRect& area, const QRectF& ax,
                                const QRegion& dirty) const {
    if (!dirty.intersects(area)) return;
    p.save();
    // A panel shows nothing past its shadow, so a change of it repaints no more than that.
    inWidgetCoordinates(p, [&] { p.setClipRect(area, Qt::IntersectClip); });
    p.translate(ax.topLeft());
    p.setOpacity(panel.alpha());
    if (panel.hasShadow()) {
        DisplayList shadow{DrawCommand{DrawCommand::Kind::shadow,
                                       Rect(0, 2, ax.width(), ax.height()),
                                       10,
                                       8,
                                       Color{0x40000000},
                                       Color{},
                                       false,
                                       {},
                                       13,
                                       400}};
        paintDisplayList(p, shadow);
    }
    paintDisplayList(p, panel.content());
    p.restore();
}

}  // namespace qv::qt
