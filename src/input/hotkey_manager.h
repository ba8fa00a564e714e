#pragma once
// Every system-wide keyboard shortcut of the program: one hot key per window action of the shortcut map,
// per custom layout with a hot key and per workspace with a hot key, registered afresh in one pass each
// time the bindings are handed in. A press reaches one of three callbacks on a later turn of the main
// queue. While a shortcut recorder listens, every hot key is taken down and updates wait.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/run_loop.h"
#include "foundation/key_combo.h"
#include "settings/shortcut_action.h"
#include "foundation/uuid.h"

namespace qv {

// A four-character code: the first character in the most significant byte.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

class HotkeyManager : public std::enable_shared_from_this<HotkeyManager> {
public:
    // What a hot key stands for.
    struct Binding {
        enum class Kind { action, customLayout, workspace };
        Kind kind = Kind::action;
        ShortcutAction action{};
        Uuid id;

        static Binding forAction(ShortcutAction a) { return {Kind::action, a, {}}; }
        static Binding forCustomLayout(const Uuid& layout) { return {Kind::customLayout, {}, layout}; }
        static Binding forWorkspace(const Uuid& workspace) { return {Kind::workspace, {}, workspace}; }
        // The action's raw value, "custom:<UUID>" or "workspace:<UUID>".
        std::string name() const;
        friend bool operator==(const Binding&, const Binding&) = default;
    };

    struct Entry {
        HotKeyRef ref = 0;
        Binding binding;
    };

    // A custom layout's or a workspace's hot key.
    struct IdentifiedCombo {
        Uuid id;
        KeyCombo combo;
    };

    // The signature of the recorders' probe registrations and the identifier they use.
    static constexpr uint32_t probeSignature = fourCharCode("QZWT");
    static constexpr uint32_t probeHotKeyID = 0xFFFFFF00;

    // The running program's manager (see `ProgramWide`).
    static HotkeyManager& shared();
    static std::shared_ptr<HotkeyManager> create(RunLoop& runLoop, HotKeys& hotKeys);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    std::function<void(ShortcutAction)> onAction;
    std::function<void(const Uuid&)> onCustomLayoutAction;
    std::function<void(const Uuid&)> onWorkspaceAction;

    const uint32_t hotKeySignature = fourCharCode("QRVN");

    const std::map<uint32_t, Entry>& registeredHotKeys() const { return registeredHotKeys_; }
    uint32_t nextID() const { return nextID_; }
    int recordingSessionCount() const { return recordingSessionCount_; }
    const std::map<ShortcutAction, KeyCombo>& pendingShortcuts() const { return pendingShortcuts_; }
    const std::vector<IdentifiedCombo>& pendingCustomLayouts() const { return pendingCustomLayouts_; }

    // Takes the whole set of bindings; registers them now unless a recorder is listening.
    void applyPendingRegistrations(std::map<ShortcutAction, KeyCombo> shortcuts,
                                   std::vector<IdentifiedCombo> customLayouts, std::vector<IdentifiedCombo> workspaces);
    void registerAllHotkeys();
    void unregisterAllHotkeys();
    void suspendForRecording();
    void resumeAfterRecording();

    // Whether the last registration pass was refused this combination (the system or another program
    // holds it): the shortcut rows show it as reserved. Suspending for a recording keeps what it knew.
    bool isRefused(const KeyCombo& combo) const { return refused_.count(combo) != 0; }

    // The body of the hot-key handler; eventNotHandled passes the press on.
    OSStatus handleHotkeyEvent(const HotKeyEvent& event);

    // A recorder's test of a combination while its session is open: whether the system would let the
    // program have it. The probe registration is taken down again at once.
    static bool probeCombination(HotKeys& hotKeys, const KeyCombo& combo);

private:
    HotkeyManager(RunLoop& runLoop, HotKeys& hotKeys);
    void installHandler();
    void registerHotkey(const Binding& binding, const KeyCombo& combo);
    void dispatchBinding(const Entry& entry);

    RunLoop& runLoop_;
    HotKeys& hotKeys_;
    std::map<uint32_t, Entry> registeredHotKeys_;
    std::optional<uint64_t> eventHandler_;
    uint32_t nextID_ = 1;
    int recordingSessionCount_ = 0;
    std::map<ShortcutAction, KeyCombo> pendingShortcuts_;
    std::vector<IdentifiedCombo> pendingCustomLayouts_;
    std::vector<IdentifiedCombo> pendingWorkspaces_;
    std::set<KeyCombo> refused_;
};

}  // namespace qv
