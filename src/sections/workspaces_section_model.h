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
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/kit/text_field.h"
#include "platform/run_loop.h"
#include "sections/shortcut_row.h"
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
    // The name click waits on it for the double-click interval.
    RunLoop* runLoop = nullptr;
    // Keys for the open name field arrive through a local monitor.
    AppEventMonitors* monitors = nullptr;
    // Where the name fields cut, copy and paste.
    Clipboard* clipboard = nullptr;
    // Asks the program to restore the workspace (its identifier's text form).
    std::function<void(const std::string&)> execute;
    std::function<void(const workspaces::Workspace&)> showPreview;
    std::function<void()> hidePreview;
};

enum class TextFieldID { capture, rename };

class WorkspacesSectionModel {
public:
    explicit WorkspacesSectionModel(WorkspacesSectionDeps deps);
    // Leaving the screen hides the preview and drops a waiting name click.
    ~WorkspacesSectionModel();
    WorkspacesSectionModel(const WorkspacesSectionModel&) = delete;
    WorkspacesSectionModel& operator=(const WorkspacesSectionModel&) = delete;

    // The section's state changed outside a click (a key in a field, a name click's wait ended).
    std::function<void()> onChange;
    // A key changed only the text, the caret or the selection of the field with the keyboard, which showed
    // `before` until then; without it, onChange.
    std::function<void(TextFieldID field, const TextField::Display& before)> onFieldEdit;

    // ---- capture form
    std::string defaultCaptureName() const;
    void startCapture();
    // Whether a workspace was stored.
    bool saveCapture();
    void cancelCapture();
    bool showingCaptureForm() const { return showingCaptureForm_; }
    const std::string& captureName() const { return captureEditor_.text(); }
    void setCaptureName(std::string name) { captureEditor_.setText(name); }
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
    const std::string& renameText() const { return renameEditor_.text(); }
    void setRenameText(std::string text) { renameEditor_.setText(text); }
    InlineTextField& renameField() { return renameField_; }

    // ---- the two name fields: the one focused last takes the keys. A field takes the focus with its
    // whole text selected when it opens; a live field that loses the focus to the other one commits, as
    // one that leaves the panel does (its section closing, its row's name field ending otherwise than by
    // Return or Escape, a click elsewhere in the panel). The capture form's own controls keep the focus in
    // its field, so its Cancel cancels and its Save saves without a commit first.
    std::optional<TextFieldID> focusedField() const;
    void focus(TextFieldID field);
    bool isFieldOpen(TextFieldID field) const;
    const TextField& editor(TextFieldID field) const;
    // A click in the field at `position` (a byte offset of its text): focuses it and puts the caret there
    // (Shift, given or held, extends the selection); the second click of a quick series selects the word
    // there, the third the whole text.
    void clickInField(TextFieldID field, size_t position, bool extend = false);
    // The pointer dragged on from a click in the field, now over `position`: the selection runs from where
    // the click left its anchor to there.
    void dragInField(TextFieldID field, size_t position);
    // A click in the panel outside the focused field: the field loses the keyboard, which commits it as
    // leaving does, and no field has the focus until the next click in one.
    void endEditing(TextFieldID field);
    // The section leaves the panel: a live field commits.
    void leavePanel();
    void setFieldText(TextFieldID field, std::string text);
    void typeIntoField(TextFieldID field, const std::string& text);
    // A screen reader's acts on `field`: a selection from `anchor` to `caret`, and [from, to) replaced by
    // `with` (bytes).
    void selectInField(TextFieldID field, size_t anchor, size_t caret);
    void replaceInField(TextFieldID field, size_t from, size_t to, const std::string& with);
    // One key for `field` (as TextField::key takes it): edits its text, or commits (Return) or cancels
    // (Escape) it. Whether it was taken.
    bool sendKeyToField(TextFieldID field, uint16_t keyCode, uint64_t flags, const std::string& characters,
                        const std::string& charactersIgnoringModifiers = {});
    // An input method's event for `field`: the text it commits, then the pre-edit text it shows at the
    // caret and the caret within it (bytes; an empty pre-edit ends the composition).
    void inputMethodToField(TextFieldID field, const std::string& commit, const std::string& preedit,
                            size_t preeditCaret);

