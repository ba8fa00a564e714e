#include "platform/x11/host/top_level_windows.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QTransform>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/display_list_changes.h"
#include "platform/qt/display_list_painter.h"
#include "platform/keyboard_layout.h"
#include "platform/own_window_system.h"
#include "platform/qt/key_mapping.h"
#include "platform/x11/host/native_events.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/toolkit_pixels.h"
#include "platform/qt/wheel_scroll.h"
#include "platform/screens.h"

namespace qv::qt {

// ------------------------------------------------------------------------------------------- panels

namespace {

// Whether a window of the program has the keyboard. The toolkit goes on naming a window it hid as the
// focus window until the window system's word that the focus went elsewhere arrives, and then waits a
// moment more for a focus that may follow; a hidden window has no keyboard.
bool hasKeyboard() {
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus && focus->isVisible();
}

int64_t buttonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return 0;
        case Qt::RightButton: return 1;
        case Qt::MiddleButton: return 2;
        default: return 3;
    }
}

// The platform's event of a key the program's window received: the key's own character, and for a key
// down the text it types on the user's layout with its modifiers (what a name field takes). Where the pointer
// is the desktop tells as it takes the key in: the toolkit would ask the X server for each key.
Event keyEvent(const QKeyEvent& e, uint32_t windowNumber) {
    Event event;
    event.windowNumber = windowNumber;
    event.isRepeat = e.isAutoRepeat();
    const bool press = e.type() == QEvent::KeyPress;
    if (const uint64_t bit = eventFlagForModifierKey(e.key())) {
        event.type = EventType::flagsChanged;
        const uint64_t others = eventFlagsForModifiers(e.modifiers()) & ~bit;
        event.flags = press ? others | bit : others;
        return event;
    }
    event.type = press ? EventType::keyDown : EventType::keyUp;
    event.flags = eventFlagsForModifiers(e.modifiers());
    event.keyCode = keyCodeForKeyEvent(e).value_or(0xFFFF);
    event.charactersIgnoringModifiers = charactersIgnoringModifiers(e, event.keyCode);
    const QString text = e.text();
    if (press && !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F)
        event.characters = text.toStdString();
    return event;
}

// Frames of other windows in the screen's device pixels, each widened to the whole pixels it touches.
std::vector<QRect> devicePixelRects(const std::vector<Rect>& frames) {
    std::vector<QRect> pixels;
    for (const Rect& f : frames) pixels.push_back(wholePixels(f, PixelRounding::outward));
    return pixels;
}

// `origin`: where the window shows (device pixels): where the program put it, or the window manager moved it
// since. The toolkit learns where a managed window went only from the window manager, which need not tell it
// when the window lands where it asked.
// `ratio`: the window's device pixels to the toolkit's one.
Event mouseEvent(const QMouseEvent& e, uint32_t windowNumber, QPoint origin, double ratio) {
    Event event;
    event.location = Point{origin.x() + e.position().x() * ratio, origin.y() + e.position().y() * ratio};
    event.windowNumber = windowNumber;
    event.flags = eventFlagsForModifiers(e.modifiers());
    event.buttonNumber = buttonNumber(e.button());
    const bool down = e.type() != QEvent::MouseButtonRelease;
    event.clickState = e.type() == QEvent::MouseButtonDblClick ? 2 : 1;
    switch (event.buttonNumber) {
        case 0: event.type = down ? EventType::leftMouseDown : EventType::leftMouseUp; break;
        case 1: event.type = down ? EventType::rightMouseDown : EventType::rightMouseUp; break;
        default: event.type = down ? EventType::otherMouseDown : EventType::otherMouseUp; break;
    }
    return event;
}

}  // namespace

