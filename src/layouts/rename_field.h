#pragma once
// How an in-place rename ends: every keystroke goes to the bound text at once, and the edit ends with
// exactly one of commit (Return, or the field losing the keyboard) or cancel (Escape). Escape is followed
// by the field's own end of editing, which must not commit what was cancelled. The Qt field forwards its
// events here.
//
// Main thread only.

#include <functional>
#include <string>

namespace qv {

class RenameFieldCoordinator {
public:
    std::function<void(const std::string&)> onTextChanged;
    std::function<void()> onCommit;
    std::function<void()> onCancel;

    void textDidChange(const std::string& text) {
        if (onTextChanged) onTextChanged(text);
    }
    // Escape.
    void cancelCommand() {
        if (finished_) return;
        finished_ = true;
        cancelled_ = true;
        if (onCancel) onCancel();
    }
    // Return, or the field lost the keyboard.
    void textDidEndEditing() {
        if (cancelled_) {
            cancelled_ = false;
            return;
        }
        if (finished_) return;
        finished_ = true;
        if (onCommit) onCommit();
    }
    bool isFinished() const { return finished_; }

private:
    bool cancelled_ = false;
    bool finished_ = false;
};

}  // namespace qv
