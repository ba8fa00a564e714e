/*
 * Sorts the shortcut actions into groups and builds an accordion of disclosure rows from them.
 * ShortcutGroup::all settles the groups' order and members; makeShortcutsSection then gives each
 * group a header row and, under it, a reveal group holding its action rows. One ShortcutsState,
 * shared by the closures, keeps the open group's id and the section's recording. A click on a
 * header goes through toggle, and the header and reveal closures compare their own id with the
 * stored one. The services are held by pointer, so they must outlive the body.
 */
#include "sections/shortcuts_section.h"

#include "sections/section_rows.h"
#include "sections/shortcut_row.h"

namespace qv::sections {

namespace {

using A = ShortcutAction;

// Used only as a membership test, so the order here does not set the order of the rows. Only
// actions whose category is windowActions are looked up in it; listing one of another category has
// no effect.
const std::vector<ShortcutAction> kVisibilityActions = {
    A::minimizeWindow,        A::hideApp, A::minimizeAllWindows, A::hideAllApps, A::minimizeAllWindowsAllDisplays,
    A::hideAllAppsAllDisplays};

const char* subgroupIcon(TilingSubgroup g) {
    switch (g) {
        case TilingSubgroup::halves: return "rectangle.split.2x1";
        case TilingSubgroup::thirds: return "rectangle.split.3x1";
        case TilingSubgroup::fourths: return "rectangle.split.3x1.fill";
        case TilingSubgroup::sixths: return "square.grid.3x2";
        case TilingSubgroup::ninths: return "square.grid.3x3";
        case TilingSubgroup::fullScreen: return "arrow.up.left.and.arrow.down.right";
        case TilingSubgroup::move: return "arrow.up.and.down.and.arrow.left.and.right";
    }
    // Reached only for a value outside the cases above.
    return "";
}

}  // namespace

// The lists are built on the first call and live until the program ends, so callers may keep the
// reference. Their order is the order of the rows.
const std::vector<ShortcutAction>& tilingSubgroupActions(TilingSubgroup group) {
    static const std::vector<ShortcutAction> halves = {A::tileLeft,     A::tileCenterHalf, A::tileRight,
                                                       A::tileTop,      A::tileBottom,     A::tileTopLeft,
                                                       A::tileTopRight, A::tileBottomLeft, A::tileBottomRight};
    static const std::vector<ShortcutAction> thirds = {
        A::tileFirstThird,    A::tileCenterThird, A::tileLastThird,      A::tileFirstTwoThirds, A::tileCenterTwoThirds,
        A::tileLastTwoThirds, A::tileTopRowThird, A::tileMiddleRowThird, A::tileBottomRowThird};
    static const std::vector<ShortcutAction> fourths = {
        A::tileFirstFourth,       A::tileSecondFourth,       A::tileThirdFourth,     A::tileLastFourth,
        A::tileFirstThreeFourths, A::tileCenterThreeFourths, A::tileLastThreeFourths};
    static const std::vector<ShortcutAction> sixths = {A::tileTopLeftSixth,      A::tileTopCenterSixth,
                                                       A::tileTopRightSixth,     A::tileBottomLeftSixth,
                                                       A::tileBottomCenterSixth, A::tileBottomRightSixth};
    static const std::vector<ShortcutAction> ninths = {
        A::tileTopLeftNinth,     A::tileTopCenterNinth,   A::tileTopRightNinth,   A::tileMiddleLeftNinth,
        A::tileCenterNinth,      A::tileMiddleRightNinth, A::tileBottomLeftNinth, A::tileBottomCenterNinth,
        A::tileBottomRightNinth, A::tileTopLeftBlock,     A::tileTopRightBlock,   A::tileBottomLeftBlock,
        A::tileBottomRightBlock};
    static const std::vector<ShortcutAction> fullScreen = {A::tileFullScreen, A::tileMaximizeHeight,
                                                           A::tileMaximizeWidth};
    static const std::vector<ShortcutAction> move = {A::tileMoveLeft, A::tileMoveRight, A::tileMoveUp, A::tileMoveDown};
    switch (group) {
        case TilingSubgroup::halves: return halves;
        case TilingSubgroup::thirds: return thirds;
        case TilingSubgroup::fourths: return fourths;
        case TilingSubgroup::sixths: return sixths;
        case TilingSubgroup::ninths: return ninths;
        case TilingSubgroup::fullScreen: return fullScreen;
        case TilingSubgroup::move: return move;
    }
    // A value outside the cases gets the move list, since a reference has to be returned.
    return move;
}

std::vector<ShortcutGroup> ShortcutGroup::all(const SectionServices& services) {
    std::vector<ShortcutGroup> groups;
    ShortcutGroup size{"windowActions",
                       services.text("shortcutGroup.sizeAndPosition", "Size & Position"),
                       "macwindow",
                       std::nullopt,
                       {}};
    ShortcutGroup visibility{"visibility",
                             services.text("shortcutGroup.minimizeAndHide", "Minimize & Hide"),
                             "dock.arrow.down.rectangle",
                             std::nullopt,
                             {}};
    std::vector<ShortcutAction> display;
    // One pass fills three groups in the order of allShortcutActions. Actions of other categories
    // are skipped here: they get a row only if one of the fixed lists of tilingSubgroupActions
    // names them.
    for (ShortcutAction a : allShortcutActions()) {
        const ShortcutCategory c = category(a);
        if (c == ShortcutCategory::windowActions) {
            const bool hides =
                std::find(kVisibilityActions.begin(), kVisibilityActions.end(), a) != kVisibilityActions.end();
            (hides ? visibility : size).actions.push_back(a);
        } else if (c == ShortcutCategory::displayNavigation) {
            display.push_back(a);
        }
    }
    groups.push_back(std::move(size));
    groups.push_back(std::move(visibility));
    for (TilingSubgroup g : kAllTilingSubgroups) {
        const auto& actions = tilingSubgroupActions(g);
        if (actions.empty()) continue;
        // The open group is known by its id alone, so ids must be unique; the prefix keeps the
        // subgroups' ids apart from "windowActions", "visibility" and "Display".
        groups.push_back(
            {std::string("tiling.") + rawValue(g), localizedName(g), subgroupIcon(g), qv::glyph(g), actions});
    }
    // makeShortcutsSection looks for this very id to place its hairline, so the two strings must
    // change together. Without display actions the group is left out, and the hairline with it.
    if (!display.empty())
        groups.push_back({"Display", services.text("Display", "Display"), "display.2", std::nullopt, display});
    return groups;
}

namespace {

// Held by shared pointer in the row closures, so it lasts as long as they do. A single optional
// id, not a flag per group, is what keeps two groups from being open at once; it starts empty,
// with all groups closed.
struct ShortcutsState {
    std::optional<std::string> openGroup;
    RecordingStateRef recording = std::make_shared<RecordingState>();
    SectionHostRef host = std::make_shared<SectionHost>();

