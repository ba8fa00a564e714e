/*
 * Computes the numbers behind the panel's rows, sliders, rules, backgrounds and scroll edges, and
 * sequences the opening and closing of a reveal group. Nearly all of it is pure functions of their
 * arguments. The state lives in the reveal group, whose deferred steps run on the run loop and
 * check a generation number first, and in a slider drag, which remembers the last value reported.
 * Slider presses, drags and keys all pass through `sliderSteppedValue`, so they land on the same
 * grid and stay in range.
 */
#include "panel/panel_theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/keyboard_layout.h"

namespace qv::panel {

// ------------------------------------------------------------------------------------------ reveal

double revealFadeFactor(double p, FadeBand band) {
    const double width = band.upper - band.lower;
    // A band without width acts as a step at its upper end, which also avoids dividing by zero.
    if (width <= 0) return p >= band.upper ? 1.0 : 0.0;
    return std::clamp((p - band.lower) / width, 0.0, 1.0);
}

double revealHeight(double childHeight, double progress) {
    // Progress outside 0 to 1 is held to the ends, so the layout never gets a negative height or
    // one above the child's own. In between, 45 pt at 0.5 gives 23.
    if (progress < 0) return 0;
    if (progress >= 1) return childHeight;
    return std::round(childHeight * progress);  // halves away from zero
}

ThemeRevealGroup::ThemeRevealGroup(RunLoop& runLoop, bool isOpen)
    : runLoop_(runLoop), isOpen_(isOpen), isMounted_(isOpen), isRevealed_(isOpen), progress_(isOpen ? 1 : 0) {}

ThemeRevealGroup::~ThemeRevealGroup() = default;

double ThemeRevealGroup::progress() const { return progress(runLoop_.mediaTime()); }

double ThemeRevealGroup::progress(double now) const { return progress_.valueAt(now); }

void ThemeRevealGroup::changed() {
    if (onChange) onChange();
}

void ThemeRevealGroup::setOpen(bool open, bool reduceMotion) {
    if (open == isOpen_) return;
    isOpen_ = open;
    // Each accepted change makes earlier deferred steps stale. If a group is closed and reopened
    // before it has settled, the pending unmount finds another generation and leaves the content
    // in place.
    const int g = ++generation_;
    // Nothing is deferred here: all state is final before the callback runs, and steps still
    // pending are already stale.
    if (reduceMotion) {
        isRevealed_ = open;
        isMounted_ = open;
        progress_.set(open ? 1 : 0);
        changed();
        return;
    }
    // `isRevealed_` flips when the motion starts, not when it ends, so a closing group stops
    // accepting input at once while it is still visible.
    const auto startAnimation = [this](bool revealed) {
        progress_.animateAt(runLoop_.mediaTime(), revealed ? 1 : 0, Animation::spring(themeSpring));
        isRevealed_ = revealed;
    };
    if (open) {
        // Enter collapsed now; reveal on the next turn so that the insertion starts from nothing.
        if (!isMounted_) {
            // Only unmounted content starts from zero. A group reopened during its collapse is
            // still mounted and keeps its present progress.
            isMounted_ = true;
            progress_.set(0);
        }
        changed();
        lifetime_.post(runLoop_, [this, g, startAnimation] {
            if (generation_ != g || !isOpen_) return;
            startAnimation(true);
            changed();
        });
        return;
    }
    startAnimation(false);
    changed();
    // The content stays mounted until the spring has settled, so the collapse has something to
    // show. `g` was taken before the callback above, so a `setOpen` made from `onChange` also
    // makes this step stale.
    lifetime_.postAfter(runLoop_, envelopeSettleTime(themeSpring), [this, g] {
        if (generation_ != g || isOpen_) return;
        isMounted_ = false;
        progress_.set(0);
        changed();
    });
}

// ------------------------------------------------------------------------------------------- badge

BadgeLook badgeLook(bool featured, double featuredStrength, std::optional<bool> quiet, const ThemeEnvironment& env) {
    // An explicit `quiet` wins, even when false; without one, any nested row is quiet.
    const bool isQuiet = quiet ? *quiet : env.nestingDepth > 0;
    BadgeLook look;
    // A quiet badge that is not featured shows neither disc, just its icon.
    look.baseDiscOpacity = (!isQuiet && !featured) ? 1.0 : 0.0;
    look.accentDiscOpacity = featured ? 1.0 : 0.0;
    look.baseFill = paletteColor(PaletteRole::raisedFill, env.scheme);
    look.ringColor = themeBadgeStroke(env.scheme, env.system);
    look.accentFill = themeAccent.withOpacity(env.dark() ? 0.22 : 0.14);
    look.iconColor =
        featured ? themeAccent.withOpacity(featuredStrength) : labelColor(env.scheme).faded(isQuiet ? 0.78 : 0.85);
    return look;
}

// ---------------------------------------------------------------------------------------------- rows

RowTitleStyle rowTitleStyle(ThemeRowTier tier, int nestingDepth) {
    // Tested before the depth, so a heading keeps its weight and full opacity however deep it is
    // nested.
    if (tier == ThemeRowTier::heading) return {themeWeightMedium, 1.0, false};
    if (nestingDepth >= 1) return {themeWeightRegular, 0.82, true};
    return {themeWeightRegular, 1.0, false};
}

ThemeColor nestedTitleTint(const ThemeEnvironment& env) {
    return labelColor(env.scheme).faded(env.nestingDepth > 0 ? 0.82 : 1.0);
}

ControlRowConfig controlRowConfig(ControlRowKind kind, bool isOpen, bool isOn) {
    switch (kind) {
        case ControlRowKind::nav: return {false, 1.0, true, ThemeRowTier::standard};
        case ControlRowKind::disclosure: return {isOpen, 0.92, true, ThemeRowTier::heading};
        case ControlRowKind::toggle: return {false, 1.0, false, ThemeRowTier::standard};
        // While the toggle is off the row is neither featured nor has an action, even if `isOpen`
        // is still true.
        case ControlRowKind::toggleDisclosure: return {isOpen && isOn, 0.92, isOn, ThemeRowTier::heading};
        case ControlRowKind::slider: return {false, 1.0, false, ThemeRowTier::standard};
        case ControlRowKind::menu: return {false, 1.0, false, ThemeRowTier::standard};
    }
    return {};
}

std::string defaultSliderValueLabel(double value) {
    // A value beyond the slider's range is told as it is (the knob stays at the end it passed).
    double v = value;
    // Must come before the cast below, which is undefined for NaN and infinity.
    if (!std::isfinite(v)) return "–pt";
    // Beyond what a 64-bit whole number holds the label has no meaning; show the bound it reached.
    constexpr double kLimit = 9.0e15;
    // Cuts toward zero: 12.9 reads "12pt" and -0.5 reads "0pt".
    v = std::clamp(std::trunc(v), -kLimit, kLimit);
    const long long whole = static_cast<long long>(v);  // -0.0 becomes 0 here
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lldpt", whole);
    return buffer;
}

bool sliderResetVisible(double value, std::optional<double> defaultValue) {
    return defaultValue && std::fabs(value - *defaultValue) > 0.001;
}

double sliderSteppedValue(double fraction, double lower, double upper, double step) {
    const double f = std::clamp(fraction, 0.0, 1.0);
    double v = lower + (upper - lower) * f;
    if (step > 0) {
        // Steps count from `lower`, not from zero. From 0.6 to 1 in steps of 0.05, a fraction of
        // 0.3 is 0.72, or 2.4 steps, which rounds to 2 and gives 0.7.
        v = lower + std::round((v - lower) / step) * step;
        // lower + n × step carries the binary error of both (0.6 + 0.05 is 0.6499…): the value written is
        // the grid value itself, so a label that truncates shows the step the user chose.
        v = std::round(v * 1e9) / 1e9;
    }
    // Rounding can pass the end when the range is no multiple of the step: 0 to 10 by 4 rounds 10
    // up to 12, which is held to 10. The upper end thus stays reachable off the grid.
    return std::clamp(v, lower, upper);
}

double SliderTrack::knobX(double value) const {
    const double span = upper - lower;
    // An empty range or a value that is not finite puts the knob at `minX`.
    const double f = span > 0 && std::isfinite(value) ? std::clamp((value - lower) / span, 0.0, 1.0) : 0.0;
    return minX + (maxX - minX) * f;
}

double SliderTrack::valueAt(double x) const {
    const double width = maxX - minX;
    // `x` may lie beyond either end, since the fraction is clamped in the call. A track without
    // width gives the lowest value.
    return sliderSteppedValue(width > 0 ? (x - minX) / width : 0, lower, upper, step);
}

std::optional<SliderKey> sliderKeyFor(uint16_t keyCode) {
    using namespace keycodes;
    switch (keyCode) {
        case kLeftArrow:
        case kDownArrow: return SliderKey::less;
        case kRightArrow:
        case kUpArrow: return SliderKey::more;
        case kHome: return SliderKey::lowest;
        case kEnd: return SliderKey::highest;
        default: return std::nullopt;
    }
}

double sliderKeyedValue(double value, SliderKey key, double lower, double upper, double step) {
    if (!(upper > lower)) return lower;
    switch (key) {
        case SliderKey::lowest: return lower;
        case SliderKey::highest: return upper;
        case SliderKey::less:
        case SliderKey::more: break;
    }
    // Without a step of its own a key moves a hundredth of the range.
    const double s = step > 0 ? step : (upper - lower) / 100;
    const double v = std::isfinite(value) ? std::clamp(value, lower, upper) : lower;
    // The grid index the value stands on, or lies just past (a little slack for binary error).
    const double index = (v - lower) / s;
    // With `lower` 0.6 and step 0.05, 0.72 has index 2.4: more goes to 3 (0.75), less to 2 (0.7).
    // A value on the grid moves a whole step instead. Without the tolerance, an index a hair below
    // 3 would round up to 3 and the key would seem dead.
    const double nearest = std::round(index);
    const bool onGrid = std::fabs(index - nearest) < 1e-6;
    const double target =
        key == SliderKey::more ? (onGrid ? nearest + 1 : std::ceil(index)) : (onGrid ? nearest - 1 : std::floor(index));
    const double span = upper - lower;
    // Going back through a fraction reuses the clamp and snapping there, so a target of -1 ends at
    // `lower`. A step of 0 leaves the hundredth-of-range moves unsnapped.
    return sliderSteppedValue(span > 0 ? target * s / span : 0, lower, upper, step > 0 ? step : 0);
}

SliderDrag::SliderDrag(const SliderTrack& track, double value, double pressX) : track_(track), last_(value) {
    // Keeping the distance from the knob's centre stops the knob jumping: pressed at 104 with its
    // centre at 100, it keeps 4, and `dragTo` subtracts that from each position.
    if (track.onKnob(pressX, value)) {
        grab_ = pressX - track.knobX(value);
        return;
    }
    // `grab_` stays 0 here, so the knob's centre follows the pointer. `pressed_` is set even when
    // the stepped value equals the old one.
    const double v = track.valueAt(pressX);
    last_ = v;
    pressed_ = v;
}

std::optional<double> SliderDrag::dragTo(double x) {
    const double v = track_.valueAt(x - grab_);
    // Exact comparison works because equal grid values come from the same rounding.
    if (v == last_) return std::nullopt;
    last_ = v;
    return v;
}

// -------------------------------------------------------------------------------------------- rules

Rect hairlineLine(double containerWidth, double top) {
    return Rect(kHairlineInset, top + kHairlinePadding, std::max(0.0, containerWidth - 2 * kHairlineInset), 1);
}

Rect groupEndRuleLine(double containerWidth, double top) {
    return Rect((containerWidth - kGroupEndRuleWidth) / 2, top + kGroupEndRuleTopPadding, kGroupEndRuleWidth, 1);
}

// -------------------------------------------------------------------------------- background factory

GlassBackgroundPlan planGlassBackground(const Rect& frame, double cornerRadius, double fallbackAlpha, bool border,
                                        const SystemLook& system) {
    GlassBackgroundPlan plan;
    plan.glass = system.glassAvailable();
    const double shortSide = std::min(frame.width(), frame.height());
    // The half point of slack lets a nearly full radius count as round: with a short side of 40,
    // 19.5 is enough.
    const bool circular = cornerRadius >= shortSide * 0.5 - 0.5;
    if (circular) plan.curve = CornerCurve::circular;
    else plan.curve = plan.glass ? CornerCurve::systemDefault : CornerCurve::continuous;
    // With glass, the passed alpha and border are ignored and the plan keeps its defaults.
    if (!plan.glass) {
        plan.effectAlpha = fallbackAlpha;
        plan.border = border;
    }
    return plan;
}

// ------------------------------------------------------------------------------------- scroll chamber

ChamberScrollEdges chamberEdgesFromGeometry(double contentHeight, double containerHeight, double offset) {
    const double d = contentHeight - containerHeight;
    ChamberScrollEdges e;
    e.hasOverflow = d > 0.5;
    e.pastTop = offset > 0.5;
    // Content that fits counts as being at the bottom. With 500 pt of content in 300 pt, the
    // bottom begins at 199.5.
    e.atBottom = !e.hasOverflow || offset >= d - 0.5;
    return e;
}

ChamberScrollEdges chamberEdgesFromFrames(const Rect& chamber, const Rect& content) {
    double c = chamber.height(), h = 0, s = 0;
    // Without a usable chamber or content height, all three values stay or become 0, which yields
    // no overflow and at bottom. The negated tests catch NaN as well.
    if (!(c > 0)) c = 0;
    else {
        h = content.height();
        // The scroll offset is how far the content's top lies above the chamber's: 100 and 60 give
        // 40.
        if (!(h > 0)) h = c = 0;
        else s = chamber.minY() - content.minY();
    }
    const double d = h - c;
    ChamberScrollEdges e;
    e.pastTop = s > 0.5;
    e.hasOverflow = d > 0.5;
    e.atBottom = !e.hasOverflow || s >= d - 0.5;
    return e;
}

}  // namespace qv::panel
