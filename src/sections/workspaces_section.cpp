#include "sections/workspaces_section.h"

#include "sections/section_kit.h"
#include "sections/workspaces_section_model.h"
#include "workspaces/workspace_store.h"

namespace qv::sections {

namespace {

// Fills the format's one count placeholder.
std::string withCount(std::string format, size_t count) {
    const auto at = format.find("%lld");
    if (at != std::string::npos) format.replace(at, 4, std::to_string(count));
    return format;
}

}  // namespace

std::string workspaceSummaryText(const workspaces::Workspace& workspace, const SectionServices& services) {
    const size_t apps = workspace.appCount();
    const size_t windows = workspace.windows.size();
    std::string text = withCount(services.text("workspace.appCount", "%lld apps"), apps);
    if (apps != windows) text += " \u00b7 " + withCount(services.text("workspace.windowCount", "%lld windows"), windows);
    return text;
}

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
    auto model = std::make_shared<WorkspacesSectionModel>(std::move(deps));

    KitItems items;
    items.push_back(makeDynamicGroup(
        [store, sv] {
            std::string sig;
            for (const auto& w : store->all()) sig += w.id.uuidString() + '\x1f' + w.name + '\x1f' + workspaceSummaryText(w, *sv) + '\n';
            return sig;
        },
        [sv, store] {
            KitItems rows;
            if (store->all().empty()) {
                CaptionStyle title;
                title.centred = true;
                title.size = 12.5;
                title.top = 16;
                rows.push_back(makeCaption([sv] { return sv->text("No workspaces yet", "No workspaces yet"); }, title));
                CaptionStyle hint;
                hint.centred = true;
                hint.bottom = 16;
                rows.push_back(makeCaption([sv] {
                    return sv->text("Capture the current window setup to save one.",
                                    "Capture the current window setup to save one.");
                }, hint));
            }
            NotificationCenter* centre = sv->notifications;
            for (const auto& w : store->all()) {
                const Uuid id = w.id;
                ActionRowOptions options;
                options.caption = workspaceSummaryText(w, *sv);
                rows.push_back(makeActionRow(RowBase{w.name, "square.grid.2x2"}, [centre, id] {
                    if (centre) centre->post(kExecuteWorkspaceNotification, {{"workspaceID", id.uuidString()}});
                }, options));
            }
            return rows;
        }));
    items.push_back(panel::makeHairline());
    items.push_back(makeActionRow(RowBase{"Capture Current Setup", "plus.circle"}, [model, host] {
        model->startCapture();
        host->changed();
    }));
    KitItems form;
    form.push_back(makeCaption([model] { return model->captureName(); }, CaptionStyle{11, false, false, 4, 4, 34}));
    form.push_back(makeCaption([model] { return model->captureErrorText().value_or(""); },
                               CaptionStyle{10, false, true, 0, 4, 34}));
    form.push_back(makeActionRow(RowBase{"Cancel", "xmark"}, [model, host] {
        model->cancelCapture();
        host->changed();
    }));
    form.push_back(makeActionRow(RowBase{"Save", "checkmark"}, [model, host] {
        model->saveCapture();
        host->changed();
    }));
    items.push_back(panel::makeRevealGroup(*services.runLoop, [model] { return model->showingCaptureForm(); }, std::move(form)));
    return makeSectionBody(*services.runLoop, std::move(items), host, [sv](const std::string& key) { return sv->text(key, key); });
}

}  // namespace qv::sections
