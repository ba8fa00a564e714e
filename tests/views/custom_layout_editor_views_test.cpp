// The custom-layout editor's panel on the toolkit: its display list painted in a top-level window, the
// toolbar following the canvas, the controls as the window's accessible nodes reaching the editor, the name
// field's keys, what a screen reader hears, and the example script that draws, names and saves a layout and
// discards a second one.

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "layouts/custom_layout_editor.h"
#include "layouts/custom_layout_editor_drawing.h"
#include "layouts/custom_layout_editor_panel.h"
#include "layouts/custom_layout_store.h"
#include "platform/kit/editing_keys.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/cached_layer.h"
#include "platform/qt/key_mapping.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/sim/host/view_harness.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/sim/sim_services.h"
#include "platform/shared/user_defaults.h"
#include "settings/localization.h"
#include "test_folder.h"
#include "test_paths.h"
#include "platform/sim/fixed_screens.h"
#include "example_run.h"
#include "qt_test_support.h"
#include "reader_log.h"

namespace qv::test {
namespace {

using nlohmann::json;

// An editor opened for a new layout on panels of the X11 host's kind, its panel's window in a harness of the
// screen's size. Keys go through a simulated desktop to the editor's key monitor, as the host's keys do.
struct EditorViewWorld {
    sim::VirtualRunLoop keysLoop;
    sim::SimDesktop desktop{keysLoop};
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    sim::FixedScreens screens{Rect(0, 0, 800, 500)};
    sim::SimDialogs dialogs;
    qt::TopLevelPanelFactory panels{screens};
    std::shared_ptr<CustomLayoutEditorWindow> editor;
    std::unique_ptr<qt::ViewHarness> harness;

