// The program's own windows on a real X server: top-level Qt windows whose keys and presses pass the
// program's local monitors first (and never its global ones), a non-activating panel that holds the
// keyboard over another program's focused window, ordering below another program's window, and the status
// item's own window where the desktop has no tray. Input comes through XTest, as a person's would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "panel/popover_panel_controller.h"
#include "platform/qt/qt_run_loop.h"
#include "windows/panel_fader.h"
#include "platform/clipboard.h"
#include "platform/kit/editing_keys.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/text_field_widget.h"
#include "platform/kit/text_field.h"
#include "platform/x11/host/top_level_status_item.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/x11/x11_key_mapping_history.h"
#include "support/drawn_text_field.h"
#include "support/paint_count.h"
#include "x11/x11_text.h"
#include "x11/x11_toolkit.h"
#include "x11/x11_toolkit_suite.h"
#include "x11/x11_tray.h"
#include "x11/x11_world.h"

// The toolkit's X11 platform opens the session bus, whose library keeps an allocation for the life of the
// process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace qv::x11test {
namespace {

// X key codes (evdev + 8) beyond the suite's own.
constexpr uint8_t kShift = 50, kA = 38, kX = 53, kY = 29, kK = 45, kL = 46, kRight = 114;

class X11PanelsTest : public ToolkitSuite {
protected:
    void SetUp() override {
        ToolkitSuite::SetUp();
        if (HasFatalFailure()) return;
        AppEventMonitors& monitors = *services_.appEventMonitors;
        const uint64_t watched = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::leftMouseDown) |
                                 eventMaskBit(EventType::rightMouseDown);
        monitors.addLocalMonitor(watched, [this](const Event& e) {
            local_.push_back(e);
            return consume_ && consume_(e);
        });
        monitors.addGlobalMonitor(watched, [this](const Event& e) { global_.push_back(e); });
    }

    qt::TopLevelPanel& showPanel(const PanelStyle& style, const Rect& screenFrame) {
        panel_ = panels_->makePanel(style);
        panel_->setFrame(screenFrame);
        panel_->orderFront();
        auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
        EXPECT_TRUE(runUntil([&] {
            return panel.window()->windowHandle() && panel.window()->windowHandle()->isExposed();
        })) << "the panel never came on the screen";
        return panel;
    }
    // An overlay, as a tab bar is, ordered just below another program's framed window (given back).
    qt::TopLevelPanel& overlayBelow(xcb_window_t& other) {
        other = probe_->createWindow(Rect(300, 200, 300, 200), "Other", std::nullopt, std::nullopt);
        EXPECT_TRUE(runUntil([&] { return probe_->frame(other) && probe_->frame(other)->height() > 200; }));
        panel_ = panels_->makePanel(PanelStyle{});
        panel_->setFrame(screenFrame(Rect(300, 170, 300, 30)));
        panel_->orderBelow(other);
        return static_cast<qt::TopLevelPanel&>(*panel_);
    }
    static PanelStyle keyPanelStyle(bool nonActivating) {
        PanelStyle style;
        style.canBecomeKey = true;
        style.nonActivating = nonActivating;
        style.ignoresMouseEvents = false;
        style.title = "Panel";
        return style;
    }
    // A panel holding a toolkit text field (cutting and pasting with `clipboard`) with the focus in it, the
    // panel made the key window.
    struct FieldPanel {
        qt::TopLevelPanel& panel;
        std::unique_ptr<qt::TextFieldWidget> field;
    };
    FieldPanel showFieldPanel(Clipboard& clipboard) {
        qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 320, 120)));
        auto field = std::make_unique<qt::TextFieldWidget>(nullptr, &clipboard);
        panel.setContentWidget(field.get());
        field->setFocus();
        panels_->makeKeyWindow(panel.windowNumber());
        return {panel, std::move(field)};
    }
    // The screen frame (bottom-left origin) of a rectangle in X coordinates.
    Rect screenFrame(const Rect& x) const { return ScreenSpace::of(*services_.screens).toScreen(AXRect(x)).rect; }
    void typeKey(uint8_t keycode, std::initializer_list<uint8_t> modifiers = {}) {
        for (uint8_t m : modifiers) probe_->key(m, true);
        probe_->key(keycode, true);
        probe_->key(keycode, false);
        for (uint8_t m : modifiers) probe_->key(m, false);
    }
    void click(Point at, uint8_t button = 1, std::initializer_list<uint8_t> modifiers = {}) {
        probe_->moveTo(static_cast<int>(at.x), static_cast<int>(at.y));
        settle(0.1);
        for (uint8_t m : modifiers) probe_->key(m, true);
        probe_->button(button, true);
        probe_->button(button, false);
        for (uint8_t m : modifiers) probe_->key(m, false);
    }
    // Whether a client holds the keyboard: the probe's own grab of it is refused.
    bool keyboardHeld() {
        xcb_connection_t* c = probe_->connection();
        xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, probe_->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool held = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        std::free(r);
        if (!held) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        probe_->sync();
        return held;
    }
    // Both the toolkit and the server have the keyboard on the window: keys a test types go where the server
    // says, and the toolkit takes them for the window it thinks is focused.
    bool focusIsOn(const QWidget& w) {
        const auto window = static_cast<xcb_window_t>(w.winId());
        xcb_connection_t* c = probe_->connection();
        return runUntil([&] {
            if (QGuiApplication::focusWindow() != w.windowHandle()) return false;
            xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
            const bool there = r && r->focus == window;
            free(r);
            return there;
        });
    }
    size_t keyDowns(const std::vector<Event>& events, uint16_t keyCode) const {
        return std::count_if(events.begin(), events.end(),
                             [&](const Event& e) { return e.type == EventType::keyDown && e.keyCode == keyCode; });
    }
    // Where a tall settings panel opened from the status item shows on the server; it is hidden again.
    // Empty when it never shows.
    Rect shownSettingsFrame(qt::TopLevelStatusItem& item) {
        panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                               std::make_unique<TallCard>());
        settings.showPanel(item.buttonScreenFrame(), AppearanceName::aqua);
        auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
        const auto w = static_cast<xcb_window_t>(panel.window()->winId());
        if (!runUntil([&] { return panel.window()->windowHandle()->isExposed() && probe_->frame(w); })) return Rect();
        settle();
        const Rect shown = *probe_->frame(w);
        settings.hidePanel(false);
        return shown;
    }
    // Where the toolkit shows the status item's menu of four entries: it is closed as soon as it shows.
    static Rect shownMenuFrame(qt::TopLevelStatusItem& item) {
        Rect menuFrame;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* menu = QApplication::activePopupWidget();
            if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed()) return;
            const QRect g = menu->geometry();
            menuFrame = Rect(g.x(), g.y(), g.width(), g.height());
            menu->close();
        });
        poll.start(20);
        item.popUpMenu(menuOf({"One", "Two", "Three", "Four"}));
        return menuFrame;
    }

    std::vector<Event> local_, global_;
    std::function<bool(const Event&)> consume_;
};

TEST_F(X11PanelsTest, KeysTypedIntoTheKeyPanelPassItsLocalMonitorsFirstAndNoGlobalOne) {
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 320, 120)));
    // The panel shows the field but leaves it its owner's.
    const auto field = std::make_unique<QLineEdit>();
    panel.setContentWidget(field.get());
    field->setFocus();
    panels_->makeKeyWindow(panel.windowNumber());
    ASSERT_TRUE(focusIsOn(*panel.window()));
    // A monitor that takes "x" keeps it from the field; every other key goes on to it.
    consume_ = [](const Event& e) { return e.type == EventType::keyDown && e.keyCode == keycodes::kX; };

    typeKey(kA, {kShift});
    typeKey(kX);
    typeKey(kY);
    ASSERT_TRUE(runUntil([&] { return field->text() == QLatin1String("Ay"); })) << field->text().toStdString();

    ASSERT_EQ(keyDowns(local_, keycodes::kA), 1u);
    const Event& a =
        *std::find_if(local_.begin(), local_.end(), [](const Event& e) { return e.keyCode == keycodes::kA; });
    EXPECT_EQ(a.windowNumber, panel.windowNumber());
    EXPECT_EQ(a.characters, "A");
    EXPECT_EQ(a.charactersIgnoringModifiers, "a");
    EXPECT_NE(a.flags & eventflags::kShift, 0u);
    EXPECT_EQ(keyDowns(local_, keycodes::kX), 1u);
    EXPECT_EQ(keyDowns(local_, keycodes::kY), 1u);
    // Keys typed into the program are not another program's.
    EXPECT_EQ(keyDowns(global_, keycodes::kA) + keyDowns(global_, keycodes::kY), 0u);
}

// A key typed into the program's window tells the program's monitors where the pointer is, from what the
// desktop knows of it: the toolkit does not ask the X server for each key, press and release.
TEST_F(X11PanelsTest, AKeyTypedIntoAPanelSaysWhereThePointerIsWithoutTheToolkitAskingTheServer) {
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 320, 120)));
    const auto field = std::make_unique<QLineEdit>();
    panel.setContentWidget(field.get());
    field->setFocus();
    panels_->makeKeyWindow(panel.windowNumber());
    ASSERT_TRUE(focusIsOn(*panel.window()));
    // Taken by a monitor, the key changes nothing the toolkit would paint.
    consume_ = [](const Event& e) { return e.type == EventType::keyDown && e.keyCode == keycodes::kX; };
    probe_->moveTo(260, 190);
    settle(0.1);
    typeKey(kX);
    ASSERT_TRUE(runUntil([&] { return keyDowns(local_, keycodes::kX) == 1; }));
    settle(0.1);
    // The toolkit's requests on its own connection while keys are typed: a no-op's sequence number counts every
    // one sent (and the no-op itself).
    xcb_connection_t* toolkit = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    ASSERT_NE(toolkit, nullptr);
    const auto sent = [&] { return uint64_t(xcb_no_operation(toolkit).sequence); };
    size_t typedSoFar = 1;
    const auto requestsTyping = [&](int keys) {
        const uint64_t before = sent();
        for (int i = 0; i < keys; ++i) typeKey(kX);
        typedSoFar += size_t(keys);
        EXPECT_TRUE(runUntil([&] { return keyDowns(local_, keycodes::kX) == typedSoFar; }));
        settle(0.1);
        return sent() - before;
    };
    const uint64_t one = requestsTyping(1);
    const uint64_t eleven = requestsTyping(11);
    // Each key's press names its time on the window (the user's last action), and nothing more; asking where
    // the pointer is, at press and release, made it three a key. The toolkit sends a few more now and then (its
    // own timers run while the keys come): at most two a key on average.
    EXPECT_LE(eleven, one + 20) << "the toolkit asked the server for each key: " << one << " requests for one key, "
                                << eleven << " for eleven";
    const Event& typed = *std::find_if(local_.rbegin(), local_.rend(), [](const Event& e) {
        return e.type == EventType::keyDown && e.keyCode == keycodes::kX;
    });
    EXPECT_EQ(typed.location, (Point{260, 190}));
}

