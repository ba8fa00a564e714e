// What the program asks the X server for: reading a window costs no request once the program knows it, a
// hot-key tile costs the same few requests however many windows are open, a drag writes and reads nothing
// else per motion; and what it knows of the windows stays right when others move, resize, open and close
// them, and when the window manager restarts.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "test_paths.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

class X11RoundTripTest : public X11Test {
protected:
    uint64_t requests() { return world_->desktop().requestCount(); }

    // The program's element of a window, found through its application's windows.
    AXElement elementOf(xcb_window_t w) {
        Accessibility& ax = *world_->services().accessibility;
        const auto list = world_->services().windowServer->copyWindowList(windowlist::kOptionAll, 0);
        if (!list) return {};
        for (const WindowInfo& info : *list) {
            if (info.number != w || !info.ownerPID) continue;
            std::optional<AXValue> windows;
            if (ax.copyAttributeValue(ax.application(*info.ownerPID), ax::kWindows, windows) != ax::kSuccess) return {};
            const auto* elements = axValueAs<std::vector<AXElement>>(windows);
            for (const AXElement e : elements ? *elements : std::vector<AXElement>{}) {
                uint32_t number = 0;
                if (ax.windowNumber(e, number) == ax::kSuccess && number == w) return e;
            }
        }
        return {};
    }

    // The frame the program reads through accessibility.
    std::optional<Rect> programFrame(xcb_window_t w) {
        Accessibility& ax = *world_->services().accessibility;
        std::optional<AXValue> position, size;
        const AXElement element = elementOf(w);
        if (ax.copyAttributeValue(element, ax::kPosition, position) != ax::kSuccess) return std::nullopt;
        if (ax.copyAttributeValue(element, ax::kSize, size) != ax::kSuccess) return std::nullopt;
        const Point* p = axValueAs<Point>(position);
        const Size* s = axValueAs<Size>(size);
        if (!p || !s) return std::nullopt;
        return Rect(*p, *s);
    }

    // The window list's bounds for a window, as the program lists it.
    std::optional<Rect> listedBounds(xcb_window_t w) {
        const auto list = world_->services().windowServer->copyWindowList(windowlist::kOptionOnScreenOnly, 0);
        if (!list) return std::nullopt;
        for (const WindowInfo& info : *list)
            if (info.number == w) return info.bounds;
        return std::nullopt;
    }

    // Whether the program's reads (accessibility and the window list) agree with the server's own answer.
    bool programSeesServerFrame(xcb_window_t w) {
        const auto server = probe_->frame(w);
        return server && programFrame(w) == server && listedBounds(w) == server;
    }