    // ---- the row's main line
    // A click on the name: restores once the double-click interval passed without a second click; a
    // second click within it renames instead.
    void nameClicked(const Uuid& id);
    // Asks the program to restore the workspace (nothing while its name is being edited).
    void runWorkspace(const Uuid& id);
    void duplicate(const Uuid& id);
    // The pointer entered or left a row's main line.
    void hover(const Uuid& id, bool hovering);
    const std::optional<Uuid>& hoveredID() const { return hoveredID_; }

    // ---- panes and row actions
    void setOpenDetail(std::optional<WorkspaceDetail> detail);
    void toggleDetail(DetailKind kind, const Uuid& id);
    bool isDetailOpen(DetailKind kind, const Uuid& id) const { return openDetail_ == WorkspaceDetail{kind, id}; }
    const std::optional<WorkspaceDetail>& openDetail() const { return openDetail_; }
    // The hot key being recorded (one in the whole list).
    const RecordingStateRef& recording() const { return recording_; }
    void requestRerecord(const Uuid& id);
    void requestDelete(const Uuid& id);
    void cancelRowAction() { pendingRowAction_.reset(); }
    void confirmRowAction();
    std::optional<std::pair<Uuid, RowAction>> pendingRowAction() const { return pendingRowAction_; }

    // ---- the apps pane's two-step removal (one application of one row at a time)
    void requestAppRemoval(const Uuid& id, const std::string& bundleID);
    void cancelAppRemoval() { pendingRemoval_.reset(); }
    void confirmAppRemoval();
    const std::optional<std::pair<Uuid, std::string>>& pendingRemoval() const { return pendingRemoval_; }

private:
    std::string lookup(std::string_view key, std::string_view english) const;
    bool handleKey(const Event& event);
    FieldKeyResult keyToField(TextFieldID field, uint16_t keyCode, uint64_t flags, const std::string& characters,
                              const std::string& charactersIgnoringModifiers);
    void changed() const {
        if (onChange) onChange();
    }

    WorkspacesSectionDeps deps_;
    std::optional<WorkspaceDetail> openDetail_;
    void loseFocus(TextFieldID field);
    // The rename field goes away without Return or Escape: a live one commits first.
    void endRenameByLeaving();
    TextField& editorOf(TextFieldID field) { return field == TextFieldID::capture ? captureEditor_ : renameEditor_; }

    std::optional<Uuid> renamingID_;
    TextField renameEditor_;
    InlineTextField renameField_;
    bool showingCaptureForm_ = false;
    TextField captureEditor_;
    workspaces::WorkspaceRestoreMode captureMode_ = workspaces::WorkspaceRestoreMode::appsAndLayout;
    std::optional<std::string> captureErrorText_;
    InlineTextField captureField_;
    std::optional<std::pair<Uuid, RowAction>> pendingRowAction_;
    std::optional<std::pair<Uuid, std::string>> pendingRemoval_;
    std::vector<TextFieldID> focusOrder_;  // fields in the order they took the focus, the focused one last
    struct FieldClick {
        TextFieldID field;
        double time;
        int64_t count;
    };
    std::optional<FieldClick> lastFieldClick_;
    std::optional<Uuid> hoveredID_;
    RecordingStateRef recording_ = std::make_shared<RecordingState>();
    struct PendingNameClick {
        Uuid id;
        WorkItemHandle work;
    };
    std::vector<PendingNameClick> pendingNameClicks_;  // one per row at most
    uint64_t keyMonitor_ = 0;
    LifetimeScope scope_;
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
std::vector<FallbackEntry> fallbackEntries(const workspaces::WorkspaceStore& store,
                                           const workspaces::Workspace& edited);
std::vector<workspaces::Workspace> fallbackCandidates(const workspaces::WorkspaceStore& store,
                                                      const workspaces::Workspace& edited);
void addFallback(workspaces::WorkspaceStore& store, const workspaces::Workspace& edited, const Uuid& candidate);
void moveFallbackUp(workspaces::WorkspaceStore& store, const workspaces::Workspace& edited, size_t index);
void moveFallbackDown(workspaces::WorkspaceStore& store, const workspaces::Workspace& edited, size_t index);
void removeFallback(workspaces::WorkspaceStore& store, const workspaces::Workspace& edited, size_t index);

}  // namespace qv::sections
