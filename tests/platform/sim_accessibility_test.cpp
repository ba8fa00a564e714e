/*
 * Drives a simulated desktop through its accessibility interface and checks the values, error
 * codes and window changes that come back. The fixture starts one application with two windows,
 * and the tests reach them through elements looked up by window number. Faults are set on a
 * window, an application or a single element and change what later calls answer. Calls are
 * counted, and writes and actions are also logged, so tests that check the records reset them
 * after their setup. Work with a delay runs on a virtual loop that the test advances itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

using namespace qv;
using namespace qv::sim;

namespace {

// A minimum size left at zero gives a window without one: reading its minimum size then answers
// that the attribute is unsupported.
WindowSpec windowSpec(std::string title, Rect frame, Size minSize = {0, 0}) {
    WindowSpec w;
    w.title = std::move(title);
    w.frame = frame;
    w.minSize = minSize;
    return w;
}

// One application with two windows, listed front to back. Draft spans x 100 to 900 and y 100 to
// 700, so List, at x 200 to 700 and y 150 to 550, starts out wholly behind it. Tests that need
// List to show must move or raise it.
class SimAccessibilityTest : public ::testing::Test {
protected:
    SimAccessibilityTest() {
        AppSpec notes;
        notes.bundleIdentifier = "com.example.notes";
        notes.name = "Notes";
        notes.windows = {windowSpec("Draft", Rect(100, 100, 800, 600), {300, 200}),
                         windowSpec("List", Rect(200, 150, 500, 400))};
        pid = desktop.addApp(notes);
        // The numbers are found by title, so these strings must match the titles given above; a
        // miss would dereference an empty optional.
        draft = *desktop.windowNumberOf(pid, "Draft");
        list = *desktop.windowNumberOf(pid, "List");
    }

    // Checks the error code and hands back whatever value came with it. Calls that ignore the
    // result are there for the error check alone. A caller that dereferences the result relies on
    // the value being present and of the right type.
    std::optional<AXValue> read(AXElement e, const char* attribute, AXError expected = ax::kSuccess) {
        std::optional<AXValue> v;
        EXPECT_EQ(ax().copyAttributeValue(e, attribute, v), expected) << attribute;
        return v;
    }
    // Shares its name with the namespace of constants. `ax::` still finds the namespace, because
    // lookup before `::` ignores functions.
    Accessibility& ax() { return desktop.accessibility(); }
    // Looks the element up at each call. A test that needs the element from before a close, quit
    // or replacement has to store it first.
    AXElement el(uint32_t n) { return desktop.windowElement(n); }

    // Declared before the desktop, which is built from it: members are initialised in this order
    // and destroyed in reverse, so the loop outlives the desktop.
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    int32_t pid = 0;
    uint32_t draft = 0, list = 0;
};

TEST_F(SimAccessibilityTest, WindowsReadBackAsTypedValuesAndIdentityIsStableAcrossReads) {
    const AXElement app = ax().application(pid);
    // Two requests for the same running application compare equal, so elements can serve as
    // identities.
    EXPECT_EQ(app, ax().application(pid));
    auto windows = read(app, ax::kWindows);
    ASSERT_TRUE(axValueAs<std::vector<AXElement>>(windows));
    // Refers into `windows`, which is why that result has its own variable and the second read
    // goes into another.
    const auto& elements = *axValueAs<std::vector<AXElement>>(windows);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0], el(draft));  // front to back
    EXPECT_EQ(elements[1], el(list));
    auto again = read(app, ax::kWindows);
    EXPECT_EQ(*axValueAs<std::vector<AXElement>>(again), elements);

    // axValueAs gives a pointer into the value it is passed, here a temporary. It is dereferenced
    // within the same expression, since the pointer would dangle after the semicolon.
    EXPECT_EQ(*axValueAs<Point>(read(elements[0], ax::kPosition)), (Point{100, 100}));
    EXPECT_EQ(*axValueAs<Size>(read(elements[0], ax::kSize)), (Size{800, 600}));
    EXPECT_EQ(*axValueAs<Size>(read(elements[0], ax::kMinimumSize)), (Size{300, 200}));
    EXPECT_EQ(*axValueAs<std::string>(read(elements[0], ax::kSubrole)), ax::kSubroleStandardWindow);
    EXPECT_EQ(*axValueAs<std::string>(read(elements[0], ax::kRole)), ax::kRoleWindow);
    EXPECT_EQ(*axValueAs<bool>(read(elements[0], ax::kMinimized)), false);
    EXPECT_EQ(*axValueAs<AXElement>(read(elements[0], ax::kParent)), app);
    EXPECT_EQ(*axValueAs<AXElement>(read(app, ax::kFocusedWindow)), el(draft));
    read(elements[1], ax::kMinimumSize, ax::kAttributeUnsupported);  // no minimum given

    int32_t owner = 0;
    EXPECT_EQ(ax().getPid(elements[1], owner), ax::kSuccess);
    EXPECT_EQ(owner, pid);
    uint32_t number = 0;
    EXPECT_EQ(ax().windowNumber(elements[1], number), ax::kSuccess);
    EXPECT_EQ(number, list);
}

TEST_F(SimAccessibilityTest, SizeWritesClampToMinimumAndMaximumAndKeepTheTopLeft) {
    // Width and height are clamped separately: 250 x 650 becomes 300 x 650, and 1200 x 100 becomes
    // 900 x 200. The cases run one after another on the same window, and the origin has to stay at
    // 200, 150 throughout.
    desktop.setSizeLimits(list, {300, 200}, Size{900, 700});
    struct Case {
        Size requested;
        Size expected;
    } cases[] = {
        {{100, 100}, {300, 200}},   {{250, 650}, {300, 650}}, {{1200, 100}, {900, 200}},
        {{2000, 2000}, {900, 700}}, {{640, 480}, {640, 480}},
    };
    for (const auto& c : cases) {
        // A clamped write still reports success, so a caller learns the real size only by reading
        // it back.
        EXPECT_EQ(ax().setAttributeValue(el(list), ax::kSize, c.requested), ax::kSuccess);
        EXPECT_EQ(desktop.window(list)->frame, Rect(Point{200, 150}, c.expected))
            << c.requested.width << "x" << c.requested.height;
    }
}

TEST_F(SimAccessibilityTest, WritesOfTheWrongTypeOrOfReadOnlyAttributesAreRejected) {
    // A size also holds two numbers, but the type of the value decides, not its shape. In the same
    // way the integer 1 below is not taken for a bool.
    EXPECT_EQ(ax().setAttributeValue(el(draft), ax::kPosition, Size{1, 2}), ax::kIllegalArgument);
    // The title can be read, yet writing it answers as if the attribute did not exist for writes.
    EXPECT_EQ(ax().setAttributeValue(el(draft), ax::kTitle, std::string("x")), ax::kAttributeUnsupported);
    EXPECT_EQ(ax().setAttributeValue(el(draft), ax::kMinimized, int64_t{1}), ax::kIllegalArgument);
    EXPECT_EQ(desktop.window(draft)->frame, Rect(100, 100, 800, 600));
    // Starts as true so that the false below must have been written by the call. The question
    // itself succeeds for a read-only attribute; the answer is in the flag.
    bool settable = true;
    EXPECT_EQ(ax().isAttributeSettable(el(draft), ax::kTitle, settable), ax::kSuccess);
    EXPECT_FALSE(settable);
    EXPECT_EQ(ax().isAttributeSettable(el(draft), ax::kPosition, settable), ax::kSuccess);
    EXPECT_TRUE(settable);
}

TEST_F(SimAccessibilityTest, InjectedFaultsAnswerWithThePlatformCodes) {
    // Each case gives the results of three calls made after one fault: a read and a write of
    // Draft's position, then a read of List's title. The third shows whether the fault stays with
    // one window or covers the application.
    struct Case {
        const char* what;
        std::function<void()> inject;
        AXError readPosition;
        AXError writePosition;
        AXError otherWindowTitle;  // the app's other window
    };
    // A latency of 10 exceeds the default time-out and a latency of 1 does not. A refused write
    // leaves reads working, while a missing attribute fails both ways.
    std::vector<Case> cases = {
        {"window fails every call", [&] { desktop.windowFaults(draft).everyCall = ax::kCannotComplete; },
         ax::kCannotComplete, ax::kCannotComplete, ax::kSuccess},
        {"app fails as a whole", [&] { desktop.appFaults(pid).everyCall = -25204; }, -25204, -25204, -25204},
        {"write refused", [&] { desktop.windowFaults(draft).refusedWrites[ax::kPosition] = ax::kFailure; },
         ax::kSuccess, ax::kFailure, ax::kSuccess},
        {"attribute missing", [&] { desktop.windowFaults(draft).missing.insert(ax::kPosition); },
         ax::kAttributeUnsupported, ax::kAttributeUnsupported, ax::kSuccess},
        {"slower than the time-out", [&] { desktop.appFaults(pid).latency = 10; }, ax::kCannotComplete,
         ax::kCannotComplete, ax::kCannotComplete},
        {"slow but in time", [&] { desktop.appFaults(pid).latency = 1; }, ax::kSuccess, ax::kSuccess, ax::kSuccess},
        {"untrusted", [&] { desktop.setTrusted(false); }, ax::kAPIDisabled, ax::kAPIDisabled, ax::kAPIDisabled},
    };
    for (auto& c : cases) {
        // Each case starts afresh: the previous fault is cleared, trust is given back and Draft
        // returns to 100, 100, since a successful write moved it to 5, 50. This has to come before
        // the injection, or the new fault would be wiped out as well.
        desktop.clearFaults();
        desktop.setTrusted(true);
        desktop.userMoveWindow(draft, {100, 100});
        c.inject();
        std::optional<AXValue> v;
        EXPECT_EQ(ax().copyAttributeValue(el(draft), ax::kPosition, v), c.readPosition) << c.what;
        EXPECT_EQ(ax().setAttributeValue(el(draft), ax::kPosition, Point{5, 50}), c.writePosition) << c.what;
        // A write that reports an error must not have moved the window.
        const Point expected = c.writePosition == ax::kSuccess ? Point{5, 50} : Point{100, 100};
        EXPECT_EQ(desktop.window(draft)->frame.origin, expected) << c.what;
        EXPECT_EQ(ax().copyAttributeValue(el(list), ax::kTitle, v), c.otherWindowTitle) << c.what;
    }
}

TEST_F(SimAccessibilityTest, MessagingTimeoutDecidesWhetherASlowApplicationCompletes) {
    // A latency of 0.4 fits the default time-out, so the first read completes. With the limit at
    // 0.25 the same read fails and is counted as timed out.
    desktop.appFaults(pid).latency = 0.4;
    std::optional<AXValue> v;
    EXPECT_EQ(ax().copyAttributeValue(el(draft), ax::kTitle, v), ax::kSuccess);
    // The limit is set on the application's element but governs calls to its windows too.
    EXPECT_EQ(ax().setMessagingTimeout(ax().application(pid), 0.25f), ax::kSuccess);
    EXPECT_EQ(ax().copyAttributeValue(el(draft), ax::kTitle, v), ax::kCannotComplete);
    EXPECT_EQ(desktop.axCounts().timedOut, 1);
    EXPECT_EQ(ax().setMessagingTimeout(ax().application(pid), 0), ax::kSuccess);  // back to the default
    EXPECT_EQ(ax().copyAttributeValue(el(draft), ax::kTitle, v), ax::kSuccess);
}

TEST_F(SimAccessibilityTest, ReadsCanYieldNoValueOrAValueOfAnotherType) {
    // An override replaces both the error and the value of one attribute. The three here are a
    // success with the wrong type, a success with no value, and an error that says there is none.
    // Code that reads attributes therefore has to check presence and type even after a success.
    desktop.windowFaults(draft).reads[ax::kMinimized] = ReadOverride{ax::kSuccess, std::string("yes")};
    desktop.windowFaults(draft).reads[ax::kPosition] = ReadOverride{ax::kSuccess, std::nullopt};
    desktop.windowFaults(draft).reads[ax::kTitle] = ReadOverride{ax::kNoValue, std::nullopt};
    auto minimized = read(el(draft), ax::kMinimized);
    // A type mismatch gives a null pointer rather than a conversion.
    EXPECT_EQ(axValueAs<bool>(minimized), nullptr);
    EXPECT_NE(axValueAs<std::string>(minimized), nullptr);
    EXPECT_FALSE(read(el(draft), ax::kPosition).has_value());
    read(el(draft), ax::kTitle, ax::kNoValue);
    // The override belongs to that window only.
    EXPECT_NE(axValueAs<bool>(read(el(list), ax::kMinimized)), nullptr);
}

TEST_F(SimAccessibilityTest, EnhancedUserInterfaceIsReadWriteOnTheAppOrAbsent) {
    const AXElement app = ax().application(pid);
    EXPECT_EQ(*axValueAs<bool>(read(app, ax::kEnhancedUserInterface)), false);
    // The switch is written on the application's element, not on a window.
    EXPECT_EQ(ax().setAttributeValue(app, ax::kEnhancedUserInterface, true), ax::kSuccess);
    EXPECT_EQ(*axValueAs<bool>(read(app, ax::kEnhancedUserInterface)), true);

    AppSpec plain;
    plain.name = "Plain";
    plain.hasEnhancedUserInterface = false;
    const int32_t other = desktop.addApp(plain);
    // Without the attribute, the read and the write give the same error, so a caller can tell this
    // from a value of false.
    read(ax().application(other), ax::kEnhancedUserInterface, ax::kAttributeUnsupported);
    EXPECT_EQ(ax().setAttributeValue(ax().application(other), ax::kEnhancedUserInterface, true),
              ax::kAttributeUnsupported);
}

TEST_F(SimAccessibilityTest, WindowNumberLookupCanBeAbsentFailOrAnswerZero) {
    // Starts at 99 so that the 0 below is known to come from the call. A successful lookup may
    // still answer 0, and such a number does not identify a window.
    uint32_t number = 99;
    desktop.windowFaults(draft).windowNumberZero = true;
    EXPECT_EQ(ax().windowNumber(el(draft), number), ax::kSuccess);
    EXPECT_EQ(number, 0u);
    desktop.windowFaults(list).windowNumberError = ax::kFailure;
    EXPECT_EQ(ax().windowNumber(el(list), number), ax::kFailure);
    EXPECT_EQ(ax().windowNumber(ax().application(pid), number), ax::kFailure);  // not a window
    EXPECT_TRUE(ax().hasWindowNumberLookup());
    // Takes the lookup away altogether, which a caller can ask about beforehand. That is a
    // different state from a lookup that exists and fails.
    desktop.setWindowNumberLookup(WindowNumberLookup::absent);
    EXPECT_FALSE(ax().hasWindowNumberLookup());
}

TEST_F(SimAccessibilityTest, ValueCreationCanFail) {
    EXPECT_EQ(ax().createValue(Point{1, 2}), std::optional<AXValue>(Point{1, 2}));
    desktop.setValueCreationFails(true);
    EXPECT_FALSE(ax().createValue(Point{1, 2}));
    EXPECT_FALSE(ax().createValue(Size{1, 2}));
    // Attempts are counted, not results: one success and two failures make three.
    EXPECT_EQ(desktop.axCounts().valueCreations, 3);
}

TEST_F(SimAccessibilityTest, QuitMakesElementsInvalidAndAReusedPidIsAnotherApplication) {
    // Both elements are taken while the application runs. After the quit they are invalid, whereas
    // an element newly made for the same pid answers that the call could not complete.
    const AXElement oldApp = ax().application(pid);
    const AXElement oldWindow = el(draft);
    desktop.quitApp(pid);
    std::optional<AXValue> v;
    EXPECT_EQ(ax().copyAttributeValue(oldWindow, ax::kPosition, v), ax::kInvalidUIElement);
    EXPECT_EQ(ax().setAttributeValue(oldWindow, ax::kPosition, Point{1, 1}), ax::kInvalidUIElement);
    EXPECT_EQ(ax().copyAttributeValue(oldApp, ax::kWindows, v), ax::kInvalidUIElement);
    int32_t owner = 0;
    EXPECT_EQ(ax().getPid(oldWindow, owner), ax::kInvalidUIElement);
    // An element for a pid nobody runs answers that the call could not complete.
    EXPECT_EQ(ax().copyAttributeValue(ax().application(pid), ax::kWindows, v), ax::kCannotComplete);

    AppSpec other;
    // Starts a different application under the pid that has just become free.
    other.pid = pid;
    other.bundleIdentifier = "com.example.other";
    other.windows = {windowSpec("Other", Rect(0, 30, 400, 300))};
    desktop.addApp(other);
    const AXElement newApp = ax().application(pid);
    // Equal pids do not make equal elements. An element kept from the old application stays
    // invalid even though its pid is in use again.
    EXPECT_NE(newApp, oldApp);
    EXPECT_EQ(ax().copyAttributeValue(oldApp, ax::kWindows, v), ax::kInvalidUIElement);
    ASSERT_EQ(ax().copyAttributeValue(newApp, ax::kWindows, v), ax::kSuccess);
    EXPECT_EQ(axValueAs<std::vector<AXElement>>(v)->size(), 1u);
}

TEST_F(SimAccessibilityTest, AReplacedElementGoesStaleWhileTheWindowNumberStays) {
    const AXElement before = el(draft);
    // Only the element changes; the window and its number remain. Code that has to recognise a
    // window across such a replacement needs the number, not the element.
    const AXElement after = desktop.replaceWindowElement(draft);
    EXPECT_NE(before, after);
    std::optional<AXValue> v;
    EXPECT_EQ(ax().copyAttributeValue(before, ax::kSize, v), ax::kInvalidUIElement);
    EXPECT_EQ(ax().copyAttributeValue(after, ax::kSize, v), ax::kSuccess);
    uint32_t number = 0;
    EXPECT_EQ(ax().windowNumber(after, number), ax::kSuccess);
    EXPECT_EQ(number, draft);
    ASSERT_EQ(ax().copyAttributeValue(ax().application(pid), ax::kWindows, v), ax::kSuccess);
    // The application's window list hands out the new element at once, in the old one's place at
    // the front.
    EXPECT_EQ(axValueAs<std::vector<AXElement>>(v)->front(), after);
}

TEST_F(SimAccessibilityTest, ElementAtPositionIsTheDeepestElementAndLeadsBackToItsWindow) {
    struct Case {
        Point at;
        const char* role;
        uint32_t window;  // 0: nothing there
    } cases[] = {
        {{400, 400}, ax::kRoleGroup, draft},   // content of the front window
        {{400, 110}, ax::kRoleWindow, draft},  // its title bar
        {{114, 112}, ax::kRoleButton, draft},  // its close button
        {{950, 500}, ax::kRoleGroup, list},    // the window behind, where the front one does not cover
        {{1300, 800}, nullptr, 0},             // desktop
    };
    // List now spans x 500 to 1000 and y 300 to 700. The point 950, 500 lies beyond Draft's right
    // edge at 900 and so falls on List, which was hidden entirely before the move. The point 1300,
    // 800 is outside both.
    desktop.userMoveWindow(list, {500, 300});
    for (const auto& c : cases) {
        AXElement hit;
        const AXError err = ax().copyElementAtPosition(ax().systemWide(), float(c.at.x), float(c.at.y), hit);
        if (!c.window) {
            EXPECT_EQ(err, ax::kNoValue);
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_EQ(err, ax::kSuccess) << c.at.x << "," << c.at.y;
        EXPECT_EQ(*axValueAs<std::string>(read(hit, ax::kRole)), c.role);
        AXElement window = hit;
        // A hit on the title bar is already the window. A group or button is a descendant, and its
        // window attribute leads back.
        if (std::string(c.role) != ax::kRoleWindow) window = *axValueAs<AXElement>(read(hit, ax::kWindow));
        EXPECT_EQ(window, el(c.window));
    }
    // One call per case; the miss over the bare desktop counts too.
    EXPECT_EQ(desktop.axCounts().elementAtPosition, 5);
}

// The program's own panels are windows of its own process: the hit test over one never answers with the
// application's window behind it, and one that lets clicks through is no obstacle.
TEST_F(SimAccessibilityTest, ElementAtPositionOverTheProgramsOwnWindowDoesNotReachTheWindowBehind) {
    bool takesMouse = true;
    // The panel is built inside the callback, which reads `takesMouse` by reference. Changing the
    // flag later therefore changes the panel without registering again.
    desktop.registerOwnWindowSource([&] {
        OwnWindowEntry panel;
        panel.info.number = 777;
        panel.info.ownerPID = desktop.workspace().ownPid();
        // Covers x 300 to 500 and y 300 to 400, inside Draft. The point 350, 350 is on the panel,
        // and 250, 350 is beside it but still on Draft.
        panel.info.bounds = Rect(300, 300, 200, 100);
        panel.info.isOnScreen = true;
        panel.info.layer = 3;
        // Having a handler is what makes the panel an obstacle. Without one the hit test passes
        // through to Draft.
        if (takesMouse) panel.mouseHandler = [](const Event&) {};
        return std::vector<OwnWindowEntry>{panel};
    });
    AXElement hit;
    // The answer is an error with no element, not the window behind, so a caller cannot mistake
    // Draft for what lies under the pointer.
    EXPECT_EQ(ax().copyElementAtPosition(ax().systemWide(), 350, 350, hit), ax::kCannotComplete);
    EXPECT_FALSE(hit);
    EXPECT_EQ(ax().copyElementAtPosition(ax().application(pid), 350, 350, hit), ax::kSuccess)
        << "asked of the application itself, its window answers";
    EXPECT_EQ(ax().copyElementAtPosition(ax().systemWide(), 250, 350, hit), ax::kSuccess) << "beside the panel";
    takesMouse = false;
    EXPECT_EQ(ax().copyElementAtPosition(ax().systemWide(), 350, 350, hit), ax::kSuccess);
    EXPECT_EQ(*axValueAs<AXElement>(read(hit, ax::kWindow)), el(draft));
}

TEST_F(SimAccessibilityTest, CloseButtonPressClosesUnlessTheAppRefuses) {
    // Read once and used for all three presses, the last of them after its window has gone.
    const AXElement button = *axValueAs<AXElement>(read(el(list), ax::kCloseButton));
    desktop.windowFaults(list).refusesClose = true;
    // The press succeeds even though the window stays. Success means that the button was pressed,
    // not that the window closed.
    EXPECT_EQ(ax().performAction(button, ax::kActionPress), ax::kSuccess);
    EXPECT_TRUE(desktop.window(list));
    desktop.windowFaults(list).refusesClose = false;
    EXPECT_EQ(ax().performAction(button, ax::kActionPress), ax::kSuccess);
    EXPECT_FALSE(desktop.window(list));
    // The button goes invalid together with its window.
    EXPECT_EQ(ax().performAction(button, ax::kActionPress), ax::kInvalidUIElement);
}

TEST_F(SimAccessibilityTest, RaiseAndMainReorderWindowsAndFocus) {
    // Raising a window also makes it the application's focused window, not just the front one.
    EXPECT_EQ(ax().performAction(el(list), ax::kActionRaise), ax::kSuccess);
    EXPECT_EQ(desktop.describeWindows().front().number, list);
    EXPECT_EQ(*axValueAs<AXElement>(read(ax().application(pid), ax::kFocusedWindow)), el(list));
    // Making one window main takes that state from the other.
    EXPECT_EQ(ax().setAttributeValue(el(draft), ax::kMain, true), ax::kSuccess);
    EXPECT_TRUE(desktop.window(draft)->main);
    EXPECT_FALSE(desktop.window(list)->main);
    EXPECT_EQ(ax().performAction(el(draft), "AXShowMenu"), ax::kActionUnsupported);
}

// However an application's window order changes, its "AXWindows" stay front to back: the order the
// desktop's whole list gives its windows.
TEST_F(SimAccessibilityTest, AnApplicationsWindowsFollowTheStackingOrderThroughEveryChange) {
    AppSpec mail;
    mail.bundleIdentifier = "com.example.mail";
    mail.name = "Mail";
    mail.windows = {windowSpec("Inbox", Rect(300, 100, 600, 400)), windowSpec("Sent", Rect(320, 120, 600, 400)),
                    windowSpec("Drafts", Rect(340, 140, 600, 400))};
    const int32_t other = desktop.addApp(mail);
    const uint32_t inbox = *desktop.windowNumberOf(other, "Inbox");
    const uint32_t drafts = *desktop.windowNumberOf(other, "Drafts");
    // Filled in by the change that opens a window and read by the later one that closes it, so
    // those two must keep their order.
    uint32_t opened = 0;

    // Compares three views of the same order for both applications: the desktop's whole list
    // filtered by pid, windowsOf, and the elements read from the application. The whole list
    // serves as the reference.
    const auto expectInStackingOrder = [&](const char* after) {
        SCOPED_TRACE(after);
        for (const int32_t owner : {pid, other}) {
            std::vector<uint32_t> stacking;
            for (const auto& w : desktop.describeWindows())
                if (w.pid == owner) stacking.push_back(w.number);
            EXPECT_EQ(desktop.windowsOf(owner), stacking);
            std::vector<AXElement> elements;
            for (const uint32_t n : stacking) elements.push_back(el(n));
            EXPECT_EQ(*axValueAs<std::vector<AXElement>>(read(ax().application(owner), ax::kWindows)), elements);
        }
    };
    // The changes build on one another on a single desktop, so moving an entry changes the state
    // that later ones start from.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"the launch", [] {}},
        {"a raise of the back window", [&] { ax().performAction(el(drafts), ax::kActionRaise); }},
        {"a window made main", [&] { ax().setAttributeValue(el(inbox), ax::kMain, true); }},
        {"another application's activation", [&] { desktop.activateApp(pid); }},
        {"a window opened", [&] { opened = desktop.openWindow(other, windowSpec("New", Rect(50, 60, 400, 300))); }},
        {"a window focused", [&] { desktop.focusWindow(pid, list); }},
        {"a raise by the user", [&] { desktop.raiseWindow(drafts); }},
        {"the front window closed", [&] { desktop.closeWindow(opened); }},
        {"a minimize", [&] { desktop.setMinimized(inbox, true); }},
        {"the activation back", [&] { desktop.activateApp(other); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        // Lets work queued on the loop finish before the orders are compared.
        loop.runUntilIdle();
        expectInStackingOrder(name);
    }
    // Three windows at launch, one opened and one closed leave three. The minimized Inbox still
    // counts.
    EXPECT_EQ(desktop.windowsOf(other).size(), 3u);
}

// A batched read is one call whatever it asks, and answers each attribute as a read of it alone would:
// values, values of another type, no value, an attribute the element lacks, an injected error.
TEST_F(SimAccessibilityTest, ABatchedReadAnswersEachAttributeAsAReadAloneWouldInOneCall) {
    // Sets up one kind of answer per attribute: wrong type, no value, an error and a missing
    // attribute. Position is left alone as the ordinary case.
    desktop.windowFaults(draft).reads[ax::kMinimized] = ReadOverride{ax::kSuccess, std::string("yes")};
    desktop.windowFaults(draft).reads[ax::kTitle] = ReadOverride{ax::kNoValue, std::nullopt};
    desktop.windowFaults(draft).reads[ax::kSize] = ReadOverride{ax::kCannotComplete, std::nullopt};
    desktop.windowFaults(draft).missing.insert(ax::kSubrole);
    // Position is asked for twice, so answers have to be matched by index, not by name.
    const std::vector<std::string> attributes = {ax::kPosition, ax::kMinimized,  ax::kTitle,      ax::kSize,
                                                 ax::kSubrole,  ax::kIdentifier, "AXNoSuchThing", ax::kPosition};
    desktop.resetAXRecords();
    std::vector<AXAttributeResult> batch;
    ASSERT_EQ(ax().copyMultipleAttributeValues(el(draft), attributes, batch), ax::kSuccess);
    // A copy, because the single reads further down would otherwise change the numbers being
    // checked.
    const sim::AXCallCounts counts = desktop.axCounts();
    EXPECT_EQ(counts.multipleReads, 1);
    EXPECT_EQ(counts.total(), 1);
    // Attributes read in a batch are counted apart from single reads: the two positions appear
    // under batchedReads and nothing appears here.
    EXPECT_TRUE(counts.reads.empty());
    EXPECT_EQ(counts.batchedReads.at(ax::kPosition), 2);
    EXPECT_EQ(counts.batchedReads.at(ax::kTitle), 1);

    // There is one answer per requested attribute, failures included, so index i in both lists
    // means the same attribute.
    ASSERT_EQ(batch.size(), attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i) {
        SCOPED_TRACE(attributes[i]);
        std::optional<AXValue> alone;
        // The same faults apply to both ways of reading, so error and value must agree for each
        // attribute.
        EXPECT_EQ(batch[i].error, ax().copyAttributeValue(el(draft), attributes[i], alone));
        EXPECT_EQ(batch[i].value, alone);
    }
    EXPECT_EQ(batch[0].value, AXValue(Point{100, 100}));
    EXPECT_EQ(batch[1].value, AXValue(std::string("yes")));
    EXPECT_EQ(batch[2].error, ax::kNoValue);
    EXPECT_EQ(batch[3].error, ax::kCannotComplete);
    EXPECT_EQ(batch[4].error, ax::kAttributeUnsupported);
    EXPECT_EQ(batch[5].error, ax::kAttributeUnsupported) << "a window without an identifier";
    EXPECT_EQ(batch[6].error, ax::kAttributeUnsupported);

    // The reading helper: a failed attribute has no value, a value of another type reads as none.
    const AXAttributeValues values(ax(), el(draft), attributes);
    EXPECT_EQ(values.callError(), ax::kSuccess);
    // Values are fetched by their index in the attribute list, so reordering that list shifts
    // these numbers.
    EXPECT_EQ(*values.as<Point>(0), (Point{100, 100}));
    EXPECT_EQ(values.as<bool>(1), nullptr);
    EXPECT_EQ(values.error(3), ax::kCannotComplete);
    EXPECT_FALSE(values.value(3).has_value());
    EXPECT_EQ(values.as<std::string>(4), nullptr);
}

// What stops a read of the element stops the whole batch, with one error and no answers; a slow
// application is waited for once.
TEST_F(SimAccessibilityTest, ABatchedReadFailsAsAWholeWhenTheElementCannotBeReached) {
    const std::vector<std::string> attributes = {ax::kPosition, ax::kSize, ax::kTitle};
    std::vector<AXAttributeResult> batch;

    desktop.appFaults(pid).latency = 0.4;
    // A limit of 0.25 against a latency of 0.4 makes the call time out.
    ax().setMessagingTimeout(ax().application(pid), 0.25f);
    desktop.resetAXRecords();
    EXPECT_EQ(ax().copyMultipleAttributeValues(el(draft), attributes, batch), ax::kCannotComplete);
    EXPECT_TRUE(batch.empty());
    // Three attributes cost one time-out, not three.
    EXPECT_EQ(desktop.axCounts().timedOut, 1);
    const AXAttributeValues values(ax(), el(draft), attributes);
    EXPECT_EQ(values.callError(), ax::kCannotComplete);
    EXPECT_EQ(values.error(1), ax::kCannotComplete) << "every attribute carries the call's error";
    EXPECT_EQ(values.as<Size>(1), nullptr);
    // Ends the slowness, so the errors that follow come from the element or from missing trust.
    desktop.clearFaults();

    const AXElement gone = el(list);
    desktop.closeWindow(list);
    // Puts an entry in the list first, so that finding it empty afterwards proves the failed call
    // cleared it.
    batch.push_back({});
    EXPECT_EQ(ax().copyMultipleAttributeValues(gone, attributes, batch), ax::kInvalidUIElement);
    EXPECT_TRUE(batch.empty());
    // An element that refers to nothing is a bad argument, unlike one whose window has closed.
    EXPECT_EQ(ax().copyMultipleAttributeValues(AXElement{}, attributes, batch), ax::kIllegalArgument);

    desktop.setTrusted(false);
    EXPECT_EQ(ax().copyMultipleAttributeValues(el(draft), attributes, batch), ax::kAPIDisabled);
    EXPECT_TRUE(batch.empty());
}

TEST_F(SimAccessibilityTest, MinimizeByWriteTakesTheWindowOutOfFocus) {
    EXPECT_EQ(ax().setAttributeValue(el(draft), ax::kMinimized, true), ax::kSuccess);
    EXPECT_TRUE(desktop.window(draft)->minimized);
    // Focus passes to the remaining window while Draft is minimized, and comes back to Draft when
    // it is restored.
    EXPECT_EQ(*axValueAs<AXElement>(read(ax().application(pid), ax::kFocusedWindow)), el(list));
    EXPECT_EQ(ax().setAttributeValue(el(draft), ax::kMinimized, false), ax::kSuccess);
    EXPECT_EQ(*axValueAs<AXElement>(read(ax().application(pid), ax::kFocusedWindow)), el(draft));
}

TEST_F(SimAccessibilityTest, MenusCanBeWalkedAndPressed) {
    AppSpec spec;
    spec.name = "Editor";
    MenuItemSpec file;
    file.title = "File";
    MenuItemSpec newWindow;
    newWindow.title = "New Window";
    newWindow.cmdChar = "n";
    newWindow.cmdModifiers = ax::kMenuItemModifierShift;
    // The handler asks for a window after a delay of 0.5, so the press returns before that window
    // exists.
    newWindow.onPress = [](SimDesktop& d, int32_t p) {
        WindowSpec w;
        w.title = "Untitled";
        d.openWindow(p, w, 0.5);
    };
    MenuItemSpec disabled;
    disabled.title = "Print";
    disabled.enabled = false;
    // The items are copied into their parent, and the parent into the menu bar. Each has to be
    // complete first, since later changes to these locals would not show.
    file.children = {newWindow, disabled};
    spec.menuBar = {file};
    const int32_t editor = desktop.addApp(spec);

    const AXElement bar = *axValueAs<AXElement>(read(ax().application(editor), ax::kMenuBar));
    const auto barItems = *axValueAs<std::vector<AXElement>>(read(bar, ax::kChildren));
    ASSERT_EQ(barItems.size(), 1u);
    EXPECT_EQ(*axValueAs<std::string>(read(barItems[0], ax::kTitle)), "File");
    // A menu element sits between the title in the bar and its items, so a walk goes down two
    // levels from "File" to "New Window".
    const auto menus = *axValueAs<std::vector<AXElement>>(read(barItems[0], ax::kChildren));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(*axValueAs<std::string>(read(menus[0], ax::kRole)), ax::kRoleMenu);
    const auto items = *axValueAs<std::vector<AXElement>>(read(menus[0], ax::kChildren));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], desktop.menuElement(editor, {"File", "New Window"}));
    EXPECT_EQ(*axValueAs<std::string>(read(items[0], ax::kMenuItemCmdChar)), "n");
    EXPECT_EQ(*axValueAs<int64_t>(read(items[0], ax::kMenuItemCmdModifiers)), ax::kMenuItemModifierShift);
    EXPECT_EQ(*axValueAs<bool>(read(items[1], ax::kEnabled)), false);
    // An item without a shortcut has the attribute but no value, which is not the same answer as
    // an unsupported one.
    read(items[1], ax::kMenuItemCmdChar, ax::kNoValue);

    EXPECT_EQ(ax().performAction(items[0], ax::kActionPress), ax::kSuccess);
    EXPECT_EQ(desktop.pressCount(items[0]), 1);
    // The press has been counted, but its window appears only once the loop has moved on by 0.5.
    EXPECT_TRUE(desktop.windowsOf(editor).empty());
    loop.advance(0.5);
    ASSERT_EQ(desktop.windowsOf(editor).size(), 1u);
    EXPECT_EQ(desktop.window(desktop.windowsOf(editor)[0])->title, "Untitled");
    // Pressing the disabled item fails, where the enabled one succeeded.
    EXPECT_EQ(ax().performAction(items[1], ax::kActionPress), ax::kCannotComplete);

    // An app without a menu bar, and a menu bar whose children cannot be read.
    read(ax().application(pid), ax::kMenuBar, ax::kAttributeUnsupported);
    // A fault can also be placed on a single element; the same menu bar could be read before.
    desktop.elementFaults(bar).reads[ax::kChildren] = ReadOverride{ax::kFailure, std::nullopt};
    read(bar, ax::kChildren, ax::kFailure);
}

TEST_F(SimAccessibilityTest, FreeFormElementsAllowBrokenAndCyclicParentChains) {
    const AXElement a = desktop.makeElement(pid, {{ax::kRole, std::string("AXStaticText")}});
    const AXElement b = desktop.makeElement(pid, {{ax::kRole, std::string("AXGroup")}, {ax::kParent, a}});
    // The loop can be closed only now, because `b` had to exist first. A walk that follows parents
    // until there are none would never end here, so such code needs a limit of its own.
    desktop.setElementAttribute(a, ax::kParent, b);
    EXPECT_EQ(*axValueAs<AXElement>(read(a, ax::kParent)), b);
    EXPECT_EQ(*axValueAs<AXElement>(read(b, ax::kParent)), a);
    // A parent of the wrong type reads successfully, and only the typed access shows that it is no
    // element.
    desktop.setElementAttribute(a, ax::kParent, std::string("not an element"));
    EXPECT_EQ(axValueAs<AXElement>(read(a, ax::kParent)), nullptr);
    // Setting no value removes the attribute, so the read turns from a success into an unsupported
    // one.
    desktop.setElementAttribute(a, ax::kParent, std::nullopt);
    read(a, ax::kParent, ax::kAttributeUnsupported);
}

TEST_F(SimAccessibilityTest, CountsAndLogRecordEveryCallInOrder) {
    desktop.resetAXRecords();
    const AXElement w = el(draft);
    ax().setAttributeValue(w, ax::kSize, Size{500, 400});
    ax().setAttributeValue(w, ax::kPosition, Point{10, 40});
    // The refused write that follows is still logged, with its error as the result, and still
    // counted.
    desktop.windowFaults(draft).refusedWrites[ax::kSize] = ax::kFailure;
    ax().setAttributeValue(w, ax::kSize, Size{510, 410});
    ax().performAction(w, ax::kActionRaise);
    std::optional<AXValue> v;
    ax().copyAttributeValue(w, ax::kPosition, v);
    ax().copyAttributeValue(w, ax::kPosition, v);

    const auto& log = desktop.axLog();
    // Three writes and one action. The two reads appear in the counts only, which is why the total
    // below is 6.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].name, ax::kSize);
    EXPECT_EQ(log[1].name, ax::kPosition);
    EXPECT_EQ(log[2].name, ax::kSize);
    EXPECT_EQ(log[2].result, ax::kFailure);
    EXPECT_EQ(log[3].kind, AXLogEntry::Kind::action);
    EXPECT_EQ(std::get<Point>(*log[1].value), (Point{10, 40}));
    EXPECT_EQ(log[0].windowNumber, draft);
    EXPECT_EQ(log[0].pid, pid);
    const auto& counts = desktop.axCounts();
    EXPECT_EQ(counts.writes.at(ax::kSize), 2);
    EXPECT_EQ(counts.reads.at(ax::kPosition), 2);
    EXPECT_EQ(counts.actions.at(ax::kActionRaise), 1);
    EXPECT_EQ(counts.total(), 6);
    // The size comes from the first write, as the second was refused.
    EXPECT_EQ(desktop.window(draft)->frame, Rect(10, 40, 500, 400));
}

TEST_F(SimAccessibilityTest, TheLogKeepsTheMostRecentEntriesWithinItsCapacity) {
    desktop.resetAXRecords();
    // Set before the writes, so that 95 of them overrun a capacity of 10.
    desktop.setAXLogCapacity(10);
    const AXElement w = el(draft);
    for (int i = 0; i < 95; ++i) ax().setAttributeValue(w, ax::kPosition, Point{double(i), 40});
    const auto& log = desktop.axLog();
    EXPECT_LE(log.size(), 10u);
    // The log may hold fewer entries than its capacity after old ones are dropped, so the size is
    // checked as a range from 5 to 10.
    EXPECT_GE(log.size(), 5u);
    ASSERT_FALSE(log.empty());
    // The loop's last value is 94, so the newest entry must have survived.
    EXPECT_EQ(std::get<Point>(*log.back().value), (Point{94, 40}));
    // Entries stay in order: the kept ones are the last ones written.
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_EQ(std::get<Point>(*log[i].value).x, std::get<Point>(*log[i - 1].value).x + 1);
    EXPECT_EQ(desktop.axCounts().writes.at(ax::kPosition), 95) << "counts are not bounded";
}

TEST_F(SimAccessibilityTest, IgnoredWritesSucceedWithoutEffect) {
    // Unlike a refused write, an ignored one reports success. The unchanged origin is the sole
    // sign, so a caller has to read the position back to notice.
    desktop.windowFaults(draft).ignoredWrites.insert(ax::kPosition);
    EXPECT_EQ(ax().setAttributeValue(el(draft), ax::kPosition, Point{0, 30}), ax::kSuccess);
    EXPECT_EQ(desktop.window(draft)->frame.origin, (Point{100, 100}));
}

}  // namespace
