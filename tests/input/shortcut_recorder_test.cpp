// The hot-key recorder against the program's real hot-key manager on the simulated desktop: the rules for
// each kind of binding, the pill's modes and their times on the virtual clock, and the suspension of the
// program's hot keys however a recorder goes away.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "input/hotkey_manager.h"
#include "layouts/custom_layout_store.h"
#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "settings/app_settings.h"
#include "settings/settings_test_support.h"
#include "settings/shortcut_recorder.h"

namespace qv::test {
namespace {

using Kind = ShortcutRecorder::Target::Kind;
using Mode = RecorderPillMode;

// These are event flags, for keys pressed on the desktop. A KeyCombo holds Carbon masks instead,
// so pressing A with kShift is expected to store KeyCombo{kKeyA, carbon::kShift}. The two must not
// be mixed.
constexpr uint64_t kCmd = eventflags::kCommand;
constexpr uint64_t kOpt = eventflags::kOption;
constexpr uint64_t kCtrl = eventflags::kControl;
constexpr uint64_t kShift = eventflags::kShift;
constexpr uint16_t kKeyA = 0, kKeyQ = 12, kKeyK = 40, kKeyF5 = 96, kKeyLeft = 123;

// The parameter is the kind of binding being edited, so a TEST_P body runs once for each kind and
// reaches its binding through target(), binding() and setBinding(). The TEST_F tests further down
// share the fixture but have no parameter, so they must not call GetParam().
class Recorder : public ::testing::TestWithParam<Kind> {
protected:
    // Comes before the desktop, which refers to it and is therefore destroyed first.
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    testing::SettingsWorld world;
    std::shared_ptr<HotkeyManager> hotkeys;
    // Workspaces live above this layer: a small stand-in with the store's lookup rule.
    std::map<Uuid, std::pair<std::string, std::optional<KeyCombo>>> workspaces;
    ShortcutRecorderContext context;
    const Uuid ownLayout = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    const Uuid otherLayout = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3302");
    const Uuid ownWorkspace = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3303");
    const Uuid otherWorkspace = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3304");
    int32_t appPid = 0;

    void SetUp() override {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        sim::AppSpec app;
        app.name = "Editor";
        appPid = desktop.addApp(app);
        desktop.activateApp(appPid);
        CustomLayoutStore& store = world.startStore();
        store.add(layout(ownLayout, "Mine", std::nullopt));
        // This layout and the workspace "Studio" below use the same key with different modifiers.
        // They are the holders that the refusal test runs into, while the two "own" entries start
        // without a hot key.
        store.add(layout(otherLayout, "Reading", KeyCombo{kKeyK, carbon::kControl | carbon::kShift}));
        workspaces[ownWorkspace] = {"Desk", std::nullopt};
        workspaces[otherWorkspace] = {"Studio", KeyCombo{kKeyK, carbon::kOption | carbon::kShift}};
        AppSettings& settings = world.start();
        // Must exist before the hooks below are set, because registerAll() dereferences it. The
        // layouts were added earlier, while no hook was connected.
        hotkeys = HotkeyManager::create(loop, desktop.hotKeys());
        settings.onShortcutsChanged = [this] { registerAll(); };
        store.onHotkeysChanged = [this] { registerAll(); };
        // The hooks run only on later changes, so the initial bindings are registered here by
        // hand.
        registerAll();

        context.runLoop = &loop;
        context.monitors = &desktop.appEventMonitors();
        context.settings = &settings;
        context.suspendHotkeys = [this] { hotkeys->suspendForRecording(); };
        context.resumeHotkeys = [this] { hotkeys->resumeAfterRecording(); };
        // Asks the desktop's hot-key service directly, so a holder unknown to the settings,
        // layouts and workspaces is found as well.
        context.probe = [this](const KeyCombo& c) { return HotkeyManager::probeCombination(desktop.hotKeys(), c); };
        context.customLayoutHolder = [this](const KeyCombo& c,
                                            const std::optional<Uuid>& excluding) -> std::optional<std::string> {
            const auto id = world.store->layoutUsingHotkey(c, excluding);
            if (!id) return std::nullopt;
            const auto record = world.store->layout(*id);
            // An empty name is still an answer. Returning nullopt here would say that the
            // combination is free.
            return record ? record->name : std::string();
        };
        context.workspaceHolder = [this](const KeyCombo& c,
                                         const std::optional<Uuid>& excluding) -> std::optional<std::string> {
            // An empty optional never equals a combination, so workspaces without a hot key are
            // passed over. With nothing to exclude, the id comparison is true for each entry and
            // the whole map is searched.
            for (const auto& [id, entry] : workspaces)
                if (entry.second == c && id != excluding) return entry.first;
            return std::nullopt;
        };
        context.setCustomLayoutHotkey = [this](const std::optional<KeyCombo>& c, const Uuid& id) {
            world.store->setHotkey(c, id);
        };
        context.setWorkspaceHotkey = [this](const std::optional<KeyCombo>& c, const Uuid& id) {
            // The map has no change hook like those of the settings and the layout store, so the
            // new combination has to be registered explicitly.
            workspaces[id].second = c;
            registerAll();
        };
    }

