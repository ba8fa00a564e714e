// The desktop window hands the host's keyboard text and input methods to the text field of a panel that
// draws itself: a field model behind a panel, as the settings panel keeps one, driven by Qt's own events.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QInputMethodEvent>
#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "desktop_fixture.h"
#include "reader_log.h"
#include "support/drawn_text_field.h"
#include "test_folder.h"
#include "platform/clipboard.h"
#include "platform/qt/display_list_painter.h"
#include "platform/kit/editing_keys.h"
#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/text_field_widget.h"
#include "platform/kit/text_field.h"

namespace qv::test {
namespace {

using TextInputTest = DesktopFixture;

TEST_F(TextInputTest, AnInputMethodComposesAtTheFieldsCaretAndCommitsIntoIt) {
    // A panel at screen (200, 500, 300, 100), AX (200, 300), with one field.
    PanelStyle style;
    style.ignoresMouseEvents = false;
    const std::unique_ptr<Panel> panel = panels->makePanel(style);
    panel->setFrame(Rect(200, 500, 300, 100));
    DrawnTextField drawn(*panel, Rect(20, 40, 200, 20));
    panel->orderFront();
    drawn.field.setText("Mein ");
    drawn.redraw();
    EXPECT_TRUE(window->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(window->inputMethodQuery(Qt::ImEnabled).toBool());
    const QRectF box(at(220, 340), at(420, 360));
    const QRectF before = window->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_TRUE(box.adjusted(0, -2, 0, 2).contains(before.center())) << "the candidate window goes to the caret";
    EXPECT_GT(before.left(), box.left() + 5) << "after the text";

    const QString sagyou = QString::fromUtf8("\xE3\x81\x95\xE3\x81\x8E\xE3\x82\x87\xE3\x81\x86");  // さぎょう
    QInputMethodEvent compose(sagyou, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 4, 1)});
    QApplication::sendEvent(window.get(), &compose);
    EXPECT_TRUE(compose.isAccepted());
    EXPECT_TRUE(window->render()
                    .copy(at(200, 300).toPoint().x(), at(200, 300).toPoint().y(), 150, 50)
                    .scaled(600, 200)
                    .save(QString::fromStdString((pictureFolder() / "panel-field-composing.png").string()), "PNG"));
    EXPECT_EQ(drawn.field.composition(), sagyou.toStdString());
    EXPECT_EQ(drawn.field.text(), "Mein ") << "composed text is not the field's yet";
    EXPECT_GT(window->inputMethodQuery(Qt::ImCursorRectangle).toRectF().left(), before.left() + 10)
        << "the caret follows the composition";

    const std::string work = "\xE4\xBD\x9C\xE6\xA5\xAD";  // 作業
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(work));
    QApplication::sendEvent(window.get(), &commit);
    EXPECT_FALSE(drawn.field.isComposing());
    EXPECT_EQ(drawn.field.text(), "Mein " + work);

    // No field being edited: the input methods are off, so they take none of the desktop's keys.
    drawn.focused = false;
    drawn.redraw();
    EXPECT_FALSE(window->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(window->inputMethodQuery(Qt::ImEnabled).toBool());
    QInputMethodEvent stray;
    stray.setCommitString(QStringLiteral("x"));
    QApplication::sendEvent(window.get(), &stray);
    EXPECT_EQ(drawn.field.text(), "Mein " + work) << "no focused field, no text";
}

TEST_F(TextInputTest, AKeyCarriesTheTextItTypesOnTheHostsLayout) {
    std::vector<Event> keys;
    const uint64_t monitor =
        desktop->appEventMonitors().addLocalMonitor(eventMaskBit(EventType::keyDown), [&](const Event& e) {
            keys.push_back(e);
            return true;
        });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier,
                    QString::fromUtf8("\xC3\xB6"));  // ö on a German layout
    QApplication::sendEvent(window.get(), &press);
    desktop->appEventMonitors().removeMonitor(monitor);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].characters, "\xC3\xB6");
    EXPECT_EQ(keys[0].charactersIgnoringModifiers, "o");
}

