// The one way a view that draws itself shows its controls to a screen reader and to scripts: its node list
// as the accessible children of its widget. An element belongs to its node's identity across frames, an
// element whose node is gone is released, the elements alive stay as many as the nodes however many frames
// pass, and a control found by a path of names takes the press the moment after.

#include <QAccessible>
#include <QCoreApplication>
#include <QWidget>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/keyboard_layout.h"
#include "platform/kit/text_field.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_test_support.h"
#include "reader_log.h"

namespace qv::test {
namespace {

AccessibleNode node(std::string role, std::string name, Rect frame, int parent = -1, std::string key = {}) {
    AccessibleNode n;
    n.role = std::move(role);
    n.name = std::move(name);
    n.frame = frame;
    n.parent = parent;
    n.key = std::move(key);
    return n;
}

// A field node of a text field's model, as a panel that draws the field lists it.
AccessibleNode fieldNode(std::string name, const TextField& field, bool focused) {
    AccessibleNode n = node("textField", std::move(name), Rect(10, 10, 200, 24));
    n.value = field.text();
    n.focused = focused;
    n.caret = field.caret();
    n.anchor = field.anchor();
    return n;
}

PanelStyle titled(std::string title) {
    PanelStyle style;
    style.title = std::move(title);
    return style;
}

// A panel of the X11 host's kind (a window of its own) and the model of a text field it draws, as the
// settings panel draws a name field.
struct DrawnFieldPanel {
    struct App {
        App() { qtApp(); }
    } app;
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    qt::TopLevelPanelFactory panels{desktop.screens()};
    std::unique_ptr<Panel> panel = panels.makePanel(titled("Quorvane Settings"));
    TextField field;
    bool focused = false;
    // On the screen, where a screen reader is told of what it shows.
    DrawnFieldPanel() { panel->orderFront(); }
};

// A widget whose nodes the test changes between queries, as a view's frames change them.
struct NodesView {
    // The application before any widget.
    struct App {
        App() { qtApp(); }
    } app;
    std::vector<AccessibleNode> nodes;
    int listings = 0;
    QWidget widget;
    qt::AccessibleNodeTree tree{&widget, [this] {
                                    ++listings;
                                    return nodes;
                                }};
    NodesView() {
        widget.setAccessibleName(QStringLiteral("View"));
        widget.resize(400, 300);
    }
    QAccessibleInterface* root() { return QAccessible::queryAccessibleInterface(&widget); }
    QAccessibleInterface* find(const std::string& name) {
        const qt::PathMatch m = qt::findByPath({root()}, {name});
        return m.failed ? nullptr : m.elements.front();
    }
    // Control back in the event loop: what the last queries dropped is released.
    static void turn() { QCoreApplication::sendPostedEvents(); }
};

TEST(AccessibleNodes, AControlKeepsItsElementWhileItsValueFrameAndOrderChange) {
    NodesView v;
    v.nodes = {node("group", "Bar", Rect(0, 0, 400, 40)), node("slider", "Volume", Rect(10, 5, 100, 20), 0),
               node("button", "Play", Rect(120, 5, 40, 20), 0, "play")};
    v.nodes[1].value = "10";
    QAccessibleInterface* volume = v.find("Volume");
    QAccessibleInterface* play = v.find("Play");
    ASSERT_TRUE(volume && play);
    const QAccessible::Id volumeId = QAccessible::uniqueId(volume);

    // The next frame: the value and the frames move, a keyed control is renamed, and a new control comes first.
    v.nodes[1].value = "55";
    v.nodes[1].frame = Rect(30, 5, 100, 20);
    v.nodes[2].name = "Pause";
    v.nodes.insert(v.nodes.begin(), node("text", "Now playing", Rect(0, 50, 200, 20)));
    v.nodes[2].parent = v.nodes[3].parent = 1;
    v.turn();
    EXPECT_EQ(v.find("Volume"), volume) << "the same element, by its place";
    EXPECT_EQ(v.find("Pause"), play) << "the same element, by its key";
    EXPECT_EQ(QAccessible::accessibleInterface(volumeId), volume);
    EXPECT_EQ(volume->text(QAccessible::Value), QStringLiteral("55"));
    EXPECT_EQ(volume->rect().topLeft(), v.widget.mapToGlobal(QPoint(30, 5)));
    EXPECT_EQ(volume->parent(), v.find("Bar"));
    EXPECT_EQ(play->text(QAccessible::Name), QStringLiteral("Pause"));
}

// A screen reader reads a button's name and role, then its description: a shortcut chip's combination is
// said there (its value reaches no reader on a button), before any help; a field's text and a slider's
// number are read as what they are, not again; nor is a tooltip that only repeats the name.
TEST(AccessibleNodes, AButtonsValueIsSaidInItsDescription) {
    NodesView v;
    v.nodes = {node("button", "Record Shortcut", Rect(10, 5, 100, 20), -1, "chip"),
               node("button", "Record Shortcut", Rect(10, 30, 100, 20), -1, "held"),
               node("slider", "Volume", Rect(10, 55, 100, 20), -1, "volume"),
               node("button", "Close", Rect(10, 80, 40, 20)),
               node("checkBox", "Shift", Rect(10, 105, 40, 20), -1, "shift")};
    v.nodes[0].value = "Strg+Alt+Links";
    v.nodes[1].value = "Strg+Alt+T — Reserved";
    v.nodes[1].help = "Another program holds it.";
    v.nodes[2].value = "55";
    v.nodes[2].setNumber = [](double) {};
    v.nodes[3].help = "Close";
    v.nodes[4].context = "Snapping";
    v.nodes[4].help = "Shift";
    v.turn();
    QAccessibleInterface* root = v.root();
    ASSERT_EQ(root->childCount(), 5);
    struct Case {
        int child;
        QString description;
    } const cases[] = {
        {0, QStringLiteral("Strg+Alt+Links")},
        {1, QStringLiteral("Strg+Alt+T — Reserved. Another program holds it.")},
        {2, QString()},
        {3, QString()},
        {4, QStringLiteral("Snapping")},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* e = root->child(c.child);
        ASSERT_NE(e, nullptr) << c.child;
        EXPECT_EQ(e->text(QAccessible::Description), c.description) << c.child;
    }
    EXPECT_EQ(root->child(0)->text(QAccessible::Name), QStringLiteral("Record Shortcut"))
        << "the name scripts find stays";
}

TEST(AccessibleNodes, TwinsStayApartAndAVanishedNodesElementIsReleased) {
    NodesView v;
    v.nodes = {node("button", "Remove", Rect(0, 0, 40, 20)), node("button", "Remove", Rect(0, 30, 40, 20)),
               node("button", "Toast", Rect(0, 60, 40, 20))};
    QAccessibleInterface* root = v.root();
    ASSERT_EQ(root->childCount(), 3);
    QAccessibleInterface* first = root->child(0);
    QAccessibleInterface* second = root->child(1);
    EXPECT_NE(first, second);
    const QAccessible::Id toast = QAccessible::uniqueId(v.find("Toast"));

    v.nodes.pop_back();
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0), first);
    EXPECT_EQ(root->child(1), second);
    // Until control is back in the event loop the dropped element is still there, answering nothing.
    QAccessibleInterface* gone = QAccessible::accessibleInterface(toast);
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->isValid());
    EXPECT_TRUE(gone->state().invisible);
    EXPECT_EQ(gone->actionInterface(), nullptr);
    v.turn();
    EXPECT_EQ(QAccessible::accessibleInterface(toast), nullptr) << "released";
    EXPECT_EQ(v.tree.interfaceCount(), 2u);
}

