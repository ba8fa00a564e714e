#include "platform/qt/top_level_windows.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt/display_list_painter.h"
#include "platform/keyboard_layout.h"
#include "platform/own_window_system.h"
#include "platform/popup_placement.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/qt_status_item.h"
#include "platform/qt/status_notifier.h"
#include "platform/qt/toolkit_pixels.h"
#include "platform/run_loop.h"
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
// down the text it types on the user's layout with its modifiers (what a name field takes).
Event keyEvent(const QKeyEvent& e, uint32_t windowNumber) {
    Event event;
    const QPoint pointer = toDevicePixels(QCursor::pos());
    event.location = Point{pointer.x() * 1.0, pointer.y() * 1.0};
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

// `origin`: where the program put the window (device pixels). The toolkit learns where a managed window
// went only from the window manager, which need not tell it when the window lands where it asked.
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

// The X connection's atoms of some names, each asked for once per process; those not known yet are asked
// for together, with whatever else the caller sent before it reads their replies.
std::vector<xcb_atom_t> internAtoms(xcb_connection_t* c, const std::vector<const char*>& names) {
    static std::map<std::string, xcb_atom_t> known;
    std::vector<xcb_atom_t> atoms(names.size(), XCB_ATOM_NONE);
    std::vector<std::optional<xcb_intern_atom_cookie_t>> asked(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (auto it = known.find(names[i]); it != known.end()) atoms[i] = it->second;
        else asked[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!asked[i]) continue;
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, *asked[i], nullptr);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        if (atoms[i] != XCB_ATOM_NONE) known.emplace(names[i], atoms[i]);
    }
    return atoms;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) { return internAtoms(c, {name}).front(); }

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(TopLevelPanel& panel)
        : panel_(&panel),
          // A panel that draws itself shows its controls as the window's accessible children.
          accessibility_(this, [this] {
              return panel_ && panel_->accessibleElements ? panel_->accessibleElements() : std::vector<AccessibleNode>{};
          }, QAccessible::Window) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating, panel.style().nonActivating);
        setMouseTracking(true);
        // The window itself holds the keyboard unless a control in it takes it (the editor's canvas,
        // not its name field, has the keys when the editor opens).
        setFocusPolicy(Qt::StrongFocus);
        if (!panel.style().title.empty()) setWindowTitle(QString::fromStdString(panel.style().title));
        setFlags();
    }
    void detach() { panel_ = nullptr; }
    // The content changed: a field that took or lost the keyboard turns the input methods on or off, and
    // a moved caret moves their candidate window.
    void refreshTextInput() { followEditedCaret(*this, textInputCaret_, editedTextCaret()); }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        return editedCaretQuery(query, editedTextCaret()).value_or(QWidget::inputMethodQuery(query));
    }
    // What waits for the window to be on the screen: ordering below another program's window (its
    // number), taking the keyboard grab.
    uint32_t orderBelowWhenExposed = 0;
    bool grabWhenExposed = false;
    // A window of its own anew, shown again if it was: the same widget, geometry and content.
    void remake() {
        const bool shown = isVisible();
        hide();
        destroy(true, true);
        if (shown) show();
    }
    // Without a compositing manager the X server shows a window's clear pixels as black: a panel that
    // takes the keyboard (the picker's disc, the rounded settings panel and tour) is then shaped to the
    // pixels it draws at least half opaque, which leaves out its soft shadow and the clear margins around
    // it (and lets clicks there through to the window below). With a compositing manager it is whole again,
    // so its soft edges and shadow blend.
    void refreshShape() {
        shapePending_ = false;
        if (!panel_ || !panel_->style().canBecomeKey) return;
        if (!panel_->factory_ || panel_->factory_->composited()) {
            if (!mask().isEmpty()) clearMask();
            return;
        }
        QImage drawn(size(), QImage::Format_ARGB32_Premultiplied);
        if (drawn.isNull()) return;
        drawn.fill(Qt::transparent);
        {
            QPainter p(&drawn);
            paintPanel(p);
            if (panel_->contentWidget_ && panel_->contentWidget_->isVisible())
                panel_->contentWidget_->render(&p, panel_->contentWidget_->pos(), QRegion(), QWidget::DrawChildren);
        }
        const QRegion shape = drawnRegion(drawn);
        // A panel that draws nothing yet keeps the shape it had until it does.
        if (shape.isEmpty() || shape == mask()) return;
        const QRegion uncovered = mask().isEmpty() ? QRegion() : shape - mask();
        setMask(shape);
        // The toolkit paints a window only within its shape, and repaints none of what a larger shape
        // uncovers: the X server would show what the window last held there (black, on the first opening).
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
            flags |= Qt::ToolTip | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint;
        }
        if (panel_->ignoresMouseEvents()) flags |= Qt::WindowTransparentForInput;
        const bool shown = isVisible();
        setWindowFlags(flags);
        if (shown) show();
    }

protected:
    void showEvent(QShowEvent*) override {
        // Overlays bypass the window manager and never reach a task bar.
        if (panel_ && panel_->style().canBecomeKey) ownWindowSystem().leaveOutOfTaskBars(static_cast<uint32_t>(winId()));
    }
    void paintEvent(QPaintEvent*) override {
        if (!panel_) return;
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintPanel(p);
        // What it draws (here or in its content's widgets, whose painting passes here first) may have a new
        // outline: shaped anew once the turn's painting is done.
        if (!shapePending_ && panel_->style().canBecomeKey && panel_->factory_ && !panel_->factory_->composited()) {
            shapePending_ = true;
            QTimer::singleShot(0, this, [this] { refreshShape(); });
        }
    }
    void resizeEvent(QResizeEvent*) override {
        if (panel_ && panel_->contentWidget_) panel_->contentWidget_->setGeometry(rect());
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!panel_) return;
        const Point pt = point(e);
        const int64_t button = buttonNumber(e->button());
        if (button >= 2 && panel_->onOtherMouseDown && panel_->onOtherMouseDown(pt, button)) return;
        // Qt's second press of a double click comes here too (the default double-click handler).
        const int64_t clicks = e->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        if (panel_->onMouseDown) panel_->onMouseDown(PointerPress(pt, button, clicks, eventFlagsForModifiers(e->modifiers())));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!panel_) return;
        const Point pt = point(e);
        if (e->buttons() != Qt::NoButton) {
            if (panel_->onMouseDragged) panel_->onMouseDragged(pt);
        } else if (panel_->onMouseMoved) {
            panel_->onMouseMoved(pt);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (panel_ && panel_->onMouseUp) panel_->onMouseUp(point(e));
    }
    void leaveEvent(QEvent*) override {
        if (panel_ && panel_->onMouseExited) panel_->onMouseExited();
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!panel_ || !panel_->onScrollWheel) return;
        const QPointF p = e->position() * toContent();
        panel_->onScrollWheel(Point{p.x(), p.y()}, -e->angleDelta().y() / 8.0);
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        // The panel's field that has the keyboard takes what the input method composes and commits.
        if (panel_ && panel_->accessibleElements && deliverToFocusedField(panel_->accessibleElements(), *event))
            event->accept();
        else
            event->ignore();
    }

