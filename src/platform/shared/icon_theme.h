#pragma once
// Icon names (a .desktop file's Icon=) resolved to image files as the XDG icon theme specification says:
// the current theme, the themes it inherits, hicolor, then the legacy pixmaps folders. Within a theme the
// first folder of the wanted size wins, else the one whose size lies closest. An absolute path is the
// image itself.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class IconThemeLookup {
public:
    // `iconDirs`: the base folders holding themes, first to last ($HOME/.icons, $XDG_DATA_HOME/icons, each
    // of $XDG_DATA_DIRS/icons); `pixmapDirs`: the folders of unthemed icons.
    IconThemeLookup(std::string theme, std::vector<std::filesystem::path> iconDirs,
                    std::vector<std::filesystem::path> pixmapDirs);
    // The folders of this session's environment.
    static IconThemeLookup forSession(std::string theme);

    // The image file of `name` at `size` pixels; nothing when no theme and no pixmaps folder has it.
    std::optional<std::string> find(const std::string& name, int size) const;

private:
    struct Directory {
        std::string path;
        // The folders of this name that exist, one per base folder holding it, first to last: a look-up
        // asks only these, not every base folder for every folder the theme names (hundreds for hicolor).
        std::vector<std::filesystem::path> roots;
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        enum class Type { fixed, scalable, threshold } type = Type::threshold;
        bool matches(int wanted) const;
        int distance(int wanted) const;
    };
    struct Theme {
        bool exists = false;
        std::vector<std::string> inherits;
        std::vector<Directory> directories;
    };
    const Theme& theme(const std::string& name) const;
    std::optional<std::string> findInTheme(const std::string& name, int size, const std::string& themeName,
                                           std::vector<std::string>& visited) const;
    std::optional<std::string> lookup(const std::string& name, int size, const Theme& theme) const;

    std::string theme_;
    std::vector<std::filesystem::path> iconDirs_;
    std::vector<std::filesystem::path> pixmapDirs_;
    mutable std::map<std::string, Theme> themes_;
    mutable std::map<std::pair<std::string, int>, std::optional<std::string>> found_;
};

}  // namespace qv
