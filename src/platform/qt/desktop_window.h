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
#include "platform/qt/desktop_look.h"
#include "platform/qt/desktop_viewport.h"
#include "platform/qt/panel_painters.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/services.h"

namespace qv {
struct PlatformServices;
}

namespace qv::sim {
class SimDesktop;
struct WindowState;
}

namespace qv::qt {

class OwnWindowHost;
class QtPanel;
class QtStatusItem;

class DesktopWindow final : public QWidget, public PanelPainters {
    Q_OBJECT

public:
    // Margin around the drawn desktop (widget pixels).
    static constexpr double kMargin = DesktopViewport::kMargin;
    // The menu bar's level: panels below it are covered by the menu bar, panels at or above it are not.
    static constexpr int kMenuBarLevel = 24;

    explicit DesktopWindow(sim::SimDesktop& desktop, QWidget* parent = nullptr);
    ~DesktopWindow() override;

    sim::SimDesktop& desktop() { return desktop_; }
    // The routing of the program's own windows in this window (the services' `ownWindows`).
    OwnWindowHost& ownWindows() { return *ownWindows_; }
    // Installs what this window provides of the platform: the own-window routing.
    void install(PlatformServices& services);

    // --- geometry and zoom (the viewport's)
    const DesktopViewport& viewport() const { return viewport_; }
    Rect desktopBounds() const { return viewport_.desktopBounds(); }
    double scale() const { return viewport_.scale(); }
    QPointF axToWidget(Point ax) const { return viewport_.axToWidget(ax); }
    Point widgetToAX(QPointF widget) const { return viewport_.widgetToAX(widget); }
    QRectF axRectToWidget(const Rect& ax) const { return viewport_.axRectToWidget(ax); }
    QRectF screenRectToWidget(const Rect& screenFrame) const { return viewport_.screenRectToWidget(screenFrame); }
    Rect screenToAXRect(const Rect& screenFrame) const { return viewport_.screenToAXRect(screenFrame); }
    QSize sizeForScale(double scale) const { return viewport_.sizeForScale(scale); }
    double fitScale(QSize size) const { return viewport_.fitScale(size); }

    static constexpr double kMinZoom = DesktopViewport::kMinZoom;
    static constexpr double kMaxZoom = DesktopViewport::kMaxZoom;
    // A fixed scale (clamped to the range above): the widget asks for the size that shows the whole
    // desktop at it, and a scroll area around it reaches what the screen cannot show. Without one the
    // desktop is fitted to whatever size the widget is given.
    void setZoom(std::optional<double> zoom);
    std::optional<double> zoom() const { return viewport_.zoom(); }
    QSize sizeHint() const override;

    // --- appearance
    // The system appearance the simulated desktop shows: while it is dark, so are its menu bars with their
    // status items and the applications' title bars. Read now, and again when the system's appearance
    // changes (the simulated desktop's theme notification, or the host's palette); without one the
    // desktop is light. The appearance is kept by the caller for as long as the window shows.
    void setAppearance(const Appearance* appearance);
    bool showsDark() const { return systemDark_; }

    // --- the program's own windows
    // Shows a Qt view (the settings panel, the tour…) at a frame in screen coordinates, as a child of this
    // window above everything drawn. Its size follows the desktop's scale.
    void hostWidget(QWidget* widget, const Rect& screenFrame);
    void setHostedFrame(QWidget* widget, const Rect& screenFrame);
    void unhostWidget(QWidget* widget);
    // The hosted views now shown, front to back.
    std::vector<QWidget*> hostedWidgets() const;