private:
    // The panel's frame counts device pixels, its content points of the scale it was given: the toolkit's
    // units to the content's (1 where the panel takes the scale of the screen the toolkit shows it on).
    double toContent() const { return devicePixelRatioF() / (panel_ ? panel_->contentScale() : 1.0); }
    Point point(QMouseEvent* e) const {
        const QPointF p = e->position() * toContent();
        return Point{p.x(), p.y()};
    }
    void paintPanel(QPainter& p) {
        p.save();
        p.scale(1 / toContent(), 1 / toContent());
        p.setRenderHint(QPainter::Antialiasing);
        paintDisplayList(p, panel_->content());
        if (const auto* painter = panel_->factory_ ? panel_->factory_->painter(panel_->style().identifier) : nullptr)
            (*painter)(p, *panel_);
        p.restore();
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
    factory.panels_.push_back(this);
}

TopLevelPanel::~TopLevelPanel() {
    if (factory_) {
        factory_->hidden(*this);
        std::erase(factory_->panels_, this);
    }
    if (contentWidget_ && contentWidget_->parentWidget() == window_.data()) {
        contentWidget_->hide();
        contentWidget_->setParent(nullptr);
    }
    if (auto* w = static_cast<PanelWindow*>(window_.data())) {
        w->detach();
        w->hide();
        w->deleteLater();
    }
}

void TopLevelPanel::place() {
    if (!window_ || !factory_) return;
    window_->setGeometry(toToolkit(factory_->globalRect(frame())));
    // Its accessible elements' frames count the content's points too.
    window_->setProperty("qvScale", contentScale() / window_->devicePixelRatioF());
}

void TopLevelPanel::contentScaleChanged() {
    place();
    if (window_) window_->update();
}

void TopLevelPanel::frameChanged(bool display) {
    place();
    if (display && window_) window_->update();
}

void TopLevelPanel::remakeWindow() {
    auto* w = static_cast<PanelWindow*>(window_.data());
    if (!w) return;
    w->remake();
    if (!w->isVisible()) return;
    w->setWindowOpacity(alpha());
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
    // Asked before this window shows: it may be the one that had the keyboard until just now, and a
    // window hidden in this same turn is not on the screen until the window system maps it again.
    const bool programHasKeyboard = hasKeyboard();
    const bool onScreen = window_->isVisible() && window_->windowHandle() && window_->windowHandle()->isExposed();
    // Shaped before it shows: its clear parts never flash black.
    static_cast<PanelWindow*>(window_.data())->refreshShape();
    window_->show();
    window_->raise();
    // The toolkit leaves a window the window system stacked where it is: the window system lifts it.
    if (!factory_) return;
    if (std::exchange(orderedBelow_, false)) factory_->orderBelow(static_cast<uint32_t>(window_->winId()), 0);
    factory_->shown(*this, programHasKeyboard, onScreen);
}

void TopLevelPanel::orderOut() {
    setVisible(false);
    if (factory_) factory_->hidden(*this);
    if (window_) window_->hide();
}

