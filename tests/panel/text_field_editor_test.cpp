/*
 * Drives a TextFieldEditor with key events and direct edits, and compares the outcome as a small
 * picture that shows text, selection and caret in one string. Most cases sit in a table: each row
 * sets up text, anchor and caret, sends one key, and states the expected result code and picture.
 * Positions are counted in characters, not bytes, which the accented cases verify.
 */
#include <gtest/gtest.h>

#include "panel/text_field_editor.h"
#include "platform/input.h"
#include "platform/keyboard_layout.h"

namespace qv::panel {
namespace {

using namespace keycodes;
constexpr uint64_t kShiftKey = eventflags::kShift;
constexpr uint64_t kCommandKey = eventflags::kCommand;

// The text with the selection in brackets and the caret as |, e.g. "De[sk|]".
std::string picture(const TextFieldEditor& e) {
    std::string out;
    const std::string& t = e.text();
    // Counts characters, while the loop index counts bytes; caret and selection positions are
    // compared with this one.
    size_t position = 0;
    // The order of the three checks fixes the notation: a caret at the selection's end prints as
    // "|]" and one at its start as "[|", so the picture also tells which side is the anchor.
    auto marks = [&] {
        if (e.hasSelection() && position == e.selectionStart()) out += '[';
        if (position == e.caret()) out += '|';
        if (e.hasSelection() && position == e.selectionEnd()) out += ']';
    };
    for (size_t i = 0; i < t.size(); ++i) {
        // UTF-8 continuation bytes have 10 as their top two bits. In "\xc3\xa9", 0xC3 starts a
        // character and gets the marks, while 0xA9 & 0xC0 is 0x80 and is copied without them, so a
        // mark never splits a character.
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) {
            marks();
            ++position;
        }
        out += t[i];
    }
    // The loop marks the place before each character; the end of the text, or an empty text, needs
    // this last call.
    marks();
    return out;
}

TEST(TextFieldEditor, KeysEditMoveCommitAndCancel) {
    // One key press: the state before it, the event, and what must come back. Caret and anchor are
    // character positions.
    struct Case {
        std::string before;
        int caret;   // -1: at the end
        int anchor;  // -1: same as the caret
        uint16_t key;
        uint64_t flags;
        std::string characters;
        FieldKeyResult result;
        std::string after;
    };
    // The characters field holds the unshifted letter even when Shift is down, so "d" with Shift
    // must still yield "D". Deleting with nothing to delete is ignored, while an arrow key at the
    // edge still reports a move.
    const std::vector<Case> cases = {
        {"Des", -1, -1, kK, 0, "k", FieldKeyResult::edited, "Desk|"},
        {"", -1, -1, kD, kShiftKey, "d", FieldKeyResult::edited, "D|"},
        {"Caf\xc3\xa9", -1, -1, kDelete, 0, "\x7f", FieldKeyResult::edited, "Caf|"},
        {"", -1, -1, kDelete, 0, "\x7f", FieldKeyResult::ignored, "|"},
        {"Desk", 0, -1, kDelete, 0, "\x7f", FieldKeyResult::ignored, "|Desk"},
        {"Desk", 2, -1, kDelete, 0, "\x7f", FieldKeyResult::edited, "D|sk"},
        {"Desk", 2, -1, kForwardDelete, 0, "", FieldKeyResult::edited, "De|k"},
        {"Desk", -1, -1, kForwardDelete, 0, "", FieldKeyResult::ignored, "Desk|"},
        {"Desk", 2, -1, kX, 0, "x", FieldKeyResult::edited, "Dex|sk"},
        // Typing and deleting replace the selection.
        {"Desk", 4, 0, kW, kShiftKey, "w", FieldKeyResult::edited, "W|"},
        {"Desk", 1, 3, kDelete, 0, "\x7f", FieldKeyResult::edited, "D|k"},
        {"Desk", 3, 1, kForwardDelete, 0, "", FieldKeyResult::edited, "D|k"},
        // Arrows: a selection collapses to its side; Shift extends from the anchor.
        {"Desk", 2, -1, kLeftArrow, 0, "", FieldKeyResult::moved, "D|esk"},
        {"Desk", 0, -1, kLeftArrow, 0, "", FieldKeyResult::moved, "|Desk"},
        {"Desk", 3, 1, kLeftArrow, 0, "", FieldKeyResult::moved, "D|esk"},
        {"Desk", 1, 3, kRightArrow, 0, "", FieldKeyResult::moved, "Des|k"},
        {"Desk", 2, -1, kRightArrow, kShiftKey, "", FieldKeyResult::moved, "De[s|]k"},
        {"Desk", 2, -1, kLeftArrow, kShiftKey, "", FieldKeyResult::moved, "D[|e]sk"},
        {"Desk", 2, -1, kLeftArrow, kShiftKey | kCommandKey, "", FieldKeyResult::moved, "[|De]sk"},
        {"Desk", 2, -1, kRightArrow, kCommandKey, "", FieldKeyResult::moved, "Desk|"},
        {"Desk", 2, -1, kHome, 0, "", FieldKeyResult::moved, "|Desk"},
        {"Desk", 2, -1, kDownArrow, kShiftKey, "", FieldKeyResult::moved, "De[sk|]"},
        {"Desk", 2, -1, kA, kCommandKey, "a", FieldKeyResult::moved, "[Desk|]"},
        // The caret moves over whole characters.
        {"Caf\xc3\xa9!", 4, -1, kLeftArrow, 0, "", FieldKeyResult::moved, "Caf|\xc3\xa9!"},
        {"Desk", -1, -1, kReturn, 0, "\r", FieldKeyResult::commit, "Desk|"},
        {"Desk", -1, -1, kKeypadEnter, 0, "", FieldKeyResult::commit, "Desk|"},
        {"Desk", -1, -1, kEscape, kCommandKey, "\x1b", FieldKeyResult::cancel, "Desk|"},
        {"Desk", -1, -1, kC, kCommandKey, "c", FieldKeyResult::ignored, "Desk|"},
        {"Desk", -1, -1, kTab, 0, "\t", FieldKeyResult::ignored, "Desk|"},
    };
    for (const auto& c : cases) {
        TextFieldEditor e;
        e.setText(c.before);
        // The length is in characters: for "Caf\xc3\xa9" the end is 4, although the text takes 5
        // bytes.
        const size_t caret = c.caret < 0 ? e.length() : static_cast<size_t>(c.caret);
        // The anchor goes first, as a plain placement drops any selection; the extending call then
        // moves the caret away from it. Anchor 3 and caret 1 select positions 1 to 3 with the
        // caret on the left. Without an anchor both calls use the same place, and nothing is
        // selected.
        e.placeCaret(c.anchor < 0 ? caret : static_cast<size_t>(c.anchor));
        e.placeCaret(caret, true);
        EXPECT_EQ(e.key(c.key, c.flags, c.characters), c.result) << c.before << " key " << c.key;
        EXPECT_EQ(picture(e), c.after) << c.before << " key " << c.key;
    }
}

TEST(TextFieldEditor, SelectAllThenTypingReplacesTheWholeText) {
    TextFieldEditor e;
    e.setText("Workspace 3");
    EXPECT_EQ(picture(e), "Workspace 3|") << "a new text puts the caret at its end";
    e.selectAll();
    EXPECT_EQ(e.selectedText(), "Workspace 3");
    e.insert("Desk");
    EXPECT_EQ(picture(e), "Desk|");
    // The tab and the newline are dropped and the letter between them is kept, so the insert is
    // filtered rather than refused as a whole.
    e.insert("\tA\n");
    EXPECT_EQ(e.text(), "DeskA") << "control characters are never typed";
    e.placeCaret(99);
    EXPECT_EQ(e.caret(), e.length()) << "the caret is held to the text";
    // In "DeskA", anchor 1 and caret 3 enclose "es". The insert below replaces these two
    // characters by one, which leaves the caret at 2.
    e.placeCaret(1);
    e.placeCaret(3, true);
    EXPECT_EQ(e.selectedText(), "es");
    e.insert("\xc3\xa9");
    EXPECT_EQ(picture(e), "D\xc3\xa9|kA");
    // The text is now four characters in five bytes, so a byte count on either side would fail
    // here.
    EXPECT_EQ(characterCount(e.text()), e.length());
}

}  // namespace
}  // namespace qv::panel
