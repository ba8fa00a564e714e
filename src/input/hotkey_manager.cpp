/*
 * Keeps two layers of state: the pending bindings, which say what is wanted, and the table of
 * registered hot keys, which is rebuilt from them. The number given to each registration is the
 * link back from a press: the handler looks it up, queues a copy of the entry on the run loop, and
 * the dispatch picks the callback by kind. A count of open recording sessions decides whether new
 * bindings are registered at once or wait for the last session to end.
 */
#include "input/hotkey_manager.h"

#include "foundation/app_log.h"
#include "foundation/program_wide.h"
#include "platform/lifetime.h"
#include "platform/services.h"

namespace qv {

std::string HotkeyManager::Binding::name() const {
    switch (kind) {
        case Kind::action: return rawValue(action);
        case Kind::customLayout: return "custom:" + id.uuidString();
        case Kind::workspace: return "workspace:" + id.uuidString();
    }
    return {};
}

HotkeyManager& HotkeyManager::shared() { return ProgramWide<HotkeyManager>::get("HotkeyManager"); }

std::shared_ptr<HotkeyManager> HotkeyManager::create(RunLoop& runLoop, HotKeys& hotKeys) {
    // The handler is installed in a second step because weak_from_this yields an empty pointer
    // until a shared_ptr owns the object; bound in the constructor, it would never reach the
    // manager.
    std::shared_ptr<HotkeyManager> manager(new HotkeyManager(runLoop, hotKeys));
    manager->installHandler();
    return manager;
}

HotkeyManager::HotkeyManager(RunLoop& runLoop, HotKeys& hotKeys) : runLoop_(runLoop), hotKeys_(hotKeys) {}

HotkeyManager::~HotkeyManager() {
    // Hot keys go before the handler, so none stays registered without one.
    unregisterAllHotkeys();
    if (eventHandler_) hotKeys_.removeHandler(*eventHandler_);
}

void HotkeyManager::installHandler() {
    // The handler does not keep the manager alive; once it is gone every press passes on.
    eventHandler_ = hotKeys_.installHandler(
        weakBind(weak_from_this(), &HotkeyManager::handleHotkeyEvent, OSStatus{oserr::kEventNotHandled}));
}

void HotkeyManager::applyPendingRegistrations(std::map<ShortcutAction, KeyCombo> shortcuts,
                                              std::vector<IdentifiedCombo> customLayouts,
                                              std::vector<IdentifiedCombo> workspaces) {
    pendingShortcuts_ = std::move(shortcuts);
    pendingCustomLayouts_ = std::move(customLayouts);
    pendingWorkspaces_ = std::move(workspaces);
    // During a recording the new set is merely stored; resumeAfterRecording registers whatever was
    // handed in last.
    if (recordingSessionCount_ < 1) registerAllHotkeys();
}

void HotkeyManager::registerAllHotkeys() {
    // Each pass starts from nothing, so a binding dropped from the pending sets loses its hot key,
    // and a combination refused last time gets a fresh chance. This method does not look at the
    // recording count; its callers do.
    unregisterAllHotkeys();
    refused_.clear();
    for (const auto& [action, combo] : pendingShortcuts_) registerHotkey(Binding::forAction(action), combo);
    for (const auto& pair : pendingCustomLayouts_) registerHotkey(Binding::forCustomLayout(pair.id), pair.combo);
    for (const auto& pair : pendingWorkspaces_) registerHotkey(Binding::forWorkspace(pair.id), pair.combo);
    const size_t total = pendingShortcuts_.size() + pendingCustomLayouts_.size() + pendingWorkspaces_.size();
    if (total > 0)
        AppLog::app().debug("Registered %ld global hotkey(s) (%ld custom, %ld workspace).", static_cast<long>(total),
                            static_cast<long>(pendingCustomLayouts_.size()),
                            static_cast<long>(pendingWorkspaces_.size()));
}

void HotkeyManager::unregisterAllHotkeys() {
    for (const auto& [id, entry] : registeredHotKeys_) hotKeys_.unregisterHotKey(entry.ref);
    registeredHotKeys_.clear();
    // Numbering can restart because the table is empty; handing out 1 again while an old entry
    // held it would overwrite that entry and lose its reference.
    nextID_ = 1;
}

void HotkeyManager::registerHotkey(const Binding& binding, const KeyCombo& combo) {
    HotKeyRef ref = 0;
    const OSStatus status =
        hotKeys_.registerHotKey(combo.keyCode, combo.carbonModifiers, EventHotKeyID{hotKeySignature, nextID_}, ref);
    // The number advances on success alone, so numbers have no gaps: if the second of three
    // combinations is refused, the first gets 1 and the third gets 2.
    if (status == oserr::kNoErr && ref != 0) {
        registeredHotKeys_[nextID_] = Entry{ref, binding};
        ++nextID_;
        return;
    }
    // Any failure lands here, not just a key held elsewhere, and it is noted by combination rather
    // than by binding.
    refused_.insert(combo);
    // A platform that said which key another program holds, in its own terms, has said it all.
    if (status == oserr::kEventHotKeyExists && hotKeys_.logsRefusals()) return;
    AppLog::app().error("Failed to register hotkey for %s: OSStatus %d", binding.name(), static_cast<int>(status));
}

void HotkeyManager::suspendForRecording() {
    ++recordingSessionCount_;
    // Sessions may overlap. With two open the count runs 1, 2, 1, 0: the hot keys go down at the
    // first step and return at the last.
    if (recordingSessionCount_ == 1) {
        unregisterAllHotkeys();
        AppLog::app().debug("Global hotkeys suspended for shortcut recording.");
    }
}

void HotkeyManager::resumeAfterRecording() {
    // A resume without a matching suspend is ignored; a negative count would make the next suspend
    // miss the step to 1 and leave the hot keys active.
    if (recordingSessionCount_ <= 0) return;
    --recordingSessionCount_;
    if (recordingSessionCount_ == 0) {
        registerAllHotkeys();
        AppLog::app().debug("Global hotkeys restored after shortcut recording.");
    }
}

OSStatus HotkeyManager::handleHotkeyEvent(const HotKeyEvent& event) {
    EventHotKeyID id;
    const OSStatus status = event.getHotKeyID(id);
    if (status != oserr::kNoErr) return status;
    // Matched by identifier alone: the probe uses another signature but never a registered identifier.
    const auto found = registeredHotKeys_.find(id.id);
    if (found == registeredHotKeys_.end()) return oserr::kEventNotHandled;
    // A copy: the press is dispatched as it was bound, whatever the registrations become meanwhile.
    Entry entry = found->second;
    // The callback runs on a later turn, so the press is reported as handled before it has run,
    // even if no callback turns out to be set.
    runLoop_.async(weakBind(weak_from_this(), [entry](HotkeyManager& self) { self.dispatchBinding(entry); }));
    return oserr::kNoErr;
}

void HotkeyManager::dispatchBinding(const Entry& entry) {
    switch (entry.binding.kind) {
        case Binding::Kind::action:
            if (onAction) onAction(entry.binding.action);
            break;
        case Binding::Kind::customLayout:
            if (onCustomLayoutAction) onCustomLayoutAction(entry.binding.id);
            break;
        case Binding::Kind::workspace:
            if (onWorkspaceAction) onWorkspaceAction(entry.binding.id);
            break;
    }
}

bool HotkeyManager::probeCombination(HotKeys& hotKeys, const KeyCombo& combo) {
    HotKeyRef ref = 0;
    const OSStatus status =
        hotKeys.registerHotKey(combo.keyCode, combo.carbonModifiers, EventHotKeyID{probeSignature, probeHotKeyID}, ref);
    // A refused probe leaves nothing to take down. After a granted one the combination must be
    // released again, or the probe itself would hold the key the user is about to assign.
    if (status != oserr::kNoErr || ref == 0) return false;
    hotKeys.unregisterHotKey(ref);
    return true;
}

}  // namespace qv