    static CustomLayout layout(const Uuid& id, const std::string& name, std::optional<KeyCombo> hotkey) {
        CustomLayout l;
        l.id = id;
        l.name = name;
        // Two columns in fractions of the screen: the left half and the right half.
        l.slots = {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)};
        l.hotkey = hotkey;
        return l;
    }

    // Hands the manager the complete set of bindings on each call, not a difference. It can run
    // while a recorder is open, for example when a combination is accepted; the tests expect
    // nothing to be registered until the last recording session has ended.
    void registerAll() {
        std::vector<HotkeyManager::IdentifiedCombo> layouts, spaces;
        for (const CustomLayout& l : world.store->all())
            if (l.hotkey) layouts.push_back({l.id, *l.hotkey});
        for (const auto& [id, entry] : workspaces)
            if (entry.second) spaces.push_back({id, *entry.second});
        // Without settings the actions contribute an empty map, and only layouts and workspaces
        // are passed on.
        hotkeys->applyPendingRegistrations(world.settings ? world.settings->keyboardShortcuts() : ShortcutMap{},
                                           layouts, spaces);
    }

    ShortcutRecorder::Target target(Kind kind) const {
        switch (kind) {
            // This action already has a combination, Control-Option-W, when a test starts, unlike
            // the layout and the workspace of the other two cases.
            case Kind::action: return ShortcutRecorder::Target::forAction(ShortcutAction::centerWindow);
            case Kind::customLayout: return ShortcutRecorder::Target::forCustomLayout(ownLayout);
            case Kind::workspace: return ShortcutRecorder::Target::forWorkspace(ownWorkspace);
        }
        return {};
    }

    // The binding the recorder of `kind` edits.
    std::optional<KeyCombo> binding(Kind kind) const {
        switch (kind) {
            case Kind::action: {
                const auto& map = world.settings->keyboardShortcuts();
                const auto it = map.find(ShortcutAction::centerWindow);
                // An action missing from the map counts as unbound, like an empty optional for the
                // other kinds.
                return it == map.end() ? std::nullopt : std::optional(it->second);
            }
            case Kind::customLayout: return world.store->layout(ownLayout)->hotkey;
            case Kind::workspace: return workspaces.at(ownWorkspace).second;
        }
        return std::nullopt;
    }
    void setBinding(Kind kind, std::optional<KeyCombo> combo) {
        switch (kind) {
            case Kind::action: world.settings->setKeyboardShortcut(ShortcutAction::centerWindow, combo); break;
            case Kind::customLayout: world.store->setHotkey(combo, ownLayout); break;
            case Kind::workspace:
                workspaces[ownWorkspace].second = combo;
                registerAll();
                break;
        }
    }

    // After the done callback has run, recorder is null and only the count remains. Tests
    // therefore check the pointer before they use it.
    struct Session {
        std::unique_ptr<ShortcutRecorder> recorder;
        int done = 0;
    };
    // A recorder on screen whose owner takes it away when it is done, as the rows and tiles do.
    std::unique_ptr<Session> record(Kind kind) {
        // Lives on the heap because the callback keeps a raw pointer to it, which stays valid when
        // the unique_ptr is returned to the test. The session must outlive its recorder's last
        // callback.
        auto s = std::make_unique<Session>();
        Session* raw = s.get();
        // The callback destroys the recorder from inside the recorder's own call, so the recorder
        // must not touch its members after calling it. The count goes up first because the reset
        // may destroy this closure as well.
        raw->recorder = std::make_unique<ShortcutRecorder>(context, target(kind), [raw] {
            ++raw->done;
            raw->recorder.reset();
        });
        // Called only after the pointer is stored, so a callback that came at once would find the
        // recorder to reset.
        raw->recorder->appear();
        return s;
    }

