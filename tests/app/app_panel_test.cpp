// The settings panel under the status item: opening it with the window it will act on, and every way it
// closes.

#include "app_test_support.h"
#include "app/settings_panel.h"
#include "settings/shortcut_recorder.h"

namespace qv::apptest {
namespace {

// Counts the program's own event monitors as the platform keeps them.
struct CountingMonitors final : AppEventMonitors {
    // Held by reference, so the wrapped monitors must outlive this object. PanelWorld passes the
    // simulated desktop's, which belong to its AppWorld.
    AppEventMonitors& inner;
    // Tokens handed out and not yet given back. Local and global monitors share the one set, so
    // its size is the number installed at this moment.
    std::set<uint64_t> live;
    explicit CountingMonitors(AppEventMonitors& m) : inner(m) {}
    // The inner token is returned unchanged, so whoever gets it can pass it to removeMonitor,
    // which hands the same value to the inner object.
    uint64_t addLocalMonitor(uint64_t mask, LocalHandler h) override {
        const uint64_t t = inner.addLocalMonitor(mask, std::move(h));
        live.insert(t);
        return t;
    }
    uint64_t addGlobalMonitor(uint64_t mask, GlobalHandler h) override {
        const uint64_t t = inner.addGlobalMonitor(mask, std::move(h));
        live.insert(t);
        return t;
    }
    // Erasing an unknown token does nothing, so a token removed twice cannot push the count below
    // what is really installed. The call is forwarded either way.
    void removeMonitor(uint64_t token) override {
        live.erase(token);
        inner.removeMonitor(token);
    }
    uint64_t currentModifierFlags() const override { return inner.currentModifierFlags(); }
};

// A started program with one editor window, whose monitors go through the counting wrapper. Each
// test builds its own, so no panel or monitor carries over.
struct PanelWorld {
    AppWorld w;
    uint32_t window = 0;
    int32_t pid = 0;
    // Declared after the AppWorld and therefore destroyed before it, while the program holds a
    // plain pointer to it. This is why the destructor has to reset the program by hand.
    std::unique_ptr<CountingMonitors> monitors;

