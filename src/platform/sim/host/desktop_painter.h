#pragma once
// The desktop painter: draws a scene of the simulated desktop onto a device. The desktop window reads the scene on
// the main thread (DesktopSceneReader, desktop_scene.h: the model, the panels, the caches' images, the elided
// texts, each window's shadow and face as pieces of small nine-part images); the painter reads nothing else, so it
// may draw a large stale part in horizontal bands on threads of Qt's pool. It owns the picture it keeps of what it
// drew (a repaint where nothing changed is a copy of it) and the caches a scene takes its images from: the
// wallpapers, the window shadows and faces.

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/panels.h"
#include "platform/sim/sim_desktop.h"
#include "platform/kit/text_metrics.h"

namespace qv::qt {

class QtPanel;

// What the scene and the painter both keep to of the simulated desktop's windows.
namespace window_chrome {
// How far the shadow's layers reach beyond the window's frame (points).
inline constexpr double kShadowLeft = 8, kShadowTop = 2, kShadowRight = 8, kShadowBottom = 12;
inline constexpr double kWindowRadius = 10;
// The window texts' fonts.
inline TextFont titleFont(bool focused) { return TextFont{13, focused ? 600 : 500, false}; }
inline const TextFont kNameFont{22, 600, false};
}  // namespace window_chrome

// Everything a paint draws, gathered on the thread that owns the desktop and the program's panels before
// any drawing starts: the drawing reads only this and the images the painter's caches made for it, so
// several threads may draw parts of one picture at once.
struct DesktopScene {
    // A piece of a window's shadow or face: part of an image copied (or stretched) onto device pixels, or
    // a plain fill of a colour where there is no image.
    struct Piece {
        const QImage* image = nullptr;
        QRect source;  // in the image
        QRect target;  // device pixels of the whole widget
        QRgb fill = 0;
    };
    struct ScreenPart {
        QRect pixels;  // widget pixels, whole
        QRectF ax;     // points
        QString name;
        double menuBar = 0;
        const QImage* wallpaper = nullptr;
    };
    struct PanelPart {
        const QtPanel* panel = nullptr;
        QRect area;  // widget pixels it and its shadow may touch
        QRectF ax;   // its frame in points
    };
    struct WindowPart {
        bool drawn = false;
        // Wholly beneath opaque windows above it: nothing of it can show.
        bool hidden = false;
        QRectF frame;    // the part of the window painting deals with (points)
        QRectF painted;  // its shadow's frame in widget coordinates
        bool focused = false;
        uint32_t body = 0;
        // The shadow's pieces, then the face's, back to front; those opaque windows above cover wholly are
        // left out, and the body's middle only where they do not cover it.
        std::vector<Piece> pieces;
        std::optional<QRectF> titleBox, nameBox;
        QString title, name;
        std::vector<PanelPart> panelsBelow;  // panels ordered just below it, back to front
    };
    struct StatusPart {
        QRectF button;
        bool highlighted = false;
        StatusIcon icon{};
    };

    double ratio = 1;        // device pixels per widget pixel
    double deviceScale = 1;  // device pixels per point
    bool dark = false;       // the system's appearance
    QRect widget;
    bool noScreens = true;
    QPointF offset;
    double scale = 1;
    QPointF origin;
    QTransform toWidget;  // points to widget coordinates, as the painter's transform
    std::vector<ScreenPart> screens;
    QRegion screensArea;
    // Widget pixels opaque window bodies cover wholly: the wallpaper is not drawn there.
    QRegion opaque;
    QString appName;
    std::vector<sim::Dock> docks;
    std::vector<WindowPart> windows;                                // back to front
    std::vector<PanelPart> panelsBelowMenuBar, panelsAboveMenuBar;  // back to front
    std::vector<StatusPart> statusItems;
};

class DesktopPainter {
public:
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
    // Makes the scene for a device of this many device pixels per widget pixel.
    using SceneMaker = std::function<DesktopScene(double ratio)>;

