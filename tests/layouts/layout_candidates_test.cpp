// Which windows a layout may move, in which order, what reading them costs, and which screen a frame is on.

#include <gtest/gtest.h>

#include "layout_test_support.h"

namespace qv {
namespace {

using testing::LayoutWorld;
using testing::windowSpec;

std::vector<uint32_t> idsOf(const std::vector<LayoutWindow>& windows) {
    std::vector<uint32_t> out;
    for (const auto& w : windows) out.push_back(w.windowID);
    return out;
}

const Rect kVisible(0, 25, 1440, 875);

TEST(LayoutCandidates, OnlyVisibleStandardWindowsOfTheScreenQualify) {
    LayoutWorld w;
    const uint32_t plain = w.addWindow("Notes", Rect(100, 100, 600, 400));
    const uint32_t mail = w.addWindow("Mail", Rect(200, 120, 600, 400));

    sim::AppSpec odd;
    odd.bundleIdentifier = "com.example.odd";
    odd.name = "Odd";
    sim::WindowSpec minimized = windowSpec("Minimized", Rect(50, 50, 300, 300));
    minimized.minimized = true;
    sim::WindowSpec otherSpace = windowSpec("Elsewhere", Rect(60, 60, 300, 300));
    otherSpace.space = 2;
    sim::WindowSpec dialog = windowSpec("Dialog", Rect(70, 70, 300, 300));
    dialog.subrole = ax::kSubroleDialog;
    sim::WindowSpec unreadable = windowSpec("Unreadable", Rect(80, 80, 300, 300));
    unreadable.faults.reads[ax::kSubrole] = sim::ReadOverride{ax::kFailure, std::nullopt};
    sim::WindowSpec offScreen = windowSpec("Off", Rect(1500, 100, 300, 300));
    odd.windows = {minimized, otherSpace, dialog, unreadable, offScreen};
    w.desktop.addApp(odd);

    sim::AppSpec hidden;
    hidden.bundleIdentifier = "com.example.hidden";
    hidden.name = "Hidden";
    hidden.hidden = true;
    hidden.windows = {windowSpec("Hidden", Rect(90, 90, 300, 300))};
    w.desktop.addApp(hidden);

    sim::AppSpec accessory;
    accessory.bundleIdentifier = "com.example.accessory";
    accessory.activationPolicy = ActivationPolicy::accessory;
    accessory.windows = {windowSpec("Palette", Rect(95, 95, 300, 300))};
    w.desktop.addApp(accessory);
    w.loop.runUntilIdle();

    const auto candidates = w.layouts().collectWindows(kVisible);
    EXPECT_EQ(idsOf(candidates), (std::vector<uint32_t>{plain, mail}));
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].frame, Rect(100, 100, 600, 400));
    EXPECT_EQ(candidates[0].pid, w.desktop.window(plain)->pid);
}

TEST(LayoutCandidates, AreListedInStackingOrderWhateverTheApplicationOrder) {
    LayoutWorld w;
    const auto first = w.addApp("First", {Rect(0, 30, 400, 300), Rect(40, 60, 400, 300)});
    const uint32_t second = w.addWindow("Second", Rect(80, 90, 400, 300));
    w.focus(first[1]);  // First's back window comes to the very front
    EXPECT_EQ(idsOf(w.layouts().collectWindows(kVisible)), (std::vector<uint32_t>{first[1], first[0], second}));
}

TEST(LayoutCandidates, AWindowOnAnotherDisplayIsNotACandidateThere) {
    LayoutWorld w;
    w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1280, 800), 2)});
    w.loop.runUntilIdle();
    const auto app = w.addApp("Editor", {Rect(100, 100, 500, 400), Rect(1600, 150, 500, 400)});
    EXPECT_EQ(idsOf(w.layouts().collectWindows(kVisible)), (std::vector<uint32_t>{app[0]}));
    EXPECT_EQ(idsOf(w.layouts().collectWindows(w.layouts().visibleFrameOf(*w.screen(1)))),
              (std::vector<uint32_t>{app[1]}));
}

TEST(LayoutCandidates, WithoutWindowNumbersNoWindowQualifies) {
    LayoutWorld w;
    w.addWindow("Notes", Rect(100, 100, 600, 400));
    w.desktop.setWindowNumberLookup(sim::WindowNumberLookup::absent);
    EXPECT_TRUE(w.layouts().collectWindows(kVisible).empty());
}

TEST(LayoutCandidates, AnUnreadableWindowListLeavesNoCandidate) {
    LayoutWorld w;
    w.addWindow("Notes", Rect(100, 100, 600, 400));
    w.desktop.setWindowListAvailable(false);
    EXPECT_TRUE(w.layouts().onScreenWindowEntries().empty());
    EXPECT_TRUE(w.layouts().collectWindows(kVisible).empty());
}