    PanelWorld() {
        window = w.addWindow(Rect(100, 100, 800, 600), "A", "com.example.editor", &pid);
        monitors = std::make_unique<CountingMonitors>(w.desktop.appEventMonitors());
        // The hook must be set before startAndSettle; a program already started would have its
        // monitors from elsewhere and the set would stay empty.
        w.adjust = [this](AppDelegate::Environment& env) { env.platform.appEventMonitors = monitors.get(); };
        w.startAndSettle();
    }
    ~PanelWorld() { w.program.reset(); }  // the program goes before the monitors it uses
    void click() {
        w.statusItem().click(MouseButton::left);
        w.loop.runUntilIdle();
    }
    bool shown() { return w.shownPanel("popoverPanel") != nullptr; }
    size_t observers() const { return w.notifications.observerCount(); }
};

TEST(AppPanel, ALeftClickOpensThePanelUnderTheItemWithTheWindowInFront) {
    PanelWorld p;
    // Taken after the launch has settled, so the reads of the launch itself cannot satisfy the
    // comparison below.
    const int reads = p.w.preferences.totalReads();
    p.click();
    AppDelegate& d = p.w.delegate();
    EXPECT_TRUE(d.isPopoverVisible());
    ASSERT_TRUE(p.shown());
    // Both frames are in screen coordinates with y upwards, so maxY is the top edge. With a button
    // whose bottom is at 876, the card's top is at 870 and the window's at 878, which overlaps the
    // button by 2 pt.
    const Rect frame = p.w.shownPanel("popoverPanel")->frame();
    const Rect button = p.w.statusItem().buttonScreenFrame();
    // The window reaches 8 pt above the card it shows, whose top keeps 6 pt under the button.
    EXPECT_EQ(frame.maxY() - 8, button.minY() - 6) << "below the button";
    // Together these two say that the button's middle lies within the panel's width. They do not
    // ask for a centred panel.
    EXPECT_LE(frame.minX(), button.midX());
    EXPECT_GE(frame.maxX(), button.midX());
    ASSERT_TRUE(d.dispatcher().lastFocusedContext().has_value());
    EXPECT_EQ(d.dispatcher().lastFocusedContext()->element, p.w.desktop.windowElement(p.window));
    EXPECT_TRUE(p.w.application.isActive());
    EXPECT_EQ(p.w.application.lastActivateIgnoredOtherApps(), true);
    EXPECT_GT(p.w.preferences.totalReads(), reads) << "the gesture conflicts are probed afresh";
    EXPECT_TRUE(p.w.statusItem().isHighlighted());
    EXPECT_EQ(p.monitors->live.size(), 2u);
}

TEST(AppPanel, ASecondClickClosesItAfterItsAnimationAndCleansUp) {
    PanelWorld p;
    p.click();
    p.click();
    EXPECT_TRUE(p.shown()) << "the animation is under way";
    // The two steps bracket the animation: still shown after 0.15 s, gone after 0.17 s. Tests that
    // only need the panel closed advance 0.2 s, which covers it.
    p.w.loop.advance(0.15);
    EXPECT_TRUE(p.shown());
    p.w.loop.advance(0.02);
    EXPECT_FALSE(p.shown());
    AppDelegate& d = p.w.delegate();
    EXPECT_FALSE(d.isPopoverVisible());
    EXPECT_FALSE(d.dispatcher().lastFocusedContext().has_value());
    EXPECT_FALSE(p.w.statusItem().isHighlighted());
    EXPECT_TRUE(p.monitors->live.empty());
    EXPECT_FALSE(d.panelPresenter().isWatchingResignActive());
    // Exactly one hide: a count of 2 would mean the cleanup ran twice for one closing.
    EXPECT_EQ(p.w.workspaces().preview->hideCount(), 1);
    p.w.loop.advance(1.0);
    EXPECT_FALSE(p.shown()) << "closed once, not reopened";
}

TEST(AppPanel, WithReducedMotionItClosesAtOnce) {
    PanelWorld p;
    // Set before the panel is first opened. The clock is not advanced after the second click, so a
    // closing that still waited for its animation would fail here.
    p.w.appearance.setReduceMotion(true);
    p.click();
    p.click();
    EXPECT_FALSE(p.shown());
    EXPECT_FALSE(p.w.delegate().isPopoverVisible());
}

TEST(AppPanel, EscapeClosesItAndGoesNowhereElse) {
    PanelWorld p;
    p.click();
    // Forgets what the opening click delivered, so the loop below looks only at events sent after
    // this point.
    p.w.desktop.clearDeliveries();
    p.w.press(kEscape, 0);
    p.w.loop.advance(0.2);
    EXPECT_FALSE(p.w.delegate().isPopoverVisible());
    // The desktop lists the events that got through to a program. An Escape key press in that list
    // would mean the panel closed but let the key pass.
    for (const auto& delivery : p.w.desktop.deliveries())
        EXPECT_FALSE(delivery.event.type == EventType::keyDown && delivery.event.keyCode == kEscape)
            << "the key press was consumed";
}

TEST(AppPanel, EscapeGoesToAListeningShortcutRecorder) {
    PanelWorld p;
    p.click();
    // Puts the hotkeys in the state a recording sets, without building a recorder. The panel has
    // to leave Escape alone in that state, and the resume at the end undoes it.
    p.w.program->hotkeys().suspendForRecording();
    p.w.press(kEscape, 0);
    p.w.loop.advance(0.2);
    EXPECT_TRUE(p.w.delegate().isPopoverVisible());
    p.w.program->hotkeys().resumeAfterRecording();
}

// A held keyboard left behind would take every key from every program: each way a recording ends lets it go.
TEST(AppPanel, ARecordingHoldsTheKeyboardUntilItEndsInAnyWay) {
    // How the recording ends; whether the recorder says it is done (its owner then takes it off the screen).
    struct Case {
        const char* name;
        // Compared with the flag set by the recorder's callback. It is false where the owner ends
        // the recording, since the recorder then has nothing to announce.
        bool done;
        std::function<void(AppWorld&, std::unique_ptr<ShortcutRecorder>&)> end;
    };
    const std::vector<Case> cases = {
        {"Escape", true, [](AppWorld& w, auto&) { w.press(kEscape, 0); }},
        {"a combination stored", true, [](AppWorld& w, auto&) { w.press(keycodes::kL, kCtrlOptCmd); }},
        {"a click on the pill", true, [](AppWorld&, auto& r) { r->tap(); }},
        {"the panel closing", false, [](AppWorld&, auto& r) { r->disappear(); }},
        {"the row destroyed", false, [](AppWorld&, auto& r) { r.reset(); }},
    };
    // A new world for each case, so a hold left over from one ending cannot be counted in the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppWorld w;
        w.addWindow(Rect(100, 100, 800, 600), "A", "com.example.editor");
        w.startAndSettle();
        const auto holds = [&w] { return w.panels->keyboardHoldsForRecording(); };
        w.statusItem().click(MouseButton::left);
        w.loop.runUntilIdle();
        bool done = false;
        auto recorder = std::make_unique<ShortcutRecorder>(
            w.program->recorderContext(), ShortcutRecorder::Target::forAction(ShortcutAction::centerWindow),
            [&done] { done = true; });
        recorder->appear();
        ASSERT_TRUE(recorder->isListening());
        EXPECT_EQ(holds(), 1);
        c.end(w, recorder);
        // Outlasts the refusal and the notice one after the other, with half a second to spare, so
        // an ending that is reported late has been reported by now.
        w.loop.advance(kRecorderRefusalSeconds + kRecorderNoticeSeconds + 0.5);
        EXPECT_EQ(done, c.done);
        // Plays the owner's part after the callback. The check also guards the pointer: in the
        // last case the recorder is already destroyed and must not be called.
        if (done) recorder->disappear();
        EXPECT_EQ(holds(), 0);
        // The recorder was built from the program's context, so it goes before the program. Where
        // the case has already destroyed it, this does nothing.
        recorder.reset();
        w.program.reset();
    }
}

TEST(AppPanel, AClickElsewhereClosesItWhileItsOwnClicksDoNot) {
    PanelWorld p;
    p.click();
    const Rect frame = p.w.shownPanel("popoverPanel")->frame();
    // Panel frames have y upwards, while the simulated mouse takes accessibility coordinates, so
    // the point is converted first. Unconverted, the click could land outside the panel.
    const Point inside = ScreenSpace::of(p.w.desktop.screens()).accessibilityPoint(Point{frame.midX(), frame.midY()});
    p.w.desktop.mouse(EventType::leftMouseDown, inside);
    p.w.desktop.mouse(EventType::leftMouseUp, inside);
    p.w.loop.advance(0.2);
    EXPECT_TRUE(p.w.delegate().isPopoverVisible()) << "a click in the panel";

    p.w.desktop.mouse(EventType::leftMouseDown, Point{300, 300});  // on the application's window
    p.w.desktop.mouse(EventType::leftMouseUp, Point{300, 300});
    p.w.loop.advance(0.2);
    EXPECT_FALSE(p.w.delegate().isPopoverVisible());
}

TEST(AppPanel, AnotherApplicationComingToTheFrontClosesIt) {
    PanelWorld p;
    p.click();
    // Only the loss of active status is simulated, with no click, so the closing has to come from
    // the resign-active observer.
    p.w.application.resignActive();
    p.w.loop.advance(0.2);
    EXPECT_FALSE(p.w.delegate().isPopoverVisible());
}

TEST(AppPanel, RepeatedOpeningNeverLeavesMoreThanOneSetOfMonitors) {
    PanelWorld p;
    // The running program has observers of its own, so the test compares with this number and not
    // with zero.
    const size_t baseline = p.observers();
    for (int i = 0; i < 5; ++i) {
        p.click();
        EXPECT_EQ(p.monitors->live.size(), 2u);
        EXPECT_EQ(p.observers(), baseline + 1) << "one resign-active observer";
        // Called while the panel is already watching. If the old set were not removed first, the
        // count would go from 2 to 4.
        p.w.delegate().panelPresenter().startWatching();  // installing again replaces the set
        EXPECT_EQ(p.monitors->live.size(), 2u);
        p.click();
        p.w.loop.advance(0.2);
        EXPECT_TRUE(p.monitors->live.empty());
        EXPECT_EQ(p.observers(), baseline);
    }
}

TEST(AppPanel, AnExcludedApplicationsWindowIsCapturedButNotActedOnFromTheMenu) {
    PanelWorld p;
    p.w.settings().setBlacklistedBundleIDs({"com.example.editor"});
    p.click();
    ASSERT_TRUE(p.w.delegate().dispatcher().lastFocusedContext().has_value());
    // The pid was filled in by addWindow when the world was built, so this shows that exclusion
    // does not stop the capture.
    EXPECT_EQ(p.w.delegate().dispatcher().lastFocusedContext()->pid, p.pid);
    // Queued before the click that opens the menu, with an empty path so that no item is picked.
    // The menu can then be inspected through lastMenu.
    p.w.statusItem().queueMenuChoice({});
    p.w.statusItem().click(MouseButton::right);
    const MenuItem* actions = sim::SimStatusItem::findItem(*p.w.statusItem().lastMenu(), {"Window Actions"});
    ASSERT_NE(actions, nullptr);
    EXPECT_FALSE(actions->enabled);
}

TEST(AppPanel, ItFollowsTheChosenAppearance) {
    PanelWorld p;
    p.w.settings().setAppearanceMode(AppearanceMode::dark);
    p.click();
    // The delegate returns a more general type. The pointer form of the cast gives null on a
    // mismatch, which the assertion reports before the panel is used.
    auto* panel = dynamic_cast<app::SettingsPanelController*>(&p.w.delegate().popoverPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->appearance(), AppearanceName::darkAqua);
}

}  // namespace
}  // namespace qv::apptest