// The layout the X server's keyboard has, as `setxkbmap` sets it; the US layout again once it goes.
class ServerLayout {
public:
    explicit ServerLayout(std::string display) : display_(std::move(display)) {}
    ~ServerLayout() { (void)set("us"); }
    ServerLayout(const ServerLayout&) = delete;
    ServerLayout& operator=(const ServerLayout&) = delete;
    bool set(const std::string& arguments) const {
        return std::system(("setxkbmap -display " + display_ + " " + arguments).c_str()) == 0;
    }

private:
    std::string display_;
};

// Ctrl with the key a layout marks A, C, X, V or Z is that letter's editing command in a text field of the
// program, whatever US key sits in that place: German keyboards swap Z and Y, French ones A and Q (and Z
// and W); on a Russian layout beside a US one Ctrl goes by the US layout's letters, as the toolkit says.
TEST_F(X11PanelsTest, TheEditingKeysOfATextFieldAreTheKeysTheLayoutMarks) {
    const std::vector<EditingKey> saved = EditingKeys::desktopKeys();
    qt::installToolkitEditingKeys();
    ServerLayout layout(toolkit_->display());
    MemoryClipboard clipboard;
    auto [panel, field] = showFieldPanel(clipboard);
    ASSERT_TRUE(focusIsOn(*panel.window()));

    // X key codes of the keys the layout marks with the letters, a key to tell that the layout is in
    // place by what it types, and a key in the place of US Z that is no command there (0: none).
    struct Layout {
        const char* arguments;
        uint8_t a, c, x, v, z;
        uint8_t probe;
        const char* probeTypes;
        uint8_t notZ;
    };
    const Layout layouts[] = {
        {"de", kA, 54, kX, 55, kY, kY, "z", 52},
        {"fr", 24, 54, kX, 55, 25, 24, "a", 52},
        {"-layout ru,us", kA, 54, kX, 55, 52, 52, "\xD1\x8F", 0},
        {"us", kA, 54, kX, 55, 52, 52, "z", 0},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.arguments);
        ASSERT_TRUE(layout.set(l.arguments)) << "setxkbmap failed";
        // The server tells the toolkit of the new layout before any key pressed after it.
        local_.clear();
        typeKey(l.probe);
        ASSERT_TRUE(runUntil([&] { return !local_.empty() && local_.back().type == EventType::keyDown; }));
        ASSERT_EQ(local_.back().characters, l.probeTypes) << "the layout is not in place";

        field->setText("Desk");
        const auto becomes = [&](const char* text) { return runUntil([&] { return field->text() == text; }); };
        typeKey(l.a, {xkey::kControl});
        EXPECT_TRUE(runUntil([&] { return field->field().selectedText() == "Desk"; })) << "Ctrl+A selects nothing";
        typeKey(l.c, {xkey::kControl});
        EXPECT_TRUE(runUntil([&] { return clipboard.text() == "Desk"; })) << "Ctrl+C copies nothing";
        typeKey(l.x, {xkey::kControl});
        EXPECT_TRUE(becomes("")) << "Ctrl+X cuts nothing";
        typeKey(l.v, {xkey::kControl});
        typeKey(l.v, {xkey::kControl});
        EXPECT_TRUE(becomes("DeskDesk")) << "Ctrl+V pastes nothing";
        typeKey(l.z, {xkey::kControl});
        EXPECT_TRUE(becomes("Desk")) << "Ctrl+Z undoes nothing";
        typeKey(l.z, {xkey::kControl, kShift});
        EXPECT_TRUE(becomes("DeskDesk")) << "Ctrl+Shift+Z redoes nothing";
        if (l.notZ) {
            // Taken for Z, it would undo the redo before the probe's letter lands.
            typeKey(l.notZ, {xkey::kControl});
            typeKey(l.probe);
            EXPECT_TRUE(becomes((std::string("DeskDesk") + l.probeTypes).c_str())) << field->text();
        }
        // The panels that draw their fields take the same keys from the events they are given.
        const auto commandOf = [&](uint8_t x, uint64_t flags) -> std::optional<EditCommand> {
            const auto code = keyCodeForEvdevCode(x - 8);
            for (const Event& e : local_)
                if (e.type == EventType::keyDown && code && e.keyCode == *code && e.flags == flags)
                    return EditingKeys::commandFor(e.keyCode, e.flags, e.charactersIgnoringModifiers);
            return std::nullopt;
        };
        EXPECT_EQ(commandOf(l.a, eventflags::kControl), EditCommand::selectAll);
        EXPECT_EQ(commandOf(l.z, eventflags::kControl), EditCommand::undo);
        EXPECT_EQ(commandOf(l.z, eventflags::kControl | eventflags::kShift), EditCommand::redo);
    }
    panel.setContentWidget(nullptr);
    EditingKeys::setDesktopKeys(saved);
}

TEST_F(X11PanelsTest, ANonActivatingPanelHoldsTheKeysOverAnotherProgramsFocusedWindowWhileItShows) {
    const xcb_window_t other = probe_->createWindow(Rect(600, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    probe_->activate(other);
    ASSERT_TRUE(runUntil([&] { return probe_->activeWindow() == other; }));
    std::vector<uint32_t> hotKeys;
    services_.hotKeys->installHandler([&](const HotKeyEvent& e) {
        EventHotKeyID id;
        if (e.getHotKeyID(id) == oserr::kNoErr) hotKeys.push_back(id.id);
        return oserr::kNoErr;
    });
    HotKeyRef ref = 0;
    ASSERT_EQ(services_.hotKeys->registerHotKey(keycodes::kK, hotkeymods::kShift, EventHotKeyID{1, 5}, ref),
              oserr::kNoErr);

    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(true), screenFrame(Rect(200, 150, 200, 200)));
    ASSERT_TRUE(runUntil([&] { return panels_->holdsKeyboard() && keyboardHeld(); }));
    typeKey(kRight);
    ASSERT_TRUE(runUntil([&] { return keyDowns(local_, keycodes::kRightArrow) == 1; }));
    EXPECT_EQ(local_.back().windowNumber, panel.windowNumber());
    EXPECT_EQ(keyDowns(global_, keycodes::kRightArrow), 0u);
    // The other program keeps the focus, and the program's hot keys still work meanwhile.
    EXPECT_EQ(probe_->activeWindow(), other);
    typeKey(kK, {kShift});
    ASSERT_TRUE(runUntil([&] { return hotKeys.size() == 1; }));
    EXPECT_EQ(hotKeys, std::vector<uint32_t>{5});
    EXPECT_EQ(keyDowns(local_, keycodes::kK), 0u) << "the hot key's press went to the panel as well";

    // Once the panel is gone the keys are the focused program's again.
    panel.orderOut();
    settle();
    EXPECT_FALSE(panels_->holdsKeyboard());
    typeKey(kRight);
    ASSERT_TRUE(runUntil([&] { return keyDowns(global_, keycodes::kRightArrow) == 1; }));
    EXPECT_EQ(keyDowns(local_, keycodes::kRightArrow), 1u);
}

// The toolkit names the window that held the keyboard its focus window a while after that window is
// gone: a panel ordered front in the same turn (the layout picker opened again at once, or another panel
// taking over) must not take that for the program being the active one.
TEST_F(X11PanelsTest, ANonActivatingPanelShownJustAsTheOneHoldingTheKeysGoesTakesThemOver) {
    const xcb_window_t other = probe_->createWindow(Rect(600, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    probe_->activate(other);
    ASSERT_TRUE(runUntil([&] { return probe_->activeWindow() == other; }));
    qt::TopLevelPanel& first = showPanel(keyPanelStyle(true), screenFrame(Rect(200, 150, 200, 200)));
    ASSERT_TRUE(runUntil([&] { return panels_->holdsKeyboard() && keyboardHeld(); }));
    settle();
    // Once its window is on the screen again and has taken the keyboard, as a person's next key would find
    // it: a key typed before goes to the focused program.
    const auto keysReach = [&](const Panel& panel, size_t count) {
        if (!runUntil([&] { return keyboardHeld(); })) {
            ADD_FAILURE() << "the panel shown never took the keyboard";
            return;
        }
        typeKey(kRight);
        if (!runUntil([&] { return keyDowns(local_, keycodes::kRightArrow) == count; })) {
            ADD_FAILURE() << "the panel shown does not hold the keys";
            return;
        }
        EXPECT_EQ(local_.back().windowNumber, panel.windowNumber());
        EXPECT_EQ(keyDowns(global_, keycodes::kRightArrow), 0u);
        EXPECT_EQ(probe_->activeWindow(), other);
    };

    // The same panel again, as the layout picker opens.
    first.orderOut();
    first.orderFront();
    EXPECT_TRUE(panels_->holdsKeyboard());
    keysReach(first, 1);

    // Another panel in its place.
    first.orderOut();
    std::unique_ptr<Panel> second = panels_->makePanel(keyPanelStyle(true));
    second->setFrame(screenFrame(Rect(500, 150, 200, 200)));
    second->orderFront();
    EXPECT_TRUE(panels_->holdsKeyboard());
    keysReach(*second, 2);
}

// The layout picker opens from a hot key: while the key is down the X server gives the whole keyboard to the
// hot key's grab, so the panel's own grab is refused until the key comes up.
TEST_F(X11PanelsTest, ANonActivatingPanelOpenedByAHotKeyTakesTheKeysOnceTheHotKeyIsReleased) {
    const xcb_window_t other = probe_->createWindow(Rect(600, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    probe_->activate(other);
    ASSERT_TRUE(runUntil([&] { return probe_->activeWindow() == other; }));
    panel_ = panels_->makePanel(keyPanelStyle(true));
    panel_->setFrame(screenFrame(Rect(200, 150, 200, 200)));
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    services_.hotKeys->installHandler([&](const HotKeyEvent&) {
        panel.orderFront();
        return oserr::kNoErr;
    });
    HotKeyRef ref = 0;
    ASSERT_EQ(services_.hotKeys->registerHotKey(keycodes::kK, hotkeymods::kShift, EventHotKeyID{1, 5}, ref),
              oserr::kNoErr);

    probe_->key(kShift, true);
    probe_->key(kK, true);
    // The panel is on the screen, and has asked for the keyboard, while the key is still down.
    ASSERT_TRUE(
        runUntil([&] { return panel.window()->windowHandle() && panel.window()->windowHandle()->isExposed(); }));
    settle();
    probe_->key(kK, false);
    probe_->key(kShift, false);
    // Someone holds the keyboard once the hot key's grab has ended: the panel.
    ASSERT_TRUE(runUntil([&] { return keyboardHeld(); })) << "the panel never took the keyboard";
    typeKey(kRight);
    ASSERT_TRUE(runUntil(
        [&] { return keyDowns(local_, keycodes::kRightArrow) + keyDowns(global_, keycodes::kRightArrow) == 1; }));
    EXPECT_EQ(keyDowns(local_, keycodes::kRightArrow), 1u) << "the key went to the focused program";
    EXPECT_EQ(probe_->activeWindow(), other);
}

// A desktop's settings daemon keeps its shortcuts (Ctrl+Alt+L for the lock screen) by grabs of its own: the
// combination never reaches the focused window, so a recorder could neither take it nor say it is reserved.
TEST_F(X11PanelsTest, WhileARecordingHoldsTheKeyboardACombinationAnotherClientKeepsReachesTheKeyPanel) {
    probe_->grabKey(kL, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 320, 120)));
    panels_->makeKeyWindow(panel.windowNumber());
    ASSERT_TRUE(focusIsOn(*panel.window()));
    const auto pressedUntil = [&](const std::function<bool()>& arrived) {
        typeKey(kL, {xkey::kControl, xkey::kAlt});
        return runUntil(arrived);
    };

    ASSERT_TRUE(pressedUntil([&] { return probe_->tookKeyPress(kL); })) << "the other client's grab never ran";
    EXPECT_EQ(keyDowns(local_, keycodes::kL), 0u);

    panels_->holdKeyboardForRecording(true);
    ASSERT_TRUE(pressedUntil([&] { return keyDowns(local_, keycodes::kL) == 1; })) << "the recording never had the key";
    EXPECT_EQ(local_.back().windowNumber, panel.windowNumber());
    EXPECT_FALSE(probe_->tookKeyPress(kL));

    // Let go, the combination is the other client's again, and the panel keeps the focus.
    panels_->holdKeyboardForRecording(false);
    // The release is on the program's connection and the key on the probe's: the server may read either first.
    ASSERT_TRUE(runUntil([&] { return !keyboardHeld(); })) << "the keyboard stayed held";
    ASSERT_TRUE(pressedUntil([&] { return probe_->tookKeyPress(kL); }))
        << "the other client never had the combination again";
    EXPECT_EQ(keyDowns(local_, keycodes::kL), 1u);
    EXPECT_TRUE(focusIsOn(*panel.window()));
}

TEST_F(X11PanelsTest, ANonActivatingPanelMadeKeyKeepsItsGrabUntilTheProgramActivates) {
    const xcb_window_t other = probe_->createWindow(Rect(600, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    probe_->activate(other);
    ASSERT_TRUE(runUntil([&] { return probe_->activeWindow() == other; }));
    // The settings panel becomes key as it shows, without activating the program.
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(true), screenFrame(Rect(200, 150, 200, 200)));
    ASSERT_TRUE(runUntil([&] { return panels_->holdsKeyboard() && keyboardHeld(); }));
    panels_->makeKeyWindow(panel.windowNumber());
    settle();
    EXPECT_TRUE(panels_->holdsKeyboard());
    EXPECT_EQ(probe_->activeWindow(), other) << "the focused program keeps its focus";
    typeKey(kRight);
    ASSERT_TRUE(runUntil([&] { return keyDowns(local_, keycodes::kRightArrow) == 1; }));
    EXPECT_EQ(local_.back().windowNumber, panel.windowNumber());
    // Activating the program (as the layout editor does after making itself key) gives the panel the focus.
    panels_->activate();
    ASSERT_TRUE(runUntil([&] { return focusIsOn(*panel.window()); }));
    EXPECT_FALSE(panels_->holdsKeyboard());
}

TEST_F(X11PanelsTest, AnInputMethodComposesIntoTheFocusedFieldOfAPanelThatDrawsItself) {
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 320, 120)));
    test::DrawnTextField drawn(panel, Rect(20, 40, 200, 20));
    TextField& field = drawn.field;
    field.setText("Mein ");
    drawn.redraw();
    panels_->makeKeyWindow(panel.windowNumber());
    ASSERT_TRUE(focusIsOn(*panel.window()));
    // The toolkit's input methods (ibus, the compose table) send what they compose to the focus object.
    EXPECT_EQ(QGuiApplication::focusObject(), panel.window());
    EXPECT_TRUE(panel.window()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(panel.window()->inputMethodQuery(Qt::ImEnabled).toBool());
    const QRectF before = panel.window()->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_TRUE(QRectF(20, 38, 200, 24).contains(before.center())) << "the candidate window goes to the caret";
    EXPECT_GT(before.left(), 25) << "after the text";

    const QString sagyou = QString::fromUtf8("\xE3\x81\x95\xE3\x81\x8E\xE3\x82\x87\xE3\x81\x86");  // さぎょう
    QInputMethodEvent compose(sagyou, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 4, 1)});
    QApplication::sendEvent(QGuiApplication::focusObject(), &compose);
    EXPECT_TRUE(compose.isAccepted());
    EXPECT_EQ(field.composition(), sagyou.toStdString());
    EXPECT_EQ(field.text(), "Mein ") << "composed text is not the field's yet";
    EXPECT_GT(panel.window()->inputMethodQuery(Qt::ImCursorRectangle).toRectF().left(), before.left() + 10)
        << "the caret follows the composition";

    const std::string work = "\xE4\xBD\x9C\xE6\xA5\xAD";  // 作業
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(work));
    QApplication::sendEvent(QGuiApplication::focusObject(), &commit);
    EXPECT_FALSE(field.isComposing());
    EXPECT_EQ(field.text(), "Mein " + work);

    // No field being edited: the input methods are off, so they take none of the panel's keys.
    drawn.focused = false;
    drawn.redraw();
    EXPECT_FALSE(panel.window()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(panel.window()->inputMethodQuery(Qt::ImEnabled).toBool());
    QInputMethodEvent stray;
    stray.setCommitString(QStringLiteral("x"));
    QApplication::sendEvent(panel.window(), &stray);
    EXPECT_EQ(field.text(), "Mein " + work) << "no focused field, no text";
}

