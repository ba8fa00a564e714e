// Reading windows, capturing and re-validating contexts, window identity and the window under a point.

#include <cmath>
#include <functional>
#include <limits>

#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

using Ctx = WindowManager::WindowContext;

// Fixture for a simulated desktop with a single screen. Tests open windows on it, inject faults
// into single elements or attributes, and then look at what the window manager returns, writes and
// logs.
class WindowAccessTest : public WindowManagerTest {
protected:
    void SetUp() override {
        // Overriding SetUp replaces the base version, so the base has to be called explicitly, and
        // before the screen is configured.
        WindowManagerTest::SetUp();
        useOneScreen();
    }

    // The element the platform reports at a point (the title bar gives the window, below it the content).
    AXElement hitAt(Point p) {
        AXElement out;
        // The result code is dropped. If nothing is hit, the element stays as it was constructed,
        // so a test that depends on a hit should assert on it first.
        desktop.accessibility().copyElementAtPosition(desktop.accessibility().systemWide(), static_cast<float>(p.x),
                                                      static_cast<float>(p.y), out);
        return out;
    }
    // Builds a read that succeeds with the given value; its counterpart below fails with an error
    // and carries no value. Both replace the answer for one attribute of one element.
    static sim::ReadOverride answer(AXValue v) { return {ax::kSuccess, std::move(v)}; }
    static sim::ReadOverride failure(AXError e = ax::kFailure) { return {e, std::nullopt}; }
};

// ----- contexts

struct ContextCase {
    const char* name;
    // May be empty, which leaves every attribute readable.
    std::function<void(sim::ElementFaults&)> fault;
    std::string title;
    // No value means the position could not be read, which is different from a position of zero.
    std::optional<Point> origin;
    std::optional<Size> size;
};

// Each attribute is read on its own, so one failure costs only that field. An unreadable title
// becomes an empty string, while an unreadable position or size becomes no value. Process and
// bundle survive in every case.
TEST_F(WindowAccessTest, AContextKeepsWhatCouldBeRead) {
    using F = sim::ElementFaults;
    const ContextCase cases[] = {
        {"everything readable", nullptr, "Notes", Point{100, 100}, Size{800, 600}},
        {"no title", [](F& f) { f.missing.insert(ax::kTitle); }, "", Point{100, 100}, Size{800, 600}},
        {"a title that is not text",
         [](F& f) {
             f.reads[ax::kTitle] = {ax::kSuccess, AXValue(true)};
         },
         "", Point{100, 100}, Size{800, 600}},
        {"no position",
         [](F& f) {
             f.reads[ax::kPosition] = {ax::kCannotComplete, std::nullopt};
         },
         "Notes", std::nullopt, Size{800, 600}},
        {"a position without value",
         [](F& f) {
             f.reads[ax::kPosition] = {ax::kSuccess, std::nullopt};
         },
         "Notes", std::nullopt, Size{800, 600}},
        // A geometric value of the other kind unpacks as zero; a value that is no geometry at all counts as
        // unreadable.
        {"a size answered as a point",
         [](F& f) {
             f.reads[ax::kSize] = {ax::kSuccess, AXValue(Point{3, 4})};
         },
         "Notes", Point{100, 100}, Size{0, 0}},
        {"a position answered as text",
         [](F& f) {
             f.reads[ax::kPosition] = {ax::kSuccess, AXValue(std::string("here"))};
         },
         "Notes", std::nullopt, Size{800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a cleared desktop and a new window, so a fault from the case before
        // cannot affect it.
        clearDesktop();
        const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Notes");
        // The check matters because calling an empty std::function throws.
        if (c.fault) c.fault(desktop.windowFaults(w));
        const auto ctx = manager().makeWindowContext(desktop.windowElement(w));
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->element, desktop.windowElement(w));
        EXPECT_EQ(ctx->pid, desktop.window(w)->pid);
        EXPECT_EQ(ctx->title, c.title);
        EXPECT_EQ(ctx->bundleID, std::optional<std::string>("com.example.editor"));
        EXPECT_EQ(ctx->origin, c.origin);
        EXPECT_EQ(ctx->size, c.size);
    }
}

// The process is the one thing a context cannot do without. The expected pid is taken from the
// desktop before the fault is set, so validation gets a correct value and still fails because the
// element no longer answers.
TEST_F(WindowAccessTest, AnElementWhoseProcessCannotBeReadYieldsNothing) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    const AXElement e = desktop.windowElement(w);
    const int32_t pid = desktop.window(w)->pid;
    desktop.windowFaults(w).everyCall = ax::kCannotComplete;
    EXPECT_FALSE(manager().makeWindowContext(e));
    EXPECT_FALSE(manager().windowIdentifier(e));
    EXPECT_FALSE(manager().validatedWindowContext(e, pid, std::nullopt));
}

