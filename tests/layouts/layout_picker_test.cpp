// The layout picker: its ring geometry and hit tests, keyboard selection, opening and closing with the
// monitors, the preview it shows, and the slot glyph's geometry its items share.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "layout_test_support.h"
#include "layouts/layout_picker_manager.h"
#include "layouts/slot_glyph.h"
#include "platform/sim/sim_services.h"
#include "settings/app_settings.h"

namespace qv {
namespace {

using testing::LayoutWorld;
using Direction = PickerArrowDirection;

// A simulated desktop with the picker manager wired to it, so a test drives the picker through
// pointer and key events and reads back what it reported. The picker is declared after the
// settings, panels and appearance it is given, so it is destroyed before them; keep that order
// when adding members.
class PickerWorld : public LayoutWorld {
public:
    explicit PickerWorld(int osMajor = 15) {
        // The version decides which ring variant the tests get: 26 gives the glass one and 15 the
        // classic one, unless transparency is reduced. It is set before the picker is built and
        // opened.
        appearance.setOsMajorVersion(osMajor);
        desktop.registerOwnWindowSource(panels.ownWindowEntrySource());
        picker = std::make_unique<LayoutPickerManager>(LayoutPickerManager::Services{
            settings, store, layouts(), desktop.screens(), loop, &panels, &desktop.appEventMonitors(),
            &desktop.workspaceNotifications(), &desktop.workspace(), std::string("com.quorvane.app"), &appearance});
        // Choices are appended rather than overwritten, so a test can tell one report from two.
        // The ring pointer is checked first because it stays null until a ring has been made.
        picker->onLayoutSelected = [this](const LayoutReference& r) {
            selected.push_back(r);
            // The panels are still up while the choice is reported.
            panelsUpWhenSelected = picker->pickerPanel() && picker->pickerPanel()->window().isVisible();
        };
        // Counts closings of either kind: a commit raises it as well as a cancel, so a count of 1
        // alone does not say that nothing was chosen.
        picker->onDismissed = [this] { ++dismissals; };
    }
    void favourites(std::vector<FavoriteLayoutRef> list) { settings.setUnifiedFavorites(std::move(list)); }
    // This is a toggle, so a second call while the ring is up closes it instead of moving it. The
    // point is in accessibility coordinates, y downwards from the top of the primary display.
    void openAt(Point p) { picker->toggle(p, screen(), false); }
    // Draining the loop after the key lets work queued by the handler finish before the test looks
    // at the picker.
    void key(uint16_t code, uint64_t flags = 0) {
        desktop.pressKey(code, flags);
        loop.runUntilIdle();
    }
    // The ring's panel frame in accessibility coordinates.
    Rect ringFrame() {
        const Rect f = picker->pickerPanel()->window().frame();
        // Flips the y-up window frame against a display height of 900. A ring whose frame runs
        // from y 290 to 610 starts 900 − 610 = 290 below the top.
        return Rect(f.minX(), 900 - f.maxY(), f.width(), f.height());
    }
    // A mouse event at a point of the ring, given in the ring's own coordinates (y upwards).
    void mouseOnRing(EventType type, Point ringPoint) {
        const Rect r = ringFrame();
        // Turns the ring's y-up point into a y-down one with the panel's height of 320. With the
        // ring at (540, 290), item 0's centre (160, 258) becomes (700, 352). It holds at 1x only;
        // the test on a scaled screen converts for itself.
        desktop.mouse(type, Point{r.minX() + ringPoint.x, r.minY() + 320 - ringPoint.y});
        loop.runUntilIdle();
    }

