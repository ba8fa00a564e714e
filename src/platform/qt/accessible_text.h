#pragma once
// A one-line text field as a screen reader reads and edits it: its characters, the caret and the
// selection (QAccessibleTextInterface), and inserting, deleting and replacing text
// (QAccessibleEditableTextInterface). The interfaces count UTF-16 code units; a field keeps UTF-8 bytes,
// which the field side below speaks. And what a screen reader is told as such a field changes.

#include <QAccessible>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace qv::qt {

// UTF-16 offset of a byte offset into `text`, and back.
int utf16Offset(const std::string& text, size_t bytes);
size_t byteOffset(const std::string& text, int offset);

class AccessibleFieldText : public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    // ---- the text interface
    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override;

    // ---- the editable text interface
    void deleteText(int start, int end) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start, int end, const QString& text) override;

    // The states every such field shows (besides the widget's or node's own).
    static void addFieldStates(QAccessible::State& state, bool focused);

protected:
    // The field side, in bytes.
    virtual std::string fieldText() const = 0;
    virtual size_t fieldCaret() const = 0;
    virtual size_t fieldAnchor() const = 0;
    virtual void selectInField(size_t anchor, size_t caret) = 0;
    // Replaces [from, to) with `with`, as one edit of the user's.
    virtual void replaceInField(size_t from, size_t to, const std::string& with) = 0;

private:
    QString all() const;
};

// Whether a screen reader (an assistive technology) listens now: the desktop's accessibility bridge turned
// the toolkit's accessibility on, as the toolkit tells its activation observers.
bool screenReaderListens();

// A field as a screen reader last heard of it: its text, its caret and the other end of its selection
// (bytes), and whether it had the keyboard.
struct FieldHeard {
    std::string text;
    size_t caret = 0;
    size_t anchor = 0;
    bool focused = false;
};

// Tells a screen reader how a field changed since it last heard of it, as the toolkit's own fields do: the
// keyboard focus it took (or lost), the text typed, deleted or replaced (the span an edit touched, placed
// by where the selection began), the caret moved and the selection changed. The first time it only takes
// note, apart from a focus the field has then.
class FieldAnnouncer {
public:
    // `tellsFocus`: whether it speaks of the focus (the toolkit tells of a widget's own).
    explicit FieldAnnouncer(bool tellsFocus) : tellsFocus_(tellsFocus) {}
    // `field`: the field's element; none while no screen reader listens, and then it only takes note.
    void announce(QAccessibleInterface* field, FieldHeard now);
    // The next announcement starts anew (a screen reader came after changes no one heard).
    void forget() { heard_.reset(); }

private:
    bool tellsFocus_;
    std::optional<FieldHeard> heard_;
};

}  // namespace qv::qt
