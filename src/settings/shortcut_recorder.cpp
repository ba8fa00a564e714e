/*
 * Judges pressed combinations and writes the accepted one to its binding. appear() starts a
 * modifier monitor, which feeds the pill's text, and a key-down monitor, which feeds
 * handleKeyDown; there a combination is either refused with a timed flash or stored. The pill's
 * text and tooltip both read mode_, and setMode reports its changes through onChange. keyMonitor_
 * also records that the hot keys are suspended, which keeps suspend and resume paired. Finishing
 * goes through onDone_, whose owner may destroy the recorder during the call.
 */
#include "settings/shortcut_recorder.h"

#include "settings/app_settings.h"

namespace qv {

const std::set<KeyCombo>& systemOwnedCombos() {
    static const std::set<KeyCombo> combos = [] {
        constexpr uint32_t cmd = carbon::kCommand;
        constexpr uint32_t optCmd = carbon::kOption | carbon::kCommand;
        constexpr uint32_t shiftCmd = carbon::kShift | carbon::kCommand;
        constexpr uint32_t ctrlCmd = carbon::kControl | carbon::kCommand;
        // Each entry pairs a key code with an exact modifier mask, so {4, cmd} does not cover {4,
        // optCmd}: both have to be listed.
        std::set<KeyCombo> s = {
            {4, cmd},  {4, optCmd}, {12, cmd}, {43, cmd},    {46, cmd}, {46, optCmd}, {50, cmd},    {45, cmd},
            {17, cmd}, {31, cmd},   {13, cmd}, {13, optCmd}, {1, cmd},  {35, cmd},    {6, cmd},     {6, shiftCmd},
            {7, cmd},  {8, cmd},    {9, cmd},  {0, cmd},     {3, cmd},  {5, cmd},     {3, ctrlCmd},
        };
        // Command with the digits 1 to 9, in digit order.
        for (uint32_t key : {18u, 19u, 20u, 21u, 23u, 22u, 26u, 28u, 25u}) s.insert({key, cmd});
        return s;
    }();
    return combos;
}

ShortcutRecorder::ShortcutRecorder(const ShortcutRecorderContext& context, Target target, std::function<void()> onDone)
    : context_(context), target_(target), onDone_(std::move(onDone)) {}

ShortcutRecorder::~ShortcutRecorder() {
    // Both callbacks go before the teardown, so nothing from here on can call into an owner that
    // may itself be half destroyed. The context's functions stay, since disappear() still has to
    // resume the hot keys.
    onChange = nullptr;
    onDone_ = nullptr;
    disappear();
}

void ShortcutRecorder::appear() {
    onScreen_ = true;
    startFlagsMonitor();
    startRecording();
}

void ShortcutRecorder::disappear() {
    // Makes a second call harmless, such as the destructor's after an ordinary exit.
    if (!onScreen_) return;
    onScreen_ = false;
    stopRecording();
    stopFlagsMonitor();
}

void ShortcutRecorder::startRecording() {
    setMode(RecorderPillMode::listening());
    // Suspending is counted, and stopRecording resumes once; a second suspend here would leave the
    // hot keys down for good.
    if (keyMonitor_) return;
    if (context_.suspendHotkeys) context_.suspendHotkeys();
    if (!context_.monitors) {
        // The 0 is no monitor's id. It only gives the optional a value, so that isListening() is
        // true and stopRecording knows it has hot keys to resume.
        keyMonitor_ = 0;  // keys then arrive through handleKeyDown from the host
        return;
    }
    const LifetimeScope::Watch watch = lifetime_.watch();
    keyMonitor_ = context_.monitors->addLocalMonitor(eventMaskBit(EventType::keyDown), [this, watch](const Event& e) {
        // The watch is tested before `this` is used. handleKeyDown may end with the recorder
        // destroyed, so no member is touched after it.
        if (!watch.expired()) handleKeyDown(e);
        return true;  // every key-down is consumed while the recorder listens
    });
}

void ShortcutRecorder::stopRecording() {
    // Tests whether a value is present, not the id itself, so the 0 of a recorder without monitors
    // counts too.
    if (keyMonitor_) {
        if (context_.monitors) context_.monitors->removeMonitor(*keyMonitor_);
        keyMonitor_.reset();
        if (context_.resumeHotkeys) context_.resumeHotkeys();
    }
    // The pending item is either a refusal's return to listening or a notice's finish(). Left
    // alive, the first would overwrite a later notice and the second would end a recording already
    // stopped.
    if (flashResetWorkItem_) flashResetWorkItem_->cancel();
    flashResetWorkItem_.reset();
}

void ShortcutRecorder::startFlagsMonitor() {
    // The monitor reports changes only, so keys already held when the recorder appears have to be
    // read once here.
    if (context_.monitors) liveSymbols_ = modifierSymbols(carbonModifiers(context_.monitors->currentModifierFlags()));
    if (flagsMonitor_ || !context_.monitors) return;
    const LifetimeScope::Watch watch = lifetime_.watch();
    flagsMonitor_ =
        context_.monitors->addLocalMonitor(eventMaskBit(EventType::flagsChanged), [this, watch](const Event& e) {
            if (watch.expired()) return false;
            const std::string symbols = modifierSymbols(carbonModifiers(e.flags));
            if (symbols != liveSymbols_) {
                liveSymbols_ = symbols;
                if (onChange) onChange();
            }
            return false;  // the change goes on to the program
        });
}

void ShortcutRecorder::stopFlagsMonitor() {
    if (flagsMonitor_ && context_.monitors) context_.monitors->removeMonitor(*flagsMonitor_);
    flagsMonitor_.reset();
    liveSymbols_.clear();
}

void ShortcutRecorder::tap() { finish(); }

void ShortcutRecorder::finish() {
    // The owner usually destroys this recorder from within the callback: nothing may follow it.
    if (onDone_) {
        // Destroying the recorder clears onDone_, which would destroy the function while it runs;
        // the local copy keeps it alive until it returns.
        const auto done = onDone_;
        done();
    }
}

void ShortcutRecorder::handleKeyDown(const Event& event) {
    // Comes before the modifier test, so Escape ends the recording with modifiers held as well and
    // can never be recorded.
    if (event.keyCode == kEscapeKeyCode) {
        finish();
        return;
    }
    constexpr uint64_t qualifying =
        eventflags::kShift | eventflags::kControl | eventflags::kOption | eventflags::kCommand;
    // A bare key is ignored without a flash and does not count as a refusal.
    if ((event.flags & qualifying) == 0) return;
    const KeyCombo candidate{event.keyCode, carbonModifiers(event.flags)};

    if (context_.settings) {
        for (const auto& [action, combo] : context_.settings->keyboardShortcuts()) {
            // The action's own entry is skipped, so pressing its present shortcut again is
            // accepted and not reported as in use.
            if (target_.kind == Target::Kind::action && action == target_.action) continue;
            if (combo == candidate) {
                showFlash(RecorderPillMode::inUse(localizedName(action)));
                return;
            }
        }
    }
    // The id is passed as the exclusion only to the lookup of its own kind; the other lookup gets
    // none and considers every holder.
    const std::optional<Uuid> ownLayout =
        target_.kind == Target::Kind::customLayout ? std::optional<Uuid>(target_.id) : std::nullopt;
    if (context_.customLayoutHolder) {
        // The test is for a result, not for a non-empty name: a holder without a name still
        // refuses the combination.
        if (auto owner = context_.customLayoutHolder(candidate, ownLayout)) {
            showFlash(RecorderPillMode::inUse(*owner));
            return;
        }
    }
    const std::optional<Uuid> ownWorkspace =
        target_.kind == Target::Kind::workspace ? std::optional<Uuid>(target_.id) : std::nullopt;
    if (context_.workspaceHolder) {
        if (auto owner = context_.workspaceHolder(candidate, ownWorkspace)) {
            showFlash(RecorderPillMode::inUse(*owner));
            return;
        }
    }
    // Asked last, so that a conflict inside the program names its owner instead of showing the
    // general "Reserved".
    if (context_.probe && !context_.probe(candidate)) {
        showFlash(RecorderPillMode::reserved());
        return;
    }
    // Stored before any notice, so closing the recorder while the notice shows does not lose the
    // binding.
    store(candidate);
    if (context_.systemHoldsStandardCommands && systemOwnedCombos().count(candidate)) {
        finishAfterNotice(RecorderPillMode::systemNotice(candidate.displayString()));
        return;
    }
    finish();
}

void ShortcutRecorder::store(const KeyCombo& combo) {
    // Set before the write, so code that reacts to the new binding already sees hasStored() as
    // true.
    stored_ = true;
    switch (target_.kind) {
        case Target::Kind::action:
            if (context_.settings) context_.settings->setKeyboardShortcut(target_.action, combo);
            break;
        case Target::Kind::customLayout:
            if (context_.setCustomLayoutHotkey) context_.setCustomLayoutHotkey(combo, target_.id);
            break;
        case Target::Kind::workspace:
            if (context_.setWorkspaceHotkey) context_.setWorkspaceHotkey(combo, target_.id);
            break;
    }
}

// A refusal leaves the binding being recorded as it was, so re-recording an action and pressing a taken
// combination does not cost the action its previous shortcut.
void ShortcutRecorder::showFlash(RecorderPillMode mode) {
    // Each refusal restarts the time: one at 0 s and another at 1 s keep the flash until 2.8 s,
    // where the first timer would have cut it at 1.8 s.
    if (flashResetWorkItem_) flashResetWorkItem_->cancel();
    ++refusals_;
    // setMode says nothing about an equal mode, so a repeated refusal has to call onChange itself
    // to be noticed.
    if (mode == mode_) {
        if (onChange) onChange();
    } else {
        setMode(std::move(mode));
    }
    // Without a run loop the refusal stays up until another mode replaces it.
    if (!context_.runLoop) return;
    flashResetWorkItem_ = lifetime_.postAfter(*context_.runLoop, kRecorderRefusalSeconds,
                                              [this] { setMode(RecorderPillMode::listening()); });
}

void ShortcutRecorder::finishAfterNotice(RecorderPillMode mode) {
    // Has to come before the post below, because it cancels flashResetWorkItem_ and would drop the
    // notice's own finish(). It also resumes the hot keys while the notice is still showing.
    stopRecording();
    setMode(std::move(mode));
    if (!context_.runLoop) return;
    flashResetWorkItem_ = lifetime_.postAfter(*context_.runLoop, kRecorderNoticeSeconds, [this] { finish(); });
}

void ShortcutRecorder::setMode(RecorderPillMode mode) {
    if (mode == mode_) return;
    // Assigned before onChange runs, so a listener that asks for pillText() gets the new text.
    mode_ = std::move(mode);
    if (onChange) onChange();
}

std::string ShortcutRecorder::localize(std::string_view key, std::string_view english) const {
    return context_.localize ? context_.localize(key, english) : std::string(english);
}

std::string reservedCombinationHint(bool systemHoldsStandardCommands,
                                    const std::function<std::string(std::string_view, std::string_view)>& localize) {
    if (!systemHoldsStandardCommands)
        return localize("shortcut.reserved.hint.desktop", "The desktop or another app already holds this combination.");
    return localize("shortcut.reserved.hint", "macOS or another app already holds this combination.");
}

std::string ShortcutRecorder::pillText() const {
    switch (mode_.kind) {
        case RecorderPillMode::Kind::listening:
            return liveSymbols_.empty() ? localize("Type keys", "Type keys") : liveSymbols_;
        case RecorderPillMode::Kind::inUse: return localize("In use", "In use");
        case RecorderPillMode::Kind::reserved: return localize("Reserved", "Reserved");
        case RecorderPillMode::Kind::systemNotice: return "macOS " + mode_.payload;
    }
    return {};
}

std::vector<std::string> ShortcutRecorder::pillRoomTexts() const {
    return {localize("Type keys", "Type keys"), localize("Reserved", "Reserved")};
}

std::string ShortcutRecorder::pillTooltip() const {
    switch (mode_.kind) {
        case RecorderPillMode::Kind::listening: return {};
        case RecorderPillMode::Kind::inUse: {
            std::string format = localize("shortcut.inUse.hint", "%@ already uses this combination.");
            // The name goes in after the lookup, so a translation may place it anywhere; one
            // without the placeholder is shown unchanged.
            const size_t at = format.find("%@");
            if (at == std::string::npos) return format;
            return format.replace(at, 2, mode_.payload);
        }
        case RecorderPillMode::Kind::reserved:
            return reservedCombinationHint(
                context_.systemHoldsStandardCommands,
                [this](std::string_view key, std::string_view english) { return localize(key, english); });
        case RecorderPillMode::Kind::systemNotice:
            return localize("shortcut.systemOwned",
                            "macOS uses this shortcut too. Quorvane now answers it in every app.");
    }
    return {};
}

}  // namespace qv
