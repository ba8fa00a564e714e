#pragma once
// The tour's window content on the Qt host: paints the tour's card from the tour's own state (media with
// the clip's current frame, page dots, texts, the step's card, the primary button and the top bar) at the
// moment of the run loop's clock. Its controls are nodes laid out from the tour's own geometry: the pointer
// finds them there, and a screen reader and scripts meet them as the widget's accessible children.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "onboarding/onboarding_tour.h"

namespace qv::qt {
class AccessibleNodeTree;
class DirectPane;
}  // namespace qv::qt

namespace qv::onboarding_views {

class OnboardingWidget final : public QWidget {
public:
    explicit OnboardingWidget(OnboardingTour& tour, QWidget* parent = nullptr);
    ~OnboardingWidget() override;

    OnboardingTour& tour() { return tour_; }
    // Brings the controls in line with the tour (texts, states, which card shows) and repaints.
    void sync();
    // Whether the desktop blurs what lies behind the window (Panel::backdropBlurred): where it does not, the
    // page is drawn opaque.
    std::function<bool()> backdropBlurred;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click is a press and a release on the same control; a move over a tap zone shows its hand.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Keys reaching the view itself go to the tour's keyboard handling; Tab moves the tour's focus.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class ClipPane;

    // Paints the page over `area` (the widget's pixels, a rectangle the painter is held to) with a painter at
    // the widget's coordinates.
    void paintPage(QPainter& p, const QRect& area);
    // Keeps the clip's pane over the part of the page the clip's picture covers whole, and hides it where
    // none does (a step change, a blur, a still, no picture).
    void placeClipPane();
    // Repaints the page over `area` (the widget's pixels), the pane's part of it included.
    void repaintArea(const QRect& area);
    // The same for a new picture of the clip alone, over `area` of the media's place `media`: straight to the
    // screen where the media shows whole (its pictures then cost the toolkit no repaint, and no wait for the
    // X server), else through the toolkit.
    void repaintPicture(const QRect& media, const QRect& area);
    void repaintThroughToolkit(const QRect& area);
    // The page's controls now, front-most last (page points).
    std::vector<AccessibleNode> controls();
    QRectF toWidget(const Rect& frame) const;
    Point toPage(QPointF widget) const;
    void paintMedia(QPainter& p, double progress);
    // Where the media covers the panel with opaque pixels now (page points), or nothing.
    QRectF mediaOpaqueCore(double progress) const;
    // The media's mask: rounded corners of this radius (points), fading out from this fraction of its
    // height down.
    static constexpr double kMediaCornerRadius = 14;
    static constexpr double kMediaFadeFrom = 0.78;
    void paintTexts(QPainter& p, double progress);
    void paintCard(QPainter& p, OnboardingStep step, double dx, double opacity);
    void paintTopBar(QPainter& p);
    void paintPrimaryButton(QPainter& p);
    void paintPrimaryButtonFace(QPainter& p);
    void paintFocusRing(QPainter& p);

    // What is drawn once and copied while it stays the same, at the device's pixels.
    struct MediaLayer {
        const void* source = nullptr;  // the picture it was made from
        QImage image;                  // scaled to the media frame and masked
    };
    struct ButtonKey {
        QString title;
        bool dark = false;
        double scale = 0;
        bool operator==(const ButtonKey&) const = default;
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
    // One page's title and subtitle, kept while its texts, the scale and the scheme stay.
    const QImage& pageLayer(OnboardingStep step, bool dark);
    void stepChanged();
    // Repaints on every frame of the run loop's ticker while the page animates, once when the clip next
    // shows another picture, and never while the page stands still or the window is hidden.
    void scheduleTick();
    void cancelTick();
    void repaintMoved();

    OnboardingTour& tour_;
    int shownIndex_ = -1;
    double scale_ = 1;  // device pixels per page point of the paint under way
    QImage background_;
    bool backgroundDark_ = false;
    bool backgroundBlurred_ = false;
    MediaMask mask_;
    MediaLayer currentLayer_;
    MediaLayer leavingLayer_;  // the last picture of the step being left, while it slides out
    MaskedPicture masked_;     // the current step's picture, masked at its own pixels
    qint64 maskedSerial_ = 0;
    const void* shownSource_ = nullptr;  // the picture of the current step drawn last
    struct PageLayer {
        std::string texts;
        double scale = 0;
        bool dark = false;
        QImage image;
    };
    std::map<int, PageLayer> pageLayers_;  // by step
    // Coarse copies of layers, by layer and size: a blur pulse passes each size going up and coming down.
    std::map<std::tuple<qint64, int, int>, QImage> shrunk_;
    qsizetype shrunkBytes_ = 0;
    std::map<std::tuple<int, int, int, int, double>, QImage> coarseMasks_;  // by coarse size, layer size, scale
    QImage band_;                                                           // the rows of a stretched layer being drawn
    // The cards of a step change as layers, by everything they show.
    std::map<std::string, QImage> movingCards_;
    // The primary button by title and scheme: a step change to a step with another title and back again
    // finds it drawn.
    std::vector<std::pair<ButtonKey, QImage>> buttonImages_;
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

    // The control a left press went down on (its key), which a release on it clicks.
    std::string pressedKey_;
    std::unique_ptr<qt::AccessibleNodeTree> accessibility_;
    // An opaque child over the clip's picture where it covers the page whole: the toolkit paints nothing an
    // opaque child covers, so a new picture there repaints the pane alone, neither the page around it nor
    // the desktop beneath the tour's window.
    QWidget* clipPane_ = nullptr;
    // The media's place shown straight on the X server while only the clip's pictures change there.
    std::unique_ptr<qt::DirectPane> direct_;
};

// Shows tours in Qt panels: the content widget of the tour's window.
OnboardingSurfaceMaker qtOnboardingSurfaces();

}  // namespace qv::onboarding_views
