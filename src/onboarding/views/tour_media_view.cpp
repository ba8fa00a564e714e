#include "onboarding/views/tour_media_view.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "onboarding/picture_changes.h"
#include "onboarding/tour_page.h"
#include "platform/qt/cached_layer.h"
#include "platform/qt/direct_pane.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/inset_view_panel.h"
#include "platform/qt/smooth_scale.h"

namespace qv::onboarding_views {

namespace {

// Device pixels per page point of a painter now.
double deviceScaleOf(const QPainter& p) {
    const QTransform t = p.deviceTransform();
    return std::hypot(t.m11(), t.m12());
}

// Copies a device image made at the painter's scale: without smoothing, so that the raster engine takes
// its straight copy instead of resampling every pixel.
void blit(QPainter& p, QPointF at, const QImage& image, double opacity = 1.0) {
    if (image.isNull() || opacity <= 0) return;
    p.save();
    // One to one, a copy; onto a device of under a pixel a point, the picture is shrunk (see paintPage).
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(deviceScaleOf(p) - image.devicePixelRatio()) > 1e-9);
    p.setOpacity(opacity * p.opacity());
    p.drawImage(at, image);
    p.restore();
}

QRectF toQ(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

}  // namespace

// The band where the clip's picture covers it whole, painted as the band paints it there. It takes no input
// (presses and moves reach the window beneath) and is no element of its own for a screen reader (an unnamed
// pane).
class ClipPane final : public QWidget {
public:
    explicit ClipPane(TourMediaView& view) : QWidget(&view), view_(view) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.translate(-pos());
        view_.paintPage(p, event->rect().translated(pos()));
    }

private:
    TourMediaView& view_;
};

TourMediaView::TourMediaView(OnboardingTour& tour, QWidget* parent) : QWidget(parent), tour_(tour) {
    // Opaque where the page's material is: the window beneath paints nothing the band covers. Over a material
    // the desktop blurs behind, the band clears what it paints first (see paintPage).
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    clipPane_ = new ClipPane(*this);
    direct_ = qt::DirectPane::make(
        *this, [this](QPainter& p, const QRect& area) { paintPage(p, area); },
        [this](const QRect& area) { repaintThroughToolkit(area); });
    resize(int(band().width()), int(band().height()));
    sync();
}

QRectF TourMediaView::toView(const Rect& frame) const {
    const Rect b = band();
    const double sx = width() / b.width(), sy = height() / b.height();
    return QRectF(frame.minX() * sx, (frame.minY() - b.minY()) * sy, frame.width() * sx, frame.height() * sy);
}

TourMediaView::~TourMediaView() { cancelTick(); }

void TourMediaView::showEvent(QShowEvent*) { scheduleTick(); }

void TourMediaView::resizeEvent(QResizeEvent*) { placeClipPane(); }

void TourMediaView::hideEvent(QHideEvent*) { cancelTick(); }

void TourMediaView::cancelTick() {
    if (frames_) frames_->stop();
}

void TourMediaView::scheduleTick() {
    RunLoop* loop = tour_.services().runLoop;
    if (!loop) return;
    if (!frames_)
        frames_ = std::make_unique<FrameScheduler>(
            *loop, [this] { return isVisible() ? tour_.nextRedrawIn() : std::nullopt; }, [this] { repaintMoved(); });
    frames_->update();
}