    sim::SimLoginItems loginItems;
    AppSettings settings{defaults, loginItems, store};
    sim::SimPanelFactory panels{testing::kOwnPid, &desktop.screens()};
    sim::SimAppearance appearance;
    std::unique_ptr<LayoutPickerManager> picker;
    std::vector<LayoutReference> selected;
    bool panelsUpWhenSelected = false;
    int dismissals = 0;
};

// The first layouts in the order of allWindowLayouts(), so favourite i can be compared with
// allWindowLayouts()[i]. The count must not exceed that list's size, as the index is not checked.
std::vector<FavoriteLayoutRef> builtins(size_t count) {
    std::vector<FavoriteLayoutRef> out;
    for (size_t i = 0; i < count; ++i) out.push_back(FavoriteLayoutRef::builtin(allWindowLayouts()[i]));
    return out;
}

// ---------------------------------------------------------------------------------------------- ring

TEST(PickerRing, ItemsSitOnTheCircleClockwiseFromTheTop) {
    // Item 0 is straight above the centre (160, 160) at a radius of 98, hence y = 258, whatever
    // the number of items.
    const Point one = LayoutPickerPanel::itemCenter(0, 1);
    EXPECT_NEAR(one.x, 160, 1e-9);
    EXPECT_NEAR(one.y, 258, 1e-9);
    // Angles run counter-clockwise from the right, while items go clockwise from 90°: 90 − 2 × 360
    // / 9 = 10.
    EXPECT_DOUBLE_EQ(LayoutPickerPanel::itemAngle(2, 9), 10);  // number 3: right, slightly above the centre
    EXPECT_DOUBLE_EQ(LayoutPickerPanel::itemAngle(1, 4), 0);
    // 90 − 3 × 90 is −180, which has to come back as +180; code comparing angles depends on which
    // end of the range is used.
    EXPECT_DOUBLE_EQ(LayoutPickerPanel::itemAngle(3, 4), 180);
    const Point third = LayoutPickerPanel::itemCenter(2, 9);
    EXPECT_NEAR(third.x, 160 + 98 * std::cos(10 * M_PI / 180), 1e-9);
    EXPECT_GT(third.y, 160);
}

TEST(PickerRing, TheHoverBandDependsOnTheVariant) {
    struct Case {
        int osMajor;
        double distance;
        bool hits;
    };
    // Item 0 sits at distance 98. The classic ring still accepts 50 and 140, while the glass ring
    // accepts 69 and 135 but rejects both of those, so its band is narrower at either side.
    for (const Case& c : {Case{26, 50, false}, Case{15, 50, true}, Case{15, 140, true}, Case{26, 140, false},
                          Case{26, 69, true}, Case{26, 135, true}}) {
        PickerWorld w(c.osMajor);
        w.favourites(builtins(4));
        w.openAt(Point{700, 450});
        std::vector<std::optional<int>> hovers;
        // Set after opening, since there is no panel to set it on before that. It takes the place
        // of whatever callback the panel had, so the hover ends here.
        w.picker->pickerPanel()->onItemHovered = [&](std::optional<int> i) { hovers.push_back(i); };
        // Straight up from the centre, towards item 0.
        w.picker->pickerPanel()->updateHover(Point{160, 160 + c.distance});
        // A miss is reported too, as an empty index, so one update gives exactly one call in
        // either case.
        ASSERT_EQ(hovers.size(), 1u);
        EXPECT_EQ(hovers[0], c.hits ? std::optional<int>(0) : std::nullopt) << c.osMajor << " @ " << c.distance;
    }
}

TEST(PickerRing, ClicksInTheCentreOrBetweenItemsCancel) {
    PickerWorld w;
    w.favourites(builtins(4));
    w.addWindow("Notes", Rect(100, 100, 500, 400));
    w.openAt(Point{700, 450});
    w.mouseOnRing(EventType::leftMouseDown, Point{160, 160});
    EXPECT_FALSE(w.picker->isVisible());
    EXPECT_EQ(w.dismissals, 1);

    // The earlier click closed the ring, so this toggle opens it again, which also shows that a
    // cancelled picker can be reused.
    w.openAt(Point{700, 450});
    // 130 pt from the centre at 45°: between item 0 (top) and item 1 (right).
    const double d = 130 / std::sqrt(2.0);
    // Each offset is 130 / √2 ≈ 91.9, so the click lands near (251.9, 251.9). The classic variant
    // accepts hovers at distances of 50 and 140 straight up, so distance alone does not explain
    // the miss here; the direction between two items does.
    w.mouseOnRing(EventType::leftMouseDown, Point{160 + d, 160 + d});
    EXPECT_FALSE(w.picker->isVisible());
    EXPECT_TRUE(w.selected.empty());
}

TEST(PickerRing, GlassSurfacesGrowWithTheSelectionUnlessMotionIsReduced) {
    PickerWorld w(26);
    w.favourites(builtins(3));
    w.openAt(Point{700, 450});
    LayoutPickerPanel& ring = *w.picker->pickerPanel();
    ASSERT_EQ(ring.variant(), LayoutPickerPanel::Variant::glass);
    // The glass surface measures 58 at rest. With the 3 points added on each side by the selection
    // it becomes 58 + 2 × 3 = 64, the bounds used for the animation below.
    EXPECT_EQ(ring.surfaceFrames()[1].size, (Size{58, 58}));
    w.picker->selectItem(1);
    // surfaceFrames() holds the target and jumps to it at once, while drawnSurfaceFrames() follows
    // during the animation. A negative inset enlarges the rectangle around the same centre.
    EXPECT_EQ(ring.surfaceFrames()[1], ring.baseFrames()[1].insetBy(-3, -3));
    EXPECT_TRUE(ring.isAnimating());
    // The simulated loop moves only when told to, so 0.11 s lands inside the animation on every
    // run. The bounds are strict but loose, so they do not tie the test to one easing curve.
    w.loop.advance(0.11);
    const double halfway = ring.drawnSurfaceFrames()[1].size.width;
    EXPECT_GT(halfway, 58);
    EXPECT_LT(halfway, 64);
    w.loop.advance(0.2);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(ring.drawnSurfaceFrames()[1].size, (Size{64, 64}));

    // Reduced motion takes away the animation, not the size change: without advancing the loop,
    // item 1 is already back at its base size and item 2 already grown.
    w.appearance.setReduceMotion(true);
    w.picker->selectItem(2);
    EXPECT_FALSE(ring.isAnimating());
    EXPECT_EQ(ring.drawnSurfaceFrames()[1], ring.baseFrames()[1]);
    EXPECT_EQ(ring.drawnSurfaceFrames()[2], ring.baseFrames()[2].insetBy(-3, -3));
}

TEST(PickerRing, TheClassicVariantNeverGrowsAndItsItemsDrawTheirOwnHighlight) {
    // There are two ways to the classic variant: version 26 with transparency reduced, and version
    // 15. Both must behave alike, so one loop checks them. The transparency setting has to be in
    // place before the ring opens.
    PickerWorld w(26);
    w.appearance.setReduceTransparency(true);
    PickerWorld classic(15);
    for (PickerWorld* p : {&w, &classic}) {
        p->favourites(builtins(3));
        p->openAt(Point{700, 450});
        LayoutPickerPanel& ring = *p->picker->pickerPanel();
        EXPECT_EQ(ring.variant(), LayoutPickerPanel::Variant::classic);
        p->picker->selectItem(0);
        EXPECT_FALSE(ring.grownIndex());
        EXPECT_EQ(ring.surfaceFrames()[0], ring.items()[0].frame);
        EXPECT_TRUE(ring.items()[0].drawsHighlightBackground);
        EXPECT_TRUE(ring.items()[0].isHighlighted);
        EXPECT_FALSE(ring.items()[1].isHighlighted);
    }
}

TEST(PickerRing, ThePanelStaysInsideTheVisibleFrame) {
    const Rect V(0, 0, 1440, 875);
    // The origin is the pointer less half the panel, 160, then clamped to the visible frame. (700,
    // 450) gives (540, 290); x = 1435 gives 1275, which is cut to 1440 − 320 = 1120; (5, 5) gives
    // −155 on both axes, raised to 0. In a frame 200 wide the upper bound is 200 − 320 = −120, and
    // it is applied after the lower one.
    EXPECT_EQ(LayoutPickerManager::panelOrigin(Point{700, 450}, V), (Point{540, 290}));
    EXPECT_EQ(LayoutPickerManager::panelOrigin(Point{1435, 450}, V), (Point{1120, 290}))
        << "right edge on the right edge";
    EXPECT_EQ(LayoutPickerManager::panelOrigin(Point{5, 5}, V), (Point{0, 0}));
    // Narrower than the panel: the upper bound wins.
    EXPECT_EQ(LayoutPickerManager::panelOrigin(Point{100, 100}, Rect(0, 0, 200, 875)), (Point{-120, 0}));
}

// ---------------------------------------------------------------------------------------------- selection

TEST(PickerSelection, ArrowsPickTheItemInThatDirection) {
    struct Case {
        int count;
        std::optional<int> from;
        Direction direction;
        std::optional<int> to;
    };
    // The item nearest in angle to the arrow wins, and the current one is left out while there are
    // others: up from the top item of four moves on to 1. With nine items, right picks index 2 at
    // 10°, ahead of index 1 at 50° and index 3 at −30°. A lone item stays selected.
    for (const Case& c :
         {Case{4, std::nullopt, Direction::right, 1}, Case{4, std::nullopt, Direction::down, 2},
          Case{4, std::nullopt, Direction::up, 0}, Case{4, std::nullopt, Direction::left, 3},
          Case{4, 0, Direction::up, 1} /* 1 and 3 tie at 99: the lower index */, Case{4, 1, Direction::left, 3},
          Case{1, std::nullopt, Direction::down, 0}, Case{1, 0, Direction::left, 0}, Case{9, 0, Direction::right, 2},
          Case{3, 5, Direction::up, 5} /* a selection beyond the items stays */}) {
        EXPECT_EQ(LayoutPickerManager::itemInDirection(c.count, c.from, c.direction), c.to)
            << c.count << " items from " << c.from.value_or(-1);
    }
}

TEST(PickerSelection, TabCyclesForwardAndShiftTabBackward) {
    PickerWorld w;
    w.favourites(builtins(3));
    w.openAt(Point{700, 450});
    // Returns the selection after the key, so the expectations below form one sequence, each
    // starting from the index the previous one left. The first Tab has no selection to start from
    // and takes item 0.
    const auto tab = [&](bool shift) {
        w.key(LayoutPickerManager::Keys::kTab, shift ? eventflags::kShift : 0);
        return w.picker->selectedIndex();
    };
    EXPECT_EQ(tab(false), 0);
    EXPECT_EQ(tab(false), 1);
    EXPECT_EQ(tab(true), 0);
    // Going back from the first of three items wraps to index 2, and the next Tab wraps forward to
    // 0 again.
    EXPECT_EQ(tab(true), 2);
    EXPECT_EQ(tab(false), 0);
}

TEST(PickerSelection, KeysCommitCancelOrDoNothing) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        bool open;
        std::vector<LayoutReference> selected;
    };
    using K = LayoutPickerManager::Keys;
    const auto ref = [](size_t i) { return LayoutReference::builtin(allWindowLayouts()[i]); };
    // The numbers are key codes, not digits, and do not follow digit order: 23 is the 5 key, 19
    // the 2 key and 29 the 0 key. A digit with no item leaves the ring open, while Return without
    // a selection closes it and reports nothing. With three items, right picks index 1, which lies
    // at −30°.
    for (const Case& c :
         {Case{"5 with three items", {23}, true, {}}, Case{"2", {19}, false, {ref(1)}},
          Case{"return without selection", {K::kReturn}, false, {}},
          Case{"right then enter", {K::kRightArrow, K::kKeypadEnter}, false, {ref(1)}},
          Case{"escape", {K::kDownArrow, K::kEscape}, false, {}}, Case{"0 and a keypad digit", {29, 83}, true, {}}}) {
        SCOPED_TRACE(c.name);
        PickerWorld w;
        w.favourites(builtins(3));
        // A window of another application is on the desktop, so there is somewhere for a key to go
        // if the picker did not keep it.
        w.addWindow("Notes", Rect(100, 100, 500, 400));
        w.openAt(Point{700, 450});
        // Drops what was delivered during setup and opening, so the loop at the end looks at the
        // results of these keys alone.
        w.desktop.clearDeliveries();
        for (const uint16_t k : c.keys) w.key(k);
        EXPECT_EQ(w.picker->isVisible(), c.open);
        EXPECT_EQ(w.selected, c.selected);
        // Whether the picker commits or cancels, closing reports exactly one dismissal; a picker
        // that stays open reports none.
        EXPECT_EQ(w.dismissals, c.open ? 0 : 1);
        for (const sim::Delivery& d : w.desktop.deliveries())
            EXPECT_NE(d.event.type, EventType::keyDown) << "a key meant for the picker reached an application";
    }
}

