// Global hot keys on the simulated desktop: registration passes, failures, recorder sessions, the probe
// and delivery of a press on a later main-queue turn.

#include <gtest/gtest.h>

#include <algorithm>

#include "input/hotkey_manager.h"
#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::test {
namespace {

// Drives the hot key manager on a simulated desktop through registration passes, recording
// sessions and key presses. A pass replaces all bindings at once and numbers the successful ones
// from 1. A press is matched by that number, and its callback is queued on the run loop, so a test
// has to run the loop before it looks at what was pressed. Results are checked from three sides:
// the desktop's list of hot keys, the manager's own map and the captured log. The log sink is
// global, so the fixture installs its own before each test and replaces it afterwards.
constexpr uint32_t kCmdOpt = carbon::kCommand | carbon::kOption;
// The modifiers of kCmdOpt in the form that simulated key presses take; registrations use the
// Carbon mask instead. A press matches a binding only if the two agree.
constexpr uint64_t kCmdOptFlags = 0x100000 | 0x80000;

class Hotkeys : public ::testing::Test {
protected:
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    std::shared_ptr<HotkeyManager> manager;
    // One entry for each callback that ran, in order; layouts and workspaces carry a prefix, so a
    // wrong dispatch cannot pass for an action.
    std::vector<std::string> pressed;
    const Uuid layoutA = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    const Uuid layoutB = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3302");
    const Uuid workspace = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3303");
    int32_t appPid = 0;

    void SetUp() override {
        Log::setSink(log);
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        sim::AppSpec app;
        app.name = "Editor";
        appPid = desktop.addApp(app);
        // A key that no hot key takes needs an active application to go to, which is what
        // appReceivedKey looks for.
        desktop.activateApp(appPid);
        manager = HotkeyManager::create(loop, desktop.hotKeys());
        manager->onAction = [this](ShortcutAction a) { pressed.push_back(rawValue(a)); };
        manager->onCustomLayoutAction = [this](const Uuid& id) { pressed.push_back("custom:" + id.uuidString()); };
        manager->onWorkspaceAction = [this](const Uuid& id) { pressed.push_back("workspace:" + id.uuidString()); };
    }
    void TearDown() override {
        // The manager goes while the capturing sink is still installed, so that anything it logs
        // on the way out does not reach the sink that follows.
        manager.reset();
        Log::setSink(std::make_shared<StderrLogSink>());
    }

    // A list left out is passed as empty, so its bindings are removed by the pass and not kept.
    void apply(std::map<ShortcutAction, KeyCombo> shortcuts, std::vector<HotkeyManager::IdentifiedCombo> layouts = {},
               std::vector<HotkeyManager::IdentifiedCombo> workspaces = {}) {
        manager->applyPendingRegistrations(std::move(shortcuts), std::move(layouts), std::move(workspaces));
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const LogRecord& r : log->records()) out.push_back(r.message);
        return out;
    }
    // Searches all deliveries recorded so far, so a key pressed twice in a test counts if either
    // press got through.
    bool appReceivedKey(uint16_t keyCode) const {
        return std::any_of(desktop.deliveries().begin(), desktop.deliveries().end(), [&](const sim::Delivery& d) {
            return d.event.type == EventType::keyDown && d.event.keyCode == keyCode;
        });
    }
};

TEST_F(Hotkeys, SignaturesAreFourCharacterCodes) {
    EXPECT_EQ(manager->hotKeySignature, 0x5152564Eu);
    EXPECT_EQ(HotkeyManager::probeSignature, 0x515A5754u);
}

TEST_F(Hotkeys, EmptyBindingsUnregisterEverythingAndLogNothing) {
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}});
    log->clear();
    apply({});
    EXPECT_TRUE(desktop.registeredHotKeys().empty());
    EXPECT_TRUE(manager->registeredHotKeys().empty());
    // The numbering starts again with each pass, even one that registers nothing.
    EXPECT_EQ(manager->nextID(), 1u);
    EXPECT_TRUE(log->records().empty());
}

