// The custom-layout editor on the simulated desktop: its panel and toolbar geometry, opening for a new or
// an existing layout, drawing through the panel's mouse, the keys, saving into the store, and leaving
// with or without the discard question.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "layout_test_support.h"
#include "layouts/custom_layout_editor.h"
#include "layouts/custom_layout_editor_drawing.h"
#include "layouts/custom_layout_editor_panel.h"
#include "platform/kit/editing_keys.h"
#include "platform/keyboard_layout.h"
#include "platform/sim/sim_services.h"

namespace qv {
namespace {

using testing::LayoutWorld;

constexpr uint16_t kKeyS = 1, kKeyZ = 6, kEscape = 53, kDelete = 51, kTab = 48;
using keycodes::kDownArrow, keycodes::kUpArrow, keycodes::kLeftArrow, keycodes::kRightArrow, keycodes::kReturn;

class EditorWorld : public LayoutWorld {
public:
    explicit EditorWorld(SlotCanvas::Localize localize = {}) {
        desktop.registerOwnWindowSource(panels.ownWindowEntrySource());
        application.onKeyWindowChanged = [this](uint32_t number) { desktop.setOwnKeyWindow(number); };
        CustomLayoutEditorWindow::Services s;
        s.runLoop = &loop;
        s.notifications = &notifications;
        s.screens = &desktop.screens();
        s.store = &store;
        s.panels = &panels;
        s.monitors = &desktop.appEventMonitors();
        s.application = &application;
        s.dialogs = &dialogs;
        s.localize = std::move(localize);
        editor = CustomLayoutEditorWindow::create(s);
        closePopoverPosts = notifications.addObserver(CustomLayoutEditorWindow::kClosePopoverPanel,
                                                      [this](const Notification&) { ++closePopovers; });
    }

    void open(const std::optional<CustomLayout>& layout = std::nullopt) {
        editor->present(layout, screen());
        loop.runUntilIdle();
    }
    // The panel's frame in accessibility coordinates.
    Rect panelAX() const {
        const Rect f = editor->panel()->frame();
        return Rect(f.minX(), 900 - f.maxY(), f.width(), f.height());
    }
    // A drag on the canvas between two points given in percent of the canvas from its top-left.
    void drawPercent(Point from, Point to) {
        const Rect p = panelAX();
        auto at = [&](Point q) { return Point{p.minX() + p.width() * q.x / 100, p.minY() + p.height() * q.y / 100}; };
        desktop.mouse(EventType::leftMouseDown, at(from));
        for (int i = 1; i <= 5; ++i)
            desktop.mouse(EventType::leftMouseDragged,
                          at({from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5}));
        desktop.mouse(EventType::leftMouseUp, at(to));
        loop.runUntilIdle();
    }
    // A secondary click at a point of the panel (accessibility units from its top-left corner): the slot
    // menus the canvas asked for.
    std::vector<Menu> secondaryClick(Point at) {
        std::vector<Menu> menus;
        editor->canvas()->onContextMenu = [&](const Menu& m, Point) { menus.push_back(m); };
        const Rect p = panelAX();
        desktop.mouse(EventType::rightMouseDown, {p.minX() + at.x, p.minY() + at.y});
        desktop.mouse(EventType::rightMouseUp, {p.minX() + at.x, p.minY() + at.y});
        editor->canvas()->onContextMenu = nullptr;
        return menus;
    }
    void key(uint16_t code, uint64_t flags = 0) {
        desktop.pressKey(code, flags);
        loop.runUntilIdle();
    }

    NotificationCenter notifications;
    sim::SimPanelFactory panels{testing::kOwnPid, &desktop.screens()};
    sim::SimApplication application;
    sim::SimDialogs dialogs;
    std::shared_ptr<CustomLayoutEditorWindow> editor;
    ObserverToken closePopoverPosts;
    int closePopovers = 0;
};

CustomLayout storedLayout(const std::string& name, std::vector<Rect> slots) {
    CustomLayout l;
    l.id = Uuid::random();
    l.name = name;
    l.slots = std::move(slots);
    l.createdAt = Date{10};
    l.updatedAt = Date{10};
    return l;
}

TEST(EditorGeometry, UnitAndCanvasRectanglesConvertBothWays) {
    const Rect bounds(0, 0, 1000, 800);
    const std::vector<Rect> unit = {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 0.25)};
    const auto canvas = CustomLayoutEditorWindow::canvasRects(unit, bounds);
    EXPECT_EQ(canvas, (std::vector<Rect>{Rect(0, 0, 500, 800), Rect(500, 600, 500, 200)}));
    EXPECT_EQ(CustomLayoutEditorWindow::unitRects(canvas, bounds), unit);
    EXPECT_TRUE(CustomLayoutEditorWindow::unitRects({}, bounds).empty());
}

TEST(EditorGeometry, TheToolbarIsCentredAtMost680WideAndKeeps20FromTheSides) {
    struct Case {
        double width;
        Rect expected;  // panel coordinates, top-left origin
    };
    for (const Case& c : {Case{1440, Rect(380, 875 - 80, 680, 56)}, Case{600, Rect(20, 875 - 80, 560, 56)}}) {
        EditorWorld w;
        w.desktop.setScreens({sim::makeScreen(Rect(0, 0, c.width, 900), 1, 0, sim::DockEdge::bottom, 25, "Screen")});
        w.open();
        ASSERT_TRUE(w.editor->panel());
        EXPECT_EQ(w.editor->panel()->frame(), w.screen()->visibleFrame);
        EXPECT_EQ(w.editor->canvas()->bounds(), Rect(0, 0, c.width, 875));
        EXPECT_EQ(w.editor->toolbarFrame(), c.expected) << c.width;
    }
}

// On a screen whose coordinates count the device pixels of a 2x scale, the editor still covers the visible
// frame, its canvas and toolbar in half as many points; a drag and a secondary press land on the canvas
// where the pointer is on the screen.
TEST(EditorGeometry, OnAScaledScreenTheCanvasCountsHalfAsManyPointsAndThePointerLandsWhereItIs) {
    EditorWorld w;
    w.panels.setContentScale(2);
    w.open(storedLayout("Two", {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)}));
    ASSERT_TRUE(w.editor->panel());
    EXPECT_EQ(w.editor->panel()->contentScale(), 2);
    EXPECT_EQ(w.editor->panel()->frame(), w.screen()->visibleFrame);
    EXPECT_EQ(w.editor->canvas()->bounds(), Rect(0, 0, 720, 437.5));
    EXPECT_EQ(w.editor->toolbarFrame(), Rect(20, 437.5 - 80, 680, 56));
    EXPECT_EQ(w.editor->canvas()->slots(), (std::vector<Rect>{Rect(0, 0, 360, 437.5), Rect(360, 0, 360, 437.5)}));

    const std::vector<Menu> menus = w.secondaryClick({1000, 400});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items[0].title, "Slot 2");

    w.editor->clearSlots();
    w.drawPercent({0.1, 0.1}, {25, 60});
    w.editor->save();
    ASSERT_EQ(w.store.all().size(), 1u);
    ASSERT_EQ(w.store.all()[0].slots.size(), 1u);
    const Rect saved = w.store.all()[0].slots[0];
    EXPECT_NEAR(saved.minX(), 0, 1e-9);
    EXPECT_NEAR(saved.minY(), 0, 1e-9);
    EXPECT_NEAR(saved.width(), 0.25, 1e-9);
    EXPECT_NEAR(saved.height(), 0.6, 1e-9);
}

// A look-up from a table of its own, English where the table has nothing.
SlotCanvas::Localize tableLookup(std::map<std::string, std::string> table) {
    return [table = std::move(table)](std::string_view key, std::string_view english) {
        const auto it = table.find(std::string(key));
        return it == table.end() ? std::string(english) : it->second;
    };
}

