// The clip player with a fake media facility: one start per clip, the missing clip, looping and holding
// the last frame on the run loop's clock, and aspect reports that arrive late or out of order.

#include <gtest/gtest.h>

#include "onboarding/looping_player.h"
#include "onboarding_test_support.h"

namespace qv::onboardingtest {
namespace {

// Drives a LoopingPlayer through configure, stopPlayback and a virtual clock, then reads back its
// position, picture, next wake, callbacks and log lines. configure asks FakeMedia both to open the
// clip and to probe its aspect. The clip arrives on the next turn of the run loop, or at
// finishOpen when holdOpens is set, while a probe reports only when a test calls finish with its
// index, counted in the order asked. The player is declared after the run loop, media and folder
// it is built from. Fake clips carry the picture's index in the blue byte, so `argb[0] & 0xFF`
// tells which one is shown.
struct PlayerWorld {
    sim::VirtualRunLoop runLoop;
    FakeMedia media{runLoop};
    ClipFolder clips;
    testing::LogCapture logs;
    LoopingPlayer player{media, runLoop, clips.path()};
    std::vector<double> aspects;
    PlayerWorld() {
        player.onAspectReady = [this](double a) { aspects.push_back(a); };
    }
    // rfind with position 0 can match only at the start, so this counts the errors that begin with
    // the text, whichever clip they name.
    size_t missingLogs() const {
        size_t n = 0;
        for (const auto& r : logs.sink().records())
            if (r.category == "app" && r.level == LogLevel::Error &&
                r.message.rfind("Onboarding video missing from bundle: ", 0) == 0)
                ++n;
        return n;
    }
};

TEST(LoopingPlayer, TheSameClipAgainChangesNothing) {
    PlayerWorld w;
    w.player.configure("onboardVideo-3", "mp4", true);
    w.runLoop.advance(0.7);
    const double position = w.player.position();
    // Only the looping flag differs from the first request. The clip's name and extension decide
    // whether it is the same clip, so no second open or probe follows and the flag is ignored.
    w.player.configure("onboardVideo-3", "mp4", false);
    EXPECT_EQ(w.media.opened.size(), 1u);
    EXPECT_EQ(w.media.probes.size(), 1u);
    EXPECT_TRUE(w.player.loops()) << "a repeated request keeps the first request's looping";
    EXPECT_DOUBLE_EQ(w.player.position(), position) << "the clip was not restarted";
    EXPECT_EQ(*w.player.currentResourceKey(), "onboardVideo-3.mp4");
    EXPECT_EQ(w.media.opened.front().filename(), "onboardVideo-3.mp4");
}

TEST(LoopingPlayer, AMissingClipLogsOnceAndShowsNothing) {
    PlayerWorld w;
    w.clips.remove("onboardVideo-4.mp4");
    w.player.configure("onboardVideo-3", "mp4", true);
    // The first clip has to be on screen before the missing one is asked for; otherwise the null
    // picture below would not show that configure cleared it.
    w.runLoop.runUntilIdle();
    ASSERT_NE(w.player.currentFrame(), nullptr);
    w.player.configure("onboardVideo-4", "mp4", true);
    // No turn of the run loop has passed since configure, so the missing file is noticed, logged
    // and the old picture dropped within that call.
    EXPECT_EQ(w.missingLogs(), 1u);
    EXPECT_TRUE(w.logs.sink().contains("app", "Onboarding video missing from bundle: onboardVideo-4.mp4"));
    EXPECT_EQ(w.player.currentFrame(), nullptr);
    EXPECT_FALSE(w.player.isPlaying());
    EXPECT_FALSE(w.player.hasClip());
    w.player.configure("onboardVideo-4", "mp4", true);
    EXPECT_EQ(w.missingLogs(), 1u) << "asking again for the same clip does not try again";
    EXPECT_EQ(w.media.probes.size(), 1u) << "nothing is probed for a missing clip";
}

TEST(LoopingPlayer, LoopsOrHoldsTheLastFrameOnTheClock) {
    PlayerWorld w;  // fake clips: 2 s, 20 frames of 0.1 s
    w.player.configure("onboardVideo-2", "mp4", true);
    // One round is 2 s, so 2.25 s is 0.25 s into the second round: 0.25 / 0.1 gives picture 2.
    w.runLoop.advance(2.25);
    EXPECT_NEAR(w.player.position(), 0.25, 1e-9);
    EXPECT_EQ(w.player.currentFrame()->argb[0] & 0xFF, 2u);

    PlayerWorld once;
    once.player.configure("onboardVideo-1", "mp4", false);
    // The position stops at the duration, 2.0 s, which would be picture 20 of 20; the clip cuts
    // that to its last index, 19.
    once.runLoop.advance(5);
    EXPECT_DOUBLE_EQ(once.player.position(), 2.0);
    EXPECT_EQ(once.player.currentFrame()->argb[0] & 0xFF, 19u) << "the last frame stays";
    // Stopping drops the picture but keeps the resource key, so the key alone does not tell that
    // something is shown.
    once.player.stopPlayback();
    EXPECT_EQ(once.player.currentFrame(), nullptr);
    EXPECT_EQ(*once.player.currentResourceKey(), "onboardVideo-1.mp4");
}

TEST(LoopingPlayer, ThePictureChangesAtTheClipsOwnFrameRateAndAHeldOneNever) {
    // Fake clips: 2 s of 20 frames, one every 0.1 s. A wake is asked for just past each change.
    struct Case {
        const char* what;
        bool loops;
        int frames;
        double at;                     // seconds after the start
        std::optional<double> change;  // seconds until the picture changes
    };
    // At 4.32 s two rounds of 2 s are over, so the clip is at 0.32 s and picture 4 is due at 0.4
    // s, 0.08 s away. A held clip's last picture begins at 1.9 s, so from there nothing more
    // changes, even before the 2 s are up.
    const Case cases[] = {
        {"the first frame of a looping clip", true, 20, 0.0, 0.1},
        {"inside a frame", true, 20, 0.25, 0.05},
        {"the last frame of a loop goes back to the first", true, 20, 1.95, 0.05},
        {"a later round of the loop", true, 20, 4.32, 0.08},
        {"a held clip before its end", false, 20, 0.5, 0.1},
        {"a held clip on its last frame", false, 20, 1.95, std::nullopt},
        {"a held clip long after its end", false, 20, 30.0, std::nullopt},
        {"a looping clip of one picture", true, 1, 0.7, std::nullopt},
    };
    for (const Case& c : cases) {
        PlayerWorld w;
        w.media.clipFrames = c.frames;
        w.player.configure("onboardVideo-2", "mp4", c.loops);
        // Needed even for 0.0 s: the clip is delivered during this call, and hasClip is expected
        // to be true after it.
        w.runLoop.advance(c.at);
        const std::optional<double> change = w.player.nextFrameIn();
        EXPECT_EQ(change.has_value(), c.change.has_value()) << c.what;
        // isPlaying means that the picture will still change, not that a clip is loaded: a held
        // clip on its last picture and a loop of one picture both have a clip and do not play.
        EXPECT_EQ(w.player.isPlaying(), c.change.has_value()) << c.what;
        EXPECT_TRUE(w.player.hasClip()) << c.what;
        if (!change || !c.change) continue;
        // A wake that came early would find the old picture still showing, so only rounding is
        // allowed below the due time, and up to 5 ms above it.
        EXPECT_GT(*change, *c.change - 1e-9) << c.what;
        EXPECT_LT(*change, *c.change + 0.005) << c.what;
        // Woken then, the player shows the next picture.
        const uint32_t before = w.player.currentFrame()->argb[0];
        w.runLoop.advance(*change);
        EXPECT_NE(w.player.currentFrame()->argb[0], before) << c.what;
    }
    PlayerWorld none;
    EXPECT_FALSE(none.player.nextFrameIn().has_value()) << "nothing plays before a clip is asked for";
}

TEST(LoopingPlayer, AClipPlaysFromItsFirstFrameOnceItArrivesAndShowsNothingBefore) {
    PlayerWorld w;
    w.media.holdOpens = true;
    int ready = 0;
    w.player.onClipReady = [&ready] { ++ready; };
    w.player.configure("onboardVideo-2", "mp4", true);
    EXPECT_TRUE(w.player.isOpening());
    EXPECT_FALSE(w.player.hasClip());
    EXPECT_EQ(w.player.currentFrame(), nullptr);
    EXPECT_EQ(w.player.nextFrameIn(), std::nullopt) << "nothing to wake for while the clip is decoded";
    const uint64_t wakes = w.runLoop.wakeCount();
    w.runLoop.advance(0.7);  // a slow decode
    EXPECT_EQ(w.runLoop.wakeCount(), wakes) << "waiting for the clip wakes nobody";
    EXPECT_EQ(ready, 0);

    ASSERT_EQ(w.media.held.size(), 1u);
    // finishOpen calls the player back directly, without a turn of the run loop, so the results
    // can be checked at once. Playback time counts from here, not from configure.
    w.media.finishOpen(0);
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(w.player.isOpening());
    ASSERT_NE(w.player.currentFrame(), nullptr);
    EXPECT_EQ(w.player.currentFrame()->argb[0] & 0xFF, 0u) << "it starts from its first frame, not 0.7 s in";
    EXPECT_NEAR(*w.player.nextFrameIn(), 0.1, 0.005);
}

TEST(LoopingPlayer, ADecodeThatArrivesAfterTheClipWasLeftIsDropped) {
    // Two clips asked for (3, then 5) before either arrived, or one clip and a stop; the decodes finish in
    // the order given.
    struct Case {
        const char* what;
        bool secondClip;  // else a stop
        std::vector<size_t> finishOrder;
        std::optional<std::string> shows;
        int ready;
    };
    // The numbers index the held opens: 0 is clip 3 and 1 is clip 5. In the order 1, 0 clip 5
    // arrives and is reported ready, then clip 3 comes late and must neither replace it nor raise
    // the count to 2.
    const Case cases[] = {
        {"the later clip arrives last", true, {0, 1}, "onboardVideo-5.mp4", 1},
        {"the later clip arrives first", true, {1, 0}, "onboardVideo-5.mp4", 1},
        {"stopped before the clip arrived", false, {0}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWorld w;
        w.media.holdOpens = true;
        w.media.clipFrames = 4;
        int ready = 0;
        w.player.onClipReady = [&ready] { ++ready; };
        w.player.configure("onboardVideo-3", "mp4", true);
        if (c.secondClip) w.player.configure("onboardVideo-5", "mp4", false);
        else w.player.stopPlayback();
        EXPECT_EQ(w.player.isOpening(), c.secondClip);
        for (size_t i : c.finishOrder) w.media.finishOpen(i);
        EXPECT_EQ(ready, c.ready);
        EXPECT_FALSE(w.player.isOpening());
        EXPECT_EQ(w.player.hasClip(), c.shows.has_value());
        if (c.shows) {
            EXPECT_EQ(*w.player.currentResourceKey(), *c.shows);
            EXPECT_FALSE(w.player.loops()) << "the later clip's own looping";
        }
    }
}

TEST(LoopingPlayer, AClipThatCannotBeReadShowsNothing) {
    PlayerWorld w;
    // The file is still in the folder, so the player gets past its check for a missing clip; the
    // open itself then reports a null clip.
    w.media.unreadable = {"onboardVideo-6.mp4"};
    int ready = 0;
    w.player.onClipReady = [&ready] { ++ready; };
    w.player.configure("onboardVideo-6", "mp4", true);
    w.runLoop.runUntilIdle();
    // A null clip must end the opening too, or the player would go on waiting for a clip that has
    // already been reported.
    EXPECT_FALSE(w.player.isOpening());
    EXPECT_FALSE(w.player.hasClip());
    EXPECT_EQ(w.player.currentFrame(), nullptr);
    EXPECT_EQ(w.player.nextFrameIn(), std::nullopt);
    EXPECT_EQ(ready, 0);
}

TEST(LoopingPlayer, AReportForAClipNoLongerShownIsIgnored) {
    PlayerWorld w;
    w.player.configure("onboardVideo-1", "mp4", false);
    w.player.configure("onboardVideo-2", "mp4", true);
    ASSERT_EQ(w.media.probes.size(), 2u);
    // The current clip's probe finishes first, the earlier one last.
    w.media.finish(1, {AspectProbe::Outcome::aspect, 1.5});
    // The fake passes on a probe's result without asking whether it is still wanted, so the player
    // itself has to notice that this one belongs to the earlier clip.
    w.media.finish(0, {AspectProbe::Outcome::aspect, 0.5625});
    EXPECT_EQ(w.aspects, (std::vector<double>{1.5}));
}

TEST(LoopingPlayer, ProbeOutcomesOtherThanAnAspect) {
    PlayerWorld w;
    w.player.configure("onboardVideo-1", "mp4", false);
    w.media.finish(0, {AspectProbe::Outcome::noVideoTrack, 0});
    EXPECT_TRUE(w.aspects.empty());
    EXPECT_EQ(w.logs.sink().records().size(), 0u) << "a clip without pictures is not an error";
    w.player.configure("onboardVideo-2", "mp4", false);
    // The second configure made the second probe, hence index 1. Unlike a clip without a video
    // track, a failed probe is logged, and neither calls onAspectReady.
    w.media.finish(1, {AspectProbe::Outcome::failed, 0});
    EXPECT_TRUE(w.aspects.empty());
    EXPECT_TRUE(w.logs.sink().contains("app", "Onboarding video aspect probe failed."));
}

TEST(LoopingPlayer, AProbeFinishingAfterThePlayerIsGoneReachesNothing) {
    sim::VirtualRunLoop runLoop;
    FakeMedia media{runLoop};
    ClipFolder clips;
    int reports = 0;
    auto player = std::make_unique<LoopingPlayer>(media, runLoop, clips.path());
    player->onAspectReady = [&reports](double) { ++reports; };
    player->configure("onboardVideo-1", "mp4", false);
    // The media still holds the probe's callback after the player is destroyed, so that callback
    // must find out that its player is gone before touching it.
    player.reset();
    media.finish(0, {AspectProbe::Outcome::aspect, 2.0});
    EXPECT_EQ(reports, 0);
}

TEST(VideoAspect, TheTrackSizeTurnedByItsRotation) {
    // A quarter turn either way swaps the sides, 1080 / 1920 = 0.5625, and a half turn does not. A
    // track with a zero side has no aspect: 640 × 0 would divide by zero as it stands, and 0 × 480
    // would once turned by 90.
    const struct {
        Size natural;
        int rotation;
        std::optional<double> aspect;
    } cases[] = {
        {{1920, 1080}, 0, 1920.0 / 1080.0},   {{1920, 1080}, 90, 0.5625},  {{1920, 1080}, -90, 0.5625},
        {{1920, 1080}, 180, 1920.0 / 1080.0}, {{640, 0}, 0, std::nullopt}, {{0, 480}, 90, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(displayAspect(c.natural, c.rotation), c.aspect) << c.rotation;
}

}  // namespace
}  // namespace qv::onboardingtest