class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(TopLevelPanel& panel)
        : panel_(&panel),
          // A panel that draws itself shows its controls in the window's one accessible child.
          accessibility_(
              this,
              [this] {
                  return panel_ && panel_->accessibleElements ? inOnePane(panel_->accessibleElements())
                                                              : std::vector<AccessibleNode>{};
              },
              QAccessible::Window,
              // Its content's points at the panel's scale, in the units that span the pixels it was placed on.
              [this](const Rect& frame) {
                  const double s = (panel_ ? panel_->pixelsPerContentPoint() : 1.0) / pixelsPerUnit(*this);
                  return QRectF(frame.minX() * s, frame.minY() * s, frame.width() * s, frame.height() * s);
              }) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating, panel.style().nonActivating);
        setMouseTracking(true);
        // The window itself holds the keyboard unless a control in it takes it.
        setFocusPolicy(Qt::StrongFocus);
        if (!panel.style().title.empty()) setWindowTitle(QString::fromStdString(panel.style().title));
        setFlags();
    }
    void detach() { panel_ = nullptr; }
    void placeAgain() {
        if (panel_) panel_->placeAgain();
    }
    void setVisible(bool visible) override {
        if (visible && !isVisible()) nameOuterCornerAtMap(*this);
        QWidget::setVisible(visible);
    }
    // The content changed: a field that took or lost the keyboard turns the input methods on or off, and
    // a moved caret moves their candidate window.
    void refreshTextInput() {
        const bool edited = textInputCaret_.has_value();
        followEditedCaret(*this, textInputCaret_, editedTextCaret());
        if (edited != textInputCaret_.has_value() && panel_ && panel_->factory()) panel_->factory()->followTypedKeys();
    }
    // A field it draws takes typed text.
    bool editsText() const { return textInputCaret_.has_value(); }
    // Its content changed in these places (its content's points): only they are painted and sent again.
    void repaintContent(const std::vector<QRectF>& areas) {
        const double toWidget = 1 / toContent();
        QRegion region;
        for (const QRectF& a : areas)
            region += wholePixels(QRectF(a.topLeft() * toWidget, a.size() * toWidget), PixelRounding::outward);
        region &= rect();
        if (region.isEmpty()) return;
        // Where it is shaped, the change may draw outside its shape (a card that grows).
        if (shapedNow()) shapeStale_ += region;
        update(region);
    }
    // What it draws follows its view's every change, a field's included: a screen reader hears of those.
    void announceFieldChanges() { accessibility_.announceChanges(); }
    void announceFieldEdit(const FieldEdit& edit) { accessibility_.announceFieldEdit(edit); }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        return editedCaretQuery(query, editedTextCaret()).value_or(QWidget::inputMethodQuery(query));
    }
    // What waits for the window to be on the screen: ordering below another program's window (its
    // number), taking the keyboard grab.
    uint32_t orderBelowWhenExposed = 0;
    // Shown anew for a panel that leaves out windows that never take the keyboard: they are watched for once
    // the window is on the screen.
    bool watchKeyboardsWhenExposed = false;
    // Where such windows lie over it, in the screen's device pixels: left out of its shape.
    void leaveOut(std::vector<QRect> pixels) {
        if (pixels == leftOut_) return;
        leftOut_ = std::move(pixels);
        refreshShape();
        tellLeftOut();
    }
    // Where the program's own window it lies below draws, in the screen's device pixels: left out of its shape
    // too (see TopLevelPanelFactory::orderBelow).
    void leaveOutOwnOver(std::vector<QRect> pixels) {
        if (pixels == ownOver_) return;
        ownOver_ = std::move(pixels);
        refreshShape();
    }
    // Where it draws at least half opaque now, but for its rim, in the screen's device pixels. A window left out
    // there would show the bare screen through the rim's soft edge, which at a scale is finer than the units
    // the window's shape counts (dark specks along the picker's ring at twice the scale); kept, it blends.
    // Drawn again to read it: see TopLevelPanel::drawnPixels.
    std::vector<QRect> drawnPixels() {
        std::vector<QRect> pixels;
        if (!panel_) return pixels;
        const QRegion drawn = drawnRegion(drawnImage());
        const QRegion within =
            drawn & drawn.translated(1, 0) & drawn.translated(-1, 0) & drawn.translated(0, 1) & drawn.translated(0, -1);
        for (const QRect& r : within) pixels.push_back(devicePixelsOf(*this, QRectF(r)));
        return pixels;
    }
    // Whether a point of the screen's device pixels lies in what it leaves out: a press there is the other
    // window's.
    bool leavesOut(QPoint pixels) const {
        return std::ranges::any_of(leftOut_, [&](const QRect& r) { return r.contains(pixels); });
    }
    bool grabWhenExposed = false;
    // The window (its number) that leaves out what is stacked over the window it lies below.
    uint32_t coverWatched = 0;
    // As the window manager tells it (device pixels): the panel's frame too, where the user moved it so.
    void shownByManagerAt(const Rect& pixels) {
        QPointer<PanelWindow> alive(this);
        if (panel_) panel_->shownByManagerAt(pixels);
        if (alive) shownAt(wholePixels(pixels, PixelRounding::inward));
    }
    // The window manager moved or sized the window (`pixels`: where it shows now, in the screen's device
    // pixels), on its own or as the program asked: what the window tells of itself and its controls, and
    // what it leaves out, are counted from there.
    void shownAt(const QRect& pixels) {
        setPlacedPixels(*this, pixels);
        if (!leftOut_.empty() || !ownOver_.empty()) refreshShape();
        tellLeftOut();
        if (panel_ && panel_->factory()) panel_->factory()->drewAnew(*panel_);
    }
    // A window of its own anew, shown again if it was: the same widget, geometry and content.
    void remake() {
        const bool shown = isVisible();
        hide();
        destroy(true, true);
        if (shown) show();
    }
    // Without a compositing manager the X server shows a window's clear pixels as black: a panel that
    // takes the keyboard (the picker's disc, the rounded settings panel and tour) or a preview over a screen
    // is then shaped to the pixels it draws at least half opaque, which leaves out its soft shadow and the
    // clear margins around it (and lets clicks there through to the window below). With a compositing
    // manager it is whole again, so its soft edges and shadow blend.
    bool shapedWithoutCompositor() const { return panel_ && (panel_->style().canBecomeKey || panel_->coversScreen()); }
    // Shaped to what it draws now: such a panel where nothing composites.
    bool shapedNow() const {
        return shapedWithoutCompositor() && panel_->factory() && !panel_->factory()->composited();
    }
    void refreshShape() {
        shapePending_ = false;
        shapeStale_ = QRegion();
        outlinePainted_ = QRegion();
        outlineRead_ = QRegion();
        shapeWhole_ = false;
        if (!panel_) return;
        const QRegion leftOut = leftOutRegion();
        if (!shapedWithoutCompositor() || !panel_->factory() || panel_->factory()->composited()) {
            // Whole, but for what it leaves out. All of it left out, the shape holds none of the window: an empty
            // shape would be none at all, the whole window.
            QRegion shape = leftOut.isEmpty() ? QRegion() : QRegion(rect()) - leftOut;
            if (!leftOut.isEmpty() && shape.isEmpty()) shape = QRegion(-1, -1, 1, 1);
            if (shape == mask()) return;
            if (shape.isEmpty()) clearMask();
            else setMask(shape);
            update();
            return;
        }
        const QImage drawn = drawnImage();
        if (drawn.isNull()) return;
        const QRegion shape = drawnRegion(drawn) - leftOut;
        // A panel that draws nothing yet keeps the shape it had until it does.
        if (shape.isEmpty() || shape == mask()) return;
        const QRegion uncovered = mask().isEmpty() ? QRegion() : shape - mask();
        setMask(shape);
        // The toolkit paints a window only within its shape, and repaints none of what a larger shape
        // uncovers: the X server would show what the window last held there (black, on the first opening).
        if (!uncovered.isEmpty()) update(uncovered);
    }
    // After a repaint where it is shaped to what it draws: only what was painted or changed since may have a
    // new outline. What a paint read its outline from (`readOutline`: a key typed paints a field, not the
    // panel) is shaped as read; only what changed beyond it is drawn again to read it.
    void refreshShapeWhereStale() {
        shapePending_ = false;
        const QRegion stale = std::exchange(shapeStale_, QRegion()) & rect();
        const QRegion painted = std::exchange(outlinePainted_, QRegion());
        const QRegion read = std::exchange(outlineRead_, QRegion());
        if (!panel_ || (stale.isEmpty() && painted.isEmpty())) return;
        const QWidget* content = panel_->contentWidget();
        if (shapeWhole_ || mask().isEmpty() || (content && content->isVisible()) || !shapedNow()) {
            refreshShape();
            return;
        }
        if (!painted.isEmpty()) {
            const QRegion shape = (mask() - painted) + (read - leftOutRegion());
            if (!shape.isEmpty() && shape != mask()) {
                const QRegion uncovered = shape - mask();
                setMask(shape);
                if (!uncovered.isEmpty()) update(uncovered);
            }
        }
        if (stale.isEmpty()) return;
        const QRect box = stale.boundingRect();
        QImage drawn(box.size(), QImage::Format_ARGB32_Premultiplied);
        if (drawn.isNull()) return;
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            p.translate(-box.topLeft());
            paintPanel(p, QRegion(drawn.rect()));
        }
        const QRegion shape = (mask() - box) + (drawnRegion(drawn).translated(box.topLeft()) - leftOutRegion());
        if (shape.isEmpty() || shape == mask()) return;
        const QRegion uncovered = shape - mask();
        setMask(shape);
        if (!uncovered.isEmpty()) update(uncovered);
    }
    void setFlags() {
        if (!panel_) return;
        // Panels that take the keyboard stay the window manager's, so it can give them the focus; one at
        // the level of ordinary windows (the tour's) goes behind a window the user brings forward, as
        // those do, and the others float above them. Overlays are placed exactly where the program says,
        // above everything.
        Qt::WindowFlags flags = Qt::FramelessWindowHint;
        if (panel_->style().canBecomeKey) {
            flags |= Qt::Tool;
            if (panel_->style().level > 0) flags |= Qt::WindowStaysOnTopHint;
        } else {
            flags |=
                Qt::ToolTip | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
        }
        if (panel_->ignoresMouseEvents()) flags |= Qt::WindowTransparentForInput;
        const bool shown = isVisible();
        setWindowFlags(flags);
        if (shown) {
            show();
            panel_->keepSize();
        }
    }

