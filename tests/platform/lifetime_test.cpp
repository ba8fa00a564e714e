/*
 * Pins down what callbacks and posted work do once the object or scope they belong to is gone.
 * weakBind ties a callable to a weak_ptr, while LifetimeScope ties closures to its own life
 * through posts, bound functions and watches. Time passes in these tests when they call advance on
 * the loop, so a delay costs no waiting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/lifetime.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv {
namespace {

struct Counter {
    std::vector<int> seen;
    void record(int value) { seen.push_back(value); }
};

TEST(WeakBind, CallsTheMethodWhileTheObjectLivesAndNothingAfter) {
    auto counter = std::make_shared<Counter>();
    std::function<void(int)> callback = weakBind(std::weak_ptr<Counter>(counter), &Counter::record);
    callback(1);
    // A callable gets the live object by reference as its first argument, so 2 is recorded as 20.
    std::function<void(int)> lambda =
        weakBind(std::weak_ptr<Counter>(counter), [](Counter& c, int v) { c.record(v * 10); });
    lambda(2);
    EXPECT_EQ(counter->seen, (std::vector<int>{1, 20}));

    std::weak_ptr<Counter> gone = counter;
    counter.reset();
    // Also proves that neither callback owns the object: a strong reference in one of them would
    // keep it from expiring.
    ASSERT_TRUE(gone.expired());
    callback(3);  // must not reach freed memory (ASan would report it)
    lambda(4);
}

TEST(WeakBind, AnAnsweringCallbackAnswersForTheObjectWhileItLivesAndTheFallbackAfter) {
    struct Doubler {
        int factor = 2;
        int times(int v) const { return v * factor; }
    };
    auto doubler = std::make_shared<Doubler>();
    // A callback that returns a value needs something to return when the object is gone, here -1.
    std::function<int(int)> callback = weakBind(std::weak_ptr<Doubler>(doubler), &Doubler::times, -1);
    EXPECT_EQ(callback(21), 42);
    doubler->factor = 3;
    EXPECT_EQ(callback(5), 15) << "the callback reaches the live object, not a copy";
    doubler.reset();
    EXPECT_EQ(callback(21), -1);
}

TEST(LifetimeScope, PostsRunWhileTheScopeLivesAndAreDroppedWithIt) {
    sim::VirtualRunLoop loop;
    std::vector<std::string> ran;
    auto scope = std::make_unique<LifetimeScope>();
    scope->post(loop, [&] { ran.push_back("now"); });
    scope->postAfter(loop, 1.0, [&] { ran.push_back("later"); });
    // Runs what is due now without moving the clock, so the post due at 1.0 stays pending.
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));

    scope->post(loop, [&] { ran.push_back("dropped"); });
    scope->postAfter(loop, 0.5, [&] { ran.push_back("dropped after"); });
    scope.reset();
    // Passes both due times, 0.5 and 1.0, so only the ended scope can explain why nothing ran.
    loop.advance(2.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
}

TEST(LifetimeScope, ADelayedPostCanStillBeCancelled) {
    sim::VirtualRunLoop loop;
    LifetimeScope scope;
    int runs = 0;
    WorkItemHandle item = scope.postAfter(loop, 1.0, [&] { ++runs; });
    item->cancel();
    loop.advance(2.0);
    EXPECT_EQ(runs, 0);
}

TEST(LifetimeScope, BoundCallbacksAndWatchesFollowTheScope) {
    std::optional<LifetimeScope> scope;
    scope.emplace();
    int calls = 0;
    std::function<void(int)> bound = scope->bind([&](int n) { calls += n; });
    const LifetimeScope::Watch watch = scope->watch();
    bound(2);
    EXPECT_FALSE(watch.expired());
    scope.reset();
    bound(5);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(watch.expired());
}

TEST(LifetimeScope, EndingTheScopeEarlySilencesItsCallbacksAndPosts) {
    sim::VirtualRunLoop loop;
    LifetimeScope scope;
    int calls = 0;
    std::function<void()> bound = scope.bind([&] { ++calls; });
    scope.post(loop, [&] { ++calls; });
    const LifetimeScope::Watch watch = scope.watch();
    // The scope object outlives its end, so it can still be called; the post below must be
    // accepted and never run.
    scope.end();
    EXPECT_TRUE(watch.expired());
    bound();
    loop.runUntilIdle();
    scope.post(loop, [&] { ++calls; });  // after the end: dropped too
    loop.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qv
