#include "platform/sim/host/qt_panels.h"

#include "platform/qt/panel_accessibility.h"

#include <QGraphicsOpacityEffect>

#include <algorithm>

#include "platform/sim/host/desktop_window.h"

namespace qv::qt {

QtPanel::QtPanel(DesktopWindow* host, const PanelStyle& style, uint32_t windowNumber)
    : PanelState(style), host_(host), number_(windowNumber) {
    if (host_) host_->ownWindows().addPanel(this);
}

QtPanel::~QtPanel() {
    if (host_) host_->removePanel(this);
    if (QWidget* w = contentWidget_.data()) {
        if (host_) host_->ownWindows().unhostWidget(w);
        w->hide();
    }
    if (QWidget* w = insetView_.data()) {
        if (host_) host_->ownWindows().unhostWidget(w);
        w->hide();
    }
    delete ownAccessibilityWidget_.data();
}

void QtPanel::changed(bool wasVisible) {
    placeContentWidget();
    placeInsetView();
    // A hidden panel shows nothing: what changes in it is drawn when it is shown, and costs no frame of
    // the desktop window before that.
    if (host_ && (isVisible() || wasVisible)) host_->panelChanged(*this);
}

void QtPanel::contentChanged() {
    changed();
    // What it draws follows its view's every change, a field's included: a screen reader hears of those.
    if (AccessibleNodeTree* tree = AccessibleNodeTree::of(ownAccessibilityWidget_.data())) tree->announceChanges();
}

void QtPanel::fieldEdited(const FieldEdit& edit) {
    changed();
    if (AccessibleNodeTree* tree = AccessibleNodeTree::of(ownAccessibilityWidget_.data()))
        tree->announceFieldEdit(edit);
}

void QtPanel::setContentWidget(QWidget* widget) {
    if (contentWidget_ == widget) return;
    if (contentWidget_) {
        if (host_) host_->ownWindows().unhostWidget(contentWidget_);
        contentWidget_->hide();
    }
    contentWidget_ = widget;
    // A press the content leaves unhandled stays with it: passed on to the desktop window around it, it
    // would go back through the simulated desktop to this panel, and so on without end.
    if (widget) widget->setAttribute(Qt::WA_NoMousePropagation);
    // A screen reader names the content by its window.
    if (widget && widget->accessibleName().isEmpty() && !style().title.empty())
        widget->setAccessibleName(QString::fromStdString(style().title));
    placeContentWidget();
}

void QtPanel::setInsetView(QWidget* view, const Rect& area) {
    if (insetView_ && insetView_ != view) {
        if (host_) host_->ownWindows().unhostWidget(insetView_);
        insetView_->hide();
    }
    insetView_ = view;
    insetArea_ = area;
    // Presses and moves pass through to the desktop window, which routes them to the panel.
    if (view) view->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeInsetView();
}

void QtPanel::placeInsetView() {
    QWidget* w = insetView_.data();
    if (!w || !host_) return;
    if (!isVisible()) {
        if (w->parentWidget() == host_.data()) host_->ownWindows().unhostWidget(w);
        w->hide();
        return;
    }
    // The area's place on the simulated screen: the frame counts from its bottom left, the content from
    // its top left.
    const Rect f = frame();
    const double s = contentScale();
    const Rect at(f.minX() + insetArea_.minX() * s, f.maxY() - insetArea_.maxY() * s, insetArea_.width() * s,
                  insetArea_.height() * s);
    if (w->parentWidget() != host_.data() || w->isHidden()) host_->ownWindows().hostWidget(w, at);
    else host_->ownWindows().setHostedFrame(w, at);
}

void QtPanel::titleChanged(const std::string& old) {
    // Content named after the window (see setContentWidget) takes the new name; a name of its own stays.
    if (contentWidget_ && contentWidget_->accessibleName() == QString::fromStdString(old))
        contentWidget_->setAccessibleName(QString::fromStdString(style().title));
}

void QtPanel::placeContentWidget() {
    if (!contentWidget_ && !ownAccessibilityWidget_ && accessibleElements && host_) {
        auto* own = new AccessibleNodesWidget(
            [this] { return accessibleElements ? accessibleElements() : std::vector<AccessibleNode>{}; });
        ownAccessibilityWidget_ = own;
        setContentWidget(own);  // places it
        return;
    }
    if (ownAccessibilityWidget_ && host_) ownAccessibilityWidget_->setProperty("qvScale", host_->viewport().scale());
    QWidget* w = contentWidget_.data();
    if (!w || !host_) return;
    if (!isVisible()) {
        if (w->parentWidget() == host_.data()) host_->ownWindows().unhostWidget(w);
        w->hide();
        return;
    }
    if (w->parentWidget() != host_.data() || w->isHidden()) host_->ownWindows().hostWidget(w, frame());
    else host_->ownWindows().setHostedFrame(w, frame());
    // The panel's alpha applies to its content as to a window's.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (alpha() < 1.0) {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha());
    } else if (effect) {
        w->setGraphicsEffect(nullptr);
    }
}

