#pragma once

#include <filesystem>

namespace qv {

// An XDG base directory: the variable's value when it is an absolute path (relative values are invalid
// and ignored), else "$HOME/<homeRelative>", else the temporary folder.
std::filesystem::path xdgBaseDirectory(const char* variable, const std::filesystem::path& homeRelative);

}  // namespace qv