TEST(LayoutCandidates, WindowListEntriesLackingAFieldOrASizeAreDropped) {
    LayoutWorld w;
    const uint32_t a = w.addWindow("A", Rect(100, 100, 600, 400));
    const uint32_t b = w.addWindow("B", Rect(110, 110, 600, 400));
    const uint32_t c = w.addWindow("C", Rect(120, 120, 600, 400));
    w.desktop.setWindowListFilter([&](std::vector<WindowInfo>& list) {
        for (WindowInfo& info : list) {
            if (info.number == a) info.ownerPID.reset();
            if (info.number == b) info.bounds = Rect(110, 110, 0, 400);
        }
    });
    const auto entries = w.layouts().onScreenWindowEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].windowNumber, c);
    EXPECT_EQ(idsOf(w.layouts().collectWindows(kVisible)), (std::vector<uint32_t>{c}));
}

TEST(LayoutCandidates, ATabGroupCountsOnceWithItsOuterFrame) {
    LayoutWorld w;
    const auto members =
        w.addApp("Tabs", {Rect(100, 128, 600, 400), Rect(100, 128, 600, 400), Rect(100, 128, 600, 400)});
    const uint32_t loose = w.addWindow("Loose", Rect(800, 100, 400, 300));
    const int32_t pid = w.desktop.window(members[0])->pid;
    const Uuid group = Uuid::random();
    const Rect outer(100, 100, 600, 428);
    int lookups = 0;
    w.layouts().tabGroups.groupOfWindow =
        [&](const WindowManager::WindowIdentifier& id) -> std::optional<LayoutManager::TabGroupHooks::Group> {
        ++lookups;
        if (id.pid != pid) return std::nullopt;
        return LayoutManager::TabGroupHooks::Group{group, WindowManager::WindowIdentifier{pid, members[1]}, outer};
    };
    const auto candidates = w.layouts().collectWindows(kVisible);
    ASSERT_EQ(idsOf(candidates), (std::vector<uint32_t>{members[1], loose}));
    EXPECT_EQ(candidates[0].frame, outer);
    EXPECT_EQ(lookups, 4);

    // A group whose shown index lies outside its members contributes nothing.
    w.layouts().tabGroups.groupOfWindow =
        [&](const WindowManager::WindowIdentifier& id) -> std::optional<LayoutManager::TabGroupHooks::Group> {
        if (id.pid != pid) return std::nullopt;
        return LayoutManager::TabGroupHooks::Group{group, std::nullopt, outer};
    };
    EXPECT_EQ(idsOf(w.layouts().collectWindows(kVisible)), (std::vector<uint32_t>{loose}));
}

// Each collection reads the window list once and, per on-screen window of an application that shows one,
// its number, then its subrole, position and size in one round trip: nothing for applications without a
// window on screen, nothing but the number for windows that are not on screen, and never the process (the
// window came from its application's own list).
TEST(LayoutCandidates, ReadsAsLittleAsTheCollectionNeeds) {
    LayoutWorld w;
    w.addApp("Editor", {Rect(0, 30, 400, 300), Rect(40, 60, 400, 300), Rect(80, 90, 400, 300)});
    w.addWindow("Mail", Rect(500, 100, 400, 300));
    sim::AppSpec mixed;
    mixed.bundleIdentifier = "com.example.mixed";
    mixed.name = "Mixed";
    sim::WindowSpec shown = windowSpec("Shown", Rect(600, 400, 300, 300));
    sim::WindowSpec minimized = windowSpec("Minimized", Rect(700, 400, 300, 300));
    minimized.minimized = true;
    mixed.windows = {shown, minimized};
    w.desktop.addApp(mixed);
    sim::AppSpec hidden;
    hidden.bundleIdentifier = "com.example.hidden";
    hidden.hidden = true;
    hidden.windows = {windowSpec("Hidden", Rect(90, 90, 300, 300))};
    w.desktop.addApp(hidden);
    w.loop.runUntilIdle();

    w.desktop.resetAXRecords();
    ASSERT_EQ(w.layouts().collectWindows(kVisible).size(), 5u);
    const sim::AXCallCounts& c = w.desktop.axCounts();
    EXPECT_EQ(c.reads.at(ax::kWindows), 3) << "the hidden application is not asked";
    EXPECT_EQ(c.windowNumberQueries, 6);
    EXPECT_EQ(c.multipleReads, 5);
    for (const char* attribute : {ax::kSubrole, ax::kPosition, ax::kSize}) {
        EXPECT_EQ(c.batchedReads.at(attribute), 5) << attribute;
        EXPECT_EQ(c.reads.count(attribute), 0u) << attribute << " is not read alone";
    }
    EXPECT_EQ(c.pidQueries, 0);
    EXPECT_EQ(c.total(), 3 + 6 + 5);
    EXPECT_EQ(c.writes.size(), 0u);
}

