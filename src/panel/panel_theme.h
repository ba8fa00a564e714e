#pragma once
// The panel rows' numbers and rules that do not depend on drawing: the reveal's fade and height, the
// reveal group's sequencing, the looks of the icon badge and the rows by tier and nesting depth, the
// control rows' settings, the slider's value label and the rules' geometry.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "panel/theme_palette.h"
#include "platform/kit/animation.h"
#include "platform/geometry.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"

namespace qv::panel {

// ------------------------------------------------------------------------------------------ motion

// The panel's springs. They settle by their envelope, a fixed time after they start however far they
// move, so that what follows a reveal (rows removed once they have collapsed) is timed from the spring.
inline constexpr Spring themeSpring{0.32, 1.0, 0, SpringSettling::envelope};
inline constexpr Spring themeQuickSpring{0.22, 0.85, 0, SpringSettling::envelope};
// The chrome's springs: in with 0.22 s, out with 0.16 s, both critically damped.
inline constexpr Spring chromeInSpring{0.22, 1.0, 0, SpringSettling::envelope};
inline constexpr Spring chromeOutSpring{0.16, 1.0, 0, SpringSettling::envelope};
// The chrome under Reduce Motion only fades, over this.
inline constexpr double kChromeReducedMotionFade = 0.1;

// ------------------------------------------------------------------------------------------ reveal

struct FadeBand {
    double lower = 0.4;
    double upper = 0.95;
};
inline constexpr FadeBand kRevealFadeBand{0.4, 0.95};
inline constexpr FadeBand kRevealInsertionFadeBand{0.2, 0.8};

// The content's opacity factor at progress p.
double revealFadeFactor(double progress, FadeBand band);
// The height the reveal layout reports for a child of natural height h.
double revealHeight(double childHeight, double progress);

// The reveal group's sequencing: content is mounted before it is revealed and unmounted only after it
// has collapsed. Deferred steps carry the generation they were scheduled with.
class ThemeRevealGroup {
public:
    // Starts settled in the given state, without an opening animation.
    ThemeRevealGroup(RunLoop& runLoop, bool isOpen);
    ~ThemeRevealGroup();
    ThemeRevealGroup(const ThemeRevealGroup&) = delete;
    ThemeRevealGroup& operator=(const ThemeRevealGroup&) = delete;

    void setOpen(bool open, bool reduceMotion);

    bool isOpen() const { return isOpen_; }
    bool isMounted() const { return isMounted_; }
    bool isRevealed() const { return isRevealed_; }
    int generation() const { return generation_; }
    // The progress of the reveal now (0 collapsed … 1 open).
    double progress() const;
    double progress(double now) const;
    // Clicks and accessibility reach the content only while it is revealed.
    bool acceptsInput() const { return isMounted_ && isRevealed_; }

    std::function<void()> onChange;

private:
    void changed();

    RunLoop& runLoop_;
    bool isOpen_;
    bool isMounted_;
    bool isRevealed_;
    int generation_ = 0;
    AnimatedValue progress_;
    LifetimeScope lifetime_;  // last: posted work and handed-out callbacks go first
};

// ------------------------------------------------------------------------------------------- badge

// The three layers of the icon badge with their opacities and colours.
struct BadgeLook {
    double baseDiscOpacity = 0;
    double accentDiscOpacity = 0;
    ThemeColor baseFill;
    ThemeColor ringColor;
    ThemeColor accentFill;
    ThemeColor iconColor;
};
BadgeLook badgeLook(bool featured, double featuredStrength, std::optional<bool> quiet, const ThemeEnvironment& env);
inline constexpr double kBadgeSize = 20;
inline constexpr double kBadgeSymbolSize = 11;
inline constexpr double kBadgeGlyphWidth = 12.71337890625;

// ---------------------------------------------------------------------------------------------- rows

enum class ThemeRowTier { standard, heading };

struct RowTitleStyle {
    int weight = themeWeightRegular;
    double opacity = 1.0;
    bool badgeQuiet = false;
};
RowTitleStyle rowTitleStyle(ThemeRowTier tier, int nestingDepth);
// The tint of a title by nesting depth (label colour at 1.0 at depth 0, at 0.82 deeper).
ThemeColor nestedTitleTint(const ThemeEnvironment& env);

inline constexpr double kRowHeight = 28;
inline constexpr double kRowPadding = 6;
inline constexpr double kRowSpacing = 8;
inline constexpr double kRowTitleSize = 12.5;
inline constexpr double kRowTitleMinimumScale = 0.75;
inline constexpr double kDimmedOpacity = 0.45;

enum class ControlRowKind { nav, disclosure, toggle, toggleDisclosure, slider, menu };

// What each control row hands its theme row.
struct ControlRowConfig {
    bool featured = false;
    double featuredStrength = 1.0;
    bool hasAction = false;
    ThemeRowTier tier = ThemeRowTier::standard;
};
ControlRowConfig controlRowConfig(ControlRowKind kind, bool isOpen, bool isOn);

// The slider row's default value label: the value cut toward zero to a whole number, then "pt", also beyond
// the slider's range; a value that is not a finite number shows "–pt".
std::string defaultSliderValueLabel(double value);
// The reset control shows while the value differs from the default by more than 0.001.
bool sliderResetVisible(double value, std::optional<double> defaultValue);
// The slider's value for a position along its track, snapped to the step within the range.
double sliderSteppedValue(double fraction, double lower, double upper, double step);

// A slider's track as it is laid out: the knob's centre travels from `minX` (at `lower`) to `maxX` (at
// `upper`), and the values it takes lie on the grid of `step` from `lower`.
struct SliderTrack {
    double minX = 0;
    double maxX = 0;
    double lower = 0;
    double upper = 1;
    double step = 0;
    double knobWidth = 12;

