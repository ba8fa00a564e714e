#pragma once
// The fixture of the X11 suite: a private X server with a window manager (openbox unless a fixture chooses
// another), the program on it, a probe of the server's own answers, and helpers that start clients, focus
// them, press shortcuts and drag.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "input/event_monitor.h"
#include "platform/accessibility.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "tabgroups/tab_group_manager.h"
#include "x11/x11_text.h"
#include "x11/x11_world.h"

namespace qv::x11test {

// Which a shortcut's press lets go of first: its key or its modifiers.
enum class LetGo { keyFirst, modifiersFirst };

class X11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { text_ = std::make_unique<SuiteText>(); }
    static void TearDownTestSuite() { text_.reset(); }

    void SetUp() override {
        std::string error;
        server_ = std::make_unique<XServer>(error, true, screenSize_, windowManager_);
        ASSERT_EQ(error, "");
        probe_ = std::make_unique<Probe>(server_->display());
        // A panel along the top, as a desktop has: the work area the program tiles into is not the screen.
        dock_ = probe_->createDock(Rect(0, 0, screenSize_.width, kDockHeight), {0, 0, kDockHeight, 0});
        ASSERT_TRUE(waitForServer(
            [&] {
                probe_->nudgeWindowManager();
                return probe_->workArea().minY() == kDockHeight;
            },
            10))
            << "the window manager kept no room for the dock: the work area is " << probe_->workArea().minX() << ", "
            << probe_->workArea().minY() << ", " << probe_->workArea().width() << " x " << probe_->workArea().height();
        beforeProgramStarts();
        world_ = std::make_unique<World>(server_->display(), displayScale_);
        // The program taps input once its start-up has checked the accessibility permission.
        ASSERT_TRUE(world_->runUntil([&] { return world_->program().delegate().eventMonitor().hasEventTap(); }));
    }
    // What a fixture sets up on the server before the program connects (the monitors).
    virtual void beforeProgramStarts() {}

