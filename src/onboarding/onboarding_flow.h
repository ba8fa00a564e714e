#pragma once
// The tour's state machine: where it stands among the eight steps, how it moves forward and back, when
// it closes its window, and the one automatic move after the permission arrives in a first-launch tour.
// Views read it and call its operations; it knows nothing of drawing. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "onboarding/onboarding_step.h"
#include "platform/run_loop.h"

namespace qv {

class OnboardingFlow {
public:
    static constexpr double kAutoAdvanceDelay = 1.4;
    static constexpr double kInitialVideoAspect = 16.0 / 9.0;

    struct Services {
        RunLoop* runLoop = nullptr;
        std::function<bool()> isAccessibilityGranted;
        std::function<void()> startPolling;
        // Closes the window that hosts this tour (and only that one).
        std::function<void()> closeWindow;
        // Records that the tour was completed.
        std::function<void()> markCompleted;
        // Whether the platform has an accessibility permission to ask for; without one the accessibility
        // step is passed over, both ways.
        bool asksForPermission = true;
    };

    OnboardingFlow(OnboardingMode mode, Services services);
    ~OnboardingFlow();
    OnboardingFlow(const OnboardingFlow&) = delete;
    OnboardingFlow& operator=(const OnboardingFlow&) = delete;

    OnboardingMode mode() const { return mode_; }
    int stepIndex() const { return stepIndex_; }
    OnboardingStep currentStep() const;
    bool goingForward() const { return goingForward_; }
    bool didAutoAdvanceFromAccessibility() const { return didAutoAdvance_; }
    double videoAspect() const { return videoAspect_; }
    bool isAccessibilityGranted() const;
    // Whether the tour shows the step at all, and the indices of those it shows, in order (the page dots).
    bool shows(OnboardingStep step) const;
    std::vector<int> shownStepIndices() const;

    // --- what the controls show
    std::string primaryButtonTitle() const;
    // "xmark" on the first step, else "chevron.left".
    const char* backSymbol() const;
    // Whether a click on the left / right tap zone moves (and so whether the pointer shows a hand there).
    bool canRetreatByZone() const { return stepIndex_ != 0; }
    bool canAdvanceByZone() const { return stepIndex_ <= kOnboardingLastIndex - 1; }

    // --- operations
    void onAppearSetup();
    void onDisappear();
    void handleAccessibilityGrantedChange(bool oldValue, bool newValue);
    void advance();
    void retreat();
    void backOrClose();
    void performPrimaryAction();
    void close();
    void applyVideoAspect(double aspect);
    // The right tap zone: advances unless the tour stands on the last step.
    void advanceByZone();

    // Called after every change of the step (old index, new index); the move's direction is goingForward().
    std::function<void(int from, int to)> onStepChanged;
    // Called after any other change a view shows (the aspect, the permission's title).
    std::function<void()> onChanged;

private:
    void setStep(int index);

    OnboardingMode mode_;
    Services services_;
    int stepIndex_ = 0;
    bool didAutoAdvance_ = false;
    bool goingForward_ = true;
    double videoAspect_ = kInitialVideoAspect;
    WorkItemHandle autoAdvance_;
};

}  // namespace qv