    // Where the knob's centre stands for a value (held to the track).
    double knobX(double value) const;
    // The stepped value under the knob's centre at x.
    double valueAt(double x) const;
    bool onKnob(double x, double value) const {
        return x >= knobX(value) - knobWidth / 2 && x <= knobX(value) + knobWidth / 2;
    }
};

// The keys a focused slider answers, as a platform slider does: one step less (Left, Down) or more (Right,
// Up), or to either end (Home, End).
enum class SliderKey { less, more, lowest, highest };
std::optional<SliderKey> sliderKeyFor(uint16_t keyCode);
// The value after the key: the grid value one step away (from a value between two, the next one that way),
// held to the range.
double sliderKeyedValue(double value, SliderKey key, double lower, double upper, double step);

// One drag of a slider, from the press to the release. A press on the knob takes it where it was pressed,
// so the value stays until the pointer moves; a press elsewhere on the track moves the knob under the
// pointer at once. While the button is down the knob follows the pointer wherever it goes (beyond the track's
// ends, out of the panel), and each time it reaches another stepped value that value is to be written; the
// release writes nothing.
class SliderDrag {
public:
    SliderDrag(const SliderTrack& track, double value, double pressX);
    // The value the press wrote (a press on the track away from the knob), if any.
    std::optional<double> pressed() const { return pressed_; }
    // The pointer is at x now: the value to write when it differs from the last one written or held.
    std::optional<double> dragTo(double x);

private:
    SliderTrack track_;
    double grab_ = 0;  // from the knob's centre to the pointer at the press
    double last_ = 0;
    std::optional<double> pressed_;
};

// -------------------------------------------------------------------------------------------- rules

inline constexpr double kHairlineInset = 14;
inline constexpr double kHairlinePadding = 4;
inline constexpr double kHairlineOpacity = 0.72;
inline constexpr double kGroupEndRuleWidth = 28;
inline constexpr double kGroupEndRuleTopPadding = 3;
// The line of a hairline in a container of that width; the hairline takes 9 pt of height.
Rect hairlineLine(double containerWidth, double top);
// The centred dash of a group end rule; it takes 4 pt of height.
Rect groupEndRuleLine(double containerWidth, double top);

// -------------------------------------------------------------------------------- background factory

enum class CornerCurve { circular, continuous, systemDefault };
struct GlassBackgroundPlan {
    bool glass = false;
    CornerCurve curve = CornerCurve::continuous;
    // Only the fallback path: the material's alpha and the thin white border.
    double effectAlpha = 1.0;
    bool border = false;
};
// The background a floating surface gets, chosen afresh at every call.
GlassBackgroundPlan planGlassBackground(const Rect& frame, double cornerRadius, double fallbackAlpha, bool border,
                                        const SystemLook& system);

// ------------------------------------------------------------------------------------- scroll chamber

struct ChamberScrollEdges {
    bool hasOverflow = false;
    bool pastTop = false;
    bool atBottom = true;
    bool operator==(const ChamberScrollEdges&) const = default;
};
// From a scroll view's content height, visible height and vertical offset.
ChamberScrollEdges chamberEdgesFromGeometry(double contentHeight, double containerHeight, double offset);
// From the global frames of the chamber and its content (systems before 15).
ChamberScrollEdges chamberEdgesFromFrames(const Rect& chamberFrame, const Rect& contentFrame);
inline constexpr double kChamberWidth = 276;

}  // namespace qv::panel
