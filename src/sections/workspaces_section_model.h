#pragma once
// The workspaces section's state and operations, apart from its drawing: the capture form, the one rename,
// the row actions (re-record, delete), removing an application from a workspace, and the fallback chain.
// Every change goes through the workspace store. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uuid.h"
#include "workspaces/workspace_manager.h"
#include "workspaces/workspace_model.h"
#include "workspaces/workspace_store.h"

namespace qv::sections {

inline constexpr const char* kAccessibilityPrivacyURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// A field that commits on Return and cancels on Escape, each at most once per editing session. A commit
// the owner refuses does not end the session, so the user can correct the text and retry, or cancel.
class InlineTextField {
public:
    void begin() { open_ = true; }
    bool isOpen() const { return open_; }
    // `accept` stores the text and says whether it was taken. Returns whether the field closed.
    bool pressReturn(const std::function<bool()>& accept);
    // Returns whether the field closed.
    bool pressEscape(const std::function<void()>& cancel);

private:
    bool open_ = false;
};

enum class DetailKind { apps, settings };
struct WorkspaceDetail {
    DetailKind kind;
    Uuid id;
    bool operator==(const WorkspaceDetail&) const = default;
};

enum class RowAction { rerecord, remove };

struct WorkspacesSectionDeps {
    workspaces::WorkspaceStore* store = nullptr;
    std::function<workspaces::CaptureResult()> capture;
    std::function<bool()> accessibilityGranted;
    std::function<void(const std::string&)> openURL;
    std::function<double()> now;
    // Text lookup in the interface language (key, English default).
    std::function<std::string(std::string_view, std::string_view)> text;
    // A modal warning (message, informative text).
    std::function<void(const std::string&, const std::string&)> showAlert;
};

class WorkspacesSectionModel {
public:
    explicit WorkspacesSectionModel(WorkspacesSectionDeps deps);

    // ---- capture form
    std::string defaultCaptureName() const;
    void startCapture();
    // Whether a workspace was stored.
    bool saveCapture();
    void cancelCapture();
    bool showingCaptureForm() const { return showingCaptureForm_; }
    const std::string& captureName() const { return captureName_; }
    void setCaptureName(std::string name) { captureName_ = std::move(name); }
    workspaces::WorkspaceRestoreMode captureMode() const { return captureMode_; }
    void setCaptureMode(workspaces::WorkspaceRestoreMode mode) { captureMode_ = mode; }
    const std::optional<std::string>& captureErrorText() const { return captureErrorText_; }
    InlineTextField& captureField() { return captureField_; }

    // ---- rename
    void beginRename(const Uuid& id);
    // Whether the store took the name; a refusal shows the alert and keeps the field open.
    bool commitRename();
    void cancelRename();
    const std::optional<Uuid>& renamingID() const { return renamingID_; }
    const std::string& renameText() const { return renameText_; }
    void setRenameText(std::string text) { renameText_ = std::move(text); }
    InlineTextField& renameField() { return renameField_; }

    // ---- panes and row actions
    void setOpenDetail(std::optional<WorkspaceDetail> detail);
    const std::optional<WorkspaceDetail>& openDetail() const { return openDetail_; }
    void requestRerecord(const Uuid& id);
    void requestDelete(const Uuid& id);
    void cancelRowAction() { pendingRowAction_.reset(); }
    void confirmRowAction();
    std::optional<std::pair<Uuid, RowAction>> pendingRowAction() const { return pendingRowAction_; }

private:
    std::string lookup(std::string_view key, std::string_view english) const;

    WorkspacesSectionDeps deps_;
    std::optional<WorkspaceDetail> openDetail_;
    std::optional<Uuid> renamingID_;
    std::string renameText_;
    InlineTextField renameField_;
    bool showingCaptureForm_ = false;
    std::string captureName_;
    workspaces::WorkspaceRestoreMode captureMode_ = workspaces::WorkspaceRestoreMode::appsAndLayout;
    std::optional<std::string> captureErrorText_;
    InlineTextField captureField_;
    std::optional<std::pair<Uuid, RowAction>> pendingRowAction_;
};

// ---- applications of a workspace

struct WorkspaceAppEntry {
    std::string bundleID;
    size_t windowCount = 0;
};
// One entry per application, in the order of first appearance.
std::vector<WorkspaceAppEntry> workspaceAppEntries(const workspaces::Workspace& workspace);
// The group without the member windows of `bundleID`; none when fewer than two members remain.
std::optional<TabGroupRecord> tabGroupWithout(const TabGroupRecord& group, const std::string& bundleID);
// Drops the application's windows and its tab-group memberships and stores the result.
void removeAppFromWorkspace(workspaces::WorkspaceStore& store, const workspaces::Workspace& workspace,
                            const std::string& bundleID);

// ---- fallback chain

struct FallbackEntry {
    size_t index = 0;
    Uuid id;
    std::optional<workspaces::Workspace> workspace;
};
std::vector<FallbackEntry> fallbackEntries(const workspaces::WorkspaceStore& store, const workspaces::Workspace& edited);
std::vector<workspaces::Workspace> fallbackCandidates(const workspaces::WorkspaceStore& store,
                                                      const workspaces::Workspace& edited);
void addFallback(workspaces::WorkspaceStore& store, const workspaces::Workspace& edited, const Uuid& candidate);
void moveFallbackUp(workspaces::WorkspaceStore& store, const workspaces::Workspace& edited, size_t index);
void moveFallbackDown(workspaces::WorkspaceStore& store, const workspaces::Workspace& edited, size_t index);
void removeFallback(workspaces::WorkspaceStore& store, const workspaces::Workspace& edited, size_t index);

}  // namespace qv::sections