    // Asks the window manager, as a pager would, to give the client this size (north-west gravity).
    void resizeClientAsPager(xcb_window_t w, Size clientSize) {
        xcb_connection_t* c = probe_->connection();
        const char* name = "_NET_MOVERESIZE_WINDOW";
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        ASSERT_NE(a, nullptr);
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = a->atom;
        free(a);
        m.data.data32[0] = 1u | (1u << 10) | (1u << 11) | (2u << 12);
        m.data.data32[3] = static_cast<uint32_t>(clientSize.width);
        m.data.data32[4] = static_cast<uint32_t>(clientSize.height);
        xcb_send_event(c, 0, probe_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
        probe_->sync();
    }

    // Requests of one Control-Alt-Left press on a focused window, counted from the first key down until
    // the window has its new frame and the program has handled everything that followed.
    uint64_t tileRequests(xcb_window_t w) {
        focus(w);
        world_->settle();
        const Rect area = probe_->workArea();
        const Rect leftHalf(area.minX(), area.minY(), area.width() / 2, area.height());
        const uint64_t before = requests();
        press({xkey::kControl, xkey::kAlt}, xkey::kLeft);
        EXPECT_TRUE(waitForFrame(w, leftHalf)) << "the window was not tiled";
        world_->settle();
        return requests() - before;
    }

    std::vector<xcb_window_t> launchTerminals(int count, const std::string& prefix) {
        std::vector<xcb_window_t> out;
        for (int i = 0; i < count; ++i) {
            const std::string name = prefix + std::to_string(i);
            const std::string geometry = "40x10+" + std::to_string(40 + 30 * i) + "+" + std::to_string(60 + 20 * i);
            // A command instead of a shell: nothing retitles the window while requests are counted.
            out.push_back(launch({"xterm", "-name", name, "-geometry", geometry, "-e", "sleep", "600"}, name));
        }
        return out;
    }
};

// The budget of one tile (seven when this was written): the key presses' own pointer reads, the writes,
// and the window manager's answers (its stacking and active-window changes); nothing per window on the
// desktop.
constexpr uint64_t kTileRequestBudget = 12;

TEST_F(X11RoundTripTest, ATileCostsTheSameFewRequestsWithThreeWindowsOrSixteen) {
    // The second tile lands where the first one put another window: grouping the two, when the window
    // manager's stacking lets that one count as overlapped, would add another action's requests.
    world_->program().settings().setAutoTabOnOverlap(false);
    const auto few = launchTerminals(3, "few");
    ASSERT_NE(few.back(), 0u);
    const uint64_t withFew = tileRequests(few.front());

    const auto many = launchTerminals(13, "many");
    ASSERT_NE(many.back(), 0u);
    const uint64_t withMany = tileRequests(many.front());

    EXPECT_LE(withFew, kTileRequestBudget);
    EXPECT_LE(withMany, kTileRequestBudget);
    // Thirteen more windows on the desktop add no read of any of them.
    EXPECT_LE(withMany, withFew + 2) << "with 3 windows " << withFew << ", with 16 " << withMany;
}

// icewm puts each client in a window of its own inside its frame. The frame around that window is
// followed from its notices as any frame is: a tile costs what it costs under openbox, not a read of every
// window's place at each notice of the manager's (150 to 210 requests and 33 to 54 round trips a key, all
// reads of frames the program already had), and what the program reads stays the server's frame.
class X11NestedRoundTripTest : public X11RoundTripTest {
protected:
    X11NestedRoundTripTest() { windowManager_ = WindowManager::icewm; }
    static std::string describe(const std::optional<Rect>& r) {
        if (!r) return "nothing";
        return "(" + std::to_string(int(r->minX())) + ", " + std::to_string(int(r->minY())) + ", " +
               std::to_string(int(r->width())) + " x " + std::to_string(int(r->height())) + ")";
    }
};

TEST_F(X11NestedRoundTripTest, ATileUnderAManagerThatNestsItsClientsReadsNoFrameAgain) {
    world_->program().settings().setAutoTabOnOverlap(false);
    const auto terms = launchTerminals(3, "nested");
    ASSERT_NE(terms.back(), 0u);
    const xcb_window_t w = terms.front();
    EXPECT_LE(tileRequests(w), kTileRequestBudget);
    // A terminal is listed at the frame it was asked for where its cells keep it short of that.
    EXPECT_TRUE(world_->runUntil([&] { return listedFrame(w) && frameFits(w, *listedFrame(w)); }, 10))
        << "the program lost the tiled frame: it lists " << describe(listedFrame(w)) << ", the server has "
        << describe(probe_->frame(w));
    // Moved and resized by others, it is followed all the same.
    probe_->moveWindow(terms[1], Point{420, 260});
    resizeClientAsPager(terms[2], Size{300, 200});
    for (const xcb_window_t other : {terms[1], terms[2]})
        EXPECT_TRUE(world_->runUntil([&] { return programSeesServerFrame(other); }, 10))
            << "the program does not see where another client put window " << other << ": it lists "
            << describe(listedFrame(other)) << ", the server has " << describe(probe_->frame(other));
}

// icewm's own tabs: several clients, each in a window of its own, inside one frame. A move of that frame
// moves every tab, the one out of sight too, and the program follows each of them.
TEST_F(X11NestedRoundTripTest, EveryTabOfOneFrameFollowsTheFramesMove) {
    world_->program().settings().setAutoTabOnOverlap(false);
    const xcb_window_t a = launch({"xlogo", "-name", "tabA", "-geometry", "300x200+100+100"}, "tabA");
    const xcb_window_t b = launch({"xlogo", "-name", "tabB", "-geometry", "300x200+500+300"}, "tabB");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    for (const char* name : {"tabA", "tabB"})
        ASSERT_EQ(std::system(("DISPLAY=" + server_->display() + " icesh -c " + name + " tabto together").c_str()), 0);
    // The parent's parent: the frame both tabs sit in.
    const auto outer = [&](xcb_window_t w) -> xcb_window_t {
        xcb_connection_t* c = probe_->connection();
        xcb_window_t parent = 0;
        for (int depth = 0; depth < 2; ++depth) {
            xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, parent ? parent : w), nullptr);
            if (!t) return 0;
            parent = t->parent;
            free(t);
        }
        return parent;
    };
    ASSERT_TRUE(
        world_->runUntil([&] { return outer(a) && outer(a) == outer(b) && probe_->frame(a) == probe_->frame(b); }, 10))
        << "icewm did not tab them";
    world_->settle();
    const Rect before = *probe_->frame(b);
    probe_->moveWindow(b, Point{420, 260});
    ASSERT_TRUE(world_->runUntil([&] { return probe_->frame(a) && probe_->frame(a)->origin != before.origin; }, 10))
        << "icewm did not move the frame";
    for (const xcb_window_t w : {a, b})
        EXPECT_TRUE(world_->runUntil([&] { return programSeesServerFrame(w); }, 10))
            << "after the move, window " << w << (w == a ? " (the tab out of sight)" : " (the tab shown)")
            << ": the program lists " << describe(listedFrame(w)) << ", the server has " << describe(probe_->frame(w));
}