void TopLevelPanel::orderBelow(uint32_t windowNumber) {
    setVisible(true);
    if (!window_) return;
    auto* w = static_cast<PanelWindow*>(window_.data());
    place();
    const bool onScreen = w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
    w->show();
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

void TopLevelPanel::contentChanged() {
    if (!window_) return;
    window_->update();
    static_cast<PanelWindow*>(window_.data())->refreshTextInput();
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

// Hears when a selection of the X display's first screen changes hands (a compositing manager or a system
// tray starting), as XFixes tells a window of its own on the toolkit's connection (the toolkit's own choices
// for the root stay as they are), and, given `ownerProperty`, when that property of the owner's window
// changes (a tray may name its colours only after it took the selection); calls back on the next turn, once
// the toolkit has seen the event. With `reportRelease`, it also calls back when the owner lets the selection
// go (or its window goes away).
class SelectionOwnerWatch final : public QAbstractNativeEventFilter {
public:
    SelectionOwnerWatch(const char* selection, QObject* context, std::function<void()> changed,
                        const char* ownerProperty = nullptr, bool reportRelease = false)
        : context_(context), changed_(std::move(changed)), reportRelease_(reportRelease) {
        c_ = x11Connection();
        if (!c_) return;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present) return;
        // The version and the names are asked for together: one wait for all of them.
        const xcb_xfixes_query_version_cookie_t version = xcb_xfixes_query_version(c_, 5, 0);
        std::vector<const char*> names{selection};
        if (ownerProperty) names.push_back(ownerProperty);
        const std::vector<xcb_atom_t> atoms = internAtoms(c_, names);
        std::free(xcb_xfixes_query_version_reply(c_, version, nullptr));
        selection_ = atoms[0];
        if (selection_ == XCB_ATOM_NONE) return;
        if (ownerProperty) openOwnerWatch(atoms[1]);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, 0, window_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        uint32_t events = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER;
        if (reportRelease_)
            events |= XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                      XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
        xcb_xfixes_select_selection_input(c_, window_, selection_, events);
        notifyType_ = static_cast<uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        // Asked after the selection's events are: an owner that comes in between is heard of.
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
        if (owner) {
            owned_ = owner->owner != XCB_WINDOW_NONE;
            if (owned_) owner_ = owner->owner;
            followOwner();
        }
        std::free(owner);
        xcb_flush(c_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~SelectionOwnerWatch() override {
        ownerNotifier_.reset();
        if (ownerConn_) xcb_disconnect(ownerConn_);
        if (!window_) return;
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
        xcb_destroy_window(c_, window_);
        xcb_flush(c_);
    }
    SelectionOwnerWatch(const SelectionOwnerWatch&) = delete;
    SelectionOwnerWatch& operator=(const SelectionOwnerWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != notifyType_) return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->window != window_ || notify->selection != selection_) return false;
        owned_ = notify->owner != XCB_WINDOW_NONE && notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
        owner_ = owned_ ? notify->owner : xcb_window_t{XCB_WINDOW_NONE};
        followOwner();
        if (!owned_ && !reportRelease_) return false;
        QTimer::singleShot(0, context_, changed_);
        return false;
    }
    // Whether the selection's owner is watched at all (the X server has the extension that tells).
    bool watching() const { return window_ != 0; }
    // Whether a client owns the selection, as last heard.
    bool owned() const { return owned_; }
    // The window that owns the selection, as last heard, where the watch follows the owner's property;
    // none where it cannot watch.
    std::optional<xcb_window_t> owner() const {
        if (!window_ || !ownerConn_) return std::nullopt;
        return owner_;
    }

private:
    // The owner's property is heard of on a connection of the watch's own: one client has one choice of
    // events per window, and the toolkit, which docks its icons in the tray's window, makes its own choice
    // for that window whenever it looks its tray up again (after a new tray announces itself, or when the
    // old one's window goes), which would wipe a choice made on its connection. The server is the
    // toolkit's ($DISPLAY, as the program's).
    void openOwnerWatch(xcb_atom_t property) {
        if (property == XCB_ATOM_NONE) return;
        ownerConn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(ownerConn_)) {
            xcb_disconnect(ownerConn_);
            ownerConn_ = nullptr;
            return;
        }
        property_ = property;
        ownerNotifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(ownerConn_), QSocketNotifier::Read);
        QObject::connect(ownerNotifier_.get(), &QSocketNotifier::activated, context_, [this] { readOwnerEvents(); });
    }
    void followOwner() {
        if (!ownerConn_ || owner_ == XCB_WINDOW_NONE || owner_ == followed_) return;
        followed_ = owner_;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The window may be gone by the time the request arrives: nothing to follow then, and no error to report.
        xcb_discard_reply(ownerConn_,
                          xcb_change_window_attributes_checked(ownerConn_, owner_, XCB_CW_EVENT_MASK, &mask).sequence);
        xcb_flush(ownerConn_);
    }
    void readOwnerEvents() {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(ownerConn_)) {
            const uint8_t kind = event->response_type & 0x7F;
            if (kind == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                changed |= notify->window == owner_ && notify->atom == property_;
            } else if (kind == XCB_DESTROY_NOTIFY) {
                const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                if (gone->window == owner_) owner_ = XCB_WINDOW_NONE;
                if (gone->window == followed_) followed_ = XCB_WINDOW_NONE;
            }
            std::free(event);
        }
        // A server gone ends the program through the toolkit; until then the socket would wake it for ever.
        if (xcb_connection_has_error(ownerConn_)) ownerNotifier_->setEnabled(false);
        // Once the toolkit has seen what it makes of the change too.
        if (changed) QTimer::singleShot(0, context_, changed_);
    }

    QObject* context_;
    std::function<void()> changed_;
    bool reportRelease_ = false;
    bool owned_ = false;
    xcb_connection_t* c_ = nullptr;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    uint8_t notifyType_ = 0;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    // The owner's property, on a connection of the watch's own.
    xcb_atom_t property_ = XCB_ATOM_NONE;
    xcb_connection_t* ownerConn_ = nullptr;
    std::unique_ptr<QSocketNotifier> ownerNotifier_;
    xcb_window_t followed_ = XCB_WINDOW_NONE;  // the window whose events were asked for there
};

// Hands the compositor watch the toolkit's events from the window system, and calls back on the next turn,
// once the toolkit has seen the event too, when a compositing manager took the screen or left it.
class TopLevelPanelFactory::CompositorEvents final : public QAbstractNativeEventFilter {
public:
    CompositorEvents(CompositorWatch& watch, QObject* context, std::function<void()> changed)
        : watch_(watch), context_(context), changed_(std::move(changed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~CompositorEvents() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }
    CompositorEvents(const CompositorEvents&) = delete;
    CompositorEvents& operator=(const CompositorEvents&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (watch_.heard(std::string_view(type.constData(), static_cast<size_t>(type.size())), message))
            QTimer::singleShot(0, context_, changed_);
        return false;
    }

private:
    CompositorWatch& watch_;
    QObject* context_;
    std::function<void()> changed_;
};

TopLevelPanelFactory::TopLevelPanelFactory(const Screens& screens, OwnWindowRouting* routing)
    : screens_(screens), routing_(routing) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        inputFilter_ = std::make_unique<InputFilter>(*this);
        app->installEventFilter(inputFilter_.get());
        // A compositing manager took the screen, or left it.
        compositorWatch_ = ownWindowSystem().watchCompositor();
        if (compositorWatch_)
            compositorEvents_ = std::make_unique<CompositorEvents>(*compositorWatch_, inputFilter_.get(),
                                                                   [this] { compositingChanged(); });
    }
    if (routing_) routing_->setOwnWindowEventTest([this](const Event& event) { return isOwnWindowEvent(event); });
}

TopLevelPanelFactory::~TopLevelPanelFactory() {
    if (routing_) routing_->setOwnWindowEventTest(nullptr);
    // Panels the program still holds (work posted to the run loop may keep one a while) outlive it alone.
    for (TopLevelPanel* panel : panels_) panel->factory_ = nullptr;
    if (QCoreApplication* app = QCoreApplication::instance(); app && inputFilter_) app->removeEventFilter(inputFilter_.get());
}

double TopLevelPanelFactory::contentScaleAt(Point screenPoint) const {
    const Point at = ScreenSpace::of(screens_).accessibilityPoint(screenPoint);
    return scaleAt(QPoint(static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y))));
}

bool TopLevelPanelFactory::composited() const {
    // Without a window system to ask (another platform) the toolkit's windows blend as they draw.
    return !compositorWatch_ || compositorWatch_->composited();
}

