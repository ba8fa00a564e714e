/*
 * Builds the body of the workspaces section by joining the application's services to one shared
 * model and laying out the rows that draw from it. Input goes from a row's closure into the model,
 * and the model answers through its change callbacks to the section host, which the body shares.
 * From top to bottom come the saved workspaces or an empty-state hint, a hairline, the capture
 * action and the capture form. The model and host are held by shared pointers in the closures, so
 * they live on after the building function returns.
 */
#include "sections/workspaces_section.h"

#include "sections/section_rows.h"
#include "sections/workspace_row_items.h"
#include "sections/workspaces_section_model.h"
#include "workspaces/workspace_store.h"

namespace qv::sections {

// The closures keep the address of `services`, so it must outlive the returned body. The store and
// the run loop are used without a null check and must be set; the URL opener, dialogs and
// notification centre may be null, and their actions then do nothing.
std::unique_ptr<panel::SectionBody> makeWorkspacesSection(const SectionServices& services) {
    const SectionServices* sv = &services;
    workspaces::WorkspaceStore* store = services.workspaces;
    auto host = std::make_shared<SectionHost>();
    WorkspacesSectionDeps deps;
    deps.store = store;
    deps.capture = services.captureWorkspace;
    deps.accessibilityGranted = services.accessibilityGranted;
    UrlOpener* opener = services.urlOpener;
    deps.openURL = [opener](const std::string& url) {
        if (opener) opener->open(url);
    };
    deps.now = services.now;
    deps.text = [sv](std::string_view key, std::string_view english) { return sv->text(key, english); };
    Dialogs* dialogs = services.dialogs;
    deps.showAlert = [sv, dialogs](const std::string& title, const std::string& body) {
        if (!dialogs) return;
        AlertSpec alert;
        alert.style = AlertStyle::warning;
        alert.messageText = title;
        alert.informativeText = body;
        alert.buttons = {sv->text("common.ok", "OK")};
        dialogs->runAlert(alert);
    };
    deps.runLoop = services.runLoop;
    deps.monitors = services.recorder.monitors;
    deps.clipboard = services.clipboard;
    NotificationCenter* centre = services.notifications;
    deps.execute = [centre](const std::string& id) {
        if (centre) centre->post(kExecuteWorkspaceNotification, notice::Workspace{id});
    };
    deps.showPreview = services.showWorkspacePreview;
    deps.hidePreview = services.hideWorkspacePreview;
    auto model = std::make_shared<WorkspacesSectionModel>(std::move(deps));
    model->onChange = [host] { host->changed(); };
    // `editors` is a plain pointer because the model owns this callback: a shared pointer here
    // would make the model keep itself alive.
    model->onFieldEdit = [host, editors = model.get()](TextFieldID field, const TextField::Display& before) {
        // An edit that changes only the field's text is passed on as such; when the placeholder
        // comes or goes there is no such edit, and the host is told of a general change.
        if (const auto edit = fieldEditOf(editors->editor(field), before)) host->fieldEdited(*edit);
        else host->changed();
    };

    RowItems items;
    items.push_back(makeDynamicGroup(
        [store] {
            // Rows are identified by their workspace; what a row shows it reads from the store itself.
            std::string sig;
            // Adding, removing or reordering workspaces changes this string, while renaming one
            // does not: A and B give "A\nB\n", and deleting A leaves "B\n".
            for (const auto& w : store->all()) sig += w.id.uuidString() + '\n';
            return sig;
        },
        [sv, store, model, host] {
            RowItems rows;
            if (store->all().empty()) {
                CaptionStyle title;
                title.centred = true;
                title.size = 12.5;
                title.top = 16;
                rows.push_back(makeCaption([sv] { return sv->text("No workspaces yet", "No workspaces yet"); }, title));
                CaptionStyle hint;
                hint.centred = true;
                hint.bottom = 16;
                rows.push_back(makeCaption(
                    [sv] {
                        return sv->text("Capture the current window setup to save one.",
                                        "Capture the current window setup to save one.");
                    },
                    hint));
            }
            for (const auto& w : store->all()) rows.push_back(makeWorkspaceRow(*sv, model, w.id, host));
            return rows;
        }));
    items.push_back(panel::makeHairline());
    items.push_back(makeActionRow(RowBase{"Capture Current Setup", "plus.circle"}, [model] { model->startCapture(); }));
    RowItems form;
    form.push_back(makeNameField(model, TextFieldID::capture, "Workspace Name", 34));
    std::vector<panel::MenuChoice> modes;
    // `mode` is captured by value, since each closure outlives its turn of the loop.
    for (auto mode : workspaces::kAllWorkspaceRestoreModes)
        modes.push_back({workspaces::displayName(mode), [model, mode] { return model->captureMode() == mode; },
                         [model, mode] { model->setCaptureMode(mode); }});
    form.push_back(panel::makeMenuRow(
        RowBase{"Restore", "rectangle.on.rectangle"}, [model] { return workspaces::displayName(model->captureMode()); },
        std::move(modes)));
    CaptionStyle error;
    error.inset = 34;
    error.error = true;
    form.push_back(makeCaption([model] { return model->captureErrorText().value_or(""); }, error));
    form.push_back(makeInlineButtonLine({InlineButtonSpec{"Cancel", false, false, [model] { model->cancelCapture(); }},
                                         InlineButtonSpec{"Save", true, false, [model] { model->saveCapture(); }}},
                                        34));
    // The form wraps the whole reveal group, so the menu and both buttons count as its controls,
    // and a click on Cancel or Save reaches the model with the name still being edited.
    items.push_back(makeFieldForm(panel::makeRevealGroup(
        *services.runLoop, [model] { return model->showingCaptureForm(); }, std::move(form))));
    // This must be the same host that the model's callbacks hold, or their changes would not reach
    // this body. A caption's key doubles as its English text, so "Save" is looked up with "Save"
    // as the fallback.
    auto body = makeSectionBody(*services.runLoop, std::move(items), host,
                                [sv](const std::string& key) { return sv->text(key, key); });
    // A field still being edited leaves the panel with its section: it commits, as on a loss of focus.
    body->onLeave = [model] { model->leavePanel(); };
    return body;
}

}  // namespace qv::sections