protected:
    bool event(QEvent* event) override {
        // The toolkit's own size hints name a base size (its window's default, below zero, scaled) wherever
        // they ask for increments, as they do once it scales any monitor. Its window, made as the server
        // makes the widget's, takes a base of zero at once, before the toolkit writes the hints it maps the
        // window with: none below zero reaches a manager even before the panel's own hints replace the
        // toolkit's (keepSize). The widget's own base, zero from the start, never reaches its window.
        if (event->type() == QEvent::WinIdChange && windowHandle()) windowHandle()->setBaseSize(QSize(0, 0));
        // The pointer's tooltip: the help of the control under it, as the panel lists its controls.
        if (event->type() == QEvent::ToolTip && panel_ && panel_->accessibleElements) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QPointF at = QPointF(help->pos()) * toContent();
            const std::vector<AccessibleNode> nodes = panel_->accessibleElements();
            if (const AccessibleNode* node = toolTipNodeAt(nodes, Point{at.x(), at.y()})) {
                QToolTip::showText(help->globalPos(), QString::fromStdString(node->help), this);
                return true;
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        accessibility_.windowTookKeyboard();
    }
    void showEvent(QShowEvent*) override {
        // Overlays bypass the window manager and never reach a task bar.
        if (panel_ && panel_->style().canBecomeKey)
            ownWindowSystem().leaveOutOfTaskBars(static_cast<uint32_t>(winId()));
    }
    void paintEvent(QPaintEvent* event) override {
        if (!panel_) return;
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintPanel(p, event->region());
        // What it draws (here or in its content's widgets, whose painting passes here first) may have a new
        // outline where it painted: shaped anew once the turn's painting is done.
        if (shapedNow()) {
            if (!readOutline(p, event->region())) shapeStale_ += event->region();
            shapeSoon();
        }
    }
    void resizeEvent(QResizeEvent*) override {
        // Its outline is read whole at the new size.
        shapeWhole_ = true;
        // A size no screen holds is no size the program gave: the window goes back to its frame before the
        // toolkit makes a picture of that size to paint it in.
        if (panel_ && !fitsScreens(toDevicePixels(geometry()).size())) {
            panel_->place();
            return;
        }
        if (QWidget* content = panel_ ? panel_->contentWidget() : nullptr) content->setGeometry(rect());
        if (panel_) panel_->placeInsetView();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!panel_) return;
        const Point pt = point(e);
        const int64_t button = buttonNumber(e->button());
        if (button >= 2 && panel_->onOtherMouseDown && panel_->onOtherMouseDown(pt, button)) return;
        // Qt's second press of a double click comes here too (the default double-click handler).
        const int64_t clicks = e->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        if (panel_->onMouseDown)
            panel_->onMouseDown(PointerPress(pt, button, clicks, eventFlagsForModifiers(e->modifiers())));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!panel_) return;
        const Point pt = point(e);
        if (e->buttons() != Qt::NoButton) {
            if (panel_->pointerMovesWindow(pt, false)) return;
            if (panel_->onMouseDragged) panel_->onMouseDragged(pt);
        } else if (panel_->onMouseMoved) {
            panel_->onMouseMoved(pt);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (panel_ && panel_->pointerMovesWindow(point(e), true)) return;
        if (panel_ && panel_->onMouseUp) panel_->onMouseUp(point(e));
    }
    void leaveEvent(QEvent*) override {
        if (panel_ && panel_->onMouseExited) panel_->onMouseExited();
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!panel_ || !panel_->onScrollWheel) return;
        const QPointF p = e->position() * toContent();
        // The toolkit scales the event's position to its units but hands a touchpad's distance on as the
        // server counts it, in the screen's pixels, whatever its own ratio: a content point covers
        // pixelsPerContentPoint() of them.
        panel_->onScrollWheel(Point{p.x(), p.y()}, wheelScrollPoints(*e, panel_->pixelsPerContentPoint()));
    }

    // What the program believes shown is what the screen shows: a window manager's close (its button, a key
    // of its own, a task bar's or pager's request) or minimize takes the panel away through the program, the
    // one that orders it out, rather than hiding the window behind its back.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (panel_ && panel_->isVisible()) panel_->windowSystemClosed();
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange || !isMinimized() || !panel_ || !panel_->isVisible()) return;
        panel_->windowSystemClosed();
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        // The panel's field that has the keyboard takes what the input method composes and commits.
        if (panel_ && panel_->accessibleElements && deliverToFocusedField(panel_->accessibleElements(), *event))
            event->accept();
        else event->ignore();
    }

private:
    // The panel's frame counts its display's points, its content points of the scale it was given: the
    // toolkit's units to the content's (1 where the toolkit shows it at its display's scale).
    double toContent() const { return devicePixelRatioF() / (panel_ ? panel_->pixelsPerContentPoint() : 1.0); }
    Point point(QMouseEvent* e) const {
        const QPointF p = e->position() * toContent();
        return Point{p.x(), p.y()};
    }
    void shapeSoon() {
        if (shapePending_) return;
        shapePending_ = true;
        QTimer::singleShot(0, this, [this] { refreshShapeWhereStale(); });
    }
    // Where it is shaped to what it draws, the outline of what a repaint painted is read from the pixels it
    // left in the window's own picture: one paint, not a second one to read it. Not where its content's
    // widgets paint over it afterwards, nor at a scale where its pixels are not the shape's, nor while the
    // shape is still to be read whole (`refreshShape` draws all of it): false then, and the outline is read
    // by drawing again (`refreshShapeWhereStale`).
    bool readOutline(const QPainter& p, const QRegion& region) {
        const QWidget* content = panel_->contentWidget();
        if (shapeWhole_ || mask().isEmpty() || (content && content->isVisible()) || devicePixelRatioF() != 1.0)
            return false;
        const QPaintDevice* window = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
        if (!window || window->devType() != QInternal::Image) return false;
        const auto& picture = *static_cast<const QImage*>(window);
        // `drawnRegion` reads 32-bit pixels with their alpha.
        if (picture.format() != QImage::Format_ARGB32_Premultiplied && picture.format() != QImage::Format_ARGB32)
            return false;
        const QTransform placed = p.deviceTransform();
        if (placed.type() > QTransform::TxTranslate) return false;
        const QRegion painted = region & rect();
        const QRect box = painted.boundingRect();
        const QRect inPicture = box.translated(qRound(placed.dx()), qRound(placed.dy()));
        if (box.isEmpty() || !picture.rect().contains(inPicture)) return false;
        // The pixels themselves, not a copy.
        const QImage drawn(picture.constScanLine(inPicture.top()) + inPicture.left() * 4, inPicture.width(),
                           inPicture.height(), picture.bytesPerLine(), picture.format());
        outlineRead_ = (outlineRead_ - painted) + (drawnRegion(drawn).translated(box.topLeft()) & painted);
        outlinePainted_ += painted;
        shapeStale_ -= painted;
        return true;
    }
    // Paints what reaches `area` (in the coordinates the painter maps the widget's onto).
    void paintPanel(QPainter& p, const QRegion& area) {
        p.save();
        p.scale(1 / toContent(), 1 / toContent());
        p.setRenderHint(QPainter::Antialiasing);
        paintDisplayListWithin(p, panel_->content(), area);
        p.restore();
    }
    // What it leaves out, in its content's points, told to the panel's owner when it changes.
    void tellLeftOut() {
        if (!panel_ || !panel_->onLeftOut) return;
        const double k = toContent();
        std::vector<Rect> points;
        for (const QRect& r : leftOut_) {
            const QPointF from = widgetPointOf(*this, r.topLeft()) * k;
            const QPointF to = widgetPointOf(*this, r.topLeft() + QPoint(r.width(), r.height())) * k;
            points.emplace_back(from.x(), from.y(), to.x() - from.x(), to.y() - from.y());
        }
        if (points == toldLeftOut_) return;
        toldLeftOut_ = points;
        const auto tell = panel_->onLeftOut;
        tell(points);
    }
    // What it leaves out, in its own coordinates: each rectangle's edges rounded outward.
    QRegion leftOutRegion() const {
        QRegion region;
        for (const std::vector<QRect>* pixels : {&leftOut_, &ownOver_})
            for (const QRect& r : *pixels) {
                const QPointF from = widgetPointOf(*this, r.topLeft());
                const QPointF to = widgetPointOf(*this, r.topLeft() + QPoint(r.width(), r.height()));
                region += wholePixels(QRectF(from, to), PixelRounding::outward);
            }
        return region & QRegion(rect());
    }
    // All it draws, at its size, on clear pixels.
    QImage drawnImage() {
        QImage drawn(size(), QImage::Format_ARGB32_Premultiplied);
        if (drawn.isNull()) return drawn;
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        paintPanel(p, QRegion(drawn.rect()));
        if (QWidget* content = panel_->contentWidget(); content && content->isVisible())
            content->render(&p, content->pos(), QRegion(), QWidget::DrawChildren);
        p.end();
        return drawn;
    }
    // The pixels of an image at least half opaque, as runs of rows; equal rows one after another are one band.
    static QRegion drawnRegion(const QImage& image) {
        QRegion region;
        std::vector<std::pair<int, int>> band;
        std::vector<std::pair<int, int>> row;
        int bandTop = 0;
        const auto flush = [&](int bottom) {
            for (const auto& [x0, x1] : band) region += QRect(x0, bandTop, x1 - x0, bottom - bandTop);
        };
        // Run over every pixel of the window at each repaint: the image's size is asked once, not per pixel
        // (those calls were a sixth of the program's time while the tour changed steps).
        const int width = image.width(), height = image.height();
        for (int y = 0; y < height; ++y) {
            row.clear();
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width;) {
                while (x < width && qAlpha(line[x]) < 128) ++x;
                if (x == width) break;
                const int start = x;
                while (x < width && qAlpha(line[x]) >= 128) ++x;
                row.emplace_back(start, x);
            }
            if (row == band) continue;
            flush(y);
            band = row;
            bandTop = y;
        }
        flush(height);
        return region;
    }
    bool shapePending_ = false;
    QRegion shapeStale_;             // painted or changed since its shape was last read
    QRegion outlinePainted_;         // painted since, its outline read as it was (outlineRead_)
    QRegion outlineRead_;            // the pixels at least half opaque there
    bool shapeWhole_ = true;         // its shape is read whole next (made, or sized anew)
    std::vector<QRect> leftOut_;     // device pixels of the screen (leaveOut)
    std::vector<QRect> ownOver_;     // device pixels of the screen (leaveOutOwnOver)
    std::vector<Rect> toldLeftOut_;  // content points, as last told
    // The caret of the text a field of the panel is editing (the panel draws it as an edited text).
    std::optional<QRectF> editedTextCaret() const {
        if (!panel_) return std::nullopt;
        const double toWidget = 1 / toContent();
        for (const DrawCommand& c : panel_->content())
            if (const auto caret = editedTextCaretRect(c, this))
                return QRectF(caret->topLeft() * toWidget, caret->size() * toWidget);
        return std::nullopt;
    }
    TopLevelPanel* panel_;
    AccessibleNodeTree accessibility_;
    std::optional<QRectF> textInputCaret_;
};