    explicit EditorViewWorld(SlotCanvas::Localize localize = nullptr) {
        qtApp();
        harness = std::make_unique<qt::ViewHarness>(qt::ViewHarness::Options{QSize(800, 500), {true, false}, 1.0},
                                                    [this, localize](RunLoop& loop) -> QWidget* {
                                                        CustomLayoutEditorWindow::Services s;
                                                        s.runLoop = &loop;
                                                        s.screens = &screens;
                                                        s.store = &store;
                                                        s.dialogs = &dialogs;
                                                        s.panels = &panels;
                                                        s.monitors = &desktop.appEventMonitors();
                                                        s.localize = localize;
                                                        editor = CustomLayoutEditorWindow::create(s);
                                                        editor->present(std::nullopt, nullptr);
                                                        return window();
                                                    });
        desktop.setOwnKeyWindow(editor->panel()->windowNumber());
    }
    ~EditorViewWorld() {
        editor->close();
        harness->runLoop().runUntilIdle();
    }
    QWidget* window() const {
        auto* panel = dynamic_cast<qt::TopLevelPanel*>(editor->panel());
        return panel ? panel->window() : nullptr;
    }
    EditorPanelContent& content() const { return *editor->panelContent(); }
    // A drag over the canvas, in view points.
    void drag(QPointF from, QPointF to) {
        harness->press(from.x(), from.y());
        for (int i = 1; i <= 4; ++i)
            harness->drag(from.x() + (to.x() - from.x()) * i / 4, from.y() + (to.y() - from.y()) * i / 4);
        harness->release(to.x(), to.y());
    }
    // A key through the desktop to the editor's monitor: what it types, when it types something.
    void key(uint16_t code, uint64_t flags = 0, const std::string& characters = {}) {
        desktop.keyEvent(EventType::keyDown, code, flags, false, characters);
        desktop.keyEvent(EventType::keyUp, code, flags, false, characters);
        QCoreApplication::processEvents();
    }
    void type(const std::string& text) {
        for (const char c : text) key(keycodes::kA, 0, std::string(1, c));
    }
    json control(const std::string& name) {
        std::function<json(const json&)> find = [&](const json& items) -> json {
            for (const json& item : items) {
                if (item.value("name", "") == name) return item;
                if (item.contains("items"))
                    if (json found = find(item["items"]); !found.is_null()) return found;
            }
            return nullptr;
        };
        return find(json::parse(harness->dumpUi().dump()));
    }
    // The window's accessible element of the given role and name.
    QAccessibleInterface* element(QAccessible::Role role, const std::string& name = {}) const {
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(QAccessible::queryAccessibleInterface(window()), all);
        for (QAccessibleInterface* e : all)
            if (e->role() == role && (name.empty() || e->text(QAccessible::Name).toStdString() == name)) return e;
        return nullptr;
    }
};

bool near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// On a real desktop the editor's panel is a top-level window of its own that draws the editor's display list
// and lists its controls, the name field among them, until the editor closes.
TEST(EditorViews, OnTopLevelWindowsTheEditorDrawsItsPanelUntilItCloses) {
    EditorViewWorld w;
    auto* panel = dynamic_cast<qt::TopLevelPanel*>(w.editor->panel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->window()->geometry(), QRect(0, 0, 800, 500));
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_FALSE(panel->content().empty()) << "the panel shows the editor's drawing";
    QAccessibleInterface* field = w.element(QAccessible::EditableText, "Layout name");
    ASSERT_NE(field, nullptr) << "the name field is one of the window's nodes";
    EXPECT_EQ(field->text(QAccessible::Value).toStdString(), w.editor->currentName());
    EXPECT_NE(w.element(QAccessible::Canvas, "Slots"), nullptr);

    w.editor->cancel();
    EXPECT_FALSE(panel->window()->isVisible());
}

TEST(EditorViews, DrawingOnTheCanvasPaintsTheSlotAndTheToolbarFollows) {
    EditorViewWorld w;
    EXPECT_EQ(w.control("0/12 slots")["role"], "staticText");
    EXPECT_EQ(w.control("Clear All")["enabled"], false);
    EXPECT_EQ(w.control("Undo")["enabled"], false);
    const QColor before = w.harness->pixel(300, 250);

    w.drag({100, 100}, {500, 400});
    ASSERT_EQ(w.editor->canvas()->slots().size(), 1u);
    EXPECT_FALSE(w.control("1/12 slots").is_null());
    EXPECT_EQ(w.control("Clear All")["enabled"], true);
    EXPECT_EQ(w.control("Undo")["enabled"], true);
    // Selected: the body is tinted with the accent, a handle sits on the right edge's middle.
    const QColor body = w.harness->pixel(300, 300);
    EXPECT_NE(body.rgb(), before.rgb());
    EXPECT_GT(body.blue(), body.red() + 20) << "accent tint";
    EXPECT_TRUE(near(w.harness->pixel(498.5, 250), Qt::white, 30)) << "the right handle's white centre";
    const auto file = w.harness->savePng(pictureFolder(), "editor-one-slot");
    EXPECT_FALSE(QImage(QString::fromStdString(file.string())).isNull());

    // A collision flash paints the slot red until the virtual clock passes 0.2 s.
    w.editor->canvas()->flashCollision(0);
    EXPECT_GT(w.harness->pixel(300, 300).red(), w.harness->pixel(300, 300).blue());
    w.harness->advance(0.25);
    EXPECT_GT(w.harness->pixel(300, 300).blue(), w.harness->pixel(300, 300).red());
}

// The window painted as the toolkit paints it, at `ratio` device pixels per point.
QImage renderView(QWidget& view, double ratio) {
    QImage image(int(std::ceil(view.width() * ratio)), int(std::ceil(view.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    view.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The slots, badges, handles and warnings come from images kept between frames: the view paints what
// drawing each shape directly paints, at one and two device pixels per point.
TEST(EditorViews, TheCanvasFromKeptImagesMatchesADirectPaint) {
    EditorViewWorld w;
    w.drag({100, 100}, {500, 400});
    w.drag({560, 60}, {600, 460});  // narrow: warned
    ASSERT_EQ(w.editor->canvas()->slots().size(), 2u);
    ASSERT_TRUE(w.editor->canvas()->isWarned(w.editor->canvas()->slots()[1]));
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        renderView(*w.window(), ratio);
        const QImage kept = renderView(*w.window(), ratio);
        qt::DirectLayers direct;
        EXPECT_LE(worstChannelDifference(kept, renderView(*w.window(), ratio)), 4);
    }
}

// Over an opaque host (the desktop window draws the editor over its screens) a glyph's edge is smoothed in
// linear light: the slot numbers and the info label are set on the host's pixels after the canvas's kept
// picture, as a direct paint sets them, not into the picture.
TEST(EditorViews, OverAnOpaqueHostTheCanvasTextsLookAsPaintedDirectly) {
    EditorViewWorld w;
    w.drag({100, 100}, {400, 400});
    w.drag({450, 60}, {780, 300});
    ASSERT_TRUE(w.editor->canvas()->infoLabel());
    const auto overHost = [&](double ratio) {
        QImage image(int(800 * ratio), int(500 * ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(200, 120, 40));
        QPainter p(&image);
        w.window()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        overHost(ratio);
        const QImage kept = overHost(ratio);
        qt::DirectLayers direct;
        EXPECT_LE(worstChannelDifference(kept, overHost(ratio)), 4);
    }
}

// The view shows the toolbar and the hints as the editor laid them out with the text service: every control
// at its frame (a text's box never rounded smaller), the titles as the layout fitted them.
TEST(EditorViews, TheToolbarsControlsSitWhereTheEditorsLayoutPutsThem) {
    EditorViewWorld w;
    const EditorLayout l = w.editor->layout();
    const auto frame = [](const Rect& r) {
        const QRect a = QRectF(r.minX(), r.minY(), r.width(), r.height()).toAlignedRect();
        return json::array({json::array({a.x(), a.y()}), json::array({a.width(), a.height()})});
    };
    const std::pair<const char*, Rect> controls[] = {{"Layout name", l.name},
                                                     {"0/12 slots", l.count.frame},
                                                     {"Clear All", l.clear.frame},
                                                     {"Cancel", l.cancel.frame},
                                                     {"Save Layout", l.save.frame}};
    for (const auto& [name, expected] : controls) {
        const json control = w.control(name);
        ASSERT_FALSE(control.is_null()) << name;
        // In whole points as the window tells them, each edge within a point of the layout's.
        const json& f = control["frame"];
        const double x = f[0][0].get<double>(), y = f[0][1].get<double>();
        EXPECT_NEAR(x, expected.minX(), 1) << name;
        EXPECT_NEAR(y, expected.minY(), 1) << name;
        EXPECT_NEAR(x + f[1][0].get<double>(), expected.maxX(), 1) << name;
        EXPECT_NEAR(y + f[1][1].get<double>(), expected.maxY(), 1) << name;
        EXPECT_FALSE(control.contains("truncated")) << name;
    }
    EXPECT_EQ(l.save.text, "Save Layout");
    ASSERT_FALSE(l.hints.empty());
    const json hints = w.control(w.editor->hintText());
    ASSERT_FALSE(hints.is_null()) << "the hints are read whole";
    // Its frame is the text as drawn: from the first line's corner, as wide as the widest line and as tall
    // as the lines, not as wide as the canvas.
    double widest = 0;
    for (const EditorText& line : l.hints)
        widest = std::max(widest, textMetrics().advance(line.text, EditorLayout::kHintFont));
    const Rect drawn(24, 24, widest, l.hints.back().frame.maxY() - 24);
    EXPECT_EQ(hints["frame"], frame(drawn));
    EXPECT_LT(hints["frame"][1][0].get<double>(), w.editor->canvas()->bounds().width() / 2);
}

TEST(EditorViews, TheToolbarsControlsReachTheEditor) {
    EditorViewWorld w;
    w.drag({100, 100}, {500, 400});
    ASSERT_FALSE(w.harness->pressUi({"Clear All"}));
    EXPECT_TRUE(w.editor->canvas()->slots().empty());
    ASSERT_FALSE(w.harness->pressUi({"Undo"}));
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u);
    ASSERT_FALSE(w.harness->setUi({"Layout name"}, "Desk"));
    EXPECT_EQ(w.editor->currentName(), "Desk");
    ASSERT_FALSE(w.harness->pressUi({"Save Layout"}));
    EXPECT_FALSE(w.editor->isPresenting());
    ASSERT_EQ(w.store.all().size(), 1u);
    EXPECT_EQ(w.store.all()[0].name, "Desk");
}

TEST(EditorViews, AScreenReaderSeesEachSlotAndSelectsItByPressing) {
    EditorViewWorld w;
    w.drag({100, 100}, {300, 400});
    w.drag({500, 100}, {700, 400});
    ASSERT_EQ(w.editor->canvas()->slots().size(), 2u);
    const json canvas = w.control("Slots");
    EXPECT_EQ(canvas["role"], "canvas");
    ASSERT_EQ(canvas["items"].size(), 2u);
    EXPECT_EQ(canvas["items"][1]["name"], "Slot 2");
    EXPECT_EQ(canvas["items"][1]["value"], "25% × 60%  @ 63%, 20%");
    EXPECT_EQ(canvas["items"][1]["frame"], json::parse("[[504,100],[200,300]]")) << "62.5 % rounds up to 63 %";
    ASSERT_FALSE(w.harness->pressUi({"Slots", "Slot 1"}));
    EXPECT_EQ(w.editor->canvas()->selectedIndex(), 0);
    w.editor->canvas()->setSelectedIndex(0);
    w.editor->canvas()->deleteSelectedSlot();
    EXPECT_EQ(w.control("Slots")["items"].size(), 1u) << "the elements follow the list";
}

// A screen reader in another language hears every control of the editor in that language, the slots named
// as their menus' headers; and a script finds them by those names.
TEST(EditorViews, EveryControlIsNamedInTheInterfaceLanguage) {
    const std::map<std::string, std::string> german = {
        {"Slots", "Bereiche"},         {"Toolbar", "Symbolleiste"}, {"Layout name", "Layoutname"},
        {"Undo", "Widerrufen"},        {"Redo", "Wiederholen"},     {"slot.header", "Bereich %lld"},
        {"Clear All", "Alle löschen"}, {"Cancel", "Abbrechen"},     {"Save Layout", "Layout sichern"}};
    EditorViewWorld w([german](std::string_view key, std::string_view english) {
        const auto it = german.find(std::string(key));
        return it == german.end() ? std::string(english) : it->second;
    });
    w.drag({100, 100}, {300, 400});
    w.drag({500, 100}, {700, 400});
    ASSERT_EQ(w.editor->canvas()->slots().size(), 2u);

    const std::pair<const char*, const char*> roles[] = {{"Bereiche", "canvas"},
                                                         {"Symbolleiste", "group"},
                                                         {"Layoutname", "textField"},
                                                         {"Widerrufen", "button"},
                                                         {"Wiederholen", "button"}};
    for (const auto& [name, role] : roles) EXPECT_EQ(w.control(name)["role"], role) << name;
    const json slots = w.control("Bereiche")["items"];
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]["name"], "Bereich 1");
    EXPECT_EQ(slots[1]["name"], "Bereich 2");
    for (const char* english : {"Slots", "Toolbar", "Layout name", "Undo", "Redo", "Slot 1"})
        EXPECT_TRUE(w.control(english).is_null()) << english << " is still named in English";

    ASSERT_FALSE(w.harness->pressUi({"Bereiche", "Bereich 1"}));
    EXPECT_EQ(w.editor->canvas()->selectedIndex(), 0);
    ASSERT_FALSE(w.harness->pressUi({"Widerrufen"}));
    EXPECT_EQ(w.editor->canvas()->slots().size(), 1u);
    ASSERT_FALSE(w.harness->setUi({"Layoutname"}, "Schreibtisch"));
    EXPECT_EQ(w.editor->currentName(), "Schreibtisch");
}

// A new layout takes its default name, and the toolbar its texts, in the interface language of the moment.
TEST(EditorViews, ANewLayoutIsNamedAndShownInTheInterfaceLanguage) {
    for (const AppLanguage language : {AppLanguage::de, AppLanguage::ja}) {
        SCOPED_TRACE(rawValue(language));
        InMemoryUserDefaults defaults;
        sim::SimBundle bundle;
        bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
        sim::SimSystemLanguages system;
        LocalizationManager localization(defaults, bundle, system);
        localization.setLanguage(language);
        EditorViewWorld w(localization.lookup());
        const std::string expected =
            formatIntegers(localization.localizedString("customLayout.defaultName", "Custom Layout %lld"), {1});
        EXPECT_EQ(w.editor->currentName(), expected);
        EXPECT_EQ(expected.find("Custom Layout"), std::string::npos);
        const std::string dump = w.harness->dumpUi().dump();
        for (const char* english : {"Custom Layout", "Undo (", "Redo (", "Layout name", "Save Layout"})
            EXPECT_EQ(dump.find(english), std::string::npos) << english << " in " << dump;
        w.harness->savePng(pictureFolder(), std::string("new-layout-") + rawValue(language));
    }
}

TEST(EditorViews, EscapeInTheNameFieldCancelsInsteadOfEndingTheEdit) {
    EditorViewWorld w;
    w.drag({100, 100}, {500, 400});
    const Rect box = w.editor->layout().name;
    w.harness->click(box.midX(), box.midY());
    ASSERT_EQ(w.content().keyboard(), EditorPanelContent::Keyboard::name) << "a click gives the field the keyboard";
    w.dialogs.queueAlertAnswer(1);
    w.key(keycodes::kEscape);
    ASSERT_EQ(w.dialogs.alerts().size(), 1u) << "the discard question";
    EXPECT_TRUE(w.editor->isPresenting()) << "Keep Editing";
    w.key(keycodes::kZ, eventflags::kCommand);
    EXPECT_TRUE(w.editor->canvas()->slots().empty()) << "Command-Z undoes while the field has the focus";
    w.key(keycodes::kReturn);
    EXPECT_EQ(w.dialogs.alerts().size(), 2u) << "Return saves: no slots";
    EXPECT_EQ(w.dialogs.alerts().back().messageText, "No slots");
}

// On a German keyboard the key marked Z lies where US has Y: Ctrl with it undoes while the name field has
// the keys, and Ctrl with the key marked Y, where US has Z, does not. On a Russian one Ctrl with the key of
// US Z still undoes when the host finds no Latin letter for it. The keys reach the editor's monitor as the
// host turns them into the platform's events.
TEST(EditorViews, CtrlWithTheKeyTheLayoutMarksZUndoesInTheNameField) {
    const std::vector<EditingKey> saved = EditingKeys::desktopKeys();
    qt::installToolkitEditingKeys();
    EditorViewWorld w;
    // A key with Ctrl as the X server sends it: the layout's key, and the place of the key (evdev + 8).
    const auto ctrl = [&](int key, uint16_t place) {
        const QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier,
                              static_cast<quint32>(evdevCodeForKeyCode(place) + 8), 0, 0);
        Event event;
        event.type = EventType::keyDown;
        event.keyCode = qt::keyCodeForKeyEvent(press).value_or(0xFFFF);
        event.flags = qt::eventFlagsForModifiers(press.modifiers());
        event.charactersIgnoringModifiers = qt::charactersIgnoringModifiers(press, event.keyCode);
        event.windowNumber = w.editor->panel()->windowNumber();
        w.desktop.runOwnWindowMonitors(event);
    };
    struct Case {
        const char* layout;
        int key;
        uint16_t place;
        bool undoes;
    };
    const Case cases[] = {
        {"de: the key marked Y", Qt::Key_Y, keycodes::kZ, false},
        {"de: the key marked Z", Qt::Key_Z, keycodes::kY, true},
        {"fr: the key marked W", Qt::Key_W, keycodes::kZ, false},
        {"fr: the key marked Z", Qt::Key_Z, keycodes::kW, true},
        {"ru alone: the key of US Z", 0x42F /* Я */, keycodes::kZ, true},
    };
    double left = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // A new slot beside the others, which an undo takes back.
        w.drag({left, 100}, {left + 100, 300});
        left += 130;
        w.content().focusName(false);
        const size_t before = w.editor->canvas()->slots().size();
        ASSERT_GT(before, 0u);
        ctrl(c.key, c.place);
        EXPECT_EQ(w.editor->canvas()->slots().size(), c.undoes ? before - 1 : before);
        EXPECT_EQ(w.editor->currentName(), w.editor->initialName()) << "the key typed nothing";
    }
    EditingKeys::setDesktopKeys(saved);
}

// A screen reader follows the keyboard through the slots: the slot Tab selects is heard taking the focus
// and is the one element told focused, until Tab goes on past the slots to the name field. A slot drawn,
// clicked, undone, redone or deleted leaves the keyboard on one place, heard once: nothing it passed on the way.
TEST(EditorViews, AScreenReaderHearsEachSlotTheKeyboardReaches) {
    EditorViewWorld w;
    w.drag({100, 100}, {300, 400});
    w.drag({500, 100}, {700, 400});
    SlotCanvas& canvas = *w.editor->canvas();
    ASSERT_EQ(canvas.slots().size(), 2u);
    w.window()->activateWindow();
    QCoreApplication::processEvents();
    canvas.setSelectedIndex(std::nullopt);
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    w.editor->redrawPanel();
    EXPECT_EQ(reader.take(), std::vector<std::string>{"focus elsewhere Slots"})
        << "no slot has the keyboard yet: the canvas has it";

    // Tab as the editor's key monitor hands it on while the canvas has the keyboard.
    const auto tab = [&w](uint64_t flags) {
        return [&w, flags] {
            EXPECT_TRUE(w.editor->tabOnCanvas(flags));
            QCoreApplication::processEvents();
        };
    };
    // A key typed into the name field.
    const auto fieldKey = [&w](uint16_t key, uint64_t flags) {
        return [&w, key, flags] {
            ASSERT_EQ(w.content().keyboard(), EditorPanelContent::Keyboard::name);
            w.key(key, flags);
        };
    };
    // A key typed where the keyboard is (a button of the toolbar).
    const auto focusedKey = [&w](uint16_t key, uint64_t flags) { return [&w, key, flags] { w.key(key, flags); }; };
    const auto clickField = [&w] {
        const Rect box = w.editor->layout().name;
        w.harness->click(box.maxX() - 4, box.midY());
        QCoreApplication::processEvents();
    };
    // A key the editor's key monitor hands the canvas while it has the keyboard.
    const auto canvasKey = [&canvas](uint16_t code, const char* characters) {
        return [&canvas, code, characters] { EXPECT_TRUE(canvas.keyDown(code, characters)); };
    };
    // The pointer on the canvas, in view points: a click, or a drag that draws a slot.
    const auto click = [&w](double x, double y) {
        return [&w, x, y] {
            w.harness->click(x, y);
            QCoreApplication::processEvents();
        };
    };
    const auto draw = [&w](QPointF from, QPointF to) {
        return [&w, from, to] {
            w.drag(from, to);
            QCoreApplication::processEvents();
        };
    };
    const auto toolbar = [&w](std::function<void()> EditorToolbar::*button) {
        return [&w, button] { (w.editor->toolbar()->*button)(); };
    };
    const auto focusedSlots = [&w] {
        std::vector<std::string> names;
        QAccessibleInterface* slots = w.element(QAccessible::Canvas);
        for (int i = 0; slots && i < slots->childCount(); ++i)
            if (slots->child(i)->state().focused)
                names.push_back(slots->child(i)->text(QAccessible::Name).toStdString());
        return names;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> heard;
        std::vector<std::string> focused;
    };
    const std::string nameLength = std::to_string(w.editor->currentName().size());
    const Step steps[] = {
        {"Tab: the first slot", tab(0), {"focus elsewhere Slot 1"}, {"Slot 1"}},
        {"Tab: the second slot", tab(0), {"focus elsewhere Slot 2"}, {"Slot 2"}},
        {"Shift-Tab: back to the first", tab(eventflags::kShift), {"focus elsewhere Slot 1"}, {"Slot 1"}},
        {"a click selects the second", [&] { canvas.setSelectedIndex(1); }, {"focus elsewhere Slot 2"}, {"Slot 2"}},
        // Its name selected to be typed over; the canvas the keyboard leaves is never heard taking it back.
        {"Tab past the last slot: the name field", tab(0), {"focus Layout name", "select 0-" + nameLength}, {}},
        // From the field the keyboard goes straight to a slot: nothing else is heard taking it on the way, the
        // field heard letting it go.
        {"Shift-Tab from the name field: the last slot",
         fieldKey(keycodes::kTab, eventflags::kShift),
         {"unfocused", "focus elsewhere Slot 2"},
         {"Slot 2"}},
        {"Tab past the last slot again", tab(0), {"focus Layout name"}, {}},
        // On from the field through the toolbar's buttons that act, and past the last one to the first slot.
        {"Tab from the name field: the first button",
         fieldKey(keycodes::kTab, 0),
         {"unfocused", "focus elsewhere Undo"},
         {}},
        {"Tab: the next button", focusedKey(keycodes::kTab, 0), {"focus elsewhere Clear All"}, {}},
        {"Tab: the next button", focusedKey(keycodes::kTab, 0), {"focus elsewhere Cancel"}, {}},
        {"Tab: the last button", focusedKey(keycodes::kTab, 0), {"focus elsewhere Save Layout"}, {}},
        {"Tab past the toolbar: the first slot", focusedKey(keycodes::kTab, 0), {"focus elsewhere Slot 1"}, {"Slot 1"}},
        // The field taken by the pointer while a slot is selected, the caret where the click landed: Shift-Tab
        // goes to the last slot, heard alone.
        {"the field clicked", clickField, {"focus Layout name", "select " + nameLength + "-" + nameLength}, {}},
        {"Shift-Tab past the selected slot to the last",
         fieldKey(keycodes::kTab, eventflags::kShift),
         {"unfocused", "focus elsewhere Slot 2"},
         {"Slot 2"}},
        // Each way a slot comes, goes or is taken: the keyboard's place where the change leaves it, heard once.
        // The press that starts a new slot lets the selected one go, but the canvas it is drawn on is not heard
        // in between.
        {"a third slot drawn: heard alone", draw({320, 20}, {480, 90}), {"focus elsewhere Slot 3"}, {"Slot 3"}},
        {"Undo takes it away: the keyboard is on the canvas",
         toolbar(&EditorToolbar::onUndo),
         {"focus elsewhere Slots"},
         {}},
        {"Redo brings it back unselected: the keyboard stays, told the new count",
         toolbar(&EditorToolbar::onRedo),
         {"focus elsewhere Slots"},
         {}},
        {"a click on it", click(400, 55), {"focus elsewhere Slot 3"}, {"Slot 3"}},
        {"Delete takes it away: the canvas", canvasKey(SlotCanvas::kDeleteKey, ""), {"focus elsewhere Slots"}, {}},
        {"a slot drawn from the bare canvas", draw({320, 20}, {480, 90}), {"focus elsewhere Slot 3"}, {"Slot 3"}},
        {"a press on the first slot", click(150, 150), {"focus elsewhere Slot 1"}, {"Slot 1"}},
        {"] moves it on: heard by its new number",
         canvasKey(keycodes::kRightBracket, "]"),
         {"focus elsewhere Slot 2"},
         {"Slot 2"}},
        {"a click on the bare canvas lets it go", click(760, 450), {"focus elsewhere Slots"}, {}},
        // From the name field the pointer takes the keyboard back to the canvas: the window it passes through is
        // not heard, only where the press leaves it.
        {"the field clicked", clickField, {"focus Layout name"}, {}},
        {"a slot drawn from the name field",
         draw({20, 100}, {90, 400}),
         {"unfocused", "focus elsewhere Slot 4"},
         {"Slot 4"}},
        {"the field clicked", clickField, {"focus Layout name"}, {}},
        {"a click on a slot from the name field", click(600, 200), {"unfocused", "focus elsewhere Slot 1"}, {"Slot 1"}},
        {"the field clicked", clickField, {"focus Layout name"}, {}},
        {"a click on the bare canvas from the name field", click(760, 450), {"unfocused", "focus elsewhere Slots"}, {}},
        {"Tab: the first slot", tab(0), {"focus elsewhere Slot 1"}, {"Slot 1"}},
        {"Clear All: the canvas", toolbar(&EditorToolbar::onClear), {"focus elsewhere Slots"}, {}},
        {"Undo brings them back, none selected: the canvas told the new count",
         toolbar(&EditorToolbar::onUndo),
         {"focus elsewhere Slots"},
         {}},
    };
    // Where the keyboard goes; a slot's selection, which comes and goes with it, is heard besides.
    const auto focusHeard = [&reader] {
        std::vector<std::string> lines;
        for (std::string& line : reader.take())
            if (line.rfind("selected ", 0) != 0) lines.push_back(std::move(line));
        return lines;
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(focusHeard(), step.heard) << step.what;
        EXPECT_EQ(focusedSlots(), step.focused) << step.what;
    }
}

// The slot menu opened from the keyboard has it: each item the arrows reach is heard and is the one element of
// the canvas told focused, and the slot is heard taking the keyboard back as the menu closes.
TEST(EditorViews, AScreenReaderHearsEachItemOfTheSlotMenuTheArrowsReach) {
    EditorViewWorld w;
    w.drag({100, 100}, {300, 400});
    w.drag({500, 100}, {700, 400});
    SlotCanvas& canvas = *w.editor->canvas();
    ASSERT_EQ(canvas.slots().size(), 2u);
    w.window()->activateWindow();
    QCoreApplication::processEvents();
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    canvas.setSelectedIndex(1);
    w.editor->redrawPanel();
    QCoreApplication::processEvents();
    (void)reader.take();

    DrawnMenu& menu = w.editor->slotMenu();
    const auto highlighted = [&menu] {
        const auto& h = menu.highlighted();
        return h ? menu.items()[h->front()].title : std::string("(none)");
    };
    const auto focused = [&w] {
        std::vector<std::string> names;
        QAccessibleInterface* canvas = w.element(QAccessible::Canvas);
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(canvas, all);
        for (QAccessibleInterface* e : all)
            if (e->state().focused) names.push_back(e->text(QAccessible::Name).toStdString());
        return names;
    };
    // Where the keyboard goes; a slot's selection is heard besides.
    const auto focusHeard = [&reader] {
        std::vector<std::string> lines;
        for (std::string& line : reader.take())
            if (line.rfind("selected ", 0) != 0) lines.push_back(std::move(line));
        return lines;
    };
    const auto menuKey = [&w](uint16_t code) { return [&w, code] { w.desktop.pressKey(code, 0); }; };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string item;  // the highlighted item's title it starts with, or the slot the keyboard is on
    };
    const Step steps[] = {
        {"Shift-F10 opens the menu on its first item that can be taken",
         [&canvas] { EXPECT_TRUE(canvas.keyDown(keycodes::kF10, "", eventflags::kShift)); }, "Move Up"},
        {"Down: past the disabled item and the separator", menuKey(keycodes::kDownArrow), "Delete Slot"},
        {"Up: back", menuKey(keycodes::kUpArrow), "Move Up"},
        {"Escape closes it: the slot has the keyboard again", menuKey(keycodes::kEscape), "Slot 2"},
    };
    for (const Step& step : steps) {
        step.act();
        QCoreApplication::processEvents();
        const std::string now =
            menu.isOpen() ? highlighted() : canvas.slotName(static_cast<int64_t>(canvas.validSelection().value_or(0)));
        EXPECT_EQ(now.rfind(step.item, 0), 0u) << step.what << ": " << now;
        EXPECT_EQ(focusHeard(), std::vector<std::string>{"focus elsewhere " + now}) << step.what;
        EXPECT_EQ(focused(), std::vector<std::string>{now}) << step.what;
    }
    EXPECT_EQ(canvas.slots().size(), 2u) << "nothing was taken";
}