// The toolbar's controls as the text service measures their titles: one row inside the toolbar's padding,
// left to right and apart, every button as wide as its title, the name field wide enough for a name of ordinary
// length while the count can give up its words ("3/12"), then giving up room first, the slot count elided (and
// marked) only once the field is at its narrowest, and the buttons' titles only once the toolbar cannot hold
// them at all; nothing ever runs off the toolbar.
TEST(EditorGeometry, TheToolbarsButtonsFitTheirTitlesAndTheNameFieldGivesWayFirst) {
    using L = EditorLayout;
    const std::map<std::string, std::string> german = {{"Clear All", "Alle löschen"},
                                                       {"Cancel", "Abbrechen"},
                                                       {"Save Layout", "Layout sichern"},
                                                       {"Layout name", "Layoutname"},
                                                       {"editor.slotCount", "%lld/%lld Bereiche"}};
    const std::map<std::string, std::string> french = {{"Clear All", "Tout effacer"},
                                                       {"Cancel", "Annuler"},
                                                       {"Save Layout", "Enregistrer"},
                                                       {"Layout name", "Nom de la disposition"},
                                                       {"editor.slotCount", "%lld/%lld emplacements"}};
    std::map<std::string, std::string> wordy = german;
    wordy["Save Layout"] = "Die neue Anordnung jetzt endgültig sichern";
    const std::string ordinaryName = "Mon agencement été";
    enum class Count { words, numbers, elided };
    struct Case {
        const char* what;
        double screenWidth;
        std::map<std::string, std::string> table;
        Count count;
        bool buttonsWhole;
        bool ordinaryNameWhole;
    };
    const Case cases[] = {{"English", 1440, {}, Count::words, true, true},
                          {"German", 1440, german, Count::numbers, true, true},
                          {"French", 1440, french, Count::numbers, true, true},
                          {"German on a narrow screen", 600, german, Count::numbers, true, false},
                          {"a long title on a narrow screen", 600, wordy, Count::elided, false, false}};
    double englishClear = 0, germanClear = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorWorld w(tableLookup(c.table));
        w.desktop.setScreens(
            {sim::makeScreen(Rect(0, 0, c.screenWidth, 900), 1, 0, sim::DockEdge::bottom, 25, "Screen")});
        w.open();
        const EditorLayout l = w.editor->layout();
        ASSERT_EQ(l.toolbar, w.editor->toolbarFrame());
        const TextMetrics& metrics = textMetrics();
        struct Button {
            const EditorText* laid;
            std::string title;
            const TextFont* font;
            double padX;
        };
        const auto lookup = tableLookup(c.table);
        const Button buttons[] = {
            {&l.clear, lookup("Clear All", "Clear All"), &L::kButtonFont, L::kButtonPadX},
            {&l.cancel, lookup("Cancel", "Cancel"), &L::kButtonFont, L::kButtonPadX},
            {&l.save, lookup("Save Layout", "Save Layout"), &L::kSaveButtonFont, L::kSaveButtonPadX}};
        bool anyCut = false;
        for (const Button& b : buttons) {
            const double inside = b.laid->frame.width() - 2 * (b.padX + L::kButtonBorder);
            EXPECT_LE(metrics.advance(b.laid->text, *b.font), inside + 1e-9) << b.laid->text;
            EXPECT_EQ(b.laid->truncated, b.laid->text != b.title) << b.title;
            anyCut = anyCut || b.laid->truncated;
        }
        EXPECT_EQ(anyCut, !c.buttonsWhole);
        if (!c.buttonsWhole) {
            EXPECT_TRUE(l.save.truncated) << "the longest title gives way";
            EXPECT_FALSE(l.cancel.truncated) << "a short one keeps its title";
        }
        // In order, apart, inside.
        const Rect row[] = {l.name, l.count.frame, l.undo, l.redo, l.clear.frame, l.cancel.frame, l.save.frame};
        EXPECT_DOUBLE_EQ(row[0].minX(), l.toolbar.minX() + L::kPaddingX);
        EXPECT_DOUBLE_EQ(row[6].maxX(), l.toolbar.maxX() - L::kPaddingX);
        for (size_t i = 0; i < std::size(row); ++i) {
            EXPECT_GE(row[i].minY(), l.toolbar.minY()) << i;
            EXPECT_LE(row[i].maxY(), l.toolbar.maxY()) << i;
        }
        for (size_t i = 1; i < std::size(row); ++i)
            EXPECT_GE(row[i].minX(), row[i - 1].maxX() + L::kSpacing - 1e-9)
                << "control " << i << " runs into the one before";
        EXPECT_LE(l.name.width(), L::kNameMaxWidth);
        EXPECT_GE(l.name.width(), L::kNameMinWidth);
        EXPECT_EQ(l.count.truncated, c.count == Count::elided);
        EXPECT_LE(metrics.advance(l.count.text, L::kCountFont), l.count.frame.width() + 1e-9);
        EXPECT_EQ(metrics.advance(ordinaryName, L::kNameFont) <= l.name.width() - 2 * L::kNamePadX, c.ordinaryNameWhole)
            << "the field is " << l.name.width() << " points wide";
        switch (c.count) {
            case Count::words: EXPECT_EQ(l.count.text, w.editor->toolbar()->slotCountText()); break;
            case Count::numbers: EXPECT_EQ(l.count.text, "0/12") << "the count gave up its words for the field"; break;
            case Count::elided:
                EXPECT_EQ(l.name.width(), L::kNameMinWidth) << "the field gave all it could first";
                EXPECT_TRUE(l.count.text.ends_with("\u2026")) << l.count.text;
                break;
        }
        if (c.screenWidth == 1440 && c.table.empty()) {
            EXPECT_EQ(l.name.width(), L::kNameMaxWidth) << "room to spare: the field at its widest";
            EXPECT_EQ(l.placeholder.text, "Layout name");
            englishClear = l.clear.frame.width();
        }
        if (c.screenWidth == 1440 && c.table == german) germanClear = l.clear.frame.width();
    }
    EXPECT_GT(germanClear, englishClear) << "a longer title widens its button";
}

// The hints are broken into the lines they need at the canvas's width less the insets: every word kept, no
// line wider than its box, each box as wide as its text (not the canvas), the lines stacked from the top
// inset; a narrower screen takes more lines.
TEST(EditorGeometry, TheHintsTakeTheLinesTheyNeedWithinTheCanvas) {
    size_t wideLines = 0;
    for (const double width : {1440.0, 320.0}) {
        SCOPED_TRACE(width);
        EditorWorld w;
        w.desktop.setScreens({sim::makeScreen(Rect(0, 0, width, 900), 1, 0, sim::DockEdge::bottom, 25, "Screen")});
        w.open();
        const EditorLayout l = w.editor->layout();
        ASSERT_FALSE(l.hints.empty());
        std::string shown, whole = w.editor->hintText();
        double top = CustomLayoutEditorWindow::kHintInset;
        for (const EditorText& line : l.hints) {
            EXPECT_DOUBLE_EQ(line.frame.minX(), CustomLayoutEditorWindow::kHintInset);
            EXPECT_LE(line.frame.maxX(), width - CustomLayoutEditorWindow::kHintInset + 1e-9);
            EXPECT_DOUBLE_EQ(line.frame.minY(), top);
            const double advance = textMetrics().advance(line.text, EditorLayout::kHintFont);
            EXPECT_LE(advance, line.frame.width()) << line.text;
            EXPECT_LT(line.frame.width(), advance + 1) << line.text;
            top = line.frame.maxY();
            shown += line.text;
        }
        std::erase_if(shown, [](char c) { return c == ' ' || c == '\n'; });
        std::erase_if(whole, [](char c) { return c == ' ' || c == '\n'; });
        EXPECT_EQ(shown, whole);
        if (width == 1440) {
            wideLines = l.hints.size();
        } else {
            EXPECT_GT(l.hints.size(), wideLines);
        }
    }
}

