/*
 * Turns a tour step into its names, texts and button title. The case name is the hub: title() and
 * subtitle() append it to a fixed prefix to form the localization key, and pass the English text
 * along as the default. subtitle() also chooses between two wordings by whether the desktop has a
 * trackpad, and englishSubtitle() makes the same choice, so key and default stay in step. Nothing
 * here keeps state.
 */
#include "onboarding/onboarding_step.h"

#include "settings/localization.h"

namespace qv {

const char* rawValue(OnboardingMode mode) {
    switch (mode) {
        case OnboardingMode::firstLaunch: return "firstLaunch";
        case OnboardingMode::help: return "help";
        case OnboardingMode::permissionRevoked: return "permissionRevoked";
    }
    // Reached when the value matches no enumerator, which a cast from an integer can produce.
    return "";
}

// The range is checked before the cast, so -1 and 8 give nothing, while 0 gives welcome and 7
// gives allSet.
std::optional<OnboardingStep> onboardingStep(int rawValue) {
    if (rawValue < 0 || rawValue > kOnboardingLastIndex) return std::nullopt;
    return static_cast<OnboardingStep>(rawValue);
}

// These names are part of the lookup keys, as in "onboarding.title.tabGroups". Changing one here
// cuts the step off from the translations stored under the old key, and its English default would
// show instead.
const char* caseName(OnboardingStep step) {
    switch (step) {
        case OnboardingStep::welcome: return "welcome";
        case OnboardingStep::accessibility: return "accessibility";
        case OnboardingStep::modifierKey: return "modifierKey";
        case OnboardingStep::throwToZone: return "throwToZone";
        case OnboardingStep::layoutPicker: return "layoutPicker";
        case OnboardingStep::tabGroups: return "tabGroups";
        case OnboardingStep::workspaces: return "workspaces";
        case OnboardingStep::allSet: return "allSet";
    }
    return "";
}

std::string englishTitle(OnboardingStep step) {
    switch (step) {
        case OnboardingStep::welcome: return "Welcome to Quorvane";
        case OnboardingStep::accessibility: return "Allow Accessibility";
        case OnboardingStep::modifierKey: return "Pick a Modifier";
        case OnboardingStep::throwToZone: return "Throw to Zone";
        case OnboardingStep::layoutPicker: return "Layout Picker";
        case OnboardingStep::tabGroups: return "Tab Groups";
        case OnboardingStep::workspaces: return "Workspaces";
        case OnboardingStep::allSet: return "You're All Set";
    }
    return "";
}

std::string englishSubtitle(OnboardingStep step, bool trackpad) {
    if (!trackpad && mentionsTrackpad(step)) {
        // The same sentence without the trackpad's: a desktop without one has no such touch to learn.
        if (step == OnboardingStep::throwToZone)
            return "Hold the picker modifier and flick a window \u2014 the direction picks the tile zone.";
        // mentionsTrackpad() lets just two steps into this branch, and throwToZone has returned
        // above, so this is layoutPicker's sentence. A third step added to mentionsTrackpad()
        // needs its own case here, or it would get this one.
        return "Hold the picker modifier and right-click to choose a multi-window layout.";
    }
    switch (step) {
        case OnboardingStep::welcome: return "Window management at the speed of thought.";
        case OnboardingStep::accessibility:
            return "Quorvane needs Accessibility access to move and resize your windows.";
        case OnboardingStep::modifierKey: return "Hold this key while dragging to move or resize any window.";
        case OnboardingStep::throwToZone:
            return "Hold the picker modifier and flick a window \u2014 the direction picks the tile zone. "
                   "Trackpad: 3-finger double-click.";
        case OnboardingStep::layoutPicker:
            return "Hold the picker modifier and right-click to choose a multi-window layout. "
                   "Trackpad: 4-finger double-click.";
        case OnboardingStep::tabGroups:
            return "Stack windows like browser tabs \u2014 switch between them with a tab bar.";
        case OnboardingStep::workspaces: return "Capture your setup and restore it later with a single shortcut.";
        case OnboardingStep::allSet: return "";
    }
    return "";
}

std::string title(OnboardingStep step) {
    return localized(std::string("onboarding.title.") + caseName(step), englishTitle(step));
}

bool mentionsTrackpad(OnboardingStep step) {
    return step == OnboardingStep::throwToZone || step == OnboardingStep::layoutPicker;
}

std::string subtitle(OnboardingStep step, bool trackpad) {
    const std::string key = std::string("onboarding.subtitle.") + caseName(step);
    // With no trackpad, throwToZone is looked up as "onboarding.subtitle.throwToZone.noTrackpad".
    // The other steps have one wording and keep the plain key on either kind of desktop.
    if (!trackpad && mentionsTrackpad(step)) return localized(key + ".noTrackpad", englishSubtitle(step, false));
    return localized(key, englishSubtitle(step, true));
}

std::string primaryButtonTitle(OnboardingStep step, bool accessibilityGranted) {
    switch (step) {
        case OnboardingStep::welcome: return localized("Get Started", "Get Started");
        case OnboardingStep::accessibility:
            return accessibilityGranted ? localized("Continue", "Continue") : localized("Skip for now", "Skip for now");
        case OnboardingStep::allSet: return localized("Let's Go!", "Let's Go!");
        // The steps from modifierKey to workspaces share this title; a step added to the enum
        // would get it too.
        default: return localized("Continue", "Continue");
    }
}

}  // namespace qv
