// The visible standard windows, the window server's lists, screen descriptors and the coordinate and
// screen helpers.

#include <algorithm>
#include <functional>

#include "windows/visible_windows.h"
#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

// Tests build windows and screens on a simulated desktop, ask the window manager for standard
// windows, frame lists, descriptors or screens, and compare the answers with what the simulation
// itself reports. Listings come back as accessibility elements, so the fixture translates them to
// window numbers and sorts those, which leaves order to the test that is about order. Several
// tests also count accessibility calls: they reset the records just before a listing, so that
// set-up traffic does not enter the counts. Changes to the desktop are generally followed by
// running the loop until idle, because the manager has to take them in before it is asked.
class WindowListsTest : public WindowManagerTest {
protected:
    // One screen is the starting layout. Tests that need several displays, or none, replace it
    // with setScreens, and the coordinate test relies on this screen being 900 pt high.
    void SetUp() override {
        WindowManagerTest::SetUp();
        useOneScreen();
    }

    // Finds the number of a listed window by looking up its element among the simulated windows,
    // checking process and frame on the way. An element the desktop does not know adds no number,
    // so it would show up as a missing entry rather than as an error here.
    std::vector<uint32_t> standardNumbers(AXElement exclude, std::optional<Rect> bounds = std::nullopt) {
        std::vector<uint32_t> out;
        for (const auto& w : manager().standardWindows(exclude, bounds)) {
            for (const auto& state : desktop.describeWindows())
                if (state.element == w.element) {
                    out.push_back(state.number);
                    EXPECT_EQ(w.pid, state.pid);
                    EXPECT_EQ(w.frame, state.frame);
                }
        }
        // Sorted so that callers can compare with numbers in ascending order, whichever
        // application the listing visited first.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The system-wide element is not a window, so passing it as the exclusion leaves out nothing.
    std::vector<uint32_t> all() { return standardNumbers(desktop.accessibility().systemWide()); }
};

// One change made to an otherwise ordinary window, and whether the window is still listed
// afterwards. A null change leaves the window as it was added.
struct ExclusionCase {
    const char* name;
    std::function<void(sim::SimDesktop&, uint32_t window, int32_t pid)> change;
    bool listed;
};

TEST_F(WindowListsTest, StandardWindowsAreTheShownStandardWindowsOfRegularApplications) {
    // Each entry alters one condition of the same window, so a failing entry points at the
    // condition responsible. The entries expecting true matter as much as the others: they fix
    // what must not drop a window, such as a minimized state that cannot be read.
    const ExclusionCase cases[] = {
        {"a plain window", nullptr, true},
        {"minimized", [](sim::SimDesktop& d, uint32_t w, int32_t) { d.setMinimized(w, true); }, false},
        {"another Space", [](sim::SimDesktop& d, uint32_t w, int32_t) { d.moveWindowToSpace(w, 2); }, false},
        {"a dialog",
         [](sim::SimDesktop& d, uint32_t w, int32_t) {
             // The read succeeds and returns a different subrole, unlike the later entry where the
             // attribute is missing. Both end with the window not listed.
             d.windowFaults(w).reads[ax::kSubrole] = {ax::kSuccess, AXValue(std::string(ax::kSubroleDialog))};
         },
         false},
        {"a floating panel",
         [](sim::SimDesktop& d, uint32_t w, int32_t) {
             d.windowFaults(w).reads[ax::kSubrole] = {ax::kSuccess, AXValue(std::string(ax::kSubroleFloatingWindow))};
         },
         false},
        {"an unreadable subrole (the strict test)",
         [](sim::SimDesktop& d, uint32_t w, int32_t) { d.windowFaults(w).missing.insert(ax::kSubrole); }, false},
        {"an unreadable size",
         [](sim::SimDesktop& d, uint32_t w, int32_t) { d.windowFaults(w).missing.insert(ax::kSize); }, false},
        {"a minimized state that cannot be read",
         [](sim::SimDesktop& d, uint32_t w, int32_t) { d.windowFaults(w).missing.insert(ax::kMinimized); }, true},
        {"a hidden application", [](sim::SimDesktop& d, uint32_t, int32_t pid) { d.hideApp(pid); }, false},
        {"window list unreadable for the application",
         [](sim::SimDesktop& d, uint32_t, int32_t pid) {
             // The failure belongs to the application and not to a window: without its window list
             // there are no elements to examine, so the application contributes nothing.
             d.appFaults(pid).reads[ax::kWindows] = {ax::kFailure, std::nullopt};
         },
         false},
        {"the window server shifted by 10 pt",
         [](sim::SimDesktop& d, uint32_t, int32_t) {
             // The filter changes only what the window server reports; the accessibility frame
             // stays (100, 100, 800, 600). The server then says (110, 90, 810, 590), so all four
             // values are off by exactly 10, which is still taken as the same window.
             d.setWindowListFilter([](std::vector<WindowInfo>& list) {
                 for (auto& i : list)
                     if (i.bounds)
                         *i.bounds = Rect(i.bounds->origin.x + 10, i.bounds->origin.y - 10, i.bounds->size.width + 10,
                                          i.bounds->size.height - 10);
             });
         },
         true},
        {"the window server shifted by 10.5 pt on one value",
         [](sim::SimDesktop& d, uint32_t, int32_t) {
             // Here a single value leaves the tolerance: the height becomes 610.5 against 600. One
             // value more than 10 pt off is enough to break the match, even with the other three
             // equal.
             d.setWindowListFilter([](std::vector<WindowInfo>& list) {
                 for (auto& i : list)
                     if (i.bounds) i.bounds->size.height += 10.5;
             });
         },
         false},
        {"the window server lists another owner",
         [](sim::SimDesktop& d, uint32_t, int32_t) {
             // The bounds still agree exactly, but the entry belongs to process 4242 and not to
             // the window's own application. A matching frame under another owner does not make
             // the window count as shown.
             d.setWindowListFilter([](std::vector<WindowInfo>& list) {
                 for (auto& i : list) i.ownerPID = 4242;
             });
         },
         false},
        // Nothing on screen (an empty Space, or no window list at all): no window counts as shown.
        {"no window list", [](sim::SimDesktop& d, uint32_t, int32_t) { d.setWindowListAvailable(false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults, the filter and the list's availability outlive the windows, so they are put back
        // one by one before the next window is added. Without this a case would inherit the
        // changes of the case before it.
        clearDesktop();
        desktop.clearFaults();
        desktop.setWindowListFilter(nullptr);
        desktop.setWindowListAvailable(true);
        int32_t pid = 0;
        const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Doc", "com.example.editor", &pid);
        // The check is needed because calling an empty std::function throws, and the plain window
        // has no change.
        if (c.change) c.change(desktop, w, pid);
        // Lets the change reach the manager before the listing; otherwise a case such as hiding
        // the application could be judged on its earlier state.
        loop.runUntilIdle();
        EXPECT_EQ(all(), c.listed ? std::vector<uint32_t>{w} : std::vector<uint32_t>{});
    }
}

TEST_F(WindowListsTest, AccessoryApplicationsAreNotListed) {
    // Its window is an ordinary default one, so the activation policy is what sets it apart. The
    // regular window added next shows that the listing works and is not merely empty.
    sim::AppSpec accessory;
    accessory.bundleIdentifier = "com.example.helper";
    accessory.activationPolicy = ActivationPolicy::accessory;
    accessory.windows.push_back(sim::WindowSpec{});
    desktop.addApp(accessory);
    const uint32_t regular = addWindow(Rect(200, 200, 400, 300));
    EXPECT_EQ(all(), std::vector<uint32_t>{regular});
}

TEST_F(WindowListsTest, ExcludingAndBoundingTheList) {
    // The two windows are placed corner to corner with a gap: A covers x 100 to 500 and y 100 to
    // 400, B covers x 900 to 1300 and y 500 to 800. The rectangles below are chosen against these
    // edges.
    const uint32_t a = addWindow(Rect(100, 100, 400, 300), "A", "com.example.a");
    const uint32_t b = addWindow(Rect(900, 500, 400, 300), "B", "com.example.b");
    EXPECT_EQ(all(), (std::vector<uint32_t>{std::min(a, b), std::max(a, b)}));
    EXPECT_EQ(standardNumbers(desktop.windowElement(a)), std::vector<uint32_t>{b});
    // Only windows intersecting the rectangle; touching does not count.
    EXPECT_EQ(standardNumbers(desktop.accessibility().systemWide(), Rect(0, 25, 700, 400)), std::vector<uint32_t>{a});
    // This rectangle spans x 500 to 900 and y 400 to 500, so it meets A at its lower right corner
    // and B at its upper left corner. Sharing a point has no area, and neither window is listed.
    EXPECT_EQ(standardNumbers(desktop.accessibility().systemWide(), Rect(500, 400, 400, 100)), std::vector<uint32_t>{});
}

TEST_F(WindowListsTest, WithoutIdentityTheSameElementIsStillExcluded) {
    const uint32_t a = addWindow(Rect(100, 100, 400, 300), "A", "com.example.a");
    const uint32_t b = addWindow(Rect(900, 500, 400, 300), "B", "com.example.b");
    // With the lookup absent there are no window numbers to compare, so the exclusion has to rest
    // on the elements being equal.
    desktop.setWindowNumberLookup(sim::WindowNumberLookup::absent);
    EXPECT_EQ(standardNumbers(desktop.windowElement(a)), std::vector<uint32_t>{b});
}

// The window server's list is taken first: an application with nothing shown near the bounds is not
// asked for its windows, a window it shows elsewhere costs only its number (once), and the windows that
// remain are read in the usual order.
TEST_F(WindowListsTest, TheWindowServerDecidesWhatIsRead) {
    // The second display begins at x = 1440, so the windows at x = 1600 lie wholly outside the
    // bounds used below, while the one at x = 100 lies inside.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    sim::AppSpec both;
    both.bundleIdentifier = "com.example.both";
    sim::WindowSpec here, there, minimized;
    here.frame = Rect(100, 100, 400, 300);
    there.frame = Rect(1600, 100, 400, 300);
    minimized.frame = Rect(200, 200, 400, 300);
    minimized.minimized = true;
    both.windows = {here, there, minimized};
    const int32_t bothPid = desktop.addApp(both);
    sim::AppSpec elsewhere;
    elsewhere.bundleIdentifier = "com.example.elsewhere";
    // Both windows of this application are on the second display. It exists to prove that an
    // application without a shown window in the bounds costs no accessibility call.
    elsewhere.windows = {there, there};
    desktop.addApp(elsewhere);
    loop.runUntilIdle();
    // The window numbers are expected in the order of the specification, so the front one belongs
    // to the window on the first display.
    const uint32_t shownHere = desktop.windowsOf(bothPid).front();
    const Rect firstDisplay(0, 25, 1440, 875);

    // Adding applications and running the loop make calls of their own. The counts below describe
    // one listing because the records are emptied here.
    desktop.resetAXRecords();
    EXPECT_EQ(standardNumbers(desktop.accessibility().systemWide(), firstDisplay), std::vector<uint32_t>{shownHere});
    const sim::AXCallCounts first = desktop.axCounts();
    EXPECT_EQ(first.reads.at(ax::kWindows), 1) << "the application with nothing on the first display is not asked";
    // The application's list also holds the window on the second display and the minimized one.
    // Their numbers must be asked before they can be ruled out, but nothing more is read from
    // them.
    EXPECT_EQ(first.windowNumberQueries, 3) << "each window of the asked application, once";
    EXPECT_EQ(first.multipleReads, 1) << "the window's subrole and frame in one round trip";
    EXPECT_EQ(first.batchedReads.at(ax::kSubrole), 1);
    EXPECT_EQ(first.batchedReads.at(ax::kPosition), 1);
    EXPECT_EQ(first.batchedReads.at(ax::kSize), 1);
    EXPECT_TRUE(first.reads.empty() || (first.reads.size() == 1 && first.reads.count(ax::kWindows)))
        << "nothing read alone but the application's window list";
    EXPECT_EQ(first.batchedReads.count(ax::kMinimized), 0u) << "a window the window server shows is not minimized";

    desktop.resetAXRecords();
    EXPECT_EQ(standardNumbers(desktop.accessibility().systemWide(), firstDisplay), std::vector<uint32_t>{shownHere});
    // The second identical listing finds all three numbers already known, which leaves the three
    // calls counted in the next check.
    EXPECT_EQ(desktop.axCounts().windowNumberQueries, 0) << "numbers are remembered per element";
    EXPECT_EQ(desktop.axCounts().total(), 1 + 1 + 1) << "the exclusion's identity, the list, one batched read";

    // Frames from the window server: the same windows, without the position and size reads.
    desktop.resetAXRecords();
    // The caller chooses the source of the frames. Taking them from the window server leaves the
    // subrole as the one attribute to read, so it is read singly and not in a batch.
    const auto listed = manager().access().standardWindows(desktop.accessibility().systemWide(), firstDisplay,
                                                           WindowAccess::FrameSource::windowList);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].element, desktop.windowElement(shownHere));
    EXPECT_EQ(listed[0].frame, here.frame);
    EXPECT_EQ(listed[0].number, shownHere);
    EXPECT_EQ(desktop.axCounts().reads.count(ax::kPosition), 0u);
    EXPECT_EQ(desktop.axCounts().reads.count(ax::kSize), 0u);
    EXPECT_EQ(desktop.axCounts().batchedReads.count(ax::kPosition), 0u);
    EXPECT_EQ(desktop.axCounts().reads.at(ax::kSubrole), 1);

    // A window that got a new element is identified afresh.
    const AXElement old = desktop.windowElement(shownHere);
    // Numbers are remembered by element, so a replaced element has no entry even though the window
    // and its number are the same. The other two windows keep their elements, which is why a
    // single query is expected.
    desktop.replaceWindowElement(shownHere);
    loop.runUntilIdle();
    ASSERT_NE(desktop.windowElement(shownHere), old);
    desktop.resetAXRecords();
    EXPECT_EQ(standardNumbers(desktop.accessibility().systemWide(), firstDisplay), std::vector<uint32_t>{shownHere});
    EXPECT_EQ(desktop.axCounts().windowNumberQueries, 1);
}

// Entries of the window server's list without a number leave their application's windows to the
// comparison of frames.
TEST_F(WindowListsTest, EntriesWithoutANumberAreMatchedByFrame) {
    const uint32_t a = addWindow(Rect(100, 100, 400, 300), "A", "com.example.a");
    const uint32_t b = addWindow(Rect(900, 500, 400, 300), "B", "com.example.b");
    desktop.setWindowListFilter([](std::vector<WindowInfo>& list) {
        // Owner and bounds stay in place, so an entry can still be matched to a window of its
        // application by comparing frames.
        for (auto& i : list) i.number.reset();
    });
    EXPECT_EQ(all(), (std::vector<uint32_t>{std::min(a, b), std::max(a, b)}));
    EXPECT_EQ(standardNumbers(desktop.windowElement(a)), std::vector<uint32_t>{b});
    // Without a number each window of a shown application is read in full, its minimized state included;
    // the application with nothing shown is not asked.
    desktop.setMinimized(b, true);
    loop.runUntilIdle();
    desktop.resetAXRecords();
    EXPECT_EQ(all(), std::vector<uint32_t>{a});
    EXPECT_EQ(desktop.axCounts().reads.at(ax::kWindows), 1);
    EXPECT_EQ(desktop.axCounts().multipleReads, 1) << "subrole, frame and minimized state in one round trip";
    EXPECT_EQ(desktop.axCounts().batchedReads.at(ax::kMinimized), 1);
}

// Listing the windows that hold a rectangle whole: the window server's list leaves out the windows that
// do not before any of them is read, with or without numbers to go by.
TEST_F(WindowListsTest, ListingTheWindowsThatHoldARectangle) {
    // Against the rectangle tested below, x 150 to 450 and y 150 to 350: the first window spans x
    // 100 to 500 and y 100 to 400, the second x 80 to 530 and y 90 to 420, so both hold it. The
    // third starts at x = 300 and cuts through it; the fourth is clear of it.
    const uint32_t same = addWindow(Rect(100, 100, 400, 300), "A", "com.example.a");
    const uint32_t larger = addWindow(Rect(80, 90, 450, 330), "B", "com.example.b");
    const uint32_t beside = addWindow(Rect(300, 100, 400, 300), "C", "com.example.c");  // meets it only
    const uint32_t far = addWindow(Rect(900, 500, 400, 300), "D", "com.example.d");
    (void)beside;
    (void)far;
    const Rect core(150, 150, 300, 200);
    const AXElement none = desktop.accessibility().systemWide();
    const auto numbers = [&](const std::vector<StandardWindow>& listed) {
        std::vector<uint32_t> out;
        for (const auto& w : listed)
            for (const auto& state : desktop.describeWindows())
                if (state.element == w.element) out.push_back(state.number);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<uint32_t> holders{std::min(same, larger), std::max(same, larger)};
    // With the numbers known beforehand, the counts that follow show the cost of the listing
    // alone.
    all();  // every number learned once
    desktop.resetAXRecords();
    EXPECT_EQ(numbers(manager().access().standardWindowsHolding(none, core)), holders);
    EXPECT_EQ(desktop.axCounts().reads.at(ax::kWindows), 2) << "the applications of the other two are not asked";
    EXPECT_EQ(desktop.axCounts().multipleReads, 2);
    EXPECT_EQ(desktop.axCounts().batchedReads.at(ax::kSubrole), 2);
    // The exclusion applies here too: the first window holds the rectangle but is the one left
    // out.
    EXPECT_EQ(numbers(manager().access().standardWindowsHolding(desktop.windowElement(same), core)),
              std::vector<uint32_t>{larger});

    // Without numbers each frame read is held to the rectangle itself.
    desktop.setWindowListFilter([](std::vector<WindowInfo>& list) {
        for (auto& i : list) i.number.reset();
    });
    EXPECT_EQ(numbers(manager().access().standardWindowsHolding(none, core)), holders);
}

// Windows gathered by several listings go back to the order of one: by application, then by the
// application's own list.
TEST_F(WindowListsTest, GatheredWindowsTakeTheOrderOfOneListing) {
    sim::AppSpec first, second;
    first.bundleIdentifier = "com.example.first";
    second.bundleIdentifier = "com.example.second";
    // The x values are deliberately out of order, so a sort by position would not reproduce the
    // list order. The second application's windows lie 20 pt further right and lower down,
    // interleaving the two applications by x.
    for (const double x : {100.0, 800.0, 200.0}) {
        sim::WindowSpec w;
        w.frame = Rect(x, 100, 300, 300);
        first.windows.push_back(w);
        w.frame = Rect(x + 20, 450, 300, 300);
        second.windows.push_back(w);
    }
    desktop.addApp(first);
    desktop.addApp(second);
    loop.runUntilIdle();
    const AXElement none = desktop.accessibility().systemWide();
    const auto one = manager().access().standardWindows(none);
    ASSERT_EQ(one.size(), 6u);
    // The dividing line at x = 700 crosses no window: those on the left end at 520 or before,
    // those on the right start at 800 or after. The two listings therefore give 2 and 4 windows
    // with no duplicates.
    auto gathered = manager().access().standardWindows(none, Rect(700, 0, 740, 900));
    const auto left = manager().access().standardWindows(none, Rect(0, 0, 700, 900));
    // The left half is appended backwards and after the right half, so the gathered list starts
    // out clearly different from the single listing.
    gathered.insert(gathered.end(), left.rbegin(), left.rend());
    ASSERT_EQ(gathered.size(), 6u);
    manager().access().sortInListOrder(gathered);
    for (size_t i = 0; i < one.size(); ++i) EXPECT_EQ(gathered[i].element, one[i].element) << i;
}

// The parts of an area beyond the listed displays: what a listing would still have to look at.
TEST_F(WindowListsTest, TheUnlistedPartsOfAnArea) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    VisibleWindows known(manager().access());
    known.reset();
    // Reaches past the first display on three sides: it spans x -24 to 1488 and y 1 to 924, while
    // the display spans x 0 to 1440 and y 0 to 900.
    const Rect area(-24, 1, 1512, 923);
    const auto total = [](const std::vector<Rect>& parts) {
        double sum = 0;
        for (const Rect& p : parts) sum += p.width() * p.height();
        return sum;
    };
    EXPECT_EQ(known.unlistedParts(area), std::vector<Rect>{area}) << "nothing listed yet";

    // A rectangle of one point is enough: covering any part of a display lists the windows of that
    // whole display, as the parts below show.
    known.cover(Rect(10, 10, 1, 1));  // the first display
    const auto parts = known.unlistedParts(area);
    // Left of it, right of it (on the second display), below it: the area less the display, no overlaps.
    EXPECT_EQ(parts, (std::vector<Rect>{Rect(-24, 1, 24, 923), Rect(1440, 1, 48, 923), Rect(0, 900, 1440, 24)}));
    // The sum guards against overlaps and gaps: 22152 + 44304 + 34560 = 101016, which equals
    // 1395576 less the 1440 by 899 overlap. The overlap is 899 high because the area starts at y =
    // 1.
    EXPECT_DOUBLE_EQ(total(parts), area.width() * area.height() - 1440.0 * 899);

    // The strip to the right, x 1440 to 1488, now lies on a listed display down to y = 900, so
    // just its last 24 pt remain.
    known.cover(Rect(1500, 10, 1, 1));  // and the second
    EXPECT_EQ(known.unlistedParts(area),
              (std::vector<Rect>{Rect(-24, 1, 24, 923), Rect(1440, 900, 48, 24), Rect(0, 900, 1440, 24)}));
    EXPECT_TRUE(known.unlistedParts(Rect(100, 100, 200, 200)).empty());
}

TEST_F(WindowListsTest, TheWindowServerReaders) {
    int32_t pid = 0;
    addWindow(Rect(100, 100, 800, 600), "Doc", "com.example.editor", &pid);
    // Each extra entry fails a different condition, so the three readers can be told apart by
    // which entries they keep.
    WindowInfo dock;
    dock.ownerPID = 77;
    dock.layer = 20;
    dock.bounds = Rect(0, 850, 1440, 50);
    WindowInfo menuItem;  // no owner, no layer
    menuItem.bounds = Rect(1300, 0, 30, 25);
    WindowInfo flat;
    flat.ownerPID = 78;
    flat.layer = 0;
    flat.bounds = Rect(10, 10, 200, 0);
    WindowInfo small;
    small.ownerPID = 79;
    small.layer = 0;
    small.bounds = Rect(10, 10, 50, 80);
    WindowInfo noBounds;
    noBounds.ownerPID = 80;
    noBounds.layer = 0;
    desktop.setSystemWindows({dock, menuItem, flat, small, noBounds});

    // Needs an owner, layer 0 and a frame with area. The 50 by 80 window passes; the Dock entry
    // fails on its layer, the menu item on its missing owner and layer, and the flat one on its
    // height of 0.
    EXPECT_EQ(manager().access().onScreenAppWindows(),
              (std::vector<WindowManager::OwnedFrame>{{79, Rect(10, 10, 50, 80)}, {pid, Rect(100, 100, 800, 600)}}));
    // Stricter than the reader above: the 50 by 80 window is dropped as well.
    EXPECT_EQ(manager().access().previewWindowFrames(),
              (std::vector<WindowManager::OwnedFrame>{{pid, Rect(100, 100, 800, 600)}}));
    // Owner and layer do not matter here, so the Dock and the menu item are kept. Entries without
    // bounds or without height are still left out, and the order is that of the window server's
    // list.
    EXPECT_EQ(manager().access().onScreenWindowList(),
              (std::vector<Rect>{Rect(0, 850, 1440, 50), Rect(1300, 0, 30, 25), Rect(10, 10, 50, 80),
                                 Rect(100, 100, 800, 600)}));
    // An unavailable list gives empty results and not a failure, so callers see the same as with
    // nothing on screen.
    desktop.setWindowListAvailable(false);
    EXPECT_TRUE(manager().access().onScreenAppWindows().empty());
    EXPECT_TRUE(manager().access().onScreenWindowList().empty());
}

// ----- screen descriptors and coordinates

TEST_F(WindowListsTest, TheScreenDescriptorIsTheDisplayNumberAndTheVisibleFrameInAccessibilityCoordinates) {
    // Screen frames have y growing upwards from the first screen's lower edge. The second screen
    // starts 200 pt below that edge and has no Dock.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 7, 60), screenAt(Rect(1440, -200, 1920, 1080), 9, 0)});
    loop.runUntilIdle();
    const auto screens = desktop.screens().screens();
    const auto first = manager().access().screenDescriptor(screens[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 7u);
    // The height is 900 less 25 for the menu bar and 60 for the Dock, which gives 815.
    EXPECT_EQ(first->visibleFrame, Rect(0, 25, 1440, 815));  // menu bar above, Dock below
    const auto second = manager().access().screenDescriptor(screens[1]);
    ASSERT_TRUE(second);
    // The second screen's top is at -200 + 1080 = 880, which is 900 - 880 = 20 in accessibility
    // coordinates. Its own menu bar adds 25, giving y = 45 and a height of 1080 - 25 = 1055.
    EXPECT_EQ(second->visibleFrame, Rect(1440, 45, 1920, 1055));

    // Works on a copy because the shared screen is constant. Without a display number there is
    // nothing to identify the screen by, so no descriptor is made; a null screen gives the same
    // result.
    Screen anonymous = *screens[0];
    anonymous.displayNumber.reset();
    EXPECT_FALSE(manager().access().screenDescriptor(std::make_shared<const Screen>(anonymous)));
    EXPECT_FALSE(manager().access().screenDescriptor(nullptr));
}

TEST_F(WindowListsTest, ConversionsGoThroughTheFirstScreen) {
    // The conversion flips y about the first screen's height and moves the origin to the opposite
    // edge: 900 - 50 - 600 = 250. The same formula leads back: 900 - 250 - 600 = 50.
    EXPECT_EQ(manager().access().screenRect(AXRect(Rect(100, 50, 800, 600))), ScreenRect(Rect(100, 250, 800, 600)));
    EXPECT_EQ(manager().access().accessibilityRect(ScreenRect(Rect(100, 250, 800, 600))),
              AXRect(Rect(100, 50, 800, 600)));
    // With no screen the height counts as 0 and the flip still happens: 0 - 50 - 600 = -650, and 0
    // - 250 - 600 = -850. Looking up a screen, in contrast, gives null, so callers must be ready
    // for that.
    desktop.setScreens({});
    loop.runUntilIdle();
    EXPECT_EQ(manager().access().screenRect(AXRect(Rect(100, 50, 800, 600))), ScreenRect(Rect(100, -650, 800, 600)));
    EXPECT_EQ(manager().access().accessibilityRect(ScreenRect(Rect(100, 250, 800, 600))),
              AXRect(Rect(100, -850, 800, 600)));
    EXPECT_EQ(manager().screenForWindow(Rect(0, 0, 10, 10), {0, 0}), nullptr);
    EXPECT_EQ(manager().screenAtPoint({0, 0}), nullptr);
}

// The fallback point counts when the frame overlaps no display; otherwise the overlap decides,
// whatever the point says.
struct FrameScreenCase {
    const char* name;
    Rect frame;  // accessibility coordinates
    Point fallback;
    uint32_t display;
};

TEST_F(WindowListsTest, TheScreenOfAFrameHasTheLargestOverlap) {
    // Display 1 at the origin, display 2 to its right, display 3 far above display 1.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2),
                        screenAt(Rect(0, 2000, 1440, 900), 3)});
    loop.runUntilIdle();
    // At x = 1300 a frame 400 wide has 140 pt on display 1 and 260 on display 2. At x = 1240 it
    // has 200 on each, and display 1 wins although the fallback lies on display 2. Display 3 spans
    // y -2000 to -1100 in accessibility coordinates, so the frame at y = -1900 is inside it.
    const FrameScreenCase cases[] = {
        {"inside display 2", Rect(1500, 100, 400, 300), {0, 0}, 2},
        {"more on display 2", Rect(1300, 100, 400, 300), {0, 0}, 2},
        {"an even split goes to the earlier display", Rect(1240, 100, 400, 300), {2000, 100}, 1},
        {"merely touching does not count", Rect(1440, 100, 400, 300), {0, 0}, 2},
        {"outside every display: the display with the point", Rect(5000, 5000, 10, 10), {1500, 10}, 2},
        {"outside every display and point: the first display", Rect(5000, 5000, 10, 10), {9000, 9000}, 1},
        {"display 3 above", Rect(100, -1900, 400, 300), {0, 0}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRef s = manager().screenForWindow(c.frame, c.fallback);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->displayNumber, c.display);
    }
}

// Unlike the frame cases there is no fallback, since a point outside every display goes to the
// nearest one.
struct PointScreenCase {
    const char* name;
    Point point;  // accessibility coordinates
    uint32_t display;
};

TEST_F(WindowListsTest, TheScreenAtAPointContainsItOrIsTheNearest) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2),
                        screenAt(Rect(3000, 0, 1000, 900), 3)});
    loop.runUntilIdle();
    // Display 2 ends at x = 2880 and display 3 starts at 3000. The point at 2990 is 110 from one
    // and 10 from the other; the point at 2890 is 10 and 110 away. A right edge is outside its
    // display, so x = 1440 belongs to display 2.
    const PointScreenCase cases[] = {
        {"inside display 2", {2000, 400}, 2},
        {"on display 1's right edge: display 2 contains it", {1440, 400}, 2},
        // The top row in accessibility terms is the screen's maximum y: outside, at distance 0.
        {"on the top row of display 1", {400, 0}, 1},
        {"in the gap between 2 and 3, nearer to 3", {2990, 400}, 3},
        {"in the gap between 2 and 3, nearer to 2", {2890, 400}, 2},
        {"far below everything: the first display at the least distance", {700, 5000}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRef s = manager().screenAtPoint(c.point);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->displayNumber, c.display);
    }
    // With a single screen distance no longer matters: even a remote point gets that screen, and
    // null is left for the case of no screens.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 5)});
    loop.runUntilIdle();
    EXPECT_EQ(manager().screenAtPoint({-5000, -5000})->displayNumber, 5u);
}

}  // namespace
}  // namespace qv::testing
