#pragma once
// The program's media facility: clips decoded with the system's media libraries, every frame kept in
// memory (the tour's clips are a few seconds long and small), scaled to at most `maxWidth` pixels wide.

#include "onboarding/video_media.h"
#include "platform/run_loop.h"

namespace qv {

class FfmpegVideoMedia final : public VideoMedia {
public:
    explicit FfmpegVideoMedia(RunLoop& runLoop, int maxWidth = 720) : runLoop_(runLoop), maxWidth_(maxWidth) {}
    std::shared_ptr<VideoClip> open(const std::filesystem::path& file) override;
    // Reads the file's header now and reports on the next turn of the main queue.
    void probeAspect(const std::filesystem::path& file, std::function<void(AspectProbe)> done) override;

    // The probe itself, without the main queue.
    static AspectProbe probe(const std::filesystem::path& file);

private:
    RunLoop& runLoop_;
    int maxWidth_;
};

}  // namespace qv
