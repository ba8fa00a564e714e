#pragma once
// The tour's clip player: plays one muted clip from the program's resources, looping without a gap or
// once with its last frame held, and reports the clip's display aspect so that the page can frame it.
// The clip is decoded off the main thread: asked for, it plays from its first frame once it arrives, and
// shows nothing until then. Playback follows the run loop's clock, so a picture taken at a moment of
// virtual time is exact. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "onboarding/video_media.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"

namespace qv {

class LoopingPlayer {
public:
    static constexpr const char* kResourceFolder = "onboarding";

    // `resources` is the folder that holds the clips' folder.
    LoopingPlayer(VideoMedia& media, RunLoop& runLoop, std::filesystem::path resources);
    ~LoopingPlayer();
    LoopingPlayer(const LoopingPlayer&) = delete;
    LoopingPlayer& operator=(const LoopingPlayer&) = delete;

    // Called with the current clip's aspect once the probe knows it.
    std::function<void(double aspect)> onAspectReady;
    // Called when the clip asked for arrives and starts playing (not for one that cannot be read).
    std::function<void()> onClipReady;

    // Plays the clip once it is decoded; asking again for the clip last asked for changes nothing (not even
    // `loops`).
    void configure(const std::string& resource, const std::string& fileExtension, bool loops);
    // Stops and lets go of the clip, also of one still being decoded; the clip last asked for stays
    // remembered.
    void stopPlayback();

    const std::optional<std::string>& currentResourceKey() const { return currentKey_; }
    // A clip is loaded (it may be holding its last frame).
    bool hasClip() const { return clip_ != nullptr; }
    // The clip asked for is still being decoded.
    bool isOpening() const { return opening_; }
    // The picture still changes: a looping clip of more than one frame, or a held one before its end.
    bool isPlaying() const { return nextFrameIn().has_value(); }
    // Seconds from now until the picture on screen changes; nothing while it holds (or nothing plays).
    // A view that repaints then, and only then, shows every frame and draws nothing twice.
    std::optional<double> nextFrameIn() const;
    bool loops() const { return loops_; }
    // The picture on screen now; nothing while nothing plays.
    const VideoFrame* currentFrame() const;
    // Seconds into the clip now (wrapped while looping, held at the end otherwise).
    double position() const;

    // Where the clips live.
    static std::filesystem::path clipFile(const std::filesystem::path& resources, const std::string& key);

private:
    void clear();

    VideoMedia& media_;
    RunLoop& runLoop_;
    std::filesystem::path resources_;
    std::optional<std::string> currentKey_;
    std::shared_ptr<VideoClip> clip_;
    bool loops_ = false;
    double startedAt_ = 0;
    bool opening_ = false;  // a decode is awaited; a stop lets go of it
    // Probes and decodes are never cancelled; each carries the generation it was started for, and a report
    // for an older clip than the current one is dropped, so a slow probe cannot frame a later clip nor a slow
    // decode play in its place.
    uint64_t generation_ = 0;
    LifetimeScope scope_;  // a probe or a decode that reports after the player is gone is dropped
};

}  // namespace qv
