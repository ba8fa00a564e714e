#pragma once
// The rows' pieces as display-list drawing: the icon badge, the theme row with its trailing parts, the
// switch, the content well and the rules. Geometry is in the caller's coordinates (top-left origin).

#include <optional>
#include <string>
#include <string_view>

#include "foundation/slot_glyph_content.h"
#include "panel/panel_theme.h"
#include "panel/theme_palette.h"
#include "platform/kit/display_commands.h"
#include "platform/panels.h"
#include "platform/workspace.h"

namespace qv::panel {

// The badge shows the glyph when there is one, else the symbol.
void drawBadge(DisplayList& out, Point centre, const std::string& symbol, const BadgeLook& look, double opacity,
               const std::optional<SlotGlyph::Content>& glyph = std::nullopt);

// A switch; `onAmount` runs 0 (off) … 1 (on) so that it can move with an animation.
struct SwitchSize {
    double width;
    double height;
};
inline constexpr SwitchSize kSmallSwitch{32, 18};
inline constexpr SwitchSize kMiniSwitch{26, 15};
void drawSwitch(DisplayList& out, const Rect& frame, double onAmount, const ThemeEnvironment& env, double opacity);

// A slider's track from `x0` to `x1` along `y`, filled up to the knob, which stands `fraction` (0 … 1) of
// the way; the knob's centre runs the track's length.
inline constexpr double kSliderKnob = 12;
void drawSlider(DisplayList& out, double x0, double x1, double y, double fraction, const ThemeEnvironment& env,
                double opacity);

void drawContentWell(DisplayList& out, const Rect& frame, bool emphasized, double activeAmount,
                     const ThemeEnvironment& env, double opacity);
void drawHairline(DisplayList& out, double containerWidth, double top, double originX, const ThemeEnvironment& env,
                  double opacity);

// One theme row as the rows draw it.
struct ThemeRowSpec {
    std::string title;  // already localised
    std::string icon;
    std::optional<SlotGlyph::Content> glyph;  // drawn in the badge instead of the icon
    ThemeRowTier tier = ThemeRowTier::standard;
    bool featured = false;
    double featuredStrength = 1.0;
    bool dimmed = false;
    bool hasAction = false;
    enum class Trailing { none, navChevron, disclosureChevron, toggle, value } trailing = Trailing::none;
    std::optional<std::string> value;
    bool isOpen = false;
    bool isOn = false;
    // Width before the row's own trailing part (at the trailing edge, inside the row's padding, when it has
    // none) that the caller draws into itself, such as a menu's value and chevron; the title ends before it.
    double trailingReserve = 0;
    // The lines the title may take: a row grown to hold a title that does not fit one line (themeRowTitle).
    int titleLines = 1;
};
void drawThemeRow(DisplayList& out, const Rect& frame, const ThemeRowSpec& spec, const ThemeEnvironment& env,
                  bool hovered, double opacity);
// Where a row's title starts, from the row's leading edge: after the padding, the badge and the spacing.
inline constexpr double kThemeRowTitleInset = kRowPadding + kBadgeSize + kRowSpacing;
// A row's title as measured in the box the row leaves it (`width` wide, up to its trailing pieces and the
// gap before them): on one line at its full size where it fits whole; else broken where the language
// allows, in a row grown to hold the lines (never lower than kRowHeight). The painter then never has to
// cut it, whatever the screen's scale.
struct ThemeRowTitle {
    int lines = 1;
    double rowHeight = kRowHeight;
};
ThemeRowTitle themeRowTitle(const std::string& title, double width, int weight, std::string_view language);
// The gap between a row's title and what follows it.
inline constexpr double kThemeRowTitleGap = 6;

// Where a row's switch sits.
Rect themeRowSwitchFrame(const Rect& rowFrame);

// A pull-down menu row's trailing part: its value at 10 pt, elided at the tail past 130 pt, then the up-down
// chevron, at the trailing edge; and the width it takes there (pass it as `trailingReserve` so the title
// stops short of it).
double menuTrailingWidth(const std::string& value);
// Whether the menu row shows its value elided (its element says so).
bool menuValueTruncated(const std::string& value);
void drawMenuTrailing(DisplayList& out, const Rect& rowFrame, const std::string& value, const ThemeEnvironment& env,
                      double opacity);

// A row's value before its trailing control is at most this wide; a longer one is elided.
inline constexpr double kRowValueMaxWidth = 120;
// The width a single-line text takes in the program's font, as the text service measures it, rounded up
// to whole points.
double measuredTextWidth(const std::string& text, double size, int weight);

// Keeps only what lies within [top, bottom) of the commands from `from` on: fills shrink to the band,
// symbols, images and wrapped text that do not fit whole are dropped, a line of text while its line does not,
// and with a line cut away the symbols, images and texts centred on it and the shapes centred on it within its
// box (the display list has no clip of its own).
void clipVertically(DisplayList& list, size_t from, double top, double bottom);

// The display commands themselves are the platform's, made in one place for every view.
using qv::fillCommand;
using qv::strokeCommand;
using qv::symbolCommand;
using qv::textCommand;

}  // namespace qv::panel
