/*
 * Keeps the caret, anchor and character count of a one-line field in step with its UTF-8 text.
 * Positions stay in characters, and byteOffset turns them into byte offsets where the string is
 * cut. A key press enters through key, which calls the moves and edits and reports the outcome;
 * commit and cancel change nothing here. Moves end in placeCaret, edits in eraseRange or insert,
 * and these keep caret_ and anchor_ within length_.
 */
#include "panel/text_field_editor.h"

#include <algorithm>

#include "platform/input.h"
#include "platform/keyboard_layout.h"

namespace qv::panel {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx, so masking the top two bits
// finds them.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

size_t characterCount(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

void TextFieldEditor::setText(std::string text) {
    text_ = std::move(text);
    length_ = characterCount(text_);
    caret_ = anchor_ = length_;
}

// Scans from the start, counting lead bytes. In "aéb", position 2 gives byte 3, because é takes
// two bytes. A position at or past the end gives the size of the text.
size_t TextFieldEditor::byteOffset(size_t position) const {
    size_t seen = 0;
    for (size_t i = 0; i < text_.size(); ++i) {
        if (isContinuation(text_[i])) continue;
        if (seen == position) return i;
        ++seen;
    }
    return text_.size();
}

std::string TextFieldEditor::selectedText() const {
    const size_t from = byteOffset(selectionStart());
    return text_.substr(from, byteOffset(selectionEnd()) - from);
}

void TextFieldEditor::selectAll() {
    anchor_ = 0;
    caret_ = length_;
}

void TextFieldEditor::placeCaret(size_t position, bool extend) {
    // The clamp lets moveRight pass caret_ + 1 without checking for the end.
    caret_ = std::min(position, length_);
    if (!extend) anchor_ = caret_;
}

void TextFieldEditor::moveLeft(bool extend) {
    // Without Shift, a selection collapses to its start rather than moving past it.
    if (!extend && hasSelection()) return placeCaret(selectionStart());
    // Positions are unsigned: at 0 a bare subtraction would wrap, and the clamp would then send
    // the caret to the end.
    placeCaret(caret_ > 0 ? caret_ - 1 : 0, extend);
}

void TextFieldEditor::moveRight(bool extend) {
    if (!extend && hasSelection()) return placeCaret(selectionEnd());
    placeCaret(caret_ + 1, extend);
}

void TextFieldEditor::moveToStart(bool extend) { placeCaret(0, extend); }
void TextFieldEditor::moveToEnd(bool extend) { placeCaret(length_, extend); }

// Needs from <= to <= length_, or the unsigned subtractions wrap. Both byte offsets are taken
// before the text changes.
void TextFieldEditor::eraseRange(size_t from, size_t to) {
    const size_t a = byteOffset(from);
    text_.erase(a, byteOffset(to) - a);
    length_ -= to - from;
    caret_ = anchor_ = from;
}

void TextFieldEditor::insert(const std::string& typed) {
    std::string clean;
    for (char c : typed) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes of multi-byte characters are 0x80 or higher, so this drops only ASCII control
        // characters.
        if (u < 0x20 || u == 0x7f) continue;
        clean += c;
    }
    // Erasing first leaves caret_ at the start of the old selection, where the new text belongs.
    if (hasSelection()) eraseRange(selectionStart(), selectionEnd());
    text_.insert(byteOffset(caret_), clean);
    // Counted in characters, not bytes: inserting "é" moves the caret by 1.
    const size_t added = characterCount(clean);
    length_ += added;
    caret_ = anchor_ = caret_ + added;
}

bool TextFieldEditor::deleteBackward() {
    if (hasSelection()) {
        eraseRange(selectionStart(), selectionEnd());
        return true;
    }
    if (caret_ == 0) return false;
    eraseRange(caret_ - 1, caret_);
    return true;
}

bool TextFieldEditor::deleteForward() {
    if (hasSelection()) {
        eraseRange(selectionStart(), selectionEnd());
        return true;
    }
    if (caret_ >= length_) return false;
    eraseRange(caret_, caret_ + 1);
    return true;
}

FieldKeyResult TextFieldEditor::key(uint16_t keyCode, uint64_t flags, const std::string& characters) {
    using namespace keycodes;
    const bool shift = (flags & eventflags::kShift) != 0;
    const bool command = (flags & eventflags::kCommand) != 0;
    switch (keyCode) {
        case kReturn:
        case kKeypadEnter: return FieldKeyResult::commit;
        case kEscape: return FieldKeyResult::cancel;
        case kDelete: return deleteBackward() ? FieldKeyResult::edited : FieldKeyResult::ignored;
        case kForwardDelete: return deleteForward() ? FieldKeyResult::edited : FieldKeyResult::ignored;
        case kLeftArrow:
            command ? moveToStart(shift) : moveLeft(shift);
            return FieldKeyResult::moved;
        case kRightArrow:
            command ? moveToEnd(shift) : moveRight(shift);
            return FieldKeyResult::moved;
        // A single line has nothing above or below: up and Home go to the start, down and End to the end.
        case kUpArrow:
        case kHome:
            moveToStart(shift);
            return FieldKeyResult::moved;
        case kDownArrow:
        case kEnd:
            moveToEnd(shift);
            return FieldKeyResult::moved;
        default: break;
    }
    // Has to come before the modifier test below, which turns away every other Command
    // combination.
    if (command && keyCode == kA) {
        selectAll();
        return FieldKeyResult::moved;
    }
    if (flags & (eventflags::kCommand | eventflags::kControl)) return FieldKeyResult::ignored;
    if (characters.empty()) return FieldKeyResult::ignored;
    // One control character rejects the whole press, so insert is not reached and the selection
    // survives.
    for (unsigned char c : characters)
        if (c < 0x20 || c == 0x7f) return FieldKeyResult::ignored;
    std::string typed = characters;
    // Shift or Caps Lock raises a single ASCII letter, so "a" becomes "A". Digits, longer strings
    // and letters such as é, two bytes long, stay as they came.
    if ((flags & (eventflags::kShift | eventflags::kAlphaShift)) && typed.size() == 1 && typed[0] >= 'a' && typed[0] <= 'z')
        typed[0] = static_cast<char>(typed[0] - 'a' + 'A');
    insert(typed);
    return FieldKeyResult::edited;
}

}  // namespace qv::panel
