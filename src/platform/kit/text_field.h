#pragma once
// The one-line text field of every view, apart from its drawing: the text, the caret and the selection,
// the undo history, an input method's composition, and what keys, clicks and the clipboard do to them.
// The panels that draw themselves keep one per field and draw `display()`; the Qt host's field widget
// keeps one and paints it the same way. Plain C++, main thread only.
//
// Positions are UTF-8 byte offsets and always lie between grapheme clusters (ICU's rules), so no key,
// click or delete can split what the reader sees as one character: an accented letter written as two
// code points, a flag, a family emoji of five. Words are ICU's words, so a word move steps over a
// Japanese word as a Japanese reader expects.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/text_metrics.h"

namespace qv {

class Clipboard;

// What a key did: edited the text, only moved the caret or the selection, asked to commit (Return,
// Enter) or to cancel (Escape), or nothing.
enum class FieldKeyResult { ignored, edited, moved, commit, cancel };

class TextField {
public:
    explicit TextField(Clipboard* clipboard = nullptr) : clipboard_(clipboard) {}
    // Where cut, copy and paste go; none: they do nothing.
    void setClipboard(Clipboard* clipboard) { clipboard_ = clipboard; }

    const std::string& text() const { return text_; }
    // Replaces the text (one line of it, as a paste takes it); the caret goes to its end, without a
    // selection. The undo history and any composition start again: this is a new text, not an edit.
    void setText(std::string_view text);

    size_t caret() const { return caret_; }
    size_t anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    std::string selectedText() const { return text_.substr(selectionStart(), selectionEnd() - selectionStart()); }

    // ---- caret and selection (`extend`: keep the anchor, as Shift does)
    void selectAll();
    // Puts the caret at the grapheme boundary at or before `position` (held to the text).
    void placeCaret(size_t position, bool extend = false);
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveWordLeft(bool extend);
    void moveWordRight(bool extend);
    void moveToStart(bool extend);
    void moveToEnd(bool extend);
    // Selects the word (or the run of spaces or punctuation) at `position`.
    void selectWordAt(size_t position);
    // A click at `position`: the first places the caret (Shift extends), the second of a quick series
    // selects the word there, the third the whole text.
    void click(size_t position, int64_t clickCount, bool extend);

    // ---- editing; each returns whether the text changed, and each change can be undone
    // Replaces the selection (or inserts at the caret) with one line of `typed`.
    bool insert(std::string_view typed);
    bool deleteBackward();      // the selection, else the grapheme before the caret
    bool deleteForward();       // the selection, else the grapheme after it
    bool deleteWordBackward();  // the selection, else back to the start of the word before the caret
    bool deleteWordForward();   // the selection, else on to the end of the word after it
    bool deleteToStart();       // the selection, else everything before the caret
    // Replaces [from, to) (held to grapheme boundaries) with one line of `with`, leaving the caret after
    // it, as a screen reader edits a field.
    bool replaceRange(size_t from, size_t to, std::string_view with);

    // ---- clipboard (plain text, one line)
    bool copy() const;
    bool cut();
    bool paste();

    // ---- undo: a run of typing (or of deleting) is one step, ended by any move of the caret
    // Enough to take back every edit of a name several times over; past it the oldest steps go first.
    static constexpr size_t kUndoLimit = 200;
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    bool undo();
    bool redo();

    // ---- an input method's composition: the pre-edit text shown at the caret (underlined) until the
    // input method commits it. Starting one replaces the selection.
    // The pre-edit text and the caret within it (bytes); an empty text ends the composition.
    void setComposition(std::string_view preedit, size_t caretInPreedit);
    // The input method's final text: ends the composition and inserts `text` as one step.
    bool commitComposition(std::string_view text);
    bool isComposing() const { return !composition_.empty(); }
    const std::string& composition() const { return composition_; }

    // What to draw: the text with any composition in it, the caret, the selection and the composed span
    // (byte offsets into `text`).
    struct Display {
        std::string text;
        size_t caret = 0;
        size_t selectionStart = 0, selectionEnd = 0;
        size_t compositionStart = 0, compositionEnd = 0;
    };
    Display display() const;

    // One key press (virtual key code, event flags, the characters it types, and those it types on the
    // user's layout without modifiers, empty when the host does not know them). ⌥ moves and deletes by
    // words and ⌘ to the ends; ⌘A, ⌘C, ⌘X, ⌘V, ⌘Z and ⇧⌘Z select all, copy, cut, paste, undo and
    // redo, and so do the desktop's keys for those commands (EditingKeys), a letter going by the layout's
    // letter (EditingKeys::letterFor). A lone lower-case letter with Shift or Caps Lock is raised, for
    // sources that only know the key's unmodified character. A key that arrives while composing first
    // commits the composition.
    FieldKeyResult key(uint16_t keyCode, uint64_t flags, const std::string& characters,
                       const std::string& charactersIgnoringModifiers = {});

private:
    struct State {
        std::string text;
        size_t caret = 0;
        size_t anchor = 0;
    };
    enum class EditKind { typing, deleting, other };
    State state() const { return State{text_, caret_, anchor_}; }
    void restore(const State& s);
    // Replaces [from, to) with `with` and leaves the caret after it, recorded as one undoable edit.
    bool replace(size_t from, size_t to, std::string_view with, EditKind kind);
    bool deleteRange(size_t from, size_t to);
    void moveTo(size_t position, bool extend);
    void endComposition();

    Clipboard* clipboard_ = nullptr;
    std::string text_;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    std::string composition_;
    size_t compositionCaret_ = 0;
    struct Step {
        State before;
        State after;
        EditKind kind;
    };
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    bool coalescing_ = false;
};

// ---- text helpers every field shares

// `text` as one line: line breaks (and a CR LF pair) become one space each, other control characters go.
std::string oneLineText(std::string_view text);
// The grapheme cluster boundaries of `text` (byte offsets, 0 and its size included).
std::vector<size_t> graphemeBoundaries(std::string_view text);
// The number of code points in the first `bytes` bytes of `text` (what a display list's caret counts).
int codePointIndex(std::string_view text, size_t bytes);

// Where an edited text sits in a box `width` wide: how far it is moved left to keep the caret in view,
// as the host paints it (the caret's place in the line as it is set, plus the caret's own point, beyond
// the box).
double editedTextShift(std::string_view text, size_t caret, const TextFont& font, double width);
// The grapheme boundary nearest to `x` (points from the left edge of the text as it is drawn, right-to-left
// runs mirrored), measured by the text service.
size_t textPositionAt(std::string_view text, double x, const TextFont& font);

}  // namespace qv