void TopLevelPanelFactory::compositingChanged() {
    if (composited()) remakeOverlayWindows();
    for (TopLevelPanel* panel : panels_)
        if (auto* w = static_cast<PanelWindow*>(panel->window_.data())) w->refreshShape();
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

const TopLevelPanelFactory::PanelPainter* TopLevelPanelFactory::painter(const std::string& identifier) const {
    auto it = painters_.find(identifier);
    return it == painters_.end() ? nullptr : &it->second;
}

QRect TopLevelPanelFactory::globalRect(const Rect& screenFrame) const {
    const AXRect ax = ScreenSpace::of(screens_).toAccessibility(ScreenRect(screenFrame));
    return QRect(static_cast<int>(std::lround(ax.rect.minX())), static_cast<int>(std::lround(ax.rect.minY())),
                 static_cast<int>(std::lround(ax.rect.width())), static_cast<int>(std::lround(ax.rect.height())));
}

TopLevelPanel* TopLevelPanelFactory::panelOf(const QWindow* window) const {
    for (TopLevelPanel* panel : panels_)
        if (panel->window_ && panel->window_->windowHandle() == window) return panel;
    return nullptr;
}

void TopLevelPanelFactory::shown(TopLevelPanel& panel, bool programHasKeyboard, bool onScreen) {
    panel.stamp_ = nextStamp_++;
    if (!panel.style().canBecomeKey || !panel.style().nonActivating) return;
    // Shown while the program is, or is becoming, the active one: the window manager's focus follows.
    if (activating_ || programHasKeyboard) return;
    if (keyboardHolder_ && keyboardHolder_ != &panel) hidden(*keyboardHolder_);
    keyboardHolder_ = &panel;
    auto* w = static_cast<PanelWindow*>(panel.window_.data());
    if (onScreen) grabKeyboard(panel);
    else w->grabWhenExposed = true;
}

void TopLevelPanelFactory::grabKeyboard(TopLevelPanel& panel) {
    auto* w = static_cast<PanelWindow*>(panel.window_.data());
    if (!w || keyboardHolder_ != &panel) return;
    w->grabKeyboard();  // the toolkit's record of the grab, which its release ends
    QWindow* handle = w->windowHandle();
    if (!handle || handle->setKeyboardGrabEnabled(true)) return;
    // Another client holds the keyboard for now: the program's own hot key, which the X server hands its
    // grabber until the key is released, when the panel opens from it. Asked again until it is taken or
    // the panel lets the keyboard go.
    constexpr int kRetryMilliseconds = 20;
    QTimer::singleShot(kRetryMilliseconds, inputFilter_.get(), [this, window = QPointer<QWidget>(w)] {
        if (keyboardHolder_ && window && keyboardHolder_->window_ == window) grabKeyboard(*keyboardHolder_);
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
    if (auto* w = static_cast<PanelWindow*>(panel.window_.data())) {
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
        if (!panel->window_ || !panel->isVisible() || panel->windowNumber() != windowNumber) continue;
        // A non-activating panel that holds the keyboard already has the keys, and becoming key does not
        // activate the program: the focused program keeps its focus. Activating the program (`activate`)
        // then gives the panel the focus in place of the grab.
        if (panel == keyboardHolder_ && panel->style().nonActivating) return;
        // A window the program makes key has the focus: no grab besides.
        hidden(*panel);
        panel->window_->raise();
        panel->window_->activateWindow();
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
            if (!panel->isVisible() || !panel->window_ || !panel->style().canBecomeKey) continue;
            if (keyWindow_ && panel->windowNumber() == keyWindow_) {
                front = panel;
                break;
            }
            if (!front || panel->stamp_ > front->stamp_) front = panel;
        }
        if (!front) return;
        hidden(*front);
        front->window_->raise();
        front->window_->activateWindow();
    });
}

bool TopLevelPanelFactory::ownWindowAt(Point global) const {
    const QPoint at(static_cast<int>(std::floor(global.x)), static_cast<int>(std::floor(global.y)));
    // The panels where the program put them; its other windows (the status item's, dialogs, menus) as the
    // toolkit knows them.
    for (TopLevelPanel* panel : panels_)
        if (panel->isVisible() && !panel->ignoresMouseEvents() && globalRect(panel->frame()).contains(at)) return true;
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
        case EventType::flagsChanged:
            return keyboardHolder_ != nullptr || QGuiApplication::focusWindow() != nullptr;
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
        case EventType::otherMouseDown:
            // A menu of the program's takes every press while it is open.
            ownPress_ = QApplication::activePopupWidget() != nullptr || ownWindowAt(event.location);
            return ownPress_;
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDragged:
            return ownPress_;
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
    auto* w = static_cast<PanelWindow*>(panel->window_.data());
    if (type == QEvent::Expose) {
        if (!window->isExposed()) return false;
        if (w->grabWhenExposed) {
            w->grabWhenExposed = false;
            grabKeyboard(*panel);
        }
        if (const uint32_t below = std::exchange(w->orderBelowWhenExposed, 0)) orderBelow(static_cast<uint32_t>(w->winId()), below);
        return false;
    }
    if (!routing_) return false;
    // The second press of a double click comes twice, as a press the widgets never see and as the double
    // click itself: the program sees it once, as a press with a click count of two.
    if (type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->flags().testFlag(Qt::MouseEventCreatedDoubleClick))
        return false;
    Event e = type == QEvent::KeyPress || type == QEvent::KeyRelease
                  ? keyEvent(*static_cast<QKeyEvent*>(event), panel->windowNumber())
                  : mouseEvent(*static_cast<QMouseEvent*>(event), panel->windowNumber(), globalRect(panel->frame()).topLeft(),
                               window->devicePixelRatio());
    if (e.type != EventType::flagsChanged && (e.type == EventType::keyDown || e.type == EventType::keyUp) &&
        e.keyCode == 0xFFFF)
        return false;  // a key the platform has no code for: the view's alone
    // A monitor may destroy the panel; the factory and the routing stay.
    return routing_->deliverToOwnWindow(e);
}

void TopLevelPanelFactory::orderBelow(uint32_t own, uint32_t other) {
    if (routing_) routing_->orderBelow(own, other);
}

// ------------------------------------------------------------------------------------------ status item

namespace {

constexpr int kOwnButtonWidth = 36;
constexpr int kOwnButtonHeight = 26;

QPixmap iconPixmap(StatusIcon icon, int side, bool highlighted, const QColor& color) {
    QPixmap pixmap(side, side);
    // The highlight is a veil of the image's own colour, which stands out from the tray as the image does.
    QColor veil = color;
    veil.setAlpha(60);
    pixmap.fill(highlighted ? veil : QColor(0, 0, 0, 0));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintStatusIcon(p, QRectF(0, 0, side, side), icon, color);
    return pixmap;
}

// The tray of the display's first screen, the one the toolkit docks its icons in: the window that owns the
// tray selection.
xcb_window_t trayWindow() {
    xcb_connection_t* c = x11Connection();
    if (!c) return XCB_WINDOW_NONE;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, internAtom(c, "_NET_SYSTEM_TRAY_S0")), nullptr);
    const xcb_window_t tray = owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(owner);
    return tray;
}