void TourMediaView::repaintMoved() {
    // An animation frame (the last one too, which draws the page at rest) repaints the page; a wake for
    // the clip alone only its area, and of that only where the new picture differs from the one asked for
    // last (the clips are recordings of a desktop: mostly the pointer moves).
    placeClipPane();
    if (frames_->isTicking()) {
        askedPicture_.reset();
        layerChange_ = {};
        repaintArea(rect());
        return;
    }
    const Rect m = tour_.mediaFrame();
    const QRect area = toView(m).toAlignedRect() & rect();
    const VideoFrame* picture = tour_.player().currentFrame();
    // Sharp and in its place: a picture's pixel lands on the page where the comparison says.
    const bool atRest = tour_.stepTransition() == 1 && tour_.blurRadius() * scale_ < 0.25;
    if (!picture || !atRest || !askedPicture_ || picture->width <= 0 || picture->height <= 0) {
        if (picture) askedPicture_ = *picture;
        else askedPicture_.reset();
        layerChange_ = {};
        repaintArea(area);
        return;
    }
    std::vector<Rect> changes = changedAreas(*askedPicture_, *picture);
    const bool sameSize = askedPicture_->width == picture->width && askedPicture_->height == picture->height;
    // The squares told down to what changed in them: a change near the picture's edge then stays off the
    // edge, which the clip's pane does not cover.
    if (sameSize)
        for (Rect& r : changes) r = changedBounds(*askedPicture_, *picture, r);
    if (!sameSize) {
        askedPicture_ = *picture;
        layerChange_ = {};
    } else {
        // The layer takes the changes asked for since it was made (several pictures may come between two
        // paints).
        if (!currentLayer_.source || layerChange_.from != currentLayer_.source)
            layerChange_ = {currentLayer_.source, nullptr, {}};
        layerChange_.to = picture;
        layerChange_.areas.insert(layerChange_.areas.end(), changes.begin(), changes.end());
        // What the screen shows: the new picture where it changed, the old one elsewhere (so that a drift
        // within the noise, picture after picture, is still measured from what is shown).
        for (const Rect& r : changes) {
            const auto left = static_cast<size_t>(r.minX()), count = static_cast<size_t>(r.width());
            for (int y = static_cast<int>(r.minY()); y < static_cast<int>(r.maxY()); ++y) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(picture->width) + left;
                std::copy_n(picture->argb.begin() + static_cast<std::ptrdiff_t>(at), count,
                            askedPicture_->argb.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    if (changes.empty()) return;
    // A picture's pixel is smoothed into its neighbours' as the picture is scaled: a pixel more each way,
    // and a point for the rounding to device pixels.
    // One rectangle around them all: a paint clipped to several would leave the painter's quick paths for
    // its span-by-span one, which hands large blends to the thread pool (and wakes its threads).
    const double px = m.width() / picture->width, py = m.height() / picture->height;
    QRect dirty;
    for (const Rect& r : changes) {
        const QRectF page(m.minX() + (r.minX() - 1) * px - 1, m.minY() + (r.minY() - 1) * py - 1,
                          (r.width() + 2) * px + 2, (r.height() + 2) * py + 2);
        dirty |= toView(Rect(page.x(), page.y(), page.width(), page.height())).toAlignedRect() & area;
    }
    repaintPicture(area, dirty);
}

void TourMediaView::stepChanged() {
    // What the media area showed last slides out; the new step's pictures are new, even where one happens
    // to reuse the memory of an old one. The new step's layer takes the memory of the one that slid out
    // before, when nothing else holds it.
    if (shownSource_ && currentLayer_.source != shownSource_ && masked_.source == shownSource_) {
        // The picture shown last was blurred, drawn from its coarse copies alone: its layer is made now,
        // from the picture masked at its own pixels (the clip it came from may be gone).
        if (currentLayer_.image.size() != masked_.layerPixels || !currentLayer_.image.isDetached())
            currentLayer_.image = QImage(masked_.layerPixels, QImage::Format_ARGB32_Premultiplied);
        currentLayer_.image.setDevicePixelRatio(1);
        qt::scaleSmoothly(masked_.image, currentLayer_.image);
        currentLayer_.image.setDevicePixelRatio(scale_);
        currentLayer_.source = shownSource_;
    }
    std::swap(leavingLayer_, currentLayer_);
    currentLayer_.source = nullptr;
    masked_.source = nullptr;
    shownSource_ = nullptr;
    if (tour_.flow().currentStep() == OnboardingStep::allSet && !stillLoaded_) {
        stillLoaded_ = true;
        if (const auto file = tour_.stillImageFile()) {
            QImage image(QString::fromStdString(file->string()));
            // In the layout the media's layers are resampled from.
            if (!image.isNull()) still_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
}

void TourMediaView::sync() {
    const OnboardingFlow& flow = tour_.flow();
    if (flow.stepIndex() != shownIndex_) {
        if (shownIndex_ >= 0) stepChanged();
        shownIndex_ = flow.stepIndex();
        if (flow.currentStep() == OnboardingStep::allSet) stepChanged();
    }
    askedPicture_.reset();
    page_.reset();
    placeClipPane();
    repaintArea(rect());
    scheduleTick();
}

void TourMediaView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // What the clip's pane covers it paints itself (the toolkit leaves it out of this view's region); the
    // rest is painted a rectangle at a time, each a plain rectangle clip that keeps the painter's quick paths.
    QRegion parts(event->rect());
    if (clipPane_->isVisible()) parts -= clipPane_->geometry();
    for (const QRect& part : parts) paintPage(p, part);
}

void TourMediaView::paintPage(QPainter& p, const QRect& area) {
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    const bool translucent = backdropBlurred && backdropBlurred();
    if (translucent) {
        // The window's own pixels here are what the band paints, as the window clears what it paints.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(area, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const Rect b = band();
    const double sx = width() / b.width(), sy = height() / b.height();
    p.scale(sx, sy);
    p.translate(0, -b.minY());
    // A new picture of the clip repaints the clip's area alone: what lies wholly outside the area painted is
    // not drawn at all. Page points, a point wider each way for the edges' smoothing.
    const QRectF dirty(area.x() / sx - 1, area.y() / sy + b.minY() - 1, area.width() / sx + 2, area.height() / sy + 2);
    // The painter takes a picture's pixel ratio under one as one, both drawing into it and drawing it: on a
    // device of under a pixel a point (the desktop zoomed out) the pictures are kept at a pixel a point,
    // and shrunk as they are drawn.
    scale_ = std::max(1.0, deviceScaleOf(p));
    // The page at the run loop's moment now, as the window draws it; made once for the parts of a paint.
    const double now = tour_.services().runLoop ? tour_.services().runLoop->mediaTime() : 0;
    if (!page_ || pageAt_ != now || pageTranslucent_ != translucent) {
        page_ = tour_.displayList(!translucent);
        pageAt_ = now;
        pageTranslucent_ = translucent;
    }
    DisplayList under, over;
    for (size_t i = 0; i < page_->size(); ++i) {
        const DrawCommand& c = (*page_)[i];
        // A stroke or a ring reaches a little past its box.
        if (!dirty.intersects(toQ(c.rect.insetBy(-4, -4)))) continue;
        (i < kTourCommandsUnderMedia ? under : over).push_back(c);
    }
    const double progress = tour_.stepTransition();
    // The material where the clip's picture does not cover it whole: a new picture of the clip repaints the
    // clip's area, most of which that part is.
    if (!mediaOpaqueCore(progress).contains(dirty)) qt::paintDisplayList(p, under);
    paintMedia(p, progress);
    qt::paintDisplayList(p, over);
    p.restore();
}

void TourMediaView::repaintArea(const QRect& area) {
    // The clip's pictures went around the toolkit: it paints their area again as their window goes off.
    if (direct_) direct_->withdraw();
    repaintThroughToolkit(area);
}

void TourMediaView::repaintPicture(const QRect& media, const QRect& area) {
    if (direct_) direct_->show(media, area);
    else repaintThroughToolkit(area);
}

void TourMediaView::repaintThroughToolkit(const QRect& area) {
    // The toolkit repaints an opaque child only when that child asks: a change of the page asks for the
    // pane's part too.
    update(area);
    if (clipPane_->isVisible())
        if (const QRect part = area.intersected(clipPane_->geometry()); !part.isEmpty())
            clipPane_->update(part.translated(-clipPane_->pos()));
}

void TourMediaView::placeClipPane() {
    // On the view's whole pixels inside the picture's opaque part, so that every pixel of the pane is one
    // the picture covers.
    const QRectF core = mediaOpaqueCore(tour_.stepTransition());
    const QRectF placed =
        core.isEmpty() ? QRectF() : toView(Rect(core.left(), core.top(), core.width(), core.height()));
    const QPoint topLeft(int(std::ceil(placed.left())), int(std::ceil(placed.top())));
    const QPoint bottomRight(int(std::floor(placed.right())), int(std::floor(placed.bottom())));
    const QRect pane(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
    if (core.isEmpty() || pane.isEmpty()) {
        if (!clipPane_->isHidden()) clipPane_->hide();
        return;
    }
    if (clipPane_->geometry() != pane) clipPane_->setGeometry(pane);
    if (clipPane_->isHidden()) clipPane_->show();
}

void TourMediaView::paintMediaMask(QPainter& p, QSize pixels) const {
    // The rounded, downward-fading mask: opaque over the top 78 %, fading out to the bottom edge.
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = kMediaCornerRadius * scale_;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, pixels.width(), pixels.height()), radius, radius);
    QLinearGradient fade(0, 0, 0, pixels.height());
    fade.setColorAt(0, QColor(0, 0, 0, 255));
    fade.setColorAt(kMediaFadeFrom, QColor(0, 0, 0, 255));
    fade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillPath(shape, fade);
}

const QImage& TourMediaView::coarseMask(QSize size, QSize pixels) {
    const auto key = std::make_tuple(size.width(), size.height(), pixels.width(), pixels.height(), scale_);
    auto it = coarseMasks_.find(key);
    if (it != coarseMasks_.end()) return it->second;
    if (coarseMasks_.size() >= 32) coarseMasks_.clear();
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter mp(&mask);
    mp.scale(double(size.width()) / pixels.width(), double(size.height()) / pixels.height());
    paintMediaMask(mp, pixels);
    mp.end();
    return coarseMasks_.emplace(key, std::move(mask)).first->second;
}

const TourMediaView::MediaMask& TourMediaView::mediaMask(QSize pixels) {
    if (mask_.pixels == pixels && mask_.scale == scale_) return mask_;
    // Drawn once, at the device pixels, and kept as runs.
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter mp(&mask);
    paintMediaMask(mp, pixels);
    mp.end();
    mask_ = MediaMask{pixels, scale_, {}};
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < pixels.width();) {
            const int coverage = qAlpha(row[x]);
            const int from = x;
            while (x < pixels.width() && qAlpha(row[x]) == coverage) ++x;
            if (coverage != 255) mask_.runs.push_back({y, from, x - from, uchar(coverage)});
        }
    }
    return mask_;
}

const QImage& TourMediaView::mediaLayer(MediaLayer& layer, const void* source, const QImage& picture,
                                        const Rect& frame) {
    const QSize pixels = mediaPixels(frame);
    if (layer.source == source && layer.image.size() == pixels && !layer.image.isNull()) return layer.image;
    const MediaMask& mask = mediaMask(pixels);
    const auto applyMask = [&layer, &mask](const QRect& within) {
        // Each pixel the mask does not leave whole, times the mask's coverage there, rounded as Qt's raster
        // engine rounds a DestinationIn: channel by channel, which the compiler does many at a time.
        const qsizetype stride = layer.image.bytesPerLine();
        uchar* bits = layer.image.bits();
        for (const MediaMask::Run& run : mask.runs) {
            if (run.y < within.top() || run.y > within.bottom()) continue;
            const int from = std::max(run.x, within.left()), to = std::min(run.x + run.length, within.right() + 1);
            if (to <= from) continue;
            // Locals: a store through a byte pointer could otherwise change the run, read again at each step.
            uchar* channel = bits + stride * run.y + qsizetype(from) * 4;
            const uint coverage = run.coverage;
            const int channels = (to - from) * 4;
            for (int i = 0; i < channels; ++i) {
                const uint t = channel[i] * coverage;
                channel[i] = uchar((t + (t >> 8) + 0x80) >> 8);
            }
        }
    };
    // The next picture of the clip where it changed, around a layer made from the one before: each layer
    // pixel is blended from the picture's pixels around its centre, so a picture pixel more each way.
    if (&layer == &currentLayer_ && layer.source && layerChange_.from == layer.source && layerChange_.to == source &&
        layer.image.size() == pixels && layer.image.isDetached() && !picture.isNull()) {
        const double sx = double(pixels.width()) / picture.width(), sy = double(pixels.height()) / picture.height();
        const QRect all(QPoint(0, 0), pixels);
        layer.image.setDevicePixelRatio(1);
        const qsizetype stride = layer.image.bytesPerLine();
        uchar* bits = layer.image.bits();
        for (const Rect& r : layerChange_.areas) {
            const QRect target =
                QRect(QPoint(int(std::floor((r.minX() - 1) * sx)), int(std::floor((r.minY() - 1) * sy))),
                      QPoint(int(std::ceil((r.maxX() + 1) * sx)), int(std::ceil((r.maxY() + 1) * sy))))
                    .intersected(all);
            if (target.isEmpty()) continue;
            QImage part(bits + stride * target.y() + qsizetype(target.x()) * 4, target.width(), target.height(), stride,
                        QImage::Format_ARGB32_Premultiplied);
            qt::scaleSmoothly(picture, pixels, target.topLeft(), part);
            applyMask(target);
        }
        layer.source = source;
        layerChange_ = {};
        layer.image.setDevicePixelRatio(scale_);
        return layer.image;
    }
    // A new picture (the clip moved on, or the media was reframed): scaled once to the pixels it covers,
    // then masked; every repaint until the next picture copies it. The layer's memory is kept from one
    // picture to the next unless something else still shows the old one.
    layer.source = source;
    if (layer.image.size() != pixels || !layer.image.isDetached())
        layer.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.image.setDevicePixelRatio(1);
    qt::scaleSmoothly(picture, layer.image);
    applyMask(QRect(QPoint(0, 0), pixels));
    layer.image.setDevicePixelRatio(scale_);
    return layer.image;
}

QSize TourMediaView::coarseSize(QSize pixels, double radius) {
    // A cheap blur: down to a coarser picture, stretched back smoothly over the layer's place.
    const double factor = 1.0 + radius;
    return QSize(std::max(1, int(pixels.width() / factor)), std::max(1, int(pixels.height() / factor)));
}

const QImage& TourMediaView::coarseCopy(qint64 identity, QSize size, const std::function<QImage(QSize)>& make) {
    const auto key = std::make_tuple(identity, size.width(), size.height());
    auto it = shrunk_.find(key);
    if (it != shrunk_.end()) return it->second;
    QImage coarse = make(size);
    coarse.setDevicePixelRatio(1);
    // Enough for a pulse's copies of both pages and of one picture of the clip at twice the points.
    constexpr qsizetype kShrunkBudget = qsizetype(32) << 20;
    if (shrunkBytes_ + coarse.sizeInBytes() > kShrunkBudget) {
        shrunk_.clear();
        shrunkBytes_ = 0;
    }
    shrunkBytes_ += coarse.sizeInBytes();
    return shrunk_.emplace(key, std::move(coarse)).first->second;
}

void TourMediaView::drawStretched(QPainter& p, QPointF at, QSize pixels, const QImage& coarse, double opacity) {
    const double strength = std::clamp(opacity * p.opacity(), 0.0, 1.0);
    if (coarse.isNull() || pixels.isEmpty() || strength <= 0) return;
    const QPointF origin(std::round(at.x() * scale_) / scale_, std::round(at.y() * scale_) / scale_);
    if (qt::layersPaintDirectly()) {
        // What the bands below come to: the coarse copy drawn stretched over the layer's place.
        p.save();
        p.setOpacity(strength);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(origin, QSizeF(pixels) / scale_), coarse);
        p.restore();
        return;
    }
    // Only the rows and columns the page shows (a sliding layer is partly off it), each band of rows
    // stretched into a small picture that stays in the processor's cache until it is blended: a copy at
    // the opacity, blended at full strength, where the raster engine's own smooth stretch costs several
    // times as much a pixel and hands large ones to its thread pool.
    QRectF seen(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight);
    if (p.hasClipping()) seen &= p.clipBoundingRect();
    const QRect part =
        QRectF((seen.topLeft() - origin) * scale_, seen.size() * scale_).toAlignedRect() & QRect(QPoint(0, 0), pixels);
    if (part.isEmpty()) return;
    constexpr int kBand = 32;
    if (band_.width() < part.width() || band_.height() < kBand)
        band_ = QImage(std::max(part.width(), band_.width()), kBand, QImage::Format_ARGB32_Premultiplied);
    const int alpha = int(std::lround(strength * 256));
    p.save();
    p.setOpacity(1);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = part.top(); y <= part.bottom(); y += kBand) {
        // A view of the band's first rows and columns: written in place, drawn without a copy.
        QImage rows(band_.bits(), part.width(), std::min(kBand, part.bottom() + 1 - y), band_.bytesPerLine(),
                    QImage::Format_ARGB32_Premultiplied);
        qt::scaleSmoothly(coarse, pixels, QPoint(part.left(), y), rows, alpha);
        rows.setDevicePixelRatio(scale_);
        p.drawImage(origin + QPointF(part.left(), y) / scale_, rows);
    }
    p.restore();
}