    // Panels and status items register themselves here.
    void addPanel(QtPanel* panel);
    void removePanel(QtPanel* panel);
    void addStatusItem(QtStatusItem* item);
    void removeStatusItem(QtStatusItem* item);
    uint32_t allocateWindowNumber();
    uint64_t nextOrderStamp();
    // Shown panels front to back: higher levels first, then the most recently ordered front.
    std::vector<QtPanel*> shownPanels() const;
    // The status item buttons' frames, in screen coordinates: the first at the right end of the primary
    // screen's menu bar, later ones to its left.
    Rect statusItemFrame(int index) const;
    int statusItemIndex(const QtStatusItem* item) const;

    // A panel's drawing, frame, order, alpha or visibility changed: what it covered and what it covers now
    // are painted again, and nothing else.
    void panelChanged(const QtPanel& panel);
    // A status item's button changed: the button is painted again.
    void statusItemChanged(const QtStatusItem& item);
    // A panel was hidden and shows now.
    void panelOpened(const QtPanel& panel);
    // Told when the program opens a window a person works in (one that takes the mouse and the keyboard),
    // with its area in widget pixels: a view that shows part of this window can bring it into sight.
    std::function<void(const QRect&)> onOwnWindowOpened;

    // Told after each pointer event which cursor the window server shows at the pointer (a window edge's
    // resize cursor, or none); the host's cursors decide whether the program's own cursor covers it.
    std::function<void(std::optional<CursorKind>)> onWindowServerCursor;

    // Panels whose views paint themselves, by panel identifier: the painter runs after the panel's
    // display list, in panel coordinates (points, origin top left) at the panel's alpha.
    void setPanelPainter(const std::string& identifier, PanelPainter painter) override;

    // The host's input methods reach the text field of a panel that has the keyboard: they are on while
    // a panel draws a text being edited, and place their candidate window at its caret.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // Renders the window as it is now.
    QImage render();

    // What the window shows now, as far as it decides its pixels (see damagedArea).
    DesktopLook look() const;

    // What each band drew in the last repaint drawn afresh (widget pixels), one region a band; one band
    // when it was drawn on the calling thread alone.
    const std::vector<QRegion>& lastPaintBands() const { return lastPaintBands_; }
    // Whether that repaint went straight to the device, leaving the kept picture as it was.
    bool lastPaintWasDirect() const { return lastPaintDirect_; }
    // The most threads a large repaint of the kept picture is spread over; 1 draws on the calling thread
    // alone. Set for the whole program (benchmarks and tests compare counts).
    static void setPaintThreads(int threads);
    static int paintThreads();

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
    friend class OwnWindowHost;
    // Where an injected event went: nowhere (the taps swallowed it), or this process and window.
    struct Delivered {
        int32_t pid = 0;
        uint32_t window = 0;
    };

    void relayout();
    void modelChanged();
    // Reads the system's appearance again; a change repaints what it colours.
    void appearanceChanged();
    void mouseButton(QMouseEvent* event, bool down, int64_t clickCount);
    void injectPointer(EventType type, Point ax, uint64_t flags, int64_t clickCount);
    // Injects a mouse event through the simulated desktop; nothing when the taps swallowed it.
    std::optional<Delivered> inject(EventType type, Point ax, uint64_t flags, int64_t clickCount);
    // Hands a mouse event to one of the program's own windows directly.
    void deliverToOwnWindow(uint32_t number, const Event& event);
    // The window server's pointer left a panel.
    void ownWindowExited(QtPanel* panel);
    bool isOwnWindow(const Delivered& d) const;
    void setHeldFlags(uint64_t flags);
    // The caret of the text being edited in the front-most shown panel (widget pixels), if any.
    std::optional<QRectF> editedTextCaret() const;
    // Turns the input methods on while a panel's text field is edited, and tells them where its caret is.
    void refreshTextInput();
    void trackHover(Point ax);

