/*
 * Bridges a text field that keeps UTF-8 text with byte positions and Qt's accessibility
 * interfaces, which count UTF-16 code units. Reads fetch the field's current text, caret and
 * anchor and convert them on the way out; edits and selections convert the reader's offsets to
 * bytes before handing them to the field. In the other direction, the announcer keeps the last
 * state it was given, compares the next one with it and sends events for the differences, so
 * states have to arrive in the order they occurred.
 */
#include "platform/qt/accessible_text.h"

#include <algorithm>
#include <utility>

namespace qv::qt {

// A position past the end counts as the end. In "é😀" byte 2 gives 1 and byte 6 gives 3, as the
// emoji takes four bytes but two code units.
int utf16Offset(const std::string& text, size_t bytes) {
    return static_cast<int>(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(bytes, text.size()))).size());
}

// The inverse: in "é😀" offset 1 gives byte 2 and offset 3 gives byte 6. Negative offsets become 0
// and larger ones the text's length.
size_t byteOffset(const std::string& text, int offset) {
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return static_cast<size_t>(all.left(std::clamp<qsizetype>(offset, 0, all.size())).toUtf8().size());
}

QString AccessibleFieldText::all() const { return QString::fromStdString(fieldText()); }

void AccessibleFieldText::selection(int index, int* start, int* end) const {
    const std::string t = fieldText();
    // The caret may stand on either side of the anchor, while the interface wants the lower end
    // first.
    const size_t from = std::min(fieldCaret(), fieldAnchor()), to = std::max(fieldCaret(), fieldAnchor());
    const bool any = index == 0 && from != to;
    *start = any ? utf16Offset(t, from) : 0;
    *end = any ? utf16Offset(t, to) : 0;
}

int AccessibleFieldText::selectionCount() const { return fieldCaret() != fieldAnchor() ? 1 : 0; }

void AccessibleFieldText::setSelection(int, int start, int end) {
    const std::string t = fieldText();
    selectInField(byteOffset(t, start), byteOffset(t, end));
}

int AccessibleFieldText::cursorPosition() const { return utf16Offset(fieldText(), fieldCaret()); }

void AccessibleFieldText::setCursorPosition(int position) {
    // Both ends at one place leave a caret without a selection.
    const size_t at = byteOffset(fieldText(), position);
    selectInField(at, at);
}

QString AccessibleFieldText::text(int start, int end) const { return all().mid(start, end - start); }

int AccessibleFieldText::characterCount() const { return static_cast<int>(all().size()); }

QString AccessibleFieldText::attributes(int offset, int* start, int* end) const {
    // A field has no attributes: its whole text is one run. A reader reads the text run by run, and a run
    // of no characters would leave out the last one.
    const int count = characterCount();
    // The offset just after the last character counts as inside, since a caret can stand there.
    const bool inside = offset >= 0 && offset <= count;
    *start = inside ? 0 : -1;
    *end = inside ? count : -1;
    return {};
}

void AccessibleFieldText::deleteText(int start, int end) { replaceText(start, end, QString()); }

void AccessibleFieldText::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void AccessibleFieldText::replaceText(int start, int end, const QString& text) {
    const std::string t = fieldText();
    // Ends given in reverse order name the same span. Both are converted against the text as it
    // was before the replacement.
    const size_t from = byteOffset(t, std::min(start, end)), to = byteOffset(t, std::max(start, end));
    replaceInField(from, to, text.toStdString());
}

void AccessibleFieldText::addFieldStates(QAccessible::State& state, bool focused) {
    state.editable = true;
    state.focusable = true;
    state.focused = focused;
    state.selectableText = true;
}

namespace {

class ReaderPresence final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override { active_ = active; }
    bool active() const { return active_; }

private:
    // The observer hears only changes, so the state at its creation has to be asked for.
    bool active_ = QAccessible::isActive();
};

void tell(QAccessibleEvent& event) { QAccessible::updateAccessibility(&event); }

