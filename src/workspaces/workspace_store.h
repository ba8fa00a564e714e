#pragma once
// The user's workspaces: loaded once from the user defaults ("workspaces.v1"), changed only through the
// operations below, each of which writes the whole list back and then reports through the callbacks.
// Names are kept trimmed, non-empty and unique without regard to case. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/shared/user_defaults.h"
#include "settings/observation.h"
#include "workspaces/workspace_model.h"

namespace qv::workspaces {

class WorkspaceStore {
public:
    static constexpr const char* kDefaultsKey = "workspaces.v1";
    static constexpr const char* kCorruptBackupKey = "workspaces.v1.corrupt-backup";

    // `invalidValue`: a number that is not finite, which could never be written.
    enum class NameError { emptyName, duplicateName, notFound, invalidValue };
    // Nothing on success.
    using Result = std::optional<NameError>;

    // `now` gives the wall clock in seconds since 2001-01-01. The store loads at once.
    WorkspaceStore(UserDefaults& defaults, std::function<double()> now);

    std::function<void()> onChanged;
    std::function<void()> onHotkeysChanged;
    // A save could not encode the list: the change stays in memory only, and the user must hear of it.
    std::function<void()> onSaveFailed;

    const std::vector<Workspace>& all() const { return all_; }
    // Replaces the list, telling observers only when it differs; never saves and calls no callback.
    void setAll(std::vector<Workspace> workspaces);

    std::optional<Workspace> workspace(const Uuid& id) const;
    std::optional<Uuid> workspaceUsingHotkey(const KeyCombo& hotkey, const std::optional<Uuid>& ignoring) const;
    bool isNameTaken(const std::string& candidate, const std::optional<Uuid>& ignoring) const;

    Result add(const Workspace& workspace);
    std::optional<Workspace> duplicate(const Uuid& id);
    Result rename(const Uuid& id, const std::string& name);
    void setRestoreMode(WorkspaceRestoreMode mode, const Uuid& id);
    void setHoverPreviewMode(WorkspaceHoverPreviewMode mode, const Uuid& id);
    void setOtherWindowsBehavior(OtherWindowsBehavior behavior, const Uuid& id);
    void setAdaptationMode(AdaptationMode mode, const Uuid& id);
    void setHotkey(const std::optional<KeyCombo>& hotkey, const Uuid& id);
    Result updateCapture(const Uuid& id, std::vector<WorkspaceWindowRecord> windows, TopologyFingerprint topology,
                         std::vector<TabGroupRecord> tabGroups);
    Result updateWindows(const Uuid& id, std::vector<WorkspaceWindowRecord> windows,
                         std::vector<TabGroupRecord> tabGroups);
    void setFallbackChain(const std::vector<Uuid>& chain, const Uuid& id);
    void deleteWorkspace(const Uuid& id);

    void save();
    // The user-defaults key that holds stored workspaces the load could not read: the backup key they were
    // kept under, or the store's own key when they could not be kept aside. Nothing when all was read.
    std::optional<std::string> unreadableDataKey() const { return unreadableDataKey_; }
    std::string uniqueWorkspaceName(const std::string& base) const;

    ObservationRegistrar& observation() { return observation_; }

private:
    void load();
    // The position of the workspace with `id`, or the list's size.
    size_t indexOf(const Uuid& id) const;
    // Sets updatedAt, saves and reports the change.
    void touchAndCommit(size_t index, double now);
    void commit();
    // Keeps unreadable stored bytes: under the backup key, or the next numbered one when the backup
    // already holds other bytes.
    void preserveUnreadable(const Data& data);

    UserDefaults& defaults_;
    std::function<double()> now_;
    std::vector<Workspace> all_;
    // Each workspace's stored text beside the value it was made from: a save encodes only the workspaces
    // that changed since the last one, so that one change costs what it touches, not the whole list.
    struct Encoded {
        Workspace value;
        std::string text;
    };
    std::unordered_map<Uuid, Encoded> encoded_;
    ObservationRegistrar observation_;
    std::optional<std::string> unreadableDataKey_;
};

}  // namespace qv::workspaces