// A key code of the server's that no key is bound to, bound for a moment to one character, as an on-screen
// keyboard or a typing tool binds one for a character the layout lacks; unbound again once it goes.
class SpareKey {
public:
    explicit SpareKey(Probe& probe) : probe_(probe) {
        xcb_connection_t* c = probe_.connection();
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
        if (!map) return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const int per = map->keysyms_per_keycode;
        // From the top, where keyboards leave codes free.
        for (int k = count - 1; k >= 0 && !keycode_; --k)
            if (std::all_of(syms + k * per, syms + (k + 1) * per, [](xcb_keysym_t s) { return s == 0; }))
                keycode_ = static_cast<uint8_t>(first + k);
        std::free(map);
    }
    ~SpareKey() {
        if (keycode_) bind(0);
    }
    SpareKey(const SpareKey&) = delete;
    SpareKey& operator=(const SpareKey&) = delete;
    uint8_t keycode() const { return keycode_; }
    void bind(xcb_keysym_t keysym) {
        const xcb_keysym_t syms[2] = {keysym, keysym};
        xcb_change_keyboard_mapping(probe_.connection(), 1, keycode_, 2, syms);
        probe_.sync();
    }

private:
    Probe& probe_;
    uint8_t keycode_ = 0;
};

// A character the layout has no key for, typed on a key code bound to it just before and unbound after (a
// new binding for each character, as typing tools and on-screen keyboards do it), lands in the focused
// field of a panel that draws itself: the keyboard's mapping is followed as it changes.
TEST_F(X11PanelsTest, ACharacterTypedOnAKeyBoundToItForTheMomentLandsInTheFocusedField) {
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 320, 120)));
    test::DrawnTextField drawn(panel, Rect(20, 40, 200, 20));
    drawn.field.setText("Name ");
    drawn.redraw();
    panels_->makeKeyWindow(panel.windowNumber());
    ASSERT_TRUE(focusIsOn(*panel.window()));
    SpareKey spare(*probe_);
    ASSERT_NE(spare.keycode(), 0) << "the server has no key code free";

    struct Typed {
        xcb_keysym_t keysym;
        const char* text;
    };
    const Typed typed[] = {
        {0xE9, "\xC3\xA9"},           // é
        {0xFC, "\xC3\xBC"},           // ü
        {0x6D6, "\xD0\xB6"},          // ж
        {0x10065E5, "\xE6\x97\xA5"},  // 日, by its Unicode keysym
        {0x100672C, "\xE6\x9C\xAC"},  // 本
    };
    std::string expected = "Name ";
    for (const Typed& t : typed) {
        spare.bind(t.keysym);
        typeKey(spare.keycode());
        expected += t.text;
        EXPECT_TRUE(runUntil([&] { return drawn.field.text() == expected; }))
            << "typed " << t.text << ", the field holds \"" << drawn.field.text() << "\"";
        // Unbound once typed: the toolkit reads a binding as it hears of it, and one gone by then is lost
        // to it (a tool that unbinds at once races it).
        spare.bind(0);
    }

    // Without a field that has the keyboard, such a key types nowhere.
    drawn.focused = false;
    drawn.redraw();
    spare.bind(0xE9);
    typeKey(spare.keycode());
    typeKey(kA);
    EXPECT_TRUE(runUntil([&] { return keyDowns(local_, keycodes::kA) == 1; }));
    EXPECT_EQ(drawn.field.text(), expected);
}

// Keys typed faster than the program reads the mapping, as typing tools type: the spare key bound to one
// character and pressed, then bound to the next and pressed, all before the server answers the program's
// first question about the binding (here it is held by the test meanwhile, as a busy server would be).
// Answered then, the mapping is the last binding for both presses; the first press's own binding is gone,
// so it types nothing rather than the second's character. Each key keeps its place among the others.
TEST_F(X11PanelsTest, AKeyBoundAnewBeforeTheProgramReadItsPressTypesNothingRatherThanTheLaterCharacter) {
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 320, 120)));
    test::DrawnTextField drawn(panel, Rect(20, 40, 200, 20));
    drawn.field.setText("Name ");
    drawn.redraw();
    panels_->makeKeyWindow(panel.windowNumber());
    ASSERT_TRUE(focusIsOn(*panel.window()));
    SpareKey spare(*probe_);
    ASSERT_NE(spare.keycode(), 0) << "the server has no key code free";

    // No pumping between these, and no request of another client served: the program hears of each binding
    // at once, but its questions are answered only after the last.
    xcb_grab_server(probe_->connection());
    spare.bind(0xE9);  // é
    typeKey(spare.keycode());
    spare.bind(0xFC);  // ü
    typeKey(spare.keycode());
    typeKey(kA);
    xcb_ungrab_server(probe_->connection());
    probe_->sync();
    ASSERT_TRUE(runUntil([&] { return keyDowns(local_, keycodes::kA) == 1; }));
    EXPECT_EQ(drawn.field.text(), "Name \xC3\xBC") << "a key typed a character it was never bound to when pressed";

    // A binding that stands until the program read it types its character, after what came before.
    spare.bind(0x6D6);  // ж
    typeKey(spare.keycode());
    EXPECT_TRUE(runUntil([&] { return drawn.field.text() == "Name \xC3\xBC\xD0\xB6"; }))
        << "the field holds \"" << drawn.field.text() << "\"";
}