// A key the platform has no code for (a key code beyond the keyboard's, bound for a moment to a character
// the layout lacks) types its character into the field that has the keyboard; without text, with a
// command's modifier, or with no field that has the keyboard, it types nothing.
TEST_F(TextInputTest, AKeyWithoutACodeTypesItsCharacterIntoTheFieldWithTheKeyboard) {
    PanelStyle style;
    style.ignoresMouseEvents = false;
    const std::unique_ptr<Panel> panel = panels->makePanel(style);
    panel->setFrame(Rect(200, 500, 300, 100));
    DrawnTextField drawn(*panel, Rect(20, 40, 200, 20));
    panel->orderFront();
    drawn.field.setText("Name ");
    drawn.redraw();
    constexpr quint32 kSpareScanCode = 248;  // an X key code no keyboard has
    struct Key {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool focused;
        const char* fieldAfter;
    };
    const Key keys[] = {
        {Qt::Key_Eacute, Qt::NoModifier, "\xC3\xA9", true, "Name \xC3\xA9"},
        {0x416, Qt::NoModifier, "\xD0\xB6", true, "Name \xC3\xA9\xD0\xB6"},                   // ж
        {0x65E5, Qt::NoModifier, "\xE6\x97\xA5", true, "Name \xC3\xA9\xD0\xB6\xE6\x97\xA5"},  // 日
        {Qt::Key_unknown, Qt::NoModifier, "", true, "Name \xC3\xA9\xD0\xB6\xE6\x97\xA5"},
        {Qt::Key_Eacute, Qt::ControlModifier, "\xC3\xA9", true, "Name \xC3\xA9\xD0\xB6\xE6\x97\xA5"},
        {Qt::Key_Eacute, Qt::NoModifier, "\xC3\xA9", false, "Name \xC3\xA9\xD0\xB6\xE6\x97\xA5"},
    };
    for (const Key& k : keys) {
        drawn.focused = k.focused;
        drawn.redraw();
        QKeyEvent press(QEvent::KeyPress, k.qtKey, k.modifiers, kSpareScanCode, 0, 0, QString::fromUtf8(k.text));
        QApplication::sendEvent(window.get(), &press);
        EXPECT_EQ(drawn.field.text(), k.fieldAfter) << "typed \"" << k.text << "\", focused " << k.focused;
    }
}

// The Qt views' field: the same model, driven by the host's key, input-method and mouse events.
TEST(TextFieldWidget, KeysClipboardUndoAndAnInputMethodEditIt) {
    qtApp();
    MemoryClipboard clipboard;
    QWidget window;
    auto* field = new qt::TextFieldWidget(&window, &clipboard);
    field->setGeometry(0, 0, 220, 24);
    field->setLook(13, 1);
    std::vector<std::string> changes;
    field->onTextChanged = [&](const std::string& t) { changes.push_back(t); };
    int returns = 0;
    field->onReturn = [&] { ++returns; };
    window.show();
    field->setFocus();
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    field->setText("Desk " + family);
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, m, text);
        QApplication::sendEvent(field, &press);
    };
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "Desk ") << "the family goes whole";
    key(Qt::Key_A, Qt::MetaModifier);  // Command-A: the program maps Super/Meta to Command
    key(Qt::Key_C, Qt::MetaModifier);
    EXPECT_EQ(clipboard.text(), "Desk ");
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");
    key(Qt::Key_V, Qt::MetaModifier);
    EXPECT_EQ(field->text(), "Desk ");
    key(Qt::Key_Z, Qt::MetaModifier);
    EXPECT_EQ(field->text(), "");
    key(Qt::Key_Z, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), "Desk ");
    key(Qt::Key_Left, Qt::AltModifier);  // Option-Left: to the start of the word
    key(Qt::Key_O, Qt::NoModifier, QString::fromUtf8("\xC3\xB6"));
    EXPECT_EQ(field->text(),
              "\xC3\xB6"
              "Desk ")
        << "the text the key types on the host's layout";

    QInputMethodEvent compose(QString::fromUtf8("\xE3\x81\x95"),
                              {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 1, 1)});
    QApplication::sendEvent(field, &compose);
    EXPECT_TRUE(field->field().isComposing());
    EXPECT_TRUE(
        field->grab().save(QString::fromStdString((pictureFolder() / "text-field-composing.png").string()), "PNG"));
    EXPECT_TRUE(field->inputMethodQuery(Qt::ImEnabled).toBool());
    const QRectF caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_GT(caret.left(), 6 + 5) << "after the first character and the composed one";
    EXPECT_LT(caret.left(), 120);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE4\xBD\x9C\xE6\xA5\xAD"));
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(field->text(),
              "\xC3\xB6\xE4\xBD\x9C\xE6\xA5\xAD"
              "Desk ");
    EXPECT_EQ(changes.back(), field->text()) << "every edit is told";
    key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(returns, 1);

    // A triple click selects everything, a double click a word.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 12), field->mapToGlobal(QPointF(10, 12)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    field->setText("Home office");
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(field->field().selectedText(), "Home");
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(field->field().selectedText(), field->text());
}