TEST_F(X11RoundTripTest, ATileIsOneFrameWriteAndAtMostOnePointerQueryAndReadsNoSizeHints) {
    world_->program().settings().setAutoTabOnOverlap(false);
    const auto terms = launchTerminals(1, "kinds");
    ASSERT_NE(terms.front(), 0u);
    const xcb_window_t w = terms.front();
    focus(w);
    world_->settle();
    const Rect area = probe_->workArea();
    struct Case {
        const char* name;
        uint8_t arrow;
        Rect frame;
    };
    // The second tile resizes a terminal the first one resized, which may have set its size hints again
    // meanwhile: the model's hints serve.
    for (const Case& c :
         {Case{"left", xkey::kLeft, Rect(area.minX(), area.minY(), area.width() / 2, area.height())},
          Case{"right", xkey::kRight, Rect(area.midX(), area.minY(), area.width() / 2, area.height())}}) {
        SCOPED_TRACE(c.name);
        const auto before = world_->desktop().requestKinds();
        press({xkey::kControl, xkey::kAlt}, c.arrow);
        EXPECT_TRUE(waitForFrame(w, c.frame)) << frameFits(w, c.frame).message();
        world_->settle();
        const auto after = world_->desktop().requestKinds();
        EXPECT_EQ(after.frameWrites - before.frameWrites, 1u) << "position and size went as separate writes";
        EXPECT_LE(after.pointerQueries - before.pointerQueries, 1u) << "the pointer was asked once per key";
        EXPECT_EQ(after.sizeHintReads - before.sizeHintReads, 0u) << "the size hints were read again";
    }
}

TEST_F(X11RoundTripTest, AnAltDragSendsAtMostThreeRequestsPerMotion) {
    const xcb_window_t logo = launch({"xlogo", "-name", "dragcount", "-geometry", "240x180+300+200"}, "dragcount");
    ASSERT_NE(logo, 0u);
    const auto dragCost = [&](int steps) {
        const Rect before = *probe_->frame(logo);
        const Point grab{std::round(before.midX()), std::round(before.midY())};
        const uint64_t start = requests();
        modifierDrag(xkey::kAlt, 1, grab, Point{grab.x + 2 * steps, grab.y + steps}, steps);
        EXPECT_TRUE(waitForFrame(logo, before.offsetBy(2 * steps, steps))) << "the frame did not follow the drag";
        world_->settle();
        return requests() - start;
    };
    const uint64_t short_ = dragCost(10);
    const uint64_t long_ = dragCost(40);
    // The press and the release cost the same in both; each of the thirty more motions writes the frame
    // once and reads nothing (a motion that comes too soon after another is folded into the next).
    ASSERT_GE(long_, short_);
    EXPECT_LE(long_ - short_, 30u + 3u) << "10 motions: " << short_ << " requests, 40 motions: " << long_;
}

