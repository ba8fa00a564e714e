// The program's own windows on a real X server: top-level Qt windows whose keys and presses pass the
// program's local monitors first (and never its global ones), a non-activating panel that holds the
// keyboard over another program's focused window, ordering below another program's window, and the status
// item's own window where the desktop has no tray. Input comes through XTest, as a person's would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/keyboard_layout.h"
#include "platform/text_field.h"
#include "platform/qt/top_level_windows.h"
#include "support/drawn_text_field.h"
#include "x11/x11_text.h"
#include "x11/x11_toolkit.h"
#include "x11/x11_world.h"

// The toolkit's X11 platform opens the session bus, whose library keeps an allocation for the life of the
// process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace qv::x11test {
namespace {

// X key codes (evdev + 8) beyond the suite's own.
constexpr uint8_t kShift = 50, kA = 38, kX = 53, kY = 29, kK = 45, kRight = 114;

class X11PanelsTest : public ::testing::Test {
protected:
    // One X server and one application for the suite: the toolkit connects to one display per process.
    static void SetUpTestSuite() {
        std::string error;
        toolkit_ = new ToolkitOnServer(error, true);
        ASSERT_EQ(error, "");
        text_ = std::make_unique<SuiteText>();  // on this application
    }
    static void TearDownTestSuite() {
        text_.reset();
        delete toolkit_;
        toolkit_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(toolkit_ && toolkit_->ready());
        std::string error;
        desktop_ = x11::X11Desktop::open(loop_, center_, error, toolkit_->display().c_str());
        ASSERT_NE(desktop_, nullptr) << error;
        desktop_->install(services_);
        probe_ = std::make_unique<Probe>(toolkit_->display());
        // With the routing the desktop installed, as under `quorvane --x11`.
        panels_ = std::make_unique<qt::TopLevelPanelFactory>(*services_.screens, services_.ownWindows);
        AppEventMonitors& monitors = *services_.appEventMonitors;
        const uint64_t watched = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::leftMouseDown) |
                                 eventMaskBit(EventType::rightMouseDown);
        monitors.addLocalMonitor(watched, [this](const Event& e) {
            local_.push_back(e);
            return consume_ && consume_(e);
        });
        monitors.addGlobalMonitor(watched, [this](const Event& e) { global_.push_back(e); });
    }