    // --- the caches a scene takes its images from (only on the thread that makes scenes)
    // Starts the caches afresh where a scene of this many screens and windows would overfill them: before
    // the scene takes images from them, never while one holds them.
    void prepareCaches(size_t screens, size_t windows);
    // A screen's wallpaper at the device pixels it is shown at: a gradient worked out per pixel once, then
    // copied each frame.
    const QImage& wallpaper(const QSize& pixels, double ratio);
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
    // The pieces of a picture in nine parts with its top left at a device pixel, onto `out`: all but those
    // `covered` (device pixels) hides wholly. The centre is left out without `centre`; with `fill` it is
    // that colour, filled only where not covered.
    static void addPieces(const NineParts& parts, QPoint at, bool centre, std::optional<QRgb> fill,
                          const QRegion& covered, std::vector<DesktopScene::Piece>& out);

    // --- painting
    // Paints `dirty` of a widget of `size` (widget pixels): copies of the kept picture where it is fresh,
    // the desktop drawn from a scene `makeScene` makes where it is not.
    void paint(QPainter& p, const QRegion& dirty, const QSize& size, const SceneMaker& makeScene);
    // What the widget draws there changed: the kept picture is stale there.
    void damage(const QRegion& area);
    // Everything changed (a new size): nothing kept is fresh.
    void startAfresh(const QRect& whole);

    // What each band drew in the last repaint drawn afresh (widget pixels), one region a band; one band
    // when it was drawn on the calling thread alone.
    const std::vector<QRegion>& lastPaintBands() const { return lastPaintBands_; }
    // Whether that repaint went straight to the device, leaving the kept picture as it was.
    bool lastPaintWasDirect() const { return lastPaintDirect_; }
    // The most threads a large repaint of the kept picture is spread over; 1 draws on the calling thread
    // alone. Set for the whole program.
    static void setPaintThreads(int threads);
    static int paintThreads();

private:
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
    bool paintStale(const std::vector<QRect>& parts, const DesktopScene& scene, const RowCopies* device,
                    const RowCopies* copies, const QRect& copied);
    // Draws the desktop where `dirty` says, on whatever device the painter has.
    void paintDesktop(QPainter& p, const QRegion& dirty, const SceneMaker& makeScene);
    // The same from a scene; reads nothing but the scene.
    void paintDesktop(QPainter& p, const QRegion& dirty, const DesktopScene& scene) const;
    void paintScreens(QPainter& p, const DesktopScene& scene, const QRegion& dirty) const;
    void paintMenuBars(QPainter& p, const DesktopScene& scene) const;
    void paintDocks(QPainter& p, const DesktopScene& scene) const;
    void paintWindows(QPainter& p, const DesktopScene& scene, const QRegion& screensArea, const QRegion& dirty) const;
    void paintPanels(QPainter& p, const DesktopScene& scene, bool aboveMenuBar, const QRegion& dirty) const;
    // Only on the thread that owns the panels: their drawings are cached, and their views paint them.
    void paintPanel(QPainter& p, const QtPanel& panel, const QRect& area, const QRectF& ax, const QRegion& dirty) const;
    void paintStatusItems(QPainter& p, const DesktopScene& scene) const;

    std::map<std::tuple<int64_t, int64_t, bool, int64_t, int64_t>, QImage> shadows_;
    std::map<std::tuple<int64_t, int64_t, int64_t, int64_t, bool, bool, uint32_t, int64_t, int64_t>, QImage> faces_;
    std::map<std::tuple<int, int, int64_t>, QImage> wallpapers_;
    // What the window draws (never the views it hosts), at the device pixels it was last painted at, and
    // the part of it that is still what the window would draw there now.
    QImage composed_;
    double composedRatio_ = 0;  // device pixels per widget pixel in composed_
    QRegion composedFresh_;
    // Widget pixels whose look changed since they were last painted.
    QRegion changed_;
    std::vector<QRegion> lastPaintBands_;
    bool lastPaintDirect_ = false;
};

}  // namespace qv::qt