// The press that begins a modifier drag comes twice: as a raw event, which says no place, and as the
// grab's own button event, which says where the pointer is and with which modifiers, read together. The
// pointer moved just before (so its place is not known): the grab's event answers, the server is not asked.
TEST_F(X11RoundTripTest, AModifierDragsPressAsksTheServerNothingTheGrabsOwnPressSaysWhere) {
    const xcb_window_t logo = launch({"xlogo", "-name", "presscount", "-geometry", "240x180+300+200"}, "presscount");
    ASSERT_NE(logo, 0u);
    const Rect before = *probe_->frame(logo);
    const Point grab{std::round(before.midX()), std::round(before.midY())};
    probe_->moveTo(static_cast<int>(grab.x), static_cast<int>(grab.y));
    world_->settle();
    probe_->key(xkey::kAlt, true);
    world_->settle();
    const auto kindsBefore = world_->desktop().requestKinds();
    probe_->button(1, true);
    world_->settle();
    EXPECT_EQ(world_->desktop().requestKinds().pointerQueries - kindsBefore.pointerQueries, 0u)
        << "the pointer was asked at the press";
    for (int i = 1; i <= 6; ++i) {
        probe_->moveTo(static_cast<int>(grab.x) + 10 * i, static_cast<int>(grab.y) + 5 * i);
        world_->runUntil([] { return false; }, 0.02);  // the drag paces on the display's frames
    }
    probe_->button(1, false);
    world_->settle();
    probe_->key(xkey::kAlt, false);
    world_->settle();
    // The press was the drag's all the same: the window went along.
    EXPECT_TRUE(waitForFrame(logo, before.offsetBy(60, 30))) << frameFits(logo, before.offsetBy(60, 30)).message();
}

TEST_F(X11RoundTripTest, ADragLeavesTheSocketAloneBetweenItsFramesAndWatchesItAgainOnceItStops) {
    const xcb_window_t logo = launch({"xlogo", "-name", "dragrest", "-geometry", "240x180+300+200"}, "dragrest");
    ASSERT_NE(logo, 0u);
    // A move writes from the dispatch that read the motion, a resize on the display's frames, outside any
    // dispatch: both rest the socket after a write.
    // A resize is grabbed in the lower right quarter, whose corner it takes.
    struct Case {
        const char* name;
        uint8_t button;
        double grabAt;  // of the frame's width and height
    };
    for (const Case& c : {Case{"move", 1, 0.5}, Case{"resize", 3, 0.8}}) {
        SCOPED_TRACE(c.name);
        // Past the combination's window: a press of the other button soon after a gesture combines with it.
        world_->runUntil([] { return false; }, 0.5);
        const Rect before = *probe_->frame(logo);
        const Point grab{std::round(before.minX() + before.width() * c.grabAt),
                         std::round(before.minY() + before.height() * c.grabAt)};
        const uint64_t writesBefore = world_->desktop().requestKinds().frameWrites;
        const int restsBefore = world_->socketRests();
        modifierDrag(xkey::kAlt, c.button, grab, Point{grab.x + 60, grab.y + 30}, 10);
        const Rect after = c.button == 1 ? before.offsetBy(60, 30)
                                         : Rect(before.origin, Size{before.width() + 60, before.height() + 30});
        EXPECT_TRUE(waitForFrame(logo, after))
            << "the frame did not follow the drag: " << frameFits(logo, after).message();
        const uint64_t writes = world_->desktop().requestKinds().frameWrites - writesBefore;
        const int rests = world_->socketRests() - restsBefore;
        // A frame the drag wrote leaves the motions and the manager's answers to wait for the next frame
        // together; only a write starts a rest.
        EXPECT_GE(rests, 1) << "the socket was watched all along the drag";
        EXPECT_LE(static_cast<uint64_t>(rests), writes);
        // Once the drag is over nothing rests it: what the server sends next wakes the program again.
        EXPECT_TRUE(world_->runUntil([&] { return world_->socketWatched(); }, 2.0)) << "the socket stayed unwatched";
    }
}