// A typing tool binds a key, presses it and unbinds it at once. Heard while it held, before the press or
// after it, the binding is the one the press types, though the toolkit hands the press on only after the
// unbinding.
TEST_F(X11PanelsTest, AKeyUnboundRightAfterItsPressTypesWhatItWasBoundToWhenTheBindingWasHeardInTime) {
    SpareKey spare(*probe_);
    ASSERT_NE(spare.keycode(), 0) << "the server has no key code free";
    // The press comes to the probe, which reads its time; the history hears it as every client does.
    probe_->grabKey(spare.keycode(), 0);
    // The typing keyboard in use already: the server tells of a change of the whole mapping when another
    // keyboard starts typing, and that change, told with the press, is answered only after the unbinding.
    probe_->key(spare.keycode(), true);
    probe_->key(spare.keycode(), false);
    ASSERT_TRUE(probe_->keyPressTime(spare.keycode()).has_value());
    // Read only when the test says, so that it hears the binding exactly before or after the press.
    using qv::x11::X11KeyMappingHistory;
    const auto history =
        X11KeyMappingHistory::open(toolkit_->display().c_str(), X11KeyMappingHistory::Reading::whenAsked);
    ASSERT_NE(history, nullptr);
    history->follow(true);
    struct Case {
        const char* heard;
        bool beforeThePress;
        xcb_keysym_t keysym;
        const char* text;
    };
    const Case cases[] = {
        {"before the press", true, 0xE9, "\xC3\xA9"},   // é
        {"after the press", false, 0xFC, "\xC3\xBC"},   // ü
        {"before the press", true, 0x6D6, "\xD0\xB6"},  // ж, the same key once more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("the binding heard ") + c.heard);
        spare.bind(c.keysym);
        if (c.beforeThePress) history->readHeard();
        probe_->key(spare.keycode(), true);
        probe_->key(spare.keycode(), false);
        if (!c.beforeThePress) history->readHeard();
        spare.bind(0);
        const std::optional<uint32_t> pressed = probe_->keyPressTime(spare.keycode());
        ASSERT_TRUE(pressed.has_value()) << "the press never came";
        EXPECT_EQ(history->textAsPressed(spare.keycode(), *pressed, false), std::optional<std::string>(c.text));
    }
}

// What the keys given to it typed when they were pressed, as the window system's history of the keyboard's
// mapping would tell it of keys whose binding changed right after their press.
class ScriptedKeyMapping final : public KeyMappingHistory {
public:
    ScriptedKeyMapping(std::map<uint32_t, std::string> typed, std::shared_ptr<bool> following)
        : typed_(std::move(typed)), following_(std::move(following)) {}
    void follow(bool on) override { *following_ = on; }
    std::optional<std::string> textAsPressed(uint32_t keycode, uint32_t, bool) override {
        const auto it = typed_.find(keycode);
        if (!*following_ || it == typed_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<uint32_t, std::string> typed_;
    std::shared_ptr<bool> following_;
};

// A toolkit field in a panel (the layout editor's name) types what a key typed by the mapping of its press,
// not the toolkit's later reading of it; the keys are followed while such a field has the focus.
TEST_F(X11PanelsTest, AToolkitFieldOfAPanelTypesWhatAKeyTypedWhenItWasPressed) {
    const auto following = std::make_shared<bool>(false);
    panels_->useKeyMappingHistory(
        std::make_unique<ScriptedKeyMapping>(std::map<uint32_t, std::string>{{kX, "\xC3\xA9"}}, following));
    MemoryClipboard clipboard;
    auto [panel, field] = showFieldPanel(clipboard);
    ASSERT_TRUE(focusIsOn(*panel.window()));
    EXPECT_TRUE(runUntil([&] { return *following; })) << "keys are not followed while the field has the focus";

    typeKey(kX);  // the toolkit reads x; it typed é when it was pressed
    typeKey(kA);  // a key whose mapping stood still: the toolkit's reading holds
    EXPECT_TRUE(runUntil([&] {
        return field->text() ==
               "\xC3\xA9"
               "a";
    })) << "the field holds \""
        << field->text() << "\"";

    // The window itself takes the keyboard: nothing follows the keys any longer.
    panel.window()->setFocus();
    EXPECT_TRUE(runUntil([&] { return !*following; })) << "keys are still followed with no field to type in";
}

TEST_F(X11PanelsTest, PressesOnAPanelAreLocalAndCarryTheirButtonAndModifiersPressesElsewhereGlobal) {
    const xcb_window_t other = probe_->createWindow(Rect(700, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return probe_->frame(other) && probe_->frame(other)->height() > 200; }));
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 300, 200)));
    std::vector<PointerPress> presses;
    panel.onMouseDown = [&](const PointerPress& p) { presses.push_back(p); };

    click(Point{260, 190});
    click(Point{300, 220}, 3);
    click(Point{320, 240}, 1, {xkey::kControl});
    ASSERT_TRUE(runUntil([&] { return presses.size() == 3; }));
    EXPECT_EQ(presses[0].at, (Point{60, 40}));
    EXPECT_FALSE(presses[0].isSecondary());
    EXPECT_EQ(presses[1].button, 1);
    EXPECT_TRUE(presses[1].isSecondary());
    EXPECT_EQ(presses[2].button, 0);
    EXPECT_TRUE(presses[2].isSecondary()) << "Control-click is the secondary press";
    ASSERT_EQ(local_.size(), 3u);
    EXPECT_EQ(local_[0].type, EventType::leftMouseDown);
    EXPECT_EQ(local_[0].windowNumber, panel.windowNumber());
    EXPECT_EQ(local_[0].location, (Point{260, 190}));
    EXPECT_EQ(local_[1].type, EventType::rightMouseDown);
    EXPECT_TRUE(global_.empty()) << "a press on the program's window reached a global monitor";

    // A monitor that consumes a press keeps it from the panel.
    consume_ = [](const Event&) { return true; };
    click(Point{260, 190});
    ASSERT_TRUE(runUntil([&] { return local_.size() == 4; }));
    settle();
    EXPECT_EQ(presses.size(), 3u);

    // A press on another program's window is a global event.
    const Rect f = *probe_->frame(other);
    click(Point{f.midX(), f.midY()});
    ASSERT_TRUE(runUntil([&] { return global_.size() == 1; }));
    EXPECT_EQ(global_[0].type, EventType::leftMouseDown);
    EXPECT_EQ(local_.size(), 4u);
}

// A monitor removed by one that heard the same press before it is not called, on the panel and elsewhere:
// its owner may be gone with it.
TEST_F(X11PanelsTest, AMonitorRemovedByAnEarlierOneOfTheSamePressIsNotCalled) {
    const xcb_window_t other = probe_->createWindow(Rect(700, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return probe_->frame(other) && probe_->frame(other)->height() > 200; }));
    showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 300, 200)));
    AppEventMonitors& monitors = *services_.appEventMonitors;
    const uint64_t press = eventMaskBit(EventType::leftMouseDown);
    // Local monitors run newest first, global ones oldest first: in each pair, the first to run removes the other.
    int removerCalls = 0, removedCalls = 0;
    uint64_t localRemoved = monitors.addLocalMonitor(press, [&](const Event&) { return ++removedCalls, false; });
    const uint64_t localRemover = monitors.addLocalMonitor(press, [&](const Event&) {
        ++removerCalls;
        monitors.removeMonitor(localRemoved);
        return false;
    });
    uint64_t globalRemoved = 0;
    const uint64_t globalRemover = monitors.addGlobalMonitor(press, [&](const Event&) {
        ++removerCalls;
        monitors.removeMonitor(globalRemoved);
    });
    globalRemoved = monitors.addGlobalMonitor(press, [&](const Event&) { ++removedCalls; });

    click(Point{260, 190});
    ASSERT_TRUE(runUntil([&] { return removerCalls == 1; })) << "the press on the panel was not heard";
    const Rect f = *probe_->frame(other);
    click(Point{f.midX(), f.midY()});
    ASSERT_TRUE(runUntil([&] { return removerCalls == 2; })) << "the press on the other window was not heard";
    EXPECT_EQ(removedCalls, 0);
    monitors.removeMonitor(localRemover);
    monitors.removeMonitor(globalRemover);
}

// The window manager moved a panel on its own (a user dragging it by the manager's keys, a pager): a press
// where the panel now shows is still the panel's, local and at the point pressed, and no global monitor
// takes it for a click outside (which closes the settings panel).
TEST_F(X11PanelsTest, APressOnAPanelTheWindowManagerMovedIsThePanelsWhereItShows) {
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 300, 200)));
    std::vector<PointerPress> presses;
    panel.onMouseDown = [&](const PointerPress& p) { presses.push_back(p); };
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    probe_->moveWindow(w, Point{640, 420});
    ASSERT_TRUE(runUntil([&] {
        const auto f = probe_->frame(w);
        return f && f->minX() == 640 && f->minY() == 420;
    })) << "the manager did not move the panel";

    click(Point{700, 460});
    ASSERT_TRUE(runUntil([&] { return presses.size() == 1; })) << "the press did not reach the panel";
    EXPECT_EQ(presses[0].at, (Point{60, 40}));
    ASSERT_EQ(local_.size(), 1u);
    EXPECT_EQ(local_[0].windowNumber, panel.windowNumber());
    EXPECT_EQ(local_[0].location, (Point{700, 460})) << "the press is told where the program had put the panel";
    settle();
    EXPECT_TRUE(global_.empty()) << "a press on the program's window reached a global monitor";
}

// Another client warps the pointer (a pointer-keys tool, a manager that warps to the focused window) and
// the user clicks without moving the mouse: the press is where the pointer is, not where it last moved.
// Taken for one elsewhere, a press on the settings panel would close it as a click outside.
TEST_F(X11PanelsTest, APressRightAfterAnotherClientWarpedThePointerIsWhereThePointerIs) {
    const xcb_window_t other = probe_->createWindow(Rect(700, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return probe_->frame(other) && probe_->frame(other)->height() > 200; }));
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 300, 200)));
    const Rect f = *probe_->frame(other);
    const Point onOther{std::round(f.midX()), std::round(f.midY())};
    click(onOther);
    ASSERT_TRUE(runUntil([&] { return global_.size() == 1; }));
    EXPECT_EQ(global_[0].location, onOther);

    const auto pressWithoutMoving = [&] {
        probe_->button(1, true);
        probe_->button(1, false);
    };
    probe_->warpTo(260, 190);
    pressWithoutMoving();
    ASSERT_TRUE(runUntil([&] { return local_.size() == 1; })) << "the press on the panel did not reach it";
    settle();
    EXPECT_EQ(local_[0].windowNumber, panel.windowNumber());
    EXPECT_EQ(global_.size(), 1u) << "the press on the panel was taken for one at " << global_.back().location.x << ", "
                                  << global_.back().location.y;

    probe_->warpTo(static_cast<int>(onOther.x) + 40, static_cast<int>(onOther.y) + 30);
    const uint64_t queries = desktop_->requestKinds().pointerQueries;
    pressWithoutMoving();
    ASSERT_TRUE(runUntil([&] { return global_.size() == 2; })) << "the press on the other window was not seen";
    EXPECT_EQ(global_[1].location, (Point{onOther.x + 40, onOther.y + 30}));
    EXPECT_EQ(local_.size(), 1u);
    settle();
    EXPECT_LE(desktop_->requestKinds().pointerQueries - queries, 1u)
        << "the pointer was asked more than once per click";
}

