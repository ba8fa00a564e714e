#pragma once
// The desktop window: one Qt window showing the whole simulated desktop — its screens side by side with
// their menu bars, the applications' windows, the status items, and the program's own panels and views
// at their simulated coordinates. The user's mouse and keyboard in it become the simulated desktop's
// input, so the program sees them through its event taps and hot keys exactly as it would real input.
//
// Coordinates: the desktop is drawn at one uniform scale, either a zoom the user chose (one point per
// pixel at 1) or the scale that fits the window; widget points map to accessibility coordinates (top-left
// origin) and back through that scale and offset.

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QPainter;

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/geometry.h"
#include "platform/desktop_zoom.h"
#include "platform/sim/host/desktop_look.h"
#include "platform/sim/host/desktop_viewport.h"
#include "platform/sim/host/own_window_host.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/services.h"

namespace qv {
struct PlatformServices;
}

namespace qv::sim {
class SimDesktop;
}

namespace qv::qt {

class DesktopInputRouter;
class DesktopPainter;
class DesktopSceneReader;
class QtPanel;
class QtStatusItem;

class DesktopWindow final : public QWidget {
    Q_OBJECT

public:
    explicit DesktopWindow(sim::SimDesktop& desktop, QWidget* parent = nullptr);
    ~DesktopWindow() override;

    // --- its parts
    sim::SimDesktop& desktop() { return desktop_; }
    // Where the desktop is drawn: the scale and place, and the mapping between widget pixels,
    // accessibility points and screen points.
    const DesktopViewport& viewport() const { return viewport_; }
    // The program's own windows in this window (panels, status items, hosted views) and their routing (the
    // services' `ownWindows`).
    OwnWindowHost& ownWindows() { return *ownWindows_; }
    const OwnWindowHost& ownWindows() const { return *ownWindows_; }
    // Installs what this window provides of the platform: the own-window routing.
    void install(PlatformServices& services);

    // --- zoom
    // A fixed scale (clamped to the viewport's range): the widget asks for the size that shows the whole
    // desktop at it, and a scroll area around it reaches what the screen cannot show. Without one the
    // desktop is fitted to whatever size the widget is given.
    void setZoom(std::optional<double> zoom);
    QSize sizeHint() const override;

    // --- appearance
    // The system appearance the simulated desktop shows: while it is dark, so are its menu bars with their
    // status items and the applications' title bars. Read now, and again when the system's appearance
    // changes (the simulated desktop's theme notification, or the host's palette); without one the
    // desktop is light. The appearance is kept by the caller for as long as the window shows.
    void setAppearance(const Appearance* appearance);
    bool showsDark() const { return systemDark_; }

    // --- the program's own windows, as they come, change and go: what they covered and what they cover
    // now are painted again, and nothing else
    // Panels register with the own-window host; one that goes is routed to no more.
    void removePanel(QtPanel* panel);
    void addStatusItem(QtStatusItem* item);
    void removeStatusItem(QtStatusItem* item);
    // A panel's drawing, frame, order, alpha or visibility changed.
    void panelChanged(const QtPanel& panel);
    // A status item's button changed: the button is painted again.
    void statusItemChanged(const QtStatusItem& item);
    // A panel was hidden and shows now.
    void panelOpened(const QtPanel& panel);
    // Told when the program opens a window a person works in (one that takes the mouse and the keyboard),
    // with its area in widget pixels: a view that shows part of this window can bring it into sight.
    std::function<void(const QRect&)> onOwnWindowOpened;

    // --- input
    // Told after each pointer event which cursor the window server shows at the pointer (a window edge's
    // resize cursor, or none); the host's cursors decide whether the program's own cursor covers it.
    std::function<void(std::optional<CursorKind>)> onWindowServerCursor;
    // The host's input methods reach the text field of a panel that has the keyboard: they are on while
    // a panel draws a text being edited, and place their candidate window at its caret.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // --- what it draws
    // Renders the window as it is now.
    QImage render();
    // What the window shows now, as far as it decides its pixels (see damagedArea).
    DesktopLook look() const;
    // What each band drew in the last repaint drawn afresh (widget pixels), one region a band; one band
    // when it was drawn on the calling thread alone.
    const std::vector<QRegion>& lastPaintBands() const;
    // Whether that repaint went straight to the device, leaving the kept picture as it was.
    bool lastPaintWasDirect() const;
    // The most threads a large repaint of the kept picture is spread over; 1 draws on the calling thread
    // alone. Set for the whole program (benchmarks and tests compare counts).
    static void setPaintThreads(int threads);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void relayout();
    void modelChanged();
    // Reads the system's appearance again; a change repaints what it colours.
    void appearanceChanged();

    // Compares the desktop with the look last shown, if it changed since, and repaints what differs.
    void catchUp();
    // Repaints an area because what this window draws there changed (not something it hosts above it).
    void damage(const QRegion& area);

    sim::SimDesktop& desktop_;
    const Appearance* appearance_ = nullptr;
    bool systemDark_ = false;
    ObserverToken themeObserver_;
    // The look last handed to the paint: a change repaints where the next look differs from it.
    DesktopLook shownLook_;
    bool lookPending_ = false;
    std::function<void()> previousOnChange_;
    DesktopViewport viewport_;
    std::unique_ptr<OwnWindowHost> ownWindows_;
    std::unique_ptr<DesktopPainter> painter_;
    std::unique_ptr<DesktopInputRouter> router_;
    // What a paint draws, read from the desktop, the panels and the painter's caches once on the calling
    // thread, so that the drawing itself reads nothing else and may run on several threads at once.
    std::unique_ptr<DesktopSceneReader> scene_;
    // Where each panel was last painted: a change repaints there as well as where it is now.
    std::map<const QtPanel*, QRect> panelAreas_;
};

}  // namespace qv::qt