TopLevelPanel::TopLevelPanel(TopLevelPanelFactory& factory, const PanelStyle& style)
    : PanelState(style), factory_(&factory) {
    window_ = new PanelWindow(*this);
    factory.panelMade(*this);
}

TopLevelPanel::~TopLevelPanel() {
    if (factory_) factory_->panelGone(*this);
    if (contentWidget_ && contentWidget_->parentWidget() == window_.data()) {
        contentWidget_->hide();
        contentWidget_->setParent(nullptr);
    }
    if (insetView_ && insetView_->parentWidget() == window_.data()) {
        insetView_->hide();
        insetView_->setParent(nullptr);
    }
    if (auto* w = static_cast<PanelWindow*>(window_.data())) {
        w->detach();
        w->hide();
        w->deleteLater();
    }
}

void TopLevelPanel::place() {
    if (!window_ || !factory_) return;
    const QRect pixels = factory_->globalRect(frame());
    const QRect toolkit = toToolkit(pixels);
    window_->setGeometry(toolkit);
    // A monitor that went away under the window leaves the toolkit's window counted at the scale of the
    // monitor it fell back to, at the pixels it had, while the widget keeps its old size: the widget then
    // passes the new place on as a move alone, and the window would keep the size of the other scale.
    if (QWindow* handle = window_->windowHandle(); handle && handle->geometry() != toolkit)
        handle->setGeometry(toolkit);
    // What a screen reader is told of it and its widgets, and what it leaves out, come from where the program
    // put it.
    static_cast<PanelWindow*>(window_.data())->shownAt(pixels);
    keepSize();
}

void TopLevelPanel::placeAgain() {
    if (!window_ || !factory_ || !isVisible() || !window_->internalWinId()) return;
    // The toolkit may not have heard yet where the manager put the window, and would skip a move to where it
    // believes the window already is: the request goes to the manager as it is.
    const QRect r = toDevicePixels(toToolkit(factory_->globalRect(frame())));
    ownWindowSystem().askToPlace(static_cast<uint32_t>(window_->internalWinId()),
                                 PixelRect{r.x(), r.y(), r.width(), r.height()});
}

void TopLevelPanel::moveWithPointer(Point pressedAt) {
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (handle && handle->startSystemMove()) {
        movedByManager_ = true;
        return;
    }
    PanelState::moveWithPointer(pressedAt);
}

void TopLevelPanel::shownByManagerAt(const Rect& devicePixels) {
    if (movedByManager_ && factory_) takeFrame(factory_->screenFrameOf(devicePixels));
}

double TopLevelPanel::pixelsPerContentPoint() const {
    return contentScale() * (factory_ ? factory_->pixelsPerPoint(frame()) : 1.0);
}

void TopLevelPanel::keepSize() {
    // A window the toolkit has not made on the server yet gets the toolkit's hints as it is shown.
    if (!window_ || !factory_ || !window_->internalWinId()) return;
    // Where the toolkit put it: the frame's pixels, each edge rounded inward to the toolkit's units.
    const QRect r = toDevicePixels(window_->geometry());
    ownWindowSystem().keepSize(static_cast<uint32_t>(window_->internalWinId()),
                               PixelRect{r.x(), r.y(), r.width(), r.height()});
}

bool TopLevelPanel::coversScreen() const {
    if (style().canBecomeKey || !factory_) return false;
    for (const ScreenRef& screen : factory_->screens().screens())
        if (frame() == screen->visibleFrame) return true;
    return false;
}

void TopLevelPanel::windowSystemClosed() {
    if (onWindowSystemClose) {
        const auto handler = onWindowSystemClose;
        handler();
    }
    if (isVisible()) orderOut();
}

void TopLevelPanel::contentScaleChanged() {
    place();
    sendBackdrop();
    if (window_) window_->update();
}

namespace {

// A rounded rectangle of pixels as rectangles: the straight middle whole, and one row at a time where the
// corners curve in.
std::vector<PixelRect> roundedRegion(const QRect& r, double radius) {
    std::vector<PixelRect> out;
    if (r.isEmpty()) return out;
    const int curved = std::clamp(static_cast<int>(std::ceil(radius)), 0, std::min(r.width(), r.height()) / 2);
    const auto row = [&](int y, int fromEdge) {
        // How far the curve lies in from the side at the middle of this row, `fromEdge` rows from the top or
        // bottom edge.
        const double dy = curved - (fromEdge + 0.5);
        const double across = std::sqrt(std::max(0.0, double(curved) * curved - dy * dy));
        const int in = static_cast<int>(std::floor(curved - across));
        out.push_back(PixelRect{r.x() + in, y, r.width() - 2 * in, 1});
    };
    for (int i = 0; i < curved; ++i) row(r.y() + i, i);
    out.push_back(PixelRect{r.x(), r.y() + curved, r.width(), r.height() - 2 * curved});
    for (int i = curved - 1; i >= 0; --i) row(r.bottom() - i, i);
    return out;
}

}  // namespace

void TopLevelPanel::backdropChanged() {
    sendBackdrop();
    if (factory_) factory_->drewAnew(*this);
}