TEST_F(Hotkeys, ThePassCountsWhatWasAskedForAndLogsEachFailureFirst) {
    std::map<ShortcutAction, KeyCombo> shortcuts;
    // Nineteen actions take key codes 0 to 18; two layouts and a workspace take 30 to 32. That
    // makes 22 bindings with no combination used twice.
    for (uint32_t i = 0; i < 19; ++i) shortcuts[allShortcutActions()[i]] = {i, kCmdOpt};
    desktop.holdSystemHotKey(2, kCmdOpt);  // the third action's combination belongs to someone else
    apply(shortcuts, {{layoutA, {30, kCmdOpt}}, {layoutB, {31, kCmdOpt}}}, {{workspace, {32, kCmdOpt}}});
    const std::string failure =
        std::string("Failed to register hotkey for ") + rawValue(allShortcutActions()[2]) + ": OSStatus -9878";
    EXPECT_EQ(messages(),
              (std::vector<std::string>{failure, "Registered 22 global hotkey(s) (2 custom, 1 workspace)."}));
    EXPECT_EQ(log->records()[0].level, LogLevel::Error);
    EXPECT_EQ(log->records()[0].category, "app");
    EXPECT_EQ(log->records()[1].level, LogLevel::Debug);
    // The log counts the 22 that were asked for, but one was refused, so 21 are registered. The
    // refused one used up no number, which leaves 22 as the next.
    EXPECT_EQ(manager->registeredHotKeys().size(), 21u);
    EXPECT_EQ(manager->nextID(), 22u);
}

// The simulated hot keys, as a platform that says itself which key another program holds (X11).
class SelfExplainingHotKeys final : public HotKeys {
public:
    // Keeps only a reference, so the wrapped object must outlive this one.
    explicit SelfExplainingHotKeys(HotKeys& inner) : inner_(inner) {}
    uint64_t installHandler(Handler handler) override { return inner_.installHandler(std::move(handler)); }
    void removeHandler(uint64_t token) override { inner_.removeHandler(token); }
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id, HotKeyRef& ref) override {
        return inner_.registerHotKey(keyCode, modifiers, id, ref);
    }
    OSStatus unregisterHotKey(HotKeyRef ref) override { return inner_.unregisterHotKey(ref); }
    // The one answer that differs from the wrapped hot keys: it tells the manager to leave out its
    // own line about a refused combination.
    bool logsRefusals() const override { return true; }

private:
    HotKeys& inner_;
};

TEST_F(Hotkeys, AHeldCombinationIsKnownAsRefusedAndLoggedOnlyByAPlatformThatExplainsIt) {
    const KeyCombo held{2, kCmdOpt}, free{3, kCmdOpt};
    desktop.holdSystemHotKey(held.keyCode, held.carbonModifiers);
    apply({{ShortcutAction::centerWindow, held}, {ShortcutAction::tileLeft, free}});
    EXPECT_TRUE(manager->isRefused(held));
    EXPECT_FALSE(manager->isRefused(free));
    EXPECT_EQ(std::count_if(log->records().begin(), log->records().end(),
                            [](const LogRecord& r) { return r.message.find("Failed to register") == 0; }),
              1);
    manager->suspendForRecording();
    EXPECT_TRUE(manager->isRefused(held)) << "a recording keeps what the last pass learnt";
    manager->resumeAfterRecording();

    SelfExplainingHotKeys explaining(desktop.hotKeys());
    // The old manager goes first, which takes its handler and hot keys off the desktop that the
    // new one shares.
    manager.reset();
    manager = HotkeyManager::create(loop, explaining);
    log->clear();
    apply({{ShortcutAction::centerWindow, held}, {ShortcutAction::tileLeft, free}});
    EXPECT_TRUE(manager->isRefused(held));
    for (const LogRecord& r : log->records())
        EXPECT_EQ(r.message.find("Failed to register"), std::string::npos) << r.message;
    // The manager refers to the local wrapper above, so it must be gone before that goes out of
    // scope; TearDown would be too late.
    manager.reset();
}

TEST_F(Hotkeys, FailedRegistrationsTakeNoIdentifier) {
    desktop.holdSystemHotKey(31, kCmdOpt);
    apply({}, {{layoutA, {30, kCmdOpt}}, {layoutB, {31, kCmdOpt}}}, {{workspace, {32, kCmdOpt}}});
    std::vector<uint32_t> ids;
    for (const auto& [id, entry] : manager->registeredHotKeys()) ids.push_back(id);
    // The second layout is refused between two successes, and the workspace gets 2 and not 3.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(manager->registeredHotKeys().at(2).binding, HotkeyManager::Binding::forWorkspace(workspace));
    EXPECT_TRUE(log->contains(
        "app", "Failed to register hotkey for custom:3F2504E0-4F89-41D3-9A0C-0305E82C3302: OSStatus -9878"));
}

