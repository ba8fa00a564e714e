// Who hears an event, in which order, and what a handler changes for the others of the same round.

#include "platform/shared/event_dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace {

// Every bit is set, so no event type is filtered out by a handler's mask and only order, removal
// and the handlers' answers decide who is called.
constexpr uint64_t kAll = ~uint64_t{0};

Event keyDown() {
    Event e;
    e.type = EventType::keyDown;
    return e;
}

// Each kind of handler the dispatcher runs, behind one face, so each rule is checked for all of them.
struct Kind {
    const char* name;
    // Adds a handler that notes `label` and then runs `then`; returns what removes it.
    std::function<std::function<void()>(EventDispatch&, std::string, std::vector<std::string>&, std::function<void()>)>
        add;
    // Runs one round.
    std::function<void(EventDispatch&)> run;
};

// Each adder captures the dispatcher or `heard` by reference in what it installs or returns, so
// both must outlive the handlers and any call of a remover. The order of the entries matters too:
// the test of the running order looks up its expected lists by index.
std::vector<Kind> kinds() {
    auto holdTap = [](EventDispatch& d, std::string label, std::vector<std::string>& heard,
                      std::function<void()> then) {
        auto tap = std::shared_ptr<EventTap>(d.addTap(kAll, [label, &heard, then](EventType, Event&) {
            heard.push_back(label);
            if (then) then();
            return TapDisposition::pass;
        }));
        // The remover is a copyable std::function, and its copies share this one holder, so
        // calling any of them empties the same handle. Capturing the tap directly would give each
        // copy a reference of its own, and the tap would live on until the last copy was gone.
        auto holder = std::make_shared<std::shared_ptr<EventTap>>(tap);
        return std::function<void()>([holder] { holder->reset(); });
    };
    auto local = [](EventDispatch& d, std::string label, std::vector<std::string>& heard, std::function<void()> then) {
        const uint64_t token = d.addLocalMonitor(kAll, [label, &heard, then](const Event&) {
            heard.push_back(label);
            if (then) then();
            // False means not consumed, so the round goes on to the next monitor.
            return false;
        });
        return std::function<void()>([&d, token] { d.removeMonitor(token); });
    };
    auto global = [](EventDispatch& d, std::string label, std::vector<std::string>& heard, std::function<void()> then) {
        const uint64_t token = d.addGlobalMonitor(kAll, [label, &heard, then](const Event&) {
            heard.push_back(label);
            if (then) then();
        });
        return std::function<void()>([&d, token] { d.removeMonitor(token); });
    };
    auto hotKey = [](EventDispatch& d, std::string label, std::vector<std::string>& heard, std::function<void()> then) {
        const uint64_t token = d.addHotKeyHandler([label, &heard, then](const HotKeyEvent&) {
            heard.push_back(label);
            if (then) then();
            // This answer lets the next handler run; kNoErr would end the round at this one.
            return oserr::kEventNotHandled;
        });
        return std::function<void()>([&d, token] { d.removeHotKeyHandler(token); });
    };
    return {
        {"tap", holdTap,
         [](EventDispatch& d) {
             // The taps' round takes the event by mutable reference, so it needs a named object
             // where the monitors' rounds accept a temporary.
             Event e = keyDown();
             d.runTaps(e.type, e);
         }},
        {"local monitor", local, [](EventDispatch& d) { d.runLocalMonitors(keyDown()); }},
        {"global monitor", global, [](EventDispatch& d) { d.runGlobalMonitors(keyDown()); }},
        {"hot-key handler", hotKey,
         [](EventDispatch& d) {
             d.runHotKeyHandlers(HotKeyEvent{EventHotKeyID{1, 1}});
         }},
    };
}

TEST(EventDispatchTest, AHandlerRemovedByTheOneBeforeItInTheSameRoundIsNotCalled) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        EventDispatch dispatch;
        std::vector<std::string> heard;
        // Both are declared before either handler is added, because each handler captures the
        // other's remover by reference and sees the value assigned later.
        std::function<void()> removeA, removeB;
        // Whichever runs first removes the other: taps and local monitors run newest first, global ones oldest.
        removeA = kind.add(dispatch, "a", heard, [&] {
            if (removeB) removeB();
        });
        removeB = kind.add(dispatch, "b", heard, [&] {
            if (removeA) removeA();
        });
        kind.run(dispatch);
        ASSERT_EQ(heard.size(), 1u);
        const std::string first = heard.front();
        heard.clear();
        // The survivor runs its callback again here and so removes the other a second time, which
        // has to be harmless. For taps, b runs first and removes a, and both rounds note only b;
        // for global monitors it is a that stays.
        kind.run(dispatch);
        EXPECT_EQ(heard, std::vector<std::string>{first}) << "the one removed stays removed";
    }
}