    void toggle(const std::string& id) {
        // An empty optional equals no id, so a click on a closed group always opens it. With
        // "visibility" open, a click on "visibility" leaves nothing open, while a click on
        // "Display" replaces the id and so closes the other group in the same step.
        openGroup = openGroup == id ? std::nullopt : std::optional<std::string>(id);
        // A recording belongs to the group it was started in.
        recording->clear();
    }
};

}  // namespace

std::unique_ptr<panel::SectionBody> makeShortcutsSection(const SectionServices& services) {
    auto state = std::make_shared<ShortcutsState>();
    const SectionServices* s = &services;
    RowItems items;
    const std::vector<ShortcutGroup> groups = ShortcutGroup::all(services);
    for (const ShortcutGroup& g : groups) {
        if (g.id == "Display") items.push_back(panel::makeHairline());
        // The closures outlive the local list of groups, so they capture copies of the id and the
        // count, not references into it.
        const std::string id = g.id;
        const std::string count = std::to_string(g.actions.size());
        RowBase row{g.title, g.icon, g.glyph};
        const auto actions = static_cast<long long>(g.actions.size());
        // The header shows the bare number, such as "6" for the sixths, while a screen reader is
        // given a phrase with the noun. The count is fixed when the body is built, as a group's
        // actions do not change afterwards.
        row.spokenValue = spokenCount(
            services, "count.shortcuts", [actions] { return std::optional(actions); }, "%lld shortcut",
            "%lld shortcuts");
        items.push_back(panel::makeDisclosureRow(
            std::move(row), [count]() -> std::optional<std::string> { return count; },
            [state, id] { return state->openGroup == id; }, [state, id] { state->toggle(id); }));
        RowItems rows;
        // Rows are made for closed groups too, and all are handed the same recording and host.
        // That is why starting a recording in one row ends another's, and why folding a group must
        // clear the recording itself: the row is not destroyed by it.
        for (ShortcutAction a : g.actions) rows.push_back(makeShortcutActionRow(*s, a, state->recording, state->host));
        RowItems nested;
        nested.push_back(panel::makeNestedGroup(std::move(rows)));
        // Tests the same condition as the header's disclosure, so the arrow and the rows cannot
        // disagree.
        items.push_back(panel::makeRevealGroup(
            *services.runLoop, [state, id] { return state->openGroup == id; }, std::move(nested)));
    }
    // The state lives as long as the body: its closures hold it.
    auto body = makeSectionBody(*services.runLoop, std::move(items), state->host,
                                [s](const std::string& key) { return s->text(key, key); });
    return body;
}

}  // namespace qv::sections