// The foreground an XEmbed tray asks its icons to draw in (`_NET_SYSTEM_TRAY_COLORS` on the tray's window),
// if it says one.
std::optional<QColor> xembedTrayForeground(xcb_window_t tray) {
    xcb_connection_t* c = x11Connection();
    if (!c || tray == XCB_WINDOW_NONE) return std::nullopt;
    xcb_get_property_reply_t* colors = xcb_get_property_reply(
        c, xcb_get_property(c, 0, tray, internAtom(c, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 0, 12), nullptr);
    std::optional<QColor> foreground;
    if (colors && colors->format == 32 && xcb_get_property_value_length(colors) >= 12) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(colors));
        // Sixteen bits a channel: foreground, then the error, warning and success colours.
        foreground = QColor::fromRgba64(static_cast<quint16>(v[0]), static_cast<quint16>(v[1]), static_cast<quint16>(v[2]));
    }
    std::free(colors);
    return foreground;
}

// The tray's colour behind its icon: the toolkit fills the icon's window with what lies behind it and draws
// the image over it, so the corners, which the image leaves alone, are the tray's. Read from the server, as
// the tray shows them; none before the tray has taken the window in (it shows the root's pattern then), or
// where the window's pixels are not plain 32-bit words.
std::optional<QColor> trayBackgroundBehind(const QWidget& icon) {
    xcb_connection_t* c = x11Connection();
    const int width = icon.width(), height = icon.height();
    if (!c || width < 4 || height < 4) return std::nullopt;
    const auto w = static_cast<xcb_window_t>(icon.winId());
    const xcb_query_tree_cookie_t tree = xcb_query_tree(c, w);
    const xcb_get_image_cookie_t pixels = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(width),
                                                        static_cast<uint16_t>(height), ~0u);
    xcb_query_tree_reply_t* place = xcb_query_tree_reply(c, tree, nullptr);
    const bool docked = place && place->parent != place->root;
    std::free(place);
    xcb_get_image_reply_t* image = xcb_get_image_reply(c, pixels, nullptr);
    std::optional<QColor> background;
    if (docked && image && (image->depth == 24 || image->depth == 32) &&
        xcb_get_image_data_length(image) >= width * height * 4) {
        const uint8_t* data = xcb_get_image_data(image);
        const int corner = std::max(1, std::min(width, height) / 5);
        long sum[3] = {0, 0, 0};
        int count = 0;
        for (const int x0 : {0, width - corner})
            for (const int y0 : {0, height - corner})
                for (int y = y0; y < y0 + corner; ++y)
                    for (int x = x0; x < x0 + corner; ++x) {
                        uint32_t pixel = 0;
                        std::memcpy(&pixel, data + (static_cast<size_t>(y) * width + x) * 4, 4);
                        if (xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST)
                            pixel = __builtin_bswap32(pixel);
                        sum[0] += (pixel >> 16) & 0xFF;
                        sum[1] += (pixel >> 8) & 0xFF;
                        sum[2] += pixel & 0xFF;
                        ++count;
                    }
        background = QColor(static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count),
                            static_cast<int>(sum[2] / count));
    }
    std::free(image);
    return background;
}

// Calls back after each paint of the toolkit's window for a tray icon (on the next turn, once the painting is
// done). The toolkit makes that window anew whenever the tray's window changes, so it is watched by its class.
class TrayIconPaintWatch final : public QObject {
public:
    explicit TrayIconPaintWatch(std::function<void(QWidget&)> painted) : painted_(std::move(painted)) {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys"))
            return false;
        QPointer<QWidget> widget(static_cast<QWidget*>(watched));
        QPointer<TrayIconPaintWatch> self(this);
        QTimer::singleShot(0, this, [self, widget] {
            if (!self || !widget) return;
            auto painted = self->painted_;
            painted(*widget);
        });
        return false;
    }

private:
    std::function<void(QWidget&)> painted_;
};

class StatusWindow final : public QWidget {
public:
    std::function<void(MouseButton, uint64_t)> onClick;
    StatusIcon icon = StatusIcon::enabled;
    bool highlighted = false;

    // At `topLeft` (the toolkit's terms), in the top band of the monitor that spans `monitorLeft` to
    // `monitorRight` (device pixels).
    void place(QPoint topLeft, int monitorLeft, int monitorRight) {
        target_ = topLeft;
        bandLeft_ = monitorLeft;
        bandRight_ = monitorRight;
        corrections_ = 0;
        move(topLeft);
        reserve();
    }
    QPoint target() const { return target_; }

    StatusWindow() {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("Quorvane"));
        setFixedSize(kOwnButtonWidth, kOwnButtonHeight);
        // On X11 it is a dock: the window manager keeps other windows (a maximized one's close button
        // among them) out of its place, and leaves it out of the work area.
        docked_ = ownWindowSystem().makeDock(static_cast<uint32_t>(winId()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), highlighted ? QColor(200, 200, 205) : QColor(236, 236, 240));
        p.setRenderHint(QPainter::Antialiasing);
        const double side = height() - 6;
        paintStatusIcon(p, QRectF((width() - side) / 2, 3, side, side), icon, QColor(40, 40, 40));
    }

    // A window manager that lets the window land where it asked need not say so, and the toolkit may then
    // believe it elsewhere: asking again makes the manager answer.
    void moveEvent(QMoveEvent*) override {
        if (!isVisible() || pos() == target_ || corrections_ >= 3) return;
        ++corrections_;
        QTimer::singleShot(0, this, [this] {
            if (pos() != target_) move(target_);
        });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!rect().contains(e->position().toPoint()) || !onClick) return;
        const bool right = e->button() == Qt::RightButton || (e->modifiers() & Qt::ControlModifier);
        onClick(right ? MouseButton::right : MouseButton::left, eventFlagsForModifiers(e->modifiers()));
    }