TEST(AccessibleNodes, ManyFramesKeepAsManyElementsAsTheNodesListed) {
    NodesView v;
    for (int frame = 0; frame < 200; ++frame) {
        // Every frame moves the controls and changes a value; a transient control comes and goes with a
        // new name each time, as a count-down does.
        v.nodes = {node("group", "List", Rect(0, frame % 7, 400, 200))};
        for (int row = 0; row < 5; ++row) {
            v.nodes.push_back(node("row", "Row " + std::to_string(row), Rect(0, 20.0 * row + frame % 3, 400, 20), 0));
            v.nodes.back().value = std::to_string(frame);
        }
        if (frame % 2 == 0)
            v.nodes.push_back(node("text", "Closing in " + std::to_string(frame), Rect(0, 180, 100, 20)));
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(v.root(), all);
        ASSERT_EQ(all.size(), v.nodes.size());
        v.turn();
        EXPECT_LE(v.tree.interfaceCount(), v.nodes.size()) << "frame " << frame;
    }
}

TEST(AccessibleNodes, AControlFoundByItsPathTakesThePressAndTheValue) {
    NodesView v;
    int plays = 0;
    double volume = 0;
    v.nodes = {node("group", "Player", Rect(0, 0, 400, 40)), node("button", "Play", Rect(10, 5, 40, 20), 0, "play"),
               node("slider", "Volume", Rect(60, 5, 100, 20), 0), node("button", "Stop", Rect(170, 5, 40, 20), 0)};
    // The press changes the list, as a play button that becomes a pause button and shows a time does.
    v.nodes[1].press = [&] {
        ++plays;
        v.nodes[1].name = "Pause";
        v.nodes.push_back(node("text", "0:01", Rect(220, 5, 40, 20), 0));
    };
    v.nodes[2].setNumber = [&](double value) { volume = value; };
    v.nodes[3].enabled = false;
    v.nodes[3].press = [&] { ADD_FAILURE() << "a disabled control took a press"; };

    const qt::PathMatch play = qt::findByPath({v.root()}, {"Player", "Play"});
    ASSERT_FALSE(play.failed);
    EXPECT_EQ(qt::pressElement(play.elements.front()), std::nullopt);
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(v.find("Pause"), play.elements.front()) << "the pressed control keeps its element";
    EXPECT_NE(v.find("0:01"), nullptr);

    const qt::PathMatch slider = qt::findByPath({v.root()}, {"Player", "Volume"});
    ASSERT_FALSE(slider.failed);
    EXPECT_EQ(qt::setElementValue(slider.elements.front(), 0.75), std::nullopt);
    EXPECT_DOUBLE_EQ(volume, 0.75);

    QAccessibleInterface* stop = v.find("Stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(qt::pressElement(stop), std::optional<std::string>("is disabled"));
    // Nor does a screen reader's own press get round it.
    ASSERT_NE(stop->actionInterface(), nullptr);
    stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// A screen reader told of a change asks dozens of questions about it, each starting from the root: it reads
// the nodes of the last announcement, listed once, until its own press changes the view. Without a reader
// (scripts' `ui` steps), every query lists the view as it is now.
TEST(AccessibleNodes, AScreenReadersQuestionsReadTheNodesItWasLastToldOf) {
    NodesView v;
    v.nodes = {node("group", "Player", Rect(0, 0, 400, 40)), node("button", "Play", Rect(10, 5, 40, 20), 0, "play"),
               node("button", "Stop", Rect(60, 5, 40, 20), 0)};
    v.nodes[1].press = [&] { v.nodes[1].name = "Pause"; };
    // The questions a reader asks of a control the focus came to: its place among its siblings, its
    // parent's, the root's children.
    const auto ask = [&](const std::string& name) {
        QAccessibleInterface* found = v.find(name);
        if (!found) return found;
        QAccessibleInterface* parent = found->parent();
        EXPECT_GE(parent->indexOfChild(found), 0);
        EXPECT_GE(v.root()->indexOfChild(parent), 0);
        for (int i = 0; i < v.root()->childCount(); ++i) EXPECT_NE(v.root()->child(i), nullptr);
        return found;
    };

    ASSERT_NE(ask("Play"), nullptr);
    v.nodes[2].name = "Rewind";
    const int before = v.listings;
    EXPECT_NE(ask("Rewind"), nullptr) << "without a reader the view is read as it is now";
    EXPECT_GT(v.listings, before + 3) << "each query lists the view";

    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    v.tree.announceChanges();
    const int announced = v.listings;
    QAccessibleInterface* play = ask("Play");
    ASSERT_NE(play, nullptr);
    EXPECT_NE(ask("Rewind"), nullptr);
    EXPECT_EQ(v.listings, announced) << "the questions about what the reader was told list nothing";

    // A change the view has not announced yet is not half told.
    v.nodes[2].name = "Eject";
    EXPECT_NE(ask("Rewind"), nullptr);
    EXPECT_EQ(ask("Eject"), nullptr);
    v.tree.announceChanges();
    EXPECT_NE(ask("Eject"), nullptr) << "the announcement lists the change";

    // The reader's own press changes the view: what it asks next is read anew, by the same element.
    ASSERT_NE(play->actionInterface(), nullptr);
    play->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(ask("Pause"), play);
    const int afterPress = v.listings;
    EXPECT_NE(ask("Pause"), nullptr);
    EXPECT_EQ(v.listings, afterPress) << "listed once after the press";
}

TEST(AccessibleNodes, ASliderThatTakesKeysStepsByAScreenReadersIncreaseAndDecrease) {
    NodesView v;
    std::vector<uint16_t> keys;
    v.nodes = {node("slider", "Gap", Rect(10, 5, 200, 20)), node("slider", "Fixed", Rect(10, 30, 200, 20))};
    v.nodes[0].sendKey = [&](uint16_t keyCode, uint64_t) { keys.push_back(keyCode); };
    v.nodes[0].setNumber = [](double) {};
    v.nodes[1].setNumber = [](double) {};
    QAccessibleInterface* gap = v.find("Gap");
    ASSERT_NE(gap, nullptr);
    ASSERT_NE(gap->actionInterface(), nullptr);
    const QStringList names = gap->actionInterface()->actionNames();
    EXPECT_TRUE(names.contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(names.contains(QAccessibleActionInterface::decreaseAction()));
    gap->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    gap->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(keys, (std::vector<uint16_t>{keycodes::kRightArrow, keycodes::kLeftArrow})) << "a step as by the arrows";
    // A slider that only takes a value set offers no steps.
    QAccessibleInterface* fixed = v.find("Fixed");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->actionInterface(), nullptr);
}

TEST(AccessibleNodes, TheHostNamesTheRootAndPlacesTheFrames) {
    qtApp();
    QWidget canvas;
    // A canvas whose points run up from its bottom edge, drawn at twice its size.
    qt::AccessibleNodeTree tree(
        &canvas, [] { return std::vector<AccessibleNode>{node("button", "Slot 1", Rect(10, 20, 30, 40))}; },
        QAccessible::Canvas,
        [](const Rect& f) { return QRectF(f.minX() * 2, 100 - f.maxY() * 2, f.width() * 2, f.height() * 2).toRect(); });
    canvas.setAccessibleName(QStringLiteral("Canvas"));
    canvas.resize(200, 100);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&canvas);
    EXPECT_EQ(root->role(), QAccessible::Canvas);
    EXPECT_EQ(qt::accessibleName(root), "Canvas");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->rect(), QRect(canvas.mapToGlobal(QPoint(20, -20)), QSize(60, 80)));
}