// A missing bundle identifier does not prevent a context; it only leaves that field without a
// value.
TEST_F(WindowAccessTest, AWindowOfAnApplicationWithoutBundleHasNoBundleID) {
    sim::AppSpec app;
    sim::WindowSpec spec;
    app.windows.push_back(spec);
    const int32_t pid = desktop.addApp(app);
    const auto ctx = manager().makeWindowContext(desktop.windowElement(desktop.windowsOf(pid).front()));
    ASSERT_TRUE(ctx);
    EXPECT_FALSE(ctx->bundleID);
}

// Each check is broken in turn while the others hold. Faults are cleared between the steps so that
// a refusal can only come from the condition under test.
TEST_F(WindowAccessTest, ValidationChecksProcessApplicationBundleSubroleAndFrame) {
    int32_t pid = 0;
    const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Notes", "com.example.editor", &pid);
    const AXElement e = desktop.windowElement(w);
    desktop.userMoveWindow(w, {150, 120});
    const auto fresh = manager().validatedWindowContext(e, pid, std::string("com.example.editor"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->origin, (Point{150, 120}));  // captured afresh
    // Without an expected bundle only the other checks apply, although the application does have
    // one.
    EXPECT_TRUE(manager().validatedWindowContext(e, pid, std::nullopt));
    EXPECT_FALSE(manager().validatedWindowContext(e, pid + 1, std::nullopt));
    EXPECT_FALSE(manager().validatedWindowContext(e, pid, std::string("com.example.other")));

    desktop.windowFaults(w).missing.insert(ax::kSubrole);  // unreadable subrole: lenient test passes
    EXPECT_TRUE(manager().validatedWindowContext(e, pid, std::nullopt));
    desktop.windowFaults(w).missing.clear();
    // A subrole that can be read and names another kind of window is refused, in contrast to the
    // unreadable one above.
    desktop.windowFaults(w).reads[ax::kSubrole] = {ax::kSuccess, AXValue(std::string(ax::kSubroleFloatingWindow))};
    EXPECT_FALSE(manager().validatedWindowContext(e, pid, std::nullopt));
    desktop.windowFaults(w).reads.clear();

    // A size that cannot be read fails validation, while a plain capture keeps the context without size.
    desktop.windowFaults(w).missing.insert(ax::kSize);
    EXPECT_FALSE(manager().validatedWindowContext(e, pid, std::nullopt));
    const auto plain = manager().makeWindowContext(e);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->size);
    desktop.windowFaults(w).missing.clear();

    desktop.quitApp(pid);
    // Lets the work queued by the quit finish before validation looks at the process again.
    loop.runUntilIdle();
    EXPECT_FALSE(manager().validatedWindowContext(e, pid, std::nullopt));
}

// A process number can be reused after an application quits, so a matching pid alone proves
// nothing. The old element fails, and the new window at the same pid fails too as long as the old
// bundle is expected; it passes only with its own.
TEST_F(WindowAccessTest, ValidationFailsWhenTheProcessNowBelongsToAnotherApplication) {
    int32_t pid = 0;
    const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Notes", "com.example.editor", &pid);
    const AXElement stale = desktop.windowElement(w);
    desktop.quitApp(pid);
    loop.runUntilIdle();
    sim::AppSpec other;
    // Forces the reuse by giving the new application the pid of the one that quit.
    other.pid = pid;
    other.bundleIdentifier = "com.example.other";
    other.windows.push_back(sim::WindowSpec{});
    desktop.addApp(other);
    EXPECT_FALSE(manager().validatedWindowContext(stale, pid, std::string("com.example.editor")));
    const AXElement replacement = desktop.windowElement(desktop.windowsOf(pid).front());
    EXPECT_FALSE(manager().validatedWindowContext(replacement, pid, std::string("com.example.editor")));
    EXPECT_TRUE(manager().validatedWindowContext(replacement, pid, std::string("com.example.other")));
}

