// What the X11 platform and `quorvane --x11` say about the session they are given: no window manager, a
// shortcut another program holds.

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "platform/input.h"
#include "platform/keyboard_layout.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

TEST(X11SessionTest, ADisplayWithoutAnEwmhWindowManagerIsRefusedWithOneLine) {
    std::string error;
    XServer bare(error, false);
    ASSERT_EQ(error, "");
    RealTimeLoop loop;
    NotificationCenter center;
    std::string why;
    EXPECT_EQ(x11::X11Desktop::open(loop, center, why, bare.display().c_str()), nullptr);
    EXPECT_NE(why.find("no EWMH window manager"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
#ifdef QV_PROGRAM
    // The program itself: exit status 1 and that one line.
    const std::string command = "DISPLAY=" + bare.display() + " XDG_CONFIG_HOME=/nonexistent " QV_PROGRAM " --x11 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), out)) text += buf.data();
    const int status = ::pclose(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, "quorvane: no EWMH window manager runs on the X display " + bare.display() + "\n");
#endif
}

TEST_F(X11Test, AShortcutAnotherProgramHoldsIsRefusedAndNamed) {
    // The program under test holds Control-Option-Left; a second one asks for it.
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

}  // namespace
}  // namespace qv::x11test