    // A key down handed to the recorder as it comes although another holder keeps the combination.
    static void keyDownPastTheSystem(ShortcutRecorder& recorder, uint16_t keyCode, uint64_t flags) {
        Event key;
        key.type = EventType::keyDown;
        key.keyCode = keyCode;
        key.flags = flags;
        recorder.handleKeyDown(key);
    }

    // Looks at every delivery so far, since the fixture does not clear them. A key that got
    // through earlier in the test would count too.
    bool appReceivedKey(uint16_t keyCode) const {
        for (const sim::Delivery& d : desktop.deliveries())
            if (d.event.type == EventType::keyDown && d.event.keyCode == keyCode) return true;
        return false;
    }
    // Compares against the Carbon modifiers of what the desktop has registered now, not against
    // what the settings say should be registered.
    bool registered(const KeyCombo& combo) const {
        for (const auto& key : desktop.registeredHotKeys())
            if (key.keyCode == combo.keyCode && key.modifiers == combo.carbonModifiers) return true;
        return false;
    }
};

// The generator gives each run a readable suffix, so a failure shows which kind of binding broke.
INSTANTIATE_TEST_SUITE_P(EachKind, Recorder, ::testing::Values(Kind::action, Kind::customLayout, Kind::workspace),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Kind::action: return std::string("Action");
                                 case Kind::customLayout: return std::string("CustomLayout");
                                 case Kind::workspace: return std::string("Workspace");
                             }
                             return std::string();
                         });

TEST_P(Recorder, ListeningTakesTheProgramsHotKeysDownAndEveryKeyDown) {
    // Shows that there is something to take down; without it the check for an empty list below
    // could pass for the wrong reason.
    ASSERT_TRUE(registered(KeyCombo{13, carbon::kControl | carbon::kOption}));  // centre window, ⌃⌥W
    auto s = record(GetParam());
    EXPECT_EQ(hotkeys->recordingSessionCount(), 1);
    EXPECT_TRUE(desktop.registeredHotKeys().empty());
    EXPECT_EQ(s->recorder->pillText(), "Type keys");

    // Bare keys are ignored, and they do not reach the application either.
    for (uint16_t key : {kKeyA, kKeyF5, kKeyLeft}) desktop.pressKey(key, 0);
    // Caps Lock and Fn do not count as modifiers, so this A is still a bare key.
    desktop.pressKey(kKeyA, eventflags::kAlphaShift | eventflags::kFunction);
    EXPECT_FALSE(appReceivedKey(kKeyA));
    EXPECT_FALSE(appReceivedKey(kKeyLeft));
    // Had one of the keys been accepted, the done callback would have reset the pointer, and the
    // next line would dereference null.
    ASSERT_TRUE(s->recorder);
    EXPECT_TRUE(s->recorder->isListening());
    EXPECT_EQ(s->done, 0);
}

TEST_P(Recorder, EscapeEndsWithTheBindingUnchangedWhateverIsHeld) {
    const KeyCombo before{kKeyA, carbon::kControl | carbon::kCommand};
    setBinding(GetParam(), before);
    // Escape wins over the modifiers: with Command held it ends the recording instead of storing
    // Command-Escape. Each round opens a new session, so done is 1 every time.
    for (uint64_t held : {uint64_t{0}, kCmd, kShift}) {
        auto s = record(GetParam());
        desktop.pressKey(kEscapeKeyCode, held);
        EXPECT_EQ(s->done, 1);
        EXPECT_FALSE(s->recorder);
        EXPECT_EQ(binding(GetParam()), before);
        EXPECT_EQ(hotkeys->recordingSessionCount(), 0);
    }
    // The binding was taken down during the three recordings and must be registered again after
    // the last one.
    EXPECT_TRUE(registered(before));
}

TEST_P(Recorder, ShiftWithALetterIsStoredAndRegisteredWhenTheRecordingEnds) {
    auto s = record(GetParam());
    // Shift alone is enough of a modifier for a letter. The binding is stored while the hot keys
    // are suspended, so the last check shows that ending the session brings the new one up.
    desktop.pressKey(kKeyA, kShift);
    EXPECT_EQ(s->done, 1);
    const KeyCombo shiftA{kKeyA, carbon::kShift};
    EXPECT_EQ(binding(GetParam()), shiftA);
    EXPECT_EQ(hotkeys->recordingSessionCount(), 0);
    EXPECT_TRUE(registered(shiftA));
}

