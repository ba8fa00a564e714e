#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/kit/editing_keys.h"
#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "platform/kit/text_field.h"

namespace qv {
namespace {

using namespace keycodes;
constexpr uint64_t kShiftKey = eventflags::kShift;
constexpr uint64_t kOptionKey = eventflags::kOption;
constexpr uint64_t kCommandKey = eventflags::kCommand;

// A family of three (man, woman, girl joined by zero-width joiners): one character on screen, five code points.
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
// A German flag: two regional indicators.
const std::string kFlag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
// "é" written as "e" and a combining acute accent.
const std::string kDecomposedE = "e\xCC\x81";

// The field as text with the selection in brackets and the caret as |, e.g. "De[sk|]".
std::string picture(const TextField& f) {
    std::string out;
    const std::string& t = f.text();
    for (size_t i = 0; i <= t.size(); ++i) {
        if (f.hasSelection() && i == f.selectionStart()) out += '[';
        if (i == f.caret()) out += '|';
        if (f.hasSelection() && i == f.selectionEnd()) out += ']';
        if (i < t.size()) out += t[i];
    }
    return out;
}

// A field set up from a picture: "De|sk" (the caret), "D[es|]k" or "D[|es]k" (a selection and its caret).
void setUp(TextField& f, const std::string& p) {
    std::string text;
    size_t caret = 0, open = std::string::npos, close = std::string::npos;
    for (char c : p) {
        if (c == '|') caret = text.size();
        else if (c == '[') open = text.size();
        else if (c == ']') close = text.size();
        else text += c;
    }
    f.setText(text);
    if (open == std::string::npos) {
        f.placeCaret(caret);
        return;
    }
    f.placeCaret(caret == open ? close : open);
    f.placeCaret(caret, true);
}

TEST(TextField, KeysEditAndMoveByGraphemesWordsAndEnds) {
    struct Case {
        std::string before;
        uint16_t key;
        uint64_t flags;
        std::string characters;
        FieldKeyResult result;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"Des|", kK, 0, "k", FieldKeyResult::edited, "Desk|"},
        {"|", kD, kShiftKey, "d", FieldKeyResult::edited, "D|"},
        {"|", kD, kShiftKey, "D", FieldKeyResult::edited, "D|"},
        {"Stra|e", kS, kOptionKey, "\xC3\x9F", FieldKeyResult::edited, "Stra\xC3\x9F|e"},
        {"De[sk|]", kW, kShiftKey, "W", FieldKeyResult::edited, "DeW|"},
        {"|", kTab, 0, "\t", FieldKeyResult::ignored, "|"},
        {"Desk|", kC, eventflags::kControl, "c", FieldKeyResult::ignored, "Desk|"},
        {"Desk|", kJ, kCommandKey, "j", FieldKeyResult::ignored, "Desk|"},
        // Backspace and forward delete take whole characters as the reader sees them.
        {"Caf\xC3\xA9|", kDelete, 0, "\x7f", FieldKeyResult::edited, "Caf|"},
        {"Caf" + kDecomposedE + "|", kDelete, 0, "\x7f", FieldKeyResult::edited, "Caf|"},
        {"A" + kFamily + "|", kDelete, 0, "\x7f", FieldKeyResult::edited, "A|"},
        {"A|" + kFlag + "B", kForwardDelete, 0, "", FieldKeyResult::edited, "A|B"},
        {"|Desk", kDelete, 0, "\x7f", FieldKeyResult::ignored, "|Desk"},
        {"Desk|", kForwardDelete, 0, "", FieldKeyResult::ignored, "Desk|"},
        {"D[es|]k", kDelete, 0, "\x7f", FieldKeyResult::edited, "D|k"},
        // ⌥ deletes by words, ⌘ to the start.
        {"Home office|", kDelete, kOptionKey, "\x7f", FieldKeyResult::edited, "Home |"},
        {"Home office  |", kDelete, kOptionKey, "\x7f", FieldKeyResult::edited, "Home |"},
        {"Home| office", kForwardDelete, kOptionKey, "", FieldKeyResult::edited, "Home|"},
        {"Home off|ice", kDelete, kCommandKey, "\x7f", FieldKeyResult::edited, "|ice"},
        // Arrows: a selection collapses to its side; Shift extends from the anchor.
        {"De|sk", kLeftArrow, 0, "", FieldKeyResult::moved, "D|esk"},
        {"|Desk", kLeftArrow, 0, "", FieldKeyResult::moved, "|Desk"},
        {"D[es|]k", kLeftArrow, 0, "", FieldKeyResult::moved, "D|esk"},
        {"D[|es]k", kRightArrow, 0, "", FieldKeyResult::moved, "Des|k"},
        {"De|sk", kRightArrow, kShiftKey, "", FieldKeyResult::moved, "De[s|]k"},
        {"De|sk", kLeftArrow, kShiftKey | kCommandKey, "", FieldKeyResult::moved, "[|De]sk"},
        {"De|sk", kRightArrow, kCommandKey, "", FieldKeyResult::moved, "Desk|"},
        {"A" + kFamily + "|", kLeftArrow, 0, "", FieldKeyResult::moved, "A|" + kFamily},
        {"|" + kFlag, kRightArrow, 0, "", FieldKeyResult::moved, kFlag + "|"},
        {"Caf|" + kDecomposedE, kRightArrow, kShiftKey, "", FieldKeyResult::moved, "Caf[" + kDecomposedE + "|]"},
        // ⌥-arrows go to the start and the end of words, passing spaces and punctuation.
        {"Home office|", kLeftArrow, kOptionKey, "", FieldKeyResult::moved, "Home |office"},
        {"Home |office", kLeftArrow, kOptionKey, "", FieldKeyResult::moved, "|Home office"},
        {"Ho|me, office", kRightArrow, kOptionKey, "", FieldKeyResult::moved, "Home|, office"},
        {"Home|, office", kRightArrow, kOptionKey, "", FieldKeyResult::moved, "Home, office|"},
        {"Home |office", kRightArrow, kOptionKey | kShiftKey, "", FieldKeyResult::moved, "Home [office|]"},
        // Japanese words by the dictionary: 作業 | スペース.
        {"|\xE4\xBD\x9C\xE6\xA5\xAD\xE3\x82\xB9\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB9", kRightArrow, kOptionKey, "",
         FieldKeyResult::moved, "\xE4\xBD\x9C\xE6\xA5\xAD|\xE3\x82\xB9\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB9"},
        // A single line: up and Home go to the start, down and End to the end.
        {"De|sk", kHome, 0, "", FieldKeyResult::moved, "|Desk"},
        {"De|sk", kDownArrow, kShiftKey, "", FieldKeyResult::moved, "De[sk|]"},
        {"De|sk", kA, kCommandKey, "a", FieldKeyResult::moved, "[Desk|]"},
        {"Desk|", kReturn, 0, "\r", FieldKeyResult::commit, "Desk|"},
        {"Desk|", kKeypadEnter, 0, "", FieldKeyResult::commit, "Desk|"},
        {"Desk|", kEscape, 0, "\x1b", FieldKeyResult::cancel, "Desk|"},
    };
    for (const auto& c : cases) {
        TextField f;
        setUp(f, c.before);
        EXPECT_EQ(f.key(c.key, c.flags, c.characters), c.result) << c.before << " key " << c.key;
        EXPECT_EQ(picture(f), c.after) << c.before << " key " << c.key;
    }
}

TEST(TextField, SelectAllCopyDeletePasteRestoresAndUndoRedoWalkTheSteps) {
    MemoryClipboard clipboard;
    TextField f(&clipboard);
    f.setText("Workspace 3");
    EXPECT_EQ(f.key(kA, kCommandKey, "a"), FieldKeyResult::moved);
    EXPECT_EQ(f.key(kC, kCommandKey, "c"), FieldKeyResult::moved);
    EXPECT_EQ(clipboard.text(), "Workspace 3");
    EXPECT_EQ(f.key(kDelete, 0, "\x7f"), FieldKeyResult::edited);
    EXPECT_EQ(picture(f), "|");
    EXPECT_EQ(f.key(kV, kCommandKey, "v"), FieldKeyResult::edited);
    EXPECT_EQ(picture(f), "Workspace 3|");

    EXPECT_EQ(f.key(kZ, kCommandKey, "z"), FieldKeyResult::edited);
    EXPECT_EQ(picture(f), "|") << "undo takes the paste back";
    EXPECT_EQ(f.key(kZ, kCommandKey, "z"), FieldKeyResult::edited);
    EXPECT_EQ(picture(f), "[Workspace 3|]") << "and then the delete, with the selection it had";
    EXPECT_EQ(f.key(kZ, kCommandKey, "z"), FieldKeyResult::ignored) << "a new text has no history";
    EXPECT_EQ(f.key(kZ, kCommandKey | kShiftKey, "z"), FieldKeyResult::edited);
    EXPECT_EQ(f.key(kZ, kCommandKey | kShiftKey, "z"), FieldKeyResult::edited);
    EXPECT_EQ(picture(f), "Workspace 3|");
    EXPECT_EQ(f.key(kZ, kCommandKey | kShiftKey, "z"), FieldKeyResult::ignored);

    // Cut takes the selection to the clipboard; a copy without a selection leaves the clipboard alone.
    setUp(f, "Home [office|]");
    EXPECT_EQ(f.key(kX, kCommandKey, "x"), FieldKeyResult::edited);
    EXPECT_EQ(picture(f), "Home |");
    EXPECT_EQ(clipboard.text(), "office");
    EXPECT_EQ(f.key(kC, kCommandKey, "c"), FieldKeyResult::ignored);
    EXPECT_EQ(clipboard.text(), "office");
    clipboard.clear();
    EXPECT_EQ(f.key(kV, kCommandKey, "v"), FieldKeyResult::ignored) << "nothing to paste";

    // Without a clipboard the keys do nothing.
    TextField bare;
    setUp(bare, "[Desk|]");
    EXPECT_EQ(bare.key(kX, kCommandKey, "x"), FieldKeyResult::ignored);
    EXPECT_EQ(picture(bare), "[Desk|]");
}

// The keys a desktop adds for the editing commands (the toolkit's on X11), restored after the test.
class DesktopKeys {
public:
    DesktopKeys() : saved_(EditingKeys::desktopKeys()) {
        constexpr uint64_t ctrl = eventflags::kControl;
        EditingKeys::setDesktopKeys({{EditCommand::selectAll, kA, ctrl},
                                     {EditCommand::copy, kC, ctrl},
                                     {EditCommand::cut, kX, ctrl},
                                     {EditCommand::paste, kV, ctrl},
                                     {EditCommand::undo, kZ, ctrl},
                                     {EditCommand::redo, kZ, ctrl | kShiftKey},
                                     {EditCommand::redo, kForwardDelete, ctrl | kShiftKey},
                                     {EditCommand::save, kS, ctrl}});
    }
    ~DesktopKeys() { EditingKeys::setDesktopKeys(saved_); }

private:
    std::vector<EditingKey> saved_;
};

// A key stands for the letter the user's layout gives it, not for the US key in its place: on German
// keyboards Z and Y trade places, on French ones A and Q (and W and Z); a layout of another script is
// read by the US letter of the key, as the host does for one without a Latin layout beside it.
TEST(EditingKeys, ALetterKeyIsTheLetterTheLayoutGivesIt) {
    const DesktopKeys keys;
    constexpr uint64_t ctrl = eventflags::kControl;
    const std::string cyrillicEs = "\xD1\x81";  // "с", on the key of US C
    const std::string cyrillicYa = "\xD1\x8F";  // "я", on the key of US Z
    struct Case {
        const char* layout;
        uint16_t key;
        std::string characters;  // what the host says the key gives on the layout
        uint64_t flags;
        std::optional<EditCommand> command;
    };
    const Case cases[] = {
        {"us", kZ, "z", ctrl, EditCommand::undo},
        {"us", kV, "v", ctrl, EditCommand::paste},
        {"de: the key marked Z", kY, "z", ctrl, EditCommand::undo},
        {"de: the key marked Z, with Shift", kY, "z", ctrl | kShiftKey, EditCommand::redo},
        {"de: the key marked Y", kZ, "y", ctrl, std::nullopt},
        {"de: the key marked Z, with the command key", kY, "z", kCommandKey, EditCommand::undo},
        {"fr: the key marked A", kQ, "a", ctrl, EditCommand::selectAll},
        {"fr: the key marked Q", kA, "q", ctrl, std::nullopt},
        {"fr: the key marked Z", kW, "z", ctrl, EditCommand::undo},
        {"fr: the key marked W", kZ, "w", ctrl, std::nullopt},
        {"fr: the key marked A, with the command key", kQ, "a", kCommandKey, EditCommand::selectAll},
        {"ru alone: the key of US C", kC, cyrillicEs, ctrl, EditCommand::copy},
        {"ru alone: the key of US Z, with the command key", kZ, cyrillicYa, kCommandKey, EditCommand::undo},
        {"dvorak: the key marked ; where US has Z", kZ, ";", ctrl, std::nullopt},
        {"dvorak: the key marked Z", kSlash, "z", ctrl, EditCommand::undo},
        {"a host that gives no characters", kX, "", ctrl, EditCommand::cut},
        {"a key of no letter", kForwardDelete, "", ctrl | kShiftKey, EditCommand::redo},
        {"another modifier", kY, "z", ctrl | kOptionKey, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(EditingKeys::commandFor(c.key, c.flags, c.characters), c.command);
    }
}

// The field acts on the command of the layout's letter: each key from a selection "De[sk|]" after typing.
TEST(TextField, TheEditingKeysActByTheLettersTheLayoutGives) {
    const DesktopKeys keys;
    constexpr uint64_t ctrl = eventflags::kControl;
    struct Case {
        const char* layout;
        uint16_t key;
        const char* characters;
        uint64_t flags;
        const char* picture;    // afterwards
        const char* clipboard;  // afterwards ("clip" before)
    };
    const Case cases[] = {
        {"de: the key marked Z undoes the typing", kY, "z", ctrl, "Des|", "clip"},
        {"de: the key marked Y is no command", kZ, "y", ctrl, "De[sk|]", "clip"},
        {"fr: the key marked A selects all", kQ, "a", ctrl, "[Desk|]", "clip"},
        {"fr: the key marked Q is no command", kA, "q", ctrl, "De[sk|]", "clip"},
        {"fr: the key marked Z undoes", kW, "z", ctrl, "Des|", "clip"},
        {"ru alone: the key of US C copies", kC, "\xD1\x81", ctrl, "De[sk|]", "sk"},
        {"ru alone: the key of US X cuts", kX, "\xD1\x87", ctrl, "De|", "sk"},
        {"ru alone: the key of US V pastes", kV, "\xD0\xBC", ctrl, "Declip|", "clip"},
        {"de: the key marked Z with the command key", kY, "z", kCommandKey, "Des|", "clip"},
        {"fr: the key marked A with the command key", kQ, "a", kCommandKey, "[Desk|]", "clip"},
        {"fr: the key marked Q with the command key", kA, "q", kCommandKey, "De[sk|]", "clip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        MemoryClipboard clipboard;
        clipboard.setText("clip");
        TextField f(&clipboard);
        f.setText("Des");
        f.insert("k");
        f.placeCaret(2);
        f.placeCaret(4, true);
        f.key(c.key, c.flags, "", c.characters);
        EXPECT_EQ(picture(f), c.picture);
        EXPECT_EQ(clipboard.text(), c.clipboard);
    }
}

TEST(TextField, PastesAndTextsAreOneLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Home\noffice", "Home office"},
        {"Home\r\noffice\r", "Home office "},
        {"a\tb\x01"
         "c\x7f"
         "d",
         "abcd"},
        {"line\xE2\x80\xA8sep\xC2\x85next", "line sep next"},  // U+2028 and NEL
        {"\xC2\x9B"
         "C1",
         "C1"},  // a C1 control
        {"\xD7\x90\xE2\x80\xAE"
         "ab",
         "\xD7\x90\xE2\x80\xAE"
         "ab"},  // Hebrew and a right-to-left override stay
        {"bad\xFF"
         "byte",
         "badbyte"},
    };
    for (const auto& [pasted, kept] : cases) {
        MemoryClipboard clipboard;
        clipboard.setText(pasted);
        TextField f(&clipboard);
        EXPECT_TRUE(f.paste());
        EXPECT_EQ(f.text(), kept);
        f.setText(pasted);
        EXPECT_EQ(f.text(), kept);
    }
}

TEST(TextField, TypingRunsUndoAsOneStepAndACaretMoveEndsTheRun) {
    TextField f;
    f.setText("");
    for (const char* c : {"D", "e", "s", "k"}) f.insert(c);
    f.moveLeft(false);
    f.insert("!");
    EXPECT_EQ(picture(f), "Des!|k");
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(picture(f), "Des|k");
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(picture(f), "|") << "the four letters typed in a row are one step";
    ASSERT_TRUE(f.redo());
    EXPECT_EQ(picture(f), "Desk|");
    // Deleting a run is one step too; a new edit drops what could be redone.
    f.deleteBackward();
    f.deleteBackward();
    EXPECT_EQ(picture(f), "De|");
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(picture(f), "Desk|");
    f.insert("s");
    EXPECT_FALSE(f.canRedo());
}

TEST(TextField, TypingAndDeletingWithoutACaretMoveAreSeparateSteps) {
    // Each undo takes back only the last kind of edit, though the caret never moved between them.
    struct Case {
        const char* what;
        std::vector<std::string> edits;   // a text to type, or "\b" for one Delete
        std::vector<std::string> undone;  // the field after each undo, newest first
    };
    const Case cases[] = {
        {"typing, then deleting", {"Desk", "\b", "\b"}, {"Desk|", "|"}},
        {"deleting, then typing", {"\b", "\b", "ign"}, {"De|", "Desk|"}},
        {"typing, deleting, typing", {"Hom", "\b", "me"}, {"Ho|", "Hom|", "|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextField f;
        f.setText(c.edits.front() == "\b" ? "Desk" : "");
        for (const std::string& edit : c.edits) {
            if (edit == "\b") {
                ASSERT_TRUE(f.deleteBackward());
                continue;
            }
            for (const char ch : edit) ASSERT_TRUE(f.insert(std::string(1, ch)));
        }
        for (const std::string& after : c.undone) {
            ASSERT_TRUE(f.undo());
            EXPECT_EQ(picture(f), after);
        }
        EXPECT_FALSE(f.canUndo()) << "nothing older than the first edit";
    }
}

TEST(TextField, PastTheUndoLimitTheOldestStepGoesAndTheNewestStays) {
    TextField f;
    f.setText("");
    // One step more than the limit, each its own step: a caret move ends every run of typing.
    const size_t steps = TextField::kUndoLimit + 1;
    for (size_t i = 0; i < steps; ++i) {
        ASSERT_TRUE(f.insert("x"));
        f.moveLeft(false);
        f.moveRight(false);
    }
    ASSERT_EQ(f.text(), std::string(steps, 'x'));
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(f.text(), std::string(steps - 1, 'x')) << "the newest step is the first one taken back";
    while (f.undo()) {
    }
    EXPECT_EQ(f.text(), "x") << "only the oldest step is gone: undoing stops after the second";
    // Redo walks forward again through every step kept.
    while (f.redo()) {
    }
    EXPECT_EQ(f.text(), std::string(steps, 'x'));
}

TEST(TextField, ClicksPlaceTheCaretSelectAWordOrEverything) {
    TextField f;
    f.setText("Home office");
    f.click(7, 1, false);
    EXPECT_EQ(picture(f), "Home of|fice");
    f.click(2, 1, true);
    EXPECT_EQ(picture(f), "Ho[|me of]fice") << "Shift extends from the caret";
    f.click(7, 2, false);
    EXPECT_EQ(picture(f), "Home [office|]");
    f.click(4, 2, false);
    EXPECT_EQ(picture(f), "Home[ |]office") << "between words the double click takes the space";
    f.click(7, 3, false);
    EXPECT_EQ(picture(f), "[Home office|]");
    // A place inside a character goes to its start.
    f.setText("A" + kFamily + "B");
    f.click(3, 1, false);
    EXPECT_EQ(picture(f), "A|" + kFamily + "B");
    f.click(3, 2, false);
    EXPECT_EQ(f.selectedText(), kFamily);
}

TEST(TextField, CompositionShowsAtTheCaretAndCommitsAsOneStep) {
    TextField f;
    setUp(f, "Mein [Desk|]");
    f.setComposition("\xE3\x81\x95", 3);  // さ
    EXPECT_TRUE(f.isComposing());
    EXPECT_EQ(f.text(), "Mein ") << "the composition takes the selection's place";
    TextField::Display d = f.display();
    EXPECT_EQ(d.text, "Mein \xE3\x81\x95");
    EXPECT_EQ(d.compositionStart, 5u);
    EXPECT_EQ(d.compositionEnd, 8u);
    EXPECT_EQ(d.caret, 8u);
    f.setComposition("\xE4\xBD\x9C\xE6\xA5\xAD", 3);  // 作業, the caret after 作
    d = f.display();
    EXPECT_EQ(d.caret, 8u);
    EXPECT_EQ(d.compositionEnd, 11u);
    ASSERT_TRUE(f.commitComposition("\xE4\xBD\x9C\xE6\xA5\xAD"));
    EXPECT_FALSE(f.isComposing());
    EXPECT_EQ(picture(f), "Mein \xE4\xBD\x9C\xE6\xA5\xAD|");
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(picture(f), "Mein |") << "the commit is one step";

    // An empty pre-edit cancels; a key arriving while composing keeps what was composed first.
    f.setComposition("x", 1);
    f.setComposition("", 0);
    EXPECT_EQ(picture(f), "Mein |");
    f.setComposition("\xE3\x81\x8B", 3);  // か
    EXPECT_EQ(f.key(kLeftArrow, 0, ""), FieldKeyResult::moved);
    EXPECT_EQ(picture(f), "Mein |\xE3\x81\x8B");
    // Return ends a composition by committing it, then commits the field.
    f.setComposition("\xE3\x81\x8B", 3);
    EXPECT_EQ(f.key(kReturn, 0, "\r"), FieldKeyResult::commit);
    EXPECT_EQ(f.text(), "Mein \xE3\x81\x8B\xE3\x81\x8B");
}

TEST(TextField, GraphemeBoundariesAndCodePointIndices) {
    const std::string text = "A" + kFamily + kDecomposedE + kFlag;
    EXPECT_EQ(graphemeBoundaries(text),
              (std::vector<size_t>{0, 1, 1 + kFamily.size(), 1 + kFamily.size() + kDecomposedE.size(), text.size()}));
    EXPECT_EQ(codePointIndex(text, 1 + kFamily.size()), 6);
    EXPECT_EQ(codePointIndex(text, text.size() + 5), 10) << "held to the text";
    EXPECT_EQ(graphemeBoundaries(""), (std::vector<size_t>{0}));
}

}  // namespace
}  // namespace qv