TEST(Editor, ANewLayoutTakesTheNextDefaultNameAndAnExistingOneItsOwn) {
    EditorWorld w;
    w.store.add(storedLayout("Custom Layout 1", {Rect(0, 0, 1, 1)}));
    w.store.add(storedLayout("Custom Layout 2", {Rect(0, 0, 1, 1)}));
    w.open();
    EXPECT_EQ(w.closePopovers, 1) << "opening hides the settings panel";
    EXPECT_EQ(w.editor->currentName(), "Custom Layout 3");
    EXPECT_EQ(w.editor->toolbar()->name, "Custom Layout 3");
    EXPECT_EQ(w.editor->toolbar()->saveTitle(), "Save Layout");
    EXPECT_EQ(w.editor->toolbar()->slotCountText(), "0/12 slots");
    EXPECT_FALSE(w.editor->toolbar()->canClear());
    EXPECT_FALSE(w.editor->toolbar()->canUndo());
    w.editor->cancel();
    EXPECT_FALSE(w.editor->isPresenting());

    const CustomLayout work = storedLayout("Work", {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)});
    w.store.add(work);
    w.open(work);
    EXPECT_EQ(w.editor->toolbar()->name, "Work");
    EXPECT_EQ(w.editor->toolbar()->saveTitle(), "Save Changes");
    EXPECT_EQ(w.editor->canvas()->slots(), (std::vector<Rect>{Rect(0, 0, 720, 875), Rect(720, 0, 720, 875)}));
    EXPECT_EQ(w.editor->toolbar()->slotCountText(), "2/12 slots");
}

TEST(Editor, ANewLayoutsDefaultNameIsInTheInterfaceLanguageOfTheMomentAndAStoredNameStays) {
    std::string language = "en";
    EditorWorld w([&language](std::string_view key, std::string_view english) {
        if (language == "de" && key == "customLayout.defaultName") return std::string("Eigenes Layout %lld");
        if (language == "xx" && key == "customLayout.defaultName") return std::string("Layout");
        return std::string(english);
    });
    w.open();
    EXPECT_EQ(w.editor->currentName(), "Custom Layout 1");
    w.drawPercent({10, 10}, {40, 40});
    w.editor->save();
    language = "de";
    w.open();
    EXPECT_EQ(w.editor->currentName(), "Eigenes Layout 2");
    ASSERT_EQ(w.store.all().size(), 1u);
    EXPECT_EQ(w.store.all()[0].name, "Custom Layout 1") << "a stored name stays as stored";
    w.editor->cancel();
    // A translation that lost its number still names the layout, and the search for a free name ends.
    language = "xx";
    w.open();
    EXPECT_EQ(w.editor->currentName(), "Custom Layout 2");
}

TEST(Editor, PresentingTwiceOpensOneEditorAndReopeningStartsAfresh) {
    EditorWorld w;
    w.open();
    Panel* first = w.editor->panel();
    w.open(storedLayout("Other", {Rect(0, 0, 1, 1)}));
    EXPECT_EQ(w.editor->panel(), first);
    EXPECT_FALSE(w.editor->editingID().has_value()) << "the second call changed nothing";
    EXPECT_EQ(w.panels.madeCount(), 1);

    w.drawPercent({10, 10}, {40, 40});
    ASSERT_EQ(w.editor->canvas()->slots().size(), 1u);
    w.dialogs.queueAlertAnswer(0);
    w.editor->cancel();
    ASSERT_FALSE(w.editor->isPresenting());
    EXPECT_FALSE(w.editor->panel());
    w.open();
    EXPECT_EQ(w.panels.madeCount(), 2);
    EXPECT_TRUE(w.editor->canvas()->slots().empty());
    EXPECT_TRUE(w.editor->canvas()->undoStack().empty()) << "no history survives a closing";
}

TEST(Editor, DrawingTwoSlotsAndSavingStoresThemAsUnitRectangles) {
    EditorWorld w;
    w.open();
    int refreshes = 0;
    w.editor->onToolbarRefresh = [&] { ++refreshes; };
    w.drawPercent({0.1, 0.1}, {50, 100});
    EXPECT_EQ(w.editor->toolbar()->slotCountText(), "1/12 slots");
    EXPECT_TRUE(w.editor->toolbar()->canClear());
    EXPECT_TRUE(w.editor->toolbar()->canUndo());
    EXPECT_GT(refreshes, 0) << "the toolbar hears of the change without other input";
    // Near the first slot's corner handle a press would resize it: a click elsewhere drops the selection.
    w.drawPercent({80, 80}, {80, 80});
    w.drawPercent({50.1, 0.1}, {100, 50});
    ASSERT_EQ(w.editor->canvas()->slots().size(), 2u);
    w.editor->toolbar()->setName("  Halves  ");
    w.editor->save();
    EXPECT_FALSE(w.editor->isPresenting());
    ASSERT_EQ(w.store.all().size(), 1u);
    const CustomLayout& saved = w.store.all()[0];
    EXPECT_EQ(saved.name, "Halves");
    ASSERT_EQ(saved.slots.size(), 2u);
    EXPECT_NEAR(saved.slots[0].minX(), 0, 1e-9);
    EXPECT_NEAR(saved.slots[0].width(), 0.5, 1e-9);
    EXPECT_NEAR(saved.slots[0].height(), 1, 1e-9);
    EXPECT_NEAR(saved.slots[1].minX(), 0.5, 1e-9);
    EXPECT_NEAR(saved.slots[1].minY(), 0, 1e-9) << "unit slots count from the top";
    EXPECT_NEAR(saved.slots[1].height(), 0.5, 1e-9);
    EXPECT_FALSE(saved.hotkey.has_value());
    EXPECT_FALSE(saved.isFavorite);
}

TEST(Editor, SavingWithoutSlotsWarnsAndABlankNameTakesTheDefault) {
    EditorWorld w;
    w.open();
    w.editor->save();
    ASSERT_EQ(w.dialogs.alerts().size(), 1u);
    EXPECT_EQ(w.dialogs.alerts()[0].messageText, "No slots");
    EXPECT_EQ(w.dialogs.alerts()[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(w.dialogs.alerts()[0].cancelButton, std::nullopt) << "nothing to cancel: Escape does nothing";
    EXPECT_TRUE(w.editor->isPresenting());
    EXPECT_TRUE(w.store.all().empty());

    w.drawPercent({10, 10}, {60, 60});
    w.editor->toolbar()->setName("   ");
    w.editor->save();
    ASSERT_EQ(w.store.all().size(), 1u);
    EXPECT_EQ(w.store.all()[0].name, "Custom Layout 1");
}

TEST(Editor, SavingAnExistingLayoutKeepsItsIdentityAndALayoutDeletedMeanwhileComesBackAsNew) {
    EditorWorld w;
    CustomLayout work = storedLayout("Work", {Rect(0, 0, 0.5, 1)});
    work.hotkey = KeyCombo{18, carbon::kControl | carbon::kOption};
    work.isFavorite = true;
    w.store.add(work);
    w.open(work);
    w.editor->toolbar()->setName("Work 2");
    w.editor->save();
    ASSERT_EQ(w.store.all().size(), 1u);
    EXPECT_EQ(w.store.all()[0].id, work.id);
    EXPECT_EQ(w.store.all()[0].name, "Work 2");
    EXPECT_EQ(w.store.all()[0].hotkey, work.hotkey);
    EXPECT_TRUE(w.store.all()[0].isFavorite);
    EXPECT_EQ(w.store.all()[0].createdAt, work.createdAt);

    w.open(w.store.all()[0]);
    w.store.deleteLayout(work.id);
    w.editor->save();
    ASSERT_EQ(w.store.all().size(), 1u);
    EXPECT_NE(w.store.all()[0].id, work.id);
    EXPECT_EQ(w.store.all()[0].name, "Work 2");
}

TEST(Editor, CancelAsksOnlyWhenSomethingChanged) {
    struct Case {
        const char* what;
        std::function<void(EditorWorld&)> edit;
        bool asks;
    };
    const Case cases[] = {
        {"nothing", [](EditorWorld&) {}, false},
        {"a slot drawn and undone",
         [](EditorWorld& w) {
             w.drawPercent({10, 10}, {60, 60});
             w.editor->canvas()->undo();
         },
         false},
        {"a trailing space", [](EditorWorld& w) { w.editor->toolbar()->setName(w.editor->toolbar()->name + " "); },
         false},
        {"a slot moved",
         [](EditorWorld& w) {
             w.drawPercent({10, 10}, {30, 30});
         },
         true},
        {"a new name", [](EditorWorld& w) { w.editor->toolbar()->setName("Other"); }, true},
    };
    for (const Case& c : cases) {
        EditorWorld w;
        w.open();
        c.edit(w);
        w.dialogs.queueAlertAnswer(1);  // Keep Editing, when asked
        w.editor->cancel();
        EXPECT_EQ(w.dialogs.alerts().size(), c.asks ? 1u : 0u) << c.what;
        EXPECT_EQ(w.editor->isPresenting(), c.asks) << c.what << ": Keep Editing keeps the editor";
    }
}

TEST(Editor, DiscardLeavesTheStoreAsItWas) {
    EditorWorld w;
    const CustomLayout work = storedLayout("Work", {Rect(0, 0, 0.5, 1)});
    w.store.add(work);
    const auto before = w.store.all();
    w.open(work);
    // Move the slot: press in its middle and drag right by a tenth.
    const Rect p = w.panelAX();
    w.desktop.mouse(EventType::leftMouseDown, {p.minX() + 300, p.minY() + 400});
    w.desktop.mouse(EventType::leftMouseDragged, {p.minX() + 400, p.minY() + 400});
    w.desktop.mouse(EventType::leftMouseUp, {p.minX() + 400, p.minY() + 400});
    ASSERT_TRUE(w.editor->hasUnsavedChanges());
    w.dialogs.queueAlertAnswer(0);
    w.key(kEscape);
    ASSERT_EQ(w.dialogs.alerts().size(), 1u);
    const AlertSpec& alert = w.dialogs.alerts()[0];
    EXPECT_EQ(alert.messageText, "Discard changes?");
    EXPECT_EQ(alert.informativeText, "Your edits to this layout will be lost.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Discard", "Keep Editing"}));
    EXPECT_EQ(alert.cancelButton, 1u) << "Escape keeps editing";
    EXPECT_FALSE(w.editor->isPresenting());
    EXPECT_EQ(w.store.all(), before);
}

