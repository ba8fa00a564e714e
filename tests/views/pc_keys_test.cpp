// On a real desktop the program writes keys as that desktop does: the toolkit's native key text, in the
// interface language through the toolkit's own translations ("Strg+Alt+Links"), and it offers only the
// modifiers the desktop's input carries (X has none for the Function key), so a stored trigger on a key
// that never arrives acts as the default. The simulated desktop keeps its glyphs.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/settings_panel.h"
#include "foundation/key_combo.h"
#include "layouts/slot_canvas.h"
#include "settings/modifier_chips.h"
#include "onboarding/onboarding_tour.h"
#include "panel/popover_root.h"
#include "platform/kit/editing_keys.h"
#include "platform/environment.h"
#include "platform/key_convention.h"
#include "platform/keyboard_layout.h"
#include "platform/x11/host/native_key_convention.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/qt/display_list_painter.h"
#include "platform/x11/host/native_key_convention.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/qt/toolkit_translations.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/kit/text_metrics.h"
#include "qt_test_support.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using namespace eventflags;

// `services` installed as the process's platform for a test's length; the ones before put back after.
class InstalledPlatform {
public:
    explicit InstalledPlatform(const PlatformServices& services) : saved_(platform()) { installPlatform(services); }
    ~InstalledPlatform() { installPlatform(saved_); }
    InstalledPlatform(const InstalledPlatform&) = delete;
    InstalledPlatform& operator=(const InstalledPlatform&) = delete;

private:
    PlatformServices saved_;
};

// The toolkit's own translations of a language, from the machine's folder, for a test's length.
struct ToolkitLanguageFor {
    struct App {
        App() { qtApp(); }
    } app;
    qt::ToolkitTranslations translations;
    bool installed;
    explicit ToolkitLanguageFor(const char* code) : installed(translations.setLanguage(code)) {}
};

bool hasGlyph(const std::string& text) {
    for (const char* glyph : {"⌃", "⌥", "⌘", "⇧", "⌗", "fn"})
        if (text.find(glyph) != std::string::npos) return true;
    return false;
}

struct Written {
    uint64_t modifiers;
    uint16_t keyCode;
    const char* character;  // what the layout prints on the key, upper-cased
    const char* english;
    const char* german;
};

const Written kCombinations[] = {
    {kControl | kOption, keycodes::kLeftArrow, "", "Ctrl+Alt+Left", "Strg+Alt+Links"},
    {kControl | kOption | kShift, keycodes::kW, "W", "Ctrl+Alt+Shift+W", "Strg+Alt+Umschalt+W"},
    {kCommand | kControl, keycodes::kReturn, "", "Meta+Ctrl+Return", "Meta+Strg+Eingabe"},
    {kControl, keycodes::kKeypadEnter, "", "Ctrl+Num+Enter", "Strg+Zahlenblock+Eingabe"},
    {kOption, keycodes::kSpace, "", "Alt+Space", "Alt+Leertaste"},
    {kControl, keycodes::kPageUp, "", "Ctrl+PgUp", "Strg+Bild aufwärts"},
    {kControl | kOption, keycodes::kDelete, "", "Ctrl+Alt+Backspace", "Strg+Alt+Rücktaste"},
    {kControl, keycodes::kD, "Ж", "Ctrl+Ж", "Strg+Ж"},             // a Cyrillic layout's letter
    {kShift, keycodes::kSemicolon, "Ö", "Shift+Ö", "Umschalt+Ö"},  // a German layout's letter
    {0, 83, "1", "Num+1", "Zahlenblock+1"},                        // the keypad's 1
    {kOption, keycodes::kF5, "", "Alt+F5", "Alt+F5"},
    // Flags that are no modifier a combination holds are not written.
    {kControl | kNumericPad | kFunction, keycodes::kUpArrow, "", "Ctrl+Up", "Strg+Hoch"},
};

