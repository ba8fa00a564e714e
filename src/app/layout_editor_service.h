/*
 * Adapts the custom-layout editor window to the port the shell calls, passing each request
 * straight on.
 */
#pragma once
// The custom-layout editor behind the shell's interface.

#include <functional>
#include <memory>
#include <optional>

#include "app/shell_services.h"
#include "layouts/custom_layout_editor.h"

namespace qv::app {

class LayoutEditorService final : public LayoutEditorPort {
public:
    // The editor must not be null, as both methods dereference it unchecked; shared ownership
    // keeps it alive as long as this service.
    explicit LayoutEditorService(std::shared_ptr<CustomLayoutEditorWindow> editor) : editor_(std::move(editor)) {}
    void present(const std::optional<CustomLayout>& layout, const ScreenRef& screen) override {
        editor_->present(layout, screen);
    }
    CustomLayoutEditorWindow& editor() { return *editor_; }

private:
    std::shared_ptr<CustomLayoutEditorWindow> editor_;
};

}  // namespace qv::app
