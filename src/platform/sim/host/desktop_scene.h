#pragma once
// The desktop window's scene building: what the window shows, read on the main thread from the simulated
// desktop, the program's own windows and the viewport. It makes the look a change is compared by
// (desktop_look.h) and the scene a paint draws (DesktopScene, desktop_painter.h: the screens, the menu bars'
// status items, the panels by where they are ordered, each window's shadow and face as pieces of the
// painter's small images with what opaque windows above cover left out, and the elided title texts), and
// says which widget pixels a window's or a panel's drawing may touch.

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/sim/host/desktop_look.h"
#include "platform/sim/host/desktop_painter.h"

class QWidget;

namespace qv::sim {
class SimDesktop;
struct WindowState;
}  // namespace qv::sim

namespace qv::qt {

class DesktopViewport;
class OwnWindowHost;
class QtPanel;

class DesktopSceneReader {
public:
    // The menu bar's level: panels below it are covered by the menu bar, panels at or above it are not.
    static constexpr int kMenuBarLevel = 24;

    // `widget`: the desktop window, whose size bounds what is drawn. All four must outlive the reader.
    DesktopSceneReader(const QWidget& widget, sim::SimDesktop& desktop, const DesktopViewport& viewport,
                       const OwnWindowHost& ownWindows);

    // What the window shows now, as far as it decides its pixels (see damagedArea); `dark`: the system's
    // appearance it shows.
    DesktopLook look(bool dark) const;
    // What a paint for a device of `ratio` device pixels per widget pixel draws, its images taken from
    // `painter`'s caches.
    DesktopScene makeScene(double ratio, bool dark, DesktopPainter& painter) const;

    // The widget pixels a drawing of the rectangle `ax` (accessibility coordinates) may touch.
    QRect paintedArea(const Rect& ax) const;
    // The widget pixels a shown panel and its shadow may touch (empty when it shows nothing).
    QRect panelArea(const QtPanel& panel) const;

private:
    // Panels ordered just below a window, by that window's number, back to front.
    using PanelsBelow = std::map<uint32_t, std::vector<DesktopScene::PanelPart>>;
    // Front to back, the widget pixels the opaque bodies above cover wholly, and the device pixels.
    struct Cover {
        QRegion widget, device;
    };

    // The part of `ax` (accessibility coordinates) that painting deals with: what the widget shows, and a
    // band around it wider than a shadow or a title bar, so that every edge cut off lies where nothing
    // shows. A script may make a window of any size; pixels are counted in int and images are made whole.
    // A null rectangle when none of it comes near the widget.
    Rect paintable(const Rect& ax) const;
    static bool isDrawn(const sim::WindowState& w);
    static bool showsFocused(const sim::WindowState& w, std::optional<int32_t> frontPid);
    uint32_t bodyColour(const sim::WindowState& w) const;

    // The steps of a scene.
    void placeView(DesktopScene& scene, double ratio, bool dark) const;
    void addScreens(DesktopScene& scene, DesktopPainter& painter) const;
    void addMenuBarsAndDocks(DesktopScene& scene) const;
    // The panels above the windows, below or above the menu bar by their level; returns those ordered just
    // below a window, which are drawn with it.
    PanelsBelow addPanels(DesktopScene& scene) const;
    // The windows back to front, each left out where the opaque bodies of those above cover it.
    void addWindows(DesktopScene& scene, const std::vector<sim::WindowState>& windows, const PanelsBelow& below,
                    DesktopPainter& painter) const;
    // One window under `cover`; its body, if opaque, then covers what lies below it.
    void addWindow(DesktopScene& scene, const sim::WindowState& w, std::optional<int32_t> frontPid,
                   DesktopScene::WindowPart& part, Cover& cover, DesktopPainter& painter) const;
    // The window's title and its application's name, where any of them can show.
    void addWindowTexts(const DesktopScene& scene, const sim::WindowState& w, const QRegion& covered,
                        DesktopScene::WindowPart& part) const;

    const QWidget& widget_;
    sim::SimDesktop& desktop_;
    const DesktopViewport& viewport_;
    const OwnWindowHost& ownWindows_;
};

}  // namespace qv::qt