struct FocusedCase {
    const char* name;
    // No value leaves the simulated answer alone; otherwise this replaces the subrole read from
    // the window.
    std::optional<sim::ReadOverride> subrole;
    std::optional<sim::ReadOverride> focused;  // on the application element
    bool found;
};

// Lenient means that only a readable subrole of another kind rules a window out. One that is
// missing or is not text is accepted, while a dialog is refused. A focused value that is absent or
// not an element gives no context at all.
TEST_F(WindowAccessTest, TheFocusedWindowUsesTheLenientStandardWindowTest) {
    const FocusedCase cases[] = {
        {"a standard window", std::nullopt, std::nullopt, true},
        {"a dialog", sim::ReadOverride{ax::kSuccess, AXValue(std::string(ax::kSubroleDialog))}, std::nullopt, false},
        {"no readable subrole", sim::ReadOverride{ax::kAttributeUnsupported, std::nullopt}, std::nullopt, true},
        {"a subrole that is not text", sim::ReadOverride{ax::kSuccess, AXValue(int64_t{1})}, std::nullopt, true},
        {"no focused window", std::nullopt, sim::ReadOverride{ax::kNoValue, std::nullopt}, false},
        {"a focused value that is no element", std::nullopt,
         sim::ReadOverride{ax::kSuccess, AXValue(std::string("window"))}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDesktop();
        int32_t pid = 0;
        const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Notes", "com.example.editor", &pid);
        // The focus is set before the faults, so the cases without an override find a real focused
        // window.
        desktop.focusWindow(pid, w);
        if (c.subrole) desktop.windowFaults(w).reads[ax::kSubrole] = *c.subrole;
        if (c.focused)
            desktop.elementFaults(desktop.accessibility().application(pid)).reads[ax::kFocusedWindow] = *c.focused;
        const auto ctx = manager().focusedWindowContext(pid);
        EXPECT_EQ(ctx.has_value(), c.found);
        if (ctx) {
            EXPECT_EQ(ctx->element, desktop.windowElement(w));
            EXPECT_EQ(ctx->title, "Notes");
        }
    }
}

// ----- identity

TEST_F(WindowAccessTest, IdentityIsProcessAndWindowNumber) {
    int32_t pid = 0;
    const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Notes", "com.example.editor", &pid);
    const auto id = manager().windowIdentifier(desktop.windowElement(w));
    ASSERT_TRUE(id);
    // The text form joins the same two numbers with a colon, process first.
    EXPECT_EQ(*id, (WindowManager::WindowIdentifier{pid, w}));
    EXPECT_EQ(id->identityText(), std::to_string(pid) + ":" + std::to_string(w));
    // A fresh element of the same window has the same identity.
    const AXElement replaced = desktop.replaceWindowElement(w);
    // State kept under an identity therefore stays reachable when the platform hands out a new
    // element for the same window.
    EXPECT_EQ(manager().windowIdentifier(replaced), id);

    // A lookup that succeeds with the number zero counts as no identity, just like one that fails.
    desktop.windowFaults(w).windowNumberZero = true;
    EXPECT_FALSE(manager().windowIdentifier(replaced));
    // The first fault is removed before the second is set, so the second refusal is due to the
    // error alone.
    desktop.windowFaults(w).windowNumberZero = false;
    desktop.windowFaults(w).windowNumberError = ax::kFailure;
    EXPECT_FALSE(manager().windowIdentifier(replaced));
}

TEST_F(WindowAccessTest, WithoutTheLookupFunctionIdentityIsOffAndLoggedOnce) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    desktop.setWindowNumberLookup(sim::WindowNumberLookup::absent);
    // Asked twice on purpose: both calls must give nothing, but only the first may log.
    EXPECT_FALSE(manager().windowIdentifier(desktop.windowElement(w)));
    EXPECT_FALSE(manager().windowIdentifier(desktop.windowElement(w)));
    int errors = 0;
    for (const auto& r : logs->records())
        if (r.message == "_AXUIElementGetWindow unavailable — window identity disabled.") {
            ++errors;
            EXPECT_EQ(r.level, LogLevel::Error);
        }
    EXPECT_EQ(errors, 1);
    // The counter shows that no query was attempted, rather than one that was tried and failed.
    EXPECT_EQ(desktop.axCounts().windowNumberQueries, 0);
    // Everything else works without identity.
    manager().centerWindow(context(w), {0, 0});
    // Centred in a usable area of 1440 by 875 that starts at y 25: (1440 - 800) / 2 = 320 and 25 +
    // (875 - 600) / 2 = 162.5.
    EXPECT_EQ(frameOf(w), Rect(320, 162.5, 800, 600));
}