TEST(PcKeys, TheToolkitWritesCombinationsAndModifiersInTheInterfaceLanguage) {
    qt::NativeKeyConvention pc;
    for (const bool german : {false, true}) {
        SCOPED_TRACE(german ? "German" : "English");
        std::optional<ToolkitLanguageFor> language;
        if (german) {
            language.emplace("de");
            ASSERT_TRUE(language->installed) << "the toolkit's German translations (qt6-translations-l10n)";
        }
        for (const Written& w : kCombinations)
            EXPECT_EQ(pc.combinationText(w.modifiers, w.keyCode, w.character), german ? w.german : w.english)
                << w.english;
        EXPECT_EQ(pc.modifiersText(kControl | kOption), german ? "Strg+Alt" : "Ctrl+Alt");
        EXPECT_EQ(pc.modifiersText(kShift | kCommand), german ? "Meta+Umschalt" : "Meta+Shift");
        EXPECT_EQ(pc.modifiersText(0), "");
        EXPECT_EQ(pc.modifierName(kShift), german ? "Umschalt" : "Shift");
        EXPECT_EQ(pc.modifierName(kControl), german ? "Strg" : "Ctrl");
        EXPECT_EQ(pc.modifierName(kOption), "Alt");
        EXPECT_EQ(pc.modifierName(kCommand), "Meta");
    }
}

TEST(PcKeys, XCarriesNoFunctionModifierWhereTheSimulatedDesktopDoes) {
    qt::NativeKeyConvention pc;
    EXPECT_EQ(pc.carriedModifiers() & kFunction, 0u);
    EXPECT_EQ(pc.modifierName(kFunction), "");
    for (uint64_t m : {kShift, kControl, kOption, kCommand}) EXPECT_NE(pc.carriedModifiers() & m, 0u) << m;
    EXPECT_NE(symbolKeyConvention().carriedModifiers() & kFunction, 0u);
    EXPECT_EQ(symbolKeyConvention().modifierName(kFunction), "fn");
}

// What the user's layout prints names the key (a German keyboard's Z where a US one has Y), and the desktop's
// convention writes the whole, as the shortcut chips and the editor's help show it.
TEST(PcKeys, AShortcutIsWrittenWithTheUsersLayoutInThePcsWords) {
    const auto german = makeXkbKeyboardLayout("de");
    ASSERT_NE(german, nullptr);
    qt::NativeKeyConvention pc;
    PlatformServices services;
    services.keyboardLayout = german.get();
    services.keyConvention = &pc;
    InstalledPlatform installed(services);
    const std::vector<EditingKey> savedKeys = EditingKeys::desktopKeys();
    EditingKeys::setDesktopKeys(
        {{EditCommand::undo, keycodes::kZ, kControl}, {EditCommand::redo, keycodes::kZ, kControl | kShift}});

    const KeyCombo centre{keycodes::kY, hotkeymods::kControl | hotkeymods::kOption};
    const KeyCombo left{keycodes::kLeftArrow, hotkeymods::kControl | hotkeymods::kOption | hotkeymods::kShift};
    EXPECT_EQ(centre.displayString(), "Ctrl+Alt+Z");
    EXPECT_EQ(left.displayString(), "Ctrl+Alt+Shift+Left");
    EXPECT_EQ(modifierSymbols(hotkeymods::kControl | hotkeymods::kCommand), "Meta+Ctrl");
    EXPECT_EQ(EditingKeys::keyText(EditCommand::redo), "Ctrl+Shift+Z");
    {
        ToolkitLanguageFor de("de");
        ASSERT_TRUE(de.installed);
        EXPECT_EQ(centre.displayString(), "Strg+Alt+Z");
        EXPECT_EQ(left.displayString(), "Strg+Alt+Umschalt+Links");
        EXPECT_EQ(EditingKeys::keyText(EditCommand::undo), "Strg+Z");
    }
    EditingKeys::setDesktopKeys(savedKeys);
}