// Escape, or a change of the screens, while the discard question was up stacked a second question.
TEST(Editor, WhileTheQuestionShowsTheEditorsKeysAndCancelDoNothing) {
    EditorWorld w;
    w.open();
    w.drawPercent({10, 10}, {60, 60});
    int nested = 0;
    w.dialogs.whileModal = [&] {
        if (nested++) return;
        w.desktop.pressKey(kEscape);
        w.notifications.post(notifications::kScreenParametersChanged);
        w.editor->cancel();
        EXPECT_TRUE(w.editor->isAlertShowing());
    };
    w.dialogs.queueAlertAnswer(1);
    w.key(kEscape);
    EXPECT_EQ(w.dialogs.alerts().size(), 1u) << "one question only";
    EXPECT_TRUE(w.editor->isPresenting());
    EXPECT_FALSE(w.editor->isAlertShowing());

    // The same guard covers the no-slots warning.
    w.editor->canvas()->setSlots({});
    nested = 0;
    w.dialogs.whileModal = [&] {
        if (nested++) return;
        w.editor->save();
        w.desktop.pressKey(kEscape);
    };
    w.editor->save();
    EXPECT_EQ(w.dialogs.alerts().size(), 2u);
    EXPECT_TRUE(w.editor->isPresenting());
}

// The notice of new screen parameters comes also when every display stays where it was: a window manager that
// starts re-reads the docks, and the work area changes for a moment. Only a display added, removed, resized or
// moved leaves the editor, as Cancel does (at once, or after asking); otherwise the editor and its drawing stay.
TEST(Editor, OnlyAChangeOfTheDisplaysFramesLeavesTheEditorAsCancelDoes) {
    const Rect frame(0, 0, 1440, 900);
    struct Case {
        const char* what;
        std::vector<Screen> screens;
        bool leaves;
    };
    const Case cases[] = {
        {"the same displays", {sim::makeScreen(frame, 1, 0, sim::DockEdge::bottom, 25, "Built-in")}, false},
        {"a dock along the bottom", {sim::makeScreen(frame, 1, 70, sim::DockEdge::bottom, 25, "Built-in")}, false},
        {"no menu bar for a moment", {sim::makeScreen(frame, 1, 0, sim::DockEdge::bottom, 0, "Built-in")}, false},
        {"the display resized",
         {sim::makeScreen(Rect(0, 0, 1280, 800), 1, 0, sim::DockEdge::bottom, 25, "Built-in")},
         true},
        {"a second display",
         {sim::makeScreen(frame, 1, 0, sim::DockEdge::bottom, 25, "Built-in"),
          sim::makeScreen(Rect(1440, 0, 1920, 1080), 2, 0, sim::DockEdge::bottom, 25, "Second")},
         true},
    };
    for (const Case& c : cases)
        for (const bool edited : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (edited ? ", a slot drawn" : ", nothing drawn"));
            EditorWorld w;
            w.open();
            if (edited) w.drawPercent({10, 10}, {60, 60});
            const std::vector<Rect> drawn = w.editor->canvas()->slots();
            ASSERT_EQ(drawn.size(), edited ? 1u : 0u);
            w.dialogs.queueAlertAnswer(0);  // Discard, when asked
            w.desktop.setScreens(c.screens);
            w.loop.runUntilIdle();
            w.notifications.post(notifications::kScreenParametersChanged);
            EXPECT_EQ(w.dialogs.alerts().size(), c.leaves && edited ? 1u : 0u);
            EXPECT_EQ(w.editor->isPresenting(), !c.leaves);
            if (!c.leaves) {
                ASSERT_NE(w.editor->canvas(), nullptr);
                EXPECT_EQ(w.editor->canvas()->slots(), drawn) << "the drawing was not kept";
                EXPECT_EQ(w.editor->hasUnsavedChanges(), edited);
            }
        }
}

// Kept through a change of the displays (Keep Editing), the editor asks again at the next change, not at every
// later notice that finds the displays as they have become.
TEST(Editor, KeptThroughADisplayChangeTheEditorAsksAgainOnlyAtTheNext) {
    EditorWorld w;
    w.open();
    w.drawPercent({10, 10}, {60, 60});
    const auto change = [&](const Rect& frame) {
        w.desktop.setScreens({sim::makeScreen(frame, 1, 0, sim::DockEdge::bottom, 25, "Built-in")});
        w.loop.runUntilIdle();
        w.notifications.post(notifications::kScreenParametersChanged);
    };
    w.dialogs.queueAlertAnswer(1);  // Keep Editing
    change(Rect(0, 0, 1280, 800));
    ASSERT_EQ(w.dialogs.alerts().size(), 1u);
    ASSERT_TRUE(w.editor->isPresenting());
    change(Rect(0, 0, 1280, 800));
    EXPECT_EQ(w.dialogs.alerts().size(), 1u) << "asked again with the displays as they were at the last question";
    w.dialogs.queueAlertAnswer(1);
    change(Rect(0, 0, 1440, 900));
    EXPECT_EQ(w.dialogs.alerts().size(), 2u);
    EXPECT_TRUE(w.editor->isPresenting());
}

TEST(Editor, CommandKeysSaveUndoAndRedoAndTheCanvasTakesTheRest) {
    EditorWorld w;
    w.open();
    w.drawPercent({10, 10}, {40, 40});
    w.drawPercent({50, 10}, {90, 40});
    ASSERT_EQ(w.editor->canvas()->slots().size(), 2u);
    w.key(kKeyZ, eventflags::kCommand);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u);
    w.key(kKeyZ, eventflags::kCommand | eventflags::kShift);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 2u);
    w.editor->canvas()->setSelectedIndex(0);
    w.key(kDelete);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u) << "Delete reaches the canvas";

    w.editor->setToolbarHasKeyboard(true);
    w.editor->canvas()->setSelectedIndex(0);
    w.key(kDelete);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u) << "the name field keeps its own keys";

    w.key(kKeyS, eventflags::kCommand);
    EXPECT_FALSE(w.editor->isPresenting());
    EXPECT_EQ(w.store.all().size(), 1u);
    w.key(kEscape);
    EXPECT_EQ(w.dialogs.alerts().size(), 0u) << "the monitor went with the editor";
}

// The desktop's editing keys, as the X11 host installs them from the toolkit, for one test.
class DesktopEditingKeys {
public:
    explicit DesktopEditingKeys(std::vector<EditingKey> keys) : saved_(EditingKeys::desktopKeys()) {
        EditingKeys::setDesktopKeys(std::move(keys));
    }
    ~DesktopEditingKeys() { EditingKeys::setDesktopKeys(saved_); }

private:
    std::vector<EditingKey> saved_;
};