TEST_F(Hotkeys, DuplicateCombinationsAndMissingReferencesAreRefused) {
    // The action and the workspace ask for the same combination in one pass. The action is
    // registered first, and the workspace gets the same status as if another program held the key.
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}}, {}, {{workspace, {8, kCmdOpt}}});
    EXPECT_TRUE(log->contains(
        "app", "Failed to register hotkey for workspace:3F2504E0-4F89-41D3-9A0C-0305E82C3303: OSStatus -9878"));
    // In this mode registration reports success but gives no reference. The manager counts that as
    // a failure, which is why the log line ends in status 0.
    desktop.setHotKeyRegistrationMode(sim::HotKeyRegistrationMode::nullRef);
    log->clear();
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}});
    EXPECT_TRUE(log->contains("app", "Failed to register hotkey for centerWindow: OSStatus 0"));
    EXPECT_TRUE(manager->registeredHotKeys().empty());
}

TEST_F(Hotkeys, EveryPassStartsFromNothing) {
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}, {ShortcutAction::tileLeft, {123, kCmdOpt}}});
    const int unregisteredBefore = desktop.hotKeyUnregistrations();
    apply({{ShortcutAction::tileLeft, {123, kCmdOpt}}});
    // Both old hot keys are taken down, including the one that the new pass asks for unchanged.
    EXPECT_EQ(desktop.hotKeyUnregistrations(), unregisteredBefore + 2);
    ASSERT_EQ(desktop.registeredHotKeys().size(), 1u);
    EXPECT_EQ(desktop.registeredHotKeys()[0].id, (EventHotKeyID{manager->hotKeySignature, 1}));
}

TEST_F(Hotkeys, APressReachesItsCallbackOnALaterTurnAndNotTheApplication) {
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}}, {{layoutA, {30, kCmdOpt}}}, {{workspace, {32, kCmdOpt}}});
    desktop.pressKey(8, kCmdOptFlags);
    desktop.pressKey(30, kCmdOptFlags);
    desktop.pressKey(32, kCmdOptFlags);
    // The presses have only queued their callbacks; nothing may run before the loop does.
    EXPECT_TRUE(pressed.empty());
    loop.runUntilIdle();
    EXPECT_EQ(pressed, (std::vector<std::string>{"centerWindow", "custom:3F2504E0-4F89-41D3-9A0C-0305E82C3301",
                                                 "workspace:3F2504E0-4F89-41D3-9A0C-0305E82C3303"}));
    EXPECT_FALSE(appReceivedKey(8));
}

TEST_F(Hotkeys, APressIsDispatchedAsBoundEvenIfTheBindingsChangeMeanwhile) {
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}});
    // The handler as the system calls it; its dispatch waits for a later turn.
    EXPECT_EQ(manager->handleHotkeyEvent(HotKeyEvent{EventHotKeyID{manager->hotKeySignature, 1}}), oserr::kNoErr);
    EXPECT_TRUE(pressed.empty());
    apply({{ShortcutAction::tileLeft, {8, kCmdOpt}}});  // identifier 1 now stands for another action
    loop.runUntilIdle();
    // Identifier 1 stood for centerWindow when the event arrived and for tileLeft by the time the
    // loop ran. The action was settled on arrival; a lookup at dispatch would have given tileLeft.
    EXPECT_EQ(pressed, (std::vector<std::string>{"centerWindow"}));
    // A callback may change the registrations: the handler has long returned.
    manager->onAction = [this](ShortcutAction a) {
        pressed.push_back(rawValue(a));
        // The callback removes the very hot key that caused it, which the manager has to survive.
        apply({});
    };
    desktop.pressKey(8, kCmdOptFlags);
    loop.runUntilIdle();
    EXPECT_EQ(pressed.back(), "tileLeft");
    EXPECT_TRUE(desktop.registeredHotKeys().empty());
}