TEST_F(X11PanelsTest, APanelOrderedBelowAnotherProgramsWindowLiesJustUnderItsFrame) {
    xcb_window_t other = 0;
    auto& panel = overlayBelow(other);
    const auto justBelow = [&] {
        xcb_connection_t* c = probe_->connection();
        const xcb_window_t own = topLevelOf(c, probe_->root(), static_cast<xcb_window_t>(panel.window()->winId()));
        const xcb_window_t frame = topLevelOf(c, probe_->root(), other);
        const auto order = rootChildren(c, probe_->root());
        const auto o = std::find(order.begin(), order.end(), own), f = std::find(order.begin(), order.end(), frame);
        return o != order.end() && f != order.end() && o + 1 == f;
    };
    EXPECT_TRUE(runUntil(justBelow)) << "the panel is not just below the window's frame";
    EXPECT_TRUE(panel.isVisible());

    // Ordered front again, it lies above the window.
    panel.orderFront();
    EXPECT_TRUE(runUntil([&] {
        return liesOver(probe_->connection(), probe_->root(), static_cast<xcb_window_t>(panel.window()->winId()),
                        other);
    })) << "the panel stayed below the window";
}

// A compositing manager that starts (or replaces the window manager with its compositor on, as
// `xfwm4 --replace --compositor=on` does) may never draw a window that was there before it: what it shows
// of a tab bar then is what the screen held before, part of it black, whatever the bar draws since. The
// overlays get new windows as it takes the screen's compositing selection, in the same place and order.
TEST_F(X11PanelsTest, AnOverlayGetsANewWindowInItsPlaceWhenACompositingManagerStarts) {
    xcb_window_t other = 0;
    auto& panel = overlayBelow(other);
    xcb_connection_t* c = probe_->connection();
    const auto justBelowOther = [&](xcb_window_t own) {
        const auto order = rootChildren(c, probe_->root());
        const auto o = std::find(order.begin(), order.end(), own);
        const auto f = std::find(order.begin(), order.end(), topLevelOf(c, probe_->root(), other));
        return o != order.end() && f != order.end() && o + 1 == f;
    };
    const auto before = static_cast<xcb_window_t>(panel.window()->winId());
    ASSERT_TRUE(runUntil([&] { return justBelowOther(before); }));
    // A panel the window manager frames keeps its window.
    PanelStyle keyStyle;
    keyStyle.canBecomeKey = true;
    auto keyPanel = panels_->makePanel(keyStyle);
    keyPanel->setFrame(screenFrame(Rect(700, 200, 200, 150)));
    keyPanel->orderFront();
    auto& framed = static_cast<qt::TopLevelPanel&>(*keyPanel);
    ASSERT_TRUE(
        runUntil([&] { return framed.window()->windowHandle() && framed.window()->windowHandle()->isExposed(); }));
    const auto framedBefore = static_cast<xcb_window_t>(framed.window()->winId());

    // A compositing manager starts: it owns the screen's compositing selection.
    const xcb_window_t manager = takeCompositingSelection(c, probe_->root());
    probe_->sync();
    ASSERT_TRUE(runUntil([&] { return panels_->overlayRemakes() == 1; }))
        << "the program never heard of the compositor";
    const auto after = static_cast<xcb_window_t>(panel.window()->winId());
    EXPECT_NE(after, before) << "the overlay kept the window the compositing manager may never draw";
    EXPECT_TRUE(runUntil([&] {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, after), nullptr);
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, after), nullptr);
        const bool placed = g && a && a->map_state == XCB_MAP_STATE_VIEWABLE && g->x == 300 && g->y == 170 &&
                            g->width == 300 && g->height == 30;
        free(g);
        free(a);
        return placed && justBelowOther(after);
    })) << "the new window is not shown where the old one was, just below the window's frame";
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(static_cast<xcb_window_t>(framed.window()->winId()), framedBefore);
    xcb_destroy_window(c, manager);
    probe_->sync();
}

// The manager raises the window over another, and later restarts (openbox: it lets every window go, frames
// each anew and raises them from then on to just under a window of its own that it keeps above them all):
// the panel follows the window each time, and never lies over a window raised above it.
TEST_F(X11PanelsTest, APanelOrderedBelowAnotherProgramsWindowFollowsItThroughRaisesAndARestart) {
    xcb_window_t other = 0;
    auto& panel = overlayBelow(other);
    // Over the panel's right half (the panel spans 300 to 600 at 170 to 200).
    const xcb_window_t third = probe_->createWindow(Rect(450, 150, 300, 200), "Third", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return probe_->frame(third) && probe_->frame(third)->height() > 200; }));
    ASSERT_LT(probe_->frame(third)->minY(), 170);
    xcb_connection_t* c = probe_->connection();
    const auto own = static_cast<xcb_window_t>(panel.window()->winId());
    // Where the panel, the window and the third window lie among the root's children, bottom to top.
    struct Places {
        long panel = -1, other = -1, third = -1;
        bool justBelow() const { return panel >= 0 && panel + 1 == other; }
    };
    const auto places = [&] {
        const auto order = rootChildren(c, probe_->root());
        const auto at = [&](xcb_window_t w) {
            const auto i = std::find(order.begin(), order.end(), w);
            return i == order.end() ? -1L : static_cast<long>(i - order.begin());
        };
        return Places{at(own), at(topLevelOf(c, probe_->root(), other)), at(topLevelOf(c, probe_->root(), third))};
    };
    const auto raise = [&](xcb_window_t w) {
        probe_->activate(w);
        return runUntil([&] {
            const Places p = places();
            return w == other ? p.other > p.third : p.third > p.other;
        });
    };
    ASSERT_TRUE(runUntil([&] { return places().justBelow(); }));
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart of the window manager" : "before");
        if (restart) {
            ASSERT_TRUE(toolkit_->server().restartWindowManager());
        }
        ASSERT_TRUE(raise(third));
        EXPECT_TRUE(runUntil([&] {
            const Places p = places();
            return p.panel >= 0 && p.panel < p.third;
        })) << "the panel lies over the raised window";
        ASSERT_TRUE(raise(other));
        EXPECT_TRUE(runUntil([&] { return places().justBelow(); })) << "the panel did not follow the window";
    }
}

// Without a compositing manager the X server shows a window's clear pixels black: the settings panel's
// margins and the corners around its rounded card would. The panel is shaped to its card then, and whole
// while a compositing manager blends it (its soft shadow shows there).
TEST_F(X11PanelsTest, APanelIsShapedToItsCardWhileNoCompositingManagerBlendsIt) {
    panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                           std::make_unique<TallCard>());
    settings.showPanel(screenFrame(Rect(600, 0, 24, 24)), AppearanceName::aqua);
    auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed() && probe_->frame(w); }));
    xcb_connection_t* c = probe_->connection();
    using P = panel::PopoverPanelController;
    const double width = panel.window()->width(), height = panel.window()->height();
    const double cardBottom = height - (P::kVerticalExtra - P::kTopInset);
    const double midY = (P::kTopInset + cardBottom) / 2;
    const std::vector<Point> points = {
        {P::kInsetReach + P::kCardWidth / 2, midY},              // the card's middle
        {P::kInsetReach + 1, midY},                              // just inside its left edge
        {P::kInsetReach + P::kCardWidth / 2, P::kTopInset + 1},  // just inside its top edge
        {P::kInsetReach + 1, P::kTopInset + 1},                  // its rounded top-left corner's outside
        {P::kInsetReach + P::kCardWidth - 2, cardBottom - 2},    // its rounded bottom-right corner's outside
        {1, 1},                                                  // the window's margin
        {P::kInsetReach + P::kCardWidth / 2, cardBottom + 4},    // the shadow under the card
        {width - 2, midY},                                       // the margin beside it
    };
    const std::vector<bool> shaped = {true, true, true, false, false, false, false, false};
    EXPECT_TRUE(runUntil([&] { return inBoundingShape(c, w, points) == shaped; }))
        << "the panel is not shaped to its card";

    // A compositing manager takes the screen: the window is whole.
    const xcb_window_t manager = takeCompositingSelection(c, probe_->root());
    probe_->sync();
    EXPECT_TRUE(runUntil([&] { return inBoundingShape(c, w, points) == std::vector<bool>(points.size(), true); }))
        << "the panel stays shaped under a compositing manager";

    // It goes: shaped again.
    xcb_destroy_window(c, manager);
    probe_->sync();
    EXPECT_TRUE(runUntil([&] { return inBoundingShape(c, w, points) == shaped; }))
        << "the panel is not shaped again once the compositing manager left";
    settings.hidePanel(false);
}

// Without a compositing manager a partly clear pixel shows its colour darkened toward black: a card fading
// in from clear flashed dark (black, on its first frame) before it brightened. Its first frame on the screen
// is the card as it stays. The run loop, which would start any fade, is not run until that frame is read.
TEST_F(X11PanelsTest, WhereNothingCompositesThePanelsFirstFrameOnTheScreenIsItsCardAtFullOpacity) {
    ASSERT_TRUE(panels_->composited() == false) << "the suite's window manager composites";
    panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                           std::make_unique<TallCard>());
    settings.showPanel(screenFrame(Rect(600, 0, 24, 24)), AppearanceName::aqua);
    auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
    test::PaintCount paints;
    panel.window()->installEventFilter(&paints);
    const double deadline = steadySeconds() + kLastGuardSeconds;
    while (!(panel.window()->windowHandle()->isExposed() && paints.paints > 0) && steadySeconds() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        desktop_->dispatch();
    }
    panel.window()->removeEventFilter(&paints);
    ASSERT_GT(paints.paints, 0) << "the panel was never painted";
    // Everything the toolkit sent for that paint has reached the server.
    xcb_connection_t* toolkit = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
    // The screen's pixel in the card's middle (24-bit colour in 32-bit little-endian words).
    using P = panel::PopoverPanelController;
    const Rect f = *probe_->frame(static_cast<xcb_window_t>(panel.window()->winId()));
    const int x = static_cast<int>(f.minX() + P::kInsetReach + P::kCardWidth / 2), y = static_cast<int>(f.midY());
    xcb_connection_t* c = probe_->connection();
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, probe_->root(), int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    ASSERT_TRUE(image && xcb_get_image_data_length(image) >= 4);
    uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image), 4);
    std::free(image);
    // The light card's fill, 0.965 grey at 0.97 opacity.
    for (const int shift : {0, 8, 16})
        EXPECT_GE((pixel >> shift) & 0xFF, 0xD0u) << "the first frame shows " << std::hex << (pixel & 0xFFFFFF);
    settings.hidePanel(false);
}