private:
    // The band from the screen's top edge down to the window's bottom, across the whole monitor as a menu
    // bar is: a band as narrow as the window leaves the manager to choose the work area's shape, and one
    // that keeps the most room (metacity, marco) takes a full-height strip off the side instead.
    void reserve() {
        if (!docked_) return;
        const QRect placed = toDevicePixels(QRect(target_, size()));
        const auto bottom = static_cast<uint32_t>(std::max(0, placed.y() + placed.height()));
        const auto left = static_cast<uint32_t>(std::max(0, bandLeft_));
        const auto right = static_cast<uint32_t>(std::max(0, bandRight_ - 1));
        ownWindowSystem().reserveTopBand(static_cast<uint32_t>(winId()), bottom, left, right);
    }

    QPoint target_;
    int bandLeft_ = 0, bandRight_ = 0;
    int corrections_ = 0;
    bool docked_ = false;
};

}  // namespace

TopLevelStatusItem::TopLevelStatusItem(const Screens& screens, RunLoop* runLoop, bool useTray, NotificationCenter* center,
                                       const QDBusConnection* bus)
    : screens_(screens),
      runLoop_(runLoop),
      useTray_(useTray),
      center_(center),
      anchor_(std::make_unique<QObject>()),
      self_(std::make_shared<TopLevelStatusItem*>(this)) {
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    if (useTray) {
        // Trays come and go (a panel restarted, replaced, or started after the program, as a session's
        // autostart does): the item follows them.
        trayWatch_ = std::make_unique<SelectionOwnerWatch>(
            "_NET_SYSTEM_TRAY_S0", anchor_.get(),
            [weak] {
                auto self = weak.lock();
                if (!self || !*self) return;
                (*self)->settle();
                if ((*self)->place_ == Place::tray) (*self)->learnTrayColor();
            },
            "_NET_SYSTEM_TRAY_COLORS", true);
        hostWatch_ = std::make_unique<NotifierWatcherWatch>(bus ? *bus : QDBusConnection::sessionBus(), [weak] {
            auto self = weak.lock();
            if (!self || !*self) return;
            TopLevelStatusItem& item = **self;
            const bool offered = item.place_ == Place::notifierHost;
            item.hostRefused_ = false;
            item.settle();
            // A watcher in another's place knows nothing of the item.
            if (offered && item.place_ == Place::notifierHost && item.notifier_) item.notifier_->announce();
        });
    }
    settle();
}

TopLevelStatusItem::~TopLevelStatusItem() {
    *self_ = nullptr;
    delete backgroundWatch_.data();
    if (window_) window_->deleteLater();
}

void TopLevelStatusItem::settle() {
    Place wanted = Place::ownWindow;
    if (useTray_ && hostWatch_ && hostWatch_->present() && !hostRefused_) {
        wanted = Place::notifierHost;
    } else if (useTray_ && trayWatch_ && trayWatch_->watching()) {
        if (trayWatch_->owned()) wanted = Place::tray;
    } else if (useTray_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        wanted = Place::tray;
    }
    if (placed_ && wanted == place_) return;
    leavePlace();
    place_ = wanted;
    placed_ = true;
    switch (wanted) {
        case Place::notifierHost:
            if (offerToHost()) break;
            // The bus would not take it: the next place there is.
            hostRefused_ = true;
            placed_ = false;
            settle();
            return;
        case Place::tray: dockInTray(); break;
        case Place::ownWindow: makeOwnWindow(); break;
    }
    refresh();
}

void TopLevelStatusItem::leavePlace() {
    if (!placed_) return;
    // A menu the host shows goes with it.
    if (menuShownByHost_) hostClosedMenu();
    notifier_.reset();
    shownOnHost_.clear();
    hostPoint_.reset();
    delete backgroundWatch_.data();
    backgroundWatch_ = nullptr;
    tray_.reset();
    screensObserver_.reset();
    if (window_) {
        window_->hide();
        window_->deleteLater();
        window_ = nullptr;
    }
}

void TopLevelStatusItem::makeOwnWindow() {
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    auto* window = new StatusWindow;
    window->onClick = [weak](MouseButton button, uint64_t flags) {
        auto self = weak.lock();
        if (self && *self && (*self)->onClick) (*self)->onClick(button, flags);
    };
    window_ = window;
    if (!toolTip_.empty()) window->setToolTip(QString::fromStdString(toolTip_));
    placeOwnWindow();
    window->show();
    // The work area it sits in may change (a panel of the desktop's comes or goes, a display changes).
    if (center_)
        screensObserver_ = center_->addObserver(notifications::kScreenParametersChanged, [weak](const Notification&) {
            if (auto self = weak.lock(); self && *self) (*self)->placeOwnWindow();
        });
}

void TopLevelStatusItem::dockInTray() {
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    tray_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [weak](QSystemTrayIcon::ActivationReason reason) {
        auto self = weak.lock();
        if (!self || !*self || !(*self)->onClick) return;
        // A tray says which button, not which keys: a Control-click asks for the menu too.
        const uint64_t flags = eventFlagsForModifiers(QGuiApplication::queryKeyboardModifiers());
        auto click = (*self)->onClick;
        if (reason == QSystemTrayIcon::Trigger) click(MouseButton::left, flags);
        if (reason == QSystemTrayIcon::Context) click(MouseButton::right, flags);
    });
    if (!toolTip_.empty()) tray_->setToolTip(QString::fromStdString(toolTip_));
    learnTrayColor();
    refresh();
    tray_->show();
}