TEST(Editor, TheDesktopsKeysSaveUndoAndRedoAsCommandsDoAndTheHelpNamesThem) {
    const auto ctrl = eventflags::kControl;
    {
        EditorWorld w;
        w.open();
        w.drawPercent({10, 10}, {40, 40});
        w.key(kKeyZ, ctrl);
        EXPECT_EQ(w.editor->canvas()->slots().size(), 1u) << "the simulated desktop keeps the command keys alone";
        EXPECT_EQ(w.editor->toolbar()->undoHelp(), "Undo (\u2318Z)");
        EXPECT_EQ(w.editor->toolbar()->redoHelp(), "Redo (\u21E7\u2318Z)");
    }
    const DesktopEditingKeys x11({{EditCommand::undo, kKeyZ, ctrl},
                                  {EditCommand::redo, kKeyZ, ctrl | eventflags::kShift},
                                  {EditCommand::redo, keycodes::kY, ctrl},
                                  {EditCommand::save, kKeyS, ctrl}});
    EditorWorld w;
    w.open();
    EXPECT_EQ(w.editor->toolbar()->undoHelp(), "Undo (Ctrl+Z)");
    EXPECT_EQ(w.editor->toolbar()->redoHelp(), "Redo (Ctrl+Shift+Z)");
    w.drawPercent({10, 10}, {40, 40});
    w.drawPercent({50, 10}, {90, 40});
    w.key(kKeyZ, ctrl);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u);
    w.key(kKeyZ, ctrl | eventflags::kShift);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 2u);
    w.key(kKeyZ, ctrl);
    w.key(keycodes::kY, ctrl);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 2u);
    w.key(kKeyZ, eventflags::kCommand);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u) << "the command keys still work";
    w.key(kKeyS, ctrl);
    EXPECT_FALSE(w.editor->isPresenting());
    ASSERT_EQ(w.store.all().size(), 1u);
    EXPECT_EQ(w.store.all()[0].slots.size(), 1u);
}

TEST(Editor, ASecondaryClickOnASlotOpensItsMenuWithoutStartingAGesture) {
    EditorWorld w;
    w.open(storedLayout("Two", {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)}));
    const std::vector<Menu> menus = w.secondaryClick({1000, 400});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].items[0].title, "Slot 2");
    EXPECT_EQ(w.editor->canvas()->selectedIndex(), 1);
    EXPECT_TRUE(w.editor->canvas()->undoStack().empty()) << "no press of a move";
    EXPECT_EQ(w.editor->canvas()->dragMode().kind, SlotCanvas::DragMode::Kind::none);
}

TEST(Editor, AnOpenSlotMenuTakesTheArrowsAndReturnAndTheCanvasNone) {
    EditorWorld w;
    w.open(storedLayout("Two", {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)}));
    const Rect p = w.panelAX();
    w.desktop.mouse(EventType::rightMouseDown, {p.minX() + 1000, p.minY() + 400});
    w.desktop.mouse(EventType::rightMouseUp, {p.minX() + 1000, p.minY() + 400});
    ASSERT_TRUE(w.editor->slotMenu().isOpen());
    const auto slots = w.editor->canvas()->slots();
    const auto titleOf = [&] {
        const auto& h = w.editor->slotMenu().highlighted();
        return h ? w.editor->slotMenu().items()[h->front()].title : std::string();
    };
    // Slot 2 of two: its header, Move Up, Move Down (disabled: it is the last) and Delete Slot.
    w.key(kDownArrow);
    EXPECT_EQ(titleOf().rfind("Move Up", 0), 0u) << "past the header";
    w.key(kDownArrow);
    EXPECT_EQ(titleOf(), "Delete Slot") << "past the disabled item and the separator";
    w.key(kUpArrow);
    w.key(kLeftArrow);
    w.key(kRightArrow);
    EXPECT_EQ(w.editor->canvas()->slots(), slots) << "the arrows did not nudge the selected slot";
    w.key(kReturn);
    EXPECT_FALSE(w.editor->slotMenu().isOpen());
    ASSERT_EQ(w.editor->canvas()->slots().size(), 2u);
    EXPECT_EQ(w.editor->canvas()->slots()[0], slots[1]) << "Move Up was taken";
    EXPECT_TRUE(w.editor->isPresenting()) << "Return went to the menu, not to the editor";
}

TEST(Editor, WithoutAPointerTabReachesASlotAndTheMenuKeyOpensItsMenuAtItsBadge) {
    EditorWorld w;
    w.open(storedLayout("Two", {Rect(0, 0, 0.4, 1), Rect(0.5, 0, 0.4, 0.8)}));
    // The pointer rests on the first slot, far from the second one's badge.
    const Rect p = w.panelAX();
    w.desktop.mouse(EventType::mouseMoved, {p.minX() + 300, p.minY() + 600});
    w.key(kTab);
    w.key(kTab);
    ASSERT_EQ(w.editor->canvas()->selectedIndex(), 1);
    const auto slots = w.editor->canvas()->slots();
    const auto titleOf = [&] {
        const auto& h = w.editor->slotMenu().highlighted();
        return h ? w.editor->slotMenu().items()[h->front()].title : std::string();
    };
    struct Case {
        const char* what;
        uint16_t key;
        uint64_t flags;
    };
    for (const Case& c :
         {Case{"the Menu key", keycodes::kContextMenu, 0}, Case{"Shift-F10", keycodes::kF10, eventflags::kShift}}) {
        w.key(c.key, c.flags);
        ASSERT_TRUE(w.editor->slotMenu().isOpen()) << c.what;
        EXPECT_EQ(w.editor->slotMenu().title(), "Slot 2") << c.what;
        // Slot 2 of two: the header cannot be taken, Move Up is its first item that can.
        EXPECT_EQ(titleOf().rfind("Move Up", 0), 0u) << c.what;
        // Hanging from the slot's badge (panel points, top-left origin), a small gap under it, not from the
        // pointer.
        const Point badge = w.editor->canvas()->badgeCenter(1);
        const double canvasHeight = w.editor->canvas()->bounds().height();
        const Rect menu = w.editor->slotMenu().levels().front().frame;
        EXPECT_DOUBLE_EQ(menu.minX(), badge.x - 14) << c.what;
        EXPECT_DOUBLE_EQ(menu.minY(), canvasHeight - badge.y + 14 + DrawnMenu::kControlGap) << c.what;
        // Escape closes the menu alone: the editor stays open and the slot keeps the keyboard.
        w.key(kEscape);
        EXPECT_FALSE(w.editor->slotMenu().isOpen()) << c.what;
        EXPECT_TRUE(w.editor->isPresenting()) << c.what;
        EXPECT_EQ(w.dialogs.alerts().size(), 0u) << c.what;
        EXPECT_EQ(w.editor->canvas()->selectedIndex(), 1) << c.what;
        w.key(kLeftArrow);
        EXPECT_NE(w.editor->canvas()->slots()[1], slots[1]) << c.what << ": the arrows move the slot again";
        w.editor->canvas()->setSlots(slots);
    }
    // Return takes the highlighted item.
    w.key(keycodes::kContextMenu);
    w.key(kReturn);
    EXPECT_FALSE(w.editor->slotMenu().isOpen());
    EXPECT_EQ(w.editor->canvas()->slots()[0], slots[1]) << "Move Up was taken";
    EXPECT_EQ(w.editor->canvas()->selectedIndex(), 0) << "the moved slot stays selected";
    // Past the slots the keyboard leaves the canvas for the toolbar: Tab for the name field, Shift-Tab from
    // the first slot for the toolbar's last button.
    using Keyboard = EditorPanelContent::Keyboard;
    ASSERT_NE(w.editor->panelContent(), nullptr);
    w.key(kTab);
    w.key(kTab);
    EXPECT_EQ(w.editor->canvas()->selectedIndex(), std::nullopt);
    EXPECT_EQ(w.editor->panelContent()->keyboard(), Keyboard::name);
    EXPECT_TRUE(w.editor->toolbarHasKeyboard());
    w.key(kTab, eventflags::kShift);
    EXPECT_EQ(w.editor->panelContent()->keyboard(), Keyboard::canvas);
    EXPECT_EQ(w.editor->canvas()->selectedIndex(), 1) << "back from the field to the last slot";
    w.key(kTab, eventflags::kShift);
    w.key(kTab, eventflags::kShift);
    EXPECT_EQ(w.editor->panelContent()->focusedButton(), EditorButton::save);
    // A control of the toolbar holding the keyboard keeps the Menu key from the canvas.
    w.key(keycodes::kContextMenu);
    EXPECT_EQ(w.editor->canvas()->selectedIndex(), std::nullopt);
    EXPECT_FALSE(w.editor->slotMenu().isOpen());
}

