// The onboarding window: reused while it is visible, otherwise built anew for the requested mode, and
// centred on the screen under the pointer; the tour shown afresh when asked for from the menu.

#include "app/app_delegate.h"

#include <algorithm>

#include "settings/app_settings.h"

namespace qv::app {

void AppDelegate::showOnboardingWindow(OnboardingMode mode) {
    clearStickyWindowTarget();
    if (mode == OnboardingMode::firstLaunch && !env_.managers.settings->hasCompletedOnboarding())
        env_.managers.settings->setHasCompletedOnboarding(true);

    if (onboardingWindow_ && onboardingWindow_->isVisible()) {
        positionOnboardingWindow(*onboardingWindow_);
        onboardingWindow_->makeKeyAndOrderFront();
        if (env_.platform.application) env_.platform.application->activate(true);
        return;
    }
    if (!env_.platform.panels || !env_.makeOnboardingView) return;

    auto window = std::make_unique<OnboardingWindow>(
        *env_.platform.panels, mode, env_.makeOnboardingView, env_.makeOnboardingSurface,
        OnboardingWindow::Keyboard{env_.platform.application, env_.platform.appEventMonitors});
    const AppearanceName appearance = appearanceForMode();
    window->setAppearance(appearance);
    window->setContentAppearance(appearance);
    positionOnboardingWindow(*window);
    window->makeKeyAndOrderFront();
    if (env_.platform.application) env_.platform.application->activate(true);
    onboardingWindow_ = std::move(window);
}

void AppDelegate::showOnboardingTour() {
    if (isPopoverVisible()) popoverPanel().hidePanel(false);
    if (onboardingWindow_) {
        onboardingWindow_->close();
        onboardingWindow_.reset();
    }
    showOnboardingWindow(OnboardingMode::help);
}

void AppDelegate::positionOnboardingWindow(OnboardingWindow& window) {
    const ScreenRef screen = dispatcher_->screenUnderPointer();
    if (!screen) return;
    const Rect f = screen->frame, v = screen->visibleFrame;
    // As large as the desktop's own windows on that screen, where its work area holds the tour at that size;
    // else as large as it holds it (a screen 1080 pixels high at twice the scale), so that the whole tour and
    // its buttons show, but never smaller than at a pixel a point (where screen coordinates count points, a
    // point of a screen at twice the scale is two pixels). Only where a window must lie within the work area:
    // elsewhere it may reach past it at its own size.
    const double scale = env_.platform.panels->contentScaleAt(Point{f.midX(), f.midY()});
    const double held = std::min(v.width() / OnboardingWindow::kWidth, v.height() / OnboardingWindow::kHeight);
    const double smallest = env_.platform.panels->keepsPanelsInVisibleFrame()
                                ? std::min(scale, 1.0 / std::max(1.0, screen->backingScaleFactor))
                                : 1.0;
    window.setContentScale(std::min(scale, std::max(smallest, held)));
    window.layoutIfNeeded();
    const double w = window.frame().width(), h = window.frame().height();
    double x = f.midX() - 0.5 * w;
    double y = v.midY() - 0.5 * h;
    x = std::max(v.minX(), std::min(x, v.maxX() - w));
    y = std::max(v.minY(), std::min(y, v.maxY() - h));
    window.setFrameOrigin(Point{x, y});
}

}  // namespace qv::app
