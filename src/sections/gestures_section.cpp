/*
 * Turns the gesture settings into panel rows whose closures read AppSettings when asked and write
 * straight back through its setters, so no row keeps its own copy of a setting.
 * makeGesturesSection appends the groups in display order, and the two menu functions build the
 * choices that the rows offer. Only the open or closed state of the groups lives here, in one
 * GesturesState that the closures share through a shared_ptr. The closures also hold plain
 * pointers to the SectionServices and its AppSettings, so both must outlive the returned body.
 */
#include "sections/gestures_section.h"

#include "sections/shortcut_row.h"
#include "sections/trigger_rows.h"
#include "settings/app_settings.h"

namespace qv::sections {

namespace {

using A = ShortcutAction;

// The actions offered directly in a swipe's menu, in this order. The category groups below them
// are not filtered against this list, so an action can appear in both places.
const std::vector<ShortcutAction> kQuickSwipeActions = {
    A::minimizeAllWindows,     A::hideAllApps,    A::minimizeAllWindowsAllDisplays,
    A::hideAllAppsAllDisplays, A::minimizeWindow, A::hideApp,
    A::maximizeRestore};

// The category's raw value serves both as the lookup key and as the fallback text.
std::string categoryName(const SectionServices& s, ShortcutCategory c) { return s.text(rawValue(c), rawValue(c)); }

// Any count other than 3 selects the four-finger setting. The getter and setSwipeAction must split
// the same way, or a menu would show one swipe and change the other.
std::optional<ShortcutAction> swipeAction(const AppSettings& s, int fingers) {
    return fingers == 3 ? s.trackpadSwipeDownAction() : s.trackpadFourFingerSwipeDownAction();
}
void setSwipeAction(AppSettings& s, int fingers, std::optional<ShortcutAction> a) {
    if (fingers == 3) s.setTrackpadSwipeDownAction(a);
    else s.setTrackpadFourFingerSwipeDownAction(a);
}
// Copies the whole map, changes one entry and writes the map back, so the other gestures keep
// their bindings. Off is stored as an entry holding none rather than by erasing the entry, because
// a missing entry means the default.
void setGesture(AppSettings& s, MouseGesture g, std::optional<ShortcutAction> a) {
    GestureBindings bindings = s.mouseGestureBindings();
    bindings[g] = a;
    s.setMouseGestureBindings(std::move(bindings));
}
// A gesture missing from the default map and one whose default is none both come back as none.
std::optional<ShortcutAction> defaultGesture(MouseGesture g) {
    const auto& d = AppSettings::defaultMouseGestureBindings();
    const auto it = d.find(g);
    return it == d.end() ? std::nullopt : it->second;
}

// Every group starts closed. A new state is made for each section built, and it lives as long as
// some closure still holds it.
struct GesturesState {
    bool recordingPicker = false;
    bool mouseGesturesOpen = false;
    bool trackpadGesturesOpen = false;
    bool throwToZoneOpen = false;
    bool layoutPickerOpen = false;
    // The picker's shortcut row receives both of these, and the finished section body receives the
    // same host.
    RecordingStateRef recording = std::make_shared<RecordingState>();
    SectionHostRef host = std::make_shared<SectionHost>();
};

}  // namespace

std::optional<ShortcutAction> mouseGestureAction(const AppSettings& settings, MouseGesture gesture) {
    const auto& bindings = settings.mouseGestureBindings();
    // An entry that holds none returns here as none. Testing the value instead of the entry's
    // presence would bring the default back for a gesture the user turned off.
    if (const auto it = bindings.find(gesture); it != bindings.end()) return it->second;
    return defaultGesture(gesture);
}

// Lists Off, then the quick actions, then one submenu per category. The current action is read
// once, so the check mark is as fresh as the call that built the menu.
std::vector<MenuNode> swipeActionMenu(const SectionServices& services, int fingers) {
    AppSettings* s = services.settings;
    const std::optional<ShortcutAction> current = swipeAction(*s, fingers);
    // The helper may capture by reference because it is used only within this call. The inner
    // closure runs after the function has returned, so it copies the settings pointer, the finger
    // count and the action. With the swipe off, `current == a` is false for every action and none
    // is checked.
    auto item = [&](ShortcutAction a) {
        return MenuNode::item(
            localizedName(a), [s, fingers, a] { setSwipeAction(*s, fingers, a); }, current == a);
    };
    std::vector<MenuNode> menu;
    menu.push_back(MenuNode::item(services.text("common.off", "Off"),
                                  [s, fingers] { setSwipeAction(*s, fingers, std::nullopt); }));
    menu.push_back(MenuNode::separator());
    for (ShortcutAction a : kQuickSwipeActions) menu.push_back(item(a));
    menu.push_back(MenuNode::separator());
    // Groups follow the order of the categories, and the actions inside a group follow
    // allShortcutActions(). A category without actions gets no group.
    for (ShortcutCategory c : kAllShortcutCategories) {
        std::vector<MenuNode> sub;
        for (ShortcutAction a : allShortcutActions())
            if (category(a) == c) sub.push_back(item(a));
        if (!sub.empty()) menu.push_back(MenuNode::group(categoryName(services, c), std::move(sub)));
    }
    return menu;
}

std::vector<MenuNode> mouseGestureMenu(const SectionServices& services, MouseGesture gesture) {
    AppSettings* s = services.settings;
    const std::optional<ShortcutAction> current = mouseGestureAction(*s, gesture);
    std::vector<MenuNode> menu;
    menu.push_back(
        MenuNode::item(services.text("common.off", "Off"), [s, gesture] { setGesture(*s, gesture, std::nullopt); }));
    // The comparison uses the effective action, so a gesture without an entry never offers the
    // restore. Turned off while its default is an action, it does. Restoring writes the default in
    // as an explicit entry and does not erase the old one.
    if (current != defaultGesture(gesture))
        menu.push_back(MenuNode::item(services.text("shortcut.restoreDefault", "Restore Default"),
                                      [s, gesture] { setGesture(*s, gesture, defaultGesture(gesture)); }));
    menu.push_back(MenuNode::separator());
    for (ShortcutCategory c : kAllShortcutCategories) {
        // Mouse gestures accept only some categories; swipes are offered all of them.
        if (!AppSettings::mouseGestureAllowedCategories().count(c)) continue;
        std::vector<MenuNode> sub;
        for (ShortcutAction a : allShortcutActions())
            if (category(a) == c)
                sub.push_back(MenuNode::item(
                    localizedName(a), [s, gesture, a] { setGesture(*s, gesture, a); }, current == a));
        if (!sub.empty()) menu.push_back(MenuNode::group(categoryName(services, c), std::move(sub)));
    }
    return menu;
}

namespace {

// `rows` one level deeper, shown while `isOpen` holds.
std::unique_ptr<RowItem> nestedReveal(RunLoop& loop, std::function<bool()> isOpen, RowItems rows) {
    // The rows are first wrapped into one nested group, so the reveal shows or hides them as a
    // single item.
    RowItems nested;
    nested.push_back(panel::makeNestedGroup(std::move(rows)));
    return panel::makeRevealGroup(loop, std::move(isOpen), std::move(nested));
}

// Returns a closure and not a finished string, so the row headers using it follow later changes of
// the modifiers.
std::function<std::optional<std::string>()> pickerModifierSummary(AppSettings* s) {
    return [s]() -> std::optional<std::string> { return modifierSummary(s->activeLayoutPickerModifierKeys()); };
}

void appendThrowToZone(RowItems& items, const SectionServices& services, const std::shared_ptr<GesturesState>& state,
                       bool trackpadGestures) {
    AppSettings* s = services.settings;
    // The 3-finger trigger is the only row inside this group. Without trackpad gestures there
    // would be nothing to disclose, so the row becomes a plain switch.
    if (!trackpadGestures) {
        items.push_back(panel::makeToggleRow(
            RowBase{"Throw to Zone", "arrow.up.right.circle"}, [s] { return s->throwToZoneEnabled(); },
            [s](bool v) { s->setThrowToZoneEnabled(v); }));
        return;
    }
    items.push_back(panel::makeToggleDisclosureRow(
        RowBase{"Throw to Zone", "arrow.up.right.circle"}, pickerModifierSummary(s),
        [s] { return s->throwToZoneEnabled(); }, [s](bool v) { s->setThrowToZoneEnabled(v); },
        [state] { return state->throwToZoneOpen; }, [state] { state->throwToZoneOpen = !state->throwToZoneOpen; }));
    RowItems rows;
    rows.push_back(makeTrackpadTriggerRow(
        services, "3-Finger Trigger", [s] { return s->trackpadThrowToZoneEnabled(); },
        [s](bool v) { s->setTrackpadThrowToZoneEnabled(v); }, [s] { return s->trackpadThrowToZoneTriggerMode(); },
        [s](TrackpadTriggerMode m) { s->setTrackpadThrowToZoneTriggerMode(m); }));
    // The group needs both the feature on and the disclosure open. The setter for the switch
    // leaves throwToZoneOpen alone.
    items.push_back(nestedReveal(
        *services.runLoop, [s, state] { return s->throwToZoneEnabled() && state->throwToZoneOpen; }, std::move(rows)));
}

// Unlike throw to zone, this stays a disclosure row without trackpad gestures, because the
// shortcut row is left inside it.
void appendLayoutPicker(RowItems& items, const SectionServices& services, const std::shared_ptr<GesturesState>& state,
                        bool trackpadGestures) {
    AppSettings* s = services.settings;
    items.push_back(panel::makeToggleDisclosureRow(
        RowBase{"Layout Picker", "circle.grid.3x3"}, pickerModifierSummary(s), [s] { return s->layoutPickerEnabled(); },
        [s](bool v) { s->setLayoutPickerEnabled(v); }, [state] { return state->layoutPickerOpen; },
        [state] { state->layoutPickerOpen = !state->layoutPickerOpen; }));
    RowItems rows;
    rows.push_back(makeShortcutActionRow(services, A::showLayoutPicker, state->recording, state->host));
    if (trackpadGestures)
        rows.push_back(makeTrackpadTriggerRow(
            services, "4-Finger Trigger", [s] { return s->trackpadLayoutPickerEnabled(); },
            [s](bool v) { s->setTrackpadLayoutPickerEnabled(v); }, [s] { return s->trackpadLayoutPickerTriggerMode(); },
            [s](TrackpadTriggerMode m) { s->setTrackpadLayoutPickerTriggerMode(m); }));
    items.push_back(nestedReveal(
        *services.runLoop, [s, state] { return s->layoutPickerEnabled() && state->layoutPickerOpen; },
        std::move(rows)));
}

// A swipe's row: dimmed without a trackpad, else its action, warned of while the system takes the swipe.
void appendSwipeRows(RowItems& rows, const SectionServices& services, int fingers, bool trackpad) {
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    const std::string title = fingers == 3 ? "3-Finger Swipe Down" : "4-Finger Swipe Down";
    // The dimmed row gets no action, and neither a menu nor a conflict warning is built for it.
    if (!trackpad) {
        ActionRowOptions dimmed;
        dimmed.dimmed = true;
        dimmed.caption = services.text("No Trackpad", "No Trackpad");
        rows.push_back(makeActionRow(RowBase{title, "arrow.down.to.line"}, nullptr, dimmed));
        return;
    }
    // Title and menu are closures over the finger count, so choosing an action needs no rebuilding
    // of the row.
    rows.push_back(makeMenuTreeRow(
        RowBase{title, "arrow.down.to.line"},
        [sv, s, fingers] {
            const auto a = swipeAction(*s, fingers);
            return a ? localizedName(*a) : sv->text("common.off", "Off");
        },
        [sv, fingers] { return swipeActionMenu(*sv, fingers); }));
    RowItems warning;
    CaptionStyle w;
    w.warning = true;
    w.inset = 34;
    warning.push_back(makeCaption(
        [sv] {
            return sv->text("gestures.appExposeConflict",
                            "Inactive — App Exposé uses this swipe. Open Trackpad Settings");
        },
        w,
        [sv] {
            if (sv->urlOpener) sv->urlOpener->open(kTrackpadSettingsURL);
        }));
    // The warning needs an assigned action as well as a reported conflict: a swipe that is off has
    // nothing to lose to the system. Without an appExposeConflict callback it stays hidden.
    rows.push_back(panel::makeRevealGroup(
        *services.runLoop,
        [sv, s, fingers] {
            return swipeAction(*s, fingers).has_value() && sv->appExposeConflict && sv->appExposeConflict(fingers);
        },
        std::move(warning)));
}

void appendTrackpadSwipes(RowItems& items, const SectionServices& services,
                          const std::shared_ptr<GesturesState>& state) {
    items.push_back(panel::makeDisclosureRow(
        RowBase{"Trackpad Gestures", "hand.point.up.left"}, nullptr, [state] { return state->trackpadGesturesOpen; },
        [state] { state->trackpadGesturesOpen = !state->trackpadGesturesOpen; }));
    RowItems rows;
    // Read once while the rows are built, so a row's kind stays fixed for the life of this
    // section. A missing callback counts as no trackpad, whereas a missing trackpadGesturesOffered
    // counts as offered.
    const bool trackpad = services.trackpadAvailable && services.trackpadAvailable();
    for (int fingers : {3, 4}) appendSwipeRows(rows, services, fingers, trackpad);
    items.push_back(nestedReveal(
        *services.runLoop, [state] { return state->trackpadGesturesOpen; }, std::move(rows)));
}

void appendMouseGestures(RowItems& items, const SectionServices& services,
                         const std::shared_ptr<GesturesState>& state) {
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    items.push_back(panel::makeDisclosureRow(
        RowBase{"Mouse Gestures", "computermouse"},
        [s]() -> std::optional<std::string> { return modifierSummary(s->activeModifierKeys()); },
        [state] { return state->mouseGesturesOpen; },
        [state] { state->mouseGesturesOpen = !state->mouseGesturesOpen; }));
    RowItems rows;
    // One row per gesture. Its label goes through mouseGestureAction, so a gesture without an
    // entry shows its default, and Off appears only when the result is none.
    for (MouseGesture g : kAllMouseGestures)
        rows.push_back(makeMenuTreeRow(
            RowBase{localizedName(g),
                    g == MouseGesture::leftRightCombo ? "cursorarrow.motionlines.click" : "cursorarrow.click.2"},
            [sv, s, g] {
                const auto a = mouseGestureAction(*s, g);
                return a ? localizedName(*a) : sv->text("common.off", "Off");
            },
            [sv, g] { return mouseGestureMenu(*sv, g); }));
    items.push_back(nestedReveal(
        *services.runLoop, [state] { return state->mouseGesturesOpen; }, std::move(rows)));
}

}  // namespace

// Needs non-null settings and runLoop in the services, as both are dereferenced while building.
std::unique_ptr<panel::SectionBody> makeGesturesSection(const SectionServices& services) {
    auto state = std::make_shared<GesturesState>();
    const SectionServices* sv = &services;
    AppSettings* s = services.settings;
    RunLoop& loop = *services.runLoop;
    RowItems items;
    items.push_back(makeTriggerRow(services, TriggerTarget::gesture));
    RowItems warning;
    CaptionStyle warn;
    warn.warning = true;
    warn.inset = 34;
    warning.push_back(makeCaption(
        [sv] { return sv->text("gestures.pickerConflict", "Conflicts with the move/resize trigger."); }, warn));
    // The condition compares the two modifier sets whenever it is evaluated, so the warning
    // follows a change of either trigger.
    items.push_back(panel::makeRevealGroup(
        loop, [s] { return s->activeLayoutPickerModifierKeys() == s->activeModifierKeys(); }, std::move(warning)));

    // Where the platform takes no trackpad gestures at all (X11), no row offers one: not even dimmed, as
    // a Mac without a trackpad shows them.
    const bool trackpadGestures = !services.trackpadGesturesOffered || services.trackpadGesturesOffered();

    appendThrowToZone(items, services, state, trackpadGestures);
    appendLayoutPicker(items, services, state, trackpadGestures);
    items.push_back(panel::makeHairline());
    if (trackpadGestures) appendTrackpadSwipes(items, services, state);
    appendMouseGestures(items, services, state);
    // Row titles are looked up with the English title as the key, which is also the text shown
    // when no translation is found.
    return makeSectionBody(loop, std::move(items), state->host,
                           [sv](const std::string& key) { return sv->text(key, key); });
}

}  // namespace qv::sections
