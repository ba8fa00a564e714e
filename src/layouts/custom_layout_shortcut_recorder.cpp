/*
 * Turns a key press into a stored hot key, or into a short message on why it was refused.
 * startRecording suspends the hot keys and adds a monitor that feeds handleKeyDown. A refusal goes
 * to showFlash and listening goes on; an accepted combination is stored and ends in done, at once
 * or after a notice. keyMonitor_ records whether a resume is still owed, and flashResetWorkItem_
 * holds the one pending timer.
 */
#include "layouts/custom_layout_shortcut_recorder.h"

#include <utility>

#include "layouts/custom_layout_store.h"

namespace qv {

namespace {
// Other flag bits don't count: a key pressed with none of these four is used up but not recorded.
constexpr uint64_t kRecordedModifiers = eventflags::kShift | eventflags::kControl | eventflags::kOption | eventflags::kCommand;
}

CustomLayoutShortcutRecorder::CustomLayoutShortcutRecorder(Services services, Uuid layoutID, std::function<void()> onDone)
    : services_(std::move(services)), layoutID_(layoutID), onDone_(std::move(onDone)) {}

CustomLayoutShortcutRecorder::~CustomLayoutShortcutRecorder() { stopRecording(); }

void CustomLayoutShortcutRecorder::startRecording() {
    flash_ = Mode{};
    if (keyMonitor_) return;
    if (services_.suspendHotkeys) services_.suspendHotkeys();
    if (!services_.monitors) {
        // Without monitors nothing can be heard; the suspension still needs its one resume.
        keyMonitor_ = ~uint64_t{0};
        return;
    }
    // Every key press of the program is used up while listening; none reaches another view.
    keyMonitor_ = services_.monitors->addLocalMonitor(eventMaskBit(EventType::keyDown), [watch = lifetime_.watch(), this](const Event& e) {
        if (watch.expired()) return false;
        handleKeyDown(e);
        return true;
    });
}

void CustomLayoutShortcutRecorder::stopRecording() {
    if (keyMonitor_) {
        // All bits set marks a suspension without a monitor: there is nothing to remove, but the
        // resume below still runs.
        if (services_.monitors && keyMonitor_ != ~uint64_t{0}) services_.monitors->removeMonitor(keyMonitor_);
        keyMonitor_ = 0;
        if (services_.resumeHotkeys) services_.resumeHotkeys();
    }
    if (flashResetWorkItem_) {
        flashResetWorkItem_->cancel();
        flashResetWorkItem_.reset();
    }
}

void CustomLayoutShortcutRecorder::done() {
    // Copied: the parent usually drops the recorder from inside.
    const std::function<void()> onDone = onDone_;
    if (onDone) onDone();
}

void CustomLayoutShortcutRecorder::tap() { done(); }

void CustomLayoutShortcutRecorder::handleKeyDown(const Event& event) {
    if (event.keyCode == kEscapeKey) {
        done();
        return;
    }
    if ((event.flags & kRecordedModifiers) == 0) return;
    const KeyCombo combo{event.keyCode, carbonModifiers(event.flags)};

    if (services_.actionOwner)
        if (auto owner = services_.actionOwner(combo)) {
            showFlash({Mode::Kind::inUse, *owner});
            return;
        }
    // The layout's own combination is left out of the search, so pressing it again is not refused.
    if (services_.store)
        if (auto other = services_.store->layoutUsingHotkey(combo, layoutID_)) {
            const auto layout = services_.store->layout(*other);
            showFlash({Mode::Kind::inUse, layout ? layout->name : std::string()});
            return;
        }
    if (services_.workspaceOwner)
        if (auto owner = services_.workspaceOwner(combo)) {
            showFlash({Mode::Kind::inUse, *owner});
            return;
        }
    if (services_.systemAllows && !services_.systemAllows(combo)) {
        showFlash({Mode::Kind::reserved, {}});
        return;
    }
    if (services_.store) services_.store->setHotkey(combo, layoutID_);
    if (services_.systemAlsoUses && services_.systemAlsoUses(combo)) {
        finishAfterNotice({Mode::Kind::systemNotice, services_.displayText ? services_.displayText(combo) : std::string()});
        return;
    }
    done();
}

void CustomLayoutShortcutRecorder::showFlash(Mode mode) {
    // A refused combination leaves the layout's previous hot key in place: the user loses nothing by
    // trying a combination that is taken.
    if (flashResetWorkItem_) flashResetWorkItem_->cancel();
    flash_ = std::move(mode);
    // The older timer has to be cancelled first: with refusals at 0 and 1.0 seconds, it would
    // clear the second message at 1.8 instead of 2.8.
    flashResetWorkItem_ = lifetime_.postAfter(*services_.runLoop, kRefusalDuration, [this] { flash_ = Mode{}; });
}

void CustomLayoutShortcutRecorder::finishAfterNotice(Mode mode) {
    // Stopping comes first because it cancels the pending work item; called after the post below,
    // it would cancel the closing done as well. The hot keys are therefore back while the notice
    // shows.
    stopRecording();
    flash_ = std::move(mode);
    flashResetWorkItem_ = lifetime_.postAfter(*services_.runLoop, kNoticeDuration, [this] { done(); });
}

}  // namespace qv