// Pressing the combination that is already bound ends the recording like any accepted one. The
// layout and workspace lookups make this possible by leaving out the id they are told to exclude.
TEST_P(Recorder, ItsOwnCombinationIsNoConflict) {
    const KeyCombo own{kKeyA, carbon::kOption | carbon::kCommand};
    setBinding(GetParam(), own);
    auto s = record(GetParam());
    desktop.pressKey(kKeyA, kOpt | kCmd);
    EXPECT_EQ(s->done, 1);
    EXPECT_EQ(binding(GetParam()), own);
}

// The flags are event flags, as pressKey takes them, and owner is the name that the refusal must
// show.
struct Holder {
    const char* what;
    uint64_t flags;
    uint16_t key;
    const char* owner;
};

TEST_P(Recorder, ACombinationHeldElsewhereIsRefusedAndThePreviousBindingStays) {
    const KeyCombo previous{kKeyA, carbon::kOption | carbon::kCommand};
    const Holder holders[] = {
        {"another action", kCtrl | kOpt, 36 /* return: maximize */, "Maximize / Restore"},
        {"a custom layout", kCtrl | kShift, kKeyK, "Reading"},
        {"a workspace", kOpt | kShift, kKeyK, "Studio"},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        // Set anew in each round, so that every refusal is checked against a known earlier binding
        // and not against what the round before left.
        setBinding(GetParam(), previous);
        auto s = record(GetParam());
        desktop.pressKey(h.key, h.flags);
        ASSERT_TRUE(s->recorder);
        // The mode carries the owner's name, so this comparison fails for the wrong holder as well
        // as for the wrong kind of refusal.
        EXPECT_EQ(s->recorder->mode(), Mode::inUse(h.owner));
        EXPECT_EQ(s->recorder->pillText(), "In use");
        EXPECT_EQ(s->recorder->pillTooltip(), std::string(h.owner) + " already uses this combination.");
        EXPECT_EQ(binding(GetParam()), previous);
        // A refusal does not end the recording: the recorder stays on screen and the user can try
        // another combination.
        EXPECT_EQ(s->done, 0);
        EXPECT_TRUE(s->recorder->isListening());
        s->recorder->disappear();
    }
}

// The second refusal comes at 1.0 s and restarts the time. It still shows at 2.7 s and is gone at
// 2.9 s, so it lasts between 1.7 and 1.9 s. Had the first refusal's timer kept running, the text
// would already have gone before 2.7 s.
TEST_P(Recorder, ARefusalShowsForItsTimeFromTheLastRefusal) {
    auto s = record(GetParam());
    desktop.pressKey(36, kCtrl | kOpt);  // held by maximize / restore
    ASSERT_EQ(s->recorder->mode().kind, Mode::Kind::inUse);
    loop.advance(1.0);
    desktop.setHotKeyRegistrationMode(sim::HotKeyRegistrationMode::nullRef);  // the probe gets no reference
    desktop.pressKey(kKeyA, kCtrl | kCmd);
    // Back to normal at once, because the combination pressed at the end of the test must pass the
    // probe.
    desktop.setHotKeyRegistrationMode(sim::HotKeyRegistrationMode::normal);
    EXPECT_EQ(s->recorder->mode(), Mode::reserved());
    EXPECT_EQ(s->recorder->pillTooltip(), "macOS or another app already holds this combination.");
    loop.advance(1.7);
    EXPECT_EQ(s->recorder->mode(), Mode::reserved());
    loop.advance(0.2);
    EXPECT_EQ(s->recorder->mode(), Mode::listening());
    EXPECT_EQ(s->recorder->pillText(), "Type keys");
    // Still listening: the next combination is taken.
    desktop.pressKey(kKeyA, kShift | kCmd);
    EXPECT_EQ(s->done, 1);
    EXPECT_EQ(binding(GetParam()), (KeyCombo{kKeyA, carbon::kShift | carbon::kCommand}));
}