TEST(Editor, ClearAllCanBeUndone) {
    EditorWorld w;
    w.open(storedLayout("Two", {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)}));
    w.editor->canvas()->setSelectedIndex(1);
    w.editor->toolbar()->onClear();
    EXPECT_TRUE(w.editor->canvas()->slots().empty());
    EXPECT_FALSE(w.editor->canvas()->selectedIndex().has_value());
    EXPECT_TRUE(w.editor->toolbar()->canUndo());
    w.editor->toolbar()->onUndo();
    EXPECT_EQ(w.editor->canvas()->slots().size(), 2u);
    EXPECT_TRUE(w.editor->toolbar()->canRedo());
}

// ---------------------------------------------------------------------------------------------- drawing

size_t countDrawn(const DisplayList& list, const std::function<bool(const DrawCommand&)>& which) {
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), which));
}

// Each slot is drawn where its node lies, with its number on its badge; the selected one alone has the accent's
// handles and the keyboard, and the slot being drawn shows dashed until the press lets go.
TEST(EditorDrawing, EachSlotIsDrawnWhereItsNodeLiesAndTheSelectedOneHasTheKeyboard) {
    EditorWorld w;
    w.open(storedLayout("Two", {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 0.5)}));
    SlotCanvas& canvas = *w.editor->canvas();
    canvas.setSelectedIndex(1);
    DisplayList list;
    drawEditorCanvas(list, canvas);
    const std::vector<AccessibleNode> nodes = editorSlotNodes(canvas, false, 0);
    ASSERT_EQ(nodes.size(), 2u);
    const double height = canvas.bounds().maxY();
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i].role, "button");
        EXPECT_EQ(nodes[i].name, "Slot " + std::to_string(i + 1));
        EXPECT_EQ(nodes[i].value, canvas.infoText(canvas.slots()[i]));
        EXPECT_EQ(nodes[i].frame, flippedWithin(canvas.slots()[i], height));
        EXPECT_EQ(nodes[i].focused, i == 1);
        const Point badge = flippedWithin(canvas.badgeCenter(i), height);
        EXPECT_EQ(countDrawn(list,
                             [&](const DrawCommand& c) {
                                 return c.kind == DrawCommand::Kind::text && c.text == std::to_string(i + 1) &&
                                        c.rect.contains(badge) && nodes[i].frame.contains(badge);
                             }),
                  1u);
    }
    // Eight handles, each a disc round a point of the selected slot's edge.
    const auto handles = SlotCanvas::handlePoints(canvas.slots()[1]);
    for (const auto& [handle, point] : handles)
        EXPECT_GE(countDrawn(list,
                             [&, p = flippedWithin(point, height)](const DrawCommand& c) {
                                 return c.kind == DrawCommand::Kind::fillRoundedRect && c.rect.width() == 16 &&
                                        c.rect.midX() == p.x && c.rect.midY() == p.y;
                             }),
                  1u);
    // The name field holding the keyboard: no slot has it.
    for (const AccessibleNode& n : editorSlotNodes(canvas, true, 0)) EXPECT_FALSE(n.focused);
    // Pressing a slot's node selects it.
    nodes[0].press();
    EXPECT_EQ(canvas.selectedIndex(), 0);

    const auto dashed = [](const DisplayList& l) {
        return countDrawn(l, [](const DrawCommand& c) { return c.isDashed(); });
    };
    EXPECT_EQ(dashed(list), 0u);
    const Rect b = canvas.bounds();
    // In the bottom-right quarter, which no slot covers.
    canvas.mouseDown({b.minX() + b.width() * 0.6, b.minY() + b.height() * 0.1});
    canvas.mouseDragged({b.minX() + b.width() * 0.9, b.minY() + b.height() * 0.4});
    DisplayList drawing;
    drawEditorCanvas(drawing, canvas);
    EXPECT_EQ(dashed(drawing), 1u) << "the slot being drawn";
    canvas.mouseUp({b.minX() + b.width() * 0.9, b.minY() + b.height() * 0.4});
    DisplayList drawn;
    drawEditorCanvas(drawn, canvas);
    EXPECT_EQ(dashed(drawn), 0u);
    EXPECT_EQ(editorSlotNodes(canvas, false, 0).size(), 3u);
}

// A slot too narrow to hold a window well shows its warning, which the pointer finds there and nowhere else.
TEST(EditorDrawing, ANarrowSlotsWarningIsDrawnAndFoundWhereItLies) {
    EditorWorld w;
    w.open(storedLayout("Narrow", {Rect(0, 0, 0.05, 1), Rect(0.5, 0, 0.5, 1)}));
    SlotCanvas& canvas = *w.editor->canvas();
    ASSERT_TRUE(canvas.isWarned(canvas.slots()[0]));
    ASSERT_FALSE(canvas.isWarned(canvas.slots()[1]));
    DisplayList list;
    drawEditorCanvas(list, canvas);
    std::vector<Rect> warnings;
    for (const DrawCommand& c : list)
        if (c.kind == DrawCommand::Kind::symbol && c.text == "exclamationmark.triangle.fill")
            warnings.push_back(c.rect);
    ASSERT_EQ(warnings.size(), 1u);
    const Rect slot = flippedWithin(canvas.slots()[0], canvas.bounds().maxY());
    EXPECT_TRUE(slot.contains(warnings[0])) << "inside the narrow slot";
    const Point on{warnings[0].midX(), warnings[0].midY()};
    const std::optional<std::string> tip = editorWarningAt(canvas, on);
    ASSERT_TRUE(tip);
    EXPECT_NE(tip->find("tenth"), std::string::npos);
    EXPECT_FALSE(editorWarningAt(canvas, {slot.midX(), slot.maxY() - 10}));
    const Rect wide = flippedWithin(canvas.slots()[1], canvas.bounds().maxY());
    EXPECT_FALSE(editorWarningAt(canvas, {wide.maxX() - 16, wide.minY() + 16}));
}

// The slot menu, silent while the view kept it to itself, is a menu of nodes over the slots: the item the
// arrows reach is the one told focused, each item drawn where its node lies, and taking a node takes the item.
TEST(EditorDrawing, TheSlotMenuIsNodesWhoseFocusFollowsTheArrows) {
    EditorWorld w;
    w.open(storedLayout("Two", {Rect(0, 0, 0.4, 1), Rect(0.5, 0, 0.4, 0.8)}));
    SlotCanvas& canvas = *w.editor->canvas();
    w.key(kTab);
    w.key(kTab);
    ASSERT_EQ(canvas.selectedIndex(), 1);
    DrawnMenu& menu = w.editor->slotMenu();
    EXPECT_EQ(editorCanvasNodes(canvas, menu, false, 0).size(), 2u) << "no menu while it is closed";
    w.key(keycodes::kContextMenu);
    ASSERT_TRUE(menu.isOpen());
    // The focused nodes by role and the start of their names (an item's name ends in its keys).
    const auto focused = [&] {
        std::vector<std::string> names;
        for (const AccessibleNode& n : editorCanvasNodes(canvas, menu, false, 0))
            if (n.focused) names.push_back(n.role + " " + n.name.substr(0, n.name.find("  (")));
        return names;
    };
    std::vector<AccessibleNode> nodes = editorCanvasNodes(canvas, menu, false, 0);
    ASSERT_GT(nodes.size(), 3u);
    EXPECT_EQ(nodes[2].role, "menu");
    EXPECT_EQ(nodes[2].name, "Slot 2");
    EXPECT_EQ(focused(), std::vector<std::string>{"menuItem Move Up"}) << "the slot lets the keyboard go to the menu";
    w.key(kDownArrow);
    EXPECT_EQ(focused(), std::vector<std::string>{"menuItem Delete Slot"});
    w.key(kUpArrow);
    EXPECT_EQ(focused(), std::vector<std::string>{"menuItem Move Up"});

    DisplayList drawn;
    drawEditorSlotMenu(drawn, menu);
    nodes = editorCanvasNodes(canvas, menu, false, 0);
    for (const AccessibleNode& n : nodes) {
        if (n.role != "menuItem") continue;
        SCOPED_TRACE(n.name);
        EXPECT_EQ(countDrawn(drawn,
                             [&](const DrawCommand& c) {
                                 return c.kind == DrawCommand::Kind::text && c.text == n.name &&
                                        n.frame.contains(Point{c.rect.midX(), c.rect.midY()});
                             }),
                  1u);
    }
    const auto moveUp = std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& n) {
        return n.role == "menuItem" && n.name.rfind("Move Up", 0) == 0;
    });
    ASSERT_NE(moveUp, nodes.end());
    const Rect second = canvas.slots()[1];
    moveUp->press();
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(canvas.slots()[0], second) << "Move Up was taken";
    DisplayList closed;
    drawEditorSlotMenu(closed, menu);
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(focused(), std::vector<std::string>{"button Slot 1"}) << "the moved slot has the keyboard back";
}