std::vector<QRect> TopLevelPanel::drawnPixels() const {
    auto* w = static_cast<PanelWindow*>(window_.data());
    if (!w || !isVisible()) return {};
    if (!backdrop()) return w->drawnPixels();
    // Its material, under all else it draws: known without drawing it again at each of its changes (the settings
    // panel's hovers). Less its rim, as what it draws is (PanelWindow::drawnPixels).
    const double s = pixelsPerContentPoint();
    const Rect& b = backdrop()->rect;
    const int rim = static_cast<int>(std::ceil(pixelsPerUnit(*w)));
    const QRect inside =
        wholePixels(Rect(b.minX() * s, b.minY() * s, b.width() * s, b.height() * s), PixelRounding::inward)
            .adjusted(rim, rim, -rim, -rim);
    const QPoint origin = placedPixelsOf(*w).topLeft();
    std::vector<QRect> pixels;
    for (const PixelRect& r : roundedRegion(inside, backdrop()->cornerRadius * s - rim))
        pixels.emplace_back(origin.x() + r.x, origin.y() + r.y, r.width, r.height);
    return pixels;
}

bool TopLevelPanel::backdropBlurred() const { return backdrop() && factory_ && factory_->blursBehindPanels(); }

void TopLevelPanel::sendBackdrop() {
    if (!window_ || !window_->internalWinId()) return;
    const auto window = static_cast<uint32_t>(window_->internalWinId());
    std::vector<PixelRect> region;
    if (backdrop() && factory_ && factory_->blursBehindPanels()) {
        // Every pixel the backdrop touches is blurred behind: its edge pixels, drawn in part, too.
        const double s = pixelsPerContentPoint();
        const Rect& b = backdrop()->rect;
        const QRect pixels =
            wholePixels(Rect(b.minX() * s, b.minY() * s, b.width() * s, b.height() * s), PixelRounding::outward);
        region = roundedRegion(pixels, backdrop()->cornerRadius * s);
    }
    if (window == backdropWindow_ && region == sentBackdrop_) return;
    // A window made anew has asked for nothing yet.
    if (window != backdropWindow_ && region.empty()) {
        backdropWindow_ = window;
        sentBackdrop_.clear();
        return;
    }
    ownWindowSystem().blurBehind(window, region);
    backdropWindow_ = window;
    sentBackdrop_ = std::move(region);
}

void TopLevelPanel::frameChanged(bool display) {
    movedByManager_ = false;
    place();
    if (display && window_) window_->update();
}

void TopLevelPanel::remakeWindow() {
    auto* w = static_cast<PanelWindow*>(window_.data());
    if (!w) return;
    w->remake();
    if (!w->isVisible()) return;
    keepSize();
    w->setWindowOpacity(alpha());
    sendBackdrop();
    // Where it lay under another program's window it lies again, once the new window is on the screen.
    if (orderedBelow_) w->orderBelowWhenExposed = below_;
}

void TopLevelPanel::alphaChanged() {
    if (!window_) return;
    window_->setWindowOpacity(alpha());
    // The toolkit leaves the request in its buffer until something next arrives from the X server: the
    // last step of a fade would wait there for the pointer to pass, and a compositing manager would show
    // the window at the alpha before.
    ownWindowSystem().flush();
}

void TopLevelPanel::mouseHandlingChanged() {
    if (auto* w = static_cast<PanelWindow*>(window_.data())) w->setFlags();
}

void TopLevelPanel::orderFront() {
    setVisible(true);
    if (!window_) return;
    static_cast<PanelWindow*>(window_.data())->orderBelowWhenExposed = 0;
    place();
    if (!window_->focusWidget()) window_->setFocus(Qt::OtherFocusReason);
    // A panel the window manager minimized (and the program then put away) shows as it was made. The toolkit
    // maps the window as it leaves the minimized state, ahead of showing it: the manager takes it in then, and
    // reads then whether it belongs in task bars (fluxbox listed the settings panel from then on).
    if (window_->isMinimized()) {
        if (style().canBecomeKey && window_->internalWinId())
            ownWindowSystem().leaveOutOfTaskBars(static_cast<uint32_t>(window_->internalWinId()));
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    }
    // Asked before this window shows: it may be the one that had the keyboard until just now, and a
    // window hidden in this same turn is not on the screen until the window system maps it again.
    const bool programHasKeyboard = hasKeyboard();
    const bool onScreen = window_->isVisible() && window_->windowHandle() && window_->windowHandle()->isExposed();
    if (!onScreen && style().clearOfWindowsWithoutKeyboard)
        static_cast<PanelWindow*>(window_.data())->watchKeyboardsWhenExposed = true;
    // Shaped before it shows: its clear parts never flash black.
    static_cast<PanelWindow*>(window_.data())->refreshShape();
    window_->show();
    keepSize();
    sendBackdrop();
    window_->raise();
    // The toolkit leaves a window the window system stacked where it is: the window system lifts it.
    if (!factory_) return;
    if (std::exchange(orderedBelow_, false)) factory_->orderBelow(static_cast<uint32_t>(window_->winId()), 0);
    stamp_ = factory_->shown(*this, programHasKeyboard, onScreen);
    // A preview over a screen lies under the panel it previews for, composited or not: a compositing manager
    // draws the server's order, and the preview shown after the picker would cover its ring.
    if (coversScreen())
        if (const uint32_t keyPanel = factory_->frontKeyPanel()) orderBelow(keyPanel);
}

void TopLevelPanel::orderOut() {
    setVisible(false);
    if (factory_) factory_->hidden(*this);
    if (window_) window_->hide();
    if (factory_) factory_->drewAnew(*this);
}

bool TopLevelPanel::isOnScreen() const {
    if (!isVisible() || !window_) return isVisible();
    return window_->isVisible() && window_->windowHandle() && window_->windowHandle()->isExposed();
}

void TopLevelPanel::orderBelow(uint32_t windowNumber) {
    setVisible(true);
    if (!window_) return;
    auto* w = static_cast<PanelWindow*>(window_.data());
    place();
    const bool onScreen = w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
    w->show();
    keepSize();
    sendBackdrop();
    orderedBelow_ = true;
    below_ = windowNumber;
    // The window system can stack only a window it has: a window just shown is ordered once it is on
    // the screen.
    if (onScreen) {
        w->orderBelowWhenExposed = 0;
        if (factory_) factory_->orderBelow(static_cast<uint32_t>(w->winId()), windowNumber);
    } else {
        w->orderBelowWhenExposed = windowNumber;
    }
}

void TopLevelPanel::showContentChanges() {
    auto* window = static_cast<PanelWindow*>(window_.data());
    window->repaintContent(changedAreas(shown_, content()));
    shown_ = content();
    window->refreshTextInput();
    if (factory_) factory_->drewAnew(*this);
}

void TopLevelPanel::contentChanged() {
    if (!window_) return;
    showContentChanges();
    static_cast<PanelWindow*>(window_.data())->announceFieldChanges();
}

void TopLevelPanel::fieldEdited(const FieldEdit& edit) {
    if (!window_) return;
    showContentChanges();
    static_cast<PanelWindow*>(window_.data())->announceFieldEdit(edit);
}

uint32_t TopLevelPanel::windowNumber() const {
    return window_ && window_->isVisible() ? static_cast<uint32_t>(window_->winId()) : 0;
}