TEST(AccessibleNodes, ATopLevelPanelWindowShowsItsPanelsNodes) {
    qtApp();
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop(loop);
    qt::TopLevelPanelFactory panels(desktop.screens());
    PanelStyle style;
    style.title = "Game";
    std::unique_ptr<Panel> panel = panels.makePanel(style);
    int presses = 0;
    panel->accessibleElements = [&] {
        std::vector<AccessibleNode> nodes{node("button", "Play Again", Rect(10, 10, 80, 24))};
        nodes.back().press = [&] { ++presses; };
        return nodes;
    };
    QWidget* window = static_cast<qt::TopLevelPanel&>(*panel).window();
    const qt::PathMatch m = qt::findByPath({QAccessible::queryAccessibleInterface(window)}, {"Play Again"});
    ASSERT_FALSE(m.failed);
    EXPECT_EQ(qt::pressElement(m.elements.front()), std::nullopt);
    EXPECT_EQ(presses, 1);
}

// A panel named anew (its language changed) is named so by its window, as the window manager and a
// screen reader read it, and by the content a panel with a view of its own names after it; a view's name
// of its own stays.
TEST(AccessibleNodes, APanelNamedAnewNamesItsWindowAndItsContent) {
    qtApp();
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop(loop);
    qt::TopLevelPanelFactory panels(desktop.screens());
    PanelStyle style;
    style.title = "Quorvane-Einstellungen";
    std::unique_ptr<Panel> panel = panels.makePanel(style);
    auto& shown = static_cast<qt::TopLevelPanel&>(*panel);
    QWidget view;
    shown.setContentWidget(&view);
    QWidget* window = shown.window();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(view.accessibleName(), QStringLiteral("Quorvane-Einstellungen"));
    panel->setTitle("Quorvane Settings");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvane Settings"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name),
              QStringLiteral("Quorvane Settings"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Quorvane Settings"));
    EXPECT_EQ(panel->style().title, "Quorvane Settings");

    std::unique_ptr<Panel> named = panels.makePanel(style);
    QWidget ownName;
    ownName.setAccessibleName(QStringLiteral("Canvas"));
    static_cast<qt::TopLevelPanel&>(*named).setContentWidget(&ownName);
    named->setTitle("Editor");
    EXPECT_EQ(ownName.accessibleName(), QStringLiteral("Canvas"));
    EXPECT_EQ(static_cast<qt::TopLevelPanel&>(*named).window()->windowTitle(), QStringLiteral("Editor"));
    static_cast<qt::TopLevelPanel&>(*named).setContentWidget(nullptr);
    shown.setContentWidget(nullptr);
}

// A text field a panel draws itself (as the settings panel draws its name fields) reads and edits as the
// toolkit's own fields do: its text, caret and selection through the text interfaces, its states and its
// label as its name.
TEST(AccessibleNodes, ADrawnTextFieldReadsAndEditsAsAField) {
    DrawnFieldPanel drawn;
    std::unique_ptr<Panel>& panel = drawn.panel;
    TextField& field = drawn.field;
    bool& focused = drawn.focused;
    panel->accessibleElements = [&] {
        AccessibleNode n = fieldNode("Name des Arbeitsbereichs", field, focused);
        n.select = [&](size_t anchor, size_t caret) {
            field.placeCaret(anchor);
            field.placeCaret(caret, true);
        };
        n.replaceText = [&](size_t from, size_t to, const std::string& with) { field.replaceRange(from, to, with); };
        return std::vector<AccessibleNode>{n};
    };
    const auto redraw = [&] { panel->setContent({}); };
    redraw();
    QWidget* window = static_cast<qt::TopLevelPanel&>(*panel).window();
    // Found from the window each time, as a screen reader's every query starts there: the element lists its
    // node as it is now.
    const auto element = [&]() -> QAccessibleInterface* {
        const qt::PathMatch m =
            qt::findByPath({QAccessible::queryAccessibleInterface(window)}, {"Name des Arbeitsbereichs"});
        return m.failed ? nullptr : m.elements.front();
    };
    QAccessibleInterface* const a = element();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_FALSE(element()->state().focused);

    // The field takes the keyboard, and the user types.
    focused = true;
    redraw();
    ASSERT_EQ(element(), a) << "the same element while the field is listed";
    const QAccessible::State state = a->state();
    EXPECT_TRUE(state.editable && state.focusable && state.focused && state.selectableText);
    for (const char* typed : {"B", "\xC3\xBC", "r", "o"}) {  // "Büro"
        field.insert(typed);
        redraw();
    }

    ASSERT_NE(a->textInterface(), nullptr) << "no text interface: a screen reader reads the name in place of the text";
    EXPECT_EQ(element()->textInterface()->characterCount(), 4);
    EXPECT_EQ(element()->textInterface()->text(0, 4), QString::fromUtf8("B\xC3\xBCro"));
    EXPECT_EQ(element()->textInterface()->cursorPosition(), 4);
    EXPECT_EQ(element()->textInterface()->selectionCount(), 0);
    element()->textInterface()->setSelection(0, 1, 3);
    EXPECT_EQ(field.selectedText(), "\xC3\xBCr");
    int start = -1, end = -1;
    element()->textInterface()->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    element()->textInterface()->setCursorPosition(2);
    EXPECT_EQ(field.caret(), 3u) << "after the two bytes of the ü";
    EXPECT_EQ(element()->textInterface()->selectionCount(), 0);

    ASSERT_NE(a->editableTextInterface(), nullptr);
    element()->editableTextInterface()->replaceText(1, 2, QStringLiteral("a"));
    EXPECT_EQ(field.text(), "Baro");
    element()->editableTextInterface()->insertText(4, QStringLiteral("n"));
    EXPECT_EQ(field.text(), "Baron");
    element()->editableTextInterface()->deleteText(0, 1);
    EXPECT_EQ(field.text(), "aron");
    EXPECT_TRUE(field.undo()) << "an edit of the user's, which undo takes back";
    EXPECT_EQ(field.text(), "Baron");

    focused = false;
    redraw();
    EXPECT_FALSE(element()->state().focused);
}

// A screen reader reads a field's text in runs of like attributes (a language each), and says what the runs
// cover: a field without attributes is one run, its whole text, from every offset. A run of no characters at
// each offset leaves the last character out of every run ("Custom Layout 1" heard as "Custom Layout").
TEST(AccessibleNodes, ADrawnTextFieldIsOneRunOfAttributesFromEveryOffset) {
    DrawnFieldPanel drawn;
    drawn.field.setText("Custom Layout 1");
    drawn.panel->accessibleElements = [&] {
        return std::vector<AccessibleNode>{fieldNode("Layout name", drawn.field, true)};
    };
    drawn.panel->setContent({});
    QWidget* window = static_cast<qt::TopLevelPanel&>(*drawn.panel).window();
    const qt::PathMatch m = qt::findByPath({QAccessible::queryAccessibleInterface(window)}, {"Layout name"});
    ASSERT_FALSE(m.failed);
    QAccessibleTextInterface* text = m.elements.front()->textInterface();
    ASSERT_NE(text, nullptr);
    for (int offset : {0, 7, 14}) {
        int start = -1, end = -1;
        EXPECT_EQ(text->attributes(offset, &start, &end), QString()) << "at " << offset;
        EXPECT_EQ(start, 0) << "at " << offset;
        EXPECT_EQ(end, 15) << "at " << offset;
    }
}

// A screen reader hears a drawn field change as the user works in it, from the frames its panel draws (the
// panel of the X11 host): the focus it takes and loses, each character typed or deleted where it went, the
// caret and the selection.
TEST(AccessibleNodes, AScreenReaderHearsADrawnTextFieldChangeAsItIsTypedIn) {
    DrawnFieldPanel drawn;
    std::unique_ptr<Panel>& panel = drawn.panel;
    TextField& field = drawn.field;
    bool& focused = drawn.focused;
    field.setText("Desk");
    panel->accessibleElements = [&] {
        return std::vector<AccessibleNode>{fieldNode("Workspace Name", field, focused)};
    };
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    panel->setContent({});
    EXPECT_EQ(reader.take(), std::vector<std::string>{}) << "a field first listed is only noted";

    // Each step as the panel's key and focus handling makes it, then the frame it draws.
    const auto key = [&](uint16_t code, const std::string& typed = {}, uint64_t flags = 0) {
        return [&field, code, typed, flags] { field.key(code, flags, typed); };
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> heard;
    };
    const Step steps[] = {
        {"takes the keyboard with its text selected",
         [&] {
             focused = true;
             field.selectAll();
         },
         {"focus Workspace Name", "select 0-4"}},
        {"typed over the selection",
         key(keycodes::kB, "B", eventflags::kShift),
         {"replace 0 \"Desk\" \"B\"", "caret 1", "select 1-1"}},
        {"typed at the end", key(keycodes::kU, "\xC3\xBC"), {"insert 1 \"\xC3\xBC\"", "caret 2"}},
        {"typed at the end", key(keycodes::kR, "r"), {"insert 2 \"r\"", "caret 3"}},
        {"typed at the end", key(keycodes::kO, "o"), {"insert 3 \"o\"", "caret 4"}},
        {"the caret back by one", key(keycodes::kLeftArrow), {"caret 3"}},
        // Beside the same letter: heard where it went, not after its twin.
        {"typed between", key(keycodes::kR, "r"), {"insert 3 \"r\"", "caret 4"}},
        {"deleted back", key(keycodes::kDelete), {"remove 3 \"r\"", "caret 3"}},
        {"deleted forward", key(keycodes::kForwardDelete), {"remove 3 \"o\""}},
        {"a selection grown by one", key(keycodes::kLeftArrow, {}, eventflags::kShift), {"caret 2", "select 2-3"}},
        // Two code units for the sun: counted as the interfaces count.
        {"typed over the selection",
         key(keycodes::kS, "\xF0\x9F\x8C\x9E"),
         {"replace 2 \"r\" \"\xF0\x9F\x8C\x9E\"", "caret 4", "select 4-4"}},
        {"undone",
         key(keycodes::kZ, "z", eventflags::kCommand),
         {"replace 2 \"\xF0\x9F\x8C\x9E\" \"r\"", "caret 2", "select 2-3"}},
        {"the keyboard goes back to the panel",
         [&] { focused = false; },
         {"unfocused", "focus elsewhere Quorvane Settings"}},
    };
    for (const Step& step : steps) {
        step.act();
        panel->setContent({});
        EXPECT_EQ(reader.take(), step.heard) << step.what << ", now \"" << field.text() << "\"";
    }
    panel->setContent({});
    EXPECT_EQ(reader.take(), std::vector<std::string>{}) << "a frame that changes nothing of the field says nothing";
}

// A field that closes (its name taken by Return, or dropped by Escape) leaves the panel's list of
// controls: the screen reader hears that the keyboard went back to the panel, as it heard the field take
// it, and the same when a field stays listed without the keyboard.
TEST(AccessibleNodes, AScreenReaderHearsWhereTheKeyboardGoesWhenAFieldCloses) {
    DrawnFieldPanel drawn;
    TextField& field = drawn.field;
    bool open = false;
    bool& focused = drawn.focused;
    drawn.panel->accessibleElements = [&] {
        std::vector<AccessibleNode> nodes{node("button", "Capture Current Setup", Rect(10, 40, 200, 24))};
        if (open) nodes.push_back(fieldNode("Workspace Name", field, focused));
        return nodes;
    };
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    drawn.panel->setContent({});
    EXPECT_EQ(reader.take(), std::vector<std::string>{});

    struct Step {
        const char* what;
        bool open;
        bool focused;
        std::vector<std::string> heard;
    };
    const Step steps[] = {
        {"the field opens with the keyboard", true, true, {"focus Workspace Name"}},
        {"the field closes", false, false, {"focus elsewhere Quorvane Settings"}},
        {"nothing changes", false, false, {}},
        {"the field opens again", true, true, {"focus Workspace Name"}},
        {"the field stays without the keyboard", true, false, {"unfocused", "focus elsewhere Quorvane Settings"}},
        {"a click in it gives it the keyboard back", true, true, {"focus Workspace Name"}},
        {"the field closes with the keyboard", false, true, {"focus elsewhere Quorvane Settings"}},
    };
    for (const Step& step : steps) {
        open = step.open;
        focused = step.focused;
        drawn.panel->setContent({});
        EXPECT_EQ(reader.take(), step.heard) << step.what;
    }
}

}  // namespace
}  // namespace qv::test