QRectF TourMediaView::mediaOpaqueCore(double progress) const {
    // Only a clip's picture at rest (the step change settled, the picture in its place), sharp and at full
    // strength, is opaque (a still may not be); where the mask leaves it whole: below the rounded corners
    // and above the fade, a point in from every edge and on whole points, so that any rounding of the
    // layer's place still covers it.
    if (progress != 1 || tour_.blurRadius() * scale_ >= 0.25 || tour_.flow().currentStep() == OnboardingStep::allSet)
        return {};
    const VideoFrame* f = tour_.player().currentFrame();
    if (!f || f->width <= 0 || f->height <= 0) return {};
    const Rect frame = tour_.mediaFrame();
    const double left = std::ceil(frame.minX() + 1), right = std::floor(frame.maxX() - 1);
    const double top = std::ceil(frame.minY() + kMediaCornerRadius + 1);
    const double bottom = std::floor(frame.minY() + frame.height() * kMediaFadeFrom - 1);
    if (right <= left || bottom <= top) return {};
    return QRectF(left, top, right - left, bottom - top);
}

QSize TourMediaView::mediaPixels(const Rect& frame) const {
    return QSize(std::max(1, int(std::ceil(frame.width() * scale_))),
                 std::max(1, int(std::ceil(frame.height() * scale_))));
}