// A layout made without the pointer, as a screen reader hears it: N adds a slot where there is room, the
// arrows move it and Shift-arrows resize it, each change heard as the slot with its new size and place; the
// canvas, heard when the keyboard is back on it (a delete, an undo, a redo), says the count and the keys.
TEST(EditorViews, ASlotIsAddedMovedAndResizedByKeysAndEachChangeIsHeard) {
    EditorViewWorld w;
    SlotCanvas& canvas = *w.editor->canvas();
    w.window()->activateWindow();
    QCoreApplication::processEvents();
    // The keyboard on the canvas, from the name field a new layout opens with.
    w.harness->click(760, 450);
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.editor->toolbarHasKeyboard());
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    w.editor->redrawPanel();
    (void)reader.take();
    QAccessibleInterface* slots = w.element(QAccessible::Canvas);
    ASSERT_TRUE(slots);
    EXPECT_EQ(slots->text(QAccessible::Description).toStdString().rfind("0/12 slots. N adds a slot", 0), 0u)
        << slots->text(QAccessible::Description).toStdString();

    // What the focused slot says of itself: its name and value, else the canvas's description.
    const auto told = [&w] {
        QAccessibleInterface* canvasElement = w.element(QAccessible::Canvas);
        for (int i = 0; i < canvasElement->childCount(); ++i)
            if (QAccessibleInterface* e = canvasElement->child(i); e->state().focused)
                return e->text(QAccessible::Name).toStdString() + ": " + e->text(QAccessible::Value).toStdString();
        return canvasElement->text(QAccessible::Description).toStdString().substr(0, 11);
    };
    const auto key = [&canvas](uint16_t code, const char* characters, uint64_t flags = 0) {
        return [&canvas, code, characters, flags] { EXPECT_TRUE(canvas.keyDown(code, characters, flags)); };
    };
    const auto toolbar = [&w](std::function<void()> EditorToolbar::*button) {
        return [&w, button] { (w.editor->toolbar()->*button)(); };
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> heard;
        std::string told;
    };
    const Step steps[] = {
        {"N adds a slot at the top left", key(0, "n"), {"focus elsewhere Slot 1"}, "Slot 1: 25% × 50%  @ 0%, 0%"},
        {"→ moves it", key(SlotCanvas::kRightArrow, ""), {"focus elsewhere Slot 1"}, "Slot 1: 25% × 50%  @ 1%, 0%"},
        {"Shift-→ widens it",
         key(SlotCanvas::kRightArrow, "", eventflags::kShift),
         {"focus elsewhere Slot 1"},
         "Slot 1: 26% × 50%  @ 1%, 0%"},
        {"↓ moves it down", key(SlotCanvas::kDownArrow, ""), {"focus elsewhere Slot 1"}, "Slot 1: 26% × 50%  @ 1%, 1%"},
        {"N adds a second beside it", key(0, "n"), {"focus elsewhere Slot 2"}, "Slot 2: 25% × 50%  @ 30%, 0%"},
        {"Delete: the canvas, with the count",
         key(SlotCanvas::kDeleteKey, ""),
         {"focus elsewhere Slots"},
         "1/12 slots."},
        {"Undo: the canvas again, with the count",
         toolbar(&EditorToolbar::onUndo),
         {"focus elsewhere Slots"},
         "2/12 slots."},
        {"Redo: and again", toolbar(&EditorToolbar::onRedo), {"focus elsewhere Slots"}, "1/12 slots."},
    };
    const auto focusHeard = [&reader] {
        std::vector<std::string> lines;
        for (std::string& line : reader.take())
            if (line.rfind("selected ", 0) != 0) lines.push_back(std::move(line));
        return lines;
    };
    for (const Step& step : steps) {
        step.act();
        QCoreApplication::processEvents();
        EXPECT_EQ(focusHeard(), step.heard) << step.what;
        EXPECT_EQ(told(), step.told) << step.what;
    }
}

