#include "app/onboarding_window.h"

namespace qv::app {

OnboardingWindow::OnboardingWindow(PanelFactory& panels, std::unique_ptr<OnboardingView> view)
    : view_(std::move(view)) {
    PanelStyle style;
    style.identifier = kIdentifier;
    style.nonActivating = false;
    style.ignoresMouseEvents = false;
    style.hasShadow = chrome_.hasShadow;
    style.canBecomeKey = true;
    style.joinsAllSpaces = false;
    style.level = 0;  // a normal window
    panel_ = panels.makePanel(style);
    panel_->setFrame(Rect(0, 0, kWidth, kHeight), false);
    panel_->setContent(view_->content(Size{kWidth, kHeight}));
}

OnboardingWindow::~OnboardingWindow() {
    if (panel_->isVisible()) panel_->orderOut();
}

void OnboardingWindow::setFrameOrigin(Point origin) {
    const Rect f = panel_->frame();
    panel_->setFrame(Rect(origin, f.size));
}

void OnboardingWindow::makeKeyAndOrderFront() {
    panel_->orderFront();
    if (!shown_) {
        shown_ = true;
        view_->didAppear();
    }
}

void OnboardingWindow::close() {
    if (!panel_->isVisible()) return;
    panel_->orderOut();
    if (shown_) {
        shown_ = false;
        view_->didDisappear();
    }
}

void OnboardingWindow::setAppearance(AppearanceName appearance) { appearance_ = appearance; }
void OnboardingWindow::setContentAppearance(AppearanceName appearance) { contentAppearance_ = appearance; }

}  // namespace qv::app