// ----- the window under a point

TEST_F(WindowAccessTest, TheWindowUnderAPointIsFoundFromTheElementThere) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    EXPECT_EQ(manager().windowAtPoint({500, 400}), desktop.windowElement(w));  // content
    EXPECT_EQ(manager().windowAtPoint({500, 110}), desktop.windowElement(w));  // title bar
    // An empty log shows that both points were resolved by walking up the parents, since the
    // fallback would have left a line.
    EXPECT_TRUE(windowLines().empty());
    // The system-wide element got its short timeout once.
    EXPECT_EQ(desktop.axCounts().messagingTimeouts, 1);
}

// Only a broken parent walk leads to the window-list fallback. If no element can be obtained at
// the point, whether it is empty or the application does not answer, the lookup logs the error and
// stops.
TEST_F(WindowAccessTest, AFailedElementQueryEndsTheLookupWithoutFallback) {
    int32_t pid = 0;
    addWindow(Rect(100, 100, 800, 600), "Notes", "com.example.editor", &pid);
    resetRecords();
    EXPECT_FALSE(manager().windowAtPoint({1300, 850}));  // over nothing
    EXPECT_EQ(windowLines(), std::vector<std::string>{"AXUIElementCopyElementAtPosition failed with AXError -25212."});

    desktop.appFaults(pid).everyCall = ax::kCannotComplete;
    resetRecords();
    EXPECT_FALSE(manager().windowAtPoint({500, 400}));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"AXUIElementCopyElementAtPosition failed with AXError -25204."});
    const auto& reads = desktop.axCounts().reads;
    // An attribute that was not read may have no entry in the map, and at would throw for it, so
    // the missing entry is tested first. Either way, the application's window list was not
    // requested.
    EXPECT_TRUE(reads.find(ax::kWindows) == reads.end() || reads.at(ax::kWindows) == 0);
}

TEST_F(WindowAccessTest, ABrokenParentChainFallsBackToTheApplicationsWindows) {
    int32_t pid = 0;
    const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Notes", "com.example.editor", &pid);
    // Opens a second window in the same application, covering 400 to 1000 across and 300 to 700
    // down. The first point tested, (150, 200), lies outside it.
    const uint32_t second = desktop.openWindow(pid, [] {
        sim::WindowSpec s;
        s.frame = Rect(400, 300, 600, 400);
        return s;
    }());
    loop.runUntilIdle();
    const AXElement content = hitAt({150, 200});
    // Breaks the walk at its first step, which leaves the window list as the only way to find the
    // window.
    desktop.elementFaults(content).reads[ax::kParent] = failure();
    resetRecords();
    EXPECT_EQ(manager().windowAtPoint({150, 200}), desktop.windowElement(w));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Parent walk failed; falling back to window-list lookup."});

    // The fallback tests the application's windows in their order; a point on a window's right edge lies
    // outside it. With w in front, (900, 350) is on w's right edge and inside the second window.
    desktop.raiseWindow(w);
    const AXElement behind = hitAt({900, 350});
    ASSERT_TRUE(behind);
    desktop.elementFaults(behind).reads[ax::kParent] = failure();
    EXPECT_EQ(manager().windowAtPoint({900, 350}), desktop.windowElement(second));
}

