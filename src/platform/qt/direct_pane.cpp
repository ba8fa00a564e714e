#include "platform/qt/direct_pane.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsEffect>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/own_window_system.h"

namespace qv::qt {

namespace {

// The device pixels of an area of the widget's points, at a whole number of pixels a point.
QRegion toPixels(const QRegion& area, int scale) {
    QRegion out;
    for (const QRect& r : area) out += QRect(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
    return out;
}

std::vector<PixelRect> pixelRects(const QRegion& region) {
    std::vector<PixelRect> out;
    for (const QRect& r : region) out.push_back(PixelRect{r.x(), r.y(), r.width(), r.height()});
    return out;
}

}  // namespace

std::unique_ptr<DirectPane> DirectPane::make(QWidget& widget, Painter paint, Repaint repaint) {
    if (!ownWindowSystem().showsToolkitWindows()) return nullptr;
    return std::unique_ptr<DirectPane>(new DirectPane(widget, std::move(paint), std::move(repaint)));
}

DirectPane::DirectPane(QWidget& widget, Painter paint, Repaint repaint)
    : widget_(widget), paint_(std::move(paint)), repaint_(std::move(repaint)) {}

DirectPane::~DirectPane() { stopWatching(); }

uint32_t DirectPane::window() const { return mapped_ && x_ ? x_->window() : 0; }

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
        x_ = ownWindowSystem().openSharedMemoryPane();
        if (!x_) {
            failed_ = true;
            repaint_((changed & part).boundingRect());
            return;
        }
    }
    x_->collect();
    const auto parent = static_cast<uint32_t>(widget_.window()->internalWinId());
    const int scale = at.width() / part.width();
    if (x_->broken() || x_->parent() != parent || QSize(x_->width(), x_->height()) != at.size() || part != part_ ||
        scale != scale_) {
        // Made again: for another part, parent or size, or after the server refused something (the parent
        // went away).
        if (mapped_) withdraw();
        if (x_->broken()) {
            // The parent goes away when the toolkit makes its window anew; a server that keeps refusing is
            // left to the toolkit.
            x_ = ++breaks_ < kMostBreaks ? ownWindowSystem().openSharedMemoryPane() : nullptr;
        }
        if (!x_ || !x_->adopt(parent) || !x_->make(PixelRect{at.x(), at.y(), at.width(), at.height()})) {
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
        pixmapStale_ = QRect(QPoint(), at.size());
    }
    placed_ = at;

    // The window's pixmap keeps what did not change: only what did is painted and sent (all of it the first
    // time), from the buffer the server read the longest time ago.
    const QRegion send =
        toPixels(changed.translated(-part.topLeft()) & QRect(QPoint(), part.size()), scale_) | pixmapStale_;
    pixmapStale_ = QRegion();
    const SharedMemoryPane::Pixels b = x_->nextBuffer();
    QImage image(b.data, b.width, b.height, static_cast<qsizetype>(b.stride),
                 x_->words() == SharedMemoryPane::Words::premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                                       : QImage::Format_RGB32);
    paintInto(image, send);
    const std::vector<PixelRect> parts = pixelRects(send);
    x_->send(parts);
    if (mapped_) {
        x_->redraw(parts);
    } else {
        x_->map(at.x(), at.y());
        mapped_ = true;
    }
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
            x_->unmap();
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
        static_cast<uint32_t>(widget_.window()->internalWinId()) != x_->parent()) {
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
        case QEvent::Paint: break;
        default: return false;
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
        const QRegion painted =
            static_cast<const QPaintEvent*>(event)->region().translated(w->mapTo(widget_.window(), QPoint()));
        if (painted.intersects(part_.translated(widget_.mapTo(widget_.window(), QPoint())))) withdraw();
        return false;
    }
    recheck();
    return false;
}

}  // namespace qv::qt
