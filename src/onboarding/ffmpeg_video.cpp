#include "onboarding/ffmpeg_video.h"

#include <dlfcn.h>

#include <algorithm>
#include <numeric>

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

}  // namespace

const media::DecoderTable* FfmpegVideoMedia::decoder() {
    if (triedLoading_) return decoder_;
    triedLoading_ = true;
    // Kept for the life of the process: clips decoded by the module hold pictures it made.
    void* handle = ::dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        AppLog::app().error("The media module could not be loaded, so no clip plays: %s", std::string(why ? why : ""));
        return nullptr;
    }
    const auto entry = reinterpret_cast<media::DecoderEntry>(::dlsym(handle, media::kDecoderEntry));
    const media::DecoderTable* table = entry ? entry() : nullptr;
    if (!table || table->version != media::kDecoderVersion || !table->probe || !table->decode) {
        AppLog::app().error("The media module %s is not of this build, so no clip plays.", module_.string());
        return nullptr;
    }
    decoder_ = table;
    return decoder_;
}

AspectProbe FfmpegVideoMedia::probe(const std::filesystem::path& file) {
    const media::DecoderTable* d = decoder();
    if (!d) return {AspectProbe::Outcome::failed, 0};
    const media::ProbedTrack track = d->probe(file.c_str());
    switch (track.outcome) {
        case media::ProbedTrack::Outcome::failed: return {AspectProbe::Outcome::failed, 0};
        case media::ProbedTrack::Outcome::noVideoTrack: return {AspectProbe::Outcome::noVideoTrack, 0};
        case media::ProbedTrack::Outcome::found: break;
    }
    const auto aspect = displayAspect(Size{track.width, track.height}, track.rotationDegrees);
    if (!aspect) return {AspectProbe::Outcome::zeroHeight, 0};
    return {AspectProbe::Outcome::aspect, *aspect};
}

void FfmpegVideoMedia::probeAspect(const std::filesystem::path& file, std::function<void(AspectProbe)> done) {
    const AspectProbe result = probe(file);
    runLoop_.async([done = std::move(done), result] { done(result); });
}

std::shared_ptr<VideoClip> FfmpegVideoMedia::open(const std::filesystem::path& file) {
    const media::DecoderTable* d = decoder();
    if (!d) return nullptr;
    media::DecodedVideo decoded;
    if (!d->decode(file.c_str(), maxWidth_, decoded)) return nullptr;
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

}  // namespace qv
