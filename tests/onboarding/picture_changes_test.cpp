// What counts as a new picture of a clip and where it differs from the one before: the encoder's noise is
// no change, a pixel beyond it is, and the areas told are the squares that hold the changed pixels, each
// told down to what changed in it.

#include <gtest/gtest.h>

#include "onboarding/looping_player.h"
#include "onboarding/picture_changes.h"
#include "onboarding_test_support.h"

namespace qv::onboardingtest {
namespace {

// Solid-colour pictures with a few altered pixels go through samePicture, changedAreas,
// changedBounds and dropRepeatedPictures, whose answers are checked against exact rectangles and
// times. Each table case of the comparisons copies a 40 × 30 grey picture and alters only the
// copy, so the pixels it names are the whole difference. The last test goes through the player:
// PictureMedia copies its frames into a PictureClip when asked to open and delivers it on a later
// turn of the run loop, so the frames must be set before configure and the clock advanced before
// the wait is read.
VideoFrame filled(int width, int height, uint32_t argb) {
    VideoFrame f;
    f.width = width;
    f.height = height;
    f.argb.assign(static_cast<size_t>(width) * height, argb);
    return f;
}

// Pixels are stored row by row, so (39, 29) in a picture 40 wide is index 29 * 40 + 39 = 1199, the
// last of 1200. Nothing checks the range: x and y must lie inside the picture.
void setPixel(VideoFrame& f, int x, int y, uint32_t argb) { f.argb[static_cast<size_t>(y) * f.width + x] = argb; }

constexpr uint32_t kGrey = 0xFF808080u;

TEST(PictureChanges, NoiseIsTheSamePictureAndOneChannelBeyondItIsNot) {
    const VideoFrame a = filled(40, 30, kGrey);
    struct Case {
        const char* name;
        uint32_t pixel;  // at (39, 29) of the second picture
        bool same;
    };
    // A channel may differ by up to 8: 0x80 to 0x88 is noise even in all three channels at once,
    // while 0x89 in blue alone, 9 away, is a change. The limit therefore holds for each channel,
    // not for their sum.
    for (const Case& c : {Case{"equal", kGrey, true}, Case{"every channel at the noise", 0xFF888888u, true},
                          Case{"blue one past it", 0xFF808089u, false}, Case{"red far below", 0xFF108080u, false}}) {
        SCOPED_TRACE(c.name);
        VideoFrame b = a;
        // The corner pixel lies in a square cut to 8 × 14, which a scan over whole 16 × 16 squares
        // would miss.
        setPixel(b, 39, 29, c.pixel);
        EXPECT_EQ(samePicture(a, b), c.same);
        EXPECT_EQ(changedAreas(a, b).empty(), c.same);
    }
    // Both pictures hold 1200 equal grey pixels, so only their width and height tell them apart.
    EXPECT_FALSE(samePicture(a, filled(30, 40, kGrey))) << "another size is another picture";
    const std::vector<Rect> whole = changedAreas(a, filled(30, 40, kGrey));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0], Rect(0, 0, 30, 40));
}