// A minimized window keeps its frame, so a test by geometry alone would pick it. The point (400,
// 400) lies in both windows and the minimized one comes first in the list, so the right answer
// requires that it is skipped.
TEST_F(WindowAccessTest, TheFallbackSkipsMinimizedWindowsThatStillHoldThePoint) {
    int32_t pid = 0;
    const uint32_t hiddenBehind = addWindow(Rect(100, 100, 800, 600), "Old", "com.example.editor", &pid);
    const uint32_t visible = desktop.openWindow(pid, [] {
        sim::WindowSpec s;
        s.frame = Rect(200, 200, 600, 400);
        return s;
    }());
    loop.runUntilIdle();
    desktop.setMinimized(hiddenBehind, true);
    desktop.raiseWindow(hiddenBehind);  // first in the application's window list, though minimized
    // Reads the list the way the window manager would and confirms the order. If the minimized
    // window were not in front, the test could pass without the skip taking place.
    std::optional<AXValue> list;
    desktop.accessibility().copyAttributeValue(desktop.accessibility().application(pid), ax::kWindows, list);
    const auto* windows = axValueAs<std::vector<AXElement>>(list);
    ASSERT_TRUE(windows && windows->size() == 2);
    ASSERT_EQ(windows->front(), desktop.windowElement(hiddenBehind));

    const AXElement content = hitAt({400, 400});
    ASSERT_TRUE(content);
    desktop.elementFaults(content).reads[ax::kParent] = failure();
    EXPECT_EQ(manager().windowAtPoint({400, 400}), desktop.windowElement(visible));
}

// The element at the point counts as the first of the twenty. With 19 ancestors the one that
// claims to be a window is the 20th and is found; with 20 it would be the 21st and stays out of
// reach.
TEST_F(WindowAccessTest, TheParentWalkExaminesAtMostTwentyElements) {
    int32_t pid = 0;
    const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Notes", "com.example.editor", &pid);
    for (const int depth : {19, 20}) {
        SCOPED_TRACE(depth);
        // content → depth custom elements; the last of them claims to be a window.
        std::vector<AXElement> chain;
        for (int i = 0; i < depth; ++i) chain.push_back(desktop.makeElement(pid, {}));
        // Links each element to the next as its parent. The last one gets no parent link here,
        // only the window role set below.
        for (int i = 0; i + 1 < depth; ++i)
            desktop.elementFaults(chain[i]).reads[ax::kParent] = answer(AXValue(chain[i + 1]));
        desktop.elementFaults(chain.back()).reads[ax::kRole] = answer(AXValue(std::string(ax::kRoleWindow)));
        const AXElement content = hitAt({500, 400});
        desktop.elementFaults(content).reads[ax::kParent] = answer(AXValue(chain.front()));
        resetRecords();
        const auto found = manager().windowAtPoint({500, 400});
        if (depth == 19) {
            EXPECT_EQ(found, chain.back());  // the 20th element examined
            EXPECT_EQ(desktop.axCounts().reads.at(ax::kRole), 20);
        } else {
            EXPECT_EQ(found, desktop.windowElement(w));  // the walk gave up; the fallback found it
            // The count includes the fallback, which therefore reads no roles of its own.
            EXPECT_EQ(desktop.axCounts().reads.at(ax::kRole), 20);
            EXPECT_EQ(windowLines(),
                      std::vector<std::string>{"Parent walk failed; falling back to window-list lookup."});
        }
    }
}

// Two elements name each other as parent, so a walk without a limit would not end. It stops after
// 20 role reads.
TEST_F(WindowAccessTest, ACyclicParentChainCannotStallTheLookup) {
    int32_t pid = 0;
    addWindow(Rect(100, 100, 800, 600), "Notes", "com.example.editor", &pid);
    const AXElement a = desktop.makeElement(pid, {});
    const AXElement b = desktop.makeElement(pid, {});
    desktop.elementFaults(a).reads[ax::kParent] = answer(AXValue(b));
    desktop.elementFaults(b).reads[ax::kParent] = answer(AXValue(a));
    desktop.elementFaults(hitAt({500, 400})).reads[ax::kParent] = answer(AXValue(a));
    // With a working window list the fallback would find the window. Making it fail as well lets
    // the test show that the whole lookup ends with no result.
    desktop.appFaults(pid).reads[ax::kWindows] = failure();
    resetRecords();
    EXPECT_FALSE(manager().windowAtPoint({500, 400}));
    EXPECT_EQ(desktop.axCounts().reads.at(ax::kRole), 20);
}

// ----- writing a frame

