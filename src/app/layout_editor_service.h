#pragma once
// The custom-layout editor and its hot-key recorder as the shell reaches them: the editor behind the
// shell's interface, and recorders made with the program's hot keys, settings, workspaces and the
// system's probe, for whichever view records a layout's hot key.

#include <functional>
#include <memory>
#include <optional>

#include "app/shell_services.h"
#include "layouts/custom_layout_editor.h"
#include "layouts/custom_layout_shortcut_recorder.h"

namespace qv::app {

class LayoutEditorService final : public CustomLayoutEditorWindow {
public:
    explicit LayoutEditorService(std::shared_ptr<qv::CustomLayoutEditorWindow> editor) : editor_(std::move(editor)) {}
    void present(const std::optional<CustomLayout>& layout, const ScreenRef& screen) override {
        editor_->present(layout, screen);
    }
    qv::CustomLayoutEditorWindow& editor() { return *editor_; }

private:
    std::shared_ptr<qv::CustomLayoutEditorWindow> editor_;
};

}  // namespace qv::app