TEST(PictureChanges, TheAreasAreTheSquaresHoldingTheChangedPixelsCutAtTheEdges) {
    // 40 × 30 in squares of 16: columns 0, 16, 32 (8 wide), rows 0, 16 (14 high).
    const VideoFrame a = filled(40, 30, kGrey);
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> pixels;
        std::vector<Rect> areas;
    };
    // x = 15 and x = 16 fall in neighbouring squares and come back as one rectangle 32 wide;
    // squares one above the other stay separate. Comparing whole vectors also fixes the order:
    // left to right, then down.
    const Case cases[] = {
        {"one pixel", {{20, 5}}, {Rect(16, 0, 16, 16)}},
        {"two squares side by side are one run", {{15, 3}, {16, 12}}, {Rect(0, 0, 32, 16)}},
        {"squares apart on one row", {{0, 0}, {39, 0}}, {Rect(0, 0, 16, 16), Rect(32, 0, 8, 16)}},
        {"the last square, cut", {{39, 29}}, {Rect(32, 16, 8, 14)}},
        {"two rows", {{1, 1}, {1, 17}}, {Rect(0, 0, 16, 16), Rect(0, 16, 16, 14)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFrame b = a;
        for (const auto& [x, y] : c.pixels) setPixel(b, x, y, 0xFFFFFFFFu);
        EXPECT_EQ(changedAreas(a, b), c.areas);
    }
}

TEST(PictureChanges, AChangedSquareToldDownIsTheBoundsOfWhatChangedInIt) {
    const VideoFrame a = filled(40, 30, kGrey);
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> pixels;
        Rect within;
        Rect bounds;
    };
    // Bounds include both end pixels: x from 18 to 25 is 25 - 18 + 1 = 8 wide, and y from 3 to 11
    // is 9 high. They are in picture coordinates, not relative to the rectangle searched.
    const Case cases[] = {
        {"one pixel in a square", {{20, 5}}, Rect(16, 0, 16, 16), Rect(20, 5, 1, 1)},
        {"two pixels span their corners", {{18, 3}, {25, 11}}, Rect(16, 0, 16, 16), Rect(18, 3, 8, 9)},
        {"what lies outside is not looked at", {{20, 5}, {2, 2}}, Rect(16, 0, 16, 16), Rect(20, 5, 1, 1)},
        {"the picture's last pixel", {{39, 29}}, Rect(32, 16, 8, 14), Rect(39, 29, 1, 1)},
        {"nothing changed there", {{2, 2}}, Rect(16, 0, 16, 16), Rect::null()},
        {"a rectangle past the picture is cut", {{39, 0}}, Rect(32, 0, 100, 100), Rect(39, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFrame b = a;
        for (const auto& [x, y] : c.pixels) setPixel(b, x, y, 0xFFFFFFFFu);
        EXPECT_EQ(changedBounds(a, b, c.within), c.bounds);
    }
    VideoFrame noisy = a;
    setPixel(noisy, 20, 5, 0xFF888888u);
    EXPECT_TRUE(changedBounds(a, noisy, Rect(0, 0, 40, 30)).isNull()) << "the encoder's noise is no change";
    // Null must not be read as "unchanged" here: for pictures of these two sizes changedAreas
    // reports the whole second picture.
    EXPECT_TRUE(changedBounds(a, filled(30, 40, kGrey), Rect(0, 0, 40, 40)).isNull()) << "pictures of two sizes";
}

TEST(PictureChanges, ARepeatedPictureLeavesTheOneBeforeItOnScreenLonger) {
    const VideoFrame a = filled(8, 8, kGrey), b = filled(8, 8, 0xFF202020u);
    VideoFrame aNoisy = a;
    setPixel(aNoisy, 3, 3, 0xFF848484u);
    std::vector<double> times{0, 0.1, 0.2, 0.3, 0.4};
    std::vector<VideoFrame> frames{a, aNoisy, b, b, a};
    // Both lists are shortened in place and stay paired. The last picture is kept although it
    // equals the first, because it is compared with b, the picture kept just before it.
    dropRepeatedPictures(times, frames);
    EXPECT_EQ(times, (std::vector<double>{0, 0.2, 0.4}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].argb, a.argb) << "the first stays as it was";
    EXPECT_EQ(frames[1].argb, b.argb);
    EXPECT_EQ(frames[2].argb, a.argb);

    // A slow drift is measured from the picture kept, not from the one just before: 5 levels a picture is
    // noise once, a change the second time.
    std::vector<double> driftTimes{0, 0.1, 0.2};
    std::vector<VideoFrame> drift{filled(4, 4, 0xFF808080u), filled(4, 4, 0xFF858585u), filled(4, 4, 0xFF8A8A8Au)};
    dropRepeatedPictures(driftTimes, drift);
    EXPECT_EQ(driftTimes, (std::vector<double>{0, 0.2}));
}

// A looping clip of pictures given one by one, each a tenth of a second.
class PictureClip final : public VideoClip {
public:
    explicit PictureClip(std::vector<VideoFrame> frames) : frames_(std::move(frames)) {}
    double duration() const override { return 0.1 * static_cast<double>(frames_.size()); }
    const VideoFrame* frameAt(double seconds) const override {
        // 0.3 / 0.1 comes out just under 3 in floating point and would be cut to 2; the added 1e-9
        // lifts it to picture 3. Negative times are raised to 0 first, since a negative double
        // cannot be converted to size_t.
        const auto i = static_cast<size_t>(std::max(0.0, seconds) / 0.1 + 1e-9);
        return &frames_[std::min(i, frames_.size() - 1)];
    }
    std::optional<double> nextFrameTime(double seconds) const override {
        const auto next = static_cast<size_t>(std::max(0.0, seconds) / 0.1 + 1e-9) + 1;
        // The last picture has no next time, so the wait across the wrap to the first has to be
        // worked out by the player.
        if (next >= frames_.size()) return std::nullopt;
        return 0.1 * static_cast<double>(next);
    }

private:
    std::vector<VideoFrame> frames_;
};

class PictureMedia final : public VideoMedia {
public:
    explicit PictureMedia(RunLoop& loop) : loop_(loop) {}
    std::vector<VideoFrame> frames;
    void open(const std::filesystem::path&, LifetimeScope::Watch,
              std::function<void(std::shared_ptr<VideoClip>)> done) override {
        loop_.async([clip = std::make_shared<PictureClip>(frames), done = std::move(done)] { done(clip); });
    }
    void probeAspect(const std::filesystem::path&, std::function<void(AspectProbe)>) override {}

private:
    RunLoop& loop_;
};

TEST(PictureChanges, ALoopThatEndsOnItsFirstPictureWakesForTheSecondAndOnePictureNever) {
    const VideoFrame a = filled(4, 4, kGrey), b = filled(4, 4, 0xFF202020u), c = filled(4, 4, 0xFFE0E0E0u);
    struct Case {
        const char* name;
        std::vector<VideoFrame> frames;
        std::optional<double> fromLastPicture;  // the wait from 0.05 s into the last picture
    };
    const Case cases[] = {
        {"ends on another picture: the wrap", {a, b, c}, 0.05},
        {"ends on its first picture: the second of the next round", {a, b, a}, 0.15},
        {"one picture", {a}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sim::VirtualRunLoop loop;
        PictureMedia media(loop);
        media.frames = k.frames;
        ClipFolder clips;
        LoopingPlayer player(media, loop, clips.path());
        player.configure("onboardVideo-2", "mp4", true);
        // Lands 0.05 s into the last picture. With three pictures that is 0.25 s, and the round
        // ends 0.05 s later, at 0.3 s. When the first picture equals the last, nothing visible
        // changes there, and the next change is b at 0.4 s, 0.15 s away.
        loop.advance(0.1 * static_cast<double>(k.frames.size() - 1) + 0.05);
        const std::optional<double> next = player.nextFrameIn();
        ASSERT_EQ(next.has_value(), k.fromLastPicture.has_value());
        if (next) {
            EXPECT_NEAR(*next, *k.fromLastPicture, 0.002);
        }
    }
}

}  // namespace
}  // namespace qv::onboardingtest
