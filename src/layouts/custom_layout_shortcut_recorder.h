#pragma once
// Records a custom layout's system-wide hot key: while it listens every key press of the program comes
// here, the first combination with a modifier is checked against the window actions, the other custom
// layouts, the workspaces and the system, and stored through the custom-layout store when it is free.
// The global hot keys stay suspended exactly while the recorder listens; its lifetime bounds the
// suspension, so however recording ends (Escape, the pill, an accepted combination, the badge or its
// window going away) the hot keys come back once.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/key_combo.h"
#include "foundation/uuid.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"

namespace qv {

class CustomLayoutStore;

class CustomLayoutShortcutRecorder {
public:
    static constexpr double kRefusalDuration = 1.8;
    static constexpr double kNoticeDuration = 1.4;
    static constexpr uint16_t kEscapeKey = 53;

    // What the recorder pill shows.
    struct Mode {
        enum class Kind { listening, inUse, reserved, systemNotice };
        Kind kind = Kind::listening;
        std::string text;  // the owner's name (inUse) or the combination (systemNotice)
        friend bool operator==(const Mode&, const Mode&) = default;
    };

    struct Services {
        RunLoop* runLoop = nullptr;
        CustomLayoutStore* store = nullptr;
        AppEventMonitors* monitors = nullptr;
        // The global hot keys stop and come back.
        std::function<void()> suspendHotkeys, resumeHotkeys;
        // The name of the window action, or of the workspace, that holds the combination.
        std::function<std::optional<std::string>(const KeyCombo&)> actionOwner, workspaceOwner;
        // Whether the system would let the program register the combination now.
        std::function<bool(const KeyCombo&)> systemAllows;
        // Whether the system also uses the combination for something of its own.
        std::function<bool(const KeyCombo&)> systemAlsoUses;
        std::function<std::string(const KeyCombo&)> displayText;
    };

    CustomLayoutShortcutRecorder(Services services, Uuid layoutID, std::function<void()> onDone);
    ~CustomLayoutShortcutRecorder();
    CustomLayoutShortcutRecorder(const CustomLayoutShortcutRecorder&) = delete;
    CustomLayoutShortcutRecorder& operator=(const CustomLayoutShortcutRecorder&) = delete;

    // The badge came on screen / left it.
    void startRecording();
    void stopRecording();
    // A key press while listening; always used up.
    void handleKeyDown(const Event& event);
    // A tap on the pill ends recording without a change.
    void tap();

    const Mode& flash() const { return flash_; }
    bool isListening() const { return keyMonitor_ != 0; }
    const Uuid& layoutID() const { return layoutID_; }

private:
    void showFlash(Mode mode);
    void finishAfterNotice(Mode mode);
    void done();

    Services services_;
    Uuid layoutID_;
    std::function<void()> onDone_;
    uint64_t keyMonitor_ = 0;
    Mode flash_;
    WorkItemHandle flashResetWorkItem_;
    LifetimeScope lifetime_;
};

}  // namespace qv