// Under a compositing manager a translucent card shows the window behind it sharp, and text over a busy window
// is hard to read. Where the manager blurs behind the windows that ask (it announces so on the root), the
// panel asks for a blur behind its rounded card, and the card's material stays translucent; where it does
// not, the card is drawn opaque and asks nothing.
TEST_F(X11PanelsTest, UnderACompositingManagerTheCardIsBlurredBehindWhereItCanAndOpaqueWhereNot) {
    xcb_connection_t* c = probe_->connection();
    const xcb_window_t manager = takeCompositingSelection(c, probe_->root());
    probe_->sync();
    ASSERT_TRUE(runUntil([&] { return panels_->composited(); })) << "the program never heard of the compositor";
    const xcb_atom_t blur = serverAtom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    using P = panel::PopoverPanelController;
    for (const bool blurs : {false, true}) {
        SCOPED_TRACE(blurs ? "the manager blurs" : "the manager does not blur");
        if (blurs) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe_->root(), blur, XCB_ATOM_CARDINAL, 32, 0, nullptr);
            probe_->sync();
            ASSERT_TRUE(runUntil([&] { return panels_->blursBehindPanels(); })) << "the announcement was not heard";
        }
        panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                               std::make_unique<TallCard>());
        settings.showPanel(screenFrame(Rect(600, 0, 24, 24)), AppearanceName::aqua);
        auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
        const auto w = static_cast<xcb_window_t>(panel.window()->winId());
        ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed() && probe_->frame(w); }));
        // The blur asked for, as rectangles of the window's pixels (x, y, width, height).
        const auto asked = [&]() -> std::optional<std::vector<uint32_t>> {
            xcb_get_property_reply_t* r =
                xcb_get_property_reply(c, xcb_get_property(c, 0, w, blur, XCB_ATOM_CARDINAL, 0, 4096), nullptr);
            std::optional<std::vector<uint32_t>> out;
            if (r && r->type == XCB_ATOM_CARDINAL) {
                const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
                out.emplace(v, v + xcb_get_property_value_length(r) / 4);
            }
            std::free(r);
            return out;
        };
        const auto inRegion = [](const std::vector<uint32_t>& region, Point p) {
            for (size_t i = 0; i + 3 < region.size(); i += 4)
                if (p.x >= region[i] && p.x < region[i] + region[i + 2] && p.y >= region[i + 1] &&
                    p.y < region[i + 1] + region[i + 3])
                    return true;
            return false;
        };
        const double cardBottom = panel.window()->height() - (P::kVerticalExtra - P::kTopInset);
        const Point middle{P::kInsetReach + P::kCardWidth / 2, (P::kTopInset + cardBottom) / 2};
        const Point corner{P::kInsetReach + 1, P::kTopInset + 1};  // outside the card's rounded corner
        const Point margin{2, 2};
        if (blurs) {
            ASSERT_TRUE(runUntil([&] { return asked().has_value(); })) << "no blur was asked for";
            const std::vector<uint32_t> region = *asked();
            EXPECT_TRUE(inRegion(region, middle)) << "the card's middle is not blurred behind";
            EXPECT_TRUE(inRegion(region, Point{P::kInsetReach + 1, middle.y})) << "the card's edge is not";
            EXPECT_FALSE(inRegion(region, corner)) << "the blur reaches past the card's rounded corner";
            EXPECT_FALSE(inRegion(region, margin)) << "the blur reaches into the window's clear margin";
        } else {
            // The window's own pixel in the card's middle, alpha in the top byte, once the card has faded in.
            const auto alpha = [&] {
                xcb_get_image_reply_t* image = xcb_get_image_reply(
                    c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, int16_t(middle.x), int16_t(middle.y), 1, 1, ~0u),
                    nullptr);
                uint32_t value = 0;
                if (image && xcb_get_image_data_length(image) >= 4) std::memcpy(&value, xcb_get_image_data(image), 4);
                std::free(image);
                return value >> 24;
            };
            EXPECT_TRUE(runUntil([&] { return alpha() == 0xFF; }))
                << "the card lets the window behind show through it: its alpha is " << alpha();
            EXPECT_FALSE(asked().has_value()) << "a blur was asked of a manager that does not blur";
        }
        settings.hidePanel(false);
    }
    xcb_delete_property(c, probe_->root(), blur);
    xcb_destroy_window(c, manager);
    probe_->sync();
}

// A shaped panel whose card grows (a longer text wraps, a section opens) shows the grown part drawn: the
// toolkit paints a window only within its old shape, and the X server shows the part the new shape uncovers
// from what the window last held there.
TEST_F(X11PanelsTest, AShapedPanelWhoseCardGrowsShowsTheGrownPartDrawn) {
    const auto card = [](double height, Color color) {
        DrawCommand fill;
        fill.rect = Rect(10, 10, 180, height);
        fill.radius = 8;
        fill.color = color;
        return DisplayList{fill};
    };
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(true), screenFrame(Rect(200, 150, 200, 300)));
    panel.setContent(card(100, Color::rgba(0.2, 0.4, 0.9)));
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    xcb_connection_t* c = probe_->connection();
    const Point top{100, 50}, below{100, 250};
    ASSERT_TRUE(runUntil([&] {
        return inBoundingShape(c, w, {top, below}) == std::vector<bool>{true, false};
    })) << "the panel is not shaped to its card";
    // The window's own pixel, as the X server holds it (32 bits a pixel, little-endian words).
    const auto pixel = [&](Point at) -> uint32_t {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, int16_t(at.x), int16_t(at.y), 1, 1, ~0u), nullptr);
        uint32_t value = 0;
        if (image && xcb_get_image_data_length(image) >= 4) std::memcpy(&value, xcb_get_image_data(image), 4);
        std::free(image);
        return value & 0xFFFFFF;
    };
    panel.setContent(card(280, Color::rgba(0.9, 0.2, 0.1)));
    EXPECT_TRUE(runUntil([&] {
        return inBoundingShape(c, w, {top, below}) == std::vector<bool>{true, true};
    })) << "the panel is not shaped to its grown card";
    EXPECT_TRUE(runUntil([&] { return pixel(below) == 0xE6331A; }, 5))
        << "the grown part shows " << std::hex << pixel(below) << " where the card is drawn e6331a (above it "
        << pixel(top) << ")";
}

// A shaped panel reads its new outline from the pixels its repaint left: what it no longer draws leaves its
// shape, and what it still draws stays in it, through several repaints in a row.
TEST_F(X11PanelsTest, AShapedPanelWhoseCardShrinksLeavesWhatItNoLongerDrawsOutOfItsShape) {
    const auto card = [](double height) {
        DrawCommand fill;
        fill.rect = Rect(10, 10, 180, height);
        fill.radius = 8;
        fill.color = Color::rgba(0.2, 0.4, 0.9);
        return DisplayList{fill};
    };
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(true), screenFrame(Rect(200, 150, 200, 300)));
    panel.setContent(card(280));
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    xcb_connection_t* c = probe_->connection();
    const std::vector<Point> points = {{100, 50}, {100, 150}, {100, 250}, {2, 2}};
    ASSERT_TRUE(runUntil([&] {
        return inBoundingShape(c, w, points) == std::vector<bool>{true, true, true, false};
    })) << "the panel is not shaped to its card";
    panel.setContent(card(180));
    EXPECT_TRUE(runUntil([&] {
        return inBoundingShape(c, w, points) == std::vector<bool>{true, true, false, false};
    })) << "the panel keeps the part of its card it no longer draws";
    panel.setContent(card(100));
    EXPECT_TRUE(runUntil([&] {
        return inBoundingShape(c, w, points) == std::vector<bool>{true, false, false, false};
    })) << "the panel keeps the part of its card it no longer draws";
}

// A key typed into a field of a panel that draws itself repaints the field: the toolkit paints, shapes anew
// and sends the X server the field's place, not the panel's card.
// A click on an on-screen keyboard's window (it declines input and keeps out of the task bar, and lists
// WM_TAKE_FOCUS as its toolkit does for every window) while the key panel's drawn field types: a manager that
// moves the focus to a window of its own on such a click (muffin does, as the harness does here) has it taken
// back by the panel, and the keyboard's next key types into the field. The focus a key moved, or given to
// another program's window, stays where it went.
TEST_F(X11PanelsTest, TheKeyPanelTakesTheFocusBackWhenAClickOnAWindowWithoutKeyboardMovedItAway) {
    const xcb_window_t keyboard = probe_->createWindow(
        Rect(100, 450, 400, 150), "Keyboard",
        Probe::Kind{.declinesInput = true, .asksForFocus = true, .state = "_NET_WM_STATE_SKIP_TASKBAR"});
    const xcb_window_t ordinary = probe_->createWindow(Rect(600, 450, 300, 150), "Ordinary", Probe::Kind{});
    // Where such a manager puts the focus: a window it never lists, where keys type into nothing.
    const xcb_window_t nowhere =
        probe_->createWindow(Rect(-100, -100, 1, 1), "", Probe::Kind{.overrideRedirect = true});
    const auto managed = [&](xcb_window_t w) {
        const auto list = probe_->clients();
        return std::find(list.begin(), list.end(), w) != list.end() && probe_->frame(w);
    };
    ASSERT_TRUE(runUntil([&] { return managed(keyboard) && managed(ordinary); }));
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(700, 150, 320, 120)));
    const auto field = std::make_unique<QLineEdit>(QStringLiteral("Name"));
    panel.setContentWidget(field.get());
    field->setFocus();
    panels_->makeKeyWindow(panel.windowNumber());
    ASSERT_TRUE(focusIsOn(*panel.window()));
    const Rect keys = *probe_->frame(keyboard);
    probe_->moveTo(static_cast<int>(keys.midX()), static_cast<int>(keys.maxY()) - 30);
    probe_->button(1, true);
    probe_->setInputFocus(nowhere);
    probe_->button(1, false);
    EXPECT_TRUE(focusIsOn(*panel.window())) << "the focus stayed with " << probe_->inputFocus();
    typeKey(kA);
    EXPECT_TRUE(runUntil([&] { return field->text() == QLatin1String("Namea"); }))
        << "the field has " << field->text().toStdString();

    // A key that moves the focus (a desktop's menu on Super) leaves it where it went, the pointer on the
    // keyboard all the same.
    probe_->setInputFocus(nowhere);
    settle(0.2);
    EXPECT_EQ(probe_->inputFocus(), nowhere) << "the panel took the focus back after a key";

    // Given to another program's window after a click, the focus stays there.
    probe_->activate(static_cast<xcb_window_t>(panel.window()->winId()));
    ASSERT_TRUE(focusIsOn(*panel.window()));
    probe_->button(1, true);
    probe_->button(1, false);
    probe_->activate(ordinary);
    EXPECT_TRUE(runUntil([&] { return probe_->inputFocus() == ordinary; }))
        << "the focus is with " << probe_->inputFocus();
    settle(0.2);
    EXPECT_EQ(probe_->inputFocus(), ordinary) << "the panel took the focus from an ordinary window";
}

