// The media libraries sit in a module of their own that the program loads when the first clip is opened:
// what happens when that module is missing or is some other library, and that a program which plays no
// clip (this test program) never maps the libraries at all.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../settings/settings_test_support.h"
#include "onboarding/ffmpeg_video.h"
#include "platform/sim/virtual_run_loop.h"
#include "test_paths.h"

namespace qv {
namespace {

const std::filesystem::path kClip = std::filesystem::path(QV_SOURCE_DIR) / "resources/onboarding/onboardVideo-1.mp4";

// Stands for a clip until the open reports.
class DecodedClipStandIn final : public VideoClip {
public:
    double duration() const override { return 0; }
    const VideoFrame* frameAt(double) const override { return nullptr; }
    std::optional<double> nextFrameTime(double) const override { return std::nullopt; }
};

size_t errorsMentioning(const testing::LogCapture& log, std::string_view text) {
    size_t n = 0;
    for (const LogRecord& r : log.sink().records())
        if (r.level == LogLevel::Error && r.message.find(text) != std::string::npos) ++n;
    return n;
}

TEST(MediaModule, WithoutItNoClipPlaysAndTheProbeFailsAndItIsSaidOnce) {
    ASSERT_TRUE(std::filesystem::is_regular_file(kClip)) << kClip;
    struct Case {
        const char* name;
        std::filesystem::path module;
        const char* logged;
    };
    // A file that is not there, and a library the loader finds that is not the module.
    for (const Case& c : {Case{"missing", "/nonexistent/quorvane-media.so", "could not be loaded"},
                          Case{"another library", "libc.so.6", "is not of this build"}}) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        sim::VirtualRunLoop loop;
        FfmpegVideoMedia media(loop, 720, c.module);
        LifetimeScope requester;
        int opened = 0;
        std::shared_ptr<VideoClip> clip = std::make_shared<DecodedClipStandIn>();
        media.open(kClip, requester.watch(), [&](std::shared_ptr<VideoClip> c) {
            ++opened;
            clip = std::move(c);
        });
        std::optional<AspectProbe> probed;
        media.probeAspect(kClip, [&](AspectProbe p) { probed = p; });
        loop.runUntilIdle();
        EXPECT_EQ(opened, 1) << "the open reports even without the module";
        EXPECT_EQ(clip, nullptr);
        EXPECT_EQ(media.decode(kClip), nullptr);
        ASSERT_TRUE(probed.has_value()) << "the probe reports even without the module";
        EXPECT_EQ(probed->outcome, AspectProbe::Outcome::failed);
        EXPECT_EQ(errorsMentioning(log, c.logged), 1u) << "one line, however often a clip is asked for";
    }
}

// The tour's logic, its tests and the rest of the program's libraries run without the media libraries: a
// program maps them only once it opens a clip, which no test here does with the real module.
TEST(MediaModule, AProgramThatPlaysNoClipMapsNoMediaLibrary) {
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.good());
    std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    ASSERT_NE(all.find("libc.so"), std::string::npos) << "the map lists the loaded libraries";
    for (const char* library : {"libavformat", "libavcodec", "libswscale", "libavutil", "quorvane-media"})
        EXPECT_EQ(all.find(library), std::string::npos) << library << " is mapped";
}

}  // namespace
}  // namespace qv
