#pragma once
// The desktop window as a person opens it: the simulated desktop at a zoom, in a scroll area that reaches
// what the host's screen cannot show, with a View menu to change the zoom. The chosen zoom is kept for the
// next start through the two callbacks the frame is given.

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QScrollArea;

namespace qv::qt {

class DesktopWindow;

// The zoom steps the View menu walks through, as the scale of the simulated desktop (1 = one point per
// pixel). A zoom between two steps goes to the next one in the direction asked; the ends stay put.
double nextZoomStep(double zoom, int direction);

// The zoom a window opens at with nothing stored: the point size when the primary simulated screen fits
// the host's screen, else the scale that fits the whole desktop (as a fitted window, `nullopt`).
std::optional<double> initialZoom(double primaryWidth, double primaryHeight, int availableWidth, int availableHeight);

class DesktopFrame final : public QMainWindow {
    Q_OBJECT

public:
    struct ZoomStore {
        // The zoom kept from the last run: a number, or "fit" (nullopt in the inner optional); nothing
        // when none was kept.
        std::function<std::optional<std::optional<double>>()> load;
        std::function<void(std::optional<double>)> save;
    };

    // The frame shows `desktop` (which it does not own) and gives it back when it goes.
    DesktopFrame(DesktopWindow& desktop, ZoomStore store, QWidget* parent = nullptr);
    ~DesktopFrame() override;

    // Picks the zoom (the stored one, else `initialZoom`) and a window size within `available` pixels.
    void openWithin(QSize available, double primaryWidth, double primaryHeight);

    void actualSize();
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    // The zoom now shown (nullopt while fitted to the window).
    std::optional<double> zoom() const;

private:
    void apply(std::optional<double> zoom);
    // Keeps the point of the desktop under the viewport's centre in place across a change of zoom; from a
    // fitted view, which has no such point a person looked at, the primary screen's top left stays in view
    // instead, with its menu bar and status item.
    void zoomAroundCentre(double zoom);
    // Scrolls as little as shows `area` (desktop window pixels), or its top left where it is larger than
    // the view.
    void scrollIntoView(const QRect& area);

    DesktopWindow& desktop_;
    ZoomStore store_;
    QScrollArea* scroll_ = nullptr;
    QAction* actualSize_ = nullptr;
    QAction* zoomIn_ = nullptr;
    QAction* zoomOut_ = nullptr;
    QAction* zoomToFit_ = nullptr;
};

}  // namespace qv::qt