TEST_F(X11RoundTripTest, ReadingKnownWindowsAsksTheServerNothing) {
    std::vector<xcb_window_t> terms;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "quiet" + std::to_string(i);
        terms.push_back(
            launch({"xlogo", "-name", name, "-geometry", "160x120+" + std::to_string(60 + 200 * i) + "+80"}, name));
    }
    ASSERT_NE(terms.back(), 0u);
    world_->settle();
    Accessibility& ax = *world_->services().accessibility;
    Screens& screens = *world_->services().screens;

    std::vector<AXElement> elements;
    for (xcb_window_t w : terms) elements.push_back(elementOf(w));
    const uint64_t before = requests();
    for (size_t i = 0; i < terms.size(); ++i) {
        EXPECT_TRUE(programFrame(terms[i]).has_value());
        std::optional<AXValue> title, subrole, minimized;
        const AXElement element = elements[i];
        EXPECT_EQ(ax.copyAttributeValue(element, ax::kTitle, title), ax::kSuccess);
        EXPECT_EQ(ax.copyAttributeValue(element, ax::kSubrole, subrole), ax::kSuccess);
        EXPECT_EQ(ax.copyAttributeValue(element, ax::kMinimized, minimized), ax::kSuccess);
    }
    EXPECT_TRUE(listedBounds(terms.front()).has_value());
    const Rect f = *probe_->frame(terms.back());
    AXElement hit;
    EXPECT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(f.midX()), float(f.midY()), hit), ax::kSuccess);
    // The pointer is asked once, then known until it moves.
    screens.mouseLocation();
    screens.mouseLocation();
    EXPECT_LE(requests() - before, 1u);
}

// A window manager changes the active window and the stacking in steps, each with a notice of its own, and
// the program reads all of them together: notices that came at once cost one read (three requests asked
// together), not one read each.
TEST_F(X11RoundTripTest, TheManagersListsChangedInStepsAreReadOnceForTheNoticesThatCameTogether) {
    const xcb_window_t logo = launch({"xlogo", "-name", "steps", "-geometry", "160x120+60+80"}, "steps");
    ASSERT_NE(logo, 0u);
    focus(logo);
    world_->settle();
    xcb_connection_t* c = probe_->connection();
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t out = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(a);
        return out;
    };
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    const xcb_atom_t stacking = atom("_NET_CLIENT_LIST_STACKING");
    const xcb_window_t focused = probe_->activeWindow();
    ASSERT_EQ(focused, logo);
    const std::vector<xcb_window_t> listed = probe_->clients();
    ASSERT_FALSE(listed.empty());
    // The same values again, as a manager that names them once more: a notice each, nothing changed.
    const auto rewrite = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe_->root(), active, XCB_ATOM_WINDOW, 32, 1, &focused);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe_->root(), stacking, XCB_ATOM_WINDOW, 32,
                                static_cast<uint32_t>(listed.size()), listed.data());
        }
        probe_->sync();
    };
    rewrite(1);
    world_->settle();
    const uint64_t before = requests();
    rewrite(4);
    world_->settle();
    EXPECT_LE(requests() - before, 3u) << "each notice was read on its own";
    EXPECT_EQ(probe_->activeWindow(), logo);
    EXPECT_TRUE(programSeesServerFrame(logo));
}