// A field's text, caret and selection in the code units the interfaces count.
struct Shown {
    QString text;
    int caret, selectionStart, selectionEnd;
    explicit Shown(const FieldHeard& f)
        : text(QString::fromStdString(f.text)), caret(utf16Offset(f.text, f.caret)),
          selectionStart(utf16Offset(f.text, std::min(f.caret, f.anchor))),
          selectionEnd(utf16Offset(f.text, std::max(f.caret, f.anchor))) {}
};

// The span an edit turned `was` into `is`. Alike text around it cannot tell where a letter typed beside
// the same letter went: the edit is taken to begin no earlier than where either selection begins, as a
// key's edit does. A surrogate pair stays whole.
void tellEdit(QAccessibleInterface* field, const Shown& was, const Shown& is) {
    const qsizetype shorter = std::min(was.text.size(), is.text.size());
    qsizetype head = 0;
    // Typing "a" at caret 1 of "aa" gives "aaa" with the caret at 2: the limit is 1, so the
    // insertion is told at 1. Unlimited, the scan would run on to 2.
    const qsizetype headLimit = std::min<qsizetype>(shorter, std::min(was.selectionStart, is.selectionStart));
    while (head < headLimit && was.text[head] == is.text[head]) ++head;
    // Two different emoji can share their first code unit; stepping back puts the whole pair into
    // the edit.
    if (head > 0 && is.text[head - 1].isHighSurrogate()) --head;
    // The tail may not reach into the head, or repeated letters would be counted twice: for "aa"
    // cut to "a" the removed length could fall below one.
    qsizetype tail = 0;
    while (tail < shorter - head && was.text[was.text.size() - 1 - tail] == is.text[is.text.size() - 1 - tail]) ++tail;
    if (tail > 0 && is.text[is.text.size() - tail].isLowSurrogate()) --tail;
    const QString removed = was.text.mid(head, was.text.size() - head - tail);
    const QString inserted = is.text.mid(head, is.text.size() - head - tail);
    const int at = static_cast<int>(head);
    // The texts differ when this is called, so the removed and inserted parts are never both
    // empty.
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(field, at, inserted);
        tell(event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(field, at, removed);
        tell(event);
    } else {
        QAccessibleTextUpdateEvent event(field, at, removed, inserted);
        tell(event);
    }
}

}  // namespace

// The first call installs the observer; later calls just read the flag it keeps up to date.
bool screenReaderListens() {
    // For the program's life: the toolkit keeps its observers to the end.
    static ReaderPresence* const presence = [] {
        auto* p = new ReaderPresence;
        QAccessible::installActivationObserver(p);
        return p;
    }();
    return presence->active();
}

void FieldAnnouncer::announce(QAccessibleInterface* field, FieldHeard now) {
    const bool focused = now.focused;
    // Stored even when there is no field to tell, so that the next comparison starts from the
    // latest state.
    const std::optional<FieldHeard> before = std::exchange(heard_, std::move(now));
    if (!field) return;
    if (tellsFocus_ && focused && !(before && before->focused)) {
        QAccessibleEvent event(field, QAccessible::Focus);
        tell(event);
    }
    // A first state has nothing to be compared with: apart from gained focus it is only
    // remembered.
    if (!before) return;
    const Shown was(*before), is(*heard_);
    // The text goes first, so that the caret and selection told after it refer to text the reader
    // already has.
    if (was.text != is.text) tellEdit(field, was, is);
    if (was.caret != is.caret) {
        QAccessibleTextCursorEvent event(field, is.caret);
        tell(event);
    }
    // A bare caret move shifts both ends too, but the cursor event has told it. A selection that
    // collapses, say 2 to 5 becoming 5 to 5, is still told.
    const bool selected = was.selectionStart != was.selectionEnd || is.selectionStart != is.selectionEnd;
    if (selected && (was.selectionStart != is.selectionStart || was.selectionEnd != is.selectionEnd)) {
        QAccessibleTextSelectionEvent event(field, is.selectionStart, is.selectionEnd);
        event.setCursorPosition(is.caret);
        tell(event);
    }
    if (tellsFocus_ && before->focused && !focused) {
        QAccessible::State lost;
        // The event's state marks what changed, not what now holds: the set bit says that focus
        // changed.
        lost.focused = true;
        QAccessibleStateChangeEvent event(field, lost);
        tell(event);
    }
}

}  // namespace qv::qt