// ---------------------------------------------------------------------------------------------- opening

TEST(PickerOpening, OffersTheFirstNineUsableFavourites) {
    PickerWorld w;
    // This layout is never put into the store, so the favourite that names it below points at
    // nothing.
    const CustomLayout gone{Uuid::random(), "Gone", {Rect(0, 0, 1, 1)}, false, std::nullopt, Date{1}, Date{1}};
    const CustomLayout kept{Uuid::random(), "Kept", {Rect(0, 0, 1, 1)}, false, std::nullopt, Date{1}, Date{1}};
    w.store.add(kept);
    auto list = builtins(1);
    list.push_back(FavoriteLayoutRef::custom(gone.id));  // takes no place: the numbers after it move up
    list.push_back(FavoriteLayoutRef::custom(kept.id));
    // The first built-in layout is now in the list twice. Repeats are kept and take a number each,
    // which the expected ninth item relies on.
    for (const auto& b : builtins(9)) list.push_back(b);
    w.favourites(list);
    w.openAt(Point{700, 450});
    const auto& refs = w.picker->currentRefs();
    ASSERT_EQ(refs.size(), 9u);
    EXPECT_EQ(refs[1], LayoutReference::custom(kept.id));
    EXPECT_EQ(w.picker->pickerPanel()->items()[1].number, 2);
    // The window assignments are worked out for every offered layout at opening, one for each
    // reference and in step with them; hovering later reads from these.
    EXPECT_EQ(w.picker->cachedAssignments().size(), 9u);
    // Digit 9 reaches the ninth; nothing reaches the favourites beyond it.
    w.key(25);
    ASSERT_EQ(w.selected.size(), 1u);
    // The usable list is built-in 0, the kept layout, then built-ins 0, 1, 2 and so on. Two places
    // are taken before the second run starts, so the ninth item is index 8 − 2 = 6 of that run.
    EXPECT_EQ(w.selected[0], LayoutReference::builtin(allWindowLayouts()[6]));
}

