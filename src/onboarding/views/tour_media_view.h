#pragma once
// The tour's clip on the Qt host: a view over the media's band of the tour's window, which draws the page
// as its display list around it. It shows the step's clip (or the last step's still) with its rounded,
// downward-fading mask, sliding and blurring through a step change, over the page's material and under what
// the page draws over the media (the top bar, the focus ring): those it paints from the page's display list
// with the one painter, so the band shows what the window would. It takes no input and is no element of
// its own for a screen reader: the window's nodes are the page's controls.

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "onboarding/onboarding_tour.h"

namespace qv::qt {
class DirectPane;
}  // namespace qv::qt

namespace qv::onboarding_views {

class TourMediaView final : public QWidget {
public:
    // The part of the page (page points) the view covers: the media's band, where the clip lies and slides.
    static Rect band() {
        return Rect(0, OnboardingTour::kMediaTop, OnboardingTour::kWidth, OnboardingTour::kMediaHeight);
    }

    explicit TourMediaView(OnboardingTour& tour, QWidget* parent = nullptr);
    ~TourMediaView() override;

    OnboardingTour& tour() { return tour_; }
    // Brings the view in line with the tour (which step shows, its picture) and repaints.
    void sync();
    // Whether the desktop blurs what lies behind the window (Panel::backdropBlurred): where it does not, the
    // page is drawn opaque.
    std::function<bool()> backdropBlurred;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ClipPane;

    // Paints the band over `area` (the view's pixels, a rectangle the painter is held to) with a painter at
    // the view's coordinates: the page's material, the media, and what the page draws over the media.
    void paintPage(QPainter& p, const QRect& area);
    // Keeps the clip's pane over the part of the band the clip's picture covers whole, and hides it where
    // none does (a step change, a blur, a still, no picture).
    void placeClipPane();
    // Repaints the band over `area` (the view's pixels), the pane's part of it included.
    void repaintArea(const QRect& area);
    // The same for a new picture of the clip alone, over `area` of the media's place `media`: straight to the
    // screen where the media shows whole (its pictures then cost the toolkit no repaint, and no wait for the
    // X server), else through the toolkit.
    void repaintPicture(const QRect& media, const QRect& area);
    void repaintThroughToolkit(const QRect& area);
    // Page points to the view's pixels.
    QRectF toView(const Rect& frame) const;
    void paintMedia(QPainter& p, double progress);
    // Where the media covers the panel with opaque pixels now (page points), or nothing.
    QRectF mediaOpaqueCore(double progress) const;
    // The media's mask: rounded corners of this radius (points), fading out from this fraction of its
    // height down.
    static constexpr double kMediaCornerRadius = 14;
    static constexpr double kMediaFadeFrom = 0.78;

    // What is drawn once and copied while it stays the same, at the device's pixels.
    struct MediaLayer {
        const void* source = nullptr;  // the picture it was made from
        QImage image;                  // scaled to the media frame and masked
    };
    // The media's rounded, downward-fading mask, kept as the runs of pixels of one coverage that it does not
    // leave whole: most of the picture lies under its opaque part, which masking need not touch, and most of
    // the rest in rows of one coverage each.
    struct MediaMask {
        QSize pixels;
        double scale = 0;
        struct Run {
            int y = 0, x = 0, length = 0;
            uchar coverage = 0;
        };
        std::vector<Run> runs;
    };
    const MediaMask& mediaMask(QSize pixels);
    const QImage& mediaLayer(MediaLayer& layer, const void* source, const QImage& picture, const Rect& frame);
    // The media's layer size now, at the device's pixels.
    QSize mediaPixels(const Rect& frame) const;
    // A clip's picture masked at its own few pixels: what the blur pulse's coarse copies are made from,
    // masked once a picture instead of once a frame. `serial` names it among the kept copies.
    struct MaskedPicture {
        const void* source = nullptr;
        qint64 serial = 0;
        QSize layerPixels;
        QImage image;
    };
    MaskedPicture& maskedPicture(const void* source, const QImage& picture, QSize layerPixels);
    // A coarse copy of `size` of a layer (by `identity`) that `make` draws, kept through the blur pulse
    // within a byte budget.
    const QImage& coarseCopy(qint64 identity, QSize size, const std::function<QImage(QSize)>& make);
    // The size a layer of `pixels` is shrunk to for a blur of `radius` device pixels.
    static QSize coarseSize(QSize pixels, double radius);
    // Draws a layer of `pixels` device pixels blurred, from its coarse copy stretched smoothly over it,
    // with its top left at `at` (page points) put on a whole device pixel, at an opacity: a band of rows
    // at a time, and only where the page shows it.
    void drawStretched(QPainter& p, QPointF at, QSize pixels, const QImage& coarse, double opacity);
    // The media's mask over `pixels` device pixels, with the painter's composition.
    void paintMediaMask(QPainter& p, QSize pixels) const;
    // The mask of a media layer of `pixels` as drawn over `size` pixels: a coarse copy's, for the blur.
    const QImage& coarseMask(QSize size, QSize pixels);
    void stepChanged();
    // Repaints on every frame of the run loop's ticker while the page animates, once when the clip next
    // shows another picture, and never while the page stands still or the view is hidden.
    void scheduleTick();
    void cancelTick();
    void repaintMoved();

    OnboardingTour& tour_;
    int shownIndex_ = -1;
    double scale_ = 1;  // device pixels per page point of the paint under way
    // The page's display list of the paint under way: every part of one paint shows the same moment.
    std::optional<DisplayList> page_;
    double pageAt_ = 0;
    bool pageTranslucent_ = false;
    MediaMask mask_;
    MediaLayer currentLayer_;
    MediaLayer leavingLayer_;  // the last picture of the step being left, while it slides out
    MaskedPicture masked_;     // the current step's picture, masked at its own pixels
    qint64 maskedSerial_ = 0;
    const void* shownSource_ = nullptr;  // the picture of the current step drawn last
    // Coarse copies of layers, by layer and size: a blur pulse passes each size going up and coming down.
    std::map<std::tuple<qint64, int, int>, QImage> shrunk_;
    qsizetype shrunkBytes_ = 0;
    std::map<std::tuple<int, int, int, int, double>, QImage> coarseMasks_;  // by coarse size, layer size, scale
    QImage band_;                                                           // the rows of a stretched layer being drawn
    std::optional<QImage> still_;
    bool stillLoaded_ = false;
    std::unique_ptr<FrameScheduler> frames_;
    // The clip's picture as the last repaint for the clip alone asked for it: the next such repaint
    // covers only where the new picture differs. None after any other repaint.
    std::optional<VideoFrame> askedPicture_;
    // Where the clip's pictures asked for since the media's layer was last made differ from the one it was
    // made from (picture pixels): the layer is made again there alone, as long as it still holds `from`.
    struct LayerChange {
        const void* from = nullptr;
        const void* to = nullptr;
        std::vector<Rect> areas;
    };
    LayerChange layerChange_;

    // An opaque child over the clip's picture where it covers the page whole: the toolkit paints nothing an
    // opaque child covers, so a new picture there repaints the pane alone, neither the band around it nor
    // the desktop beneath the tour's window.
    QWidget* clipPane_ = nullptr;
    // The media's place shown straight on the X server while only the clip's pictures change there.
    std::unique_ptr<qt::DirectPane> direct_;
};

// Shows tours' clips in Qt panels that take an inset view (qt::InsetViewPanel).
OnboardingSurfaceMaker qtOnboardingSurfaces();

}  // namespace qv::onboarding_views
