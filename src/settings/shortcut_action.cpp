/*
 * Answers questions about window actions (name, title, symbol, miniature, category, matching
 * layout) from one constant table, with the enum value of an action serving as its row number.
 * Compile-time checks hold the table to the enum's order, so lookups by action are plain array
 * reads, while categories and layouts are worked out from index ranges. Text goes the other way
 * through a map from raw value to action, which JSON decoding also uses. Tiling subgroups have a
 * smaller set of functions of the same kind, built on switches instead of the table. The shared
 * data is constant or filled once on first use, so no set-up call is needed.
 */
#include "settings/shortcut_action.h"

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "settings/localization.h"

namespace qv {

namespace {

// A rectangle in fractions of the whole area, with the origin at the top left and y growing
// downwards: the bottom half is {0, 0.5, 1, 0.5}. Centred tiles leave equal margins, as in the
// centre window glyph, where 0.132 + 0.736 + 0.132 = 1 across and 0.1355 + 0.729 + 0.1355 = 1
// down.
struct UnitRect {
    double x, y, w, h;
};

// One row of the catalogue. The text fields point at string literals, so the pointers handed out
// by the lookup functions stay valid for the whole run and must not be freed.
struct ActionEntry {
    ShortcutAction action;
    // Serves as the JSON form, the lookup key and the tail of the localization key, so changing it
    // makes previously written values undecodable and detaches existing translations.
    const char* raw;
    const char* title;
    const char* symbol;
    std::optional<UnitRect> glyph;  // a single slot; layout actions take their layout's slots instead
};

// Dividing 1.0 or 2.0 keeps this in floating point; 1 / 3 in integers would give 0. The sixth is
// the left margin of a centred two-thirds tile: 1/6 + 2/3 + 1/6 = 1.
constexpr double k3 = 1.0 / 3, k23 = 2.0 / 3, k6 = 1.0 / 6;
// Short spelling for the glyph column of rows that have no rectangle of their own.
constexpr std::nullopt_t none = std::nullopt;

using A = ShortcutAction;

// The one table of the catalogue, in declaration order.
constexpr ActionEntry kActions[] = {
    {A::centerWindow, "centerWindow", "Center Window", "rectangle.center.inset.filled",
     UnitRect{0.132, 0.1355, 0.736, 0.729}},
    {A::maximizeRestore, "maximizeRestore", "Maximize / Restore", "rectangle.expand.vertical", none},
    {A::makeLarger, "makeLarger", "Make Larger", "arrow.up.left.and.arrow.down.right", none},
    {A::makeSmaller, "makeSmaller", "Make Smaller", "arrow.down.right.and.arrow.up.left", none},
    {A::almostMaximize, "almostMaximize", "Almost Maximize", "arrow.down.forward.and.arrow.up.backward", none},
    {A::customResize, "customResize", "Custom Resize", "aspectratio", none},
    {A::restorePosition, "restorePosition", "Restore", "arrow.uturn.backward", none},
    {A::minimizeWindow, "minimizeWindow", "Minimize", "minus.rectangle", none},
    {A::hideApp, "hideApp", "Hide App", "eye.slash", none},
    {A::minimizeAllWindows, "minimizeAllWindows", "Minimize All Windows", "rectangle.stack", none},
    {A::hideAllApps, "hideAllApps", "Hide All Apps", "eye.slash.fill", none},
    {A::minimizeAllWindowsAllDisplays, "minimizeAllWindowsAllDisplays", "Minimize on All Displays", "display.2", none},
    {A::hideAllAppsAllDisplays, "hideAllAppsAllDisplays", "Hide on All Displays", "eye.slash.circle.fill", none},

    {A::tileLeft, "tileLeft", "Tile Left Half", "rectangle.lefthalf.filled", UnitRect{0, 0, 0.5, 1}},
    {A::tileRight, "tileRight", "Tile Right Half", "rectangle.righthalf.filled", UnitRect{0.5, 0, 0.5, 1}},
    {A::tileTop, "tileTop", "Tile Top Half", "rectangle.tophalf.filled", UnitRect{0, 0, 1, 0.5}},
    {A::tileBottom, "tileBottom", "Tile Bottom Half", "rectangle.bottomhalf.filled", UnitRect{0, 0.5, 1, 0.5}},
    {A::tileCenterHalf, "tileCenterHalf", "Center Half", "rectangle.center.inset.filled", UnitRect{0.25, 0, 0.5, 1}},
    {A::tileTopLeft, "tileTopLeft", "Tile Top Left", "rectangle.inset.topleft.filled", UnitRect{0, 0, 0.5, 0.5}},
    {A::tileTopRight, "tileTopRight", "Tile Top Right", "rectangle.inset.topright.filled", UnitRect{0.5, 0, 0.5, 0.5}},
    {A::tileBottomLeft, "tileBottomLeft", "Tile Bottom Left", "rectangle.inset.bottomleft.filled",
     UnitRect{0, 0.5, 0.5, 0.5}},
    {A::tileBottomRight, "tileBottomRight", "Tile Bottom Right", "rectangle.inset.bottomright.filled",
     UnitRect{0.5, 0.5, 0.5, 0.5}},
    {A::tileFullScreen, "tileFullScreen", "Tile Full Screen", "rectangle.fill", UnitRect{0, 0, 1, 1}},
    {A::tileFirstThird, "tileFirstThird", "First Third", "rectangle.leadingthird.inset.filled", UnitRect{0, 0, k3, 1}},
    {A::tileCenterThird, "tileCenterThird", "Center Third", "rectangle.center.inset.filled", UnitRect{k3, 0, k3, 1}},
    {A::tileLastThird, "tileLastThird", "Last Third", "rectangle.trailingthird.inset.filled", UnitRect{k23, 0, k3, 1}},
    {A::tileFirstTwoThirds, "tileFirstTwoThirds", "First Two Thirds", "rectangle.leadinghalf.inset.filled",
     UnitRect{0, 0, k23, 1}},
    {A::tileCenterTwoThirds, "tileCenterTwoThirds", "Center Two Thirds", "rectangle.center.inset.filled",
     UnitRect{k6, 0, k23, 1}},
    {A::tileLastTwoThirds, "tileLastTwoThirds", "Last Two Thirds", "rectangle.trailinghalf.inset.filled",
     UnitRect{k3, 0, k23, 1}},
    {A::tileFirstFourth, "tileFirstFourth", "First Fourth", "rectangle.leadingthird.inset.filled",
     UnitRect{0, 0, 0.25, 1}},
    {A::tileSecondFourth, "tileSecondFourth", "Second Fourth", "rectangle.center.inset.filled",
     UnitRect{0.25, 0, 0.25, 1}},
    {A::tileThirdFourth, "tileThirdFourth", "Third Fourth", "rectangle.center.inset.filled", UnitRect{0.5, 0, 0.25, 1}},
    {A::tileLastFourth, "tileLastFourth", "Last Fourth", "rectangle.trailingthird.inset.filled",
     UnitRect{0.75, 0, 0.25, 1}},
    {A::tileFirstThreeFourths, "tileFirstThreeFourths", "First Three Fourths", "rectangle.leadinghalf.inset.filled",
     UnitRect{0, 0, 0.75, 1}},
    {A::tileCenterThreeFourths, "tileCenterThreeFourths", "Center Three Fourths", "rectangle.center.inset.filled",
     UnitRect{0.125, 0, 0.75, 1}},
    {A::tileLastThreeFourths, "tileLastThreeFourths", "Last Three Fourths", "rectangle.trailinghalf.inset.filled",
     UnitRect{0.25, 0, 0.75, 1}},
    {A::tileTopLeftSixth, "tileTopLeftSixth", "Top Left Sixth", "rectangle.inset.topleft.filled",
     UnitRect{0, 0, k3, 0.5}},
    {A::tileTopCenterSixth, "tileTopCenterSixth", "Top Center Sixth", "rectangle.tophalf.filled",
     UnitRect{k3, 0, k3, 0.5}},
    {A::tileTopRightSixth, "tileTopRightSixth", "Top Right Sixth", "rectangle.inset.topright.filled",
     UnitRect{k23, 0, k3, 0.5}},
    {A::tileBottomLeftSixth, "tileBottomLeftSixth", "Bottom Left Sixth", "rectangle.inset.bottomleft.filled",
     UnitRect{0, 0.5, k3, 0.5}},
    {A::tileBottomCenterSixth, "tileBottomCenterSixth", "Bottom Center Sixth", "rectangle.bottomhalf.filled",
     UnitRect{k3, 0.5, k3, 0.5}},
    {A::tileBottomRightSixth, "tileBottomRightSixth", "Bottom Right Sixth", "rectangle.inset.bottomright.filled",
     UnitRect{k23, 0.5, k3, 0.5}},
    {A::tileTopLeftNinth, "tileTopLeftNinth", "Top Left Ninth", "rectangle.inset.topleft.filled",
     UnitRect{0, 0, k3, k3}},
    {A::tileTopCenterNinth, "tileTopCenterNinth", "Top Center Ninth", "rectangle.tophalf.filled",
     UnitRect{k3, 0, k3, k3}},
    {A::tileTopRightNinth, "tileTopRightNinth", "Top Right Ninth", "rectangle.inset.topright.filled",
     UnitRect{k23, 0, k3, k3}},
    {A::tileMiddleLeftNinth, "tileMiddleLeftNinth", "Middle Left Ninth", "rectangle.lefthalf.filled",
     UnitRect{0, k3, k3, k3}},
    {A::tileCenterNinth, "tileCenterNinth", "Center Ninth", "rectangle.center.inset.filled", UnitRect{k3, k3, k3, k3}},
    {A::tileMiddleRightNinth, "tileMiddleRightNinth", "Middle Right Ninth", "rectangle.righthalf.filled",
     UnitRect{k23, k3, k3, k3}},
    {A::tileBottomLeftNinth, "tileBottomLeftNinth", "Bottom Left Ninth", "rectangle.inset.bottomleft.filled",
     UnitRect{0, k23, k3, k3}},
    {A::tileBottomCenterNinth, "tileBottomCenterNinth", "Bottom Center Ninth", "rectangle.bottomhalf.filled",
     UnitRect{k3, k23, k3, k3}},
    {A::tileBottomRightNinth, "tileBottomRightNinth", "Bottom Right Ninth", "rectangle.inset.bottomright.filled",
     UnitRect{k23, k23, k3, k3}},
    {A::tileTopLeftBlock, "tileTopLeftBlock", "Top Left Block", "rectangle.inset.topleft.filled",
     UnitRect{0, 0, k23, k23}},
    {A::tileTopRightBlock, "tileTopRightBlock", "Top Right Block", "rectangle.inset.topright.filled",
     UnitRect{k3, 0, k23, k23}},
    {A::tileBottomLeftBlock, "tileBottomLeftBlock", "Bottom Left Block", "rectangle.inset.bottomleft.filled",
     UnitRect{0, k3, k23, k23}},
    {A::tileBottomRightBlock, "tileBottomRightBlock", "Bottom Right Block", "rectangle.inset.bottomright.filled",
     UnitRect{k3, k3, k23, k23}},
    {A::tileTopRowThird, "tileTopRowThird", "Top Row Third", "rectangle.tophalf.filled", UnitRect{0, 0, 1, k3}},
    {A::tileMiddleRowThird, "tileMiddleRowThird", "Middle Row Third", "rectangle.center.inset.filled",
     UnitRect{0, k3, 1, k3}},
    {A::tileBottomRowThird, "tileBottomRowThird", "Bottom Row Third", "rectangle.bottomhalf.filled",
     UnitRect{0, k23, 1, k3}},
    {A::tileMaximizeHeight, "tileMaximizeHeight", "Maximize Height", "arrow.up.and.down", UnitRect{0.35, 0, 0.3, 1}},
    {A::tileMaximizeWidth, "tileMaximizeWidth", "Maximize Width", "arrow.left.and.right", UnitRect{0, 0.35, 1, 0.3}},
    {A::tileMoveLeft, "tileMoveLeft", "Move Left", "arrow.left", none},
    {A::tileMoveRight, "tileMoveRight", "Move Right", "arrow.right", none},
    {A::tileMoveUp, "tileMoveUp", "Move Up", "arrow.up", none},
    {A::tileMoveDown, "tileMoveDown", "Move Down", "arrow.down", none},

    {A::moveToNextDisplay, "moveToNextDisplay", "Move to Next Display", "rectangle.righthalf.inset.filled.arrow.right",
     none},
    {A::moveToPreviousDisplay, "moveToPreviousDisplay", "Move to Previous Display",
     "rectangle.lefthalf.inset.filled.arrow.left", none},

    {A::layoutTwoHorizontal, "layoutTwoHorizontal", "Layout: 2 Columns", "rectangle.split.2x1", none},
    {A::layoutTwoVertical, "layoutTwoVertical", "Layout: 2 Rows", "rectangle.split.1x2", none},
    {A::layoutThreeLeftWide, "layoutThreeLeftWide", "Layout: Left Wide + 2 Right", "rectangle.split.2x1", none},
    {A::layoutThreeRightWide, "layoutThreeRightWide", "Layout: 2 Left + Right Wide", "rectangle.split.2x1", none},
    {A::layoutThreeColumns, "layoutThreeColumns", "Layout: 3 Columns", "rectangle.split.3x1", none},
    {A::layoutThreeRows, "layoutThreeRows", "Layout: 3 Rows", "rectangle.split.1x2", none},
    {A::layoutFourGrid, "layoutFourGrid", "Layout: 4 Grid", "rectangle.split.2x2", none},
    {A::layoutTwoThirdsLeft, "layoutTwoThirdsLeft", "Layout: \u2154 Left + \u2153 Right", "rectangle.split.2x1", none},
    {A::layoutTwoThirdsRight, "layoutTwoThirdsRight", "Layout: \u2153 Left + \u2154 Right", "rectangle.split.2x1",
     none},
    {A::layoutFiveColumns, "layoutFiveColumns", "Layout: 5 Columns", "rectangle.split.3x1", none},
    {A::layoutFiveRows, "layoutFiveRows", "Layout: 5 Rows", "rectangle.split.1x2", none},
    {A::layoutCenterFocus, "layoutCenterFocus", "Layout: Center Focus", "rectangle.split.3x1", none},
    {A::layoutThreeRowsTopWide, "layoutThreeRowsTopWide", "Layout: Top Wide + 2 Bottom", "rectangle.split.1x2", none},
    {A::layoutThreeRowsBottomWide, "layoutThreeRowsBottomWide", "Layout: 2 Top + Bottom Wide", "rectangle.split.1x2",
     none},
    {A::layoutFourColumns, "layoutFourColumns", "Layout: 4 Columns", "rectangle.split.3x1", none},
    {A::layoutSixGrid, "layoutSixGrid", "Layout: 6 Grid (3\u00D72)", "rectangle.split.3x3", none},
    {A::layoutSixGridVertical, "layoutSixGridVertical", "Layout: 6 Grid (2\u00D73)", "rectangle.grid.2x2", none},
    {A::layoutLeftHalfRightThirds, "layoutLeftHalfRightThirds", "Layout: Left + 3 Right", "rectangle.split.2x1", none},
    {A::layoutRightHalfLeftThirds, "layoutRightHalfLeftThirds", "Layout: 3 Left + Right", "rectangle.split.2x1", none},
    {A::layoutTopHalfBottomThirds, "layoutTopHalfBottomThirds", "Layout: Top + 3 Bottom", "rectangle.split.1x2", none},
    {A::layoutBottomHalfTopThirds, "layoutBottomHalfTopThirds", "Layout: 3 Top + Bottom", "rectangle.split.1x2", none},
    {A::layoutNineGrid, "layoutNineGrid", "Layout: 9 Grid", "square.grid.3x3", none},
    {A::layoutLeftTwoThirdsRightThirds, "layoutLeftTwoThirdsRightThirds", "Layout: \u2154 Left + 3 Right",
     "rectangle.split.2x1", none},
    {A::layoutAuto, "layoutAuto", "Layout: Auto", "sparkles", none},
    {A::showLayoutPicker, "showLayoutPicker", "Show Layout Picker", "circle.grid.3x3", none},

    {A::tabGroupOverlapping, "tabGroupOverlapping", "Group Overlapping Windows", "rectangle.stack.badge.plus", none},
    {A::tabNext, "tabNext", "Next Tab", "arrow.right.to.line.compact", none},
    {A::tabPrev, "tabPrev", "Previous Tab", "arrow.left.to.line.compact", none},
    {A::tabClose, "tabClose", "Close Tab", "xmark", none},
    {A::tabDetach, "tabDetach", "Detach Tab", "rectangle.portrait.and.arrow.right", none},
    {A::tabDisband, "tabDisband", "Disband Tab Group", "rectangle.split.3x1", none},
    {A::tabGoTo1, "tabGoTo1", "Go to Tab 1", "rectangle.stack", none},
    {A::tabGoTo2, "tabGoTo2", "Go to Tab 2", "rectangle.stack", none},
    {A::tabGoTo3, "tabGoTo3", "Go to Tab 3", "rectangle.stack", none},
    {A::tabGoTo4, "tabGoTo4", "Go to Tab 4", "rectangle.stack", none},
    {A::tabGoTo5, "tabGoTo5", "Go to Tab 5", "rectangle.stack", none},
    {A::tabGoTo6, "tabGoTo6", "Go to Tab 6", "rectangle.stack", none},
    {A::tabGoTo7, "tabGoTo7", "Go to Tab 7", "rectangle.stack", none},
    {A::tabGoTo8, "tabGoTo8", "Go to Tab 8", "rectangle.stack", none},
    {A::tabGoTo9, "tabGoTo9", "Go to Tab 9", "rectangle.stack", none},
};

// The count is a literal in the header, not derived from the enum, so a new action means changing
// the enum, the count and the table together.
static_assert(std::size(kActions) == kShortcutActionCount, "one catalogue entry per action");

// Compares each row's action with its position and is evaluated by the compiler, so it costs
// nothing at run time. If the rows of tabNext (92) and tabPrev (93) were swapped, position 92
// would hold the value 93 and the result would be false.
constexpr bool tableFollowsDeclarationOrder() {
    for (size_t i = 0; i < std::size(kActions); ++i)
        if (static_cast<size_t>(kActions[i].action) != i) return false;
    return true;
}
// Lookups index the table directly and never compare the action found there, so a misplaced row
// would quietly give an action the name, symbol and glyph of another one. This turns that mistake
// into a build error.
static_assert(tableFollowsDeclarationOrder(), "the catalogue table must be in declaration order");

// Index of the first action in each range after the window actions, which start at 0. Each range
// ends just before the next begins, so tiling is 13 to 63 and display is 64 to 65. The two table
// checks do not cover these numbers: inserting one tiling action means raising the display, layout
// and tab starts, and the automatic layout's index below, by one.
constexpr size_t kFirstTiling = 13, kFirstDisplay = 64, kFirstLayout = 66, kFirstTab = 91;
// The automatic layout comes right after the 23 built-in ones (66 to 88) and right before the
// picker (90).
constexpr size_t kLayoutAuto = 89;

// Reads the row without a range check, so the action has to be one of the declared enumerators. A
// number cast to the enum must be checked against the action count first.
const ActionEntry& entry(ShortcutAction action) { return kActions[index(action)]; }

}  // namespace

// These strings are both the section titles and the keys the reverse lookup compares with, so
// editing a title also changes what that lookup accepts. They differ from the enumerator names:
// displayNavigation gives "Display".
const char* rawValue(ShortcutCategory category) {
    switch (category) {
        case ShortcutCategory::windowActions: return "Window Actions";
        case ShortcutCategory::tiling: return "Tiling";
        case ShortcutCategory::displayNavigation: return "Display";
        case ShortcutCategory::layouts: return "Layouts";
        case ShortcutCategory::tabs: return "Tabs";
    }
    // Reached only by a value that is not a declared enumerator. Having no default case in the
    // switch lets compilers warn when a new category is left out.
    return "Window Actions";
}

// Tries each listed category and compares text, not pointers, because the left side is a string
// view. The match is exact, so "tiling" finds nothing while "Tiling" does. A new category is found
// only once it is also in the header's list of categories.
std::optional<ShortcutCategory> shortcutCategoryFromRaw(std::string_view raw) {
    for (ShortcutCategory c : kAllShortcutCategories)
        if (raw == rawValue(c)) return c;
    return std::nullopt;
}

const std::array<ShortcutAction, kShortcutActionCount>& allShortcutActions() {
    // Built from the table on the first call and kept until the program ends, so callers may hold
    // on to the reference. Initialization of a local static is thread-safe, and later calls only
    // return it.
    static const std::array<ShortcutAction, kShortcutActionCount> all = [] {
        std::array<ShortcutAction, kShortcutActionCount> out{};
        for (size_t i = 0; i < kShortcutActionCount; ++i) out[i] = kActions[i].action;
        return out;
    }();
    return all;
}

const char* rawValue(ShortcutAction action) { return entry(action).raw; }

// The reverse of the raw value lookup, using a map built once from the table. An empty or unknown
// string gives nothing instead of a default action.
std::optional<ShortcutAction> shortcutActionFromRaw(std::string_view raw) {
    // The transparent comparator std::less<> lets find take the string view as it is; with the
    // default comparator a temporary std::string would be needed for each lookup.
    static const std::map<std::string, ShortcutAction, std::less<>> byRaw = [] {
        std::map<std::string, ShortcutAction, std::less<>> out;
        // The raw values have to be unique: emplace keeps the first entry for a key, so a later
        // row with the same text could never be found by name.
        for (const auto& e : kActions) out.emplace(e.raw, e.action);
        return out;
    }();
    auto it = byRaw.find(raw);
    if (it == byRaw.end()) return std::nullopt;
    return it->second;
}

// Tests the range starts in ascending order, so each test only needs an upper bound. Index 65
// fails the tests against 13 and 64, passes the one against 66 and is displayNavigation. Anything
// from 91 up counts as tabs.
ShortcutCategory category(ShortcutAction action) {
    const size_t i = index(action);
    if (i < kFirstTiling) return ShortcutCategory::windowActions;
    if (i < kFirstDisplay) return ShortcutCategory::tiling;
    if (i < kFirstLayout) return ShortcutCategory::displayNavigation;
    if (i < kFirstTab) return ShortcutCategory::layouts;
    return ShortcutCategory::tabs;
}

const char* displayName(ShortcutAction action) { return entry(action).title; }

// Joins the prefix and the raw value, so tileLeft becomes "shortcut.tileLeft".
std::string localizationKey(ShortcutAction action) { return std::string("shortcut.") + rawValue(action); }

// Looks the title up under the action's key and passes the English title from the table as the
// default.
std::string localizedName(ShortcutAction action) { return localized(localizationKey(action), displayName(action)); }

const char* symbolName(ShortcutAction action) { return entry(action).symbol; }

// Asks for a layout first, because the layout rows have no rectangle in the table and their
// picture comes from the layout's own slots. Tiling actions then fall through to their single
// rectangle. Actions with neither, such as tabNext, the automatic layout and the picker, give
// nothing.
std::optional<SlotGlyph::Content> glyph(ShortcutAction action) {
    if (auto layout = windowLayout(action)) return SlotGlyph::Content::layout(slots(*layout));
    if (const auto& g = entry(action).glyph) return SlotGlyph::Content::slot(Rect(g->x, g->y, g->w, g->h));
    return std::nullopt;
}

// Narrower than the layouts category: the range ends at 89 inclusive, so the picker at 90 is
// categorized as a layout but is not a layout action here.
bool isLayoutAction(ShortcutAction action) {
    const size_t i = index(action);
    return i >= kFirstLayout && i <= kLayoutAuto;
}

// Maps by offset: action 66 is layout 0 and action 72, layoutFourGrid, is layout 6. This relies on
// the layout actions and the built-in layouts being declared in the same order, so reordering one
// list means reordering the other.
std::optional<WindowLayout> windowLayout(ShortcutAction action) {
    const size_t i = index(action);
    // The lower bound has to be tested before the subtraction below, since the index is unsigned
    // and 65 - 66 would wrap to a huge number. The upper bound comes from the number of layouts
    // and keeps the automatic layout and the picker out.
    if (i < kFirstLayout || i >= kFirstLayout + kWindowLayoutCount) return std::nullopt;
    return allWindowLayouts()[i - kFirstLayout];
}

// The inverse of windowLayout, adding the offset that the other subtracts: layout 6 gives action
// 72.
ShortcutAction layoutAction(WindowLayout layout) { return allShortcutActions()[index(layout) + kFirstLayout]; }

// Pairs one horizontal edge tile with one vertical one, so tileTop with tileLeft gives
// tileTopLeft, as does tileLeft with tileTop. Opposite edges, the same edge twice, or a corner as
// input match no row and give nothing.
std::optional<ShortcutAction> combinedCorner(ShortcutAction a, ShortcutAction b) {
    struct Pair {
        ShortcutAction first, second, corner;
    };
    static constexpr Pair kPairs[] = {
        {A::tileLeft, A::tileTop, A::tileTopLeft},
        {A::tileRight, A::tileTop, A::tileTopRight},
        {A::tileLeft, A::tileBottom, A::tileBottomLeft},
        {A::tileRight, A::tileBottom, A::tileBottomRight},
    };
    // Each pair is stored once and tested both ways round, which saves listing the mirrored rows.
    for (const auto& p : kPairs)
        if ((a == p.first && b == p.second) || (a == p.second && b == p.first)) return p.corner;
    return std::nullopt;
}

// The map is created on the first call and shared by all callers as a constant reference.
const std::map<int, ShortcutAction>& swipeDownPresets() {
    static const std::map<int, ShortcutAction> presets = {{3, A::minimizeWindow}, {4, A::minimizeAllWindows}};
    return presets;
}

// True only when this exact finger count is preset to this exact action: three fingers match
// minimizeWindow but not minimizeAllWindows. A count without a preset, such as 2, matches no
// action.
bool matchesSwipeDownPreset(ShortcutAction action, int fingerCount) {
    const auto& presets = swipeDownPresets();
    auto it = presets.find(fingerCount);
    // The end test must come first, because a missing finger count leaves no entry to read. Using
    // find also avoids operator[], which is not available on a constant map.
    return it != presets.end() && it->second == action;
}

// Found by the JSON library through argument-dependent lookup, so it has to stay in the same
// namespace as the enum. Storing the name instead of the number keeps saved data valid when the
// order of the actions changes.
void to_json(nlohmann::json& j, ShortcutAction action) { j = rawValue(action); }

// Decodes in two steps, first the JSON type and then the name, each with its own error message.
// The output is assigned only after both succeed, so a failed decode leaves the caller's value
// unchanged.
void from_json(const nlohmann::json& j, ShortcutAction& action) {
    // Checked before the read so that a number, null or object raises DecodingError like an
    // unknown name does, and not the JSON library's own type error.
    if (!j.is_string()) throw DecodingError("Expected to decode ShortcutAction from a string.");
    const auto raw = j.get<std::string>();
    auto a = shortcutActionFromRaw(raw);
    if (!a) throw DecodingError("Cannot initialize ShortcutAction from invalid String value " + raw);
    action = *a;
}

// ---- Tiling subgroups -----------------------------------------------------------------------------

const char* rawValue(TilingSubgroup group) {
    // Stable identifiers, separate from the displayed titles. They are also the last part of the
    // localization key, so renaming one cuts it off from its translations.
    switch (group) {
        case TilingSubgroup::halves: return "halves";
        case TilingSubgroup::thirds: return "thirds";
        case TilingSubgroup::fourths: return "fourths";
        case TilingSubgroup::sixths: return "sixths";
        case TilingSubgroup::ninths: return "ninths";
        case TilingSubgroup::fullScreen: return "fullScreen";
        case TilingSubgroup::move: return "move";
    }
    // Only a value outside the declared enumerators gets here.
    return "halves";
}

// A linear search over the seven groups with an exact text match. It accepts identifiers such as
// "move", not titles such as "Nudge".
std::optional<TilingSubgroup> tilingSubgroupFromRaw(std::string_view raw) {
    for (TilingSubgroup g : kAllTilingSubgroups)
        if (raw == rawValue(g)) return g;
    return std::nullopt;
}

// The title can differ from the identifier: the halves group is titled for quarters as well, and
// move is shown as "Nudge".
std::string englishTitle(TilingSubgroup group) {
    switch (group) {
        case TilingSubgroup::halves: return "Halves & Quarters";
        case TilingSubgroup::thirds: return "Thirds";
        case TilingSubgroup::fourths: return "Fourths";
        case TilingSubgroup::sixths: return "Sixths";
        case TilingSubgroup::ninths: return "Ninths";
        case TilingSubgroup::fullScreen: return "Full Screen";
        case TilingSubgroup::move: return "Nudge";
    }
    return "";
}

std::string localizedName(TilingSubgroup group) {
    // For the move group this looks up "tiling.move", with "Nudge" as the default text.
    return localized(std::string("tiling.") + rawValue(group), englishTitle(group));
}

// Draws a group as the even grid its tiles come from, not as any one tile. The halves group uses 2
// by 2 cells because it also stands for the quarters, and move has no target area to draw.
std::optional<SlotGlyph::Content> glyph(TilingSubgroup group) {
    // Fills the cells row by row from the top left. The remainder of i gives the column and the
    // integer quotient gives the row, while 1.0 keeps the cell sizes fractional. In grid(3, 2), i
    // = 4 is column 1, row 1, giving x = 1/3, y = 0.5, width 1/3 and height 0.5. Both arguments
    // must be at least 1.
    auto grid = [](int columns, int rows) {
        std::vector<Rect> out;
        for (int i = 0; i < columns * rows; ++i)
            out.emplace_back((i % columns) * (1.0 / columns), (i / columns) * (1.0 / rows), 1.0 / columns, 1.0 / rows);
        return SlotGlyph::Content::layout(std::move(out));
    };
    switch (group) {
        case TilingSubgroup::halves: return grid(2, 2);
        case TilingSubgroup::thirds: return grid(3, 1);
        case TilingSubgroup::fourths: return grid(4, 1);
        case TilingSubgroup::sixths: return grid(3, 2);
        case TilingSubgroup::ninths: return grid(3, 3);
        case TilingSubgroup::fullScreen: return SlotGlyph::Content::slot(Rect(0, 0, 1, 1));
        case TilingSubgroup::move: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace qv