TourMediaView::MaskedPicture& TourMediaView::maskedPicture(const void* source, const QImage& picture,
                                                           QSize layerPixels) {
    if (masked_.source == source && masked_.layerPixels == layerPixels && !masked_.image.isNull()) return masked_;
    // The mask as it lies over the picture's own pixels: a coarse copy of the picture so masked is the
    // coarse copy of the masked layer, but for a trace more softness at the rounded corners.
    masked_.source = source;
    masked_.serial = ++maskedSerial_;
    masked_.layerPixels = layerPixels;
    masked_.image = picture.copy();
    masked_.image.setDevicePixelRatio(1);
    QPainter mp(&masked_.image);
    mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    mp.drawImage(QPoint(0, 0), coarseMask(picture.size(), layerPixels));
    mp.end();
    return masked_;
}

void TourMediaView::paintMedia(QPainter& p, double progress) {
    const Rect frame = tour_.mediaFrame();
    const bool forward = tour_.flow().goingForward();
    const double width = OnboardingTour::kWidth;

    if (progress < 1 && !leavingLayer_.image.isNull()) {
        // On whole device pixels, as the layer was made.
        const double x = frame.minX() + (forward ? -width : width) * progress;
        blit(p, QPointF(std::round(x * scale_) / scale_, frame.minY()), leavingLayer_.image, 1 - progress);
    }
    double blur = tour_.blurRadius();
    const QImage* picture = nullptr;
    const void* source = nullptr;
    QImage clipPicture;
    if (tour_.flow().currentStep() == OnboardingStep::allSet) {
        if (still_) {
            picture = &*still_;
            source = still_->constBits();
        }
        blur = 0;
    } else if (const VideoFrame* f = tour_.player().currentFrame(); f && f->width > 0 && f->height > 0) {
        // The clip's own pixels, shown without a copy. They are opaque, so premultiplied already: the
        // format the raster engine resamples from without a conversion.
        clipPicture = QImage(reinterpret_cast<const uchar*>(f->argb.data()), f->width, f->height, f->width * 4,
                             QImage::Format_ARGB32_Premultiplied);
        picture = &clipPicture;
        source = f;
    }
    if (!picture) return;  // a missing clip or still shows nothing
    const QPointF at(frame.minX() + (forward ? width : -width) * (1 - progress), frame.minY());
    const double radius = blur * scale_;
    shownSource_ = source;
    if (radius < 0.25) {
        blit(p, QPointF(std::round(at.x() * scale_) / scale_, at.y()),
             mediaLayer(currentLayer_, source, *picture, frame), progress);
        return;
    }
    // Blurred, the picture is seen at the coarse copy's few pixels: the layer at the device's is not made
    // for it. The coarse copy comes from the clip's own few pixels masked once a picture (a new picture
    // comes every few frames of the pulse, each at another size), never finer than the clip itself: the
    // layer has no more detail than that, only more pixels.
    const QSize pixels = mediaPixels(frame);
    const QSize small = coarseSize(pixels, radius);
    const QSize size = small.boundedTo(picture->size());
    if (qt::layersPaintDirectly()) {
        // The picture brought to the coarse size, then masked there.
        QImage coarse = size == picture->size()
                            ? picture->copy()
                            : picture->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter cp(&coarse);
        cp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        cp.drawImage(QPoint(0, 0), coarseMask(size, pixels));
        cp.end();
        drawStretched(p, at, pixels, coarse, progress);
        return;
    }
    MaskedPicture& masked = maskedPicture(source, *picture, pixels);
    const QImage& coarse = coarseCopy(-masked.serial, size, [&masked](QSize wanted) {
        if (wanted == masked.image.size()) return masked.image;
        QImage coarse(wanted, QImage::Format_ARGB32_Premultiplied);
        qt::averageDown(masked.image, coarse);
        return coarse;
    });
    drawStretched(p, at, pixels, coarse, progress);
}