TEST(PickerOpening, WithoutUsableFavouritesNothingIsShownOrListenedTo) {
    PickerWorld w;
    // A random identifier that the store does not hold, so the list is not empty but nothing in it
    // can be offered.
    w.favourites({FavoriteLayoutRef::custom(Uuid::random())});
    w.openAt(Point{700, 450});
    EXPECT_FALSE(w.picker->isVisible());
    EXPECT_FALSE(w.picker->monitorsInstalled());
    // No panel is created at all, rather than one being made and hidden, so callers have to expect
    // null until the first successful opening.
    EXPECT_EQ(w.picker->pickerPanel(), nullptr);
    EXPECT_EQ(w.picker->currentScreen(), nullptr);
}

TEST(PickerOpening, ToggleWhileOpenClosesWithoutCommit) {
    PickerWorld w;
    w.favourites(builtins(3));
    w.openAt(Point{700, 450});
    // With an item selected, closing by toggle has something it could commit, so the empty list of
    // choices below means something. It also brings up the preview panel that is checked at the
    // end.
    w.picker->selectItem(1);
    EXPECT_TRUE(w.picker->monitorsInstalled());
    w.openAt(Point{700, 450});
    EXPECT_FALSE(w.picker->isVisible());
    EXPECT_TRUE(w.selected.empty());
    EXPECT_EQ(w.dismissals, 1);
    EXPECT_FALSE(w.picker->monitorsInstalled());
    // Closing hides both panels but keeps the objects, so the pointers stay valid and only the
    // windows' visibility changes.
    EXPECT_FALSE(w.picker->pickerPanel()->window().isVisible());
    EXPECT_FALSE(w.picker->previewPanel()->window().isVisible());
}

TEST(PickerOpening, TheRingFadesInOverAFifthOfASecond) {
    PickerWorld w;
    w.favourites(builtins(3));
    w.openAt(Point{700, 450});
    Panel& ring = w.picker->pickerPanel()->window();
    EXPECT_TRUE(ring.isVisible());
    // The window is on screen from the first moment but fully transparent, so visibility says
    // nothing about how far the fade has got.
    EXPECT_EQ(ring.alpha(), 0);
    w.loop.advance(0.09);
    // The ring is already more than half opaque after 0.09 s and still short of full, so it is
    // quickly readable; by 0.19 s it has to be exactly 1.
    EXPECT_GT(ring.alpha(), 0.5);
    EXPECT_LT(ring.alpha(), 1);
    w.loop.advance(0.1);
    EXPECT_EQ(ring.alpha(), 1);
    EXPECT_EQ(ring.frame(), Rect(540, 290, 320, 320)) << "centred on the pointer (700, 450)";
}

// On a screen whose coordinates count the device pixels of a 2x scale, the ring is twice as large in them,
// centred on the pointer as at 1x, and a pointer over an item there hits it.
TEST(PickerOpening, OnAScaledScreenTheRingIsAsManyTimesLargerAndCentredOnThePointer) {
    PickerWorld w;
    // Set before opening, because the ring's panel is made then and takes its size from the scale:
    // 320 points become 640 units, and the origin is (700 − 320, 450 − 320).
    w.panels.setContentScale(2);
    w.favourites(builtins(4));
    w.openAt(Point{700, 450});
    Panel& ring = w.picker->pickerPanel()->window();
    EXPECT_EQ(ring.contentScale(), 2);
    EXPECT_EQ(ring.frame(), Rect(380, 130, 640, 640));
    const Point item = LayoutPickerPanel::itemCenter(1, 4);  // the ring's points, y upwards
    const Rect r = w.ringFrame();
    // mouseOnRing() would be wrong here, since each ring point now covers two screen units. Item 1
    // of four is centred at (258, 160), which gives (380 + 516, 130 + 320) = (896, 450).
    w.desktop.mouse(EventType::mouseMoved, Point{r.minX() + 2 * item.x, r.minY() + 2 * (320 - item.y)});
    w.loop.runUntilIdle();
    EXPECT_EQ(w.picker->selectedIndex(), 1);
    // Near the screen's edge it stays inside, by its size in screen units.
    w.openAt(Point{700, 450});
    // The call just before closed the open ring, so this one opens it afresh. The y of 5 counts
    // from the top of the display, so the ring is pushed down to the upper end of the visible
    // frame, not to its bottom.
    w.openAt(Point{1435, 5});
    EXPECT_EQ(w.picker->pickerPanel()->window().frame(), Rect(1440 - 640, 875 - 640, 640, 640)) << "under the menu bar";
}

// ---------------------------------------------------------------------------------------------- closing

