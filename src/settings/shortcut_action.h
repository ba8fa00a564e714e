#pragma once
// The catalogue of window actions: every action a shortcut, gesture, swipe, menu item or settings row can
// run, in a fixed declaration order on which the categories and the mapping of layout actions to built-in
// layouts (action index = layout index + 66) depend. The raw value of an action is its case name.

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "foundation/slot_glyph_content.h"
#include "foundation/window_layout.h"

namespace qv {

enum class ShortcutAction {
    // Window actions (0-12)
    centerWindow,
    maximizeRestore,
    makeLarger,
    makeSmaller,
    almostMaximize,
    customResize,
    restorePosition,
    minimizeWindow,
    hideApp,
    minimizeAllWindows,
    hideAllApps,
    minimizeAllWindowsAllDisplays,
    hideAllAppsAllDisplays,
    // Tiling (13-63)
    tileLeft,
    tileRight,
    tileTop,
    tileBottom,
    tileCenterHalf,
    tileTopLeft,
    tileTopRight,
    tileBottomLeft,
    tileBottomRight,
    tileFullScreen,
    tileFirstThird,
    tileCenterThird,
    tileLastThird,
    tileFirstTwoThirds,
    tileCenterTwoThirds,
    tileLastTwoThirds,
    tileFirstFourth,
    tileSecondFourth,
    tileThirdFourth,
    tileLastFourth,
    tileFirstThreeFourths,
    tileCenterThreeFourths,
    tileLastThreeFourths,
    tileTopLeftSixth,
    tileTopCenterSixth,
    tileTopRightSixth,
    tileBottomLeftSixth,
    tileBottomCenterSixth,
    tileBottomRightSixth,
    tileTopLeftNinth,
    tileTopCenterNinth,
    tileTopRightNinth,
    tileMiddleLeftNinth,
    tileCenterNinth,
    tileMiddleRightNinth,
    tileBottomLeftNinth,
    tileBottomCenterNinth,
    tileBottomRightNinth,
    tileTopLeftBlock,
    tileTopRightBlock,
    tileBottomLeftBlock,
    tileBottomRightBlock,
    tileTopRowThird,
    tileMiddleRowThird,
    tileBottomRowThird,
    tileMaximizeHeight,
    tileMaximizeWidth,
    tileMoveLeft,
    tileMoveRight,
    tileMoveUp,
    tileMoveDown,
    // Display (64-65)
    moveToNextDisplay,
    moveToPreviousDisplay,
    // Layouts (66-90)
    layoutTwoHorizontal,
    layoutTwoVertical,
    layoutThreeLeftWide,
    layoutThreeRightWide,
    layoutThreeColumns,
    layoutThreeRows,
    layoutFourGrid,
    layoutTwoThirdsLeft,
    layoutTwoThirdsRight,
    layoutFiveColumns,
    layoutFiveRows,
    layoutCenterFocus,
    layoutThreeRowsTopWide,
    layoutThreeRowsBottomWide,
    layoutFourColumns,
    layoutSixGrid,
    layoutSixGridVertical,
    layoutLeftHalfRightThirds,
    layoutRightHalfLeftThirds,
    layoutTopHalfBottomThirds,
    layoutBottomHalfTopThirds,
    layoutNineGrid,
    layoutLeftTwoThirdsRightThirds,
    layoutAuto,
    showLayoutPicker,
    // Tabs (91-105)
    tabGroupOverlapping,
    tabNext,
    tabPrev,
    tabClose,
    tabDetach,
    tabDisband,
    tabGoTo1,
    tabGoTo2,
    tabGoTo3,
    tabGoTo4,
    tabGoTo5,
    tabGoTo6,
    tabGoTo7,
    tabGoTo8,
    tabGoTo9,
};

inline constexpr size_t kShortcutActionCount = 106;

// The section an action is listed under; its raw value is the English section title, shown as it stands.
enum class ShortcutCategory { windowActions, tiling, displayNavigation, layouts, tabs };
inline constexpr std::array<ShortcutCategory, 5> kAllShortcutCategories = {
    ShortcutCategory::windowActions, ShortcutCategory::tiling, ShortcutCategory::displayNavigation,
    ShortcutCategory::layouts, ShortcutCategory::tabs};
const char* rawValue(ShortcutCategory category);
std::optional<ShortcutCategory> shortcutCategoryFromRaw(std::string_view raw);

// Every action in declaration order.
const std::array<ShortcutAction, kShortcutActionCount>& allShortcutActions();
constexpr size_t index(ShortcutAction action) { return static_cast<size_t>(action); }

const char* rawValue(ShortcutAction action);
// Exact, case-sensitive match of a case name; nothing for any other string.
std::optional<ShortcutAction> shortcutActionFromRaw(std::string_view raw);

ShortcutCategory category(ShortcutAction action);
// The English title, the default of the localized title.
const char* displayName(ShortcutAction action);
// "shortcut." followed by the raw value.
std::string localizationKey(ShortcutAction action);
std::string localizedName(ShortcutAction action);
// The name of the symbol image shown beside the action.
const char* symbolName(ShortcutAction action);
// The miniature of the action's target, or nothing.
std::optional<SlotGlyph::Content> glyph(ShortcutAction action);

// The 23 built-in layout actions and the automatic layout (not the picker).
bool isLayoutAction(ShortcutAction action);
// The built-in layout a layout action applies; nothing for every other action, the automatic one included.
std::optional<WindowLayout> windowLayout(ShortcutAction action);
// The action that applies a built-in layout.
ShortcutAction layoutAction(WindowLayout layout);

// The corner tile two edge tiles make together, in either order; nothing for any other pair.
std::optional<ShortcutAction> combinedCorner(ShortcutAction a, ShortcutAction b);

// The trackpad swipe-down presets by finger count: 3 → minimize window, 4 → minimize all windows.
const std::map<int, ShortcutAction>& swipeDownPresets();
bool matchesSwipeDownPreset(ShortcutAction action, int fingerCount);

// A single JSON string holding the raw value; decoding a string that names no action throws.
void to_json(nlohmann::json& j, ShortcutAction action);
void from_json(const nlohmann::json& j, ShortcutAction& action);

// The groups in which the settings list the tiling actions.
enum class TilingSubgroup { halves, thirds, fourths, sixths, ninths, fullScreen, move };
inline constexpr std::array<TilingSubgroup, 7> kAllTilingSubgroups = {
    TilingSubgroup::halves, TilingSubgroup::thirds,     TilingSubgroup::fourths, TilingSubgroup::sixths,
    TilingSubgroup::ninths, TilingSubgroup::fullScreen, TilingSubgroup::move};
const char* rawValue(TilingSubgroup group);
std::optional<TilingSubgroup> tilingSubgroupFromRaw(std::string_view raw);
std::string englishTitle(TilingSubgroup group);
std::string localizedName(TilingSubgroup group);
std::optional<SlotGlyph::Content> glyph(TilingSubgroup group);

}  // namespace qv