// The toolbar draws each button where its node lies, dimmed while it cannot act; its nodes name the buttons and
// the count as they stand and take the buttons' actions, and the pointer finds each button at its frame.
TEST(EditorDrawing, TheToolbarDrawsEachButtonWhereItsNodeLiesAndItsNodesAct) {
    EditorWorld w;
    w.open(storedLayout("Two", {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)}));
    const EditorToolbar& toolbar = *w.editor->toolbar();
    const auto drawnTexts = [&](std::optional<EditorButton> pressed = std::nullopt) {
        DisplayList list;
        drawEditorToolbar(list, w.editor->layout(), toolbar, pressed);
        return list;
    };
    const auto titleColour = [](const DisplayList& list, const AccessibleNode& n) -> std::optional<Color> {
        for (const DrawCommand& c : list)
            if ((c.kind == DrawCommand::Kind::text || c.kind == DrawCommand::Kind::symbol) && c.rect == n.frame)
                return c.color;
        return std::nullopt;
    };
    const Color bright = Color::rgba(1, 1, 1), dim = Color::rgba(1, 1, 1, 0.3);
    struct Expected {
        std::string name;
        bool enabled;
    };
    const auto check = [&](const std::vector<Expected>& expected, const std::string& count) {
        const EditorLayout l = w.editor->layout();
        const DisplayList list = drawnTexts();
        const std::vector<AccessibleNode> nodes = editorToolbarNodes(l, toolbar, EditorButton::cancel);
        ASSERT_EQ(nodes.size(), expected.size() + 1);
        EXPECT_EQ(nodes[0].role, "text");
        EXPECT_EQ(nodes[0].name, count);
        for (size_t i = 0; i < expected.size(); ++i) {
            const AccessibleNode& n = nodes[i + 1];
            SCOPED_TRACE(n.name);
            EXPECT_EQ(n.name, expected[i].name);
            EXPECT_EQ(n.enabled, expected[i].enabled);
            EXPECT_EQ(static_cast<bool>(n.press), expected[i].enabled);
            EXPECT_EQ(n.focused, n.name == "Cancel");
            const std::optional<Color> drawn = titleColour(list, n);
            ASSERT_TRUE(drawn) << "nothing drawn at its frame";
            if (n.name == "Undo" || n.name == "Redo")
                EXPECT_EQ(*drawn, expected[i].enabled ? Color::rgba(1, 1, 1, 0.9) : dim);
            else EXPECT_EQ(*drawn, expected[i].enabled ? bright : dim);
            EXPECT_EQ(editorButtonAt(l, {n.frame.midX(), n.frame.midY()}).has_value(), true);
        }
        EXPECT_FALSE(editorButtonAt(l, {l.toolbar.minX() + 2, l.toolbar.minY() + 2}));
    };
    check({{"Undo", false}, {"Redo", false}, {"Clear All", true}, {"Cancel", true}, {"Save Changes", true}},
          "2/12 slots");
    const std::vector<AccessibleNode> nodes = editorToolbarNodes(w.editor->layout(), toolbar, std::nullopt);
    const auto clear =
        std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& n) { return n.name == "Clear All"; });
    ASSERT_NE(clear, nodes.end());
    clear->press();
    EXPECT_TRUE(w.editor->canvas()->slots().empty());
    check({{"Undo", true}, {"Redo", false}, {"Clear All", false}, {"Cancel", true}, {"Save Changes", true}},
          "0/12 slots");
    // A button held down is drawn darker than at rest.
    const Rect save = w.editor->layout().save.frame.insetBy(0.5, 0.5);
    const auto saveFill = [&](const DisplayList& list) {
        for (const DrawCommand& c : list)
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.rect == save) return c.color;
        return Color{};
    };
    EXPECT_NE(saveFill(drawnTexts(EditorButton::save)), saveFill(drawnTexts()));
}

// ------------------------------------------------------------------------------------------ the panel

// The editor's panel as the desktop shows it: its nodes, its display list, and input through the desktop.
struct PanelWorld : EditorWorld {
    std::vector<AccessibleNode> nodes() const { return editor->panel()->accessibleElements(); }
    std::optional<AccessibleNode> node(const std::string& name) const {
        for (const AccessibleNode& n : nodes())
            if (n.name == name) return n;
        return std::nullopt;
    }
    // A click at a point of the panel (its points, top left).
    void click(Point at, uint64_t flags = 0) {
        const Rect p = panelAX();
        desktop.mouse(EventType::leftMouseDown, {p.minX() + at.x, p.minY() + at.y}, flags);
        desktop.mouse(EventType::leftMouseUp, {p.minX() + at.x, p.minY() + at.y}, flags);
        loop.runUntilIdle();
    }
    void clickNode(const std::string& name) {
        const std::optional<AccessibleNode> n = node(name);
        ASSERT_TRUE(n) << name;
        click({n->frame.midX(), n->frame.midY()});
    }
    // Each character as a key that types it.
    void type(const std::string& text) {
        for (const char c : text) {
            desktop.keyEvent(EventType::keyDown, keycodes::kA, 0, false, std::string(1, c));
            desktop.keyEvent(EventType::keyUp, keycodes::kA, 0, false, std::string(1, c));
        }
        loop.runUntilIdle();
    }
    // The edited text the panel draws, with its caret; none while no text is edited.
    std::optional<DrawCommand> editedText() const {
        for (const DrawCommand& c : editor->panel()->content())
            if (c.kind == DrawCommand::Kind::text && c.caret >= 0) return c;
        return std::nullopt;
    }
    std::string focusedName() const {
        for (const AccessibleNode& n : nodes())
            if (n.focused) return n.name;
        return "nothing";
    }
};

// The name field is a node of the panel: a screen reader or a script types into it, replaces its text and
// edits through an input method, and the toolbar's name follows every change; the panel draws the text with
// its caret and the composition underlined while the field has the keyboard.
TEST(EditorPanel, TheNameFieldIsANodeThatTypesAndTheLayoutsNameFollows) {
    PanelWorld w;
    w.open(storedLayout("Desk", {Rect(0, 0, 0.5, 1)}));
    const std::optional<AccessibleNode> field = w.node("Layout name");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->role, "textField");
    EXPECT_EQ(field->value, "Desk");
    EXPECT_FALSE(field->focused) << "the canvas has the keyboard as the editor opens";
    EXPECT_FALSE(w.editedText()) << "no caret drawn while the field does not edit";

    field->typeText(" top");
    EXPECT_EQ(w.editor->currentName(), "Desk top");
    EXPECT_EQ(w.focusedName(), "Layout name");
    EXPECT_TRUE(w.editor->toolbarHasKeyboard());
    ASSERT_TRUE(w.editedText());
    EXPECT_EQ(w.editedText()->text, "Desk top");
    EXPECT_EQ(w.editedText()->caret, 8);

    w.node("Layout name")->setText("机");
    EXPECT_EQ(w.editor->currentName(), "机");
    // Composing: shown underlined at the caret, and the name only takes what is committed.
    w.node("Layout name")->inputMethod("", "つくえ", 9);
    ASSERT_TRUE(w.editedText());
    EXPECT_EQ(w.editedText()->text, "机つくえ");
    EXPECT_EQ(w.editedText()->markedStart, 1);
    EXPECT_EQ(w.editedText()->markedEnd, 4);
    EXPECT_EQ(w.editor->currentName(), "机");
    w.node("Layout name")->inputMethod("机", "", 0);
    EXPECT_EQ(w.editor->currentName(), "机机");
    EXPECT_EQ(w.node("Layout name")->value, "机机");
    EXPECT_EQ(w.node("Layout name")->caret, std::string("机机").size());
    // A composition still open as the keyboard leaves the field is kept.
    w.node("Layout name")->inputMethod("", "い", 3);
    w.click({200, 200});
    EXPECT_EQ(w.editor->currentName(), "机机い");
    EXPECT_FALSE(w.editor->toolbarHasKeyboard()) << "a press on the canvas takes the keyboard back";
    EXPECT_FALSE(w.editedText());
}

