// One frame of the tour's page, painted into an offscreen image as the window would paint it. Target:
// under 4 ms a frame at twice the point size (a 120 Hz frame is 8.3 ms; the rest is the host's).
// First argument: device pixels per point (1 or 2). Second: what the frame shows —
//   0  a looping clip moved on to its next picture (the page's usual repaint: a new picture every 0.1 s);
//   1  the same picture again (a repaint with nothing new, e.g. for a window above it);
//   2  a step change under way (media and card sliding, texts cross-fading under the blur pulse).
//
// BM_TourPageTurn: the main thread's time from a page turn (what Return on the primary button does) until
// the tour has told its window of the new page (its page drawn anew, which a screen reader then hears),
// with the program's own media and clips. The clip's own work is what it measures: the turn waits for
// nothing else. The checkout's resources, or those at QV_RESOURCES.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "onboarding/ffmpeg_video.h"
#include "onboarding/onboarding_tour.h"
#include "onboarding/views/tour_media_view.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/symbols.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_application.h"

namespace {

using namespace qv;

// Clips of 2 s at 10 pictures a second, 480 × 300 like the program's own, each picture different.
class BenchClip final : public VideoClip {
public:
    BenchClip() {
        for (int i = 0; i < 20; ++i) {
            VideoFrame f;
            f.width = 480;
            f.height = 300;
            f.argb.resize(480 * 300);
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 480; ++x)
                    f.argb[size_t(y) * 480 + size_t(x)] = 0xFF000000u | uint32_t((x + i * 7) & 0xFF) << 16 |
                                                          uint32_t((y * 2) & 0xFF) << 8 | uint32_t(i * 12);
            frames_.push_back(std::move(f));
        }
    }
    double duration() const override { return 2.0; }
    const VideoFrame* frameAt(double seconds) const override {
        return &frames_[std::min<size_t>(frames_.size() - 1, size_t(std::max(0.0, seconds) * 10))];
    }
    std::optional<double> nextFrameTime(double seconds) const override {
        const size_t next = size_t(std::max(0.0, seconds) * 10) + 1;
        if (next >= frames_.size()) return std::nullopt;
        return double(next) / 10;
    }

private:
    std::vector<VideoFrame> frames_;
};

class BenchMedia final : public VideoMedia {
public:
    explicit BenchMedia(RunLoop& loop) : loop_(loop) {}
    void open(const std::filesystem::path&, LifetimeScope::Watch wanted,
              std::function<void(std::shared_ptr<VideoClip>)> done) override {
        loop_.async([wanted = std::move(wanted), done = std::move(done)] {
            if (!wanted.expired()) done(std::make_shared<BenchClip>());
        });
    }
    void probeAspect(const std::filesystem::path&, std::function<void(AspectProbe)> done) override {
        done({AspectProbe::Outcome::aspect, 1.6});
    }

private:
    RunLoop& loop_;
};

// The tour's media folder with the clips' names (the player only looks for the files).
struct ClipNames {
    ClipNames() {
        std::filesystem::create_directories(dir / LoopingPlayer::kResourceFolder);
        for (int i = 1; i <= 7; ++i)
            std::ofstream(dir / LoopingPlayer::kResourceFolder / ("onboardVideo-" + std::to_string(i) + ".mp4")) << "x";
    }
    ~ClipNames() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv-bench-tour-" + std::to_string(::getpid()));
};

void BM_TourStepFrame(benchmark::State& state) {
    qv::bench::qtApplication();
    qt::ensureFontsLoaded();
    const double scale = double(state.range(0));
    const int64_t what = state.range(1);
    sim::VirtualRunLoop loop;
    BenchMedia media(loop);
    ClipNames clips;
    OnboardingTour::Services s;
    s.runLoop = &loop;
    s.media = &media;
    s.resources = clips.dir;
    OnboardingTour tour(OnboardingMode::help, std::move(s));
    tour.didAppear();
    onboarding_views::TourMediaView view(tour);
    tour.onChange = [&view] { view.sync(); };
    tour.flow().advance();  // the accessibility step: a looping clip and a card
    loop.advance(3);

    QImage image(int(OnboardingTour::kWidth * scale), int(OnboardingTour::kHeight * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    auto paint = [&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The window's page by the one painter, and the clip's view over its band.
        qt::paintDisplayList(painter, tour.displayList());
        view.render(&painter, QPoint(0, int(onboarding_views::TourMediaView::band().minY())));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    };
    paint();
    int64_t frames = 0;
    for (auto _ : state) {
        if (what == 0) {
            loop.advance(0.1);
        } else if (what == 2) {
            // Back and forth between two steps, each frame a sixtieth of a second into the change.
            if (frames % 30 == 0) {
                if (tour.flow().stepIndex() == 1) tour.flow().advance();
                else tour.flow().retreat();
            }
            loop.advance(1.0 / 60);
        }
        ++frames;
        paint();
    }
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_TourStepFrame)->ArgsProduct({{1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

std::filesystem::path checkoutResources() {
    if (const char* given = std::getenv("QV_RESOURCES")) return given;
    std::error_code ec;
    // The bench program lies in a build folder of the checkout.
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "resources";
}

void BM_TourPageTurn(benchmark::State& state) {
    qv::bench::qtApplication();
    qt::ensureFontsLoaded();
    sim::VirtualRunLoop loop;
    FfmpegVideoMedia media(loop);
    OnboardingTour::Services s;
    s.runLoop = &loop;
    s.media = &media;
    s.resources = checkoutResources();
    if (!std::filesystem::is_directory(s.resources / LoopingPlayer::kResourceFolder)) {
        state.SkipWithError("no tour clips: set QV_RESOURCES");
        return;
    }
    OnboardingTour tour(OnboardingMode::help, std::move(s));
    tour.didAppear();
    onboarding_views::TourMediaView view(tour);
    int told = 0;
    tour.onChange = [&view, &told] {
        ++told;
        view.sync();
    };
    tour.flow().advance();
    loop.advance(3);  // the module loaded, the second step's clip shown
    for (auto _ : state) {
        // Between the second and third steps, both clips: every turn opens the clip of the page it shows.
        if (tour.flow().stepIndex() == 1) tour.flow().advance();
        else tour.flow().retreat();
        state.PauseTiming();
        if (!told) {
            state.SkipWithError("the page turn told nothing");
            break;
        }
        told = 0;
        loop.advance(1);  // the clip shown, the page at rest
        state.ResumeTiming();
    }
    if (!tour.player().hasClip()) state.SkipWithError("no clip played");
}
BENCHMARK(BM_TourPageTurn)->Unit(benchmark::kMillisecond);

}  // namespace
