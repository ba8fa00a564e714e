#pragma once
// Recording a system-wide hot key: one set of rules for the three kinds of binding (a window action, a
// custom layout, a workspace). While a recorder listens it takes every key-down of the program, the
// program's own hot keys stay unregistered, and each combination is judged: Escape ends the recording, a
// key needs Shift, Control, Option or Command, a combination another binding holds is refused as in use,
// one the probe registration cannot take as reserved, anything else is stored at once (with a short notice
// when the system's standard commands use it too). A refusal keeps the binding as it was.
//
// The recorder lives in plain C++ so that every recorder on screen (the settings rows, the layout tiles,
// the layout editor, the workspaces) shares it; what it needs of the layers above it comes in through
// `ShortcutRecorderContext`.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/key_combo.h"
#include "foundation/uuid.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"
#include "settings/shortcut_action.h"

namespace qv {

class AppSettings;

// What the recorder pill shows.
struct RecorderPillMode {
    enum class Kind { listening, inUse, reserved, systemNotice };
    Kind kind = Kind::listening;
    std::string payload;  // the owner's name (inUse) or the combination's text (systemNotice)

    static RecorderPillMode listening() { return {}; }
    static RecorderPillMode inUse(std::string owner) { return {Kind::inUse, std::move(owner)}; }
    static RecorderPillMode reserved() { return {Kind::reserved, {}}; }
    static RecorderPillMode systemNotice(std::string combo) { return {Kind::systemNotice, std::move(combo)}; }
    friend bool operator==(const RecorderPillMode&, const RecorderPillMode&) = default;
};

// The combinations that the system's standard application commands use (Command-Q, Command-C, Command
// with a digit, …).
const std::set<KeyCombo>& systemOwnedCombos();

// What every recorder needs of the program. Unset functions count as "nothing holds it" and "no-op".
struct ShortcutRecorderContext {
    RunLoop* runLoop = nullptr;
    AppEventMonitors* monitors = nullptr;
    AppSettings* settings = nullptr;
    // The program's hot keys: taken down while any recorder listens (a nesting count), back when the last stops.
    std::function<void()> suspendHotkeys;
    std::function<void()> resumeHotkeys;
    // Whether the system would let the program register the combination now.
    std::function<bool(const KeyCombo&)> probe;
    // Whether the program's last registration of the combination was refused (another program holds it).
    std::function<bool(const KeyCombo&)> refused;
    // The name of the first custom layout / workspace holding the combination, skipping `excluding`;
    // an empty name when the holder has none; nothing when none holds it.
    std::function<std::optional<std::string>(const KeyCombo&, const std::optional<Uuid>& excluding)> customLayoutHolder;
    std::function<std::optional<std::string>(const KeyCombo&, const std::optional<Uuid>& excluding)> workspaceHolder;
    std::function<void(const std::optional<KeyCombo>&, const Uuid&)> setCustomLayoutHotkey;
    std::function<void(const std::optional<KeyCombo>&, const Uuid&)> setWorkspaceHotkey;
    // Text lookup in the interface language: key, English default.
    std::function<std::string(std::string_view, std::string_view)> localize;
    // Whether the system holds the standard commands' combinations (HotKeys::systemHoldsStandardCommands):
    // a recorded one of them brings the notice, and a reserved one's hint names the system. Otherwise
    // nothing is the system's own, and the hint names the desktop.
    bool systemHoldsStandardCommands = true;
};

// The hint of a combination the program cannot register: who holds it, in the platform's terms (see
// `systemHoldsStandardCommands`), looked up with `localize` (key, English default).
std::string reservedCombinationHint(bool systemHoldsStandardCommands,
                                    const std::function<std::string(std::string_view, std::string_view)>& localize);

// How long a refusal shows before the pill listens again, and how long the system notice shows.
inline constexpr double kRecorderRefusalSeconds = 1.8;
inline constexpr double kRecorderNoticeSeconds = 1.4;
inline constexpr uint16_t kEscapeKeyCode = 53;

class ShortcutRecorder {
public:
    struct Target {
        enum class Kind { action, customLayout, workspace };
        Kind kind = Kind::action;
        ShortcutAction action{};
        Uuid id;
        static Target forAction(ShortcutAction a) { return {Kind::action, a, {}}; }
        static Target forCustomLayout(const Uuid& layout) { return {Kind::customLayout, {}, layout}; }
        static Target forWorkspace(const Uuid& workspace) { return {Kind::workspace, {}, workspace}; }
        friend bool operator==(const Target&, const Target&) = default;
    };

    // `onDone` ends the recording: the owner answers it by taking the recorder off the screen.
    ShortcutRecorder(const ShortcutRecorderContext& context, Target target, std::function<void()> onDone);
    // Leaving the screen in any way (a closed section or panel, a destroyed row) resumes the hot keys if
    // this recorder still holds them.
    ~ShortcutRecorder();
    ShortcutRecorder(const ShortcutRecorder&) = delete;
    ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

    // The recorder comes on screen: the pill follows the modifier keys and the recorder listens.
    void appear();
    // The recorder leaves the screen: it stops listening, a pending reset or completion is dropped.
    void disappear();

    const Target& target() const { return target_; }
    const RecorderPillMode& mode() const { return mode_; }
    // How many combinations it refused so far: each refusal is news, also one equal to the one before.
    int refusals() const { return refusals_; }
    bool isListening() const { return keyMonitor_.has_value(); }
    // Whether it stored a combination: a recording that ends without one was cancelled (Escape, a click).
    bool hasStored() const { return stored_; }
    bool isOnScreen() const { return onScreen_; }
    // The glyphs of the modifier keys held now (empty when none or off screen).
    const std::string& liveSymbols() const { return liveSymbols_; }
    // What the pill reads and its tooltip, in its current mode.
    std::string pillText() const;
    std::string pillTooltip() const;
    // The texts the pill keeps room for whatever it shows ("Type keys" and "Reserved", as the interface
    // language writes them), so that it keeps its width when its mode or the held modifiers change.
    std::vector<std::string> pillRoomTexts() const;

    // A click on the pill: ends the recording like Escape.
    void tap();
    // The rules for one key-down; public for the hosts that route keys themselves.
    void handleKeyDown(const Event& event);

    // The pill's look changed (mode or held modifiers).
    std::function<void()> onChange;

private:
    void startRecording();
    void stopRecording();
    void startFlagsMonitor();
    void stopFlagsMonitor();
    void showFlash(RecorderPillMode mode);
    void finishAfterNotice(RecorderPillMode mode);
    void setMode(RecorderPillMode mode);
    void finish();
    void store(const KeyCombo& combo);
    std::string localize(std::string_view key, std::string_view english) const;

    ShortcutRecorderContext context_;
    Target target_;
    std::function<void()> onDone_;
    RecorderPillMode mode_;
    std::string liveSymbols_;
    bool onScreen_ = false;
    bool stored_ = false;
    int refusals_ = 0;
    std::optional<uint64_t> keyMonitor_;
    std::optional<uint64_t> flagsMonitor_;
    WorkItemHandle flashResetWorkItem_;
    LifetimeScope lifetime_;  // last: posted work and monitors' handlers go first
};

}  // namespace qv