TEST(PickerClosing, AClickOnAnItemReportsItWhileThePanelsAreStillUp) {
    PickerWorld w;
    w.favourites(builtins(4));
    w.addWindow("Notes", Rect(100, 100, 500, 400));
    w.openAt(Point{700, 450});
    // Moving over an item selects it and shows its preview; the press that follows commits it. The
    // item's centre (258, 160) comes out at (798, 450) on the desktop.
    w.mouseOnRing(EventType::mouseMoved, LayoutPickerPanel::itemCenter(1, 4));
    EXPECT_EQ(w.picker->selectedIndex(), 1);
    ASSERT_TRUE(w.picker->previewPanel());
    EXPECT_TRUE(w.picker->previewPanel()->window().isVisible());
    w.mouseOnRing(EventType::leftMouseDown, LayoutPickerPanel::itemCenter(1, 4));
    EXPECT_EQ(w.selected, (std::vector<LayoutReference>{LayoutReference::builtin(WindowLayout::twoVertical)}));
    EXPECT_TRUE(w.panelsUpWhenSelected);
    EXPECT_EQ(w.dismissals, 1);
    EXPECT_FALSE(w.picker->isVisible());
    EXPECT_FALSE(w.picker->previewPanel()->window().isVisible());
    // The offered layouts and their assignments are dropped on closing, so a later opening cannot
    // show windows as they were this time.
    EXPECT_TRUE(w.picker->currentRefs().empty());
    EXPECT_TRUE(w.picker->cachedAssignments().empty());
}

TEST(PickerClosing, AClickIntoAnotherApplicationClosesAndStillReachesIt) {
    PickerWorld w;
    w.favourites(builtins(3));
    const uint32_t notes = w.addWindow("Notes", Rect(100, 100, 300, 300));
    // The ring opened here covers x from 740 to 1060, well clear of the Notes window, so the click
    // at (200, 200) falls outside the ring and on that window.
    w.openAt(Point{900, 600});
    w.desktop.clearDeliveries();
    w.desktop.mouse(EventType::leftMouseDown, Point{200, 200});
    w.loop.runUntilIdle();
    EXPECT_FALSE(w.picker->isVisible());
    EXPECT_TRUE(w.selected.empty());
    // A click outside is watched but not held back, unlike the picker's keys: it closes the ring
    // and still goes to the window under it.
    ASSERT_FALSE(w.desktop.deliveries().empty());
    EXPECT_EQ(w.desktop.deliveries().front().windowNumber, notes);
}

TEST(PickerClosing, AnotherApplicationComingForwardClosesButTheProgramItselfDoesNot) {
    PickerWorld w;
    w.favourites(builtins(3));
    const int32_t notes = w.desktop.window(w.addWindow("Notes", Rect(100, 100, 300, 300)))->pid;
    w.openAt(Point{900, 600});
    // The four posts share one open ring, so each of the first three has to leave it open for the
    // next to mean anything. The program's own activation must be ignored, or showing the picker
    // could close it again.
    w.desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication,
                                            notice::Application{testing::kOwnPid});
    EXPECT_TRUE(w.picker->isVisible());
    w.desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication);
    EXPECT_TRUE(w.picker->isVisible()) << "no application named: ignored";
    w.desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication,
                                            notice::Action{"tileLeft"});
    EXPECT_TRUE(w.picker->isVisible()) << "something else than an application: ignored";
    w.desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication,
                                            notice::Application{notes});
    EXPECT_FALSE(w.picker->isVisible());
    EXPECT_EQ(w.dismissals, 1);
}

// On X11 the program's windows name their class, not the bundle's identifier, and icewm focuses the picker
// as it maps it: the program coming forward is still the program.
TEST(PickerClosing, TheProgramComingForwardUnderAnotherIdentifierDoesNotClose) {
    PickerWorld w;
    w.favourites(builtins(3));
    // The new picker gets an identifier that does not match the program's, so only the process id
    // can tell it apart. The fixture's callbacks belonged to the picker replaced here, so choices
    // and dismissals are not recorded in this test.
    w.picker = std::make_unique<LayoutPickerManager>(
        LayoutPickerManager::Services{w.settings, w.store, w.layouts(), w.desktop.screens(), w.loop, &w.panels,
                                      &w.desktop.appEventMonitors(), &w.desktop.workspaceNotifications(),
                                      &w.desktop.workspace(), std::string("org.example.bundle-only"), &w.appearance});
    w.openAt(Point{900, 600});
    w.desktop.workspaceNotifications().post(notifications::kWorkspaceDidActivateApplication,
                                            notice::Application{w.desktop.workspace().ownPid()});
    EXPECT_TRUE(w.picker->isVisible());
}

// ---------------------------------------------------------------------------------------------- preview

TEST(PickerPreview, ShowsTheCachedSlotsWithIconsOnThePickersScreen) {
    PickerWorld w;
    // A second display to the left of and above the primary one.
    w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(-1000, 900, 1000, 800), 2)});
    // Lets the change of displays be handled before anything opens on the second one.
    w.loop.runUntilIdle();
    w.favourites(builtins(1));  // two columns
    w.addApp("Notes", {Rect(-950, -700, 300, 300)}, 0xFFF2C94C);
    w.picker->toggle(Point{-500, -400}, w.screen(1), false);
    // Cleared after opening, since opening is when windows are read. What is counted from here on
    // belongs to the selection alone.
    w.desktop.resetAXRecords();
    w.picker->selectItem(0);
    EXPECT_EQ(w.desktop.axCounts().total(), 0) << "hovering reads no window";
    const LayoutPreviewPanel& preview = *w.picker->previewPanel();
    EXPECT_EQ(preview.window().frame(), w.screen(1)->visibleFrame);
    ASSERT_EQ(preview.slots().size(), 2u);
    // Visible frame 1000 × 775 starting at the screen's bottom: each column 500 wide, inset by 6.
    EXPECT_EQ(preview.slots()[0].frame, Rect(6, 6, 488, 763));
    // Slot frames are relative to the preview panel, not to the desktop, so the display's origin
    // of −1000 does not appear. The second column starts at 500 + 6 and is 500 − 2 × 6 = 488 wide.
    EXPECT_EQ(preview.slots()[1].frame, Rect(506, 6, 488, 763));
    ASSERT_TRUE(preview.slots()[0].icon);
    EXPECT_EQ(preview.slots()[0].icon->initial, "N");
    // The icon is centred in its slot: 6 + 488 / 2 = 250 across and 6 + 763 / 2 = 387.5 up, less
    // half of its 48 points on each axis.
    EXPECT_EQ(preview.slots()[0].iconFrame, Rect(250 - 24, 387.5 - 24, 48, 48));
    EXPECT_FALSE(preview.slots()[1].icon) << "no window lands in the second column";
}