TEST_P(Recorder, ACombinationTheSystemHoldsIsReserved) {
    // Read and not assumed, because the action starts with a combination while the layout and the
    // workspace start with none.
    const auto before = binding(GetParam());
    auto s = record(GetParam());
    // Another holder of the combination: the key still reaches the recorder, the probe's registration fails.
    desktop.holdSystemHotKey(kKeyA, carbon::kControl | carbon::kCommand);
    // Goes straight to the handler. The recorder has to learn of the holder from the probe, since
    // neither the settings nor the lookups know about it.
    keyDownPastTheSystem(*s->recorder, kKeyA, kCtrl | kCmd);
    EXPECT_EQ(s->recorder->mode(), Mode::reserved());
    EXPECT_EQ(binding(GetParam()), before);
    // The probe left nothing registered behind.
    EXPECT_TRUE(desktop.registeredHotKeys().empty());
}

TEST_P(Recorder, ACombinationTheSystemsCommandsUseIsStoredWithANotice) {
    auto s = record(GetParam());
    desktop.pressKey(kKeyQ, kCmd);
    const KeyCombo cmdQ{kKeyQ, carbon::kCommand};
    // The combination is stored as soon as the key is pressed, while the notice is still on
    // screen.
    EXPECT_EQ(binding(GetParam()), cmdQ);
    ASSERT_TRUE(s->recorder);
    EXPECT_EQ(s->recorder->mode(), Mode::systemNotice("⌘ Q"));
    EXPECT_EQ(s->recorder->pillText(), "macOS ⌘ Q");
    // The notice no longer captures keys, and the hot keys are back with the new one.
    EXPECT_FALSE(s->recorder->isListening());
    EXPECT_EQ(hotkeys->recordingSessionCount(), 0);
    EXPECT_TRUE(registered(cmdQ));
    desktop.pressKey(kKeyA, 0);
    EXPECT_TRUE(appReceivedKey(kKeyA));
    // The notice is still up after 1.3 s and has ended by 1.5 s. Only its end calls done, although
    // the recording session closed earlier.
    loop.advance(1.3);
    EXPECT_EQ(s->done, 0);
    loop.advance(0.2);
    EXPECT_EQ(s->done, 1);
}

// A desktop whose applications' commands take no combination system-wide (X11): Command-Q is stored like
// any other, and a refusal names the desktop as the holder, never the simulated system.
TEST_P(Recorder, WhereOnlyTheDesktopsClientsHoldKeysNoTextNamesTheSystem) {
    // Has to be set before record(), which hands the context to the recorder.
    context.systemHoldsStandardCommands = false;
    auto s = record(GetParam());
    desktop.holdSystemHotKey(kKeyA, carbon::kControl | carbon::kCommand);
    keyDownPastTheSystem(*s->recorder, kKeyA, kCtrl | kCmd);
    EXPECT_EQ(s->recorder->mode(), Mode::reserved());
    EXPECT_EQ(s->recorder->pillTooltip(), "The desktop or another app already holds this combination.");

    // Pressed while the refusal still shows. The recorder keeps listening during a refusal, so a
    // good combination is taken without waiting for the text to go away.
    desktop.pressKey(kKeyQ, kCmd);
    EXPECT_EQ(binding(GetParam()), (KeyCombo{kKeyQ, carbon::kCommand}));
    EXPECT_EQ(s->done, 1) << "no notice: the recording ends at once";
    EXPECT_FALSE(s->recorder);
}

TEST_P(Recorder, LeavingTheScreenDuringTheNoticeKeepsTheCombinationAndCallsNothing) {
    auto s = record(GetParam());
    desktop.pressKey(kKeyQ, kCmd);
    // Destroys the recorder in the middle of the notice, as an owner does when its view closes.
    s->recorder.reset();
    // Well past the end of the notice, so a timer that outlived the recorder would have fired by
    // now and raised done or touched freed memory.
    loop.advance(2);
    EXPECT_EQ(s->done, 0);
    EXPECT_EQ(binding(GetParam()), (KeyCombo{kKeyQ, carbon::kCommand}));
    EXPECT_EQ(hotkeys->recordingSessionCount(), 0);
}

TEST_P(Recorder, ARecorderThatComesBackStartsListeningAgain) {
    auto s = record(GetParam());
    desktop.pressKey(36, kCtrl | kOpt);
    // The same object is used again: disappear() closes its session in the hot-key manager and
    // appear() opens a new one.
    s->recorder->disappear();
    EXPECT_EQ(hotkeys->recordingSessionCount(), 0);
    s->recorder->appear();
    EXPECT_EQ(s->recorder->mode(), Mode::listening());
    EXPECT_EQ(hotkeys->recordingSessionCount(), 1);
    // Longer than a refusal lasts, so a timer left from the refusal before disappear() would have
    // run by now. The mode must still be listening.
    loop.advance(2);
    EXPECT_EQ(s->recorder->mode(), Mode::listening());
}