TEST(EventDispatchTest, AHandlerAddedDuringARoundWaitsForTheNextEvent) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        EventDispatch dispatch;
        std::vector<std::string> heard;
        std::vector<std::function<void()>> removers;
        bool added = false;
        removers.push_back(kind.add(dispatch, "a", heard, [&] {
            // The handler runs in both rounds; without the flag it would add another one in the
            // second.
            if (added) return;
            added = true;
            // The remover is kept in the outer vector because for a tap it owns the handle, which
            // would otherwise be dropped as soon as this callback returned.
            removers.push_back(kind.add(dispatch, "late", heard, nullptr));
        }));
        kind.run(dispatch);
        EXPECT_EQ(heard, std::vector<std::string>{"a"});
        heard.clear();
        kind.run(dispatch);
        // Only the number is checked, as the order depends on the kind: late before a for those
        // that run newest first, a before late for global monitors.
        EXPECT_EQ(heard.size(), 2u);
    }
}

TEST(EventDispatchTest, TapsLocalMonitorsAndHotKeyHandlersRunNewestFirstAndGlobalMonitorsInInstallOrder) {
    // One list for each entry of kinds(), in the same order: tap, local monitor, global monitor,
    // hot-key handler.
    const std::vector<std::vector<std::string>> expected = {
        {"second", "first"}, {"second", "first"}, {"first", "second"}, {"second", "first"}};
    const auto all = kinds();
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name);
        EventDispatch dispatch;
        std::vector<std::string> heard;
        // Never called, but it must stay in scope: for the tap kind it holds the handle that keeps
        // the tap installed.
        auto first = all[i].add(dispatch, "first", heard, nullptr);
        auto second = all[i].add(dispatch, "second", heard, nullptr);
        all[i].run(dispatch);
        EXPECT_EQ(heard, expected[i]);
    }
}

TEST(EventDispatchTest, ASwallowingTapAConsumingLocalMonitorOrAHandlingHotKeyHandlerStopsTheRound) {
    EventDispatch dispatch;
    std::vector<std::string> heard;
    auto older = dispatch.addTap(kAll, [&](EventType, Event&) {
        heard.push_back("older tap");
        return TapDisposition::pass;
    });
    auto newer = dispatch.addTap(kAll, [&](EventType, Event&) {
        heard.push_back("newer tap");
        return TapDisposition::swallow;
    });
    Event e = keyDown();
    EXPECT_EQ(dispatch.runTaps(e.type, e), TapDisposition::swallow);
    dispatch.addLocalMonitor(kAll, [&](const Event&) {
        heard.push_back("older monitor");
        return false;
    });
    dispatch.addLocalMonitor(kAll, [&](const Event&) {
        heard.push_back("newer monitor");
        return true;
    });
    EXPECT_TRUE(dispatch.runLocalMonitors(keyDown()));
    // Both handlers claim the key, so the single note left by this round shows both that the newer
    // one ran first and that its answer stopped the older.
    dispatch.addHotKeyHandler([&](const HotKeyEvent&) {
        heard.push_back("older hot-key handler");
        return oserr::kNoErr;
    });
    dispatch.addHotKeyHandler([&](const HotKeyEvent&) {
        heard.push_back("newer hot-key handler");
        return oserr::kNoErr;
    });
    dispatch.runHotKeyHandlers(HotKeyEvent{});
    EXPECT_EQ(heard, (std::vector<std::string>{"newer tap", "newer monitor", "newer hot-key handler"}));
}

TEST(EventDispatchTest, ADisabledTapOrOneOutsideItsMaskIsNotCalled) {
    EventDispatch dispatch;
    int calls = 0;
    auto counted = [&](EventType, Event&) {
        ++calls;
        return TapDisposition::pass;
    };
    // Each tap has just one reason to be skipped: this one's mask admits the event but it is
    // switched off, the next one is enabled but its mask lacks keyDown.
    auto disabled = dispatch.addTap(kAll, counted);
    auto mouseOnly = dispatch.addTap(eventMaskBit(EventType::leftMouseDown), counted);
    disabled->setEnabled(false);
    Event e = keyDown();
    dispatch.runTaps(e.type, e);
    EXPECT_EQ(calls, 0);
    // The count follows the enabled state and not the mask, so the mouse tap counts although this
    // event passed it by.
    EXPECT_EQ(dispatch.enabledTapCount(), 1u);
}

TEST(EventDispatchTest, AHandlerThatEndsTheDispatcherEndsTheRoundAndATapHandleOutlivesIt) {
    auto dispatch = std::make_unique<EventDispatch>();
    int later = 0;
    auto older = dispatch->addTap(kAll, [&](EventType, Event&) {
        ++later;
        return TapDisposition::pass;
    });
    auto newer = dispatch->addTap(kAll, [&](EventType, Event&) {
        // The dispatcher is destroyed while its own runTaps is still on the stack, so the round
        // may not touch its members once this handler returns. Being newer, this tap runs before
        // the other, whose counter must therefore stay at 0.
        dispatch.reset();
        return TapDisposition::pass;
    });
    Event e = keyDown();
    dispatch->runTaps(e.type, e);
    EXPECT_EQ(dispatch, nullptr);
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(older->isEnabled());
    older.reset();  // removing a tap of a gone dispatcher touches nothing
}

}  // namespace
}  // namespace qv
