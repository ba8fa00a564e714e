/*
 * Keeps the state of a one-line text field and edits it: UTF-8 text, a caret and an anchor as byte
 * offsets, undo and redo stacks, and an input method's composition held apart from the text until
 * it is committed. key() turns presses into calls of the movement and editing methods. Typing,
 * deleting, pasting and committing all change the text through replace(), which records the undo
 * step; setText, undo and redo set it directly. Movement and editing commit an open composition
 * first. The helpers at the top find character and word boundaries with ICU.
 */
#include "platform/kit/text_field.h"

#include "platform/kit/editing_keys.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/keyboard_layout.h"

namespace qv {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx, so counting the bytes that
// fail this test counts code points.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

enum class Breaks { graphemes, words };

// One iterator of each kind for the main thread, pointed at each text in turn: making one loads its
// rules, which costs far more than a field's text.
icu::BreakIterator& iterator(Breaks kind, std::string_view text, UText*& utext) {
    // Shared by all callers, so a function given to withBreaks must not start another withBreaks
    // of the same kind: that would point its iterator at a different text.
    static std::unique_ptr<icu::BreakIterator> graphemes, words;
    std::unique_ptr<icu::BreakIterator>& it = kind == Breaks::graphemes ? graphemes : words;
    UErrorCode status = U_ZERO_ERROR;
    if (!it) {
        it.reset(kind == Breaks::graphemes ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
                                           : icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) throw std::runtime_error("ICU break iterator: " + std::string(u_errorName(status)));
    }
    // A UTF-8 text: the iterator's positions are byte offsets.
    utext = utext_openUTF8(nullptr, text.empty() ? "" : text.data(), static_cast<int64_t>(text.size()), &status);
    // The iterator reads the caller's bytes in place, so the text must stay alive and unchanged
    // until `f` has returned.
    it->setText(utext, status);
    // One check covers both calls, since ICU functions do nothing when handed a status that
    // already failed.
    if (U_FAILURE(status)) throw std::runtime_error("ICU break iterator: " + std::string(u_errorName(status)));
    return *it;
}

// Runs `f` with an iterator over `text`, then lets the text go.
template <typename F>
auto withBreaks(Breaks kind, std::string_view text, F f) {
    UText* utext = nullptr;
    icu::BreakIterator& it = iterator(kind, text, utext);
    struct Close {
        UText* t;
        ~Close() { utext_close(t); }
    } close{utext};
    // `close` is destroyed after the result is made, and also when `f` throws. The result must
    // hold its own values and keep nothing of the iterator.
    return f(it);
}

struct Segment {
    size_t start, end;
    bool word;  // letters, numbers, ideographs; not spaces or punctuation
};

// The segments cover the text without gaps: "hi, you" gives "hi" 0–2, "," 2–3, " " 3–4 and "you"
// 4–7, of which the first and last are words. An empty text gives none.
std::vector<Segment> wordSegments(std::string_view text) {
    return withBreaks(Breaks::words, text, [&](icu::BreakIterator& it) {
        std::vector<Segment> out;
        int32_t start = it.first();
        for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next())
            out.push_back(
                Segment{static_cast<size_t>(start), static_cast<size_t>(end), it.getRuleStatus() != UBRK_WORD_NONE});
        return out;
    });
}

// Steps over a whole user-perceived character: from the end of "e" plus a combining accent (3
// bytes) it returns 0, not the accent's start at 1.
size_t previousBoundary(std::string_view text, size_t position) {
    if (position == 0) return 0;
    return withBreaks(Breaks::graphemes, text, [&](icu::BreakIterator& it) {
        const int32_t b = it.preceding(static_cast<int32_t>(position));
        return b == icu::BreakIterator::DONE ? size_t{0} : static_cast<size_t>(b);
    });
}

// At the end it returns the end, which leaves deleteForward an empty range and so nothing to do.
size_t nextBoundary(std::string_view text, size_t position) {
    if (position >= text.size()) return text.size();
    return withBreaks(Breaks::graphemes, text, [&](icu::BreakIterator& it) {
        const int32_t b = it.following(static_cast<int32_t>(position));
        return b == icu::BreakIterator::DONE ? text.size() : static_cast<size_t>(b);
    });
}

