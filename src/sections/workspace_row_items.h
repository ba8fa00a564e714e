#pragma once
// The pieces of the workspaces section as row items: the small in-place buttons, the name field, one
// workspace's row with its settings and apps panes, the fallback chain editor and the row-action line.
// Every item reads the workspace from the store by its identifier when it is drawn, so that a change of
// the store shows at the next frame; every change goes through the section's model.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sections/section_rows.h"
#include "sections/section_services.h"
#include "sections/workspaces_section_model.h"

namespace qv::sections {

// One in-place button: the caption looked up with `title` as its key.
struct InlineButtonSpec {
    std::string title;
    bool prominent = false;
    bool destructive = false;
    std::function<void()> action;
};
struct InlineButtonLook {
    panel::ThemeColor caption;
    panel::ThemeColor fill;
    panel::ThemeColor outline;
};
InlineButtonLook inlineButtonLook(bool prominent, bool destructive, ColorScheme scheme);
inline constexpr panel::ThemeColor kSystemRed{1.0, 0.231, 0.188, 1.0};

// The buttons right-aligned (or centred) in one line, with 8 pt between them.
std::unique_ptr<RowItem> makeInlineButtonLine(std::vector<InlineButtonSpec> buttons, double inset,
                                              bool centred = false);

// A one-line name field: `field` names it in the model; `accessibleName` is what a screen reader calls it.
std::unique_ptr<RowItem> makeNameField(std::shared_ptr<WorkspacesSectionModel> model, TextFieldID field,
                                       std::string accessibleName, double inset);

// What a key made of a name field with the keyboard, which showed `before` until then, as the field draws and
// tells itself; none where its drawing changes beyond its text (its placeholder comes or goes).
std::optional<FieldEdit> fieldEditOf(const TextField& editor, const TextField::Display& before);

// The form a name field is edited in (its field and the controls that end or shape the editing): a
// click on one of its controls leaves the field the keyboard, where a click anywhere else in the panel
// ends the editing, as the field losing the focus does.
std::unique_ptr<RowItem> makeFieldForm(std::unique_ptr<RowItem> form);

// A workspace's row: the main line and, below it, its settings and apps panes while they are open.
std::unique_ptr<RowItem> makeWorkspaceRow(const SectionServices& services,
                                          std::shared_ptr<WorkspacesSectionModel> model, const Uuid& id,
                                          SectionHostRef host);

// "3 apps", or "2 apps · 3 windows" when the counts differ.
std::string workspaceSummaryText(const workspaces::Workspace& workspace, const SectionServices& services);

// One line of the apps pane, as the platform knows the application.
struct AppLine {
    std::string bundleID;
    std::string displayName;
    size_t windowCount = 0;
    bool isInstalled = false;
    std::optional<AppIcon> icon;  // the application file's icon; none when it is not installed
};
std::vector<AppLine> workspaceAppLines(const workspaces::Workspace& workspace, const Workspace* platform);

}  // namespace qv::sections