void TopLevelPanel::setContentWidget(QWidget* widget) {
    if (contentWidget_ == widget) return;
    if (contentWidget_ && contentWidget_->parentWidget() == window_.data()) {
        contentWidget_->hide();
        contentWidget_->setParent(nullptr);
    }
    contentWidget_ = widget;
    if (!widget || !window_) return;
    // A screen reader names the content by its window.
    if (widget->accessibleName().isEmpty() && !style().title.empty())
        widget->setAccessibleName(QString::fromStdString(style().title));
    widget->setParent(window_.data());
    widget->setGeometry(window_->rect());
    widget->show();
}

void TopLevelPanel::setInsetView(QWidget* view, const Rect& area) {
    if (insetView_ && insetView_ != view && insetView_->parentWidget() == window_.data()) {
        insetView_->hide();
        insetView_->setParent(nullptr);
    }
    insetView_ = view;
    insetArea_ = area;
    if (!view || !window_) return;
    // Presses and moves go to the window beneath, and from it to the panel.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setParent(window_.data());
    placeInsetView();
    view->show();
}

void TopLevelPanel::placeInsetView() {
    if (!insetView_ || !window_) return;
    const Size content = contentSize();
    if (content.width <= 0 || content.height <= 0) return;
    const double sx = window_->width() / content.width, sy = window_->height() / content.height;
    const QRect at =
        QRectF(insetArea_.minX() * sx, insetArea_.minY() * sy, insetArea_.width() * sx, insetArea_.height() * sy)
            .toAlignedRect();
    if (insetView_->geometry() != at) insetView_->setGeometry(at);
}

void TopLevelPanel::titleChanged(const std::string& old) {
    const QString title = QString::fromStdString(style().title);
    if (window_) window_->setWindowTitle(title);
    // Content named after the window (see setContentWidget) takes the new name; a name of its own stays.
    if (contentWidget_ && contentWidget_->accessibleName() == QString::fromStdString(old))
        contentWidget_->setAccessibleName(title);
}

// --------------------------------------------------------------------------------------------- factory

// Sees every event the application dispatches, and takes those aimed at a panel's window before the
// window hands them to its widgets.
class TopLevelPanelFactory::InputFilter final : public QObject {
public:
    explicit InputFilter(TopLevelPanelFactory& factory) : factory_(factory) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWindowType()) return false;
        return factory_.filter(static_cast<QWindow*>(watched), event);
    }

private:
    TopLevelPanelFactory& factory_;
};

TopLevelPanelFactory::TopLevelPanelFactory(const Screens& screens, OwnWindowRouting* routing)
    : screens_(screens), routing_(routing) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        inputFilter_ = std::make_unique<InputFilter>(*this);
        app->installEventFilter(inputFilter_.get());
        // A toolkit field in a panel takes or leaves the focus: typed keys are followed while one has it.
        if (auto* widgets = qobject_cast<QApplication*>(app))
            QObject::connect(widgets, &QApplication::focusChanged, inputFilter_.get(), [this] { followTypedKeys(); });
        // A compositing manager took the screen, or left it.
        compositorWatch_ = ownWindowSystem().watchCompositor();
        // Heard of once the toolkit has seen the event too.
        if (CompositorWatch* watch = compositorWatch_.get())
            compositorEvents_ = std::make_unique<NativeEventFeed>([this, watch](std::string_view kind, const void* e) {
                if (!watch->heard(kind, e)) return;
                QTimer::singleShot(0, inputFilter_.get(), [this] { compositingChanged(); });
            });
    }
    if (routing_) {
        routing_->setOwnWindowEventTest([this](const Event& event) { return isOwnWindowEvent(event); });
        // The desktop counts each display in points of the toolkit's scale there, so that the program's
        // windows and the figures it plans other windows by take the same scale; told again as the toolkit's
        // displays change.
        const auto tellScales = [routing = routing_] {
            routing->setDisplayScale([](const Rect& pixels) {
                return scaleAt(
                    QPoint(static_cast<int>(std::floor(pixels.midX())), static_cast<int>(std::floor(pixels.midY()))));
            });
        };
        tellScales();
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); gui && inputFilter_) {
            QObject::connect(gui, &QGuiApplication::screenAdded, inputFilter_.get(), tellScales);
            QObject::connect(gui, &QGuiApplication::screenRemoved, inputFilter_.get(), tellScales);
        }
    }
}

TopLevelPanelFactory::~TopLevelPanelFactory() {
    if (routing_) routing_->setOwnWindowEventTest(nullptr);
    // Panels the program still holds (work posted to the run loop may keep one a while) outlive it alone.
    for (TopLevelPanel* panel : panels_) panel->factoryGone();
    if (QCoreApplication* app = QCoreApplication::instance(); app && inputFilter_)
        app->removeEventFilter(inputFilter_.get());
}

bool TopLevelPanelFactory::composited() const {
    // Without a window system to ask (another platform) the toolkit's windows blend as they draw.
    return !compositorWatch_ || compositorWatch_->composited();
}

bool TopLevelPanelFactory::blursBehindPanels() const { return compositorWatch_ && compositorWatch_->blursBehind(); }

void TopLevelPanelFactory::compositingChanged() {
    if (composited()) remakeOverlayWindows();
    for (TopLevelPanel* panel : panels_) {
        if (auto* w = static_cast<PanelWindow*>(panel->window())) w->refreshShape();
        panel->sendBackdrop();
    }
}

void TopLevelPanelFactory::remakeOverlayWindows() {
    ++overlayRemakes_;
    // The panels the window manager frames get new frames from it, drawn by the compositing manager.
    for (TopLevelPanel* panel : panels_)
        if (!panel->style().canBecomeKey) panel->remakeWindow();
}

std::unique_ptr<Panel> TopLevelPanelFactory::makePanel(const PanelStyle& style) {
    return std::make_unique<TopLevelPanel>(*this, style);
}

QRect TopLevelPanelFactory::globalRect(const Rect& screenFrame) const {
    const AXRect ax = ScreenSpace::of(screens_).toAccessibility(ScreenRect(screenFrame));
    return wholePixels(routing_ ? routing_->devicePixelsOf(ax.rect) : ax.rect, PixelRounding::inward);
}

Rect TopLevelPanelFactory::screenFrameOf(const Rect& devicePixels) const {
    const Rect points = routing_ ? routing_->pointsOf(devicePixels) : devicePixels;
    return ScreenSpace::of(screens_).toScreen(AXRect(points)).rect;
}

double TopLevelPanelFactory::pixelsPerPoint(const Rect& screenFrame) const {
    if (!routing_) return 1;
    const AXRect ax = ScreenSpace::of(screens_).toAccessibility(ScreenRect(screenFrame));
    // Measured over the frame, or over a point where it is empty: the scale of the display it lies on.
    const Rect r = ax.rect.isEmpty() ? Rect(ax.rect.origin, Size{1, 1}) : ax.rect;
    return routing_->devicePixelsOf(r).width() / r.width();
}

TopLevelPanel* TopLevelPanelFactory::panelOf(const QWindow* window) const {
    for (TopLevelPanel* panel : panels_)
        if (panel->window() && panel->window()->windowHandle() == window) return panel;
    return nullptr;
}

uint32_t TopLevelPanelFactory::frontKeyPanel() const {
    const TopLevelPanel* front = nullptr;
    for (const TopLevelPanel* panel : panels_)
        if (panel->style().canBecomeKey && panel->isVisible() && panel->windowNumber() &&
            (!front || panel->orderStamp() > front->orderStamp()))
            front = panel;
    return front ? front->windowNumber() : 0;
}