// With the numbers the window manager has learned, a window shown on another display costs nothing, an
// application with nothing near the display is not asked for its windows, and a window that could be
// placed costs one round trip.
TEST(LayoutCandidates, WindowsElsewhereCostNothingOnceTheirNumbersAreKnown) {
    LayoutWorld w;
    w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1280, 800), 2)});
    w.loop.runUntilIdle();
    const auto both = w.addApp("Both", {Rect(100, 100, 500, 400), Rect(1600, 150, 500, 400), Rect(200, 200, 500, 400)});
    w.addApp("Away", {Rect(1700, 100, 500, 400), Rect(1800, 200, 500, 400)});
    w.layouts().knownWindowNumber = [&](AXElement window) { return w.windows().access().knownWindowNumber(window); };
    w.layouts().collectWindows(kVisible);  // meets every window of the application it asks

    w.desktop.resetAXRecords();
    const auto candidates = w.layouts().collectWindows(kVisible);
    EXPECT_EQ(idsOf(candidates), (std::vector<uint32_t>{both[0], both[2]}));
    const sim::AXCallCounts& c = w.desktop.axCounts();
    EXPECT_EQ(c.reads.at(ax::kWindows), 1) << "only the application with windows on the display";
    EXPECT_EQ(c.windowNumberQueries, 0);
    EXPECT_EQ(c.multipleReads, 2);
    EXPECT_EQ(c.total(), 1 + 2);
}

// The window server's bounds decide which windows are read; a tab group's member is judged by the group's
// outer frame, which may reach the display where the window itself does not.
TEST(LayoutCandidates, AGroupReachingTheDisplayIsReadThoughItsWindowLiesBeside) {
    LayoutWorld w;
    w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1280, 800), 2)});
    w.loop.runUntilIdle();
    const uint32_t member = w.addWindow("Tabs", Rect(1480, 128, 600, 400));
    const int32_t pid = w.desktop.window(member)->pid;
    const Rect outer(1400, 100, 680, 428);  // a bar down the left side, reaching back over the first display
    w.layouts().tabGroups.groupOfWindow =
        [&](const WindowManager::WindowIdentifier& id) -> std::optional<LayoutManager::TabGroupHooks::Group> {
        if (id.pid != pid) return std::nullopt;
        return LayoutManager::TabGroupHooks::Group{Uuid::random(), WindowManager::WindowIdentifier{pid, member}, outer};
    };
    const auto candidates = w.layouts().collectWindows(kVisible);
    ASSERT_EQ(idsOf(candidates), (std::vector<uint32_t>{member}));
    EXPECT_EQ(candidates[0].frame, outer);

    w.layouts().tabGroups.groupOfWindow = nullptr;
    w.desktop.resetAXRecords();
    EXPECT_TRUE(w.layouts().collectWindows(kVisible).empty());
    EXPECT_EQ(w.desktop.axCounts().total(), 0) << "a window beside the display is not read";
}

TEST(LayoutCandidates, TheScreenOfAFrameHasTheLargestShareOfIt) {
    LayoutWorld w;
    // Two equal displays side by side, and a third one above the first.
    w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1000, 800), 1), sim::makeScreen(Rect(1000, 0, 1000, 800), 2),
                          sim::makeScreen(Rect(0, 800, 1000, 600), 3)});
    w.loop.runUntilIdle();
    LayoutManager& m = w.layouts();
    struct Case {
        Rect frame;
        size_t screen;
    };
    for (const Case& c : {Case{Rect(100, 100, 400, 300), 0}, Case{Rect(900, 100, 400, 300), 1},
                          Case{Rect(800, 100, 400, 300), 0} /* a tie goes to the first */,
                          Case{Rect(100, -500, 300, 300), 2} /* above the primary: negative y */,
                          Case{Rect(5000, 5000, 100, 100), 0} /* on no display */}) {
        EXPECT_EQ(m.screenForAXFrame(c.frame), w.screen(c.screen)) << describe(c.frame);
    }
    w.desktop.setScreens({});
    w.loop.runUntilIdle();
    EXPECT_EQ(m.screenForAXFrame(Rect(0, 0, 10, 10)), nullptr);
}

TEST(LayoutCandidates, VisibleFramesOfDisplaysLeftOfAndAboveThePrimaryHaveNegativeCoordinates) {
    LayoutWorld w;
    w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(-1280, 900, 1280, 800), 2)});
    w.loop.runUntilIdle();
    EXPECT_EQ(w.layouts().visibleFrameOf(*w.screen(1)), Rect(-1280, -800 + 25, 1280, 775));
}

}  // namespace
}  // namespace qv