    // Compares the desktop with the look last shown, if it changed since, and repaints what differs.
    void catchUp();
    // Repaints an area because what this window draws there changed (not something it hosts above it).
    void damage(const QRegion& area);
    // What a paint draws, read from the desktop, the panels and the caches once on the calling thread, so
    // that the drawing itself reads nothing else and may run on several threads at once.
    struct Scene;
    Scene makeScene(double ratio);
    // Rows of the kept picture to copy straight into the painter's image: device rectangle, picture
    // rectangle.
    struct RowCopies {
        uchar* bits = nullptr;
        qsizetype line = 0;
        QSize size;  // the painter's image
        QImage::Format format = QImage::Format_Invalid;
        QPoint shift;  // device pixels from the picture's place to the image's
        std::vector<std::pair<QRect, QRect>> copies;
        size_t bytes = 0;
    };
    // The copies of the kept picture where `dirty` says into the painter's image, `shift` device pixels
    // from the picture's place; nothing when the painter's device or state does not allow it.
    std::optional<RowCopies> planRows(QPainter& p, const QRegion& dirty, double ratio, QPoint shift) const;
    // Copies the rows of the picture from `top` up to `bottom` (picture rows) of each planned copy.
    void copyRows(const RowCopies& rows, int top, int bottom) const;
    // All of them, shared out by rows over threads when they are large.
    void copyRows(const RowCopies& rows) const;
    // Draws the stale parts of the kept picture, or straight into the painter's image when `device` is
    // given, in horizontal bands on several threads when they are large; each thread then copies its band's
    // rows of `copies` (over `copied`, widget pixels) to the device while they are fresh. Returns whether
    // the copies are done.
    bool paintStale(const std::vector<QRect>& parts, const Scene& scene, const RowCopies* device,
                    const RowCopies* copies, const QRect& copied);
    // Draws the desktop where `dirty` says, on whatever device the painter has.
    void paintDesktop(QPainter& p, const QRegion& dirty);
    // The same from a scene; reads nothing but the scene and the window's fixed geometry.
    void paintDesktop(QPainter& p, const QRegion& dirty, const Scene& scene) const;
    void paintScreens(QPainter& p, const Scene& scene, const QRegion& dirty) const;
    void paintMenuBars(QPainter& p, const Scene& scene) const;
    void paintDocks(QPainter& p, const Scene& scene) const;
    void paintWindows(QPainter& p, const Scene& scene, const QRegion& screensArea, const QRegion& dirty) const;
    void paintPanels(QPainter& p, const Scene& scene, bool aboveMenuBar, const QRegion& dirty) const;
    // Only on the thread that owns the panels: their drawings are cached, and their views paint them.
    void paintPanel(QPainter& p, const QtPanel& panel, const QRect& area, const QRectF& ax, const QRegion& dirty) const;
    void paintStatusItems(QPainter& p, const Scene& scene) const;
    static bool isDrawn(const sim::WindowState& w);
    static bool showsFocused(const sim::WindowState& w, std::optional<int32_t> frontPid);
    uint32_t bodyColour(const sim::WindowState& w) const;
    // The widget pixels a drawing of the rectangle `ax` (accessibility coordinates) may touch.
    QRect paintedArea(const Rect& ax) const;
    // The widget pixels a shown panel and its shadow may touch (empty when it shows nothing).
    QRect panelArea(const QtPanel& panel) const;
    // The part of `ax` (accessibility coordinates) that painting deals with: what the widget shows, and a
    // band around it wider than a shadow or a title bar, so that every edge cut off lies where nothing
    // shows. A script may make a window of any size; pixels are counted in int and images are made whole.
    // A null rectangle when none of it comes near the widget.
    Rect paintable(const Rect& ax) const;
    // A picture of a window's part in nine pieces: its corners, the strips between them (each row or column
    // of a strip the same along it) and its uniform centre, cut from the picture of a window just large
    // enough to keep the corners apart. The strips and the centre are stretched to the window's size, so
    // one small image serves every window of a look, however large.
    struct NineParts {
        const QImage* image = nullptr;  // the small window's picture, at the device's pixels
        // The corner pieces' sizes in `image` (device pixels); when the window is too small to stretch
        // anything in a direction, the first piece in it is the whole image and the last is empty.
        int left = 0, top = 0, right = 0, bottom = 0;
        // How many device pixels wider and taller this window's picture is than `image`.
        int growX = 0, growY = 0;
    };
    // A piece of a window's shadow or face: part of an image copied (or stretched) onto device pixels, or
    // a plain fill of a colour where there is no image.
    struct Piece {
        const QImage* image = nullptr;
        QRect source;  // in the image
        QRect target;  // device pixels of the whole widget
        QRgb fill = 0;
    };
    // The pieces of a picture in nine parts with its top left at a device pixel, onto `out`: all but those
    // `covered` (device pixels) hides wholly. The centre is left out without `centre`; with `fill` it is
    // that colour, filled only where not covered.
    static void addPieces(const NineParts& parts, QPoint at, bool centre, std::optional<QRgb> fill,
                          const QRegion& covered, std::vector<Piece>& out);
    // A window's layered shadow. Made once per look, focus and device scale and reused: its soft layers
    // are most of what drawing a window costs. `ratio` is the device's pixel ratio the image is made for.
    NineParts windowShadow(const QSizeF& size, bool focused, double deviceScale, double ratio);
    // A window's face: its rounded body, its title bar with the line beneath, and the outline of the
    // focused one, for a frame in device pixels. Filled as paths, a large window's edges cost the painter
    // its slow per-row path; this way the body's middle is a plain fill, which the pixels that opaque
    // windows above cover are left out of. The image is made for the fraction of a device pixel at which
    // the frame starts; `at` tells the device pixel of its top left. `dark`: in the system's dark appearance.
    NineParts windowFace(const QRectF& frame, bool focused, bool dark, uint32_t body, double deviceScale, double ratio,
                         QPoint& at);