// The boundary at or before `position`.
size_t boundaryAtOrBefore(std::string_view text, size_t position) {
    // A position already on a boundary comes back unchanged. With boundaries 0, 3 and 4, position
    // 1 goes on to 3 and back to 0, while position 3 goes on to 4 and back to 3.
    if (position >= text.size()) return text.size();
    return withBreaks(Breaks::graphemes, text, [&](icu::BreakIterator& it) {
        // The boundary after it, then the one before that: `position` may lie inside a code point.
        if (it.following(static_cast<int32_t>(position)) == icu::BreakIterator::DONE) return text.size();
        const int32_t b = it.previous();
        return b == icu::BreakIterator::DONE ? size_t{0} : static_cast<size_t>(b);
    });
}

// The start of the word at or before `position` (the platform's ⌥←): spaces and punctuation are passed.
size_t wordStartBefore(std::string_view text, size_t position) {
    // The last match wins, and the comparison is strict so that repeated presses keep moving: in
    // "hi, you", 6 gives 4 and 4 gives 0.
    size_t found = 0;
    for (const Segment& s : wordSegments(text))
        if (s.word && s.start < position) found = s.start;
    return found;
}

// The end of the word at or after `position` (⌥→).
size_t wordEndAfter(std::string_view text, size_t position) {
    // Strict for the same reason: in "hi, you", 2 is already the end of "hi" and gives 7.
    for (const Segment& s : wordSegments(text))
        if (s.word && s.end > position) return s.end;
    return text.size();
}

bool isLineBreak(uint32_t c) {
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// ------------------------------------------------------------------------------------------ helpers

std::string oneLineText(std::string_view text) {
    // No character grows (a line break of any length becomes one space), so the reserved size is
    // enough. The result can be empty for a text that was not, such as a lone tab; insert and
    // commitComposition check for that.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Decode one code point; a malformed byte is dropped.
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // The first byte's high bits give the length. 0 marks a byte that cannot start a
        // character, such as a stray continuation byte.
        size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        bool valid = true;
        for (size_t k = 1; k < length; ++k) valid = valid && isContinuation(text[i + k]);
        if (!valid) {
            ++i;
            continue;
        }
        // The mask drops the length bits: for "é" (C3 A9), C3 & 1F is 3, and 3 << 6 joined with
        // the low six bits of A9 gives E9.
        uint32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Only the CR is skipped here; the LF becomes the space on the next pass, so "a\r\nb"
        // gives "a b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CR LF is one line break.
            i += 1;
            continue;
        }
        // Line breaks are tested first because several of them are control characters too and
        // would otherwise vanish, joining two words.
        if (isLineBreak(c)) out += ' ';
        else if (!isControl(c)) out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

// Holds both ends of the text, and for an empty text just 0, so textPositionAt has at least one
// candidate.
std::vector<size_t> graphemeBoundaries(std::string_view text) {
    return withBreaks(Breaks::graphemes, text, [&](icu::BreakIterator& it) {
        std::vector<size_t> out;
        for (int32_t b = it.first(); b != icu::BreakIterator::DONE; b = it.next())
            out.push_back(static_cast<size_t>(b));
        return out;
    });
}

// In "aéb" the byte offset 3 gives 2: "é" takes two bytes but counts once.
int codePointIndex(std::string_view text, size_t bytes) {
    bytes = std::min(bytes, text.size());
    return static_cast<int>(std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bytes),
                                          [](char c) { return !isContinuation(c); }));
}

// How far the line moves left to keep the caret in view, with one unit to spare for the caret: a
// caret at 150 in a width of 120 gives 31, one at 119 gives 0.
double editedTextShift(std::string_view text, size_t caret, const TextFont& font, double width) {
    const double caretX = textMetrics().caretOffset(text, std::min(caret, text.size()), font);
    return std::max(0.0, caretX + 1 - width);
}

