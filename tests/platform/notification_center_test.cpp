/*
 * Posts notifications through a centre and records which handlers run, in what order and how
 * often. Each addObserver call returns an ObserverToken, and the registration lasts until that
 * token is reset, replaced or the centre goes. A post runs its handlers before it returns, so a
 * log can be compared straight afterwards. The later tests change the set of observers, or destroy
 * the centre itself, from inside a running handler.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/notification_center.h"

using qv::Notification;
using qv::NotificationCenter;
using qv::ObserverToken;

TEST(NotificationCenter, DeliversByNameOrToEveryoneWithObjectAndPayload) {
    NotificationCenter center;
    std::vector<std::string> log;
    // The token stays in a local because the registration is tied to it.
    auto named = center.addObserver("a", [&](const Notification& n) {
        const auto* layout = n.payloadAs<qv::notice::Layout>();
        log.push_back("named " + n.name + " " + std::to_string(n.object) + " " + (layout ? layout->id : "none") +
                      (n.payloadAs<qv::notice::Workspace>() ? " workspace" : ""));
    });
    auto all = center.addObserver("", [&](const Notification& n) {
        log.push_back("all " + n.name + (std::holds_alternative<std::monostate>(n.payload) ? " empty" : ""));
    });
    // The payload is a Layout, so asking for a Workspace gives null and no suffix is logged. The
    // post of "b" carries no payload and reaches only the second observer.
    center.post("a", qv::notice::Layout{"v"}, 42);
    center.post("b");
    EXPECT_EQ(log, (std::vector<std::string>{"named a 42 v", "all a", "all b empty"}));
}

TEST(NotificationCenter, AnObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    NotificationCenter center;
    std::vector<std::string> log;
    // Declared ahead of the first handler, which captures it by reference and resets it later.
    ObserverToken second;
    auto first = center.addObserver("n", [&](const Notification&) {
        log.push_back("first");
        // The second observer was registered when this post began, yet it must be skipped in the
        // same delivery. Two posts therefore log "first" twice.
        second.reset();
    });
    second = center.addObserver("n", [&](const Notification&) { log.push_back("second"); });
    center.post("n");
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first"}));
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfAndFinishItsOwnDelivery) {
    NotificationCenter center;
    ObserverToken self;
    auto text = std::make_shared<std::string>("still here");
    std::string seen;
    int calls = 0;
    // `text` is captured by value, so the pointer lives inside the handler. Reading it after the
    // reset works only if the centre holds the handler until the call returns.
    self = center.addObserver("n", [&, text](const Notification&) {
        ++calls;
        self.reset();  // drops the centre's copy of this handler
        seen = *text;  // the running handler and its captures stay valid
    });
    center.post("n");
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "still here");
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ObserversAddedDuringDeliveryStartWithTheNextPost) {
    NotificationCenter center;
    std::vector<std::string> log;
    std::vector<ObserverToken> added;
    auto adder = center.addObserver("n", [&](const Notification&) {
        log.push_back("adder");
        added.push_back(center.addObserver("n", [&](const Notification&) { log.push_back("late"); }));
    });
    center.post("n");
    EXPECT_EQ(log, std::vector<std::string>{"adder"});
    // The adder registers another observer here, which again has to wait, so two late observers
    // exist but one has logged.
    center.post("n");
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "adder", "late"}));
}

TEST(NotificationCenter, NestedPostsAreDeliveredSynchronously) {
    NotificationCenter center;
    std::vector<std::string> log;
    auto outer = center.addObserver("outer", [&](const Notification&) {
        log.push_back("outer begins");
        // The inner delivery finishes before this call returns, which puts "inner" between the two
        // outer entries.
        center.post("inner");
        log.push_back("outer ends");
    });
    auto inner = center.addObserver("inner", [&](const Notification&) { log.push_back("inner"); });
    center.post("outer");
    EXPECT_EQ(log, (std::vector<std::string>{"outer begins", "inner", "outer ends"}));
}

TEST(NotificationCenter, TokensRemoveTheirObservationExactlyOnce) {
    NotificationCenter center;
    int a = 0, b = 0;
    // The optional lets the test destroy this token at a chosen moment, after it was moved from.
    std::optional<ObserverToken> first(center.addObserver("n", [&](const Notification&) { ++a; }));
    ObserverToken moved = std::move(*first);
    EXPECT_FALSE(*first);
    EXPECT_TRUE(moved);
    first.reset();  // the moved-from token removes nothing
    center.post("n");
    EXPECT_EQ(a, 1);

    // The new registration is made before the assignment drops the old one.
    moved = center.addObserver("n", [&](const Notification&) { ++b; });  // replaces: the old one goes
    center.post("n");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(center.observerCount(), 1u);

    moved.reset();
    moved.reset();
    EXPECT_FALSE(moved);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, TokensMayOutliveTheirCentre) {
    ObserverToken token;
    {
        NotificationCenter center;
        token = center.addObserver("n", [](const Notification&) {});
    }
    // A token stays true until it is reset. It does not tell whether its centre still exists.
    EXPECT_TRUE(token);
    token.reset();
    EXPECT_FALSE(token);
}

TEST(NotificationCenter, AHandlerThatDestroysTheCentreEndsTheDelivery) {
    auto center = std::make_unique<NotificationCenter>();
    int later = 0;
    std::vector<ObserverToken> tokens;
    // The centre is destroyed while its own post is on the stack, so the rest of that post must
    // not touch it or go on to the next handler.
    tokens.push_back(center->addObserver("n", [&](const Notification&) { center.reset(); }));
    tokens.push_back(center->addObserver("n", [&](const Notification&) { ++later; }));
    center->post("n");
    EXPECT_EQ(center, nullptr);
    EXPECT_EQ(later, 0);
}