// On X11 the host adds the toolkit's editing keys: Ctrl+A… edit as ⌘A… do, and ⌘'s stay.
TEST(TextFieldWidget, TheToolkitsEditingKeysEditAsTheCommandKeysDoOnceInstalled) {
    qtApp();
    const std::vector<EditingKey> toolkit = qt::toolkitEditingKeys();
    const auto has = [&](EditCommand command, uint16_t key, uint64_t flags) {
        return std::find(toolkit.begin(), toolkit.end(), EditingKey{command, key, flags}) != toolkit.end();
    };
    const uint64_t ctrl = eventflags::kControl;
    EXPECT_TRUE(has(EditCommand::selectAll, keycodes::kA, ctrl));
    EXPECT_TRUE(has(EditCommand::copy, keycodes::kC, ctrl));
    EXPECT_TRUE(has(EditCommand::cut, keycodes::kX, ctrl));
    EXPECT_TRUE(has(EditCommand::paste, keycodes::kV, ctrl));
    EXPECT_TRUE(has(EditCommand::undo, keycodes::kZ, ctrl));
    EXPECT_TRUE(has(EditCommand::redo, keycodes::kZ, ctrl | eventflags::kShift));

    MemoryClipboard clipboard;
    QWidget window;
    auto* field = new qt::TextFieldWidget(&window, &clipboard);
    field->setGeometry(0, 0, 220, 24);
    window.show();
    field->setFocus();
    field->setText("Desk");
    auto key = [&](int k, Qt::KeyboardModifiers m) {
        QKeyEvent press(QEvent::KeyPress, k, m, QString());
        QApplication::sendEvent(field, &press);
    };
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(field->field().hasSelection()) << "the simulated desktop's fields keep the command keys alone";

    const std::vector<EditingKey> saved = EditingKeys::desktopKeys();
    qt::installToolkitEditingKeys();
    EXPECT_EQ(EditingKeys::keyText(EditCommand::undo), "Ctrl+Z");
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->field().selectedText(), "Desk");
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text(), "Desk");
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "DeskDesk");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "Desk");
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), "DeskDesk");
    key(Qt::Key_A, Qt::MetaModifier);
    EXPECT_EQ(field->field().selectedText(), "DeskDesk") << "the command keys still work";
    EditingKeys::setDesktopKeys(saved);
}

// What a screen reader reads of a field (through the desktop's accessibility bus, from Qt's interfaces):
// the typed text, the caret and the selection through the text interface; its label as its name.
// The editor's name field as a screen reader meets it: labelled, shown, with the keyboard.
struct LabelledField {
    LabelledField() {
        qtApp();
        field->setGeometry(0, 0, 220, 24);
        field->setAccessibleName(QStringLiteral("Layout name"));
        window.show();
        field->setFocus();
    }
    QWidget window;
    qt::TextFieldWidget* field = new qt::TextFieldWidget(&window);
};