// A click in the field gives it the keyboard with the caret where it landed; the keys then type into it,
// but Escape and the editor's keys stay the editor's, Return saves, and Tab goes round the field, the
// buttons that can act and the slots. Space on a button takes it.
TEST(EditorPanel, TheEditorsKeysReachTheNameFieldAndTheButtons) {
    PanelWorld w;
    w.open(storedLayout("Desk", {Rect(0, 0, 0.5, 1)}));
    const Rect box = w.node("Layout name")->frame;
    w.click({box.minX() + 2, box.midY()});
    EXPECT_EQ(w.focusedName(), "Layout name");
    EXPECT_EQ(w.editor->panelContent()->nameField().caret(), 0u) << "the caret where the click landed";
    w.type("My ");
    EXPECT_EQ(w.editor->currentName(), "My Desk");
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u) << "typed keys are not the canvas's";

    // ⌘Z is the editor's undo, not the field's.
    w.click({100, 100});
    ASSERT_EQ(w.editor->canvas()->selectedIndex(), 0);
    w.key(keycodes::kRightArrow);  // a step of the slot to undo
    const auto moved = w.editor->canvas()->slots();
    w.click({box.midX(), box.midY()});
    w.key(kKeyZ, eventflags::kCommand);
    EXPECT_NE(w.editor->canvas()->slots(), moved) << "the slot's step was undone";
    EXPECT_EQ(w.editor->currentName(), "My Desk");

    // Tab's round from the field: the buttons that can act (Redo, not Undo), then the slots; Shift-Tab back.
    std::vector<std::string> round;
    for (int i = 0; i < 5; ++i) {
        w.key(kTab);
        round.push_back(w.focusedName());
    }
    EXPECT_EQ(round, (std::vector<std::string>{"Redo", "Clear All", "Cancel", "Save Changes", "Slot 1"}));
    EXPECT_FALSE(w.editor->toolbarHasKeyboard());
    w.key(kTab, eventflags::kShift);
    EXPECT_EQ(w.focusedName(), "Save Changes");
    w.key(kTab, eventflags::kShift);
    w.key(kTab, eventflags::kShift);
    EXPECT_EQ(w.focusedName(), "Clear All");
    w.key(49);  // Space
    EXPECT_TRUE(w.editor->canvas()->slots().empty());
    EXPECT_EQ(w.editor->currentName(), "My Desk") << "Tab typed nothing into the name";

    // Escape in the field asks whether to discard; Keep Editing leaves the field as it was.
    w.node("Layout name")->press();
    w.dialogs.queueAlertAnswer(1);
    w.key(kEscape);
    ASSERT_EQ(w.dialogs.alerts().size(), 1u);
    EXPECT_TRUE(w.editor->isPresenting());
    w.key(kKeyZ, eventflags::kCommand);
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u) << "⌘Z undid Clear All";
    // Return saves under the typed name.
    w.key(keycodes::kReturn);
    EXPECT_FALSE(w.editor->isPresenting());
    ASSERT_EQ(w.store.all().size(), 1u);
    EXPECT_EQ(w.store.all()[0].name, "My Desk");
}

// A press on a button is taken where it lets go over it, and the button is drawn held meanwhile; a press
// that leaves it takes nothing. The pointer finds a narrow slot's warning by its tooltip.
TEST(EditorPanel, AButtonActsWhereThePressLetsGoOverItAndAWarningHasItsTooltip) {
    PanelWorld w;
    w.open(storedLayout("Narrow", {Rect(0, 0, 0.05, 1), Rect(0.5, 0, 0.5, 1)}));
    const Rect clear = w.node("Clear All")->frame;
    const Rect p = w.panelAX();
    const auto fill = [&] {
        for (const DrawCommand& c : w.editor->panel()->content())
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.rect == clear.insetBy(0.5, 0.5)) return c.color;
        return Color{};
    };
    const Color atRest = fill();
    w.desktop.mouse(EventType::leftMouseDown, {p.minX() + clear.midX(), p.minY() + clear.midY()});
    EXPECT_NE(fill(), atRest) << "held down, it is drawn darker";
    w.desktop.mouse(EventType::leftMouseDragged, {p.minX() + clear.midX(), p.minY() + clear.minY() - 60});
    w.desktop.mouse(EventType::leftMouseUp, {p.minX() + clear.midX(), p.minY() + clear.minY() - 60});
    EXPECT_EQ(w.editor->canvas()->slots().size(), 2u) << "let go elsewhere: nothing taken";
    EXPECT_EQ(fill(), atRest);
    EXPECT_TRUE(w.editor->canvas()->undoStack().empty()) << "the canvas took no part in the press";
    w.clickNode("Clear All");
    EXPECT_TRUE(w.editor->canvas()->slots().empty());

    w.clickNode("Undo");
    ASSERT_EQ(w.editor->canvas()->slots().size(), 2u);
    DisplayList list;
    drawEditorCanvas(list, *w.editor->canvas());
    const auto warning = std::find_if(list.begin(), list.end(), [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::symbol && c.text == "exclamationmark.triangle.fill";
    });
    ASSERT_NE(warning, list.end());
    const std::vector<AccessibleNode> nodes = w.nodes();
    const AccessibleNode* tip = toolTipNodeAt(nodes, {warning->rect.midX(), warning->rect.midY()});
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->help, *editorWarningAt(*w.editor->canvas(), {warning->rect.midX(), warning->rect.midY()}));
    EXPECT_EQ(toolTipNodeAt(nodes, {600, 300}), nullptr) << "none over a slot's body";
}

// The pointer in the name field: a second press of a quick series selects the word under it, a drag from a
// single press selects from where it began; an empty field shows its placeholder.
TEST(EditorPanel, ThePointerSelectsInTheNameFieldAndAnEmptyOneShowsItsPlaceholder) {
    PanelWorld w;
    w.open(storedLayout("Left Right", {Rect(0, 0, 0.5, 1)}));
    const Rect box = w.node("Layout name")->frame;
    const Rect p = w.panelAX();
    const Point start{p.minX() + box.minX() + EditorPanelContent::kNameInset + 1, p.minY() + box.midY()};
    w.desktop.mouse(EventType::leftMouseDown, start, 0, 1);
    w.desktop.mouse(EventType::leftMouseUp, start, 0, 1);
    w.desktop.mouse(EventType::leftMouseDown, start, 0, 2);
    w.desktop.mouse(EventType::leftMouseUp, start, 0, 2);
    EXPECT_EQ(w.editor->panelContent()->nameField().selectedText(), "Left");

    w.desktop.mouse(EventType::leftMouseDown, start, 0, 1);
    w.desktop.mouse(EventType::leftMouseDragged, {p.minX() + box.maxX() - 2, start.y});
    w.desktop.mouse(EventType::leftMouseUp, {p.minX() + box.maxX() - 2, start.y});
    EXPECT_EQ(w.editor->panelContent()->nameField().selectedText(), "Left Right") << "from the click on";
    EXPECT_TRUE(w.editor->canvas()->undoStack().empty()) << "the canvas took no part in the drag";

    w.node("Layout name")->setText("");
    const std::string placeholder = w.editor->layout().placeholder.text;
    ASSERT_FALSE(placeholder.empty());
    const DisplayList& list = w.editor->panel()->content();
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::text && c.text == placeholder && c.caret < 0;
    })) << "the placeholder is drawn";
}

}  // namespace
}  // namespace qv
