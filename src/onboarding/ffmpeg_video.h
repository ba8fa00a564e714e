#pragma once
// The program's media facility: clips decoded with the system's media libraries, every frame kept in
// memory (the tour's clips are a few seconds long and small), scaled to at most `maxWidth` pixels wide.
// Clips are decoded and probed on the run loop's worker (RunLoop::runOffMain): a clip costs the main thread
// nothing but taking it. The libraries are loaded with the media module (media_decoder.h) when the first
// clip is opened or probed; without the module no clip plays, which is logged once.

#include <filesystem>
#include <memory>

#include "onboarding/media_decoder.h"
#include "onboarding/video_media.h"
#include "platform/run_loop.h"

namespace qv {

class FfmpegVideoMedia final : public VideoMedia {
public:
    // The module the build made, else one beside the running program.
    static std::filesystem::path defaultModule();

    explicit FfmpegVideoMedia(RunLoop& runLoop, int maxWidth = 720, std::filesystem::path module = defaultModule());
    ~FfmpegVideoMedia() override;

    void open(const std::filesystem::path& file, LifetimeScope::Watch wanted,
              std::function<void(std::shared_ptr<VideoClip>)> done) override;
    void probeAspect(const std::filesystem::path& file, std::function<void(AspectProbe)> done) override;

    // The decode itself, on the calling thread, without the main queue.
    std::shared_ptr<VideoClip> decode(const std::filesystem::path& file);

private:
    // The module, loaded once by whichever thread needs it first. Shared with the work on the worker, which
    // may finish after this object is gone.
    class Module;

    RunLoop& runLoop_;
    int maxWidth_;
    std::shared_ptr<Module> module_;
};

}  // namespace qv
