/*
 * Drives the falling-blocks window end to end on a simulated desktop, from key and mouse events to
 * the game's state, the panel's frame, its drawing and its accessibility nodes. The fixture wires
 * one virtual run loop, notification center, desktop, application and panel factory into the
 * window's services. Tests call present(), send input through the desktop, advance the virtual
 * clock and then read the result. No real time passes, so gravity and slam timers fire just when a
 * test advances the loop. Two y directions meet here: panel frames count up from the bottom of the
 * screen, pointer positions and accessibility frames count down from the top.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/notification_center.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "tilefall/tilefall_window.h"
#include "tilefall_test_support.h"

namespace qv {
namespace {

using Phase = TilefallGame::Phase;

constexpr uint16_t kKeyZ = 6, kKeyX = 7, kKeyC = 8, kKeyP = 35, kKeyR = 15, kKeyQ = 12, kKeyW = 13;
// Given to both the desktop and the panel factory, so that the panels made belong to the process
// the desktop takes as its own.
constexpr int32_t kOwnPid = 900;

// The game window on a simulated desktop with two screens, keys routed to the program's key window.
class TilefallWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1920, 1080), 2)});
        desktop.setOwnProcess(kOwnPid, "com.quorvane.test");
        panels = std::make_unique<sim::SimPanelFactory>(kOwnPid, &desktop.screens());
        // Lists the factory's panels among the desktop's windows; the number returned is needed
        // again in TearDown to take the list away.
        source = desktop.registerOwnWindowSource(panels->ownWindowEntrySource());
        // Closes the loop for the keyboard: when the application makes a panel key, the desktop
        // learns its number and routes later key events by it.
        application.onKeyWindowChanged = [this](uint32_t number) { desktop.setOwnKeyWindow(number); };
        // Counts the requests to hide the settings panel that the window posts on opening, so
        // tests can tell a real opening from a mere bringing to front.
        closeRequests =
            center.addObserver(TilefallWindow::kClosePopoverPanel, [this](const Notification&) { ++popoverCloses; });
        TilefallWindow::Services s;
        // The services are plain pointers into the fixture, so everything they point to has to
        // outlive the window.
        s.runLoop = &loop;
        s.notifications = &center;
        s.screens = &desktop.screens();
        s.application = &application;
        s.monitors = &desktop.appEventMonitors();
        s.panels = panels.get();
        s.isDark = [this] { return dark; };
        // Makes the order of pieces predictable: the first is a z and the second a t, which the
        // tests below count on for shapes, columns and scores.
        s.makeRandom = [] { return std::make_unique<InOrderRandom>(); };
        window = TilefallWindow::create(s);
    }
    void TearDown() override {
        // The window goes first, while the loop, the desktop and the panel factory it points to
        // still exist; then the factory's window source is taken from the desktop.
        window.reset();
        desktop.unregisterOwnWindowSource(source);
    }

    // A key down (and its key up, unless held) to whatever has the keyboard; true when nobody else got it.
    bool key(uint16_t code, uint64_t flags = 0, bool repeat = false) {
        // Deliveries of earlier events are dropped first, so an empty list afterwards speaks of
        // this event alone: the window's key monitor used it and nothing was passed on.
        desktop.clearDeliveries();
        desktop.keyEvent(EventType::keyDown, code, flags, repeat);
        return desktop.deliveries().empty();
    }
    bool keyUp(uint16_t code) {
        desktop.clearDeliveries();
        desktop.keyEvent(EventType::keyUp, code);
        return desktop.deliveries().empty();
    }
    TilefallGame& game() { return *window->game(); }
    // A mouse click at a point of the card (the panel's content, 22 pt in).
    void clickCard(Point cardPoint) {
        // Turns the panel's frame into top-down pointer coordinates, then adds the card's inset
        // and the point. Nothing is multiplied by a scale, so this helper fits panels at 1x; the
        // scaled test works out its own points.
        const Rect ax = ScreenSpace::of(desktop.screens()).toAccessibility(ScreenRect(window->panel()->frame())).rect;
        const Point at{ax.minX() + TilefallWindow::kCardInset + cardPoint.x,
                       ax.minY() + TilefallWindow::kCardInset + cardPoint.y};
        desktop.mouse(EventType::leftMouseDown, at);
        desktop.mouse(EventType::leftMouseUp, at);
    }

    // The order of these members matters: the desktop is built from the loop and the center, the
    // application from the center. Members are destroyed in reverse, so the window, declared last,
    // would go before them too.
    sim::VirtualRunLoop loop;
    NotificationCenter center;
    sim::SimDesktop desktop{loop, &center};
    sim::SimApplication application{&center};
    std::unique_ptr<sim::SimPanelFactory> panels;
    uint64_t source = 0;
    ObserverToken closeRequests;
    int popoverCloses = 0;
    bool dark = false;
    std::shared_ptr<TilefallWindow> window;
};

TEST_F(TilefallWindowTest, OpensOnceCentredOnTheMainScreen) {
    window->present();
    ASSERT_TRUE(window->isPresenting());
    // One opening posts one request to hide the settings panel.
    EXPECT_EQ(popoverCloses, 1);
    Panel* panel = window->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // The visible frame of the first screen is 1440 × 875: its middle (720, 437.5) less half the panel.
    EXPECT_EQ(panel->frame(), Rect(520, 157, 400, 562));
    EXPECT_TRUE(panel->style().canBecomeKey);
    EXPECT_FALSE(panel->ignoresMouseEvents());
    EXPECT_EQ(application.keyWindow(), panel->windowNumber());
    EXPECT_TRUE(application.isActive());
    EXPECT_NE(window->keyMonitor(), 0u);
    TilefallGame* first = window->game();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isGravityRunning());

    // Opening again only brings it back, paused or not.
    first->togglePause();
    window->present();
    EXPECT_EQ(panels->madeCount(), 1);
    EXPECT_EQ(window->game(), first);
    EXPECT_EQ(first->phase(), Phase::paused);
    EXPECT_EQ(popoverCloses, 1);
    EXPECT_EQ(application.activateCount(), 2);
    EXPECT_EQ(application.lastActivateIgnoredOtherApps(), true);
}

TEST_F(TilefallWindowTest, TheScreenIsTheGivenOneTheMainOneOrTheFirst) {
    const auto screens = desktop.screens().screens();
    // The middle of the second screen is (2400, 527.5); less half of 400 × 562 that gives (2200,
    // 246.5), and the y rounds up to 247.
    window->present(screens[1]);
    // The second screen's visible frame: x 1440…3360, y 0…1055.
    EXPECT_EQ(window->panel()->frame(), Rect(2200, 247, 400, 562));
    window->close();

    // With no main screen the first in the list is taken, so the frame is the same as on the main
    // screen before.
    desktop.setNoMainScreen(true);
    window->present();
    EXPECT_EQ(window->panel()->frame(), Rect(520, 157, 400, 562));
    window->close();

    // With no screen at all nothing opens, though the request to hide the settings panel still
    // goes out: three calls of present(), three requests.
    desktop.setScreens({});
    window->present();
    EXPECT_FALSE(window->isPresenting());
    EXPECT_FALSE(window->panel());
    EXPECT_EQ(popoverCloses, 3);  // the settings panel was still asked to hide
}

TEST_F(TilefallWindowTest, TheKeyTable) {
    struct Case {
        const char* name;
        uint16_t code;
        uint64_t flags;
        // Whether the window keeps the key for the game; false means the event has to reach the
        // key window as usual.
        bool used;
        std::function<bool(TilefallGame&)> check;
    };
    // The checks start from a fresh z at column 3, row 0, rotation 0. A step left gives column 2,
    // a step right 4; a turn back from rotation 0 wraps round to 3. Command or Shift held with a
    // letter does not keep it from the game.
    const std::vector<Case> cases = {
        {"left", TilefallWindow::kLeftArrow, 0, true, [](TilefallGame& g) { return g.piece().origin.column == 2; }},
        {"right", TilefallWindow::kRightArrow, 0, true, [](TilefallGame& g) { return g.piece().origin.column == 4; }},
        {"up turns clockwise", TilefallWindow::kUpArrow, 0, true,
         [](TilefallGame& g) { return g.piece().rotation == 1; }},
        {"x turns clockwise", kKeyX, 0, true, [](TilefallGame& g) { return g.piece().rotation == 1; }},
        {"z turns back", kKeyZ, 0, true, [](TilefallGame& g) { return g.piece().rotation == 3; }},
        {"c holds", kKeyC, 0, true, [](TilefallGame& g) { return g.held() == TilefallShape::z; }},
        {"command c holds too", kKeyC, eventflags::kCommand, true,
         [](TilefallGame& g) { return g.held().has_value(); }},
        {"p pauses", kKeyP, 0, true, [](TilefallGame& g) { return g.phase() == Phase::paused; }},
        {"shift r restarts", kKeyR, eventflags::kShift, true,
         [](TilefallGame& g) { return g.score() == 0 && g.piece().origin.row == 0; }},
        {"space drops", TilefallWindow::kSpace, 0, true,
         [](TilefallGame& g) { return g.isSlamming() && g.score() == 36; }},
        {"q is not the game's", kKeyQ, 0, false,
         [](TilefallGame& g) { return g.piece() == TilefallPiece::spawn(TilefallShape::z); }},
        {"w is not the game's", kKeyW, 0, false, [](TilefallGame& g) { return g.phase() == Phase::playing; }},
        {"return is not the game's", 36, 0, false, [](TilefallGame& g) { return g.phase() == Phase::playing; }},
    };
    for (const Case& c : cases) {
        // Opened and closed for each case, so that no case sees the piece, score or pause the one
        // before left behind.
        window->present();
        ASSERT_TRUE(window->game());
        // A fresh game already has score 0 and its piece in row 0, so a restart that did nothing
        // would pass. One soft drop first gives it something to undo.
        if (std::string(c.name) == "shift r restarts") game().softDrop();
        EXPECT_EQ(key(c.code, c.flags), c.used) << c.name;
        EXPECT_TRUE(c.check(game())) << c.name;
        window->close();
    }
}

TEST_F(TilefallWindowTest, KeyUpsOtherThanDownPassThrough) {
    window->present();
    // The release of a key that acts on its press alone is passed on; the release of Down is used,
    // since it is what ends the soft drop.
    EXPECT_FALSE(keyUp(TilefallWindow::kLeftArrow));
    EXPECT_FALSE(keyUp(kKeyP));
    EXPECT_TRUE(keyUp(TilefallWindow::kDownArrow));
}

TEST_F(TilefallWindowTest, HeldSpaceDropsOnePieceHeldLeftMovesOnEveryRepeat) {
    window->present();
    EXPECT_TRUE(key(TilefallWindow::kSpace));
    // Long enough for the slam to end and the next piece, the t, to appear.
    loop.advance(0.2);
    ASSERT_EQ(game().piece().shape, TilefallShape::t);
    const int64_t score = game().score();
    // The last argument marks the event as an auto-repeat, as sent while a key stays held.
    EXPECT_TRUE(key(TilefallWindow::kSpace, 0, true));  // used, but no second drop
    EXPECT_FALSE(game().isSlamming());
    EXPECT_EQ(game().score(), score);

    EXPECT_TRUE(key(TilefallWindow::kLeftArrow));
    EXPECT_TRUE(key(TilefallWindow::kLeftArrow, 0, true));
    EXPECT_TRUE(key(TilefallWindow::kLeftArrow, 0, true));
    // One press and two repeats move the t three columns, from 3 to 0.
    EXPECT_EQ(game().piece().origin.column, 0);
}

TEST_F(TilefallWindowTest, DownSoftDropsWhileHeld) {
    window->present();
    EXPECT_TRUE(key(TilefallWindow::kDownArrow));
    // The press itself moves the piece one row at once and scores a point; the rows after that
    // come from the gravity timer, now at 0.03 s instead of 1 s.
    EXPECT_EQ(game().piece().origin.row, 1);
    EXPECT_EQ(game().score(), 1);
    EXPECT_DOUBLE_EQ(game().gravityTimerInterval(), 0.03);
    EXPECT_TRUE(key(TilefallWindow::kDownArrow, 0, true));  // a repeat adds no step of its own
    EXPECT_EQ(game().piece().origin.row, 1);
    // Ten ticks of 0.03 s fit into 0.305 s, so the row goes from 1 to 11 and the score with it.
    // The extra 0.005 s keeps the tenth tick clear of the end of the interval, where rounding
    // could decide.
    loop.advance(0.305);
    EXPECT_EQ(game().piece().origin.row, 11);
    EXPECT_EQ(game().score(), 11);
    // The release puts the timer back to the first level's one second a row.
    EXPECT_TRUE(keyUp(TilefallWindow::kDownArrow));
    EXPECT_FALSE(game().isSoftDropping());
    EXPECT_DOUBLE_EQ(game().gravityTimerInterval(), 1.0);
}

TEST_F(TilefallWindowTest, DownDuringAPauseIsRecordedAndTakenUpOnResume) {
    window->present();
    key(kKeyP);
    ASSERT_EQ(game().phase(), Phase::paused);
    EXPECT_TRUE(key(TilefallWindow::kDownArrow));
    // While paused the press is just remembered: no timer runs and the piece stays in row 0.
    // Resuming then starts gravity at the fast interval, as the key is still held.
    EXPECT_TRUE(game().isSoftDropping());
    EXPECT_FALSE(game().isGravityRunning());
    EXPECT_EQ(game().piece().origin.row, 0);
    key(kKeyP);
    EXPECT_DOUBLE_EQ(game().gravityTimerInterval(), 0.03);
}

TEST_F(TilefallWindowTest, DownDuringASlamIsRecordedAndTheSlamsEndStartsGravityWithIt) {
    window->present();
    key(TilefallWindow::kSpace);
    ASSERT_TRUE(game().isSlamming());
    // Gravity is stopped while the piece slams down, so the press cannot change a running timer;
    // it is picked up when gravity starts again for the next piece.
    key(TilefallWindow::kDownArrow);
    EXPECT_TRUE(game().isSoftDropping());
    EXPECT_FALSE(game().isGravityRunning());
    loop.advance(0.2);
    EXPECT_DOUBLE_EQ(game().gravityTimerInterval(), 0.03);
}

TEST_F(TilefallWindowTest, KeysOfAnotherWindowPassThrough) {
    window->present();
    // Any number other than the panel's will do. It is set on the desktop directly, not by way of
    // the application, so the test is about routing by window number and not about losing the
    // keyboard.
    desktop.setOwnKeyWindow(window->panel()->windowNumber() + 1);
    EXPECT_FALSE(key(TilefallWindow::kLeftArrow));
    EXPECT_EQ(game().piece().origin.column, 3);
}

TEST_F(TilefallWindowTest, LosingTheKeyboardPausesAndReopeningKeepsThePause) {
    window->present();
    application.resignActive();  // another application came to the front
    EXPECT_EQ(game().phase(), Phase::paused);
    EXPECT_TRUE(window->isPresenting());
    EXPECT_FALSE(key(TilefallWindow::kLeftArrow));  // the keyboard went with it

    // Opening again brings the keyboard back but leaves the pause to the player, who ends it with
    // P.
    window->present();
    EXPECT_EQ(game().phase(), Phase::paused);
    EXPECT_TRUE(key(kKeyP));
    EXPECT_EQ(game().phase(), Phase::playing);
}

TEST_F(TilefallWindowTest, LosingTheKeyboardDuringASlamPausesWhenThePieceIsDown) {
    window->present();
    key(TilefallWindow::kSpace);
    application.resignActive();
    // A slam is not cut short: the phase stays playing until the piece has landed, and the pause
    // takes hold with the next piece.
    EXPECT_EQ(game().phase(), Phase::playing);
    loop.advance(0.2);
    EXPECT_EQ(game().piece().shape, TilefallShape::t);
    EXPECT_EQ(game().phase(), Phase::paused);
    // Three seconds would be three rows at one second each; the piece still in row 0 shows that
    // the pause holds.
    loop.advance(3);
    EXPECT_EQ(game().piece().origin.row, 0);
}

TEST_F(TilefallWindowTest, EscapeClosesStopsEveryTimerAndTheNextOpeningStartsAfresh) {
    window->present();
    // Closing is tried at its busiest moment, with Down held and a slam under way.
    key(TilefallWindow::kDownArrow);
    key(TilefallWindow::kSpace);
    ASSERT_TRUE(game().isSlamming());
    Panel* panel = window->panel();
    // The number is kept because the panel may be gone after Escape; from then on it is looked up
    // by number, not through the pointer.
    const uint32_t number = panel->windowNumber();
    EXPECT_TRUE(key(TilefallWindow::kEscape));
    EXPECT_FALSE(window->isPresenting());
    EXPECT_FALSE(window->game());
    EXPECT_FALSE(window->panel());
    EXPECT_EQ(window->keyMonitor(), 0u);
    EXPECT_EQ(application.keyWindow(), 0u);
    // Right after closing, the panel may still exist but must be hidden. Its release may wait for
    // the run loop, and once the loop has advanced, the lookup below has to find nothing.
    EXPECT_TRUE(panels->panelWithNumber(number) == nullptr || !panels->panelWithNumber(number)->isVisible());
    // Nothing of the game ticks on: every timer was cancelled, and nothing re-arms.
    loop.advance(2);
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_EQ(panels->panelWithNumber(number), nullptr);

    window->close();  // closing again does nothing
    window->present();
    // Presenting after a close makes a new game: first level, no points and an empty board.
    EXPECT_EQ(game().level(), 1);
    EXPECT_EQ(game().score(), 0);
    EXPECT_EQ(game().board(), TilefallBoard{});
}

TEST_F(TilefallWindowTest, TheCloseButtonAndTheCardButtonTakeClicks) {
    window->present();
    key(kKeyP);
    // The overlay's button is there while the game is paused, so the pause has to come before its
    // frame is read.
    clickCard(window->view()->overlayButtonFrame()->center());
    EXPECT_EQ(game().phase(), Phase::playing);

    clickCard(TilefallView::closeButtonFrame().center());
    EXPECT_FALSE(window->isPresenting());
    // Runs what closing left queued on the loop, such as the release of the panel, before the
    // fixture is torn down.
    loop.runUntilIdle();
}

TEST_F(TilefallWindowTest, DraggingTheBackgroundMovesThePanel) {
    window->present();
    const Rect before = window->panel()->frame();
    const Rect ax = ScreenSpace::of(desktop.screens()).toAccessibility(ScreenRect(before)).rect;
    const Point grab{ax.minX() + 10, ax.minY() + 10};  // outside the card
    desktop.mouse(EventType::leftMouseDown, grab);
    desktop.mouse(EventType::leftMouseDragged, {grab.x + 30, grab.y + 20});
    desktop.mouse(EventType::leftMouseUp, {grab.x + 30, grab.y + 20});
    // The pointer went down by 20, which is plus 20 in its top-down coordinates but minus 20 in
    // the panel's bottom-up frame.
    EXPECT_EQ(window->panel()->frame(), Rect(before.minX() + 30, before.minY() - 20, 400, 562));
}

// On a screen whose coordinates count the device pixels of a 2x scale, the panel is twice as large in them,
// centred as at 1x; a press, a drag and the elements' frames count the screen's units as many times over.
TEST_F(TilefallWindowTest, OnAScaledScreenThePanelIsAsManyTimesLargerAndThePointerLandsWhereItIs) {
    panels->setContentScale(2);
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 2880, 1800), 1)});
    window->present();
    Panel* panel = window->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->contentScale(), 2);
    // The middle of the visible frame is (1440, 887.5). Less half of 800 × 1124 that is (1040,
    // 325.5), and the y rounds up to 326.
    EXPECT_EQ(panel->frame(), Rect(1040, std::round(887.5 - 562), 800, 1124))
        << "centred in the visible frame 2880 × 1775";

    const Rect before = panel->frame();
    const Rect ax = ScreenSpace::of(desktop.screens()).toAccessibility(ScreenRect(before)).rect;
    const auto score = [&] {
        for (const AccessibleNode& e : window->elements())
            if (e.name == "Score") return e.frame;
        ADD_FAILURE() << "no score";
        return Rect();
    };
    const Rect row = TilefallView::statRowFrame(0);
    // Both the card's inset of 22 points and the row's place in the card are doubled, then added
    // to the panel's corner, which is already in screen units.
    EXPECT_EQ(score(), Rect(ax.minX() + 2 * (22 + row.minX()), ax.minY() + 2 * (22 + row.minY()), 2 * row.width(),
                            2 * row.height()));

    const Point grab{ax.minX() + 20, ax.minY() + 20};  // 10 pt in: outside the card
    desktop.mouse(EventType::leftMouseDown, grab);
    // The drag is in screen units and so is the frame: 30 units of pointer travel move the panel
    // by 30, not by 60 or 15.
    desktop.mouse(EventType::leftMouseDragged, {grab.x + 30, grab.y + 20});
    desktop.mouse(EventType::leftMouseUp, {grab.x + 30, grab.y + 20});
    EXPECT_EQ(panel->frame(), Rect(before.minX() + 30, before.minY() - 20, 800, 1124)) << "it follows the pointer";

    // Read again after the drag, because the button is now 30 further right and 20 lower than in
    // the first frame.
    const Rect moved = ScreenSpace::of(desktop.screens()).toAccessibility(ScreenRect(panel->frame())).rect;
    const Point close = TilefallView::closeButtonFrame().center();
    const Point at{moved.minX() + 2 * (22 + close.x), moved.minY() + 2 * (22 + close.y)};
    desktop.mouse(EventType::leftMouseDown, at);
    desktop.mouse(EventType::leftMouseUp, at);
    EXPECT_FALSE(window->isPresenting()) << "the close button takes the press where it is drawn";
    loop.runUntilIdle();
}

// The card's frosted background lets the desktop behind it through only where the desktop blurs it: the
// panel names the card as its backdrop, and the card is opaque unless the desktop blurs behind it.
TEST_F(TilefallWindowTest, TheCardIsTheBackdropAndOpaqueUnlessTheDesktopBlursBehindIt) {
    for (const bool blurs : {false, true}) {
        SCOPED_TRACE(blurs ? "a desktop that blurs" : "a desktop that does not blur");
        panels->setBlursBehindPanels(blurs);
        window->present();
        Panel* panel = window->panel();
        ASSERT_TRUE(panel);
        const Rect card(TilefallWindow::kCardInset, TilefallWindow::kCardInset, TilefallView::kWidth,
                        TilefallView::kHeight);
        ASSERT_TRUE(panel->backdrop());
        EXPECT_EQ(*panel->backdrop(), (PanelBackdrop{card, TilefallWindow::kCardCornerRadius}));
        // The card's background is recognised by its shape and place: a rounded fill that covers
        // exactly the card's rectangle.
        const auto fill = std::find_if(panel->content().begin(), panel->content().end(), [&](const DrawCommand& c) {
            return c.kind == DrawCommand::Kind::fillRoundedRect && c.rect == card;
        });
        ASSERT_NE(fill, panel->content().end());
        if (blurs) EXPECT_LT(fill->color.alpha(), 1) << "the material is opaque over a blur";
        else EXPECT_EQ(fill->color.alpha(), 1) << "the window behind shows through the card";
        window->close();
    }
}

// Where the screen's work area is too short for the game at the desktop's scale (2x on a screen 1080 pixels
// high), it opens at the largest scale the work area holds, wholly on it, but never below a pixel a point: on
// a screen too short even for that, its top (the title and the close button) stays on the screen.
TEST_F(TilefallWindowTest, OnAScreenTooShortForItsScaleTheGameTakesTheLargestScaleTheWorkAreaHolds) {
    struct Case {
        const char* name;
        Rect screen;  // its menu bar takes 25 of its height
        double desktopScale;
        double scale;
        Rect frame;
    };
    // The scales at which the 562-point height just fills the work area: 1055 / 562 is about
    // 1.877, 875 / 562 about 1.557.
    const double full = 1055.0 / 562;
    const double shorter = 875.0 / 562;
    // At 1.877 the width is 751 and x is 960 − 375.5 = 584.5, rounded to 585. A desktop scale of
    // 1.5 is below 1.877 and is kept: 600 × 843, 106 above the bottom. In the last case 535 / 562
    // is under 1, so the scale stops at 1 and the bottom edge goes to −27 while the top stays at
    // 535.
    const std::vector<Case> cases = {
        {"1920 x 1080 at 2x", Rect(0, 0, 1920, 1080), 2, full,
         Rect(std::round(960 - std::round(400 * full) / 2), 0, std::round(400 * full), 1055)},
        {"1440 x 900 at 2x", Rect(0, 0, 1440, 900), 2, shorter,
         Rect(std::round(720 - std::round(400 * shorter) / 2), 0, std::round(400 * shorter), 875)},
        {"1920 x 1080 at 1.5x, which it holds", Rect(0, 0, 1920, 1080), 1.5, 1.5, Rect(660, 106, 600, 843)},
        {"1024 x 560 at 2x, too short even at 1x", Rect(0, 0, 1024, 560), 2, 1, Rect(312, 535 - 562, 400, 562)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setScreens({sim::makeScreen(c.screen, 1)});
        panels->setContentScale(c.desktopScale);
        window->present();
        Panel* panel = window->panel();
        ASSERT_TRUE(panel);
        // Compared with a tolerance because the scale is a quotient; the frame is in whole units
        // and is compared exactly.
        EXPECT_NEAR(panel->contentScale(), c.scale, 1e-9);
        EXPECT_EQ(panel->frame(), c.frame);
        window->close();
    }
}

TEST_F(TilefallWindowTest, ThePanelRedrawsWhenTheGameChanges) {
    window->present();
    const DisplayList before = window->panel()->content();
    ASSERT_FALSE(before.empty());
    key(TilefallWindow::kRightArrow);
    EXPECT_NE(window->panel()->content().size(), 0u);
    bool moved = false;
    // Looks for a cell in the z's colour at column 6: the card's inset, the board's left edge, six
    // cells of 22 points, and 1 point inside the cell. The z is three cells wide and began in
    // columns 3 to 5, so a cell stands there just after the step right.
    for (const DrawCommand& c : window->panel()->content())
        moved |= c.kind == DrawCommand::Kind::fillRoundedRect && c.color == tilefallShapeColor(TilefallShape::z) &&
                 c.rect.origin.x == TilefallWindow::kCardInset + TilefallView::boardFrame().minX() + 22 * 6 + 1;
    EXPECT_TRUE(moved);  // z's right-most cell is now in column 6
}

TEST_F(TilefallWindowTest, TheElementsShowTheCountersInAccessibilityCoordinates) {
    window->present();
    key(TilefallWindow::kDownArrow);
    // Kept in a local variable because the pointer found below points into it.
    const auto elements = window->elements();
    const AccessibleNode* score = nullptr;
    for (const auto& e : elements)
        if (e.name == "Score") score = &e;
    ASSERT_TRUE(score);
    EXPECT_EQ(score->role, "text");
    EXPECT_EQ(score->value, "1");
    // These nodes are placed on the screen, so the panel's own corner is added; the nodes the
    // panel itself hands out, tested next, leave it out.
    const Rect panel = ScreenSpace::of(desktop.screens()).toAccessibility(ScreenRect(window->panel()->frame())).rect;
    EXPECT_DOUBLE_EQ(score->frame.minX(), panel.minX() + 22 + TilefallView::statRowFrame(0).minX());
}

TEST_F(TilefallWindowTest, ThePanelListsTheGameForScreenReadersAndItsButtonsPress) {
    window->present();
    Panel& panel = *window->panel();
    EXPECT_EQ(panel.style().title, "Tilefall");
    ASSERT_TRUE(panel.accessibleElements);
    // The soft drop comes before the pause, as during a pause it would add neither a row nor a
    // point.
    key(TilefallWindow::kDownArrow);
    key(kKeyP);
    const auto nodes = panel.accessibleElements();
    // Returns null after recording a failure, so callers assert on the result before using it. The
    // pointer leads into the nodes listed above, a snapshot taken while the game was paused.
    const auto find = [&](const std::string& name) -> const AccessibleNode* {
        for (const auto& n : nodes)
            if (n.name == name) return &n;
        ADD_FAILURE() << "no element " << name;
        return nullptr;
    };
    const AccessibleNode* score = find("Score");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->value, "1") << "the soft drop's point";
    EXPECT_EQ(score->frame, Rect(22 + TilefallView::statRowFrame(0).minX(), 22 + TilefallView::statRowFrame(0).minY(),
                                 TilefallView::statRowFrame(0).width(), TilefallView::statRowFrame(0).height()))
        << "in the panel's own coordinates";
    ASSERT_TRUE(find("Level"));
    EXPECT_EQ(find("Level")->value, "1");
    ASSERT_TRUE(find("Lines"));
    EXPECT_EQ(find("Lines")->value, "0");
    // The pause card holds its button.
    const AccessibleNode* resume = nullptr;
    // A parent is an index into the same list, negative for a node at the top. The button is found
    // by its place in the group, so the test does not depend on its label.
    for (const auto& n : nodes)
        if (n.parent >= 0 && nodes[static_cast<size_t>(n.parent)].role == "group") resume = &n;
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->role, "button");
    ASSERT_TRUE(resume->press);
    resume->press();
    EXPECT_EQ(game().phase(), Phase::playing);
    // Found in the list made before the resume: its press still closes the window although the
    // game has changed since.
    const AccessibleNode* close = find("Close");
    ASSERT_TRUE(close && close->press);
    const auto pressClose = close->press;
    pressClose();
    EXPECT_FALSE(window->isPresenting());
    loop.runUntilIdle();
}

}  // namespace
}  // namespace qv
