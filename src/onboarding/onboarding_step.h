#pragma once
// The tour's eight steps and the three reasons it is opened for. Texts of a step are looked up in the
// interface language with their English defaults; the primary button's titles are shown as they stand.

#include <array>
#include <optional>
#include <string>

namespace qv {

enum class OnboardingMode { firstLaunch, help, permissionRevoked };
const char* rawValue(OnboardingMode mode);

enum class OnboardingStep {
    welcome = 0,
    accessibility,
    modifierKey,
    throwToZone,
    layoutPicker,
    tabGroups,
    workspaces,
    allSet
};

inline constexpr std::array<OnboardingStep, 8> kAllOnboardingSteps = {
    OnboardingStep::welcome,     OnboardingStep::accessibility, OnboardingStep::modifierKey,
    OnboardingStep::throwToZone, OnboardingStep::layoutPicker,  OnboardingStep::tabGroups,
    OnboardingStep::workspaces,  OnboardingStep::allSet};
inline constexpr int kOnboardingLastIndex = 7;

// Nothing outside 0…7.
std::optional<OnboardingStep> onboardingStep(int rawValue);
const char* caseName(OnboardingStep step);
std::string englishTitle(OnboardingStep step);
// `trackpad`: whether the desktop has a trackpad; without one, a step says nothing of its touches.
std::string englishSubtitle(OnboardingStep step, bool trackpad);
// Whether the step's subtitle names a trackpad touch (then looked up with ".noTrackpad" after the case
// name on a desktop without a trackpad).
bool mentionsTrackpad(OnboardingStep step);
// Looked up under "onboarding.title." / "onboarding.subtitle." followed by the case name.
std::string title(OnboardingStep step);
std::string subtitle(OnboardingStep step, bool trackpad);
// The primary button's face on a step; the permission only matters on the accessibility step.
std::string primaryButtonTitle(OnboardingStep step, bool accessibilityGranted);

}  // namespace qv