TEST(EditorViews, ANameIsSavedAsTypedHoweverLong) {
    // Past the 32,767 characters at which a line field would stop taking text by default.
    for (const int length : {32767, 32768, 100000}) {
        SCOPED_TRACE(length);
        EditorViewWorld w;
        w.drag({100, 100}, {500, 400});
        const std::string typed = std::string(static_cast<size_t>(length - 1), 'n') + "!";
        QAccessibleInterface* access = w.element(QAccessible::EditableText, "Layout name");
        ASSERT_TRUE(access);
        ASSERT_TRUE(qt::setPanelNodeText(access, typed));
        EXPECT_EQ(w.content().nameField().text().size(), static_cast<size_t>(length));
        EXPECT_EQ(w.editor->toolbar()->name, typed);
        w.key(keycodes::kReturn);
        ASSERT_EQ(w.store.all().size(), 1u);
        EXPECT_EQ(w.store.all()[0].name, typed);
    }
}

TEST(EditorViews, TheExampleSavesThreeSlotsAndDiscardsTheSecondOpening) {
    const ExampleRun run = runExample("views-custom-layout-editor.json");
    ASSERT_EQ(run.status, app::kScriptOk) << run.err;
    const std::vector<json>& lines = run.lines;
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["status"]["layoutEditor"]["slots"], 3);
    EXPECT_EQ(lines[0]["status"]["layoutEditor"]["name"], "Three Panes");
    EXPECT_EQ(lines[1]["ui"][0]["window"], "Custom Layout Editor");
    const json& stored = lines[2]["defaults"]["customLayouts.v1"];
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["name"], "Three Panes");
    EXPECT_EQ(stored[0]["slots"].size(), 3u);
    EXPECT_EQ(lines[3]["status"]["lastAlert"]["message"], "Discard changes?");
    EXPECT_EQ(lines[3]["status"]["layoutEditor"]["unsavedChanges"], true) << "Keep Editing kept the editor";
    EXPECT_FALSE(lines[4]["status"].contains("layoutEditor")) << "Discard closed the editor";
    EXPECT_EQ(lines[5]["defaults"]["customLayouts.v1"], stored) << "the store is as it was";
    QImage shot = run.shot("views-custom-layout-editor.png");
    ASSERT_FALSE(shot.isNull());
}

