/*
 * Gathers leftovers from two places, beside the defaults file and where an export was being saved,
 * then logs each removed path and returns them all.
 */
#include "app/interrupted_writes.h"

#include "foundation/app_log.h"
#include "platform/shared/files.h"
#include "platform/shared/single_instance.h"
#include "platform/shared/user_defaults.h"
#include "sections/general_section.h"

namespace qv::app {

std::vector<std::filesystem::path> removeInterruptedWrites(const SingleInstanceLock& lock,
                                                           const std::filesystem::path& defaultsFile,
                                                           UserDefaults& defaults) {
    if (!lock.acquired()) return {};
    // A linked defaults file is written where its link points, and so are its temporaries.
    std::error_code ec;
    // The weak form also accepts a path whose last parts do not exist yet, and with the error code
    // a failure falls back to the path as given instead of throwing.
    std::filesystem::path written = std::filesystem::weakly_canonical(defaultsFile, ec);
    if (ec) written = defaultsFile;
    std::vector<std::filesystem::path> removed = removeStaleTemporaries(written);
    if (auto exported = sections::removeInterruptedExport(defaults)) removed.push_back(*exported);
    for (const auto& file : removed)
        AppLog::app().info("Removed %s, left by a write that never finished.", file.string());
    return removed;
}

}  // namespace qv::app
