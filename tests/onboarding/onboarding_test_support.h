#pragma once
// A tour world for tests: a virtual clock, in-memory settings, recorded cursors and URLs, and a fake media
// facility whose clips and aspect probes the test controls.

#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../settings/settings_test_support.h"
#include "onboarding/onboarding_tour.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/workspace.h"
#include "test_folder.h"

namespace qv::onboardingtest {

class FakeClip final : public VideoClip {
public:
    explicit FakeClip(double duration, int frames) : duration_(duration) {
        for (int i = 0; i < frames; ++i) {
            VideoFrame f;
            f.width = 1;
            f.height = 1;
            // Its index in blue, and a green far from its neighbours': each picture shows something new.
            f.argb = {0xFF000000u | (static_cast<uint32_t>(i * 37 % 256) << 8) | static_cast<uint32_t>(i)};
            frames_.push_back(f);
        }
    }
    double duration() const override { return duration_; }
    const VideoFrame* frameAt(double seconds) const override {
        if (frames_.empty()) return nullptr;
        const double step = duration_ / static_cast<double>(frames_.size());
        size_t i = static_cast<size_t>(seconds / step);
        return &frames_[std::min(i, frames_.size() - 1)];
    }
    std::optional<double> nextFrameTime(double seconds) const override {
        const double step = duration_ / static_cast<double>(frames_.size());
        const size_t next = static_cast<size_t>(seconds / step) + 1;
        if (next >= frames_.size()) return std::nullopt;
        return static_cast<double>(next) * step;
    }

private:
    double duration_;
    std::vector<VideoFrame> frames_;
};

// Clips arrive on the next turn of the run loop, or, while `holdOpens` is set, when the test finishes them;
// probes wait until the test finishes them, in any order.
class FakeMedia final : public VideoMedia {
public:
    explicit FakeMedia(RunLoop& loop) : loop_(loop) {}

    std::vector<std::filesystem::path> opened;  // every clip asked for
    struct Open {
        std::filesystem::path file;
        LifetimeScope::Watch wanted;
        std::function<void(std::shared_ptr<VideoClip>)> done;
    };
    std::vector<Open> held;
    bool holdOpens = false;
    struct Probe {
        std::filesystem::path file;
        std::function<void(AspectProbe)> done;
    };
    std::vector<Probe> probes;
    double clipDuration = 2.0;
    int clipFrames = 20;
    // Files (by name) that cannot be read as a video.
    std::set<std::string> unreadable;

    void open(const std::filesystem::path& file, LifetimeScope::Watch wanted,
              std::function<void(std::shared_ptr<VideoClip>)> done) override {
        opened.push_back(file);
        if (holdOpens) {
            held.push_back({file, std::move(wanted), std::move(done)});
            return;
        }
        loop_.async([clip = clipOf(file), wanted = std::move(wanted), done = std::move(done)] {
            if (!wanted.expired()) done(clip);
        });
    }
    // The held open `index` is decoded now: its requester hears of it, if it still wants it.
    void finishOpen(size_t index) {
        const Open& o = held.at(index);
        if (!o.wanted.expired()) o.done(clipOf(o.file));
    }
    void probeAspect(const std::filesystem::path& file, std::function<void(AspectProbe)> done) override {
        probes.push_back({file, std::move(done)});
    }
    void finish(size_t index, AspectProbe result) { probes.at(index).done(result); }

private:
    std::shared_ptr<VideoClip> clipOf(const std::filesystem::path& file) const {
        if (unreadable.count(file.filename().string())) return nullptr;
        return std::make_shared<FakeClip>(clipDuration, clipFrames);
    }

    RunLoop& loop_;
};

class RecordingUrls final : public UrlOpener {
public:
    std::vector<std::string> opened;
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};

// A resources folder holding the seven clips (empty files: the fake media does not read them).
class ClipFolder {
public:
    ClipFolder() {
        std::filesystem::create_directories(dir_ / LoopingPlayer::kResourceFolder);
        for (int i = 1; i <= 7; ++i) touch("onboardVideo-" + std::to_string(i) + ".mp4");
    }
    const std::filesystem::path& path() const { return dir_; }
    void touch(const std::string& name) const { std::ofstream(dir_ / LoopingPlayer::kResourceFolder / name) << "x"; }
    void remove(const std::string& name) const {
        std::filesystem::remove(dir_ / LoopingPlayer::kResourceFolder / name);
    }

private:
    test::TestFolder own_{"tour"};
    std::filesystem::path dir_ = own_.path();
};

struct TourWorld {
    sim::VirtualRunLoop runLoop;
    testing::SettingsWorld settingsWorld;
    sim::SimCursors cursors;
    RecordingUrls urls;
    FakeMedia media{runLoop};
    ClipFolder clips;
    bool granted = false;
    // The platform's facts: a permission to ask for, and a trackpad.
    bool asksForPermission = true;
    bool trackpad = true;
    int polls = 0;
    int closes = 0;
    std::vector<bool> tabbingCalls;
    std::unique_ptr<OnboardingTour> tour;

    TourWorld() { settingsWorld.start(); }
    AppSettings& settings() { return *settingsWorld.settings; }

    OnboardingTour& make(OnboardingMode mode) {
        OnboardingTour::Services s;
        s.runLoop = &runLoop;
        s.settings = settingsWorld.settings.get();
        s.cursors = &cursors;
        s.urlOpener = &urls;
        s.media = &media;
        s.resources = clips.path();
        s.isAccessibilityGranted = [this] { return granted; };
        s.asksForPermission = asksForPermission;
        s.trackpadAvailable = [this] { return trackpad; };
        s.startPolling = [this] { ++polls; };
        s.setTabbingEnabled = [this](bool on) {
            tabbingCalls.push_back(on);
            settings().setTabbingEnabled(on);
        };
        s.closeWindow = [this] {
            ++closes;
            // The window's closing makes the tour disappear, as the real window does.
            tour->didDisappear();
        };
        tour = std::make_unique<OnboardingTour>(mode, std::move(s));
        return *tour;
    }
    OnboardingTour& show(OnboardingMode mode) {
        make(mode).didAppear();
        return *tour;
    }
    void grant(bool value) {
        const bool old = granted;
        granted = value;
        tour->accessibilityChanged(old, value);
    }
};

}  // namespace qv::onboardingtest
