#include "platform/shared/xdg.h"

#include <cstdlib>

namespace qv {

std::filesystem::path xdgBaseDirectory(const char* variable, const std::filesystem::path& homeRelative) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / homeRelative;
    return std::filesystem::temp_directory_path();
}

}  // namespace qv