// The status item's menu (in a tray's own menu or the program's window) writes its key equivalents as the
// desktop does; the simulated desktop's keeps the glyphs its menu bar shows.
TEST(PcKeys, TheStatusMenusKeyEquivalentsAreWrittenAsTheDesktopWritesKeys) {
    qtApp();
    struct Case {
        std::string key;
        uint64_t modifiers;
        const char* symbols;
        const char* english;
        const char* german;
    } const cases[] = {
        {"\uF702", kControl | kOption, "⌃⌥←", "Ctrl+Alt+Left", "Strg+Alt+Links"},
        {"\r", kControl | kOption, "⌃⌥↩", "Ctrl+Alt+Return", "Strg+Alt+Eingabe"},
        {"w", kControl | kOption | kShift, "⌃⌥⇧W", "Ctrl+Alt+Shift+W", "Strg+Alt+Umschalt+W"},
        {",", kCommand, "⌘,", "Meta+,", "Meta+,"},
    };
    const auto text = [](const Case& c) {
        MenuItem item;
        item.title = "Item";
        item.keyEquivalent = c.key;
        item.keyEquivalentModifiers = c.modifiers;
        return qt::keyEquivalentText(item).toStdString();
    };
    for (const Case& c : cases) EXPECT_EQ(text(c), c.symbols) << c.english << " on the simulated desktop";
    qt::NativeKeyConvention pc;
    PlatformServices services;
    services.keyConvention = &pc;
    InstalledPlatform installed(services);
    for (const Case& c : cases) EXPECT_EQ(text(c), c.english);
    ToolkitLanguageFor de("de");
    ASSERT_TRUE(de.installed);
    for (const Case& c : cases) EXPECT_EQ(text(c), c.german);
}

// The layout editor's slot menu names the key that moves a slot as the desktop's keyboard prints it: the
// bracket key alone, which moves the slot whatever modifier is held.
TEST(PcKeys, TheSlotMenuNamesTheBracketKeysAsTheKeyboardPrintsThem) {
    sim::VirtualRunLoop loop;
    SlotCanvas canvas(loop);
    canvas.setBounds(Rect(0, 0, 1000, 800));
    canvas.setSlots({Rect(0, 0, 100, 100), Rect(200, 0, 100, 100)});
    const auto moveTitles = [&canvas] {
        const Menu menu = canvas.contextMenu(1);
        return std::vector<std::string>{menu.items[2].title, menu.items[3].title};
    };
    EXPECT_EQ(moveTitles(), (std::vector<std::string>{"Move Up  (\u2318[)", "Move Down  (\u2318])"}))
        << "the simulated desktop";
    qt::NativeKeyConvention pc;
    PlatformServices services;
    services.keyConvention = &pc;
    InstalledPlatform installed(services);
    EXPECT_EQ(moveTitles(), (std::vector<std::string>{"Move Up  ([)", "Move Down  (])"}));
}

// ---- the program on a desktop whose input carries no Function key -------------------------------------

struct PcWorld {
    qt::NativeKeyConvention pc;
    apptest::AppWorld w;
    std::optional<InstalledPlatform> installed;
    uint32_t window = 0;

    explicit PcWorld(std::vector<std::string> storedMoveKeys) {
        w.keyConvention = &pc;
        w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
        w.defaults.set(settings_keys::kSelectedModifierKeys, DefaultsValue(std::move(storedMoveKeys)));
        installed.emplace(w.services());
        window = w.addWindow(Rect(100, 100, 800, 600), "A");
        w.startAndSettle();
    }
    void mouse(EventType type, Point at, uint64_t flags) {
        w.desktop.mouse(type, at, flags, 1);
        w.loop.runUntilIdle();
    }
    std::optional<DefaultsValue> storedMoveKeys() const {
        return w.defaults.object(settings_keys::kSelectedModifierKeys);
    }
    panel::PanelView& view() { return w.settingsPanel().view(); }
    void open(panel::PopoverSection section) {
        if (view().root().openSection() != section) view().root().toggleSection(section);
        w.loop.advance(1.0);
    }
    // The chips of the open section's Trigger row: names and whether each is on.
    std::vector<std::pair<std::string, bool>> triggerChips() {
        const auto elements = view().elements();
        std::vector<std::pair<std::string, bool>> out;
        for (size_t i = 0; i < elements.size(); ++i) {
            if (elements[i].name != "Trigger") continue;
            for (const auto& e : elements)
                if (e.parent == static_cast<int>(i) && e.role == "switch")
                    out.emplace_back(e.name, e.checked.value_or(false));
            break;
        }
        return out;
    }
};