// ------------------------------------------------------------------------------------------ hosting

namespace {

class QtSurface final : public OnboardingSurface {
public:
    QtSurface(qt::InsetViewPanel& panel, const Panel& window, OnboardingTour& tour) : panel_(&panel) {
        view_ = new TourMediaView(tour);
        // The view goes with the surface, before the window.
        view_->backdropBlurred = [w = &window] { return w->backdropBlurred(); };
        panel.setInsetView(view_, TourMediaView::band());
    }
    ~QtSurface() override {
        if (panel_ && panel_->insetView() == view_) panel_->setInsetView(nullptr, Rect());
        delete view_.data();
    }
    void pageChanged() override {
        if (view_) view_->sync();
    }
    void mediaChanged() override {
        if (view_) view_->sync();
    }

private:
    qt::InsetViewPanel* panel_;
    QPointer<TourMediaView> view_;
};

}  // namespace

OnboardingSurfaceMaker qtOnboardingSurfaces() {
    return [](Panel& window, OnboardingTour& tour) -> std::unique_ptr<OnboardingSurface> {
        auto* panel = dynamic_cast<qt::InsetViewPanel*>(&window);
        if (!panel) return nullptr;
        return std::make_unique<QtSurface>(*panel, window, tour);
    };
}

}  // namespace qv::onboarding_views