bool TopLevelStatusItem::offerToHost() {
    notifier_ = std::make_unique<NotifierItemExport>(hostWatch_->bus());
    if (!notifier_->registered()) {
        notifier_.reset();
        return false;
    }
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    const auto with = [weak](auto f) {
        return [weak, f](auto&&... args) {
            auto self = weak.lock();
            if (self && *self) f(**self, args...);
        };
    };
    notifier_->onActivate = with([](TopLevelStatusItem& item, MouseButton button) { item.hostActivated(button); });
    notifier_->onMenuOpening = with([](TopLevelStatusItem& item) { item.hostOpensMenu(); });
    notifier_->onMenuOpened = with([](TopLevelStatusItem& item) {
        if (!item.menuShownByHost_) item.hostOpensMenu();
    });
    notifier_->onSubmenuOpening = with([](TopLevelStatusItem& item) { item.hostOpensSubmenu(); });
    notifier_->onMenuClosed = with([](TopLevelStatusItem& item) { item.hostClosedMenu(); });
    notifier_->onChosen = with([](TopLevelStatusItem& item, const MenuItem& chosen) { item.hostChose(chosen); });
    notifier_->setToolTip(QString::fromStdString(toolTip_));
    // The host takes the colours of no tray: the image follows the desktop's theme.
    trayForeground_ = trayIconColor(std::nullopt, std::nullopt, QIcon::themeName(),
                                    QGuiApplication::palette().color(QPalette::WindowText));
    // The host may read the menu before it first says it opens it: filled once the program has wired the
    // item.
    if (runLoop_)
        runLoop_->async([weak] {
            auto self = weak.lock();
            if (!self || !*self) return;
            TopLevelStatusItem& item = **self;
            if (!item.notifier_ || item.menuShownByHost_ || !item.onClick) return;
            item.prefilling_ = true;
            auto click = item.onClick;
            click(MouseButton::right, 0);
            if (auto still = weak.lock(); still && *still) (*still)->prefilling_ = false;
        });
    return true;
}

void TopLevelStatusItem::hostActivated(MouseButton button) {
    // The host reports a click on the icon: the pointer is on it.
    hostPoint_ = QCursor::pos();
    if (!onClick) return;
    auto click = onClick;
    click(button, eventFlagsForModifiers(QGuiApplication::queryKeyboardModifiers()));
}

void TopLevelStatusItem::hostOpensMenu() {
    // A host that never said the last menu closed opens another: that one is done.
    if (menuShownByHost_) hostClosedMenu();
    hostPoint_ = QCursor::pos();
    if (!onClick) return;
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    hostOpening_ = true;
    auto click = onClick;
    click(MouseButton::right, 0);
    if (auto self = weak.lock(); self && *self) hostOpening_ = false;
}

void TopLevelStatusItem::hostOpensSubmenu() {
    if (!menuShownByHost_) {
        // A host that opens a submenu without having said it opened the menu: the menu opens now.
        hostOpensMenu();
        return;
    }
    if (!onMenuNeedsUpdate) return;
    auto update = onMenuNeedsUpdate;
    update();
}

void TopLevelStatusItem::hostClosedMenu() {
    if (!menuShownByHost_) return;
    menuShownByHost_ = false;
    menuOpen_ = false;
    refresh();
    if (!onMenuClosed) return;
    auto closed = onMenuClosed;
    closed();
}

void TopLevelStatusItem::hostChose(const MenuItem& item) {
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    auto action = item.action;
    if (action) action();
    // The host closed its menu on the choice, whether or not it says so.
    if (auto self = weak.lock(); self && *self) hostClosedMenu();
}

void TopLevelStatusItem::placeOwnWindow() {
    auto* window = static_cast<StatusWindow*>(window_.data());
    if (!window) return;
    const auto all = screens_.screens();
    if (all.empty()) return;
    // From the monitor, never the work area: the window's own band changes the work area, and a window
    // manager that answers a band by moving the area's edges would have it chase them for ever.
    const AXRect monitor = ScreenSpace::of(screens_).toAccessibility(ScreenRect(all.front()->frame));
    const QRect band = toToolkit(QRect(static_cast<int>(monitor.rect.minX()), static_cast<int>(monitor.rect.minY()),
                                       static_cast<int>(monitor.rect.width()), static_cast<int>(monitor.rect.height())));
    const QPoint at(band.x() + band.width() - kOwnButtonWidth, band.y());
    if (at == window->target() && window->isVisible()) return;
    window->place(at, static_cast<int>(monitor.rect.minX()), static_cast<int>(monitor.rect.maxX()));
}

QPoint TopLevelStatusItem::menuOrigin(const Rect& button, QSize size) const {
    const ScreenSpace space = ScreenSpace::of(screens_);
    const auto toolkitPoint = [](const AXRect& r) {
        return toToolkit(QRect(static_cast<int>(std::lround(r.rect.minX())), static_cast<int>(std::lround(r.rect.minY())), 0, 0))
            .topLeft();
    };
    ScreenRef screen;
    for (const ScreenRef& s : screens_.screens())
        if (s->frame.intersects(button)) {
            screen = s;
            break;
        }
    if (!screen) screen = screens_.mainScreen();
    if (!screen || button.isNull()) {
        const AXRect b = space.toAccessibility(ScreenRect(button));
        return toolkitPoint(AXRect(Rect(b.rect.minX(), b.rect.maxY(), 0, 0)));
    }
    // The menu's size in the pixels of the button's screen.
    const QSize pixels = toDevicePixels(QRect(toolkitPoint(space.toAccessibility(ScreenRect(button))), size)).size();
    const PopupEdge edge = popupEdge(button, screen->frame, screen->visibleFrame);
    const Rect frame = popupFrame(button, Size{pixels.width() * 1.0, pixels.height() * 1.0}, edge, screen->visibleFrame, 0, false);
    return toolkitPoint(space.toAccessibility(ScreenRect(frame)));
}

void TopLevelStatusItem::learnTrayColor() {
    if (!tray_) return;
    const std::optional<xcb_window_t> heard = trayWatch_ ? trayWatch_->owner() : std::nullopt;
    const std::optional<QColor> word = xembedTrayForeground(heard ? *heard : trayWindow());
    const QColor color = trayIconColor(word, std::nullopt, QIcon::themeName(),
                                       QGuiApplication::palette().color(QPalette::WindowText));
    if (color != trayForeground_) {
        trayForeground_ = color;
        refresh();
    }
    // A tray that names no foreground: the colour behind the icon, once the tray shows it.
    if (!word && !backgroundWatch_) learnTrayBackground();
}

