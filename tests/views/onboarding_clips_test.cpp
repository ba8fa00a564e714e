// The tour's clips against the scenes they are recorded from (resources/onboarding/scenes). Each scene is run
// with the program's windows: what its dumps report must be what its step teaches (a throw leaves the window
// where it is while its zone is previewed and lands it there on release; a tab group forms under its bar and a
// click on a tab shows that window). Then the committed clip is decoded as the tour decodes it, and its
// pictures at the frames those dumps describe must show the same: the preview over the desktop, the window
// in its zone, the bar over the desktop, the shown tab's window. A dump describes the frame of the shot that
// follows it. The clip shows the primary screen at a third of its size: point (x, y) is pixel (x/3, y/3).

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "onboarding/ffmpeg_video.h"
#include "onboarding/picture_changes.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_test_support.h"
#include "test_folder.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using nlohmann::json;

const std::filesystem::path kOnboarding = std::filesystem::path(QV_SOURCE_DIR) / "resources" / "onboarding";

struct Rgb {
    double r = 0, g = 0, b = 0;
};

double distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

std::string text(Rgb c) {
    std::ostringstream s;
    s << "rgb(" << std::lround(c.r) << ", " << std::lround(c.g) << ", " << std::lround(c.b) << ")";
    return s.str();
}

Rgb parseColour(const std::string& hex) {
    const unsigned long v = std::stoul(hex.substr(1), nullptr, 16);
    return {double((v >> 16) & 0xFF), double((v >> 8) & 0xFF), double(v & 0xFF)};
}

Rect rectOf(const json& r) { return Rect(r[0][0], r[0][1], r[1][0], r[1][1]); }

bool contains(const Rect& r, Point p) { return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY(); }

// Points 30 pt apart inside `r` less `inset` on every side.
std::vector<Point> gridIn(const Rect& r, double inset) {
    std::vector<Point> points;
    for (double y = r.minY() + inset; y <= r.maxY() - inset; y += 30)
        for (double x = r.minX() + inset; x <= r.maxX() - inset; x += 30) points.push_back({x, y});
    return points;
}

// The points where a picture fails a check, the first few of them named: a clip of the wrong content
// fails once, not once per point.
struct Misses {
    int checked = 0;
    int missed = 0;
    std::string first;
    // `value` must stay below `limit` when `below`, else above it.
    void check(Point p, double value, bool below, double limit, const std::string& what) {
        ++checked;
        if (below ? value < limit : value > limit) return;
        if (++missed <= 3) {
            std::ostringstream s;
            s << "  (" << p.x << ", " << p.y << "): " << what << " " << value << "\n";
            first += s.str();
        }
    }
};

::testing::AssertionResult none(const Misses& m, int atLeast) {
    if (m.checked < atLeast)
        return ::testing::AssertionFailure() << "only " << m.checked << " points checked, fewer than " << atLeast;
    if (m.missed == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << m.missed << " of " << m.checked << " points fail, first:\n" << m.first;
}

// A scene run: its dumps, each with the frame it describes, and its application colours by window title.
struct SceneRun {
    struct Dump {
        json value;
        int frame = -1;  // -1 after the last shot
    };
    std::vector<Dump> dumps;
    std::map<std::string, Rgb> windowColour;
    int frames = 0;

    std::vector<const Dump*> dumpsOf(const std::string& kind) const {
        std::vector<const Dump*> r;
        for (const Dump& d : dumps)
            if (d.value.contains(kind)) r.push_back(&d);
        return r;
    }
};

SceneRun runScene(const std::string& file) {
    qtApp();
    const std::filesystem::path scene = kOnboarding / "scenes" / file;
    std::ifstream in(scene);
    const json doc = json::parse(in);
    SceneRun run;
    for (const json& app : doc["apps"])
        for (const json& w : app["windows"]) run.windowColour[w["title"]] = parseColour(app["iconColor"]);

    // Which frame each dump describes: the next shot's.
    std::vector<int> dumpFrames;
    int pending = 0;
    for (const json& step : doc["steps"]) {
        if (step["do"] == "dump") ++pending;
        if (step["do"] == "shot") {
            dumpFrames.insert(dumpFrames.end(), pending, run.frames++);
            pending = 0;
        }
    }
    dumpFrames.insert(dumpFrames.end(), pending, -1);

    const std::filesystem::path dir = pictureFolder() / ("onboarding-" + scene.stem().string());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "frames");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::ostringstream out, err;
    const int status = app::runScriptFile(scene.string(), out, err, app::makeDefaultProgram, app::makeQtScriptViews);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(status, 0) << err.str();

    std::istringstream lines(out.str());
    size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i)
        run.dumps.push_back({json::parse(line), i < dumpFrames.size() ? dumpFrames[i] : -1});
    EXPECT_EQ(run.dumps.size(), dumpFrames.size()) << "one output line per dump step";
    return run;
}