// The element with `role` (any, when empty) named `name` anywhere in a dump's items.
const json* findNamed(const json& items, const std::string& name, const std::string& role) {
    for (const json& i : items) {
        if ((role.empty() || i.value("role", "") == role) && i.value("name", "") == name) return &i;
        if (i.contains("items"))
            if (const json* inner = findNamed(i["items"], name, role)) return inner;
    }
    return nullptr;
}
const json* findMenu(const json& items, const std::string& name) { return findNamed(items, name, "menu"); }
const json* findItem(const json& items, const std::string& name) { return findNamed(items, name, ""); }

TEST(EditorViews, ASlotsMenuIsTheProgramsOwnMenuInTheDumpThePictureAndTheLastMenu) {
    const ExampleRun run = runExample("views-editor-slot-menu.json");
    ASSERT_EQ(run.status, app::kScriptOk) << run.err;
    const std::vector<json>& lines = run.lines;
    ASSERT_EQ(lines.size(), 8u);
    const json& editor = lines[0]["ui"][0];
    EXPECT_EQ(editor["window"], "Custom Layout Editor");
    const json* menu = findMenu(editor["items"], "Slot 1");
    ASSERT_TRUE(menu) << editor;
    std::vector<std::string> names;
    for (const json& item : (*menu)["items"]) names.push_back(item["name"]);
    EXPECT_NE(std::find(names.begin(), names.end(), "Delete Slot"), names.end());
    // Over the slot that was clicked, where the pointer was.
    const json& f = (*menu)["frame"];
    EXPECT_NEAR(f[0][0].get<double>(), 300, 1);
    EXPECT_NEAR(f[0][1].get<double>(), 500, 1);
    // The picture shows the menu's dark face where the canvas shows the slot's lighter fill.
    const QImage shot = run.shot("editor-slot-menu.png");
    ASSERT_FALSE(shot.isNull());
    const QRgb inMenu = shot.pixel(12 + f[0][0].get<int>() + 40, 12 + f[0][1].get<int>() + f[1][1].get<int>() - 3);
    const QRgb beside = shot.pixel(12 + f[0][0].get<int>() - 20, 12 + f[0][1].get<int>() + 20);
    EXPECT_NE(inMenu, beside);
    const json& last = lines[1]["status"]["lastMenu"];
    ASSERT_TRUE(last.is_array());
    EXPECT_EQ(last[0]["title"], "Slot 1");
    EXPECT_EQ(last.back()["title"], "Delete Slot");
    // Escape closed the menu alone.
    EXPECT_FALSE(findMenu(lines[2]["ui"][0]["items"], "Slot 1"));
    EXPECT_EQ(lines[3]["status"]["layoutEditor"]["slots"], 2);
    // Taken from the menu opened again.
    EXPECT_EQ(lines[4]["status"]["layoutEditor"]["slots"], 1);

    // From the keyboard: the menu of the slot Tab reached, hanging from its number badge, its first item
    // that can be taken highlighted in the picture.
    const json* slotsAfter = findItem(lines[5]["ui"][0]["items"], "Slots");
    ASSERT_TRUE(slotsAfter);
    // The slots, and over them the open menu.
    ASSERT_EQ((*slotsAfter)["items"].size(), 3u);
    EXPECT_EQ((*slotsAfter)["items"][2]["role"], "menu");
    const json& second = (*slotsAfter)["items"][1];
    EXPECT_EQ(second["name"], "Slot 2");
    const json* keyed = findMenu(lines[5]["ui"][0]["items"], "Slot 2");
    ASSERT_TRUE(keyed) << lines[5];
    const json& kf = (*keyed)["frame"];
    const double slotLeft = second["frame"][0][0].get<double>(), slotTop = second["frame"][0][1].get<double>();
    // The badge's square is 28 pt, 22 pt in from the slot's top-left corner (inside its 1.5-pt inset).
    EXPECT_NEAR(kf[0][0].get<double>(), slotLeft + 1.5 + 22 - 14, 1);
    EXPECT_NEAR(kf[0][1].get<double>(), slotTop + 1.5 + 22 + 14 + DrawnMenu::kControlGap, 1);
    const json* moveUp = nullptr;
    for (const json& item : (*keyed)["items"])
        if (item["name"].get<std::string>().rfind("Move Up", 0) == 0) moveUp = &item;
    ASSERT_TRUE(moveUp);
    const QImage keyboard = run.shot("editor-slot-menu-keyboard.png");
    ASSERT_FALSE(keyboard.isNull());
    const json& mf = (*moveUp)["frame"];
    const QColor lit = keyboard.pixelColor(12 + mf[0][0].get<int>() + 12, 12 + mf[0][1].get<int>() + 3);
    EXPECT_GT(lit.blue() - lit.red(), 100) << "Move Up drawn highlighted in the accent";
    // Escape closed it alone; the Menu key opened it again for the same slot.
    EXPECT_FALSE(findMenu(lines[6]["ui"][0]["items"], "Slot 2"));
    EXPECT_EQ(lines[6]["ui"][0]["window"], "Custom Layout Editor");
    EXPECT_EQ(lines[7]["status"]["lastMenu"][0]["title"], "Slot 2");
    EXPECT_EQ(lines[7]["status"]["layoutEditor"]["slots"], 2);
}

}  // namespace
}  // namespace qv::test
