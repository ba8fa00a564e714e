#include "app/onboarding_window.h"

namespace qv::app {

OnboardingWindow::OnboardingWindow(PanelFactory& panels, OnboardingMode mode, const MakeTour& makeTour,
                                   const OnboardingSurfaceMaker& surface) {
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
    // The tour closes the window that hosts it, never whichever window happens to be key.
    tour_ = makeTour(mode, [this] { close(); });
    if (surface) surface_ = surface(*panel_, *tour_);
    if (!surface_) {
        panel_->setContent(tour_->displayList());
        tour_->onChange = [this] { panel_->setContent(tour_->displayList()); };
    }
}

OnboardingWindow::~OnboardingWindow() {
    if (panel_->isVisible()) panel_->orderOut();
    tour_->onChange = nullptr;
    surface_.reset();
    tour_.reset();
}

void OnboardingWindow::setFrameOrigin(Point origin) {
    const Rect f = panel_->frame();
    panel_->setFrame(Rect(origin, f.size));
}

void OnboardingWindow::makeKeyAndOrderFront() {
    panel_->orderFront();
    if (!shown_) {
        shown_ = true;
        tour_->didAppear();
    }
}

void OnboardingWindow::close() {
    if (!panel_->isVisible()) return;
    panel_->orderOut();
    if (shown_) {
        shown_ = false;
        tour_->didDisappear();
    }
}

void OnboardingWindow::setAppearance(AppearanceName appearance) { appearance_ = appearance; }
void OnboardingWindow::setContentAppearance(AppearanceName appearance) { contentAppearance_ = appearance; }

}  // namespace qv::app