TEST_F(X11RoundTripTest, APopUpMenuIsFollowedFromItsNoticesAlone) {
    const xcb_window_t logo = launch({"xlogo", "-name", "belowMenu", "-geometry", "300x220+300+200"}, "belowMenu");
    ASSERT_NE(logo, 0u);
    world_->settle();
    const Rect under = *probe_->frame(logo);
    const Rect menu(under.minX() + 40, under.minY() + 40, 120, 90);
    Accessibility& ax = *world_->services().accessibility;
    const auto onMenu = [&](Point p) {
        AXElement element;
        return ax.copyElementAtPosition(ax.systemWide(), float(p.x), float(p.y), element) == ax::kNoValue;
    };

    // The window manager's late notices about the new window may cost requests of their own while a menu
    // shows: the menu's own cost is the least of a few showings.
    uint64_t least = UINT64_MAX;
    xcb_window_t popup = 0;
    for (int attempt = 0; attempt < 4 && least > 0; ++attempt) {
        if (popup) {
            xcb_destroy_window(probe_->connection(), popup);
            probe_->sync();
            world_->settle();
        }
        const uint64_t before = requests();
        popup = probe_->createWindow(menu, "Menu", {.overrideRedirect = true});
        world_->settle();
        least = std::min(least, requests() - before);
    }
    EXPECT_EQ(least, 0u) << "showing a menu asked the server";
    EXPECT_TRUE(onMenu(Point{menu.midX(), menu.midY()}));

    // Moved by its own program, it leaves the window beneath where it was and covers it where it went.
    const uint32_t to[] = {static_cast<uint32_t>(menu.minX() + 100), static_cast<uint32_t>(menu.minY() + 60)};
    xcb_configure_window(probe_->connection(), popup, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
    probe_->sync();
    world_->settle();
    EXPECT_FALSE(onMenu(Point{menu.minX() + 10, menu.minY() + 10})) << "the menu was kept where it was made";
    EXPECT_TRUE(onMenu(Point{menu.minX() + 110, menu.minY() + 70})) << "the menu's move was missed";

    xcb_unmap_window(probe_->connection(), popup);
    probe_->sync();
    world_->settle();
    EXPECT_FALSE(onMenu(Point{menu.minX() + 110, menu.minY() + 70})) << "a hidden menu still covers the window";
}

TEST_F(X11RoundTripTest, TheProgramFollowsWindowsMovedResizedOpenedAndClosedByOthers) {
    const xcb_window_t a = launch({"xlogo", "-name", "othersA", "-geometry", "220x160+100+100"}, "othersA");
    const xcb_window_t b = launch({"xlogo", "-name", "othersB", "-geometry", "260x180+500+300"}, "othersB");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_TRUE(programSeesServerFrame(a));
    EXPECT_TRUE(programSeesServerFrame(b));

    probe_->moveWindow(a, Point{333, 222});
    ASSERT_TRUE(world_->runUntil([&] { return probe_->frame(a)->origin == (Point{333, 222}); }));
    world_->settle();
    EXPECT_TRUE(programSeesServerFrame(a)) << "a move by another program was missed";

    const Rect beforeResize = *probe_->frame(b);
    resizeClientAsPager(b, Size{400, 300});
    ASSERT_TRUE(world_->runUntil([&] { return probe_->frame(b)->size != beforeResize.size; }));
    world_->settle();
    EXPECT_TRUE(programSeesServerFrame(b)) << "a resize by another program was missed";

    // A window that opens is known at once, at its place; one that closes is gone from every read.
    const xcb_window_t c = launch({"xlogo", "-name", "othersC", "-geometry", "200x120+700+100"}, "othersC");
    ASSERT_NE(c, 0u);
    EXPECT_TRUE(programSeesServerFrame(c));
    const AXElement closing = elementOf(a);
    ASSERT_TRUE(closing);
    clients_.front().stop();
    ASSERT_TRUE(world_->runUntil([&] { return !listed(a); })) << "a closed window stayed listed";
    std::optional<AXValue> position;
    EXPECT_EQ(world_->services().accessibility->copyAttributeValue(closing, ax::kPosition, position),
              ax::kInvalidUIElement);
    EXPECT_TRUE(programSeesServerFrame(b));
    EXPECT_TRUE(programSeesServerFrame(c));
}

// A window manager kept busy answers a write late. Meanwhile the window reads as it was asked to be, not
// where it stood before, which a tab group would take for a user's move; once the answer comes, the reads
// follow the manager again.
TEST_F(X11RoundTripTest, AWriteTheWindowManagerHasNotYetAnsweredReadsAsAskedUntilTheAnswerComes) {
    const xcb_window_t w = launch({"xlogo", "-name", "busy", "-geometry", "240x160+200+150"}, "busy");
    ASSERT_NE(w, 0u);
    world_->settle();
    const Rect before = *probe_->frame(w);
    const AXElement element = elementOf(w);
    ASSERT_TRUE(element);
    const Rect asked(Point{before.minX() + 150, before.minY() + 90}, before.size);
    {
        ASSERT_TRUE(server_->pauseWindowManager());
        struct Resume {
            XServer& server;
            ~Resume() { server.resumeWindowManager(); }
        } resume{*server_};
        ASSERT_EQ(world_->services().accessibility->setAttributeValue(element, ax::kPosition, AXValue{asked.origin}),
                  ax::kSuccess);
        EXPECT_EQ(programFrame(w), asked);
        EXPECT_EQ(listedBounds(w), asked);
        EXPECT_EQ(probe_->frame(w), before) << "the stopped manager moved the window";
    }
    ASSERT_TRUE(waitForFrame(w, asked)) << frameFits(w, asked).message();
    world_->settle();
    EXPECT_TRUE(programSeesServerFrame(w));
}

// The frame requests (_NET_MOVERESIZE_WINDOW) the program sends for one window, heard on a connection of
// the test's own as every listener to the root's children hears them.
class FrameRequests {
public:
    struct Request {
        uint32_t flags;
        int32_t x, y;
        uint32_t width, height;  // the client's
    };
    FrameRequests(const std::string& display, xcb_window_t w) : c_(xcb_connect(display.c_str(), nullptr)), window_(w) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        type_ = serverAtom(c_, "_NET_MOVERESIZE_WINDOW");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~FrameRequests() { xcb_disconnect(c_); }
    FrameRequests(const FrameRequests&) = delete;
    FrameRequests& operator=(const FrameRequests&) = delete;

    // Those the server has passed on so far (not yet those still on their way from another connection).
    std::vector<Request> heard() {
        // Every event the server sent before it answers this is queued by then.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && m->type == type_ && m->window == window_) {
                const uint32_t* d = m->data.data32;
                heard_.push_back({d[0], static_cast<int32_t>(d[1]), static_cast<int32_t>(d[2]), d[3], d[4]});
            }
            std::free(e);
        }
        return heard_;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t window_;
    xcb_window_t root_ = 0;
    xcb_atom_t type_ = 0;
    std::vector<Request> heard_;
};