// Two recorders are open at once and the second ends in a different way each round. The count must
// fall by exactly one for each recorder, because the program's hot keys may return only when it
// reaches zero.
TEST_F(Recorder, TheSuspensionCountReturnsToZeroHoweverRecordersEnd) {
    const KeyCombo centre{13, carbon::kControl | carbon::kOption};
    struct Ending {
        const char* how;
        std::function<void(Session&)> end;
    };
    const Ending endings[] = {
        {"escape", [this](Session&) { desktop.pressKey(kEscapeKeyCode, 0); }},
        {"a click on the pill", [](Session& s) { s.recorder->tap(); }},
        {"left the screen", [](Session& s) { s.recorder->disappear(); }},
        {"destroyed", [](Session& s) { s.recorder.reset(); }},
        {"accepted", [this](Session&) { desktop.pressKey(kKeyA, kShift | kCtrl); }},
        {"noticed",
         [this](Session&) {
             desktop.pressKey(kKeyQ, kCmd);
             // Waits until the notice is over, so that this round ends through the done callback.
             loop.advance(1.5);
         }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.how);
        auto first = record(Kind::action);
        auto second = record(Kind::workspace);  // the newest: keys reach it first
        EXPECT_EQ(hotkeys->recordingSessionCount(), 2);
        e.end(*second);
        EXPECT_EQ(hotkeys->recordingSessionCount(), 1);
        // The first recorder is still listening, so the hot keys stay down even when the second
        // has just stored a new one.
        EXPECT_TRUE(desktop.registeredHotKeys().empty());
        // Destroying a session whose recorder has already ended must not resume a second time, or
        // the count would drop while the first is still recording.
        second.reset();
        EXPECT_EQ(hotkeys->recordingSessionCount(), 1);
        first.reset();
        EXPECT_EQ(hotkeys->recordingSessionCount(), 0);
        EXPECT_TRUE(registered(centre));
        // Nothing is left waiting to resume a second time.
        loop.advance(3);
        EXPECT_EQ(hotkeys->recordingSessionCount(), 0);
        // The "accepted" and "noticed" rounds leave a combination on the workspace. Removing it
        // lets each round start from the same bindings.
        workspaces[ownWorkspace].second.reset();
        registerAll();
    }
}

TEST_F(Recorder, ThePillFollowsTheModifierKeysInAFixedOrder) {
    // Held before the recorder exists, so the pill has to pick up the current modifiers when it
    // appears instead of waiting for a change.
    desktop.flagsChanged(kCmd);
    auto s = record(Kind::action);
    EXPECT_EQ(s->recorder->pillText(), "⌘");
    desktop.flagsChanged(0);
    EXPECT_EQ(s->recorder->pillText(), "Type keys");
    desktop.flagsChanged(kOpt);
    // Option went down first, yet Control is shown first: the order of the symbols does not depend
    // on the order of pressing.
    desktop.flagsChanged(kOpt | kCtrl);
    EXPECT_EQ(s->recorder->pillText(), "⌃ ⌥");
    // Neither flag has a symbol, so the pill falls back to its prompt as if nothing were held.
    desktop.flagsChanged(eventflags::kAlphaShift | eventflags::kFunction);
    EXPECT_EQ(s->recorder->pillText(), "Type keys");
    desktop.flagsChanged(kShift);
    s->recorder->disappear();
    // Shift is still held at this point; leaving the screen clears the symbols anyway.
    EXPECT_EQ(s->recorder->liveSymbols(), "");
}

TEST_F(Recorder, AnOwnerWithoutANameGivesTheHintItsLeadingBlank) {
    // The new layout has an empty name and holds Shift-A. The lookup returns an empty string
    // rather than nullopt, so the combination is refused although there is no name to show.
    world.store->add(layout(*Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3305"), "", KeyCombo{kKeyA, carbon::kShift}));
    auto s = record(Kind::action);
    desktop.pressKey(kKeyA, kShift);
    // The name is put in front of the fixed text as it is, so an empty one leaves the blank that
    // separates them at the start.
    EXPECT_EQ(s->recorder->pillTooltip(), " already uses this combination.");
}

}  // namespace
}  // namespace qv::test
