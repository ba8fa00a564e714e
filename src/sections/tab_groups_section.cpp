/*
 * Builds the settings rows for tabbed windows and carries a changed bar position or thickness into
 * the groups that already exist. makeTabGroupsSection creates one shared TabGroupsState, and the
 * row closures hold it by shared pointer, so what is open or closed lives as long as the rows do.
 * Most closures read the settings each time they are asked rather than keep a copy, so the
 * SectionServices and its settings must outlive the section. Rows that depend on a switch or a
 * disclosure sit in reveal groups, whose predicates read the settings or that state; a click only
 * has to change the flag.
 */
#include "sections/tab_groups_section.h"

#include <set>

#include "sections/section_rows.h"
#include "sections/shortcut_row.h"
#include "sections/shortcuts_section.h"
#include "settings/app_settings.h"
#include "tabgroups/tab_group_manager.h"

namespace qv::sections {

namespace {

using A = ShortcutAction;

// The order here is the order of the rows. addGroup filters this list through isTabExcludable, so
// an action added here but not named there is dropped without a sign.
const std::vector<ShortcutAction> kExcludableWindowActions = {A::almostMaximize, A::maximizeRestore, A::centerWindow};

// Walks allShortcutActions in its own order and begins to take actions at tabGroupOverlapping.
// Everything from there to the end of the list counts as a tab action, so an unrelated action
// placed after it would turn up among these rows.
std::vector<ShortcutAction> tabActions(bool withOverlap, bool withGoTo, bool withCommands) {
    std::vector<ShortcutAction> out;
    bool inTabs = false;
    for (ShortcutAction a : allShortcutActions()) {
        if (a == A::tabGroupOverlapping) inTabs = true;
        if (!inTabs) continue;
        // The comparison needs the go-to-tab actions to be declared next to each other, from
        // tabGoTo1 to tabGoTo9.
        const bool goTo = a >= A::tabGoTo1 && a <= A::tabGoTo9;
        // Each action falls into exactly one of three classes, and that class's flag decides. With
        // (false, true, false), tabGroupOverlapping is left out, tabGoTo3 is taken, and a tab
        // command that is neither is left out.
        if (a == A::tabGroupOverlapping ? withOverlap : goTo ? withGoTo : withCommands) out.push_back(a);
    }
    return out;
}

// Reads both bar values back from the settings and gives both to each group, whichever of them
// changed. Without a manager or settings there is nothing to relay, and it returns.
void relayGroups(const SectionServices& services) {
    TabGroupManager* manager = services.tabGroups;
    if (!manager || !services.settings) return;
    const TabBarPosition p = services.settings->tabBarPosition();
    const double t = services.settings->tabBarThickness();
    for (const TabGroupRef& group : manager->groups()) {
        group->setBarPosition(p);
        group->setBarThickness(t);
        // The frame is applied after both values are set, so one pass covers them, and the
        // listener is told last, when the group already has its new layout.
        manager->applyGroupFrame(group);
        if (manager->onGroupChanged) manager->onGroupChanged(group);
    }
}

// Names one group of excludable actions, as the key of the set of open groups.
struct ExcludedGroup {
    std::optional<TilingSubgroup> tiling;  // none: the window actions
    bool operator<(const ExcludedGroup& o) const {
        // No subgroup maps to 0 and a subgroup to its enum value plus one, so the window actions
        // stay distinct from the subgroup whose value is 0. std::set treats two keys as equal when
        // neither is less than the other.
        const int a = tiling ? static_cast<int>(*tiling) + 1 : 0, b = o.tiling ? static_cast<int>(*o.tiling) + 1 : 0;
        return a < b;
    }
};

struct TabGroupsState {
    bool shortcutsOpen = false;
    bool goToTabOpen = false;
    bool excludedOpen = false;
    // Starts with the default key in it, so the window actions are unfolded the first time the
    // list is opened, and the tiling subgroups are folded.
    std::set<ExcludedGroup> openExcludedGroups{ExcludedGroup{}};
    // The recording state and the host below are handed to every shortcut row of the section, so
    // those rows share one of each.
    RecordingStateRef recording = std::make_shared<RecordingState>();
    SectionHostRef host = std::make_shared<SectionHost>();
};

}  // namespace

bool isTabExcludable(ShortcutAction a) {
    if (a == A::centerWindow || a == A::maximizeRestore || a == A::almostMaximize) return true;
    // Relies on the tiling actions having consecutive indices from tileLeft to tileMaximizeWidth,
    // both ends included. An action inserted between them becomes excludable by its place alone.
    return index(a) >= index(A::tileLeft) && index(a) <= index(A::tileMaximizeWidth);
}

std::string tabBarPositionName(const SectionServices& s, TabBarPosition p) {
    // Indexed by the enum's numeric value without a range check, so the order must follow
    // TabBarPosition, and a new position needs an entry here. The text key uses the raw value
    // instead.
    static const char* english[] = {"Top", "Bottom", "Left", "Right"};
    return s.text(std::string("tabBarPosition.") + rawValue(p), english[static_cast<int>(p)]);
}
std::string yellowButtonName(const SectionServices& s, TabYellowButtonBehavior b) {
    // One entry per behaviour, in the order of the enum, since its numeric value picks the string.
    static const char* english[] = {"Minimize & Disband", "Restore Together", "Restore One by One"};
    return s.text(std::string("tabbar.yellowBehavior.") + rawValue(b), english[static_cast<int>(b)]);
}
std::string disbandPlacementName(const SectionServices& s, TabDisbandPlacement p) {
    // In the order of TabDisbandPlacement, as the cast below indexes it.
    static const char* english[] = {"Leave in Place", "Cascade", "Restore Positions"};
    return s.text(std::string("tabbar.disbandPlacement.") + rawValue(p), english[static_cast<int>(p)]);
}

// The setting is written first because relayGroups reads it back from there; in the other order
// the groups would get the old position.
void setTabBarPosition(const SectionServices& services, TabBarPosition position) {
    services.settings->setTabBarPosition(position);
    relayGroups(services);
}

// The groups get the thickness as the settings return it, not the argument, so they follow the
// stored value even where the two differ.
void setTabBarThickness(const SectionServices& services, double thickness) {
    services.settings->setTabBarThickness(thickness);
    relayGroups(services);
}

namespace {

// The actions the auto-tab pass skips, under a disclosure and in groups of their own, shown while
// windows are tabbed on overlap.
std::unique_ptr<RowItem> excludedActions(const SectionServices& services,
                                         const std::shared_ptr<TabGroupsState>& state) {
    // The closures below keep this pointer and use it each time a text is needed, long after this
    // function has returned.
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    RunLoop& loop = *services.runLoop;
    RowItems block;
    RowBase excludedRow{"Actions That Don't Auto-Tab", "rectangle.on.rectangle.slash"};
    // The spoken count is given at zero too, while the count shown in the row disappears then.
    excludedRow.spokenValue = spokenCount(
        services, "count.actions",
        [s]() -> std::optional<long long> { return static_cast<long long>(s->excludedTabActions().size()); },
        "%lld action", "%lld actions");
    block.push_back(panel::makeDisclosureRow(
        std::move(excludedRow),
        [s]() -> std::optional<std::string> {
            const size_t n = s->excludedTabActions().size();
            // With nothing excluded there is no value, so the row shows no count instead of a "0".
            return n ? std::optional(std::to_string(n)) : std::nullopt;
        },
        [state] { return state->excludedOpen; }, [state] { state->excludedOpen = !state->excludedOpen; }));
    RowItems inner;
    CaptionStyle caption;
    caption.inset = 6;
    caption.bottom = 2;
    inner.push_back(makeCaption(
        [sv] {
            return sv->text("tabGroups.excludedActionsCaption",
                            "Excluded actions skip the auto-tab pass after applying. Dragging one window onto another "
                            "still groups them.");
        },
        caption));
    // Adds a label that folds and, under it, one toggle per action. The lambda itself borrows this
    // function's locals and runs only inside it; the closures it stores copy the list, the group
    // and the state, because they live on in the rows.
    auto addGroup = [&](ExcludedGroup g, std::string title, std::vector<ShortcutAction> actions) {
        std::vector<ShortcutAction> list;
        for (ShortcutAction a : actions)
            if (isTabExcludable(a)) list.push_back(a);
        // A group whose actions were all filtered out would leave a label with nothing beneath it.
        if (list.empty()) return;
        inner.push_back(makeGridLabel(
            title,
            [s, list]() -> std::optional<std::string> {
                // Counts within this group only: with two of the three window actions excluded,
                // this label shows "2", whatever the other groups hold.
                size_t n = 0;
                for (ShortcutAction a : list) n += s->isTabActionExcluded(a) ? 1 : 0;
                return n ? std::optional(std::to_string(n)) : std::nullopt;
            },
            [state, g]() -> std::optional<bool> { return state->openExcludedGroups.count(g) > 0; },
            [state, g] {
                // erase returns how many keys it removed. Zero means the group was folded, so it
                // is inserted and unfolds; otherwise the erase has already folded it.
                if (!state->openExcludedGroups.erase(g)) state->openExcludedGroups.insert(g);
            },
            spokenCount(
                services, "count.actions",
                [s, list]() -> std::optional<long long> {
                    long long n = 0;
                    for (ShortcutAction a : list) n += s->isTabActionExcluded(a) ? 1 : 0;
                    return n;
                },
                "%lld action", "%lld actions")));
        RowItems rows;
        for (ShortcutAction a : list)
            rows.push_back(panel::makeToggleRow(
                RowBase{localizedName(a), symbolName(a)}, [s, a] { return s->isTabActionExcluded(a); },
                [s, a](bool v) { s->setTabActionExcluded(v, a); }));
        inner.push_back(panel::makeRevealGroup(
            loop, [state, g] { return state->openExcludedGroups.count(g) > 0; }, std::move(rows)));
    };
    addGroup(ExcludedGroup{}, "Window Actions", kExcludableWindowActions);
    // The move subgroup is passed over. The others go through the filter in addGroup, so one
    // without an excludable action adds no label.
    for (TilingSubgroup t : kAllTilingSubgroups)
        if (t != TilingSubgroup::move) addGroup(ExcludedGroup{t}, localizedName(t), tilingSubgroupActions(t));
    RowItems nested;
    nested.push_back(panel::makeNestedGroup(std::move(inner)));
    block.push_back(panel::makeRevealGroup(
        loop, [state] { return state->excludedOpen; }, std::move(nested)));
    // The whole block also depends on the auto-tab switch. Switching that off hides the block but
    // leaves excludedOpen alone, so the list comes back as it was left.
    return panel::makeRevealGroup(
        loop, [s] { return s->autoTabOnOverlap(); }, std::move(block));
}

std::unique_ptr<RowItem> yellowButtonRow(const SectionServices& services) {
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    // The choices' names are fixed when the row is built, while the check marks and the row's own
    // value are read from the settings each time.
    std::vector<panel::MenuChoice> choices;
    for (auto b : {TabYellowButtonBehavior::minimizeAndDisband, TabYellowButtonBehavior::keepGroupRestoreTogether,
                   TabYellowButtonBehavior::keepGroupRestoreIndividually})
        choices.push_back({yellowButtonName(services, b), [s, b] { return s->tabYellowButtonBehavior() == b; },
                           [s, b] { s->setTabYellowButtonBehavior(b); }});
    // The title follows what the desktop calls this button, taken once when the section is built.
    const bool named = services.minimizeButtonName == WindowServer::MinimizeButtonName::minimizeButton;
    return panel::makeMenuRow(
        RowBase{named ? "Minimize Button" : "Yellow Button", "minus.circle"},
        [sv, s] { return yellowButtonName(*sv, s->tabYellowButtonBehavior()); }, std::move(choices));
}

std::unique_ptr<RowItem> disbandPlacementRow(const SectionServices& services) {
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    std::vector<panel::MenuChoice> choices;
    for (auto p :
         {TabDisbandPlacement::stayInPlace, TabDisbandPlacement::cascade, TabDisbandPlacement::restoreOriginal})
        choices.push_back({disbandPlacementName(services, p), [s, p] { return s->tabDisbandPlacement() == p; },
                           [s, p] { s->setTabDisbandPlacement(p); }});
    return panel::makeMenuRow(
        RowBase{"After Disband", "rectangle.stack"},
        [sv, s] { return disbandPlacementName(*sv, s->tabDisbandPlacement()); }, std::move(choices));
}

// Unlike the two menus above, a choice here goes through setTabBarPosition and not straight to the
// settings; otherwise the existing groups would keep their bar where it was.
std::unique_ptr<RowItem> barPositionRow(const SectionServices& services) {
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    std::vector<panel::MenuChoice> choices;
    for (auto p : {TabBarPosition::top, TabBarPosition::bottom, TabBarPosition::left, TabBarPosition::right})
        choices.push_back({tabBarPositionName(services, p), [s, p] { return s->tabBarPosition() == p; },
                           [sv, p] { setTabBarPosition(*sv, p); }});
    return panel::makeMenuRow(
        RowBase{"Bar Position", "rectangle.topthird.inset.filled"},
        [sv, s] { return tabBarPositionName(*sv, s->tabBarPosition()); }, std::move(choices));
}

// How windows group and what a group does, shown while tab groups are on.
RowItems groupOptions(const SectionServices& services, const std::shared_ptr<TabGroupsState>& state) {
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    RowItems options;
    options.push_back(panel::makeToggleRow(
        RowBase{"Auto-Tab on Overlap", "square.on.square.dashed"}, [s] { return s->autoTabOnOverlap(); },
        [s](bool v) { s->setAutoTabOnOverlap(v); }));
    options.push_back(excludedActions(services, state));
    options.push_back(panel::makeToggleRow(
        RowBase{"Tile When Grouping", "rectangle.split.2x2"}, [s] { return s->tileOnManualGroup(); },
        [s](bool v) { s->setTileOnManualGroup(v); }));
    options.push_back(yellowButtonRow(services));
    options.push_back(disbandPlacementRow(services));
    options.push_back(panel::makeHairline());
    options.push_back(barPositionRow(services));
    // Each value the slider reports is stored and relayed, so the existing groups are laid out
    // again for each one.
    options.push_back(panel::makeSliderRow(
        RowBase{"Bar Thickness", "arrow.up.and.down"}, [s] { return s->tabBarThickness(); },
        [sv](double v) { setTabBarThickness(*sv, v); },
        panel::SliderSpec{
            AppSettings::kTabBarThicknessRange.lower, AppSettings::kTabBarThicknessRange.upper, 2, 28, {}}));
    return options;
}

// The tab commands' shortcuts under a disclosure, the go-to-tab ones in a group of their own.
void appendTabShortcuts(RowItems& items, const SectionServices& services,
                        const std::shared_ptr<TabGroupsState>& state) {
    RunLoop& loop = *services.runLoop;
    // tabGroupOverlapping is left out because it has a row of its own above this disclosure. The
    // list cannot change while the section is open, so the count is taken once and copied into the
    // closures.
    const auto shortcutActions = tabActions(false, true, true);
    const std::string count = std::to_string(shortcutActions.size());
    RowBase row{"Tab Shortcuts", "keyboard"};
    const auto actions = static_cast<long long>(shortcutActions.size());
    row.spokenValue = spokenCount(
        services, "count.shortcuts", [actions] { return std::optional(actions); }, "%lld shortcut", "%lld shortcuts");
    items.push_back(panel::makeDisclosureRow(
        std::move(row), [count]() -> std::optional<std::string> { return count; },
        [state] { return state->shortcutsOpen; }, [state] { state->shortcutsOpen = !state->shortcutsOpen; }));
    RowItems shortcuts;
    // The commands come first and the go-to-tab actions follow in their own group. Together they
    // are exactly the actions counted above.
    for (ShortcutAction a : tabActions(false, false, true))
        shortcuts.push_back(makeShortcutActionRow(services, a, state->recording, state->host));
    const auto goTo = tabActions(false, true, false);
    const std::string goToCount = std::to_string(goTo.size());
    const auto goToActions = static_cast<long long>(goTo.size());
    shortcuts.push_back(makeGridLabel(
        "Go to Tab", [goToCount]() -> std::optional<std::string> { return goToCount; },
        [state]() -> std::optional<bool> { return state->goToTabOpen; },
        [state] { state->goToTabOpen = !state->goToTabOpen; },
        spokenCount(
            services, "count.shortcuts", [goToActions] { return std::optional(goToActions); }, "%lld shortcut",
            "%lld shortcuts")));
    RowItems goToRows;
    for (ShortcutAction a : goTo) goToRows.push_back(makeShortcutActionRow(services, a, state->recording, state->host));
    shortcuts.push_back(panel::makeRevealGroup(
        loop, [state] { return state->goToTabOpen; }, std::move(goToRows)));
    RowItems nested;
    nested.push_back(panel::makeNestedGroup(std::move(shortcuts)));
    items.push_back(panel::makeRevealGroup(
        loop, [state] { return state->shortcutsOpen; }, std::move(nested)));
}

}  // namespace

std::unique_ptr<panel::SectionBody> makeTabGroupsSection(const SectionServices& services) {
    auto state = std::make_shared<TabGroupsState>();
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    RunLoop& loop = *services.runLoop;
    RowItems items;

    items.push_back(panel::makeToggleRow(
        RowBase{"Enable Tab Groups", "rectangle.stack"}, [s] { return s->tabbingEnabled(); },
        [sv](bool on) {
            // With a manager the switch goes through it, and the manager is given the settings to
            // work on; without one only the setting is written.
            if (sv->tabGroups) sv->tabGroups->setTabbingEnabled(*sv->settings, on);
            else sv->settings->setTabbingEnabled(on);
        }));
    // Only these options vanish with the switch. The shortcut rows added further down stay visible
    // while tab groups are off.
    RowItems options = groupOptions(services, state);
    items.push_back(panel::makeRevealGroup(
        loop, [s] { return s->tabbingEnabled(); }, std::move(options)));
    items.push_back(panel::makeHairline());
    items.push_back(makeShortcutActionRow(services, A::tabGroupOverlapping, state->recording, state->host));
    appendTabShortcuts(items, services, state);

    // The rows' titles are plain English strings, so each serves as the key and as the fallback
    // text at once.
    return makeSectionBody(loop, std::move(items), state->host,
                           [sv](const std::string& key) { return sv->text(key, key); });
}

}  // namespace qv::sections
