// Where the media module is. Only this file carries the build's path, so that the library's other objects
// compile alike in every build folder and checkout (a compiler cache shares them).

#include <unistd.h>

#include <system_error>

#include "onboarding/ffmpeg_video.h"

namespace qv {

std::filesystem::path FfmpegVideoMedia::defaultModule() {
    constexpr const char* kFileName = "quorvane-media.so";
#ifdef QV_MEDIA_MODULE
    {
        std::error_code ec;
        const std::filesystem::path built(QV_MEDIA_MODULE);
        if (std::filesystem::is_regular_file(built, ec)) return built;
    }
#endif
    // A program copied elsewhere takes the module it was copied with.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return kFileName;  // the loader's own search
    return self.parent_path() / kFileName;
}

}  // namespace qv