void TopLevelStatusItem::learnTrayBackground() {
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    backgroundWatch_ = new TrayIconPaintWatch([weak](QWidget& shown) {
        auto self = weak.lock();
        if (!self || !*self) return;
        TopLevelStatusItem& item = **self;
        if (!item.backgroundWatch_ || !shown.isVisible()) return;
        const std::optional<QColor> background = trayBackgroundBehind(shown);
        if (!background) return;  // painted before the tray took it in
        item.backgroundWatch_->deleteLater();
        item.backgroundWatch_ = nullptr;
        const QColor color = trayIconColor(std::nullopt, background, QIcon::themeName(),
                                           QGuiApplication::palette().color(QPalette::WindowText));
        if (color == item.trayForeground_) return;
        item.trayForeground_ = color;
        item.refresh();
    });
}

QColor trayIconColor(const std::optional<QColor>& trayForeground, const std::optional<QColor>& trayBackground,
                     const QString& iconTheme, const QColor& paletteText) {
    if (trayForeground && trayForeground->isValid()) return *trayForeground;
    if (trayBackground && trayBackground->isValid())
        return trayBackground->lightnessF() < 0.5 ? QColor(240, 240, 240) : QColor(40, 40, 40);
    if (iconTheme.contains(QLatin1String("dark"), Qt::CaseInsensitive)) return QColor(240, 240, 240);
    if (paletteText.isValid() && paletteText.lightnessF() > 0.5) return paletteText;
    return QColor(40, 40, 40);
}

void TopLevelStatusItem::refresh() {
    const bool lit = highlighted_ || menuOpen_;
    if (tray_) tray_->setIcon(QIcon(iconPixmap(icon_, 22, lit, trayForeground_)));
    if (notifier_) {
        // The host reads the images again on each word: only a change is worth one.
        const std::vector<uint64_t> shown{static_cast<uint64_t>(icon_), lit, trayForeground_.rgba()};
        if (shown != shownOnHost_) {
            shownOnHost_ = shown;
            std::vector<QImage> images;
            for (const int side : {16, 22, 24, 32, 48}) images.push_back(iconPixmap(icon_, side, lit, trayForeground_).toImage());
            notifier_->setImages(images);
        }
    }
    if (auto* w = static_cast<StatusWindow*>(window_.data())) {
        w->icon = icon_;
        w->highlighted = lit;
        w->update();
    }
}

QIcon TopLevelStatusItem::trayIcon() const { return tray_ ? tray_->icon() : QIcon(); }

void TopLevelStatusItem::setIcon(StatusIcon icon) {
    icon_ = icon;
    refresh();
}

void TopLevelStatusItem::setToolTip(const std::string& text) {
    toolTip_ = text;
    if (tray_) tray_->setToolTip(QString::fromStdString(text));
    if (notifier_) notifier_->setToolTip(QString::fromStdString(text));
    if (window_) window_->setToolTip(QString::fromStdString(text));
}

void TopLevelStatusItem::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    refresh();
}

Rect TopLevelStatusItem::buttonScreenFrame() const {
    const ScreenSpace space = ScreenSpace::of(screens_);
    if (tray_) {
        const QRect g = toDevicePixels(tray_->geometry());
        if (g.isValid()) return space.toScreen(AXRect(Rect(g.x(), g.y(), g.width(), g.height()))).rect;
    }
    if (tray_ || notifier_) {
        // A host on the bus keeps the icon's place to itself: the pointer was on the icon when the host last
        // reported a click on it, and is on it when a click asks now.
        const QPoint at = toDevicePixels(hostPoint_.value_or(QCursor::pos()));
        return space.toScreen(AXRect(Rect(at.x(), at.y(), 1, 1))).rect;
    }
    // Its own window where it stands, else the top right of the primary screen.
    if (const auto* window = static_cast<const StatusWindow*>(window_.data()); window && window->isVisible()) {
        const QRect at = toDevicePixels(QRect(window->target(), QSize(kOwnButtonWidth, kOwnButtonHeight)));
        return space.toScreen(AXRect(Rect(at.x(), at.y(), at.width(), at.height()))).rect;
    }
    const auto all = screens_.screens();
    if (all.empty()) return Rect(0, 0, kOwnButtonWidth, kOwnButtonHeight);
    const Rect v = all.front()->frame;
    return Rect(v.maxX() - kOwnButtonWidth, v.maxY() - kOwnButtonHeight, kOwnButtonWidth, kOwnButtonHeight);
}

void TopLevelStatusItem::popUpMenu(const Menu& menu) {
    if (notifier_ && (hostOpening_ || prefilling_ || menuShownByHost_)) {
        // The host shows it: handed over, and open until the host closes it (a menu handed before the host
        // opens one is only there for it to read).
        notifier_->setMenu(menu);
        if (hostOpening_ && !menuShownByHost_) {
            menuShownByHost_ = true;
            menuOpen_ = true;
            refresh();
        }
        return;
    }
    if (menuOpen_) return;
    const Menu model = menu;  // the program may rebuild its own model while this one is open
    std::map<QAction*, const MenuItem*> chosen;
    std::unique_ptr<QMenu> qmenu = buildQMenu(model, &chosen, nullptr);
    const QPoint at = menuOrigin(buttonScreenFrame(), qmenu->sizeHint());
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    RunLoop* runLoop = runLoop_;
    const bool wasTracking = runLoop && runLoop->isTracking();
    menuOpen_ = true;
    refresh();
    if (runLoop) runLoop->setTracking(true);
    QAction* picked = qmenu->exec(at);
    if (runLoop && !wasTracking) runLoop->setTracking(false);
    auto self = weak.lock();
    if (!self || !*self) return;
    menuOpen_ = false;
    refresh();
    if (!picked) return;
    auto it = chosen.find(picked);
    if (it == chosen.end() || !it->second->action) return;
    auto action = it->second->action;
    action();
}

StatusItem& TopLevelStatusBar::makeStatusItem() {
    items_.push_back(std::make_unique<TopLevelStatusItem>(screens_, runLoop_, useTray_, center_, bus_));
    return *items_.back();
}

}  // namespace qv::qt