size_t textPositionAt(std::string_view text, double x, const TextFont& font) {
    // The boundary whose caret the line draws nearest to `x`, so the caret appears where the click was even
    // beside a right-to-left run. Where two positions share one place (the two sides of a run's edge), the
    // host's own choice for the point decides.
    const size_t hosts = textMetrics().positionAt(text, x, font);
    // Beyond the line's ends the host's answer (past a left-to-right line's right edge, the text's end).
    if (x < 0 || x > textMetrics().advance(text, font)) return boundaryAtOrBefore(text, hosts);
    size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t b : graphemeBoundaries(text)) {
        const double distance = std::abs(x - textMetrics().caretOffset(text, b, font));
        // Caret offsets are computed numbers, so equal places are compared with a tolerance. The
        // first boundary is never a tie, its distance being compared with infinity; a later tie
        // replaces the best only if it is the host's choice.
        const bool tie = std::abs(distance - bestDistance) < 1e-6;
        if ((distance < bestDistance && !tie) || (tie && b == hosts)) {
            best = b;
            bestDistance = distance;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------- the field

void TextField::setText(std::string_view text) {
    // A new text starts with no history, so undo cannot bring back the text before it. An open
    // composition is dropped here, not committed.
    text_ = oneLineText(text);
    caret_ = anchor_ = text_.size();
    composition_.clear();
    compositionCaret_ = 0;
    undo_.clear();
    redo_.clear();
    coalescing_ = false;
}

void TextField::restore(const State& s) {
    text_ = s.text;
    caret_ = std::min(s.caret, text_.size());
    anchor_ = std::min(s.anchor, text_.size());
}

// Leaving the anchor in place is what extends the selection. Ending the coalescing makes typing
// after a move a new undo step.
void TextField::moveTo(size_t position, bool extend) {
    caret_ = boundaryAtOrBefore(text_, position);
    if (!extend) anchor_ = caret_;
    coalescing_ = false;
}

void TextField::selectAll() {
    // Comes before the size is read, since committing can lengthen the text.
    endComposition();
    anchor_ = 0;
    caret_ = text_.size();
    coalescing_ = false;
}

void TextField::placeCaret(size_t position, bool extend) {
    endComposition();
    moveTo(position, extend);
}

void TextField::moveLeft(bool extend) {
    // Must come before the selection is looked at: committing changes the text and moves the
    // caret.
    endComposition();
    // Without Shift, a selection collapses to its start rather than moving past it.
    if (!extend && hasSelection()) return placeCaret(selectionStart());
    placeCaret(previousBoundary(text_, caret_), extend);
}

void TextField::moveRight(bool extend) {
    endComposition();
    if (!extend && hasSelection()) return placeCaret(selectionEnd());
    placeCaret(nextBoundary(text_, caret_), extend);
}

void TextField::moveWordLeft(bool extend) {
    endComposition();
    // Unlike the plain arrows, a word move does not stop at the selection's edge; it goes on a
    // word from there.
    const size_t from = !extend && hasSelection() ? selectionStart() : caret_;
    placeCaret(wordStartBefore(text_, from), extend);
}

void TextField::moveWordRight(bool extend) {
    endComposition();
    const size_t from = !extend && hasSelection() ? selectionEnd() : caret_;
    placeCaret(wordEndAfter(text_, from), extend);
}

void TextField::moveToStart(bool extend) { placeCaret(0, extend); }
void TextField::moveToEnd(bool extend) { placeCaret(text_.size(), extend); }

void TextField::selectWordAt(size_t position) {
    endComposition();
    coalescing_ = false;
    const auto segments = wordSegments(text_);
    if (segments.empty()) return placeCaret(0);
    // The last segment serves a position at or past the end. Segments that are not words count
    // too, so a double click on a comma selects the comma.
    const Segment* at = &segments.back();
    for (const Segment& s : segments)
        if (position < s.end) {
            at = &s;
            break;
        }
    // The anchor goes to the start, so extending afterwards moves the word's end.
    anchor_ = at->start;
    caret_ = at->end;
}

void TextField::click(size_t position, int64_t clickCount, bool extend) {
    if (clickCount >= 3) return selectAll();
    if (clickCount == 2) return selectWordAt(position);
    placeCaret(position, extend);
}

// ------------------------------------------------------------------------------------------ editing

bool TextField::replace(size_t from, size_t to, std::string_view with, EditKind kind) {
    // Needs `from` <= `to` <= the text's size. The state taken here includes caret and anchor, so
    // undo brings the selection back along with the text.
    const State before = state();
    text_.replace(from, to - from, with);
    caret_ = anchor_ = from + with.size();
    // Replacing a text with itself is no edit: the selection returns, and neither stack is
    // touched.
    if (text_ == before.text) {
        restore(before);
        return false;
    }
    // The undone steps belong to a text that no longer follows from this one.
    redo_.clear();
    const bool joins = coalescing_ && kind != EditKind::other && !undo_.empty() && undo_.back().kind == kind;
    if (joins) {
        // Only the end of the step moves on: typing "a", "b", "c" in an empty field leaves one
        // step from "" to "abc", which a single undo takes back.
        undo_.back().after = state();
    } else {
        undo_.push_back(Step{before, state(), kind});
        // Past the limit the oldest step goes, so the latest edits stay undoable.
        if (undo_.size() > kUndoLimit) undo_.erase(undo_.begin());
    }
    coalescing_ = kind != EditKind::other;
    return true;
}

bool TextField::insert(std::string_view typed) {
    endComposition();
    const std::string line = oneLineText(typed);
    if (line.empty()) return false;
    return replace(selectionStart(), selectionEnd(), line, EditKind::typing);
}

bool TextField::replaceRange(size_t from, size_t to, std::string_view with) {
    // placeCaret moves each end back to a character boundary and ends the coalescing, so the
    // change never joins the undo step before it.
    placeCaret(from);
    placeCaret(to, true);
    if (!insert(with)) return hasSelection() && deleteBackward();
    return true;
}

bool TextField::deleteRange(size_t from, size_t to) {
    // Keeps `to - from` from wrapping round, and makes a delete at the edge of the text report no
    // change.
    if (from >= to) return false;
    return replace(from, to, {}, EditKind::deleting);
}

bool TextField::deleteBackward() {
    endComposition();
    if (hasSelection()) return deleteRange(selectionStart(), selectionEnd());
    return deleteRange(previousBoundary(text_, caret_), caret_);
}

bool TextField::deleteForward() {
    endComposition();
    if (hasSelection()) return deleteRange(selectionStart(), selectionEnd());
    return deleteRange(caret_, nextBoundary(text_, caret_));
}

bool TextField::deleteWordBackward() {
    endComposition();
    if (hasSelection()) return deleteRange(selectionStart(), selectionEnd());
    return deleteRange(wordStartBefore(text_, caret_), caret_);
}

bool TextField::deleteWordForward() {
    endComposition();
    if (hasSelection()) return deleteRange(selectionStart(), selectionEnd());
    return deleteRange(caret_, wordEndAfter(text_, caret_));
}

bool TextField::deleteToStart() {
    endComposition();
    if (hasSelection()) return deleteRange(selectionStart(), selectionEnd());
    return deleteRange(0, caret_);
}

bool TextField::copy() const {
    if (!clipboard_ || !hasSelection()) return false;
    clipboard_->setText(selectedText());
    return true;
}

bool TextField::cut() {
    endComposition();
    // Nothing is removed unless it has been handed to the clipboard first.
    if (!copy()) return false;
    return replace(selectionStart(), selectionEnd(), {}, EditKind::other);
}

bool TextField::paste() {
    endComposition();
    if (!clipboard_) return false;
    const auto pasted = clipboard_->text();
    if (!pasted) return false;
    // Recorded as `other`, so a paste is an undo step of its own and typing after it starts
    // another.
    return replace(selectionStart(), selectionEnd(), oneLineText(*pasted), EditKind::other);
}

bool TextField::undo() {
    // An open composition becomes a step of its own here, so this undo takes back just what was
    // being composed.
    endComposition();
    if (undo_.empty()) return false;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    restore(step.before);
    redo_.push_back(std::move(step));
    // Typing after an undo must start a new step instead of growing the older one now on top.
    coalescing_ = false;
    return true;
}

bool TextField::redo() {
    // Committing an open composition is a new edit and clears `redo_`, so there is then nothing to
    // redo.
    endComposition();
    if (redo_.empty()) return false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    restore(step.after);
    undo_.push_back(std::move(step));
    coalescing_ = false;
    return true;
}

// ------------------------------------------------------------------------------------ input methods

void TextField::setComposition(std::string_view preedit, size_t caretInPreedit) {
    const std::string line = oneLineText(preedit);
    // The selection is removed once, when composing begins; later updates only replace
    // `composition_`. An empty preedit leaves the selection alone.
    if (!line.empty() && composition_.empty() && hasSelection()) {
        // The composed text takes the selection's place, as typing would.
        replace(selectionStart(), selectionEnd(), {}, EditKind::other);
    }
    composition_ = line;
    compositionCaret_ = std::min(caretInPreedit, composition_.size());
    coalescing_ = false;
}

// The committed text may differ from the composed one, so it comes as an argument. An empty text
// just ends the composition and leaves the field's text as it was.
bool TextField::commitComposition(std::string_view text) {
    composition_.clear();
    compositionCaret_ = 0;
    const std::string line = oneLineText(text);
    if (line.empty()) return false;
    return replace(selectionStart(), selectionEnd(), line, EditKind::other);
}

// Passes a copy because commitComposition clears `composition_` before it reads its argument; a
// view of the member would lose its text.
void TextField::endComposition() {
    // What was being composed is kept, as the platform's fields keep it when editing moves on.
    if (!composition_.empty()) commitComposition(std::string(composition_));
}

// Offsets in the result belong to its own text, not to `text_`. With "ab", the caret at 1 and "xy"
// composed with its caret at 1, the text is "axyb", the composition 1–3 and the caret 2.
TextField::Display TextField::display() const {
    Display d;
    if (composition_.empty()) {
        d.text = text_;
        d.caret = caret_;
        d.selectionStart = selectionStart();
        d.selectionEnd = selectionEnd();
        return d;
    }
    d.text = text_;
    d.text.insert(caret_, composition_);
    d.compositionStart = caret_;
    d.compositionEnd = caret_ + composition_.size();
    d.caret = d.selectionStart = d.selectionEnd = caret_ + compositionCaret_;
    return d;
}

// ---------------------------------------------------------------------------------------------- keys

FieldKeyResult TextField::key(uint16_t keyCode, uint64_t flags, const std::string& characters,
                              const std::string& charactersIgnoringModifiers) {
    using namespace keycodes;
    const bool shift = (flags & eventflags::kShift) != 0;
    const bool option = (flags & eventflags::kOption) != 0;
    const bool command = (flags & eventflags::kCommand) != 0;
    auto edited = [](bool changed) { return changed ? FieldKeyResult::edited : FieldKeyResult::ignored; };
    if (keyCode == kReturn || keyCode == kKeypadEnter || keyCode == kEscape) {
        // Done for Escape as well: the composed text is in the field before the owner hears of the
        // cancel.
        endComposition();
        return keyCode == kEscape ? FieldKeyResult::cancel : FieldKeyResult::commit;
    }
    switch (keyCode) {
        // ⌘ is looked at before ⌥, so with both held the deletion reaches the start of the text. A
        // selection, if there is one, is what gets deleted in each case.
        case kDelete: return edited(command ? deleteToStart() : option ? deleteWordBackward() : deleteBackward());
        case kForwardDelete: return edited(option ? deleteWordForward() : deleteForward());
        case kLeftArrow:
            command ? moveToStart(shift) : option ? moveWordLeft(shift) : moveLeft(shift);
            return FieldKeyResult::moved;
        case kRightArrow:
            command ? moveToEnd(shift) : option ? moveWordRight(shift) : moveRight(shift);
            return FieldKeyResult::moved;
        // A single line has nothing above or below: up and Home go to the start, down and End to the end.
        case kUpArrow:
        case kHome: moveToStart(shift); return FieldKeyResult::moved;
        case kDownArrow:
        case kEnd: moveToEnd(shift); return FieldKeyResult::moved;
        default: break;
    }
    // The desktop's own keys for the same commands (Ctrl+A… on X11), which ⌘'s never shadow.
    if (!command)
        if (const auto c = EditingKeys::commandFor(keyCode, flags, charactersIgnoringModifiers)) switch (*c) {
                // `moved` also reports a key that was used without changing the text, as with
                // selecting and copying.
                case EditCommand::selectAll: selectAll(); return FieldKeyResult::moved;
                case EditCommand::copy: return copy() ? FieldKeyResult::moved : FieldKeyResult::ignored;
                case EditCommand::cut: return edited(cut());
                case EditCommand::paste: return edited(paste());
                case EditCommand::undo: return edited(undo());
                case EditCommand::redo: return edited(redo());
                // The field has nothing to save, so the key is left to its owner.
                case EditCommand::save: return FieldKeyResult::ignored;
            }
    // ⌘ together with Control is no command of the field; the check below ignores it.
    if (command && !(flags & eventflags::kControl)) {
        switch (EditingKeys::letterFor(keyCode, charactersIgnoringModifiers)) {
            case 'a': selectAll(); return FieldKeyResult::moved;
            case 'c': return copy() ? FieldKeyResult::moved : FieldKeyResult::ignored;
            case 'x': return edited(cut());
            case 'v': return edited(paste());
            case 'z': return edited(shift ? redo() : undo());
            default: return FieldKeyResult::ignored;
        }
    }
    // ⌥ is not in this test, because on many layouts it types characters of its own.
    if (flags & (eventflags::kCommand | eventflags::kControl)) return FieldKeyResult::ignored;
    if (characters.empty()) return FieldKeyResult::ignored;
    // One control character rejects the whole press. Bytes from 0x80 up pass, so accented and
    // non-Latin letters are typed.
    for (unsigned char c : characters)
        if (c < 0x20 || c == 0x7f) return FieldKeyResult::ignored;
    std::string typed = characters;
    // For a host that reports the bare letter: "a" with Shift or Caps Lock is inserted as "A".
    // Anything but a single lower-case ASCII letter goes in as it came.
    if ((flags & (eventflags::kShift | eventflags::kAlphaShift)) && typed.size() == 1 && typed[0] >= 'a' &&
        typed[0] <= 'z')
        typed[0] = static_cast<char>(typed[0] - 'a' + 'A');
    return edited(insert(typed));
}

}  // namespace qv