uint64_t TopLevelPanelFactory::shown(TopLevelPanel& panel, bool programHasKeyboard, bool onScreen) {
    const uint64_t stamp = nextStamp_++;
    if (!panel.style().canBecomeKey || !panel.style().nonActivating) return stamp;
    // Shown while the program is, or is becoming, the active one: the window manager's focus follows.
    if (activating_ || programHasKeyboard) return stamp;
    if (keyboardHolder_ && keyboardHolder_ != &panel) hidden(*keyboardHolder_);
    keyboardHolder_ = &panel;
    auto* w = static_cast<PanelWindow*>(panel.window());
    if (onScreen) grabKeyboard(panel);
    else w->grabWhenExposed = true;
    return stamp;
}

void TopLevelPanelFactory::panelGone(TopLevelPanel& panel) {
    hidden(panel);
    std::erase(panels_, &panel);
    followTypedKeys();
}

void TopLevelPanelFactory::followTypedKeys() {
    const bool editing = std::any_of(panels_.begin(), panels_.end(), [](TopLevelPanel* panel) {
        const auto* w = static_cast<const PanelWindow*>(panel->window());
        if (!w) return false;
        // A field it draws, or a toolkit field of its own with the focus in it.
        const QWidget* focus = w->focusWidget();
        return w->editsText() ||
               (w->isVisible() && focus && focus != w && focus->testAttribute(Qt::WA_InputMethodEnabled));
    });
    if (editing && !keyMappingAsked_) {
        keyMappingAsked_ = true;
        keyMapping_ = ownWindowSystem().keyMappingHistory();
    }
    if (keyMapping_) keyMapping_->follow(editing);
}

void TopLevelPanelFactory::useKeyMappingHistory(std::unique_ptr<KeyMappingHistory> history) {
    if (keyMapping_) keyMapping_->follow(false);
    keyMapping_ = std::move(history);
    keyMappingAsked_ = true;
    followTypedKeys();
}

std::unique_ptr<QKeyEvent> TopLevelPanelFactory::asPressed(const QKeyEvent& event) const {
    if (!keyMapping_ || event.type() != QEvent::KeyPress) return nullptr;
    const auto text = keyMapping_->textAsPressed(event.nativeScanCode(), static_cast<uint32_t>(event.timestamp()),
                                                 event.modifiers().testFlag(Qt::ShiftModifier));
    if (!text || QString::fromStdString(*text) == event.text()) return nullptr;
    return std::make_unique<QKeyEvent>(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
                                       event.nativeVirtualKey(), event.nativeModifiers(), QString::fromStdString(*text),
                                       event.isAutoRepeat(), static_cast<quint16>(event.count()), event.device());
}

void TopLevelPanelFactory::grabKeyboard(TopLevelPanel& panel) {
    auto* w = static_cast<PanelWindow*>(panel.window());
    if (!w || keyboardHolder_ != &panel) return;
    w->grabKeyboard();  // the toolkit's record of the grab, which its release ends
    QWindow* handle = w->windowHandle();
    if (!handle || handle->setKeyboardGrabEnabled(true)) return;
    // Another client holds the keyboard for now: the program's own hot key, which the X server hands its
    // grabber until the key is released, when the panel opens from it. Asked again until it is taken or
    // the panel lets the keyboard go.
    constexpr int kRetryMilliseconds = 20;
    QTimer::singleShot(kRetryMilliseconds, inputFilter_.get(), [this, window = QPointer<QWidget>(w)] {
        if (keyboardHolder_ && window && keyboardHolder_->window() == window) grabKeyboard(*keyboardHolder_);
    });
}

void TopLevelPanelFactory::holdKeyboardForRecording(bool hold) {
    recordingHolds_ = hold ? recordingHolds_ + 1 : std::max(0, recordingHolds_ - 1);
    if (recordingHolds_ == 0) {
        // A grab is the connection's, not the window's: a panel that took the keyboard for itself since
        // keeps it.
        if (recordingGrab_ && !keyboardHolder_) releaseKeyboardGrab(*recordingGrab_);
        recordingGrab_.clear();
        return;
    }
    // A panel that holds the keyboard for itself already has every key; a focused window of the program
    // has the keys no one else has taken (a desktop's settings daemon keeps its shortcuts by passive grabs).
    if (recordingGrab_ || keyboardHolder_) return;
    QWindow* focus = QGuiApplication::focusWindow();
    if (!focus || !panelOf(focus)) return;
    if (focus->setKeyboardGrabEnabled(true)) recordingGrab_ = focus;
}

void TopLevelPanelFactory::hidden(TopLevelPanel& panel) {
    if (keyboardHolder_ != &panel) return;
    keyboardHolder_ = nullptr;
    if (auto* w = static_cast<PanelWindow*>(panel.window())) {
        w->grabWhenExposed = false;
        w->releaseKeyboard();
        ownWindowSystem().flush();
    }
}

void TopLevelPanelFactory::releaseKeyboardGrab(QWindow& window) {
    window.setKeyboardGrabEnabled(false);
    // The release waits in the toolkit's buffer for the next thing the X server sends, and until it goes out
    // the server gives the program every key: the very key that would have told the toolkit to send it.
    ownWindowSystem().flush();
}

void TopLevelPanelFactory::makeKeyWindow(uint32_t windowNumber) {
    keyWindow_ = windowNumber;
    if (!windowNumber) return;
    for (TopLevelPanel* panel : panels_) {
        if (!panel->window() || !panel->isVisible() || panel->windowNumber() != windowNumber) continue;
        // A non-activating panel that holds the keyboard already has the keys, and becoming key does not
        // activate the program: the focused program keeps its focus. Activating the program (`activate`)
        // then gives the panel the focus in place of the grab.
        if (panel == keyboardHolder_ && panel->style().nonActivating) return;
        // A window the program makes key has the focus: no grab besides.
        hidden(*panel);
        panel->window()->raise();
        panel->window()->activateWindow();
        return;
    }
}

void TopLevelPanelFactory::activate() {
    if (activating_) return;
    activating_ = true;
    QTimer::singleShot(0, inputFilter_.get(), [this] {
        activating_ = false;
        TopLevelPanel* front = nullptr;
        for (TopLevelPanel* panel : panels_) {
            if (!panel->isVisible() || !panel->window() || !panel->style().canBecomeKey) continue;
            if (keyWindow_ && panel->windowNumber() == keyWindow_) {
                front = panel;
                break;
            }
            if (!front || panel->orderStamp() > front->orderStamp()) front = panel;
        }
        if (!front) return;
        hidden(*front);
        front->window()->raise();
        front->window()->activateWindow();
    });
}

bool TopLevelPanelFactory::ownWindowAt(Point global) const {
    const QPoint at(static_cast<int>(std::floor(global.x)), static_cast<int>(std::floor(global.y)));
    // The panels where they show (where the program put them, or the window manager moved them since); its
    // other windows (the status item's, dialogs, menus) as the toolkit knows them.
    for (TopLevelPanel* panel : panels_)
        if (panel->isVisible() && !panel->ignoresMouseEvents() && panel->window() &&
            placedPixelsOf(*panel->window()).contains(at)) {
            const auto* w = static_cast<const PanelWindow*>(panel->window());
            if (!w || !w->leavesOut(at)) return true;
        }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowFlags().testFlag(Qt::WindowTransparentForInput)) continue;
        if (dynamic_cast<PanelWindow*>(w)) continue;
        // Its own area too: the toolkit works its frame out from the window manager's frame around it, and
        // one read while the manager was still sizing that frame (openbox starts it at 1 x 1) leaves the
        // toolkit's frame smaller than the window (seen: the status item's own window 1 x 1 just after it
        // was placed, and a press on it taken for one elsewhere).
        if (toDevicePixels(w->frameGeometry().united(w->geometry())).contains(at)) return true;
    }
    return false;
}

