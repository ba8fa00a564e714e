#include "onboarding/ffmpeg_video.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <string>

#include "foundation/app_log.h"
#include "onboarding/picture_changes.h"

namespace qv {

namespace {

class DecodedClip final : public VideoClip {
public:
    std::vector<double> times;
    std::vector<VideoFrame> frames;
    double length = 0;

    double duration() const override { return length; }
    const VideoFrame* frameAt(double seconds) const override {
        if (frames.empty()) return nullptr;
        const auto it = std::upper_bound(times.begin(), times.end(), seconds);
        const size_t index = it == times.begin() ? 0 : static_cast<size_t>(it - times.begin() - 1);
        return &frames[index];
    }
    std::optional<double> nextFrameTime(double seconds) const override {
        const auto it = std::upper_bound(times.begin(), times.end(), seconds);
        if (it == times.end()) return std::nullopt;
        return *it;
    }
};

AspectProbe probeWith(const media::DecoderTable& d, const std::filesystem::path& file) {
    const media::ProbedTrack track = d.probe(file.c_str());
    switch (track.outcome) {
        case media::ProbedTrack::Outcome::failed: return {AspectProbe::Outcome::failed, 0};
        case media::ProbedTrack::Outcome::noVideoTrack: return {AspectProbe::Outcome::noVideoTrack, 0};
        case media::ProbedTrack::Outcome::found: break;
    }
    const auto aspect = displayAspect(Size{track.width, track.height}, track.rotationDegrees);
    if (!aspect) return {AspectProbe::Outcome::zeroHeight, 0};
    return {AspectProbe::Outcome::aspect, *aspect};
}

std::shared_ptr<VideoClip> decodeWith(const media::DecoderTable& d, const std::filesystem::path& file, int maxWidth) {
    media::DecodedVideo decoded;
    if (!d.decode(file.c_str(), maxWidth, decoded)) return nullptr;
    auto clip = std::make_shared<DecodedClip>();
    if (!decoded.hasVideoTrack) return clip;  // plays, but shows no picture

    // Frames come in presentation order from the decoder, but keep the lookup safe if one does not.
    std::vector<size_t> order(decoded.times.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return decoded.times[a] < decoded.times[b]; });
    for (size_t i : order) {
        clip->times.push_back(decoded.times[i]);
        clip->frames.push_back(std::move(decoded.frames[i]));
    }
    clip->length = clip->times.empty() ? 0 : clip->times.back() + decoded.frameStep;
    // A picture that shows nothing new is not one: the player then wakes only for pictures that do.
    dropRepeatedPictures(clip->times, clip->frames);
    return clip;
}

}  // namespace

class FfmpegVideoMedia::Module {
public:
    explicit Module(std::filesystem::path file) : file_(std::move(file)) {}

    // The module's table, loaded on the first call from any thread; none when it cannot be loaded. The one
    // call that found it cannot be is told so (`failedNow`), to log why where the program logs: on the
    // main thread.
    const media::DecoderTable* table(bool& failedNow) {
        failedNow = false;
        std::call_once(loaded_, [this, &failedNow] {
            load();
            failedNow = table_ == nullptr;
        });
        return table_;
    }
    // Why it could not be loaded; main thread.
    void logFailure() const {
        if (!notOfThisBuild_) AppLog::app().error("The media module could not be loaded, so no clip plays: %s", why_);
        else AppLog::app().error("The media module %s is not of this build, so no clip plays.", file_.string());
    }

private:
    void load() {
        // Kept for the life of the process: clips decoded by the module hold pictures it made.
        void* handle = ::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            why_ = why ? why : "";
            return;
        }
        const auto entry = reinterpret_cast<media::DecoderEntry>(::dlsym(handle, media::kDecoderEntry));
        const media::DecoderTable* table = entry ? entry() : nullptr;
        if (!table || table->version != media::kDecoderVersion || !table->probe || !table->decode) {
            notOfThisBuild_ = true;
            return;
        }
        table_ = table;
    }

    // Written once, under `loaded_`, and only read after it.
    const std::filesystem::path file_;
    std::once_flag loaded_;
    const media::DecoderTable* table_ = nullptr;
    bool notOfThisBuild_ = false;
    std::string why_;
};

FfmpegVideoMedia::FfmpegVideoMedia(RunLoop& runLoop, int maxWidth, std::filesystem::path module)
    : runLoop_(runLoop), maxWidth_(maxWidth), module_(std::make_shared<Module>(std::move(module))) {}

FfmpegVideoMedia::~FfmpegVideoMedia() = default;

std::shared_ptr<VideoClip> FfmpegVideoMedia::decode(const std::filesystem::path& file) {
    bool failedNow = false;
    const media::DecoderTable* d = module_->table(failedNow);
    if (failedNow) module_->logFailure();
    if (!d) return nullptr;
    return decodeWith(*d, file, maxWidth_);
}

// The work on the worker takes copies of what it reads and always hands `done` back to the main queue, so
// that what `done` holds is let go on the main thread, whether or not it is called.

void FfmpegVideoMedia::probeAspect(const std::filesystem::path& file, std::function<void(AspectProbe)> done) {
    runLoop_.runOffMain([module = module_, file, done = std::move(done)]() mutable -> std::function<void()> {
        bool failedNow = false;
        const media::DecoderTable* d = module->table(failedNow);
        const AspectProbe result = d ? probeWith(*d, file) : AspectProbe{AspectProbe::Outcome::failed, 0};
        return [module = std::move(module), failedNow, result, done = std::move(done)] {
            if (failedNow) module->logFailure();
            done(result);
        };
    });
}

void FfmpegVideoMedia::open(const std::filesystem::path& file, LifetimeScope::Watch wanted,
                            std::function<void(std::shared_ptr<VideoClip>)> done) {
    runLoop_.runOffMain([module = module_, file, maxWidth = maxWidth_, wanted = std::move(wanted),
                         done = std::move(done)]() mutable -> std::function<void()> {
        bool failedNow = false;
        std::shared_ptr<VideoClip> clip;
        if (!wanted.expired()) {
            const media::DecoderTable* d = module->table(failedNow);
            if (d) clip = decodeWith(*d, file, maxWidth);
        }
        return [module = std::move(module), failedNow, wanted = std::move(wanted), clip = std::move(clip),
                done = std::move(done)] {
            if (failedNow) module->logFailure();
            if (!wanted.expired()) done(clip);
        };
    });
}

}  // namespace qv