// Where a window manager that keeps windows on the screen puts a frame after each of `requests`: it takes
// a request whole (what the request does not name stays as the frame has it), then moves the frame back
// onto the screen against the size it has then. `decorations`: the frame's size less the client's.
Rect keptOnScreen(Rect frame, const std::vector<FrameRequests::Request>& requests, Size decorations, Size screen) {
    for (const FrameRequests::Request& r : requests) {
        const double x = (r.flags & (1u << 8)) ? r.x : frame.minX();
        const double y = (r.flags & (1u << 9)) ? r.y : frame.minY();
        const double w = (r.flags & (1u << 10)) ? r.width + decorations.width : frame.width();
        const double h = (r.flags & (1u << 11)) ? r.height + decorations.height : frame.height();
        frame = Rect(std::clamp(x, 0.0, std::max(0.0, screen.width - w)),
                     std::clamp(y, 0.0, std::max(0.0, screen.height - h)), w, h);
    }
    return frame;
}

// A move to the screen's right edge asked as a position and then a smaller size, as the program sets a
// frame: the position alone does not fit with the size the window still has, and a manager that keeps
// windows on screen holds it back. The size goes with the position it was asked for, so the window still
// ends where it was asked to.
TEST_F(X11RoundTripTest, ASizeWrittenAfterAPositionCarriesThatPositionForAManagerThatKeepsWindowsOnScreen) {
    const xcb_window_t w = launch({"xlogo", "-name", "edge", "-geometry", "240x160+200+150"}, "edge");
    ASSERT_NE(w, 0u);
    world_->settle();
    const Rect before = *probe_->frame(w);
    xcb_connection_t* c = probe_->connection();
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    ASSERT_NE(g, nullptr);
    const Size decorations{before.width() - g->width, before.height() - g->height};
    std::free(g);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const Size screenSize{double(screen->width_in_pixels), double(screen->height_in_pixels)};
    const Size smaller{before.width() - 100, before.height()};
    const Rect asked(Point{screenSize.width - smaller.width, before.minY()}, smaller);
    const AXElement element = elementOf(w);
    ASSERT_TRUE(element);

    FrameRequests requests(server_->display(), w);
    Accessibility& ax = *world_->services().accessibility;
    {
        // The suite's managers keep nothing on screen: the test's model of one takes the requests, and
        // the real one answers none of them before both are sent.
        ASSERT_TRUE(server_->pauseWindowManager());
        struct Resume {
            XServer& server;
            ~Resume() { server.resumeWindowManager(); }
        } resume{*server_};
        ASSERT_EQ(ax.setAttributeValue(element, ax::kPosition, AXValue{asked.origin}), ax::kSuccess);
        ASSERT_EQ(ax.setAttributeValue(element, ax::kSize, AXValue{asked.size}), ax::kSuccess);
        // The program's requests reach the server on its own connection: a round trip on the recorder's
        // says nothing of whether the server has read them yet.
        EXPECT_TRUE(world_->runUntil([&] { return requests.heard().size() >= 2; })) << "a request never came";
    }
    const auto heard = requests.heard();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(keptOnScreen(before, {heard[0]}, decorations, screenSize).minX(), screenSize.width - before.width())
        << "the position alone is held back";
    EXPECT_EQ(keptOnScreen(before, heard, decorations, screenSize), asked);
}