bool TopLevelPanelFactory::isOwnWindowEvent(const Event& event) {
    switch (event.type) {
        case EventType::keyDown:
        case EventType::keyUp:
        case EventType::flagsChanged: return keyboardHolder_ != nullptr || QGuiApplication::focusWindow() != nullptr;
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
        case EventType::otherMouseDown:
            // A menu of the program's takes every press while it is open.
            ownPress_ = QApplication::activePopupWidget() != nullptr || ownWindowAt(event.location);
            return ownPress_;
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDragged: return ownPress_;
        case EventType::leftMouseUp:
        case EventType::rightMouseUp:
        case EventType::otherMouseUp: {
            const bool own = ownPress_;
            ownPress_ = false;
            return own;
        }
        default: return ownWindowAt(event.location);
    }
}

bool TopLevelPanelFactory::filter(QWindow* window, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool input = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress ||
                       type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease;
    if (!input && type != QEvent::Expose) return false;
    TopLevelPanel* panel = panelOf(window);
    if (!panel) return false;
    auto* w = static_cast<PanelWindow*>(panel->window());
    if (type == QEvent::Expose) {
        if (!window->isExposed()) return false;
        if (w->grabWhenExposed) {
            w->grabWhenExposed = false;
            grabKeyboard(*panel);
        }
        if (const uint32_t below = std::exchange(w->orderBelowWhenExposed, 0))
            orderBelow(static_cast<uint32_t>(w->winId()), below);
        // A window the manager frames may be moved by it (a user dragging it, the manager's keys, a pager),
        // and told no more where the program put it: followed from now on, whichever window it is now (shown
        // again, or made anew with other flags). The moves a manager makes as it takes the window over from
        // another, or as the work area changes, are no user's: the window is asked back to the panel's frame.
        if (panel->style().canBecomeKey && routing_) {
            QPointer<PanelWindow> shown(w);
            routing_->followShownFrame(
                static_cast<uint32_t>(w->winId()),
                [shown](const Rect& f) {
                    if (shown) shown->shownByManagerAt(f);
                },
                [shown] {
                    if (shown) shown->placeAgain();
                });
        }
        if (std::exchange(w->watchKeyboardsWhenExposed, false) && routing_) {
            QPointer<PanelWindow> shown(w);
            routing_->watchWindowsWithoutKeyboardOver(static_cast<uint32_t>(w->winId()),
                                                      [shown](const std::vector<Rect>& frames) {
                                                          if (shown) shown->leaveOut(devicePixelRects(frames));
                                                      });
        }
        return false;
    }
    if (!routing_) return false;
    // The second press of a double click comes twice, as a press the widgets never see and as the double
    // click itself: the program sees it once, as a press with a click count of two.
    if (type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->flags().testFlag(Qt::MouseEventCreatedDoubleClick))
        return false;
    const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
    // A key whose mapping changed as it was typed: what it typed by the mapping of its press, which the
    // toolkit may have read after a later change.
    const std::unique_ptr<QKeyEvent> pressed = key ? asPressed(*static_cast<QKeyEvent*>(event)) : nullptr;
    const QKeyEvent* keyPress = !key ? nullptr : pressed ? pressed.get() : static_cast<QKeyEvent*>(event);
    Event e = key ? keyEvent(*keyPress, panel->windowNumber())
                  : mouseEvent(*static_cast<QMouseEvent*>(event), panel->windowNumber(), placedPixelsOf(*w).topLeft(),
                               window->devicePixelRatio());
    if (e.type != EventType::flagsChanged && (e.type == EventType::keyDown || e.type == EventType::keyUp) &&
        e.keyCode == 0xFFFF) {
        // A key the platform has no code for: the view's alone, but for the character it types, which the
        // panel's field with the keyboard takes. Taken whatever it typed: read again, the toolkit's text
        // would be the one of the later mapping.
        const bool typed =
            panel->accessibleElements && typeUncodedKeyIntoFocusedField(panel->accessibleElements(), *keyPress);
        if (typed) return true;
        // A toolkit field with the focus takes the character of the press, or none.
        if (pressed) {
            toFocusedControl(*w, *pressed, true);
            return true;
        }
        return toFocusedControl(*w, *event, false);
    }
    // A monitor may destroy the panel; the factory and the routing stay.
    const QPointer<PanelWindow> shown(w);
    if (routing_->deliverToOwnWindow(e)) return true;
    if (!key || !shown) return false;
    return pressed ? toFocusedControl(*shown, *pressed, true) : toFocusedControl(*shown, *event, false);
}

bool TopLevelPanelFactory::toFocusedControl(QWidget& window, QEvent& key, bool retyped) {
    // A window that holds the keyboard grabbed is the toolkit's grabbing widget, which the toolkit hands every
    // key past the control that has the focus in it: the key goes to that control, as it does while the window
    // has the focus (a field types, and Tab follows the panel's order rather than the toolkit's focus chain).
    // The toolkit's record of the grab stays, so that it takes the grab back for
    // the window after a menu of its own.
    if (!retyped && QWidget::keyboardGrabber() != &window) return false;
    QWidget* focus = window.focusWidget();
    if (!focus || focus == &window) return false;
    QCoreApplication::sendEvent(focus, &key);
    return true;
}

void TopLevelPanelFactory::orderBelow(uint32_t own, uint32_t other) {
    if (!routing_) return;
    routing_->orderBelow(own, other);
    leaveOutOwnPanelsOver();
    if (!other) return;
    // A compositing manager may draw a window it does not manage over every window it does, whatever the
    // server's order (KWin does, for the bar of a tab group): the window leaves out where the windows stacked
    // over the other one lie, and so shows under them as the server has it, composited or not.
    for (TopLevelPanel* panel : panels_) {
        auto* w = static_cast<PanelWindow*>(panel->window());
        if (!w || static_cast<uint32_t>(w->internalWinId()) != own || w->coverWatched == own) continue;
        w->coverWatched = own;
        QPointer<PanelWindow> shown(w);
        routing_->watchWindowsOverOrderedBelow(own, [shown](const std::vector<Rect>& frames) {
            if (shown) shown->leaveOut(devicePixelRects(frames));
        });
    }
}

void TopLevelPanelFactory::drewAnew(const TopLevelPanel& panel) {
    const uint32_t number = panel.window() ? static_cast<uint32_t>(panel.window()->internalWinId()) : 0;
    if (!number || ownOverPending_ ||
        std::none_of(panels_.begin(), panels_.end(), [&](const TopLevelPanel* p) { return p->liesBelow() == number; }))
        return;
    // Once the turn's changes are drawn: a ring's highlight moving draws it several times over.
    ownOverPending_ = true;
    QTimer::singleShot(0, inputFilter_.get(), [this] {
        ownOverPending_ = false;
        leaveOutOwnPanelsOver();
    });
}

void TopLevelPanelFactory::leaveOutOwnPanelsOver() {
    // A manager that keeps the windows it does not manage over those it does (metacity), or a compositing
    // manager that draws them so (KWin), whatever the server's order, would show a preview over the picker it
    // lies below, the one window framed, the other not: each panel ordered below another of the program's own
    // leaves out where that one shows, as it leaves out the windows stacked over another program's window.
    for (TopLevelPanel* below : panels_) {
        auto* w = static_cast<PanelWindow*>(below->window());
        if (!w) continue;
        std::vector<QRect> over;
        if (const uint32_t number = below->liesBelow(); number && below->isVisible())
            for (TopLevelPanel* panel : panels_)
                if (panel != below && panel->window() &&
                    static_cast<uint32_t>(panel->window()->internalWinId()) == number)
                    over = panel->drawnPixels();
        w->leaveOutOwnOver(std::move(over));
    }
}

}  // namespace qv::qt