void QtPanel::orderFront() {
    const bool wasVisible = isVisible();
    setVisible(true);
    orderedBelow_ = 0;
    if (host_) stamp_ = host_->ownWindows().nextOrderStamp();
    changed();
    if (host_ && !wasVisible) host_->panelOpened(*this);
}

void QtPanel::orderOut() {
    const bool wasVisible = isVisible();
    setVisible(false);
    changed(wasVisible);
}

void QtPanel::orderBelow(uint32_t windowNumber) {
    const bool wasVisible = isVisible();
    setVisible(true);
    orderedBelow_ = windowNumber;
    if (host_) stamp_ = host_->ownWindows().nextOrderStamp();
    changed();
    if (host_ && !wasVisible) host_->panelOpened(*this);
}

Point QtPanel::panelPoint(Point ax) const {
    const Rect axFrame = host_ ? host_->viewport().screenToAXRect(frame()) : frame();
    return {ax.x - axFrame.minX(), ax.y - axFrame.minY()};
}

void QtPanel::deliverMouse(const Event& event) {
    const Point p = panelPoint(event.location);
    if (event.type == EventType::otherMouseDown && onOtherMouseDown) {
        // A copy: the handler may replace itself or destroy the panel.
        auto call = onOtherMouseDown;
        if (call(p, event.buttonNumber)) return;
    }
    bool press = false;
    const std::function<void(Point)>* handler = nullptr;
    switch (event.type) {
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
        case EventType::otherMouseDown: press = true; break;
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDragged: handler = &onMouseDragged; break;
        case EventType::leftMouseUp:
        case EventType::rightMouseUp:
        case EventType::otherMouseUp: handler = &onMouseUp; break;
        case EventType::mouseMoved: handler = &onMouseMoved; break;
        default: break;
    }
    if ((handler == &onMouseDragged || handler == &onMouseUp) && followPointer(p, handler == &onMouseUp)) return;
    if (QWidget* w = contentWidget_.data(); w && host_) {
        const QPointF at(p.x * host_->viewport().scale(), p.y * host_->viewport().scale());
        const Qt::MouseButton button =
            (event.type == EventType::rightMouseDown || event.type == EventType::rightMouseUp ||
             event.type == EventType::rightMouseDragged)
                ? Qt::RightButton
                : Qt::LeftButton;
        QPointer<QWidget> alive = w;
        if (press) mouse_.press(w, at, button);
        else if (handler == &onMouseUp) mouse_.release(w, at, button);
        else if (handler) mouse_.move(w, at);
        if (!alive) return;
    }
    if (press) {
        if (onMouseDown) {
            // A copy: the handler may replace itself or destroy the panel.
            auto call = onMouseDown;
            call(PointerPress(p, event.buttonNumber, std::max<int64_t>(1, event.clickState), event.flags));
        }
    } else if (handler && *handler) {
        auto call = *handler;
        call(p);
    }
}

QtPanelFactory::QtPanelFactory(DesktopWindow& host) : host_(&host) {}

std::unique_ptr<Panel> QtPanelFactory::makePanel(const PanelStyle& style) {
    const uint32_t number = host_ ? host_->ownWindows().allocateWindowNumber() : 0;
    return std::make_unique<QtPanel>(host_.data(), style, number);
}

}  // namespace qv::qt
