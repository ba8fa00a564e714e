#pragma once
// What the tour needs of the platform's media facility: clips decoded into frames and a probe that finds a
// clip's display aspect, both off the main thread, each reporting back on the main queue: a page that
// turns is told at once, its clip follows when it is ready. The program decodes with the media libraries
// (ffmpeg_video.h); tests use a fake that reports when told to.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/lifetime.h"

namespace qv {

// Pixels as 0xAARRGGBB, row by row, top row first; opaque (alpha 0xFF), as a video picture is.
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

class VideoClip {
public:
    virtual ~VideoClip() = default;
    virtual double duration() const = 0;
    // The frame on screen `seconds` into the clip; times past the end give the last frame. Nothing for a
    // clip without pictures.
    virtual const VideoFrame* frameAt(double seconds) const = 0;
    // When the frame that follows the one at `seconds` comes on screen; nothing when that one is the last.
    virtual std::optional<double> nextFrameTime(double seconds) const = 0;
};

// The outcome of an aspect probe.
struct AspectProbe {
    enum class Outcome { aspect, noVideoTrack, zeroHeight, failed };
    Outcome outcome = Outcome::failed;
    double aspect = 0;  // width / height, when outcome is `aspect`
};

// The display aspect of a video track: its natural size turned by its rotation (a multiple of 90°), as
// the absolute ratio of width to height; nothing when the turned height is zero.
std::optional<double> displayAspect(Size naturalSize, int rotationDegrees);

class VideoMedia {
public:
    virtual ~VideoMedia() = default;
    // Hands the clip to `done` on a later turn of the main queue: nothing when the file cannot be read as a
    // video. Once `wanted` has expired, `done` is not called, and a clip not begun by then is not decoded.
    virtual void open(const std::filesystem::path& file, LifetimeScope::Watch wanted,
                      std::function<void(std::shared_ptr<VideoClip>)> done) = 0;
    // Reports once, on a later turn of the main queue.
    virtual void probeAspect(const std::filesystem::path& file, std::function<void(AspectProbe)> done) = 0;
};

}  // namespace qv
