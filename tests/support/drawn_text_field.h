#pragma once
// A text field that a panel draws itself, as the settings panel draws its name fields: the field's model
// behind the panel's one accessible node (the way the toolkit's input methods reach it), its text drawn as
// an edited text, with caret and composition, while it has the keyboard.

#include <string>
#include <utility>
#include <vector>

#include "platform/panels.h"
#include "platform/kit/text_field.h"

namespace qv::test {

class DrawnTextField {
public:
    DrawnTextField(Panel& panel, const Rect& box) : panel_(panel), box_(box) {
        panel_.accessibleElements = [this] {
            AccessibleNode n;
            n.role = "textField";
            n.name = "Name";
            n.frame = box_;
            n.value = field.text();
            n.focused = focused;
            n.inputMethod = [this](const std::string& commit, const std::string& preedit, size_t caret) {
                if (!commit.empty()) field.commitComposition(commit);
                field.setComposition(preedit, caret);
                redraw();
            };
            return std::vector<AccessibleNode>{n};
        };
    }
    ~DrawnTextField() { panel_.accessibleElements = nullptr; }
    DrawnTextField(const DrawnTextField&) = delete;
    DrawnTextField& operator=(const DrawnTextField&) = delete;

    // Draws the field as it is now (after the test changed `field` or `focused` itself).
    void redraw() {
        const TextField::Display d = field.display();
        DrawCommand text;
        text.kind = DrawCommand::Kind::text;
        text.rect = box_;
        text.text = d.text;
        text.fontSize = 13;
        text.color = Color{0xFF000000};
        if (focused) {
            text.caret = codePointIndex(d.text, d.caret);
            text.markedStart = codePointIndex(d.text, d.compositionStart);
            text.markedEnd = codePointIndex(d.text, d.compositionEnd);
        }
        DisplayList list = under;
        list.push_back(text);
        panel_.setContent(std::move(list));
    }

    TextField field;
    bool focused = true;  // the field has the keyboard
    DisplayList under;    // what the panel draws beneath the field (its card, the field's box)

private:
    Panel& panel_;
    Rect box_;
};

}  // namespace qv::test