TEST_F(X11PanelsTest, AKeyTypedIntoADrawnFieldRepaintsTheFieldNotThePanel) {
    ASSERT_TRUE(panels_->composited() == false) << "the suite's window manager composites";
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(false), screenFrame(Rect(200, 150, 320, 200)));
    const Rect fieldBox(24, 60, 200, 20);
    test::DrawnTextField drawn(panel, fieldBox);
    DrawCommand card;
    card.rect = Rect(10, 10, 300, 180);
    card.radius = 10;
    card.color = Color{0xFFF4F4F4};
    DrawCommand box = card;
    box.rect = Rect(20, 56, 208, 28);
    box.radius = 5;
    box.color = Color{0xFFFFFFFF};
    drawn.under = {card, box};
    drawn.field.setText("Name ");
    drawn.redraw();
    panels_->makeKeyWindow(panel.windowNumber());
    ASSERT_TRUE(focusIsOn(*panel.window()));
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    xcb_connection_t* c = probe_->connection();
    ASSERT_TRUE(runUntil([&] {
        return inBoundingShape(c, w, {{150, 100}, {2, 2}}) == std::vector<bool>{true, false};
    })) << "the panel is not shaped to its card";
    // A character the layout lacks, as a typing tool types it: the toolkit hands it to the field the panel
    // draws. Typed once so that what showing the panel painted is over before the key that is counted.
    SpareKey spare(*probe_);
    ASSERT_NE(spare.keycode(), 0) << "the server has no key code free";
    spare.bind(0xE9);  // é
    typeKey(spare.keycode());
    ASSERT_TRUE(runUntil([&] { return drawn.field.text() == "Name \xC3\xA9"; }));

    test::PaintCount paints;
    panel.window()->installEventFilter(&paints);
    typeKey(spare.keycode());
    EXPECT_TRUE(runUntil([&] { return drawn.field.text() == "Name \xC3\xA9\xC3\xA9" && paints.paints > 0; }));
    panel.window()->removeEventFilter(&paints);
    // The field's box and the caret beside it, with a margin for anti-aliasing (the window's units are the
    // content's points at this scale).
    const QRect field(static_cast<int>(fieldBox.minX()) - 4, static_cast<int>(fieldBox.minY()) - 4,
                      static_cast<int>(fieldBox.width()) + 8, static_cast<int>(fieldBox.height()) + 8);
    const QRect painted = paints.region.boundingRect();
    EXPECT_TRUE(field.contains(painted)) << "a key repainted " << painted.x() << "," << painted.y() << " "
                                         << painted.width() << "x" << painted.height() << " of the "
                                         << panel.window()->width() << "x" << panel.window()->height() << " panel";
    // Its outline is the card's still.
    EXPECT_TRUE(runUntil([&] {
        return inBoundingShape(c, w, {{150, 100}, {2, 2}}) == std::vector<bool>{true, false};
    }));
}

TEST_F(X11PanelsTest, WithoutATrayTheStatusItemsOwnWindowOpensTheMenuOnAControlClick) {
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, true, services_.notifications, nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar.makeStatusItem());
    ASSERT_FALSE(item.inTray()) << "openbox has no system tray";
    ASSERT_NE(item.ownWindow(), nullptr);
    std::vector<std::pair<MouseButton, uint64_t>> clicks;
    item.onClick = [&](MouseButton b, uint64_t flags) { clicks.emplace_back(b, flags); };
    // At the top right of the screen, a dock whose band the work area leaves out, so that no window (a
    // maximized one's close button least of all) lies under it.
    const Rect button = ScreenSpace::of(*services_.screens).toAccessibility(ScreenRect(item.buttonScreenFrame())).rect;
    EXPECT_EQ(button.maxX(), 1280);
    EXPECT_EQ(button.minY(), 0);
    const auto w = static_cast<xcb_window_t>(item.ownWindow()->winId());
    const auto types = probe_->windowTypes(w);
    EXPECT_EQ(types, std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"});
    const auto strut = probe_->strut(w);
    ASSERT_EQ(strut.size(), 12u);
    EXPECT_EQ(strut[2], button.maxY()) << "the band reaches down to its bottom";
    EXPECT_EQ(strut[8], 0u) << "the band runs across the monitor, as a menu bar does";
    EXPECT_EQ(strut[9], 1280u - 1);
    EXPECT_TRUE(runUntil([&] { return probe_->workArea().minY() == button.maxY(); }))
        << "the work area did not leave the status item out";
    // Told of the smaller work area, it stays where it is rather than following its own band down.
    EXPECT_TRUE(
        runUntil([&] { return services_.screens->screens().front()->visibleFrame.maxY() == 800 - button.maxY(); }));
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(ScreenSpace::of(*services_.screens).toAccessibility(ScreenRect(item.buttonScreenFrame())).rect, button);
    // The X server's answer, and the toolkit's: it learns where its window went only from the window
    // manager, and a press reaches the global monitors unless the toolkit has its window under the pointer.
    ASSERT_TRUE(runUntil([&] {
        const auto f = probe_->frame(w);
        const QRect known = item.ownWindow()->frameGeometry();
        return item.ownWindow()->windowHandle()->isExposed() && f && f->origin == button.origin &&
               Point{double(known.x()), double(known.y())} == button.origin;
    })) << "the status item's window is not where its button is";
    const Point middle{button.midX(), button.midY()};

    click(middle);
    click(middle, 1, {xkey::kControl});
    click(middle, 3);
    ASSERT_TRUE(runUntil([&] { return clicks.size() == 3; }))
        << clicks.size() << " clicks at " << middle.x << ", " << middle.y;
    EXPECT_EQ(clicks[0].first, MouseButton::left);
    EXPECT_EQ(clicks[1].first, MouseButton::right) << "Control-click is the secondary click";
    EXPECT_NE(clicks[1].second & eventflags::kControl, 0u);
    EXPECT_EQ(clicks[2].first, MouseButton::right);
    std::string reached;
    for (const Event& e : global_)
        reached += " (type " + std::to_string(int(e.type)) + " at " + std::to_string(e.location.x) + ", " +
                   std::to_string(e.location.y) + ")";
    const QRect known = item.ownWindow()->frameGeometry();
    EXPECT_TRUE(global_.empty()) << "a click on the status item reached a global monitor:" << reached
                                 << "; the toolkit has its window at " << known.x() << ", " << known.y() << ", "
                                 << known.width() << " x " << known.height();
}

// Without a tray the status item's own window keeps a band across the screen's top: the settings panel and
// the status menu open under it, clear margins and all, wholly in the work area, where the window manager
// leaves them.
TEST_F(X11PanelsTest, WithoutATrayThePanelAndTheMenuOpenUnderTheStatusItemsBandWithinTheWorkArea) {
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, true, services_.notifications, nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar.makeStatusItem());
    ASSERT_FALSE(item.inTray()) << "openbox has no system tray";
    const Rect button = ScreenSpace::of(*services_.screens).toAccessibility(ScreenRect(item.buttonScreenFrame())).rect;
    ASSERT_TRUE(runUntil([&] {
        return services_.screens->screens().front()->visibleFrame.maxY() == 800 - button.maxY();
    })) << "the work area did not leave the status item's band out";
    const Rect workArea(0, button.maxY(), 1280, 800 - button.maxY());

    const Rect shown = shownSettingsFrame(item);
    ASSERT_FALSE(shown.isEmpty()) << "the settings panel never showed";
    EXPECT_TRUE(workArea.contains(shown))
        << shown.minX() << ", " << shown.minY() << " " << shown.width() << " × " << shown.height();
    EXPECT_EQ(shown.minY(), workArea.minY()) << "not right under the band";
    EXPECT_EQ(shown.maxX(), workArea.maxX()) << "not against the screen's right edge, under the icon";

    const Rect menuFrame = shownMenuFrame(item);
    ASSERT_FALSE(menuFrame.isEmpty());
    EXPECT_TRUE(workArea.contains(menuFrame)) << menuFrame.minX() << ", " << menuFrame.minY();
    EXPECT_EQ(menuFrame.minY(), workArea.minY());
}

// A panel fades in on the toolkit's own run loop, as the layout picker does when it opens: a compositing
// window manager shows the window at the alpha the X server last got, so the last step must reach it
// without waiting for the pointer to pass over the window.
TEST_F(X11PanelsTest, APanelFadingInOnTheToolkitsRunLoopEndsOpaque) {
    qt::QtRunLoop qtLoop;
    PanelFader fader(qtLoop);
    panel_ = panels_->makePanel(keyPanelStyle(true));
    panel_->setFrame(screenFrame(Rect(200, 150, 200, 200)));
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    panel.setAlpha(0);
    panel.orderFront();
    fader.animateAlpha(panel, 1.0, 0.18, PanelFader::Timing::easeOut);
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    EXPECT_TRUE(runUntil(
        [&] {
            const auto opacity = probe_->cardinal(w, "_NET_WM_WINDOW_OPACITY");
            return panel.alpha() == 1.0 && (!opacity || *opacity == 0xFFFFFFFFu);
        },
        5))
        << "alpha " << panel.alpha();
}

// The status image is a template image: in a tray it takes the tray's foreground, not a dark grey that a
// dark panel hides.
TEST_F(X11PanelsTest, TheTrayIconIsDrawnInTheForegroundTheTrayAsksFor) {
    BottomTray tray(toolkit_->display(), Size{1280, 800}, std::array<uint16_t, 3>{0xEEEE, 0xEEEE, 0xEEEE});
    ASSERT_TRUE(runUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                       nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    ASSERT_TRUE(item.inTray());
    EXPECT_EQ(item.iconColor(), QColor(0xEE, 0xEE, 0xEE));
    const QImage image = item.trayIcon().pixmap(22).toImage();
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(c.rgb(), QColor(0xEE, 0xEE, 0xEE).rgb()) << x << ", " << y;
            }
    EXPECT_GT(opaque, 20) << "the image is drawn";
    bar.reset();
}

