#include "platform/sim/host/desktop_frame.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <array>

#include "platform/sim/host/desktop_window.h"
#include "platform/screens.h"
#include "platform/sim/sim_desktop.h"

namespace qv::qt {

namespace {

// The steps a person knows from other programs' zoom: fine near the point size, coarser away from it.
constexpr std::array<double, 13> kZoomSteps = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
// A zoom this close to a step is on it (a fitted scale rarely lands exactly).
constexpr double kOnStep = 0.005;

}  // namespace

double nextZoomStep(double zoom, int direction) {
    if (direction > 0) {
        for (double step : kZoomSteps)
            if (step > zoom + kOnStep) return step;
        return kZoomSteps.back();
    }
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < zoom - kOnStep) return *it;
    return kZoomSteps.front();
}

std::optional<double> initialZoom(double primaryWidth, double primaryHeight, int availableWidth, int availableHeight) {
    if (primaryWidth <= availableWidth && primaryHeight <= availableHeight) return 1.0;
    return std::nullopt;
}

DesktopFrame::DesktopFrame(DesktopWindow& desktop, ZoomStore store, QWidget* parent)
    : QMainWindow(parent), desktop_(desktop), store_(std::move(store)) {
    setWindowTitle(desktop.windowTitle().isEmpty() ? QStringLiteral("Quorvane") : desktop.windowTitle());
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setAlignment(Qt::AlignCenter);
    // The keyboard belongs to the simulated desktop: arrows are its hot keys, not the scroll area's.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidget(&desktop_);
    setCentralWidget(scroll_);

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    actualSize_ = view->addAction(QStringLiteral("Actual Size"), this, &DesktopFrame::actualSize);
    actualSize_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    zoomIn_ = view->addAction(QStringLiteral("Zoom In"), this, &DesktopFrame::zoomIn);
    // Ctrl+plus on keyboards where plus needs Shift, and Ctrl+= where it shares the key.
    zoomIn_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    zoomOut_ = view->addAction(QStringLiteral("Zoom Out"), this, &DesktopFrame::zoomOut);
    zoomOut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    zoomToFit_ = view->addAction(QStringLiteral("Zoom to Fit"), this, &DesktopFrame::zoomToFit);
    zoomToFit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
    for (QAction* a : {actualSize_, zoomIn_, zoomOut_, zoomToFit_}) a->setShortcutContext(Qt::WindowShortcut);
    // A window the program opens where the view does not reach (the editor on another display) is brought
    // into view, as a person would otherwise never see it open.
    desktop_.onOwnWindowOpened = [this](const QRect& area) { scrollIntoView(area); };
}

DesktopFrame::~DesktopFrame() {
    desktop_.onOwnWindowOpened = nullptr;
    // The desktop window belongs to whoever made it, not to the scroll area.
    if (scroll_) scroll_->takeWidget();
}

std::optional<double> DesktopFrame::zoom() const { return desktop_.viewport().zoom(); }

void DesktopFrame::openWithin(QSize available, double primaryWidth, double primaryHeight) {
    std::optional<double> zoom = initialZoom(primaryWidth, primaryHeight, available.width(), available.height());
    if (store_.load)
        if (auto kept = store_.load()) zoom = *kept;
    apply(zoom);
    const int chromeWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int chromeHeight = menuBar()->sizeHint().height() + chromeWidth;
    QSize size;
    if (zoom) {
        const QSize content = desktop_.viewport().sizeForScale(*desktop_.viewport().zoom());
        size = QSize(std::min(content.width() + chromeWidth, available.width()),
                     std::min(content.height() + chromeHeight, available.height()));
    } else {
        // Fitted: most of the screen, with room left around the window.
        const QSize room(static_cast<int>(available.width() * 0.92),
                         static_cast<int>(available.height() * 0.9) - chromeHeight);
        const double fit = std::clamp(desktop_.viewport().fitScale(room), 0.2, 1.0);
        const QSize content = desktop_.viewport().sizeForScale(fit);
        size = QSize(content.width(), content.height() + menuBar()->sizeHint().height());
    }
    resize(size);
}

void DesktopFrame::apply(std::optional<double> zoom) {
    desktop_.setZoom(zoom);
    const std::optional<double> now = desktop_.viewport().zoom();
    zoomIn_->setEnabled(!now || *now < DesktopViewport::kMaxZoom);
    zoomOut_->setEnabled(!now || *now > DesktopViewport::kMinZoom);
    if (store_.save) store_.save(now);
}

void DesktopFrame::zoomAroundCentre(double zoom) {
    QWidget* viewport = scroll_->viewport();
    const bool fitted = !desktop_.viewport().zoom();
    const QPointF centre = desktop_.mapFrom(viewport, QPointF(viewport->width() / 2.0, viewport->height() / 2.0));
    const Point ax = desktop_.viewport().widgetToAX(centre);
    apply(zoom);
    // The scroll area sizes its widget on its next layout; the scroll bars need the new size now.
    desktop_.resize(desktop_.minimumSize().expandedTo(viewport->size()));
    const auto screens = desktop_.desktop().screens().screens();
    if (fitted && !screens.empty()) {
        const QPointF topLeft = desktop_.viewport().screenRectToWidget(screens.front()->frame).topLeft();
        scroll_->horizontalScrollBar()->setValue(static_cast<int>(std::floor(topLeft.x() - DesktopViewport::kMargin)));
        scroll_->verticalScrollBar()->setValue(static_cast<int>(std::floor(topLeft.y() - DesktopViewport::kMargin)));
        return;
    }
    const QPointF after = desktop_.viewport().axToWidget(ax);
    scroll_->horizontalScrollBar()->setValue(static_cast<int>(after.x() - viewport->width() / 2.0));
    scroll_->verticalScrollBar()->setValue(static_cast<int>(after.y() - viewport->height() / 2.0));
}

void DesktopFrame::scrollIntoView(const QRect& area) {
    if (area.isEmpty()) return;
    const QWidget* viewport = scroll_->viewport();
    const int margin = static_cast<int>(DesktopViewport::kMargin);
    const auto reach = [margin](int start, int length, int shown, int value) {
        // The smallest move that shows [start, start + length) with a margin; its start where it is longer
        // than what shows.
        if (length + 2 * margin > shown) return start - margin;
        if (start - margin < value) return start - margin;
        if (start + length + margin > value + shown) return start + length + margin - shown;
        return value;
    };
    QScrollBar* h = scroll_->horizontalScrollBar();
    QScrollBar* v = scroll_->verticalScrollBar();
    h->setValue(reach(area.left(), area.width(), viewport->width(), h->value()));
    v->setValue(reach(area.top(), area.height(), viewport->height(), v->value()));
}

void DesktopFrame::actualSize() { zoomAroundCentre(1.0); }

void DesktopFrame::zoomIn() {
    zoomAroundCentre(nextZoomStep(desktop_.viewport().zoom().value_or(desktop_.viewport().scale()), +1));
}

void DesktopFrame::zoomOut() {
    zoomAroundCentre(nextZoomStep(desktop_.viewport().zoom().value_or(desktop_.viewport().scale()), -1));
}

void DesktopFrame::zoomToFit() { apply(std::nullopt); }

}  // namespace qv::qt