// The committed clip, decoded by the tour's own media facility.
struct Clip {
    sim::VirtualRunLoop loop;
    std::shared_ptr<VideoClip> clip;

    explicit Clip(const std::string& file) {
        FfmpegVideoMedia media(loop);
        clip = media.decode(kOnboarding / file);
    }
    const VideoFrame& frame(int n) const {
        const VideoFrame* f = clip->frameAt(n * 0.1 + 0.05);
        EXPECT_NE(f, nullptr);
        static const VideoFrame none;
        return f ? *f : none;
    }
    // The colour around a point of the screen, averaged over 3 × 3 pixels against the encoder's noise.
    Rgb at(int n, Point p) const {
        const VideoFrame& f = frame(n);
        Rgb sum;
        int count = 0;
        const int cx = static_cast<int>(p.x / 3), cy = static_cast<int>(p.y / 3);
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x) {
                if (x < 0 || y < 0 || x >= f.width || y >= f.height) continue;
                const uint32_t v = f.argb[static_cast<size_t>(y) * f.width + x];
                sum.r += (v >> 16) & 0xFF;
                sum.g += (v >> 8) & 0xFF;
                sum.b += v & 0xFF;
                ++count;
            }
        if (count == 0) return {};
        return {sum.r / count, sum.g / count, sum.b / count};
    }
};

const json* windowTitled(const json& windowsDump, const std::string& title) {
    for (const json& w : windowsDump["windows"])
        if (w["title"] == title) return &w;
    return nullptr;
}

bool insideAnyWindow(const json& windowsDump, Point p) {
    for (const json& w : windowsDump["windows"])
        if (contains(rectOf(w["frame"]), p)) return true;
    return false;
}

// The clip was recorded from the scene: one picture of the screen at a third of its size per shot.
::testing::AssertionResult recordedFrom(const Clip& clip, const SceneRun& run) {
    if (!clip.clip) return ::testing::AssertionFailure() << "the clip cannot be read";
    const VideoFrame* first = clip.clip->frameAt(0);
    if (!first || first->width != 480 || first->height != 300)
        return ::testing::AssertionFailure() << "the clip's pictures are not 480 × 300";
    if (std::abs(clip.clip->duration() - run.frames * 0.1) > 0.05)
        return ::testing::AssertionFailure() << "the clip lasts " << clip.clip->duration() << " s, the scene takes "
                                             << run.frames << " shots a tenth of a second apart";
    return ::testing::AssertionSuccess();
}

// The tour asks for its clips through the main queue: decoded on the run loop's worker, handed back on the
// main thread as the same clip a decode on the spot gives, and never handed to a requester gone by the
// worker's turn. A media facility gone before its clip arrives still hands it over.
TEST(OnboardingClips, TheMediaDecodesOnTheWorkerAndHandsTheClipToTheMainThread) {
    const std::filesystem::path file = kOnboarding / "onboardVideo-2.mp4";
    sim::VirtualRunLoop loop;
    const std::thread::id main = std::this_thread::get_id();
    auto media = std::make_unique<FfmpegVideoMedia>(loop);
    const std::shared_ptr<VideoClip> onTheSpot = media->decode(file);
    ASSERT_NE(onTheSpot, nullptr);

    struct Arrival {
        std::shared_ptr<VideoClip> clip;
        bool onMain = false;
    };
    std::vector<Arrival> arrived;
    auto gone = std::make_unique<LifetimeScope>();
    LifetimeScope stays;
    const auto record = [&](std::shared_ptr<VideoClip> clip) {
        arrived.push_back({std::move(clip), std::this_thread::get_id() == main});
    };
    media->open(file, gone->watch(), record);
    gone.reset();  // the page turned before the worker got to its clip
    media->open(file, stays.watch(), record);
    media.reset();
    loop.runUntilIdle();

    ASSERT_EQ(arrived.size(), 1u) << "only the clip still wanted";
    EXPECT_TRUE(arrived[0].onMain);
    ASSERT_NE(arrived[0].clip, nullptr);
    EXPECT_DOUBLE_EQ(arrived[0].clip->duration(), onTheSpot->duration());
    const VideoFrame* first = arrived[0].clip->frameAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->argb, onTheSpot->frameAt(0)->argb);
}

