// The desktop window's scene: the look it compares, and what a paint draws, read from the desktop, the
// panels and the painter's caches once on the main thread.

#include "platform/sim/host/desktop_scene.h"

#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/sim/host/desktop_viewport.h"
#include "platform/sim/host/own_window_host.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/screens.h"
#include "platform/sim/sim_desktop.h"
#include "platform/kit/text_metrics.h"
#include "platform/workspace.h"

namespace qv::qt {

namespace {

using namespace window_chrome;

// How far a panel's drawing may reach beyond its frame (points): its shadow's blur and drop, and the
// softest edges the program's panels draw around themselves. A change of a panel repaints this much
// around it, and the panel draws no further.
constexpr double kPanelShadow = 30;
// How far beyond the widget's edges painting reaches (points): past every shadow, title bar and outline,
// so that where a huge window is cut off nothing of it shows.
constexpr double kPaintableBand = 64;
static_assert(kPaintableBand > sim::kTitleBarHeight + kShadowTop + kShadowBottom + kWindowRadius);
static_assert(kPaintableBand > kShadowLeft + kShadowRight + kWindowRadius && kPaintableBand > 2 * kPanelShadow);

double menuBarHeight(const Screen& s) { return std::max(0.0, s.frame.maxY() - s.visibleFrame.maxY()); }

Rect grown(const Rect& r, double left, double top, double right, double bottom) {
    const Rect s = r.standardized();
    return Rect(s.minX() - left, s.minY() - top, s.width() + left + right, s.height() + top + bottom);
}

QRectF toQRectF(const Rect& r) { return QRectF(r.origin.x, r.origin.y, r.width(), r.height()); }

// A rectangle of widget coordinates with its edges rounded to whole pixels: neighbours that share an edge
// still share it.
QRect snappedEdges(const QRectF& r) {
    const int left = static_cast<int>(std::lround(r.left())), top = static_cast<int>(std::lround(r.top()));
    const int right = static_cast<int>(std::lround(r.right())), bottom = static_cast<int>(std::lround(r.bottom()));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// A text shortened with an ellipsis to a width, by the text service (which keeps every answer).
QString elided(const std::string& text, const TextFont& font, double width) {
    return QString::fromStdString(textMetrics().elide(text, font, width).text);
}

// The whole pixels inside a rectangle of widget coordinates, a pixel in from its edges.
QRect inside(const QRectF& r) {
    const int left = static_cast<int>(std::ceil(r.left())) + 1, top = static_cast<int>(std::ceil(r.top())) + 1;
    const int right = static_cast<int>(std::floor(r.right())) - 1,
              bottom = static_cast<int>(std::floor(r.bottom())) - 1;
    if (right <= left || bottom <= top) return {};
    return QRect(left, top, right - left, bottom - top);
}

// The whole device pixels inside a rectangle of widget pixels.
QRect devicePixelsInside(const QRect& r, double ratio) {
    const int left = static_cast<int>(std::ceil(r.left() * ratio)), top = static_cast<int>(std::ceil(r.top() * ratio));
    const int right = static_cast<int>(std::floor((r.right() + 1) * ratio));
    const int bottom = static_cast<int>(std::floor((r.bottom() + 1) * ratio));
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

}  // namespace

DesktopSceneReader::DesktopSceneReader(const QWidget& widget, sim::SimDesktop& desktop, const DesktopViewport& viewport,
                                       const OwnWindowHost& ownWindows)
    : widget_(widget), desktop_(desktop), viewport_(viewport), ownWindows_(ownWindows) {}

// ------------------------------------------------------------------------------------ what a window may touch

bool DesktopSceneReader::isDrawn(const sim::WindowState& w) { return w.onScreen && !w.minimized && !w.hidden; }

bool DesktopSceneReader::showsFocused(const sim::WindowState& w, std::optional<int32_t> frontPid) {
    return w.focused && frontPid && *frontPid == w.pid;
}

uint32_t DesktopSceneReader::bodyColour(const sim::WindowState& w) const {
    uint32_t body = w.color;
    if (!body)
        if (auto app = desktop_.workspace().application(w.pid)) body = app->iconColor;
    return body ? body : 0xFF808080;
}

Rect DesktopSceneReader::paintable(const Rect& ax) const {
    const Point topLeft = viewport_.widgetToAX(QPointF(0, 0));
    const Point bottomRight = viewport_.widgetToAX(QPointF(widget_.width(), widget_.height()));
    const Rect shown = grown(Rect(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y),
                             kPaintableBand, kPaintableBand, kPaintableBand, kPaintableBand);
    return ax.standardized().intersection(shown);
}

QRect DesktopSceneReader::paintedArea(const Rect& ax) const {
    const Rect bounded = paintable(ax);
    if (bounded.isNull()) return {};
    // Rounded out, and a pixel more for the edges' smoothing and the shadows' placing on whole pixels.
    return viewport_.axRectToWidget(bounded).toAlignedRect().adjusted(-2, -2, 2, 2);
}

QRect DesktopSceneReader::panelArea(const QtPanel& panel) const {
    if (!panel.isVisible() || panel.alpha() <= 0) return {};
    return paintedArea(
        grown(viewport_.screenToAXRect(panel.frame()), kPanelShadow, kPanelShadow, kPanelShadow, kPanelShadow));
}

// ------------------------------------------------------------------------------------------------- the look

DesktopLook DesktopSceneReader::look(bool dark) const {
    DesktopLook out;
    std::string& rest = out.rest;
    auto add = [&rest](std::initializer_list<double> values) {
        for (double v : values) rest += std::to_string(v) + ' ';
        rest += '\n';
    };
    add({static_cast<double>(widget_.width()), static_cast<double>(widget_.height()), viewport_.scale(),
         viewport_.offset().x(), viewport_.offset().y()});
    rest += dark ? "dark\n" : "light\n";
    for (const ScreenRef& s : desktop_.screens().screens()) {
        add({s->frame.origin.x, s->frame.origin.y, s->frame.width(), s->frame.height(), menuBarHeight(*s)});
        rest += s->localizedName + '\n';
        if (const double bar = menuBarHeight(*s); bar > 0) {
            const Rect r = viewport_.screenToAXRect(s->frame);
            out.menuBars.push_back(paintedArea(Rect(r.origin.x, r.origin.y, r.width(), bar)));
        }
    }
    if (const auto front = desktop_.frontmostPid())
        if (auto app = desktop_.workspace().application(*front)) out.menuBarTitle = app->localizedName.value_or("");
    for (const sim::Dock& dock : desktop_.docks()) {
        add({dock.frame.origin.x, dock.frame.origin.y, dock.frame.width(), dock.frame.height(), dock.thickness});
        for (const sim::DockTile& tile : dock.tiles)
            add({tile.frame.origin.x, tile.frame.origin.y, tile.frame.width(), tile.frame.height(),
                 static_cast<double>(tile.iconColor)});
    }

    const std::vector<sim::WindowState> windows = desktop_.describeWindows();  // front to back
    const std::vector<QtPanel*> shown = ownWindows_.shownPanels();
    const auto frontPid = desktop_.frontmostPid();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const sim::WindowState& w = *it;
        WindowLook l;
        l.number = w.number;
        l.drawn = isDrawn(w);
        if (l.drawn) {
            l.painted = paintedArea(grown(paintable(w.frame), kShadowLeft, kShadowTop, kShadowRight, kShadowBottom));
            l.body = bodyColour(w);
            l.focused = showsFocused(w, frontPid);
            l.title = w.title;
            l.appName = w.appName;
        }
        for (const QtPanel* panel : shown)
            if (panel->orderedBelow() == w.number)
                l.panelsBelow.push_back(paintedArea(grown(viewport_.screenToAXRect(panel->frame()), kPanelShadow,
                                                          kPanelShadow, kPanelShadow, kPanelShadow)));
        out.windows.push_back(std::move(l));
    }
    return out;
}

// ------------------------------------------------------------------------------------------------ the scene

DesktopScene DesktopSceneReader::makeScene(double ratio, bool dark, DesktopPainter& painter) const {
    DesktopScene scene;
    placeView(scene, ratio, dark);
    if (scene.noScreens) return scene;
    const std::vector<sim::WindowState> windows = desktop_.describeWindows();  // front to back
    painter.prepareCaches(desktop_.screens().screens().size(), windows.size());
    addScreens(scene, painter);
    addMenuBarsAndDocks(scene);
    const PanelsBelow below = addPanels(scene);
    addWindows(scene, windows, below, painter);
    return scene;
}

void DesktopSceneReader::placeView(DesktopScene& scene, double ratio, bool dark) const {
    scene.ratio = ratio;
    scene.dark = dark;
    scene.widget = widget_.rect();
    const Rect bounds = viewport_.desktopBounds();
    scene.noScreens = bounds.isNull();
    if (scene.noScreens) return;
    scene.offset = viewport_.offset();
    scene.scale = viewport_.scale();
    scene.origin = QPointF(bounds.origin.x, bounds.origin.y);
    scene.toWidget = QTransform()
                         .translate(scene.offset.x(), scene.offset.y())
                         .scale(scene.scale, scene.scale)
                         .translate(-bounds.origin.x, -bounds.origin.y);
    scene.deviceScale = scene.scale * ratio;
}

void DesktopSceneReader::addScreens(DesktopScene& scene, DesktopPainter& painter) const {
    const double ratio = scene.ratio;
    for (const ScreenRef& s : desktop_.screens().screens()) {
        DesktopScene::ScreenPart part;
        const Rect ax = viewport_.screenToAXRect(s->frame);
        // At whole widget pixels, where the wallpapers are copied one to one. Only the screens show
        // anything: windows straddling a gap between displays are cut there.
        part.pixels = snappedEdges(viewport_.axRectToWidget(ax));
        part.ax = toQRectF(ax);
        part.name = QString::fromStdString(s->localizedName);
        part.menuBar = menuBarHeight(*s);
        part.wallpaper = &painter.wallpaper(QSize(static_cast<int>(std::lround(part.pixels.width() * ratio)),
                                                  static_cast<int>(std::lround(part.pixels.height() * ratio))),
                                            ratio);
        scene.screensArea += part.pixels;
        scene.screens.push_back(std::move(part));
    }
}

void DesktopSceneReader::addMenuBarsAndDocks(DesktopScene& scene) const {
    if (const auto front = desktop_.frontmostPid())
        if (auto app = desktop_.workspace().application(*front))
            scene.appName = QString::fromStdString(app->localizedName.value_or(""));
    scene.docks = desktop_.docks();
    const std::vector<QtStatusItem*>& statusItems = ownWindows_.statusItems();
    for (size_t i = 0; i < statusItems.size(); ++i) {
        const Rect r = viewport_.screenToAXRect(ownWindows_.statusItemFrame(static_cast<int>(i)));
        scene.statusItems.push_back({toQRectF(r), statusItems[i]->isHighlighted(), statusItems[i]->icon()});
    }
}

DesktopSceneReader::PanelsBelow DesktopSceneReader::addPanels(DesktopScene& scene) const {
    // Back to front: those ordered just below a window are drawn with it, the rest above the windows.
    const std::vector<QtPanel*> shown = ownWindows_.shownPanels();
    PanelsBelow below;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const QtPanel* panel = *it;
        const DesktopScene::PanelPart part{panel, panelArea(*panel),
                                           toQRectF(viewport_.screenToAXRect(panel->frame()))};
        if (panel->orderedBelow() && desktop_.window(panel->orderedBelow()))
            below[panel->orderedBelow()].push_back(part);
        else (panel->level() >= kMenuBarLevel ? scene.panelsAboveMenuBar : scene.panelsBelowMenuBar).push_back(part);
    }
    return below;
}

void DesktopSceneReader::addWindows(DesktopScene& scene, const std::vector<sim::WindowState>& windows,
                                    const PanelsBelow& below, DesktopPainter& painter) const {
    scene.windows.resize(windows.size());
    Cover cover;
    const auto front = desktop_.frontmostPid();
    for (size_t k = 0; k < windows.size(); ++k) {
        const sim::WindowState& w = windows[k];
        DesktopScene::WindowPart& part = scene.windows[windows.size() - 1 - k];
        if (const auto it = below.find(w.number); it != below.end()) part.panelsBelow = it->second;
        addWindow(scene, w, front, part, cover, painter);
    }
    scene.opaque = cover.widget;
}

void DesktopSceneReader::addWindow(DesktopScene& scene, const sim::WindowState& w, std::optional<int32_t> frontPid,
                                   DesktopScene::WindowPart& part, Cover& cover, DesktopPainter& painter) const {
    if (!isDrawn(w)) return;
    // Only the part that can show is drawn; the texts keep their places on the whole window.
    const Rect shownFrame = paintable(w.frame);
    if (shownFrame.isNull()) return;
    const double ratio = scene.ratio;
    part.drawn = true;
    const QRectF frame = toQRectF(shownFrame);
    part.frame = frame;
    part.painted = scene.toWidget.mapRect(frame.adjusted(-kShadowLeft, -kShadowTop, kShadowRight, kShadowBottom));
    if (QRegion(part.painted.toAlignedRect().adjusted(-1, -1, 1, 1)).subtracted(cover.widget).isEmpty()) {
        part.hidden = true;
        return;
    }
    part.focused = showsFocused(w, frontPid);
    part.body = bodyColour(w);
    const bool opaque = qAlpha(part.body) == 255;
    const QPoint shadowAt(static_cast<int>(std::lround(part.painted.left() * ratio)),
                          static_cast<int>(std::lround(part.painted.top() * ratio)));
    // The shadow shows only around the window: an opaque body covers its centre, which is not drawn.
    DesktopPainter::addPieces(painter.windowShadow(frame.size(), part.focused, scene.deviceScale, ratio), shadowAt,
                              !opaque, std::nullopt, cover.device, part.pieces);
    const QTransform toDevicePixels = scene.toWidget * QTransform::fromScale(ratio, ratio);
    QPoint faceAt;
    const DesktopPainter::NineParts face = painter.windowFace(toDevicePixels.mapRect(frame), part.focused, scene.dark,
                                                              part.body, scene.deviceScale, ratio, faceAt);
    DesktopPainter::addPieces(face, faceAt, true, QRgb(part.body), cover.device, part.pieces);
    addWindowTexts(scene, w, cover.widget, part);
    if (opaque) {
        // Inside the rounded corners, a pixel in from the smoothed edges.
        const QRectF body = scene.toWidget.mapRect(frame);
        const double r = kWindowRadius * scene.scale;
        for (const QRect& inner : {inside(body.adjusted(0, r, 0, -r)), inside(body.adjusted(r, 0, -r, 0))}) {
            cover.widget += inner;
            cover.device += devicePixelsInside(inner, ratio);
        }
    }
}

void DesktopSceneReader::addWindowTexts(const DesktopScene& scene, const sim::WindowState& w, const QRegion& covered,
                                        DesktopScene::WindowPart& part) const {
    const QRectF& frame = part.frame;
    // A text is centred on the whole window's title bar or body. Its centre is at most the drawn part's
    // size away from that part, or none of it reaches it; it is drawn in a box around that centre that
    // reaches past every edge of the drawn part, which shows all of the text that can show.
    const auto textBox = [&frame](const QRectF& onWhole) -> std::optional<QRectF> {
        const double fw = frame.width(), fh = frame.height();
        if (!frame.adjusted(-fw, -fh, fw, fh).contains(onWhole.center())) return std::nullopt;
        QRectF box(0, 0, std::min(onWhole.width(), 4 * fw), std::min(onWhole.height(), 4 * fh));
        box.moveCenter(onWhole.center());
        return box;
    };
    const QRectF wholeFrame = toQRectF(w.frame.standardized());
    const QRectF wholeTitle(wholeFrame.left(), wholeFrame.top(), wholeFrame.width(),
                            std::min(sim::kTitleBarHeight, wholeFrame.height()));
    // A text wholly beneath opaque windows above is not drawn.
    const auto shows = [&](const QRectF& box) {
        return !QRegion(scene.toWidget.mapRect(frame.intersected(box)).toAlignedRect()).subtracted(covered).isEmpty();
    };
    if ((part.titleBox = textBox(wholeTitle.adjusted(76, 0, -12, 0))) && shows(*part.titleBox))
        part.title = elided(w.title, titleFont(part.focused), part.titleBox->width());
    else part.titleBox.reset();
    // The application's name on its window body.
    const QRectF wholeContent = wholeFrame.adjusted(0, sim::kTitleBarHeight, 0, 0);
    if (wholeContent.height() > 30 && (part.nameBox = textBox(wholeContent)) && shows(*part.nameBox))
        part.name = elided(w.appName, kNameFont, part.nameBox->width() - 8);
    else part.nameBox.reset();
}

}  // namespace qv::qt