    void TearDown() override {
        panel_.reset();
        panels_.reset();
        probe_.reset();
        desktop_.reset();
        QCoreApplication::processEvents();
        // The program's event loop deletes the panels' windows after the turn; the suite's pump never
        // returns to one, so the next test would find them still the toolkit's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Pumps the toolkit, the X connection and the run loop until `done` holds or the time is up.
    bool runUntil(const std::function<bool()>& done, double seconds = kLastGuardSeconds) {
        const double deadline = steadySeconds() + seconds;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            desktop_->dispatch();
            loop_.runDue();
            if (done()) return true;
            if (steadySeconds() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Lets everything in flight arrive, for checks that something did not happen.
    void settle(double seconds = 0.3) {
        runUntil([] { return false; }, seconds);
    }

    qt::TopLevelPanel& showPanel(const PanelStyle& style, const Rect& screenFrame) {
        panel_ = panels_->makePanel(style);
        panel_->setFrame(screenFrame);
        panel_->orderFront();
        auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
        EXPECT_TRUE(runUntil([&] { return panel.window()->windowHandle() && panel.window()->windowHandle()->isExposed(); }))
            << "the panel never came on the screen";
        return panel;
    }
    static PanelStyle keyPanelStyle(bool nonActivating) {
        PanelStyle style;
        style.canBecomeKey = true;
        style.nonActivating = nonActivating;
        style.ignoresMouseEvents = false;
        style.title = "Panel";
        return style;
    }
    // The screen frame (bottom-left origin) of a rectangle in X coordinates.
    Rect screenFrame(const Rect& x) const {
        return ScreenSpace::of(*services_.screens).toScreen(AXRect(x)).rect;
    }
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
    bool focusIsOn(const QWidget& w) {
        return runUntil([&] { return QGuiApplication::focusWindow() == w.windowHandle(); });
    }
    size_t keyDowns(const std::vector<Event>& events, uint16_t keyCode) const {
        return std::count_if(events.begin(), events.end(),
                             [&](const Event& e) { return e.type == EventType::keyDown && e.keyCode == keyCode; });
    }

    static ToolkitOnServer* toolkit_;
    static inline std::unique_ptr<SuiteText> text_;
    RealTimeLoop loop_;
    NotificationCenter center_;
    std::unique_ptr<x11::X11Desktop> desktop_;
    PlatformServices services_;
    std::unique_ptr<Probe> probe_;
    std::unique_ptr<qt::TopLevelPanelFactory> panels_;
    std::unique_ptr<Panel> panel_;
    std::vector<Event> local_, global_;
    std::function<bool(const Event&)> consume_;
};

ToolkitOnServer* X11PanelsTest::toolkit_ = nullptr;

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
    const Event& a = *std::find_if(local_.begin(), local_.end(), [](const Event& e) { return e.keyCode == keycodes::kA; });
    EXPECT_EQ(a.windowNumber, panel.windowNumber());
    EXPECT_EQ(a.characters, "A");
    EXPECT_EQ(a.charactersIgnoringModifiers, "a");
    EXPECT_NE(a.flags & eventflags::kShift, 0u);
    EXPECT_EQ(keyDowns(local_, keycodes::kX), 1u);
    EXPECT_EQ(keyDowns(local_, keycodes::kY), 1u);
    // Keys typed into the program are not another program's.
    EXPECT_EQ(keyDowns(global_, keycodes::kA) + keyDowns(global_, keycodes::kY), 0u);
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
    ASSERT_EQ(services_.hotKeys->registerHotKey(keycodes::kK, hotkeymods::kShift, EventHotKeyID{1, 5}, ref), oserr::kNoErr);

    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(true), screenFrame(Rect(200, 150, 200, 200)));
    ASSERT_TRUE(runUntil([&] { return panels_->holdsKeyboard(); }));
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
    ASSERT_TRUE(runUntil([&] { return panels_->holdsKeyboard(); }));
    settle();
    // Once its window is on the screen again, as a person's next key would find it.
    const auto keysReach = [&](const Panel& panel, size_t count) {
        settle();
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

TEST_F(X11PanelsTest, ANonActivatingPanelMadeKeyKeepsItsGrabUntilTheProgramActivates) {
    const xcb_window_t other = probe_->createWindow(Rect(600, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    probe_->activate(other);
    ASSERT_TRUE(runUntil([&] { return probe_->activeWindow() == other; }));
    // The settings panel becomes key as it shows, without activating the program.
    qt::TopLevelPanel& panel = showPanel(keyPanelStyle(true), screenFrame(Rect(200, 150, 200, 200)));
    ASSERT_TRUE(runUntil([&] { return panels_->holdsKeyboard(); }));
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

// The child of the root holding a window (its frame when the window manager manages it), and the root's
// children bottom to top.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    for (;;) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t) return 0;
        const xcb_window_t parent = t->parent;
        free(t);
        if (parent == root) return w;
        w = parent;
    }
}
std::vector<xcb_window_t> rootChildren(xcb_connection_t* c, xcb_window_t root) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!t) return {};
    const xcb_window_t* v = xcb_query_tree_children(t);
    std::vector<xcb_window_t> out(v, v + xcb_query_tree_children_length(t));
    free(t);
    return out;
}

TEST_F(X11PanelsTest, APanelOrderedBelowAnotherProgramsWindowLiesJustUnderItsFrame) {
    const xcb_window_t other = probe_->createWindow(Rect(300, 200, 300, 200), "Other", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return probe_->frame(other) && probe_->frame(other)->height() > 200; }));
    PanelStyle bar;  // an overlay, as the tab bars are
    panel_ = panels_->makePanel(bar);
    panel_->setFrame(screenFrame(Rect(300, 170, 300, 30)));
    panel_->orderBelow(other);
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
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
        xcb_connection_t* c = probe_->connection();
        const auto order = rootChildren(c, probe_->root());
        const auto o = std::find(order.begin(), order.end(), static_cast<xcb_window_t>(panel.window()->winId()));
        const auto f = std::find(order.begin(), order.end(), topLevelOf(c, probe_->root(), other));
        return o != order.end() && f != order.end() && o > f;
    })) << "the panel stayed below the window";
}

TEST_F(X11PanelsTest, WithoutATrayTheStatusItemsOwnWindowOpensTheMenuOnAControlClick) {
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, true, services_.notifications);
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
    EXPECT_EQ(strut[8], button.minX());
    EXPECT_EQ(strut[9], button.maxX() - 1);
    EXPECT_TRUE(runUntil([&] { return probe_->workArea().minY() == button.maxY(); }))
        << "the work area did not leave the status item out";
    // Told of the smaller work area, it stays where it is rather than following its own band down.
    EXPECT_TRUE(runUntil([&] {
        return services_.screens->screens().front()->visibleFrame.maxY() == 800 - button.maxY();
    }));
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
    ASSERT_TRUE(runUntil([&] { return clicks.size() == 3; })) << clicks.size() << " clicks at " << middle.x << ", " << middle.y;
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

}  // namespace
}  // namespace qv::x11test