// On a screen whose coordinates count the device pixels of a 2x scale the preview covers the visible frame
// and its slots lie where they would at 1x in those pixels; the slots, their icons and the frames a screen
// reader hears count the panel's points, so borders, corners and icons are twice as large.
TEST(PickerPreview, OnAScaledScreenTheSlotsStayInPlaceAndTheirLookIsAsManyTimesLarger) {
    PickerWorld w;
    w.panels.setContentScale(2);
    w.favourites(builtins(1));  // two columns
    w.addApp("Notes", {Rect(100, 100, 500, 400)});
    w.openAt(Point{700, 450});
    w.picker->selectItem(0);
    const LayoutPreviewPanel& preview = *w.picker->previewPanel();
    EXPECT_EQ(preview.window().contentScale(), 2);
    EXPECT_EQ(preview.window().frame(), w.screen()->visibleFrame);
    ASSERT_EQ(preview.slots().size(), 2u);
    // 1440 × 875 visible: each column 720 of the screen's pixels, inset by 6 of them, in points.
    EXPECT_EQ(preview.slots()[0].frame, Rect(3, 3, 354, 431.5));
    // The layout is worked out in screen units and then halved: (720 + 6) / 2 = 363, (720 − 12) /
    // 2 = 354 and (875 − 12) / 2 = 431.5. Halving first and then insetting by 6 points would
    // double the gaps on screen.
    EXPECT_EQ(preview.slots()[1].frame, Rect(363, 3, 354, 431.5));
    ASSERT_TRUE(preview.slots()[0].iconFrame);
    EXPECT_EQ(preview.slots()[0].iconFrame->size, (Size{48, 48})) << "the largest icon, in points";
    const auto nodes = preview.window().accessibleElements();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].frame, Rect(363, 3, 354, 431.5)) << "from the panel's top, in its points";
}

// ---------------------------------------------------------------------------------------------- accessibility

TEST(PickerAccessibility, RingItemsAreButtonsNamedByTheirLayoutsThatPressLikeAClick) {
    PickerWorld w;
    auto favourites = builtins(3);
    favourites.push_back(FavoriteLayoutRef::automatic());
    w.favourites(favourites);
    w.addWindow("Notes", Rect(100, 100, 500, 400));
    w.openAt(Point{700, 450});
    // accessibleElements is a callable that may be unset, so it is checked before being called.
    // The call hands back the nodes by value, which the test keeps while the picker closes.
    ASSERT_TRUE(w.picker->pickerPanel()->window().accessibleElements);
    const auto nodes = w.picker->pickerPanel()->window().accessibleElements();
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(w.picker->pickerPanel()->window().style().title, "Layout Picker");
    // Called as the settings list them, without the menus' "Layout: " prefix.
    const std::vector<std::string> names = {"2 Columns", "2 Rows", "Left Wide + 2 Right", "Auto"};
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].role, "button");
        EXPECT_EQ(nodes[i].name, names[i]);
    }
    // The top item (centre 160, 258 with y upwards) in the panel's top-left coordinates; the last on the left.
    EXPECT_EQ(nodes[0].frame, Rect(140, 42, 40, 40));
    // The last of four items is centred at (62, 160), and its 40-point frame starts 20 before that
    // on both axes.
    EXPECT_EQ(nodes[3].frame, Rect(42, 140, 40, 40));
    ASSERT_TRUE(nodes[2].press);
    nodes[2].press();
    w.loop.runUntilIdle();
    EXPECT_EQ(w.selected, (std::vector<LayoutReference>{LayoutReference::builtin(allWindowLayouts()[2])}));
    EXPECT_FALSE(w.picker->isVisible());
    EXPECT_EQ(w.dismissals, 1);
}

TEST(PickerAccessibility, PreviewSlotsAreImagesNamedByTheApplicationThatWouldLandThere) {
    PickerWorld w;
    w.favourites(builtins(1));  // two columns
    w.addApp("Notes", {Rect(100, 100, 500, 400)});
    w.openAt(Point{700, 450});
    w.desktop.resetAXRecords();
    w.picker->selectItem(0);
    EXPECT_EQ(w.desktop.axCounts().total(), 0) << "the names come with the opening, not the hover";
    const Panel& preview = w.picker->previewPanel()->window();
    EXPECT_EQ(preview.style().title, "Layout Preview");
    ASSERT_TRUE(preview.accessibleElements);
    const auto nodes = preview.accessibleElements();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].role, "image");
    EXPECT_EQ(nodes[0].name, "Notes");
    // A slot that no window would fill keeps its node and gets a spoken name, so node i goes with
    // slot i.
    EXPECT_EQ(nodes[1].name, "Empty Slot");
    // The visible frame is 1440 × 875: each column 720 wide, inset by 6, measured from the panel's top.
    EXPECT_EQ(nodes[0].frame, Rect(6, 6, 708, 863));
    EXPECT_EQ(nodes[1].frame, Rect(726, 6, 708, 863));
}

// ---------------------------------------------------------------------------------------------- glyph

