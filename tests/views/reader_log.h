#pragma once
// What a screen reader hears of the program's text fields: the toolkit's accessibility events for them, one
// line each ("focus Name", "insert 4 \"a\"", "caret 5"), where the keyboard goes besides ("focus
// elsewhere Name"), a slider's new number ("value Name 30 of 22-44 by 2"), a drawn control's new name
// ("name Back"), a drawn switch's or section's new state ("checked Gaps off", "expanded Layouts on") and a
// drawn tab or slot selected or let go ("selected Draft on"), as an accessibility bridge of the test's own (reader_bridge.cpp) receives them where the desktop's bridge
// would. While it lives the toolkit's accessibility counts as turned on, as a screen reader turns it on, and
// no bus is needed.

#include <QAccessible>

#include <string>
#include <utility>
#include <vector>

#include "platform/qt/accessible_text.h"

namespace qv::test {

class ReaderLog {
public:
    ReaderLog() {
        log_ = this;
        // Asked first, so that the program is observing when the toolkit's accessibility turns on.
        (void)qt::screenReaderListens();
        QAccessible::setActive(true);
    }
    ~ReaderLog() {
        QAccessible::setActive(false);
        log_ = nullptr;
    }
    ReaderLog(const ReaderLog&) = delete;
    ReaderLog& operator=(const ReaderLog&) = delete;

    // What was heard since the last call.
    std::vector<std::string> take() { return std::exchange(lines_, {}); }

    // An event the bridge received.
    static void heard(QAccessibleEvent* e) {
        if (!log_) return;
        QAccessibleInterface* field = e->accessibleInterface();
        if (!field) return;
        if (field->role() != QAccessible::EditableText) {
            const std::string name = field->text(QAccessible::Name).toStdString();
            // Where the keyboard went when it left a field.
            if (e->type() == QAccessible::Focus) log_->lines_.push_back("focus elsewhere " + name);
            // A slider's new number, with its range and step as the reader reads them then.
            if (e->type() == QAccessible::ValueChanged) log_->lines_.push_back("value " + name + " " + number(field));
            // A drawn control's new name (a widget's is the toolkit's own word, left out as for fields).
            if (e->type() == QAccessible::NameChanged && !field->object()) log_->lines_.push_back("name " + name);
            // A drawn switch toggled or a section opened or closed, and what it is now ("checked Gaps off").
            if (e->type() == QAccessible::StateChanged && !field->object()) {
                const QAccessible::State changed = static_cast<QAccessibleStateChangeEvent*>(e)->changedStates();
                const QAccessible::State now = field->state();
                if (changed.checked) log_->lines_.push_back("checked " + name + (now.checked ? " on" : " off"));
                if (changed.expanded) log_->lines_.push_back("expanded " + name + (now.expanded ? " on" : " off"));
            }
            // A tab or a slot selected or no longer selected ("selected Draft on").
            if (e->type() == QAccessible::Selection && !field->object())
                log_->lines_.push_back("selected " + name + (field->state().selected ? " on" : " off"));
            return;
        }
        std::string line;
        switch (e->type()) {
            case QAccessible::Focus: line = "focus " + field->text(QAccessible::Name).toStdString(); break;
            case QAccessible::StateChanged:
                if (!static_cast<QAccessibleStateChangeEvent*>(e)->changedStates().focused) return;
                line = field->state().focused ? "focused" : "unfocused";
                break;
            case QAccessible::TextInserted: {
                const auto* t = static_cast<QAccessibleTextInsertEvent*>(e);
                line = "insert " + std::to_string(t->changePosition()) + " " + quoted(t->textInserted());
                break;
            }
            case QAccessible::TextRemoved: {
                const auto* t = static_cast<QAccessibleTextRemoveEvent*>(e);
                line = "remove " + std::to_string(t->changePosition()) + " " + quoted(t->textRemoved());
                break;
            }
            case QAccessible::TextUpdated: {
                const auto* t = static_cast<QAccessibleTextUpdateEvent*>(e);
                line = "replace " + std::to_string(t->changePosition()) + " " + quoted(t->textRemoved()) + " " +
                       quoted(t->textInserted());
                break;
            }
            case QAccessible::TextCaretMoved:
                line = "caret " + std::to_string(static_cast<QAccessibleTextCursorEvent*>(e)->cursorPosition());
                break;
            case QAccessible::TextSelectionChanged: {
                const auto* t = static_cast<QAccessibleTextSelectionEvent*>(e);
                line = "select " + std::to_string(t->selectionStart()) + "-" + std::to_string(t->selectionEnd());
                break;
            }
            // What the toolkit tells of any widget's life and labels, a field's included.
            case QAccessible::ObjectCreated:
            case QAccessible::ObjectDestroyed:
            case QAccessible::ObjectShow:
            case QAccessible::ObjectHide:
            case QAccessible::NameChanged:
            case QAccessible::DescriptionChanged:
            case QAccessible::LocationChanged:
            case QAccessible::ParentChanged: return;
            default: line = "other " + std::to_string(static_cast<int>(e->type()));
        }
        log_->lines_.push_back(std::move(line));
    }

private:
    static std::string quoted(const QString& text) { return "\"" + text.toStdString() + "\""; }
    // "30 of 22-44 by 2"; "none" without a value interface.
    static std::string number(QAccessibleInterface* e) {
        QAccessibleValueInterface* v = e->valueInterface();
        if (!v) return "none";
        const auto n = [](const QVariant& x) { return QString::number(x.toDouble()).toStdString(); };
        return n(v->currentValue()) + " of " + n(v->minimumValue()) + "-" + n(v->maximumValue()) + " by " +
               n(v->minimumStepSize());
    }

    static inline ReaderLog* log_ = nullptr;
    std::vector<std::string> lines_;
};

}  // namespace qv::test
