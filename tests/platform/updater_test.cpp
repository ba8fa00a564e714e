/*
 * Drives an updater that has no feed through its whole life on a virtual run loop: start, a
 * requested check, the end of that check on a later turn, and destruction. A check only finishes
 * when the test turns the loop, so each test can look at the state before and after. The results
 * show up in three places that the tests compare: the finish callback, the stored defaults, and
 * the simulated dialogs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/updater.h"
#include "platform/shared/user_defaults.h"

using qv::Date;
using qv::DefaultsValue;
using qv::InMemoryUserDefaults;
using qv::OfflineUpdater;
using qv::sim::VirtualRunLoop;

TEST(OfflineUpdater, ACheckEndsOnALaterTurnReportingThatThereIsNoFeed) {
    VirtualRunLoop loop;
    InMemoryUserDefaults defaults;
    double clock = 800000000.0;
    // The clock is captured by reference, so the later change to the variable is what the updater
    // reads.
    OfflineUpdater updater(defaults, loop, [&] { return clock; });
    std::vector<std::optional<std::string>> finished;
    updater.onCheckFinished = [&](std::optional<std::string> error) { finished.push_back(error); };

    // A request before start is dropped, not kept for later: the loop runs dry and no callback
    // comes.
    updater.checkForUpdates();  // not started yet
    loop.runUntilIdle();
    EXPECT_TRUE(finished.empty());
    EXPECT_FALSE(updater.canCheckForUpdates());

    // Filled beforehand to show that a successful start clears the text.
    std::string error = "stale";
    ASSERT_TRUE(updater.start(error));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(updater.canCheckForUpdates());

    updater.checkForUpdates();
    updater.checkForUpdates();      // one is under way
    EXPECT_TRUE(finished.empty());  // never from inside the call
    EXPECT_FALSE(updater.canCheckForUpdates());
    // Time moves between the request and its end. The stamp expected below is 800000003, not
    // 800000000, so the date is taken when the check finishes.
    clock += 3;
    loop.runUntilIdle();

    // Two requests gave one result, because the second arrived while the first was pending. The
    // size is asserted first since the lines below index the vector.
    ASSERT_EQ(finished.size(), 1u);
    ASSERT_TRUE(finished[0].has_value());
    EXPECT_EQ(*finished[0], qv::updater::kNoUpdateFeedMessage);
    EXPECT_EQ(updater.lastUpdateCheckDate(), 800000003.0);
    EXPECT_EQ(defaults.date(qv::updater::kLastCheckTimeKey), Date{800000003.0});
    EXPECT_TRUE(updater.canCheckForUpdates());
}

TEST(OfflineUpdater, TheUserWhoAskedIsToldThatThisBuildHasNoFeed) {
    VirtualRunLoop loop;
    InMemoryUserDefaults defaults;
    qv::sim::SimDialogs dialogs;
    // The empty braces stand for no clock of its own; the dialogs object is what makes the answer
    // visible to the user.
    OfflineUpdater updater(defaults, loop, {}, &dialogs);
    std::string error;
    ASSERT_TRUE(updater.start(error));
    updater.checkForUpdates();
    EXPECT_TRUE(dialogs.alerts().empty()) << "the answer comes when the check ends";
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "Updates Are Not Available");
    EXPECT_EQ(dialogs.alerts()[0].informativeText,
              "This build of Quorvane has no update feed, so it cannot look for newer versions.");
    EXPECT_EQ(dialogs.alerts()[0].informativeText.find("internet"), std::string::npos);
}

TEST(OfflineUpdater, SettingsLiveInTheUserDefaultsAndSurviveANewInstance) {
    VirtualRunLoop loop;
    InMemoryUserDefaults defaults;
    {
        // The inner scope ends this updater, so whatever the next one reports must have come from
        // the shared defaults object.
        OfflineUpdater updater(defaults, loop);
        EXPECT_FALSE(updater.automaticallyChecksForUpdates());  // absent key
        EXPECT_EQ(updater.lastUpdateCheckDate(), std::nullopt);
        updater.setAutomaticallyChecksForUpdates(true);
        EXPECT_EQ(defaults.object(qv::updater::kAutomaticChecksKey), DefaultsValue(true));
        std::string error;
        updater.start(error);
        updater.checkForUpdates();
        loop.advance(1);
    }
    OfflineUpdater again(defaults, loop);
    EXPECT_TRUE(again.automaticallyChecksForUpdates());
    // Without a clock of its own, the check was stamped with the run loop's wall clock.
    EXPECT_EQ(again.lastUpdateCheckDate(), VirtualRunLoop::kStartAbsoluteTime);
    again.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(again.automaticallyChecksForUpdates());

    // A value written by hand in another form still reads.
    defaults.set(qv::updater::kAutomaticChecksKey, "YES");
    EXPECT_TRUE(again.automaticallyChecksForUpdates());
}

TEST(OfflineUpdater, AnUpdaterGoneBeforeItsCheckEndsLeavesNoTrace) {
    VirtualRunLoop loop;
    InMemoryUserDefaults defaults;
    bool called = false;
    {
        // The loop, the defaults and the flag are declared outside this scope and outlive the
        // updater. Its queued work is still there when the loop runs, and must then neither call
        // the callback nor write the check time.
        OfflineUpdater updater(defaults, loop);
        std::string error;
        updater.start(error);
        updater.onCheckFinished = [&](std::optional<std::string>) { called = true; };
        updater.checkForUpdates();
    }
    loop.runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(defaults.hasObject(qv::updater::kLastCheckTimeKey));
}

TEST(OfflineUpdater, ItsAnswerSpeaksTheInterfaceLanguageItIsGiven) {
    VirtualRunLoop loop;
    InMemoryUserDefaults defaults;
    qv::sim::SimDialogs dialogs;
    OfflineUpdater updater(defaults, loop, {}, &dialogs);
    // Brackets mark each text that went through the translator, so a string that bypassed it would
    // show up bare. The first argument is ignored here.
    updater.localize = [](std::string_view, std::string_view english) { return "[" + std::string(english) + "]"; };
    std::vector<std::optional<std::string>> finished;
    updater.onCheckFinished = [&](std::optional<std::string> error) { finished.push_back(error); };
    std::string error;
    ASSERT_TRUE(updater.start(error));
    updater.checkForUpdates();
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "[Updates Are Not Available]");
    EXPECT_EQ(dialogs.alerts()[0].informativeText, std::string("[") + qv::updater::kNoUpdateFeedMessage + "]");
    EXPECT_EQ(dialogs.alerts()[0].buttons, std::vector<std::string>{"[OK]"});
    ASSERT_EQ(finished.size(), 1u);
    // The callback receives the translated text as well, the same one the dialog shows.
    EXPECT_EQ(finished[0], dialogs.alerts()[0].informativeText);
}
