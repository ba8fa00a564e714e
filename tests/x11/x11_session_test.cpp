// What the X11 platform and `quorvane --x11` say about the session they are given: no window manager, a
// shortcut another program holds; and who hears a hot key's press.

#include <xcb/xinput.h>

#include <array>
#include <cstdlib>

#include "input/hotkey_manager.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/keyboard_layout.h"
#include "settings/app_settings.h"
#include "settings/shortcut_recorder.h"
#include "test_folder.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

// Grabs `key` with `mods` in every lock state on the root as a window manager of mutter's line grabs its keys:
// by XInput 2, for the virtual core keyboard. The lock states the server refused.
std::vector<uint32_t> grabByXInput(xcb_connection_t* c, uint8_t key, uint32_t mods) {
    std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    constexpr uint16_t kVirtualCoreKeyboard = 3;
    const uint32_t keys = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    const std::array<uint32_t, 4> states{mods, mods | XCB_MOD_MASK_LOCK, mods | XCB_MOD_MASK_2,
                                         mods | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    xcb_input_xi_passive_grab_device_reply_t* reply = xcb_input_xi_passive_grab_device_reply(
        c,
        xcb_input_xi_passive_grab_device(c, XCB_CURRENT_TIME, root, XCB_CURSOR_NONE, key, kVirtualCoreKeyboard,
                                         states.size(), 1, XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_SYNC,
                                         XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &keys, states.data()),
        nullptr);
    std::vector<uint32_t> refused;
    if (!reply) return {0xFFFFFFFF};
    const xcb_input_grab_modifier_info_t* failed = xcb_input_xi_passive_grab_device_modifiers(reply);
    for (int i = 0; i < reply->num_modifiers; ++i) refused.push_back(failed[i].modifiers);
    std::free(reply);
    return refused;
}

TEST(X11SessionTest, ADisplayWithoutAnEwmhWindowManagerIsRefusedWithOneLine) {
    std::string error;
    XServer bare(error, false);
    ASSERT_EQ(error, "");
    RealTimeLoop loop;
    NotificationCenter center;
    // Refused at once without a wait; with one, once the wait is over, having said it waits.
    struct Case {
        double wait;
        int waitingTold;
    };
    for (const Case& c : {Case{0, 0}, Case{0.3, 1}}) {
        SCOPED_TRACE(c.wait);
        int told = 0;
        std::string why;
        EXPECT_EQ(x11::X11Desktop::open(loop, center, why, bare.display().c_str(), {c.wait, [&told] { ++told; }}),
                  nullptr);
        EXPECT_EQ(why, "no EWMH window manager runs on the X display " + bare.display());
        EXPECT_EQ(told, c.waitingTold);
    }
}

#ifdef QV_PROGRAM
TEST(X11SessionTest, TheProgramStartedBeforeTheWindowManagerWaitsForIt) {
    // As an .xinitrc starts it, just before the manager.
    std::string error;
    XServer server(error, false);
    ASSERT_EQ(error, "");
    // Its settings, stores and logs go to a folder of the test's.
    test::TestFolder home("home");
    const std::string at = home.path().string();
    Child program(
        {QV_PROGRAM, "--x11"}, server.display(),
        {"XDG_CONFIG_HOME=" + at + "/config", "XDG_DATA_HOME=" + at + "/data", "XDG_STATE_HOME=" + at + "/state"});
    const std::string waiting =
        "quorvane: waiting for an EWMH window manager on the X display " + server.display() + "\n";
    ASSERT_TRUE(program.waitForErrorOutput(waiting, kLastGuardSeconds)) << program.describe();

    ASSERT_EQ(server.manageWith(WindowManager::openbox), "");
    // The program goes on to open its windows, which the manager takes.
    Probe probe(server.display());
    EXPECT_TRUE(waitForServer([&] { return probe.clientWithPid(program.pid()).has_value(); }, kLastGuardSeconds))
        << program.describe();
    EXPECT_EQ(program.describe().rfind("still running", 0), 0u) << program.describe();
}
#endif

TEST_F(X11Test, AShortcutAnotherProgramHoldsIsRefusedAndNamed) {
    // The program under test holds Control-Alt-Left; a second one asks for it.
    RealTimeLoop loop;
    NotificationCenter center;
    std::string why;
    auto other = x11::X11Desktop::open(loop, center, why, server_->display().c_str());
    ASSERT_NE(other, nullptr) << why;
    PlatformServices services;
    other->install(services);
    std::vector<std::string> taken;
    other->onHotKeyTaken = [&](const std::string& shortcut) { taken.push_back(shortcut); };

    HotKeyRef ref = 0;
    EXPECT_EQ(services.hotKeys->registerHotKey(keycodes::kLeftArrow, hotkeymods::kControl | hotkeymods::kOption,
                                               EventHotKeyID{1, 1}, ref),
              oserr::kEventHotKeyExists);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(taken, std::vector<std::string>{"Ctrl+Alt+Left"});

    // A free one is granted, and pressing it reaches the handler with its identifier.
    std::vector<uint32_t> pressed;
    services.hotKeys->installHandler([&](const HotKeyEvent& e) {
        EventHotKeyID id;
        if (e.getHotKeyID(id) == oserr::kNoErr) pressed.push_back(id.id);
        return oserr::kNoErr;
    });
    ASSERT_EQ(services.hotKeys->registerHotKey(keycodes::kK, hotkeymods::kControl | hotkeymods::kShift,
                                               EventHotKeyID{1, 7}, ref),
              oserr::kNoErr);
    EXPECT_NE(ref, 0u);
    constexpr uint8_t kShift = 50, kK = 45;
    probe_->key(xkey::kControl, true);
    probe_->key(kShift, true);
    probe_->key(kK, true);
    probe_->key(kK, false);
    probe_->key(kShift, false);
    probe_->key(xkey::kControl, false);
    other->sync();
    EXPECT_EQ(pressed, std::vector<uint32_t>{7});
    EXPECT_EQ(services.hotKeys->unregisterHotKey(ref), oserr::kNoErr);
    EXPECT_EQ(services.hotKeys->unregisterHotKey(ref), oserr::kEventHotKeyInvalid);
}

// A window manager that grabs by XInput 2 and comes after the program (restarted, or replaced) is refused the
// program's key, as one that grabs by the core protocol is, and the key's presses stay the program's.
TEST(X11SessionTest, AClientGrabbingTheProgramsKeyLaterByXInputIsRefusedIt) {
    std::string error;
    XServer server(error);
    ASSERT_EQ(error, "");
    RealTimeLoop loop;
    NotificationCenter center;
    std::string why;
    auto desktop = x11::X11Desktop::open(loop, center, why, server.display().c_str());
    ASSERT_NE(desktop, nullptr) << why;
    PlatformServices services;
    desktop->install(services);
    std::vector<uint32_t> pressed;
    services.hotKeys->installHandler([&](const HotKeyEvent& e) {
        EventHotKeyID id;
        if (e.getHotKeyID(id) == oserr::kNoErr) pressed.push_back(id.id);
        return oserr::kNoErr;
    });
    HotKeyRef ref = 0;
    ASSERT_EQ(services.hotKeys->registerHotKey(keycodes::kK, hotkeymods::kControl | hotkeymods::kShift,
                                               EventHotKeyID{1, 7}, ref),
              oserr::kNoErr);
    Probe probe(server.display());
    constexpr uint8_t kShift = 50, kK = 45;
    EXPECT_EQ(grabByXInput(probe.connection(), kK, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT).size(), 4u)
        << "another client took the program's key in some lock state";
    for (const uint8_t key : {xkey::kControl, kShift, kK}) probe.key(key, true);
    for (const uint8_t key : {kK, kShift, xkey::kControl}) probe.key(key, false);
    EXPECT_TRUE(waitForServer(
        [&] {
            desktop->sync();
            return !pressed.empty();
        },
        kLastGuardSeconds));
    EXPECT_EQ(pressed, std::vector<uint32_t>{7});
    // Let go, the key is anyone's again.
    EXPECT_EQ(services.hotKeys->unregisterHotKey(ref), oserr::kNoErr);
    desktop->sync();
    EXPECT_EQ(grabByXInput(probe.connection(), kK, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), std::vector<uint32_t>{});
}

TEST(X11SessionTest, AHotKeyHandlerRemovedByAnEarlierOneOfTheSamePressIsNotCalled) {
    std::string error;
    XServer server(error);
    ASSERT_EQ(error, "");
    RealTimeLoop loop;
    NotificationCenter center;
    std::string why;
    auto desktop = x11::X11Desktop::open(loop, center, why, server.display().c_str());
    ASSERT_NE(desktop, nullptr) << why;
    PlatformServices services;
    desktop->install(services);
    HotKeys& hotKeys = *services.hotKeys;
    std::vector<std::string> heard;
    const uint64_t older = hotKeys.installHandler([&](const HotKeyEvent&) {
        heard.push_back("older");
        return oserr::kNoErr;
    });
    hotKeys.installHandler([&](const HotKeyEvent&) {
        heard.push_back("newer");
        hotKeys.removeHandler(older);
        return oserr::kEventNotHandled;
    });
    HotKeyRef ref = 0;
    ASSERT_EQ(hotKeys.registerHotKey(keycodes::kK, hotkeymods::kControl | hotkeymods::kShift, EventHotKeyID{1, 7}, ref),
              oserr::kNoErr);
    Probe probe(server.display());
    constexpr uint8_t kShift = 50, kK = 45;
    for (const uint8_t key : {xkey::kControl, kShift, kK}) probe.key(key, true);
    for (const uint8_t key : {kK, kShift, xkey::kControl}) probe.key(key, false);
    ASSERT_TRUE(waitForServer(
        [&] {
            desktop->sync();
            return !heard.empty();
        },
        kLastGuardSeconds));
    EXPECT_EQ(heard, std::vector<std::string>{"newer"});
}

// What a recorder says of a combination on X11: another client's grab is the desktop's, and the
// combinations of the simulated system's standard commands (Super for Command) are none of its own.
TEST_F(X11Test, ARecorderNamesTheDesktopAsTheHolderAndKnowsNoSystemCommands) {
    constexpr uint8_t kXkeyJ = 44;  // a combination none of the program's defaults holds
    probe_->grabKey(kXkeyJ, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    AppSettings& settings = world_->program().settings();
    const auto centre = ShortcutAction::centerWindow;
    int done = 0;
    ShortcutRecorder recorder(world_->program().recorderContext(), ShortcutRecorder::Target::forAction(centre),
                              [&done] { ++done; });
    recorder.appear();
    Event key;
    key.type = EventType::keyDown;
    key.keyCode = keycodes::kJ;
    key.flags = eventflags::kControl | eventflags::kOption | eventflags::kShift;
    recorder.handleKeyDown(key);
    EXPECT_EQ(recorder.mode(), RecorderPillMode::reserved());
    EXPECT_EQ(recorder.pillTooltip(), "The desktop or another app already holds this combination.");

    key.keyCode = keycodes::kQ;
    key.flags = eventflags::kCommand;
    recorder.handleKeyDown(key);
    EXPECT_EQ(settings.keyboardShortcuts().at(centre), (KeyCombo{keycodes::kQ, carbon::kCommand}));
    EXPECT_EQ(done, 1) << "stored without a notice that names the simulated system";
    EXPECT_NE(recorder.mode().kind, RecorderPillMode::Kind::systemNotice);
    recorder.disappear();
}

// The program started while another client holds keys, its log captured from the start.
class X11LogTest : public X11Test {
protected:
    void beforeProgramStarts() override {
        previous_ = Log::sink();
        Log::setSink(log_);
        xcb_connection_t* other = probe_->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        // A desktop's workspace switch on Ctrl+Alt+Left, and a menu on Super pressed alone.
        xcb_grab_key(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, xkey::kLeft, XCB_GRAB_MODE_ASYNC,
                     XCB_GRAB_MODE_ASYNC);
        xcb_grab_key(other, 1, root, XCB_MOD_MASK_ANY, xkey::kSuper, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // A window manager that keeps Alt-drags with the left button for itself, on the root.
        xcb_grab_button(other, 0, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, 1, XCB_MOD_MASK_1);
        // A round trip: the grabs are in place before the program connects.
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    }
    void TearDown() override {
        X11Test::TearDown();
        Log::setSink(previous_);
    }
    std::vector<std::string> lines(const std::string& part) const {
        std::vector<std::string> out;
        for (const LogRecord& r : log_->records())
            if (r.message.find(part) != std::string::npos) out.push_back(r.message);
        return out;
    }
    std::shared_ptr<CapturingLogSink> log_ = std::make_shared<CapturingLogSink>();
    std::shared_ptr<LogSink> previous_;
};

// A desktop keeping keys for itself is how it is set up, not a fault: one line at info level, naming them all.
TEST_F(X11LogTest, TheShortcutsHeldAreOneInfoLineInXsTermsAndShowAsRefused) {
    const KeyCombo ctrlAltLeft{keycodes::kLeftArrow, carbon::kControl | carbon::kOption};
    const KeyCombo superCtrlAltLeft{keycodes::kLeftArrow, carbon::kControl | carbon::kOption | carbon::kCommand};
    const KeyCombo ctrlAltRight{keycodes::kRightArrow, carbon::kControl | carbon::kOption};
    HotkeyManager& hotkeys = world_->program().hotkeys();
    EXPECT_TRUE(hotkeys.isRefused(ctrlAltLeft));
    EXPECT_TRUE(hotkeys.isRefused(superCtrlAltLeft))
        << "Super alone is another client's: its combinations never arrive";
    EXPECT_FALSE(hotkeys.isRefused(ctrlAltRight));
    ASSERT_TRUE(world_->runUntil([&] { return !lines("The desktop keeps").empty(); }));
    // Registered again (a settings change), and probed by a recorder (which holds the program's own keys
    // back while it listens): nothing more is said.
    hotkeys.registerAllHotkeys();
    hotkeys.suspendForRecording();
    EXPECT_FALSE(HotkeyManager::probeCombination(*world_->services().hotKeys, superCtrlAltLeft));
    EXPECT_FALSE(HotkeyManager::probeCombination(*world_->services().hotKeys, ctrlAltLeft));
    EXPECT_TRUE(HotkeyManager::probeCombination(*world_->services().hotKeys, ctrlAltRight));
    hotkeys.resumeAfterRecording();
    world_->desktop().sync();

    std::vector<const LogRecord*> held;
    for (const LogRecord& r : log_->records())
        if (r.message.find("Left") != std::string::npos) held.push_back(&r);
    ASSERT_EQ(held.size(), 1u) << ::testing::PrintToString(lines("Left"));
    EXPECT_EQ(held[0]->level, LogLevel::Info) << held[0]->message;
    EXPECT_NE(held[0]->message.find("Ctrl+Alt+Left,"), std::string::npos) << held[0]->message;
    EXPECT_NE(held[0]->message.find("Ctrl+Alt+Super+Left (the Super key itself is grabbed)"), std::string::npos)
        << held[0]->message;
    EXPECT_NE(held[0]->message.find("another X client grabs them"), std::string::npos) << held[0]->message;
    for (const LogRecord& r : log_->records())
        EXPECT_LT(r.level, LogLevel::Error) << "[" << r.category << "] " << r.message;
    EXPECT_EQ(lines("OSStatus"), std::vector<std::string>{});
    EXPECT_EQ(lines("Failed to register"), std::vector<std::string>{});
}

// The program started under a desktop whose window manager grabs its keys by XInput 2 (Cinnamon's muffin): a
// workspace switch on Ctrl+Alt+Right, its menu on Super pressed alone, and a terminal on Ctrl+Alt+T (none of
// the program's own).
class X11XInputGrabsTest : public X11LogTest {
protected:
    void beforeProgramStarts() override {
        previous_ = Log::sink();
        Log::setSink(log_);
        xcb_connection_t* other = probe_->connection();
        ASSERT_EQ(grabByXInput(other, xkey::kRight, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), std::vector<uint32_t>{});
        ASSERT_EQ(grabByXInput(other, xkey::kSuper, 0), std::vector<uint32_t>{});
        ASSERT_EQ(grabByXInput(other, kXkeyT, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), std::vector<uint32_t>{});
    }
    static constexpr uint8_t kXkeyT = 28;
};

TEST_F(X11XInputGrabsTest, KeysAnotherClientGrabsByXInputAreReservedAndSaidInOneLine) {
    const KeyCombo ctrlAltRight{keycodes::kRightArrow, carbon::kControl | carbon::kOption};
    const KeyCombo superCtrlAltLeft{keycodes::kLeftArrow, carbon::kControl | carbon::kOption | carbon::kCommand};
    const KeyCombo ctrlAltLeft{keycodes::kLeftArrow, carbon::kControl | carbon::kOption};
    HotkeyManager& hotkeys = world_->program().hotkeys();
    EXPECT_TRUE(hotkeys.isRefused(ctrlAltRight));
    EXPECT_TRUE(hotkeys.isRefused(superCtrlAltLeft)) << "Super alone is the window manager's";
    EXPECT_FALSE(hotkeys.isRefused(ctrlAltLeft));
    ASSERT_TRUE(world_->runUntil([&] { return !lines("The desktop keeps").empty(); }));
    const auto held = lines("The desktop keeps");
    ASSERT_EQ(held.size(), 1u) << ::testing::PrintToString(held);
    EXPECT_NE(held[0].find("Ctrl+Alt+Right"), std::string::npos) << held[0];
    EXPECT_NE(held[0].find("Ctrl+Alt+Super+Left (the Super key itself is grabbed)"), std::string::npos) << held[0];
    EXPECT_EQ(held[0].find("Ctrl+Alt+Left,"), std::string::npos) << held[0];
    for (const LogRecord& r : log_->records()) {
        if (r.message == held[0]) {
            EXPECT_EQ(r.level, LogLevel::Info);
        }
    }

    // A recorder reports the desktop's key as reserved.
    ShortcutRecorder recorder(world_->program().recorderContext(),
                              ShortcutRecorder::Target::forAction(ShortcutAction::centerWindow), [] {});
    recorder.appear();
    Event key;
    key.type = EventType::keyDown;
    key.keyCode = keycodes::kT;
    key.flags = eventflags::kControl | eventflags::kOption;
    recorder.handleKeyDown(key);
    EXPECT_EQ(recorder.mode(), RecorderPillMode::reserved());
    recorder.disappear();
}

TEST_F(X11LogTest, AModifierDragAnotherClientHoldsIsOneLineInXsTerms) {
    // The move modifier is Alt: its drag with the left button is the other client's, its resize with the
    // right one the program's.
    const auto held = lines("is grabbed by another X client (XGrabButton");
    ASSERT_EQ(held.size(), 1u) << ::testing::PrintToString(held);
    EXPECT_EQ(held[0].rfind("Alt+button 1 ", 0), 0u) << held[0];
    // Another move modifier and back (a settings change): the held press is not said again.
    world_->desktop().setPointerGrabModifiers({eventflags::kCommand});
    world_->desktop().setPointerGrabModifiers({eventflags::kOption});
    EXPECT_EQ(lines("is grabbed by another X client (XGrabButton").size(), 1u);
    EXPECT_EQ(lines("Super+button").size(), 0u) << "a free press is no one else's";
}

TEST_F(X11LogTest, TrackpadsAreOneDebugLineAndNothingOfAnotherSystemsFrameworks) {
    const auto trackpad = lines("Trackpad gestures are not available on X11");
    ASSERT_EQ(trackpad.size(), 1u);
    for (const LogRecord& r : log_->records()) {
        if (r.message == trackpad[0]) {
            EXPECT_EQ(r.level, LogLevel::Debug);
        }
    }
    EXPECT_EQ(lines("MultitouchSupport"), std::vector<std::string>{});
    EXPECT_EQ(lines("dlopen"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qv::x11test
