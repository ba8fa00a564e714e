#pragma once
// The editing state of a one-line text field that the panel draws itself: its text, the caret and the
// selection, and what each key does to them. Positions count characters (UTF-8 code points), never bytes,
// so no edit can cut a character in two. The selection runs from the anchor to the caret; with both at
// the same place there is only the caret.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::panel {

// What a key did: edited the text, only moved the caret or the selection, asked to commit (Return,
// Enter) or to cancel (Escape), or nothing.
enum class FieldKeyResult { ignored, edited, moved, commit, cancel };

class TextFieldEditor {
public:
    const std::string& text() const { return text_; }
    // Replaces the text; the caret goes to its end, without a selection.
    void setText(std::string text);

    size_t length() const { return length_; }
    size_t caret() const { return caret_; }
    size_t anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    std::string selectedText() const;

    void selectAll();
    // Puts the caret at `position` (held to the text); `extend` keeps the anchor, as Shift does.
    void placeCaret(size_t position, bool extend = false);
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveToStart(bool extend);
    void moveToEnd(bool extend);

    // Replaces the selection (or inserts at the caret) with `typed`; control characters are dropped.
    void insert(const std::string& typed);
    // Delete: the selection, else the character before the caret. Whether anything went.
    bool deleteBackward();
    // Forward delete: the selection, else the character after the caret.
    bool deleteForward();

    // One key press (virtual key code, event flags, the characters it types).
    FieldKeyResult key(uint16_t keyCode, uint64_t flags, const std::string& characters);

private:
    size_t byteOffset(size_t position) const;
    void eraseRange(size_t from, size_t to);

    std::string text_;
    size_t length_ = 0;
    size_t caret_ = 0;
    size_t anchor_ = 0;
};

// The number of characters (UTF-8 code points) of a text.
size_t characterCount(const std::string& text);

}  // namespace qv::panel