// Each state's tray image is made once and kept: the toolkit's pixmap cache keeps every image the tray was
// given, so one made anew at each refresh would grow it without end. And the program disabled shows its image
// struck through at the foreground's full strength, as everywhere, not dimmed into the tray's panel.
TEST_F(X11PanelsTest, EachTrayImageIsMadeOnceAndTheDisabledOneIsStruckNotDimmed) {
    BottomTray tray(toolkit_->display(), Size{1280, 800}, std::array<uint16_t, 3>{0xEEEE, 0xEEEE, 0xEEEE});
    ASSERT_TRUE(runUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                       nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    ASSERT_TRUE(item.inTray());
    const StatusIcon states[] = {StatusIcon::enabled, StatusIcon::disabled, StatusIcon::moving, StatusIcon::resizing};
    std::map<std::pair<StatusIcon, bool>, std::set<qint64>> keys;
    for (int pass = 0; pass < 3; ++pass)
        for (const StatusIcon icon : states)
            for (const bool lit : {false, true}) {
                item.setIcon(icon);
                item.setHighlighted(lit);
                keys[{icon, lit}].insert(item.trayIcon().cacheKey());
            }
    for (const auto& [state, seen] : keys)
        EXPECT_EQ(seen.size(), 1u) << "state " << static_cast<int>(state.first) << (state.second ? ", lit" : "");

    item.setHighlighted(false);
    const auto image = [&](StatusIcon icon) {
        item.setIcon(icon);
        return item.trayIcon().pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const auto fullStrength = [](const QImage& i) {
        int count = 0;
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                if (const QColor c = i.pixelColor(x, y); c.alpha() == 255 && c.rgb() == QColor(0xEE, 0xEE, 0xEE).rgb())
                    ++count;
        return count;
    };
    const QImage enabled = image(StatusIcon::enabled), disabled = image(StatusIcon::disabled);
    EXPECT_NE(enabled, disabled) << "the disabled image is not struck";
    EXPECT_GT(fullStrength(disabled), fullStrength(enabled) / 2) << "the disabled image is dimmed";
    bar.reset();
}

// A panel restarted with another theme (XFCE's, whose light and dark modes name a dark and a light
// foreground) is a new tray in the old one's place: the image takes the new tray's foreground, and follows
// the colours the new tray names later, whether the program saw the old tray go before the new one came (a
// restart) or only after (a tray replaced at once). (A tray that takes the place of one still running is
// left out: whether the toolkit docks the icon again on its word, and where, depends on what the toolkit
// has looked up by then.)
TEST_F(X11PanelsTest, TheTrayIconFollowsATrayThatComesInAnothersPlace) {
    // The toolkit drops the icon's window when the tray that held it goes away.
    const auto iconHasAWindow = [] {
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::any_of(all.begin(), all.end(), [](const QWidget* w) { return w->inherits("QSystemTrayIconSys"); });
    };
    enum class Change { restarted, replacedAtOnce };
    for (const Change change : {Change::restarted, Change::replacedAtOnce}) {
        SCOPED_TRACE(change == Change::restarted ? "restarted" : "replaced at once");
        auto dark = std::make_unique<BottomTray>(toolkit_->display(), Size{1280, 800},
                                                 std::array<uint16_t, 3>{0xEEEE, 0xEEEE, 0xEEEE});
        ASSERT_TRUE(runUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                           nullptr, services_.ownWindows);
        auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
        ASSERT_TRUE(item.inTray());
        EXPECT_TRUE(runUntil([&] { return dark->pump(); }));
        EXPECT_EQ(item.iconColor(), QColor(0xEE, 0xEE, 0xEE));
        const auto makeLight = [&] {
            return std::make_unique<BottomTray>(toolkit_->display(), Size{1280, 800},
                                                std::array<uint16_t, 3>{0x2E2E, 0x3434, 0x3636}, true);
        };
        dark.reset();
        if (change == Change::restarted) {
            ASSERT_TRUE(runUntil([&] { return !iconHasAWindow(); })) << "the icon outlived its tray";
        }
        std::unique_ptr<BottomTray> light = makeLight();
        EXPECT_TRUE(runUntil([&] { return light->pump() && item.iconColor() == QColor(0x2E, 0x34, 0x36); }))
            << "drawn in " << item.iconColor().name().toStdString() << " on the light panel";
        const QImage image = item.trayIcon().pixmap(22).toImage();
        int opaque = 0, inTheColor = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() == 255) {
                    ++opaque;
                    inTheColor += c.rgb() == QColor(0x2E, 0x34, 0x36).rgb();
                }
        EXPECT_GT(opaque, 20) << "the image is drawn";
        EXPECT_EQ(inTheColor, opaque) << "the tray's image is not drawn in the new colour";

        // Named once the tray has announced itself and taken the icon in (XFCE's, once its style is read).
        light->nameForeground({0x1010, 0x2020, 0x3030});
        EXPECT_TRUE(runUntil([&] { return item.iconColor() == QColor(0x10, 0x20, 0x30); }))
            << "drawn in " << item.iconColor().name().toStdString() << " after the tray named another colour";
        bar.reset();
        light.reset();
        ASSERT_TRUE(runUntil([&] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    }
}

// A tray that names no foreground (lxpanel's): the image stands out from what the tray shows behind it, light
// on a dark panel and dark on a light one.
TEST_F(X11PanelsTest, InATrayThatNamesNoForegroundTheIconStandsOutFromThePanelBehindIt) {
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light panel" : "dark panel");
        BottomTray tray(toolkit_->display(), Size{1280, 800}, std::nullopt, light);
        ASSERT_TRUE(runUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                           nullptr, services_.ownWindows);
        auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
        ASSERT_TRUE(item.inTray());
        const QColor expected = light ? QColor(40, 40, 40) : QColor(240, 240, 240);
        EXPECT_TRUE(runUntil([&] { return tray.pump() && item.iconColor() == expected; }))
            << "drawn in " << item.iconColor().name().toStdString();
        bar.reset();
    }
}

// A tray that goes (lxpanel killed, or a window manager's tray replaced by one that keeps none) leaves the
// status item in a window of its own at once, with its band, clicks and all; a tray that comes takes it
// again, whether it came after the program started (a session's autostart starts both at once) or in the
// place of one that went.
TEST_F(X11PanelsTest, TheStatusItemLivesInItsOwnWindowWhileNoTrayIsThereAndInTheTrayThatComes) {
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                       nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    std::vector<MouseButton> clicks;
    item.onClick = [&](MouseButton b, uint64_t) { clicks.push_back(b); };
    ASSERT_FALSE(item.inTray());
    ASSERT_NE(statusWindowInCorner(item), 0u) << "started before the tray, it has no window of its own";
    const auto iconFrame = [&] {
        return ScreenSpace::of(*services_.screens).toAccessibility(ScreenRect(item.buttonScreenFrame())).rect;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "a tray after the start" : "a tray in the place of one that went");
        auto tray = std::make_unique<BottomTray>(toolkit_->display(), Size{1280, 800});
        ASSERT_TRUE(runUntil([&] { return item.inTray() && tray->pump() && iconFrame() == tray->iconFrame(); }))
            << "the item never moved into the tray";
        EXPECT_EQ(item.ownWindow(), nullptr);
        EXPECT_TRUE(runUntil([&] { return probe_->workArea().minY() == 0; })) << "its own window's band stayed";

        tray.reset();
        const xcb_window_t own = [&] {
            return runUntil([&] { return !item.inTray(); }) ? statusWindowInCorner(item) : 0;
        }();
        ASSERT_NE(own, 0u) << "no window of its own once the tray went";
        EXPECT_EQ(probe_->windowTypes(own), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"});
        EXPECT_TRUE(runUntil([&] { return probe_->workArea().minY() == kStatusCorner.maxY(); }))
            << "the work area did not leave its band out";
        const size_t before = clicks.size();
        click(Point{kStatusCorner.midX(), kStatusCorner.midY()});
        EXPECT_TRUE(runUntil([&] { return clicks.size() == before + 1; })) << "its own window takes no click";
    }
    bar.reset();
}

TEST(TrayIconColorTest, TheTraysWordFirstThenItsBackgroundThenADarkThemeThenTheToolkitsText) {
    const QColor dark(40, 40, 40), light(240, 240, 240), red(200, 0, 0), panel(0x35, 0x35, 0x35);
    struct Case {
        std::optional<QColor> tray, background;
        const char* theme;
        QColor text, expected;
    };
    const Case cases[] = {
        {red, panel, "Adwaita-dark", Qt::black, red},
        {std::nullopt, panel, "hicolor", Qt::black, light},
        {std::nullopt, QColor(230, 230, 230), "Adwaita-dark", QColor(230, 230, 230), dark},
        // Half lightness, yet dark to the eye: light stands out from it, dark does not.
        {std::nullopt, QColor(0, 0, 255), "hicolor", Qt::black, light},
        {std::nullopt, QColor(0xD7, 0xD7, 0xD7), "hicolor", Qt::black, dark},
        {std::nullopt, std::nullopt, "Adwaita-dark", Qt::black, light},
        {std::nullopt, std::nullopt, "hicolor", QColor(230, 230, 230), QColor(230, 230, 230)},
        {std::nullopt, std::nullopt, "hicolor", Qt::black, dark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qt::trayIconColor(c.tray, c.background, QString::fromLatin1(c.theme), c.text), c.expected) << c.theme;
}

// A window manager may close or minimize any window it frames (a key of its own, a task bar's or a pager's
// request). The settings panel is then closed in the program as well: its close runs, as after the program's
// own hide, and the status item's next click, which opens a closed panel, shows it on the screen again.
TEST_F(X11PanelsTest, APanelTheWindowManagerClosesOrMinimizesIsClosedInTheProgramAndOpensAgain) {
    struct Case {
        const char* how;
        void (Probe::*ask)(xcb_window_t);
    };
    const auto viewable = [&](xcb_window_t w) {
        xcb_connection_t* c = probe_->connection();
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return shown;
    };
    const Rect button = screenFrame(kStatusCorner);
    for (const Case& c : {Case{"closed", &Probe::close}, Case{"minimized", &Probe::minimize}}) {
        panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                               std::make_unique<TallCard>());
        int closes = 0;
        settings.onClose = [&] { ++closes; };
        settings.showPanel(button, AppearanceName::aqua);
        auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
        const auto w = static_cast<xcb_window_t>(panel.window()->winId());
        ASSERT_TRUE(runUntil([&] { return viewable(w) && !probe_->states(w).empty(); })) << c.how << ": never shown";

        (probe_.get()->*c.ask)(w);
        EXPECT_TRUE(runUntil([&] { return closes == 1 && !settings.isVisible(); }))
            << c.how << " by the window manager, the panel is open in the program";
        settle();
        EXPECT_FALSE(viewable(w)) << c.how;

        settings.showPanel(button, AppearanceName::aqua);
        EXPECT_TRUE(runUntil([&] { return viewable(w) && panel.window()->windowHandle()->isExposed(); }))
            << c.how << ": the panel opened again is not on the screen";
        settle();
        EXPECT_TRUE(viewable(w)) << c.how << ": gone again";
        EXPECT_EQ(closes, 1) << c.how;
        settings.hidePanel(false);
        EXPECT_EQ(closes, 2) << c.how;
        EXPECT_TRUE(runUntil([&] { return !viewable(w); })) << c.how;
    }
}

TEST_F(X11PanelsTest, PanelsThatTakeTheKeyboardAreNoTaskBarsOrPagersWindowsEachTimeTheyShow) {
    for (const bool nonActivating : {false, true}) {
        qt::TopLevelPanel& panel = showPanel(keyPanelStyle(nonActivating), screenFrame(Rect(200, 150, 200, 200)));
        const auto w = static_cast<xcb_window_t>(panel.window()->winId());
        for (int shown = 0; shown < 2; ++shown) {
            if (shown) {
                panel.orderOut();
                settle();
                panel.orderFront();
                ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed(); }));
            }
            const auto states = probe_->states(w);
            for (const char* skip : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
                EXPECT_NE(std::find(states.begin(), states.end(), skip), states.end())
                    << skip << (nonActivating ? " non-activating" : "") << " show " << shown;
            EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end())
                << "the toolkit's own states stay";
            // The toolkit names a fallback after it for managers that know no utility windows.
            const auto types = probe_->windowTypes(w);
            ASSERT_FALSE(types.empty());
            EXPECT_EQ(types.front(), "_NET_WM_WINDOW_TYPE_UTILITY");
        }
    }
}

}  // namespace
}  // namespace qv::x11test
