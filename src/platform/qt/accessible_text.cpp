#include "platform/qt/accessible_text.h"

#include <algorithm>

namespace qv::qt {

int utf16Offset(const std::string& text, size_t bytes) {
    return static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(bytes, text.size()))).size());
}

size_t byteOffset(const std::string& text, int offset) {
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return static_cast<size_t>(all.left(std::clamp<qsizetype>(offset, 0, all.size())).toUtf8().size());
}

QString AccessibleFieldText::all() const { return QString::fromStdString(fieldText()); }

void AccessibleFieldText::selection(int index, int* start, int* end) const {
    const std::string t = fieldText();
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
    const size_t at = byteOffset(fieldText(), position);
    selectInField(at, at);
}

QString AccessibleFieldText::text(int start, int end) const { return all().mid(start, end - start); }

int AccessibleFieldText::characterCount() const { return static_cast<int>(all().size()); }

QString AccessibleFieldText::attributes(int offset, int* start, int* end) const {
    *start = *end = offset;
    return {};
}

void AccessibleFieldText::deleteText(int start, int end) { replaceText(start, end, QString()); }

void AccessibleFieldText::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void AccessibleFieldText::replaceText(int start, int end, const QString& text) {
    const std::string t = fieldText();
    const size_t from = byteOffset(t, std::min(start, end)), to = byteOffset(t, std::max(start, end));
    replaceInField(from, to, text.toStdString());
}

void AccessibleFieldText::addFieldStates(QAccessible::State& state, bool focused) {
    state.editable = true;
    state.focusable = true;
    state.focused = focused;
    state.selectableText = true;
}

}  // namespace qv::qt
