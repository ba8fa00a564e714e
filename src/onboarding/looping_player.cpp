#include "onboarding/looping_player.h"

#include <cmath>

#include "foundation/app_log.h"
#include "onboarding/picture_changes.h"

namespace qv {

std::optional<double> displayAspect(Size naturalSize, int rotationDegrees) {
    const bool quarterTurn = ((rotationDegrees % 180) + 180) % 180 == 90;
    const double w = quarterTurn ? naturalSize.height : naturalSize.width;
    const double h = quarterTurn ? naturalSize.width : naturalSize.height;
    if (h == 0 || std::isnan(h)) return std::nullopt;
    return std::fabs(w / h);
}

LoopingPlayer::LoopingPlayer(VideoMedia& media, RunLoop& runLoop, std::filesystem::path resources)
    : media_(media), runLoop_(runLoop), resources_(std::move(resources)) {}

LoopingPlayer::~LoopingPlayer() = default;

std::filesystem::path LoopingPlayer::clipFile(const std::filesystem::path& resources, const std::string& key) {
    return resources / kResourceFolder / key;
}

void LoopingPlayer::clear() {
    clip_.reset();
    opening_ = false;
}

void LoopingPlayer::configure(const std::string& resource, const std::string& fileExtension, bool loops) {
    const std::string key = resource + "." + fileExtension;
    if (currentKey_ == key) return;
    currentKey_ = key;
    ++generation_;

    const std::filesystem::path file = clipFile(resources_, key);
    std::error_code ec;
    if (resources_.empty() || !std::filesystem::is_regular_file(file, ec)) {
        AppLog::app().error("Onboarding video missing from bundle: %s", key);
        clear();
        return;
    }
    clear();
    loops_ = loops;
    opening_ = true;
    const uint64_t generation = generation_;
    // The probe first: it reads only the file's header, so the page is framed before the picture arrives.
    media_.probeAspect(file, scope_.bind([this, generation](AspectProbe probe) {
        if (generation != generation_) return;
        switch (probe.outcome) {
            case AspectProbe::Outcome::aspect:
                if (onAspectReady) onAspectReady(probe.aspect);
                break;
            case AspectProbe::Outcome::failed: AppLog::app().error("Onboarding video aspect probe failed."); break;
            case AspectProbe::Outcome::noVideoTrack:
            case AspectProbe::Outcome::zeroHeight: break;
        }
    }));
    media_.open(file, scope_.watch(), [this, generation](std::shared_ptr<VideoClip> clip) {
        // A clip asked for since, or playback stopped meanwhile: the decode is dropped.
        if (generation != generation_ || !opening_) return;
        opening_ = false;
        if (!clip) return;  // not a video: shows nothing, as a missing clip
        clip_ = std::move(clip);
        startedAt_ = runLoop_.mediaTime();
        if (onClipReady) onClipReady();
    });
}

// A decode under way is left to finish, and dropped when it arrives.
void LoopingPlayer::stopPlayback() { clear(); }

double LoopingPlayer::position() const {
    if (!clip_) return 0;
    const double elapsed = std::max(0.0, runLoop_.mediaTime() - startedAt_);
    const double duration = clip_->duration();
    if (duration <= 0) return 0;
    if (loops_) return std::fmod(elapsed, duration);
    return std::min(elapsed, duration);
}

std::optional<double> LoopingPlayer::nextFrameIn() const {
    if (!clip_) return std::nullopt;
    const double duration = clip_->duration();
    if (duration <= 0 || !clip_->frameAt(0)) return std::nullopt;
    // A wake lands this far past the change, so that the clock read when it repaints is surely on the new
    // frame (a time exactly on a frame's start may round to just before it).
    constexpr double kPastTheChange = 0.001;
    const double now = position();
    if (const auto next = clip_->nextFrameTime(now)) return std::max(0.0, *next - now) + kPastTheChange;
    // On the last frame: a held clip stays; a looping one goes back to its first frame at the end, or, when
    // that shows the same as the last, on to the picture after it; a clip of one picture never changes.
    if (!loops_) return std::nullopt;
    const auto second = clip_->nextFrameTime(0);
    if (!second) return std::nullopt;
    const VideoFrame* first = clip_->frameAt(0);
    const VideoFrame* last = clip_->frameAt(now);
    const double wrap = std::max(0.0, duration - now);
    if (last && samePicture(*first, *last)) return wrap + *second + kPastTheChange;
    return wrap + kPastTheChange;
}

const VideoFrame* LoopingPlayer::currentFrame() const {
    if (!clip_) return nullptr;
    return clip_->frameAt(position());
}

}  // namespace qv
