#pragma once
// The program's media facility: clips decoded with the system's media libraries, every frame kept in
// memory (the tour's clips are a few seconds long and small), scaled to at most `maxWidth` pixels wide.
// The libraries are loaded with the media module (media_decoder.h) when the first clip is opened or
// probed; without the module no clip plays, which is logged once.

#include <filesystem>

#include "onboarding/media_decoder.h"
#include "onboarding/video_media.h"
#include "platform/run_loop.h"

namespace qv {

class FfmpegVideoMedia final : public VideoMedia {
public:
    // The module the build made, else one beside the running program.
    static std::filesystem::path defaultModule();

    explicit FfmpegVideoMedia(RunLoop& runLoop, int maxWidth = 720, std::filesystem::path module = defaultModule())
        : runLoop_(runLoop), maxWidth_(maxWidth), module_(std::move(module)) {}
    std::shared_ptr<VideoClip> open(const std::filesystem::path& file) override;
    // Reads the file's header now and reports on the next turn of the main queue.
    void probeAspect(const std::filesystem::path& file, std::function<void(AspectProbe)> done) override;

    // The probe itself, without the main queue.
    AspectProbe probe(const std::filesystem::path& file);

private:
    // The module's table, loaded on first use; none when it cannot be loaded.
    const media::DecoderTable* decoder();

    RunLoop& runLoop_;
    int maxWidth_;
    std::filesystem::path module_;
    const media::DecoderTable* decoder_ = nullptr;
    bool triedLoading_ = false;
};

}  // namespace qv
