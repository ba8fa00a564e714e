/*
 * Drives the tour as an index into the list of steps, passing over those that are not shown.
 * Buttons end up in advance, retreat or close, and the first two change the index through setStep,
 * which reports the move to onStepChanged. A granted permission can also advance the tour after a
 * delay. The service callbacks are optional and are tested before each call.
 */
#include "onboarding/onboarding_flow.h"

#include <algorithm>

namespace qv {

OnboardingFlow::OnboardingFlow(OnboardingMode mode, Services services) : mode_(mode), services_(std::move(services)) {}

// The pending move captures this object, so it must not outlive it.
OnboardingFlow::~OnboardingFlow() {
    if (autoAdvance_) autoAdvance_->cancel();
}

OnboardingStep OnboardingFlow::currentStep() const {
    return kAllOnboardingSteps[static_cast<size_t>(std::clamp(stepIndex_, 0, kOnboardingLastIndex))];
}

bool OnboardingFlow::isAccessibilityGranted() const {
    return services_.isAccessibilityGranted && services_.isAccessibilityGranted();
}

std::string OnboardingFlow::primaryButtonTitle() const {
    return qv::primaryButtonTitle(currentStep(), isAccessibilityGranted());
}

bool OnboardingFlow::shows(OnboardingStep step) const {
    return step != OnboardingStep::accessibility || services_.asksForPermission;
}

// The step's enum value serves as its index, so the enum's values must match the positions in
// kAllOnboardingSteps. onAppearSetup relies on the same match.
std::vector<int> OnboardingFlow::shownStepIndices() const {
    std::vector<int> out;
    for (OnboardingStep step : kAllOnboardingSteps)
        if (shows(step)) out.push_back(static_cast<int>(step));
    return out;
}

// Follows backOrClose: on the first step the button closes the tour, on later ones it goes back.
const char* OnboardingFlow::backSymbol() const { return stepIndex_ == 0 ? "xmark" : "chevron.left"; }

void OnboardingFlow::onAppearSetup() {
    if (services_.startPolling) services_.startPolling();
    const int start = mode_ == OnboardingMode::permissionRevoked && shows(OnboardingStep::accessibility)
                          ? static_cast<int>(OnboardingStep::accessibility)
                          : 0;
    // Each appearance may auto-advance once more.
    didAutoAdvance_ = false;
    if (start != stepIndex_) {
        const int from = stepIndex_;
        stepIndex_ = start;
        if (onStepChanged) onStepChanged(from, start);
    }
}

// Leaving counts as completing the tour, whichever step it was on.
void OnboardingFlow::onDisappear() {
    if (services_.markCompleted) services_.markCompleted();
}

void OnboardingFlow::handleAccessibilityGrantedChange(bool /*oldValue*/, bool newValue) {
    if (onChanged) onChanged();  // the accessibility step's title and card follow the flag
    if (mode_ != OnboardingMode::firstLaunch || !newValue) return;
    if (currentStep() != OnboardingStep::accessibility || didAutoAdvance_) return;
    // Set before the move is scheduled, so a permission withdrawn and granted again during one
    // appearance does not queue a second move.
    didAutoAdvance_ = true;
    if (!services_.runLoop) return;
    // A user who moves on by hand meanwhile has already left the step: the move is only for a tour that
    // still waits on it, or it would skip a step (or close the tour on the last one).
    autoAdvance_ = services_.runLoop->asyncAfter(kAutoAdvanceDelay, [this] {
        // Dropped first, as the timer has fired and the destructor has nothing left to cancel.
        autoAdvance_.reset();
        if (currentStep() == OnboardingStep::accessibility) advance();
    });
}

void OnboardingFlow::setStep(int index) {
    if (index == stepIndex_) return;
    const int from = stepIndex_;
    stepIndex_ = index;
    if (onStepChanged) onStepChanged(from, index);
}

// Steps not shown are skipped, but the search stops at the last index without asking whether that
// one is shown. On the last step, advancing closes the tour instead.
void OnboardingFlow::advance() {
    if (stepIndex_ >= kOnboardingLastIndex) {
        close();
        return;
    }
    goingForward_ = true;
    int next = std::min(stepIndex_ + 1, kOnboardingLastIndex);
    while (next < kOnboardingLastIndex && !shows(kAllOnboardingSteps[static_cast<size_t>(next)])) ++next;
    setStep(next);
}

// Mirrors advance: skipping stops at index 0, and on the first step nothing happens, not even a
// change of direction. The direction is set before setStep so that onStepChanged already sees it.
void OnboardingFlow::retreat() {
    if (stepIndex_ == 0) return;
    goingForward_ = false;
    int previous = std::max(stepIndex_ - 1, 0);
    while (previous > 0 && !shows(kAllOnboardingSteps[static_cast<size_t>(previous)])) --previous;
    setStep(previous);
}

void OnboardingFlow::backOrClose() {
    if (stepIndex_ == 0) close();
    else retreat();
}

void OnboardingFlow::performPrimaryAction() {
    if (currentStep() == OnboardingStep::allSet) close();
    else advance();
}

void OnboardingFlow::advanceByZone() {
    if (canAdvanceByZone()) advance();
}

void OnboardingFlow::close() {
    if (services_.closeWindow) services_.closeWindow();
}

void OnboardingFlow::applyVideoAspect(double aspect) {
    videoAspect_ = aspect;
    if (onChanged) onChanged();
}

}  // namespace qv