TEST_F(WindowAccessTest, WriteFrameWritesPositionThenSizeOnceAndKeepsWhatTheWindowTook) {
    sim::AppSpec app;
    app.bundleIdentifier = "com.example.fixed";
    sim::WindowSpec spec;
    spec.frame = Rect(100, 100, 800, 600);
    // The requested 300 by 300 is below this minimum, so the window takes 500 by 400 instead.
    spec.minSize = Size{500, 400};
    app.windows.push_back(spec);
    const uint32_t w = desktop.windowsOf(desktop.addApp(app)).front();
    resetRecords();
    manager().writeFrame(desktop.windowElement(w), Rect(10, 40, 300, 300));
    // Exactly two writes, position first. The manager does not try again when the window ends up
    // larger than requested.
    EXPECT_EQ(writes(), (std::vector<Write>{pos(10, 40), size(300, 300)}));
    EXPECT_EQ(frameOf(w), Rect(10, 40, 500, 400));

    // With the size refused, the position is still applied and the size stays at 500 by 400. A
    // refusal by the window itself is not logged.
    desktop.windowFaults(w).refusedWrites[ax::kSize] = ax::kFailure;
    manager().writeFrame(desktop.windowElement(w), Rect(20, 50, 900, 700));
    EXPECT_EQ(frameOf(w), Rect(20, 50, 500, 400));
    EXPECT_TRUE(windowLines().empty());
}

struct GuardedWriteCase {
    const char* name;
    Rect requested;
    // The writes that should reach the window, in order. A position or size that is held back is
    // simply absent.
    std::vector<Write> sent;
    // True when part of the frame is dropped. Raising a small size to one point is done silently.
    bool logged;
};

// Position and size are judged separately, so a bad origin still lets the size through and the
// other way round. Within each, one bad number drops the pair: a NaN x also keeps a valid y from
// being sent. The origin may go up to 100000 in either direction, limit included, so -100000.5 is
// dropped. Sizes below one point become 1, while endless, NaN or huge ones are dropped.
TEST_F(WindowAccessTest, OnlyFiniteFramesInRangeAndAtLeastOnePointReachAWindow) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const GuardedWriteCase cases[] = {
        {"an ordinary frame", Rect(10, 40, 300, 200), {pos(10, 40), size(300, 200)}, false},
        {"an empty frame", Rect(10, 40, 0, 0), {pos(10, 40), size(1, 1)}, false},
        {"a negative size", Rect(10, 40, -50, 0.5), {pos(10, 40), size(1, 1)}, false},
        {"the farthest origin", Rect(-100000, 100000, 300, 200), {pos(-100000, 100000), size(300, 200)}, false},
        {"an origin far off", Rect(1.4e303, 40, 300, 200), {size(300, 200)}, true},
        {"an origin just beyond", Rect(10, -100000.5, 300, 200), {size(300, 200)}, true},
        {"an origin that is no number", Rect(kNaN, 40, 300, 200), {size(300, 200)}, true},
        {"an endless size", Rect(10, 40, kInf, 200), {pos(10, 40)}, true},
        {"a size that is no number", Rect(10, 40, 300, kNaN), {pos(10, 40)}, true},
        {"a huge size", Rect(10, 40, 300, 2e5), {pos(10, 40)}, true},
    };
    // One window serves all the cases, so each starts from the frame the one before left behind.
    // The recorded writes are reset each time, which keeps the comparison to one case.
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetRecords();
        manager().writeFrame(desktop.windowElement(w), c.requested);
        EXPECT_EQ(writes(), c.sent);
        EXPECT_EQ(!windowLines().empty(), c.logged);
        const Rect frame = frameOf(w);
        // Checked after every case, so that even a partly dropped request leaves a usable frame.
        EXPECT_TRUE(std::isfinite(frame.minX()) && std::isfinite(frame.minY()));
        EXPECT_GE(frame.width(), 1);
        EXPECT_GE(frame.height(), 1);
    }
}

// Calls the access layer directly, because writeFrame gives its caller no result. A value held
// back returns an illegal-argument error and the window keeps its frame, whereas a size of zero is
// raised to one point and counts as a success.
TEST_F(WindowAccessTest, ARefusedWriteIsReportedAsFailed) {
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    const AXElement e = desktop.windowElement(w);
    auto& access = manager().access();
    EXPECT_EQ(access.writePosition(e, Point{std::numeric_limits<double>::quiet_NaN(), 0}), ax::kIllegalArgument);
    EXPECT_EQ(access.writeSize(e, Size{1e9, 10}), ax::kIllegalArgument);
    EXPECT_EQ(frameOf(w), Rect(100, 100, 800, 600));
    EXPECT_EQ(access.writeSize(e, Size{0, 0}), ax::kSuccess);
}

}  // namespace
}  // namespace qv::testing
