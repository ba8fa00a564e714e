#include "app/onboarding_window.h"

#include <cmath>

#include "settings/localization.h"

namespace qv::app {

OnboardingWindow::OnboardingWindow(PanelFactory& panels, OnboardingMode mode, const MakeTour& makeTour,
                                   const OnboardingSurfaceMaker& surface, Keyboard keyboard)
    : keyboard_(keyboard) {
    PanelStyle style;
    style.identifier = kIdentifier;
    style.nonActivating = false;
    style.ignoresMouseEvents = false;
    style.hasShadow = chrome_.hasShadow;
    style.canBecomeKey = true;
    style.joinsAllSpaces = false;
    style.level = 0;  // a normal window
    // What a screen reader calls the window, in the interface language.
    style.title = localized("Welcome Tour", "Welcome Tour");
    panel_ = panels.makePanel(style);
    panel_->setFrame(Rect(0, 0, kWidth, kHeight), false);
    panel_->setBackdrop(PanelBackdrop{Rect(0, 0, kWidth, kHeight), OnboardingTour::kCornerRadius});
    // The tour closes the window that hosts it, never whichever window happens to be key.
    tour_ = makeTour(mode, [this] { close(); });
    // The page is the window's display list, its controls the window's accessible nodes; the host's view of
    // the clip, where there is one, lies over the media's band.
    panel_->accessibleElements = [this] { return tour_->controls(); };
    if (RunLoop* loop = tour_->services().runLoop)
        frames_ = std::make_unique<FrameScheduler>(
            *loop,
            [this]() -> std::optional<double> {
                if (!panel_->isVisible() || !tour_->isAnimating()) return std::nullopt;
                return 0.0;
            },
            [this] { panel_->setContent(tour_->displayList(!panel_->backdropBlurred())); });
    tour_->onChange = [this] {
        // The tour changes with the interface language: the window's name does too.
        panel_->setTitle(localized("Welcome Tour", "Welcome Tour"));
        redraw();
        if (surface_) surface_->pageChanged();
    };
    tour_->onMediaChange = [this] {
        if (surface_) surface_->mediaChanged();
    };
    if (surface) surface_ = surface(*panel_, *tour_);
    redraw();
    // A click in the window gives it the keyboard, as a click in any window does.
    panel_->onMouseDown = [this](const PointerPress& press) {
        becomeKey();
        tour_->mouseDown(press);
        // Anywhere but on a control, the left button drags the window, which has no title bar to drag it by.
        if (chrome_.movableByWindowBackground && press.button == 0 && !press.isSecondary() &&
            !tour_->hasControlAt(press.at))
            panel_->moveWithPointer(press.at);
    };
    panel_->onMouseUp = [this](Point at) { tour_->mouseUp(at); };
    panel_->onMouseMoved = [this](Point at) { tour_->mouseMoved(at); };
    panel_->onMouseExited = [this] { tour_->pointerExited(); };
    if (keyboard_.monitors) {
        keyMonitor_ = keyboard_.monitors->addLocalMonitor(eventMaskBit(EventType::keyDown), [this](const Event& event) {
            if (event.windowNumber == 0 || event.windowNumber != panel_->windowNumber() || !panel_->isVisible())
                return false;
            return tour_->handleKeyDown(event.keyCode, event.flags);
        });
    }
}

OnboardingWindow::~OnboardingWindow() {
    if (keyMonitor_) keyboard_.monitors->removeMonitor(keyMonitor_);
    if (panel_->isVisible()) panel_->orderOut();
    tour_->onChange = nullptr;
    tour_->onMediaChange = nullptr;
    panel_->accessibleElements = nullptr;
    frames_.reset();
    surface_.reset();
    tour_.reset();
}

void OnboardingWindow::redraw() {
    panel_->setContent(tour_->displayList(!panel_->backdropBlurred()));
    if (frames_) frames_->update();
}

void OnboardingWindow::setFrameOrigin(Point origin) {
    const Rect f = panel_->frame();
    panel_->setFrame(Rect(origin, f.size));
}

void OnboardingWindow::setContentScale(double scale) {
    panel_->setContentScale(scale);
    const Rect f = panel_->frame();
    panel_->setFrame(Rect(
        f.origin, Size{std::round(kWidth * panel_->contentScale()), std::round(kHeight * panel_->contentScale())}));
}

void OnboardingWindow::becomeKey() {
    if (keyboard_.application) keyboard_.application->makeKeyWindow(panel_->windowNumber());
}

void OnboardingWindow::makeKeyAndOrderFront() {
    panel_->orderFront();
    becomeKey();
    redraw();
    if (!shown_) {
        shown_ = true;
        tour_->didAppear();
    }
}

void OnboardingWindow::close() {
    if (!panel_->isVisible()) return;
    panel_->orderOut();
    // The keys go back to the applications once the tour is gone.
    if (keyboard_.application && keyboard_.application->keyWindow() == panel_->windowNumber())
        keyboard_.application->makeKeyWindow(0);
    if (shown_) {
        shown_ = false;
        tour_->didDisappear();
    }
}

void OnboardingWindow::setAppearance(AppearanceName appearance) { appearance_ = appearance; }
void OnboardingWindow::setContentAppearance(AppearanceName appearance) {
    contentAppearance_ = appearance;
    // The tour reads its scheme as it draws: drawn anew, it follows the system's turn too, which leaves the
    // appearance's name as it was (`system`).
    if (tour_->onChange) tour_->onChange();
}

}  // namespace qv::app