TEST(PcKeys, AStoredFunctionOnlyTriggerDragsWithAltAndStaysStoredUntilChanged) {
    PcWorld p({"fn"});
    EXPECT_EQ(p.w.settings().activeModifierKeys(), std::set<ModifierKey>{ModifierKey::option});
    EXPECT_EQ(p.w.delegate().eventMonitor().configuration().modifierFlag, kOption);

    p.w.desktop.flagsChanged(kOption);
    p.mouse(EventType::leftMouseDown, Point{400, 300}, kOption);
    ASSERT_TRUE(p.w.pending().windowDrag->isMoving()) << "an Alt drag starts";
    p.mouse(EventType::leftMouseDragged, Point{460, 340}, kOption);
    p.mouse(EventType::leftMouseUp, Point{460, 340}, kOption);
    p.w.desktop.flagsChanged(0);
    p.w.loop.advance(1.0);
    EXPECT_EQ(p.w.frameOf(p.window).origin, (Point{160, 140}));
    EXPECT_EQ(p.storedMoveKeys(), DefaultsValue(std::vector<std::string>{"fn"})) << "kept until the user changes it";

    // The row shows what acts and offers no Function key; a chip changes the keys that act.
    p.w.openSettingsPanel();
    p.open(panel::PopoverSection::snapping);
    using Chips = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(p.triggerChips(), (Chips{{"Shift", false}, {"Ctrl", false}, {"Alt", true}, {"Meta", false}}));
    for (const auto& e : p.view().elements())
        if (e.name == "Shift" && e.parent >= 0 &&
            p.view().elements()[static_cast<size_t>(e.parent)].name == "Trigger") {
            e.press();
            break;
        }
    p.w.loop.advance(0.5);
    EXPECT_EQ(p.w.settings().selectedModifierKeys(), (std::set<ModifierKey>{ModifierKey::shift, ModifierKey::option}));
    EXPECT_EQ(p.w.delegate().eventMonitor().configuration().modifierFlag, kShift | kOption);
    EXPECT_EQ(p.triggerChips(), (Chips{{"Shift", true}, {"Ctrl", false}, {"Alt", true}, {"Meta", false}}));
}

// The move trigger (Snapping & Tiling), the picker's trigger and the Mouse Gestures row (Gestures) name
// the keys as the desktop does.
TEST(PcKeys, TheTriggersNameNoKeyOfAnotherComputer) {
    PcWorld p({"option", "command"});
    p.w.openSettingsPanel();
    const auto valueOf = [&p](const std::string& name) {
        for (const auto& e : p.view().elements())
            if (e.name == name) return e.value.value_or("(none)");
        return std::string("(no row)");
    };
    const auto noKeyOfAnotherComputer = [&p] {
        for (const auto& e : p.view().elements()) {
            for (const char* word : {"Function", "Option", "Command"}) EXPECT_NE(e.name, word);
            EXPECT_FALSE(hasGlyph(e.name)) << e.name;
            EXPECT_FALSE(hasGlyph(e.value.value_or(""))) << e.name << ": " << e.value.value_or("");
        }
    };
    p.open(panel::PopoverSection::snapping);
    noKeyOfAnotherComputer();
    EXPECT_EQ(valueOf("Trigger"), "Meta+Alt");
    p.open(panel::PopoverSection::gestures);
    noKeyOfAnotherComputer();
    EXPECT_EQ(valueOf("Trigger"), "Ctrl+Alt") << "the picker's";
    EXPECT_EQ(valueOf("Mouse Gestures"), "Meta+Alt");
}

