#pragma once
// The media libraries and the program meet here. They are large (dozens of libraries of their own, most of
// a start's relocation work) and only a clip needs them, so they live in a module of their own that the
// program loads when the first clip is opened or probed: a start that shows no clip never maps them.
//
// The module is built with the program, by the same compiler and standard library, and never unloaded;
// the table carries a version so that a module left over from an older build is refused, not misread.

#include <cstdint>
#include <vector>

#include "onboarding/video_media.h"

namespace qv::media {

// What a decode found: the pictures in the order the decoder gave them, with their presentation times in
// seconds from the stream's start (not yet sorted), and the stream's frame interval.
struct DecodedVideo {
    bool hasVideoTrack = false;
    std::vector<double> times;
    std::vector<VideoFrame> frames;
    double frameStep = 0.04;
};

// A video track's header, for the aspect probe.
struct ProbedTrack {
    enum class Outcome { found, noVideoTrack, failed };
    Outcome outcome = Outcome::failed;
    double width = 0;  // the sample aspect applied
    double height = 0;
    int rotationDegrees = 0;
};

struct DecoderTable {
    uint32_t version = 0;
    ProbedTrack (*probe)(const char* file) = nullptr;
    // False when the file cannot be read as a video; true with no pictures for a file without a video
    // track. Pictures are scaled to at most `maxWidth` pixels wide.
    bool (*decode)(const char* file, int maxWidth, DecodedVideo& out) = nullptr;
};

inline constexpr uint32_t kDecoderVersion = 1;
// The module's one exported symbol: `const DecoderTable* qv_media_decoder()`.
inline constexpr const char* kDecoderEntry = "qv_media_decoder";
using DecoderEntry = const DecoderTable* (*)();

}  // namespace qv::media