TEST_F(Hotkeys, UnknownIdentifiersFailedReadsAndUnsetCallbacks) {
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}});
    EXPECT_EQ(manager->handleHotkeyEvent(HotKeyEvent{EventHotKeyID{manager->hotKeySignature, 7}}),
              oserr::kEventNotHandled);
    // An event whose identifier could not be read gets its own status, distinct from that of an
    // unknown identifier.
    EXPECT_EQ(manager->handleHotkeyEvent(HotKeyEvent{std::nullopt}), oserr::kEventParameterNotFound);
    // Matched by identifier alone.
    EXPECT_EQ(manager->handleHotkeyEvent(HotKeyEvent{EventHotKeyID{HotkeyManager::probeSignature, 1}}), oserr::kNoErr);
    loop.runUntilIdle();
    // Of the three calls above only the last found a binding, so one callback ran.
    EXPECT_EQ(pressed, (std::vector<std::string>{"centerWindow"}));

    manager->onAction = nullptr;
    log->clear();
    desktop.pressKey(8, kCmdOptFlags);
    loop.runUntilIdle();
    // With no callback set, the press is dropped silently: no new entry and no log line.
    EXPECT_EQ(pressed.size(), 1u);
    EXPECT_TRUE(log->records().empty());
}

TEST_F(Hotkeys, NestedRecordingSessionsParkUpdatesUntilTheLastCloses) {
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}});
    manager->suspendForRecording();
    EXPECT_TRUE(desktop.registeredHotKeys().empty());
    EXPECT_TRUE(log->contains("app", "Global hotkeys suspended for shortcut recording."));
    // Sessions are counted, so after this second call it takes two resumes to bring the hot keys
    // back.
    manager->suspendForRecording();
    desktop.pressKey(8, kCmdOptFlags);
    loop.runUntilIdle();
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(appReceivedKey(8)) << "while suspended the combination reaches the focused application";

    apply({{ShortcutAction::tileLeft, {123, kCmdOpt}}});
    // Updates during a recording are parked, and a later one replaces an earlier one.
    apply({{ShortcutAction::tileRight, {124, kCmdOpt}}});
    EXPECT_TRUE(desktop.registeredHotKeys().empty());
    manager->resumeAfterRecording();
    EXPECT_TRUE(desktop.registeredHotKeys().empty());
    manager->resumeAfterRecording();
    // The last resume applies only the latest parked bindings: key 124 is registered, while 123
    // and the original 8 are not.
    ASSERT_EQ(desktop.registeredHotKeys().size(), 1u);
    EXPECT_EQ(desktop.registeredHotKeys()[0].keyCode, 124u);
    EXPECT_TRUE(log->contains("app", "Global hotkeys restored after shortcut recording."));

    log->clear();
    const int registrations = desktop.hotKeyRegistrations();
    // One resume too many does nothing: the count stays at zero and no new pass is made.
    manager->resumeAfterRecording();
    EXPECT_EQ(manager->recordingSessionCount(), 0);
    EXPECT_EQ(desktop.hotKeyRegistrations(), registrations);
    EXPECT_TRUE(log->records().empty());
}

TEST_F(Hotkeys, ProbeTellsFreeFromHeldAndIsNeverDispatched) {
    manager->suspendForRecording();
    desktop.holdSystemHotKey(40, kCmdOpt);
    // The probe tries a registration and reports whether it succeeded, so a combination held
    // elsewhere comes back as false.
    EXPECT_FALSE(HotkeyManager::probeCombination(desktop.hotKeys(), {40, kCmdOpt}));
    EXPECT_TRUE(HotkeyManager::probeCombination(desktop.hotKeys(), {41, kCmdOpt}));
    EXPECT_TRUE(desktop.registeredHotKeys().empty()) << "the probe is taken down at once";
    desktop.setHotKeyRegistrationMode(sim::HotKeyRegistrationMode::nullRef);
    // Key 41 was free a moment ago, but success without a reference counts as not available.
    EXPECT_FALSE(HotkeyManager::probeCombination(desktop.hotKeys(), {41, kCmdOpt}));
}

TEST_F(Hotkeys, DestructionRemovesTheHandlerAndTheHotKeys) {
    apply({{ShortcutAction::centerWindow, {8, kCmdOpt}}});
    manager.reset();
    EXPECT_TRUE(desktop.registeredHotKeys().empty());
    // With its manager gone, the same press must find neither a hot key nor a handler, and no
    // callback may be waiting on the loop.
    desktop.pressKey(8, kCmdOptFlags);
    loop.runUntilIdle();
    EXPECT_TRUE(pressed.empty());
}

}  // namespace
}  // namespace qv::test