    sim::SimDesktop& desktop_;
    const Appearance* appearance_ = nullptr;
    bool systemDark_ = false;
    ObserverToken themeObserver_;
    std::map<std::tuple<int64_t, int64_t, bool, int64_t, int64_t>, QImage> shadows_;
    std::map<std::tuple<int64_t, int64_t, int64_t, int64_t, bool, bool, uint32_t, int64_t, int64_t>, QImage> faces_;
    // A screen's wallpaper at the device pixels it is shown at: a gradient worked out per pixel once, then
    // copied each frame.
    const QImage& wallpaper(const QSize& pixels, double ratio);
    std::map<std::tuple<int, int, int64_t>, QImage> wallpapers_;
    // What the window draws (never the views it hosts), at the device pixels it was last painted at, and
    // the part of it that is still what the window would draw there now.
    QImage composed_;
    std::vector<QRegion> lastPaintBands_;
    bool lastPaintDirect_ = false;
    // Widget pixels whose look changed since they were last painted.
    QRegion changed_;
    double composedRatio_ = 0;  // device pixels per widget pixel in composed_
    QRegion composedFresh_;
    // The look last handed to the paint: a change repaints where the next look differs from it.
    DesktopLook shownLook_;
    bool lookPending_ = false;
    std::function<void()> previousOnChange_;
    DesktopViewport viewport_;
    std::unique_ptr<OwnWindowHost> ownWindows_;

    // Where each panel was last painted: a change repaints there as well as where it is now.
    std::map<const QtPanel*, QRect> panelAreas_;
    std::map<std::string, PanelPainter> panelPainters_;

    uint64_t heldFlags_ = 0;
    std::optional<QRectF> textInputCaret_;  // the caret the input methods were last told of
    QtPanel* hoverPanel_ = nullptr;
    QtPanel* lastMouseTarget_ = nullptr;  // the panel the last injected event reached
    // The own window that took the last press: it keeps the drags and the release, as the window server
    // captures the mouse for the window under a press.
    std::optional<uint32_t> capturedOwnWindow_;
};

}  // namespace qv::qt