    xcb_window_t parentOf(xcb_window_t child) {
        xcb_connection_t* c = probe_->connection();
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, child), nullptr);
        const xcb_window_t parent = t ? t->parent : 0;
        free(t);
        return parent;
    }
    // Whether a window manager has framed every one of these windows and lists them again (after a hand-over).
    bool takenBack(const std::vector<xcb_window_t>& windows) {
        const auto list = probe_->clients();
        for (xcb_window_t w : windows)
            if (parentOf(w) == probe_->root() || !parentOf(w) || !std::count(list.begin(), list.end(), w)) return false;
        return true;
    }

    void TearDown() override {
        clients_.clear();
        world_.reset();
        probe_.reset();
        server_.reset();
    }

    // Starts a client whose instance name is `name`; its window once the manager has framed it and the
    // program lists it.
    xcb_window_t launch(const std::vector<std::string>& argv, const std::string& name) {
        std::optional<xcb_window_t> found;
        bool framed = false;
        // On a loaded machine of two cores a client now and then stays out of the manager's client list for
        // good, as if its map request were lost (seen with the first xterm of two tests started together,
        // under openbox and icewm alike): it is started again, twice at the most. Where the client's window
        // then goes is what the tests look at.
        constexpr int kStarts = 3;
        constexpr double kListedSeconds = 20;
        for (int start = 1; start <= kStarts && !framed; ++start) {
            if (start > 1) {
                std::cerr << name << " was not among the window manager's clients after " << kListedSeconds
                          << " s and is started again; the client: " << clients_.back().describe() << "\n";
                clients_.pop_back();
            }
            clients_.emplace_back(argv, server_->display());
            const bool listed = world_->runUntil(
                [&] {
                    // Openbox may read the client's map request into its queue while busy and handle it only
                    // once something more arrives.
                    probe_->nudgeWindowManager();
                    found = probe_->clientWithClass(name);
                    return found.has_value();
                },
                start < kStarts ? kListedSeconds : kLastGuardSeconds);
            if (!listed) continue;
            // Listed: the manager has it, and starting it again would only hide a window never framed.
            framed = world_->runUntil([&] { return probe_->frame(*found) && probe_->frame(*found)->height() > 0; });
            break;
        }
        EXPECT_TRUE(framed) << name << " never became a managed window ("
                            << (found ? "listed, never framed" : "never among the window manager's clients")
                            << "); the client: " << clients_.back().describe();
        if (!found) return 0;
        const xcb_window_t w = *found;
        EXPECT_TRUE(world_->runUntil([&] { return listed(w); })) << name << " never reached the program's window list";
        // The window manager focuses a new window as it maps it; a test that focuses another window next must
        // not have that focus arrive after its own. A window it does not focus (one on another desktop) is
        // not waited for long.
        world_->runUntil([&] { return probe_->activeWindow() == w; }, 1.0);
        return w;
    }

    // Activates the window and waits until the program sees it as the focused window.
    void focus(xcb_window_t w) {
        probe_->activate(w);
        Accessibility& ax = *world_->services().accessibility;
        const bool active = world_->runUntil([&] {
            std::optional<AXValue> app, window;
            if (ax.copyAttributeValue(ax.systemWide(), ax::kFocusedApplication, app) != ax::kSuccess) return false;
            const AXElement* appElement = axValueAs<AXElement>(app);
            if (!appElement || ax.copyAttributeValue(*appElement, ax::kFocusedWindow, window) != ax::kSuccess)
                return false;
            const AXElement* windowElement = axValueAs<AXElement>(window);
            uint32_t number = 0;
            return windowElement && ax.windowNumber(*windowElement, number) == ax::kSuccess && number == w;
        });
        ASSERT_TRUE(active) << "the window did not become active";
    }

    // Presses a shortcut: modifiers down, the key down, then the key up before the modifiers, or after
    // them as a hand often lets go.
    void press(std::initializer_list<uint8_t> modifiers, uint8_t key, LetGo order = LetGo::keyFirst) {
        for (uint8_t m : modifiers) {
            probe_->key(m, true);
            world_->settle();
        }
        probe_->key(key, true);
        world_->settle();
        if (order == LetGo::keyFirst) {
            probe_->key(key, false);
            world_->settle();
        }
        for (uint8_t m : modifiers) {
            probe_->key(m, false);
            world_->settle();
        }
        if (order == LetGo::modifiersFirst) {
            probe_->key(key, false);
            world_->settle();
        }
    }

    // A drag with a modifier held, in steps, pumping the program after every step.
    void modifierDrag(uint8_t modifier, uint8_t button, Point from, Point to, int steps = 12) {
        from = Point{std::round(from.x), std::round(from.y)};
        to = Point{std::round(to.x), std::round(to.y)};
        probe_->moveTo(static_cast<int>(from.x), static_cast<int>(from.y));
        world_->settle();
        probe_->key(modifier, true);
        world_->settle();
        probe_->button(button, true);
        world_->settle();
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            probe_->moveTo(static_cast<int>(std::lround(from.x + (to.x - from.x) * t)),
                           static_cast<int>(std::lround(from.y + (to.y - from.y) * t)));
            world_->runUntil([] { return false; }, 0.02);  // the drag paces on the display's frames
        }
        probe_->button(button, false);
        world_->settle();
        probe_->key(modifier, false);
        world_->settle();
    }

    // An Alt-drag of the window from the middle of its frame, `by` that far; the frame it had before.
    Rect dragByItsMiddle(xcb_window_t w, Point by) {
        const Rect before = *probe_->frame(w);
        const Point grab{std::round(before.midX()), std::round(before.midY())};
        modifierDrag(xkey::kAlt, 1, grab, Point{grab.x + by.x, grab.y + by.y});
        return before;
    }

    // Whether the window's outer frame (the server's answer) is `expected` within the client's resize
    // increments: a window that sizes in character cells comes as close as its cells allow, never larger.
    ::testing::AssertionResult frameFits(xcb_window_t w, const Rect& expected) {
        const auto f = probe_->frame(w);
        if (!f) return ::testing::AssertionFailure() << "the window is gone";
        const Size inc = probe_->resizeIncrements(w);
        const bool origin = std::abs(f->minX() - expected.minX()) < 0.5 && std::abs(f->minY() - expected.minY()) < 0.5;
        const bool width = f->width() <= expected.width() + 0.5 && f->width() > expected.width() - inc.width;
        const bool height = f->height() <= expected.height() + 0.5 && f->height() > expected.height() - inc.height;
        if (origin && width && height) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "frame (" << f->minX() << ", " << f->minY() << ", " << f->width() << " x " << f->height()
               << ") instead of (" << expected.minX() << ", " << expected.minY() << ", " << expected.width() << " x "
               << expected.height() << ") within " << inc.width << " x " << inc.height;
    }

    // A 320 × 240 window of the test's own connection with size hints, once it is placed where it asked
    // and the program lists it.
    xcb_window_t placeHinted(std::optional<Size> minSize, std::optional<Size> maxSize) {
        const xcb_window_t w = probe_->createWindow(Rect(150, 120, 320, 240), "Hinted", minSize, maxSize);
        const bool placed = world_->runUntil([&] {
            const auto f = probe_->frame(w);
            return listed(w) && f && f->origin == Point{150, 120} && f->height() > 240;
        });
        EXPECT_TRUE(placed) << "the hinted window was not placed";
        return w;
    }

    // A window of the test's own connection that draws its own title bar and a shadow this wide (left, right,
    // top, bottom) inside its window, as a toolkit's client-side decorations do, showing 400 × 300 at first.
    static constexpr std::array<uint32_t, 4> kShadow{61, 61, 55, 67};
    xcb_window_t createShadowed() {
        Probe::Kind kind;
        kind.shadow = kShadow;
        return probe_->createWindow(Rect(300, 160, 400 + 122, 300 + 122), "Shadowed", kind);
    }
    // What shows of such a window, as the server has it: its frame less the shadow.
    std::optional<Rect> shownInsideShadow(xcb_window_t w) {
        const auto f = probe_->frame(w);
        if (!f) return std::nullopt;
        return Rect(f->minX() + kShadow[0], f->minY() + kShadow[2], f->width() - kShadow[0] - kShadow[1],
                    f->height() - kShadow[2] - kShadow[3]);
    }

    bool listed(xcb_window_t w) { return listedFrame(w).has_value(); }
    // The window's frame as the program lists it; nothing while it is not listed.
    std::optional<Rect> listedFrame(xcb_window_t w) {
        const auto list = world_->services().windowServer->copyWindowList(windowlist::kOptionOnScreenOnly, 0);
        if (!list) return std::nullopt;
        const auto it = std::find_if(list->begin(), list->end(), [&](const WindowInfo& i) { return i.number == w; });
        if (it == list->end()) return std::nullopt;
        return it->bounds.value_or(Rect());
    }

    // A tab group of these windows, as the program makes one of the windows under the pointer: in the first
    // one's frame (or the outer frame given), under a bar along the top, the first shown.
    struct Grouped {
        TabGroupRef group;
        std::vector<TabMemberRef> members;
    };
    Grouped groupWindows(const std::vector<xcb_window_t>& windows, std::optional<Rect> outer = std::nullopt) {
        TabGroupManager& groups = *world_->program().pending().tabGroupManager;
        Accessibility& ax = *world_->services().accessibility;
        Grouped out;
        for (xcb_window_t w : windows) {
            AXElement element;
            const Rect f = *probe_->frame(w);
            world_->settle();  // the program has seen the window where the server has it
            EXPECT_EQ(ax.copyElementAtPosition(ax.systemWide(), float(f.midX()), float(f.midY()), element),
                      ax::kSuccess);
            uint32_t number = 0;
            EXPECT_TRUE(ax.windowNumber(element, number) == ax::kSuccess && number == w)
                << "another window (" << number << ") lies over the middle of window " << w;
            const auto id = groups.windowIdentifier(element);
            EXPECT_TRUE(id.has_value());
            if (!id) return out;
            out.members.push_back(std::make_shared<TabMember>(*id, element, std::nullopt, "logo", f));
        }
        const auto screens = world_->services().screens->screens();
        out.group =
            groups.createTabGroup(out.members, 0, screens.front()->displayNumber.value_or(0), TabBarPosition::top,
                                  outer.value_or(*probe_->frame(windows.front())), kTabBarThickness);
        return out;
    }
    static constexpr double kTabBarThickness = 28;

    bool waitForFrame(xcb_window_t w, const Rect& expected, double seconds = kLastGuardSeconds) {
        return world_->runUntil([&] { return bool(frameFits(w, expected)); }, seconds);
    }

    static constexpr uint32_t kDockHeight = 30;
    Size screenSize_{1280, 800};                            // a fixture that needs a larger screen sets it before SetUp
    WindowManager windowManager_ = WindowManager::openbox;  // likewise another window manager
    std::function<double(const Rect&)> displayScale_;       // each monitor's scale, as a toolkit would say it
    std::unique_ptr<XServer> server_;
    std::unique_ptr<Probe> probe_;
    xcb_window_t dock_ = 0;
    std::unique_ptr<World> world_;
    std::vector<Child> clients_;
    static inline std::unique_ptr<SuiteText> text_;
};

}  // namespace qv::x11test