TEST(SlotGlyphGeometry, WorkedExample) {
    // With a width of 100, the glyph's proportions read as percentages. An inset of 14.461 on each
    // side leaves a slot area of 71.078 × 49.992, and a gutter takes 5.984 of it.
    const Rect F(0, 0, 100, 78.914);
    const auto halves = SlotGlyph::slotRects(F, SlotGlyph::Content::layout({Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)}));
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_NEAR(halves[0].minX(), 14.461, 1e-9);
    EXPECT_NEAR(halves[0].width(), (71.078 - 5.984) / 2, 1e-9);
    EXPECT_NEAR(halves[1].minX(), 14.461 + (71.078 - 5.984) / 2 + 5.984, 1e-9);
    EXPECT_NEAR(halves[0].height(), 78.914 - 2 * 14.461, 1e-9);
    const auto single = SlotGlyph::slotRects(F, SlotGlyph::Content::slot(Rect(0, 0, 0.5, 1)));
    // A single slot has no neighbour, so its inner edge takes no gutter: half of the area is the
    // full 35.539, against 32.547 for a half in a two-column layout.
    ASSERT_EQ(single.size(), 1u);
    EXPECT_NEAR(single[0].width(), 71.078 / 2, 1e-9);
    const auto quarters = SlotGlyph::slotRects(F, SlotGlyph::Content::layout(slots(WindowLayout::fourGrid)));
    EXPECT_NEAR(quarters[2].minY(), 14.461 + (49.992 - 5.984) / 2 + 5.984, 1e-9);
}

TEST(SlotGlyphGeometry, EdgesCloserThanTheMergeDistanceMakeOneGutter) {
    const Rect F(0, 0, 100, 78.914);
    // A third written with four and with five decimals: one interior edge, not two.
    const auto rects =
        SlotGlyph::slotRects(F, SlotGlyph::Content::layout({Rect(0, 0, 0.3333, 1), Rect(0.33333, 0, 0.66667, 1)}));
    // One gutter is taken off the width, leaving 65.094. The second slot starts after the inset,
    // that gutter and its own fraction of the remainder, about 42.143. Counting 0.3333 and 0.33333
    // as two edges would take off a second gutter.
    const double aw = 71.078 - 5.984;
    EXPECT_NEAR(rects[1].minX(), 14.461 + 5.984 + 0.33333 * aw, 1e-9);
    // Edges within the merge distance of the display's edges make none.
    const auto whole = SlotGlyph::slotRects(F, SlotGlyph::Content::layout({Rect(0.0004, 0, 0.9992, 1)}));
    EXPECT_NEAR(whole[0].width(), 0.9992 * 71.078, 1e-9);
    // Too flat for a slot area: nothing.
    EXPECT_TRUE(SlotGlyph::slotRects(Rect(0, 0, 100, 20), SlotGlyph::Content::slot(Rect(0, 0, 1, 1))).empty());
    EXPECT_TRUE(SlotGlyph::slotRects(F, SlotGlyph::Content::layout({})).empty());
    // A zero-width slot still counts its edges.
    const auto withEmpty = SlotGlyph::slotRects(F, SlotGlyph::Content::layout({Rect(0.5, 0, 0, 1), Rect(0, 0, 1, 1)}));
    EXPECT_EQ(withEmpty[0].width(), 0);
    // The empty slot's edge at 0.5 makes a gutter, and the full-width slot spans it: 65.094 for
    // its share plus 5.984 for the gutter it covers gives the whole 71.078 back.
    EXPECT_NEAR(withEmpty[1].width(), 71.078, 1e-9);
}

// The drawing: the bezel's outer edge is the outline (a stroke lies inside its rectangle), then every slot,
// all in the one colour; an empty outline draws nothing.
TEST(SlotGlyphGeometry, TheDrawingIsTheBezelOnTheOutlineThenTheSlots) {
    // The origin is away from zero on purpose, so a drawing that left out the offset would fail
    // the comparisons.
    const Rect F(10, 20, 100, 78.914);
    const Color tint = Color::rgba(1, 0, 0, 0.5);
    const SlotGlyph::Content halves = SlotGlyph::Content::layout({Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)});
    DisplayList list;
    SlotGlyph::draw(list, F, halves, tint);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, DrawCommand::Kind::strokeRoundedRect);
    EXPECT_EQ(list[0].rect, F);
    // Line width and radii are fractions of the outline's width, 100 here, so the glyph keeps its
    // proportions at any size.
    EXPECT_DOUBLE_EQ(list[0].lineWidth, 100 * SlotGlyph::kBezelInset);
    EXPECT_DOUBLE_EQ(list[0].radius, 100 * SlotGlyph::kOuterRadius);
    const auto slots = SlotGlyph::slotRects(F, halves);
    ASSERT_EQ(slots.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i + 1].kind, DrawCommand::Kind::fillRoundedRect);
        EXPECT_EQ(list[i + 1].rect, slots[i]);
        EXPECT_DOUBLE_EQ(list[i + 1].radius, 100 * SlotGlyph::kSlotRadius);
        // Clear of the bezel's inner edge.
        EXPECT_GT(list[i + 1].rect.minX(), F.minX() + list[0].lineWidth);
    }
    for (const DrawCommand& c : list) EXPECT_EQ(c.color, tint);

    DisplayList none;
    SlotGlyph::draw(none, Rect(0, 0, 0, 0), halves, tint);
    EXPECT_TRUE(none.empty());
}

TEST(SlotGlyphGeometry, TheOutlineIsCentredInItsCanvas) {
    // The outline keeps its ratio and takes the largest size that fits. In 200 × 50 the height
    // limits it, giving a width of about 63.36 with 68.32 free on each side; in 50 × 200 the width
    // does, giving a height of 39.457.
    EXPECT_NEAR(SlotGlyph::outlineFrame(Size{200, 50}).origin.y, 0, 1e-9);
    EXPECT_NEAR(SlotGlyph::outlineFrame(Size{200, 50}).origin.x, (200 - 50 * 1.2672022708264694) / 2, 1e-9);
    EXPECT_NEAR(SlotGlyph::outlineFrame(Size{50, 200}).origin.y, (200 - 50 * 0.78914) / 2, 1e-9);
    EXPECT_EQ(SlotGlyph::outlineFrame(Size{0, 10}).size.width, 0);
}