TEST_F(X11RoundTripTest, AfterTheWindowManagerIsReplacedTheProgramFollowsTheNewFrames) {
    const xcb_window_t w = launch({"xlogo", "-name", "restart", "-geometry", "240x160+200+150"}, "restart");
    ASSERT_NE(w, 0u);
    // The manager's frame of the window before: after a restart the window sits in a new one.
    const auto parentOf = [&](xcb_window_t child) -> xcb_window_t {
        xcb_connection_t* c = probe_->connection();
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, child), nullptr);
        const xcb_window_t parent = t ? t->parent : 0;
        free(t);
        return parent;
    };
    const xcb_window_t oldFrame = parentOf(w);
    ASSERT_NE(oldFrame, probe_->root());

    // A second manager replaces the first: every window leaves its frame for a new one of the newcomer's.
    Child replacement(
        {"openbox", "--replace", "--config-file", std::string(QV_SOURCE_DIR) + "/tests/x11/openbox-rc.xml"},
        server_->display());
    ASSERT_TRUE(world_->runUntil(
        [&] {
            const xcb_window_t parent = parentOf(w);
            return parent != oldFrame && parent != probe_->root() && parent != 0 && probe_->frame(w);
        },
        15))
        << "the new openbox did not take the window into a frame of its own";
    ASSERT_TRUE(world_->runUntil([&] { return listed(w); }, 10));
    // The program may be giving the window back the frame it had, which reads as asked until the newcomer,
    // busy starting, answers.
    EXPECT_TRUE(world_->runUntil([&] { return programSeesServerFrame(w); }));

    // The new frame's moves reach the program as the old one's did.
    // The newcomer may still be starting and hold a request until something more arrives: the move (the
    // same each time) is asked again until it is done.
    ASSERT_TRUE(world_->runUntil([&] {
        if (probe_->frame(w)->origin == (Point{420, 260})) return true;
        probe_->moveWindow(w, Point{420, 260});
        probe_->nudgeWindowManager();
        return false;
    }));
    EXPECT_TRUE(world_->runUntil([&] { return programSeesServerFrame(w); }))
        << "a move after the replacement was missed";
}

}  // namespace
}  // namespace qv::x11test