// German titles beside the PC's key words (a chip such as "Strg+Alt+Meta+Rechts" leaves the title less room
// than a chip of glyphs): every row of every group of Window Actions shows its title whole, painted at 1,
// 1.5 and 2 times, a title longer than its room taking a second line in a row grown to hold it.
TEST(PcKeys, TheWindowActionsRowsShowTheirGermanTitlesWholeBesideThePcsKeyWordsAtEveryScale) {
    PcWorld p({"option"});
    ToolkitLanguageFor de("de");
    ASSERT_TRUE(de.installed);
    p.w.program->localization().setLanguage(AppLanguage::de);
    p.w.loop.advance(0.1);
    p.w.openSettingsPanel();
    p.open(panel::PopoverSection::shortcuts);
    std::vector<QImage> devices;
    for (const double ratio : {1.0, 1.5, 2.0}) {
        QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        devices.push_back(image);
    }
    const sim::SimPanel* shown = p.w.shownPanel("popoverPanel");
    ASSERT_NE(shown, nullptr);
    std::set<std::string> cut, seen;
    const auto measure = [&] {
        for (double offset = 0;; offset += 100) {
            p.view().scrollChamber(panel::PopoverSection::shortcuts, offset);
            p.w.loop.advance(0.2);
            for (const DrawCommand& c : shown->content()) {
                if (c.kind != DrawCommand::Kind::text || c.text.empty()) continue;
                seen.insert(c.text);
                for (const QImage& device : devices)
                    if (qt::fitText(&device, c).cut)
                        cut.insert("\"" + c.text + "\" at " + std::to_string(device.devicePixelRatio()) +
                                   "x in a box " + std::to_string(c.rect.width()) + " x " +
                                   std::to_string(c.rect.height()));
            }
            if (p.view().chamberScrollOffset(panel::PopoverSection::shortcuts) < offset) break;
        }
        p.view().scrollChamber(panel::PopoverSection::shortcuts, 0);
        p.w.loop.advance(0.2);
    };
    // Each group opened in turn (one opens at a time).
    std::set<std::string> opened;
    for (;;) {
        const auto elements = p.view().elements();
        const auto closed = std::find_if(elements.begin(), elements.end(), [&](const AccessibleNode& e) {
            return e.parent >= 0 && e.role == "button" && e.checked == false && e.press && e.value &&
                   !opened.contains(e.name);
        });
        if (closed == elements.end()) break;
        opened.insert(closed->name);
        closed->press();
        p.w.loop.advance(0.6);
        measure();
    }
    EXPECT_GE(opened.size(), 10u) << "the groups were not all opened";
    EXPECT_TRUE(seen.contains("Auf nächstes Display bewegen"));
    for (const auto& line : cut) ADD_FAILURE() << line;
}

// The tour's chips offer the keys X carries, each as wide as its word in the interface language.
TEST(PcKeys, TheToursChipsOfferTheKeysXCarriesAndFitTheirWords) {
    qt::NativeKeyConvention pc;
    PlatformServices services;
    services.keyConvention = &pc;
    InstalledPlatform installed(services);
    ToolkitLanguageFor de("de");
    ASSERT_TRUE(de.installed);

    const auto chips =
        modifierChips({ModifierKey::option}, std::set<ModifierKey>{ModifierKey::control, ModifierKey::option});
    std::vector<std::string> words;
    for (const ModifierChip& c : chips) {
        words.push_back(c.nameLine());
        EXPECT_EQ(c.symbol(), "") << "no symbol of another computer";
        EXPECT_EQ(c.tooltip().find("Option"), std::string::npos);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"Umschalt", "Strg", "Alt", "Meta"}));
    EXPECT_TRUE(chips[2].isSelected && chips[2].isLast);
    EXPECT_TRUE(chips[1].wouldConflict) << "Strg+Alt is the picker's";

    const auto layout = OnboardingTour::cardLayout(OnboardingStep::modifierKey, true, false);
    ASSERT_EQ(layout.chips.size(), chips.size());
    for (size_t i = 0; i < chips.size(); ++i) {
        const Rect& frame = layout.chips[i];
        EXPECT_GE(frame.width(), textMetrics().advance(words[i], kChipWordFont)) << words[i];
        EXPECT_TRUE(layout.frame.contains(frame)) << words[i];
        if (i > 0) {
            EXPECT_LE(layout.chips[i - 1].maxX(), frame.minX()) << words[i];
        }
    }
}

}  // namespace
}  // namespace qv::test