// ---------------------------------------------------------------------------------------------- drawing

// The commands of a list that lie wholly inside a rectangle.
size_t drawnWithin(const DisplayList& list, const Rect& area) {
    // Edges that touch count as inside. A command that is larger than the area or crosses its edge
    // is left out, so a background filling a whole item does not count towards a smaller area
    // within it.
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), [&](const DrawCommand& c) {
        return c.rect.minX() >= area.minX() && c.rect.maxX() <= area.maxX() && c.rect.minY() >= area.minY() &&
               c.rect.maxY() <= area.maxY();
    }));
}

// Each item is drawn where its node lies: its number on its badge, its highlight on the chosen one, and the glyph
// of its layout, a custom layout's slots as the store keeps them.
TEST(PickerDrawing, EachItemIsDrawnWhereItsNodeLiesWithItsLayoutsSlotsAndNumber) {
    PickerWorld w;
    const CustomLayout custom{Uuid::random(),
                              "Thirds",
                              {Rect(0, 0, 1.0 / 3, 1), Rect(1.0 / 3, 0, 1.0 / 3, 1), Rect(2.0 / 3, 0, 1.0 / 3, 1)},
                              false,
                              std::nullopt,
                              Date{1},
                              Date{1}};
    w.store.add(custom);
    w.favourites({FavoriteLayoutRef::builtin(WindowLayout::threeLeftWide), FavoriteLayoutRef::custom(custom.id),
                  FavoriteLayoutRef::automatic()});
    w.openAt(Point{700, 450});
    w.picker->selectItem(0);
    const LayoutPickerPanel& ring = *w.picker->pickerPanel();
    const DisplayList& list = ring.window().content();
    const std::vector<AccessibleNode> nodes = ring.accessibleElements();
    ASSERT_EQ(nodes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const LayoutPickerPanel::Item& item = ring.items()[i];
        // Item geometry is y upwards and drawn content y downwards, so each rectangle is flipped
        // within the panel before the two are compared.
        const Rect badge = flippedWithin(item.badge, LayoutPickerPanel::kPanelSize);
        EXPECT_EQ(std::count_if(list.begin(), list.end(),
                                [&](const DrawCommand& c) {
                                    return c.kind == DrawCommand::Kind::text && c.rect == badge &&
                                           c.text == std::to_string(i + 1);
                                }),
                  1);
        EXPECT_GT(drawnWithin(list, nodes[i].frame), 0u) << "drawn within its node";
    }
    const Rect chosen = flippedWithin(ring.items()[0].frame, LayoutPickerPanel::kPanelSize);
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [&](const DrawCommand& c) {
                                return c.kind == DrawCommand::Kind::fillRoundedRect && c.rect == chosen;
                            }),
              1)
        << "the chosen item's highlight";
    // Three slots each: the custom layout's glyph draws as much as the built-in one's.
    const Rect builtinGlyph = flippedWithin(ring.items()[0].frame, LayoutPickerPanel::kPanelSize).insetBy(6, 6);
    // Insetting by 6 leaves out the highlight, which fills the whole frame of the chosen item;
    // otherwise item 0 would count one command more than item 1.
    const Rect customGlyph = flippedWithin(ring.items()[1].frame, LayoutPickerPanel::kPanelSize).insetBy(6, 6);
    EXPECT_EQ(drawnWithin(list, customGlyph), drawnWithin(list, builtinGlyph));
    // A bezel and three slots make at least four commands. A custom layout whose slots had not
    // been found in the store would fall short of that.
    EXPECT_GT(drawnWithin(list, customGlyph), 3u);
}

// The preview draws each slot at its frame with the icon of the application that would land there; where
// nothing blends, the outlines alone.
TEST(PickerDrawing, ThePreviewDrawsItsSlotsAndIcons) {
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "nothing blends" : "translucent");
        PickerWorld w;
        // Set before opening, so that the preview panel is made with it and chooses its opaque or
        // translucent look accordingly.
        w.panels.setBlendsTranslucency(!opaque);
        w.favourites(builtins(1));  // two columns
        w.addApp("Notes", {Rect(50, 100, 300, 300)}, 0xFFF2C94C);
        w.openAt(Point{700, 450});
        w.picker->selectItem(0);
        const LayoutPreviewPanel& preview = *w.picker->previewPanel();
        ASSERT_EQ(preview.opaque(), opaque);
        const DisplayList& list = preview.window().content();
        const double height = preview.window().contentSize().height;
        // Counts commands of one kind at exactly one rectangle, so the slot's fill and the icon's
        // tile, both filled rounded rectangles, are told apart by where they lie.
        const auto drawn = [&](DrawCommand::Kind kind, const Rect& at) {
            return std::count_if(list.begin(), list.end(),
                                 [&](const DrawCommand& c) { return c.kind == kind && c.rect == at; });
        };
        ASSERT_EQ(preview.slots().size(), 2u);
        for (const LayoutPreviewPanel::Slot& slot : preview.slots()) {
            const Rect frame = flippedWithin(slot.frame, height);
            EXPECT_EQ(drawn(DrawCommand::Kind::strokeRoundedRect, frame), 1);
            // Without blending, a fill would cover whatever lies beneath the preview, so the slot
            // keeps its outline alone.
            EXPECT_EQ(drawn(DrawCommand::Kind::fillRoundedRect, frame), opaque ? 0 : 1);
        }
        ASSERT_TRUE(preview.slots()[0].iconFrame);
        // The tile is expected in both passes: leaving out the slot's fill must not take the icon
        // with it.
        EXPECT_EQ(drawn(DrawCommand::Kind::fillRoundedRect, flippedWithin(*preview.slots()[0].iconFrame, height)), 1)
            << "Notes' tile";
    }
}

}  // namespace
}  // namespace qv