TEST(TextFieldWidget, AScreenReaderReadsTheTypedTextTheCaretAndTheSelectionAndTheLabelAsName) {
    LabelledField shown;
    qt::TextFieldWidget* field = shown.field;
    field->setText("Bureau \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E");  // "Bureau été 🌞": a character of two code units
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Layout name"));
    QAccessibleTextInterface* t = a->textInterface();
    ASSERT_NE(t, nullptr) << "no text interface: a screen reader reads the name in place of the text";
    const QString typed = QString::fromUtf8("Bureau \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E");
    EXPECT_EQ(t->characterCount(), typed.size());
    EXPECT_EQ(t->text(0, t->characterCount()), typed);
    EXPECT_EQ(t->cursorPosition(), typed.size()) << "the caret at the end";
    EXPECT_EQ(t->selectionCount(), 0);

    t->setSelection(0, 7, 10);
    EXPECT_EQ(field->field().selectedText(), "\xC3\xA9t\xC3\xA9");
    ASSERT_EQ(t->selectionCount(), 1);
    int start = -1, end = -1;
    t->selection(0, &start, &end);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 10);
    t->setCursorPosition(6);
    EXPECT_EQ(t->cursorPosition(), 6);
    EXPECT_EQ(t->selectionCount(), 0);
    EXPECT_EQ(field->field().caret(), 6u);

    // Typed by the user, read back as typed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(t->text(0, t->characterCount()), QString::fromUtf8("Bureaux \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E"));
    EXPECT_EQ(t->cursorPosition(), 7);
}

// And hears it change as it is typed in: each key's edit where it went, the caret and the selection, and a
// name the editor puts in it (the toolkit tells of the widget's focus itself).
TEST(TextFieldWidget, AScreenReaderHearsItChangeAsItIsTypedIn) {
    ReaderLog reader;
    LabelledField shown;
    qt::TextFieldWidget* field = shown.field;
    field->setText("Desk");
    EXPECT_EQ(reader.take(), std::vector<std::string>{}) << "its first text is only noted";
    const auto key = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(field, &press);
        return reader.take();
    };
    EXPECT_EQ(key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")),
              (std::vector<std::string>{"insert 4 \"x\"", "caret 5"}));
    EXPECT_EQ(key(Qt::Key_Backspace), (std::vector<std::string>{"remove 4 \"x\"", "caret 4"}));
    EXPECT_EQ(key(Qt::Key_Left, Qt::ShiftModifier), (std::vector<std::string>{"caret 3", "select 3-4"}));
    EXPECT_EQ(key(Qt::Key_Y, Qt::NoModifier, QStringLiteral("y")),
              (std::vector<std::string>{"replace 3 \"k\" \"y\"", "caret 4", "select 4-4"}));
    field->setText("B\xC3\xBCro");
    EXPECT_EQ(reader.take(), (std::vector<std::string>{"replace 0 \"Desy\" \"B\xC3\xBCro\""}));
}

// How many pixels of `image` (text drawn in pure blue on white) the text's colour could not have made: a
// glyph drawn in the text's colour blends blue into white (red and green equal, blue full), while a
// colour emoji brings its own colours, greys included.
int pixelsNotOfThePen(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool pen = c.blue() >= 250 && std::abs(c.red() - c.green()) <= 6;
            if (!pen) ++n;
        }
    return n;
}

TEST(TextFieldPicture, EmojiAreDrawnInTheirOwnColoursWhetherTheFieldIsEditedOrNot) {
    qtApp();
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string grin = "\xF0\x9F\x98\x80";
    struct Case {
        const char* what;
        std::string text;
        bool edited;
        bool emoji;
    };
    const Case cases[] = {
        {"a name without emoji is all in the text's colour", "Desk", true, false},
        {"a family in an edited field", "Desk " + family, true, true},
        {"a family in a field shown without the keyboard", "Desk " + family, false, true},
        {"a face after Latin text", "Desk " + grin, true, true},
        {"a family in right-to-left text", "\xD7\xA9\xD7\x9C " + family, true, true},
    };
    for (const Case& c : cases) {
        DrawCommand text;
        text.kind = DrawCommand::Kind::text;
        text.rect = Rect(8, 4, 200, 24);
        text.text = c.text;
        text.fontSize = 13;
        text.color = Color{0xFF0000FF};
        if (c.edited) text.caret = codePointIndex(c.text, c.text.size());
        QImage image(216, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            qt::paintDisplayList(p, {text});
        }
        const std::string file = "field-emoji-" + std::to_string(&c - cases) + ".png";
        EXPECT_TRUE(image.save(QString::fromStdString((pictureFolder() / file).string()), "PNG"));
        if (c.emoji) {
            EXPECT_GT(pixelsNotOfThePen(image), 20) << c.what;
        } else {
            EXPECT_EQ(pixelsNotOfThePen(image), 0) << c.what;
        }
    }
}

}  // namespace
}  // namespace qv::test