// A recorded scene stands still now and then: a picture that repeats the one before it (within the
// encoder's noise) is left out when the clip is decoded, so that a player wakes only for pictures that show
// something new, and the clip keeps its length. Each clip here has such repeats.
TEST(OnboardingClips, APictureThatRepeatsTheOneBeforeItIsLeftOut) {
    for (const char* file : {"onboardVideo-1.mp4", "onboardVideo-2.mp4", "onboardVideo-3.mp4"}) {
        SCOPED_TRACE(file);
        const Clip clip(file);
        ASSERT_NE(clip.clip, nullptr);
        EXPECT_NEAR(clip.clip->duration(), 2.5, 0.6)
            << "the clip keeps its length (10 pictures a second, some seconds)";
        std::vector<const VideoFrame*> pictures{clip.clip->frameAt(0)};
        for (auto t = clip.clip->nextFrameTime(0); t; t = clip.clip->nextFrameTime(*t))
            pictures.push_back(clip.clip->frameAt(*t));
        const auto encoded = static_cast<size_t>(std::lround(clip.clip->duration() * 10));
        EXPECT_LT(pictures.size(), encoded) << "some of the " << encoded << " encoded pictures repeat";
        EXPECT_GT(pictures.size(), 1u);
        for (size_t i = 1; i < pictures.size(); ++i)
            EXPECT_FALSE(samePicture(*pictures[i - 1], *pictures[i])) << "picture " << i << " shows something new";
    }
}

TEST(OnboardingClips, TheThrowClipPreviewsTheZoneAndLandsTheWindowThere) {
    const SceneRun run = runScene("clip-4.json");
    ASSERT_FALSE(HasFailure());
    const Clip clip("onboardVideo-4.mp4");
    ASSERT_TRUE(recordedFrom(clip, run));

    // Per throw, three dumps of the windows: before the press, while the preview is held, after the landing.
    const struct {
        const char* window;
        Rect zone;
        const char* action;
    } throws[] = {
        {"Start", Rect(0, 25, 720, 875), "tileLeft"},        // the left half of the 1440 × 875 visible frame
        {"Inbox", Rect(720, 25, 720, 437), "tileTopRight"},  // its top-right quarter
    };
    const auto windowDumps = run.dumpsOf("windows");
    ASSERT_EQ(windowDumps.size(), 3 * std::size(throws));
    for (size_t t = 0; t < std::size(throws); ++t) {
        const auto& c = throws[t];
        const SceneRun::Dump& before = *windowDumps[3 * t];
        const SceneRun::Dump& held = *windowDumps[3 * t + 1];
        const SceneRun::Dump& landed = *windowDumps[3 * t + 2];
        SCOPED_TRACE(c.window);
        ASSERT_GE(before.frame, 0);
        ASSERT_GT(held.frame, before.frame);
        ASSERT_GT(landed.frame, held.frame);
        const json* w0 = windowTitled(before.value, c.window);
        const json* w1 = windowTitled(held.value, c.window);
        const json* w2 = windowTitled(landed.value, c.window);
        ASSERT_TRUE(w0 && w1 && w2);
        const Rect original = rectOf((*w0)["frame"]);

        // The scene: a throw moves nothing until it is released (a move drag would have), then the window
        // takes the zone.
        EXPECT_EQ((*w1)["frame"], (*w0)["frame"]) << "a throw, not a move: the window waits for the release";
        EXPECT_EQ((*w2)["frame"], json::array({{c.zone.minX(), c.zone.minY()}, {c.zone.width(), c.zone.height()}}));

        // The clip, while the throw is held: the desktop inside the zone is under the preview...
        std::vector<Point> bare;
        for (Point p : gridIn(c.zone, 20))
            if (!insideAnyWindow(before.value, p)) bare.push_back(p);
        Misses preview;
        for (Point p : bare)
            preview.check(p, distance(clip.at(held.frame, p), clip.at(before.frame, p)), false, 45,
                          "no preview over the desktop: changed by");
        EXPECT_TRUE(none(preview, 20));
        // ...and the window still stands where it was, outside the zone (clear of the origin dot).
        Misses still;
        for (Point p : gridIn(original, 40))
            if (!contains(c.zone.insetBy(-20, -20), p))
                still.check(p, distance(clip.at(held.frame, p), clip.at(before.frame, p)), true, 30,
                            "the window moved during the throw: changed by");
        EXPECT_TRUE(none(still, 10));

        // Landed: the desktop that the zone showed is the thrown window's now (its title bar aside).
        const Rgb colour = run.windowColour.at(c.window);
        Misses landing;
        for (Point p : bare)
            if (p.y >= c.zone.minY() + 40)
                landing.check(p, distance(clip.at(landed.frame, p), colour), true, 40,
                              "not the colour of " + std::string(c.window) + "'s window " + text(colour) + ": off by");
        EXPECT_TRUE(none(landing, 20));
    }

    // The program took them as throws of those zones.
    const auto logs = run.dumpsOf("log");
    ASSERT_EQ(logs.size(), 1u);
    for (const auto& c : throws) {
        const std::string expected = std::string("Throw to Zone: committed ") + c.action;
        bool committed = false;
        for (const json& line : logs[0]->value["log"])
            committed |= line["message"].get<std::string>().starts_with(expected);
        EXPECT_TRUE(committed) << c.action << " in " << logs[0]->value;
    }
}

TEST(OnboardingClips, TheTabGroupsClipShowsTheBarAndEachTabItsWindow) {
    const SceneRun run = runScene("clip-6.json");
    ASSERT_FALSE(HasFailure());
    const Clip clip("onboardVideo-6.mp4");
    ASSERT_TRUE(recordedFrom(clip, run));

    const auto windows = run.dumpsOf("windows");
    const auto statuses = run.dumpsOf("status");
    const auto uis = run.dumpsOf("ui");
    ASSERT_EQ(windows.size(), 1u);   // before the grouping
    ASSERT_EQ(statuses.size(), 3u);  // grouped, then after each click on a tab
    ASSERT_EQ(uis.size(), 3u);
    const int first = windows[0]->frame;
    ASSERT_GE(first, 0);

    const char* shown[] = {"Draft", "Inbox", "Start"};
    for (size_t i = 0; i < statuses.size(); ++i) {
        SCOPED_TRACE(shown[i]);
        const SceneRun::Dump& status = *statuses[i];
        const SceneRun::Dump& ui = *uis[i];
        ASSERT_EQ(status.frame, ui.frame);
        ASSERT_GT(status.frame, first);

        // The scene: one group of the three windows, showing this one, under a bar whose tab for it is on.
        const json& groups = status.value["status"]["tabGroups"];
        ASSERT_EQ(groups.size(), 1u) << status.value;
        const json& group = groups[0];
        ASSERT_EQ(group["members"].size(), 3u);
        EXPECT_EQ(group["members"][group["activeIndex"].get<int>()]["title"], shown[i]);
        const json* bar = nullptr;
        for (const json& w : ui.value["ui"])
            if (w["window"] == "Tab Bar") bar = &w;
        ASSERT_NE(bar, nullptr) << "no tab bar in " << ui.value;
        ASSERT_EQ((*bar)["items"].size(), 1u);
        int tabs = 0;
        for (const json& e : (*bar)["items"][0]["items"]) {
            if (e["role"] != "tab") continue;
            ++tabs;
            EXPECT_EQ(e.value("checked", false), e["name"] == shown[i]) << e;
        }
        EXPECT_EQ(tabs, 3);

        // The clip: the bar stands where the desktop showed before the grouping...
        const Rect barFrame = rectOf((*bar)["frame"]);
        Misses barShown;
        for (double x = barFrame.minX() + 6; x < barFrame.maxX() - 6; x += 12) {
            const Point p{x, barFrame.midY()};
            if (!insideAnyWindow(windows[0]->value, p))
                barShown.check(p, distance(clip.at(status.frame, p), clip.at(first, p)), false, 45,
                               "no bar over the desktop: changed by");
        }
        EXPECT_TRUE(none(barShown, 30));
        // ...and under it the shown tab's window fills the group (its title bar and its label aside).
        const Rect content = rectOf(group["frame"]);
        const Rgb colour = run.windowColour.at(shown[i]);
        Misses window;
        for (Point p : gridIn(Rect(content.minX(), barFrame.maxY() + 30, content.width(), 200), 20))
            window.check(p, distance(clip.at(status.frame, p), colour), true, 40,
                         std::string("not the colour of ") + shown[i] + "'s window " + text(colour) + ": off by");
        EXPECT_TRUE(none(window, 20));
    }
}

}  // namespace
}  // namespace qv::test
