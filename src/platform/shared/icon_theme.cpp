/*
 * Turns an icon name and a pixel size into the path of an image on disk. find() drops a trailing
 * extension, then searches the chosen theme and its parents through findInTheme(), then hicolor,
 * then the pixmaps folders. On a theme's first use theme() parses its index and records which of
 * its folders exist, so that lookup() tests files in those alone. Parsed themes and answers stay
 * in mutable maps for the object's life: a repeated question is answered from memory, and even the
 * const calls need a lock if threads share the object.
 */
#include "platform/shared/icon_theme.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>

#include "platform/shared/desktop_entry.h"
#include "platform/shared/files.h"
#include "platform/shared/xdg.h"

namespace qv {

namespace {

// The order is the preference within one folder: with app.png and app.svg side by side, app.png is
// returned.
constexpr std::array<const char*, 3> kExtensions = {".png", ".svg", ".xpm"};
// The largest themes' indexes are a few hundred kilobytes.
constexpr std::uintmax_t kMaxIndexBytes = 8ull * 1024 * 1024;

// Empty items are dropped, so "a,,b" gives two names; blanks around an item stay part of it.
std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> out;
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

// Takes the leading decimal number and ignores what follows, so "48px" gives 48. Text without a
// number, zero, negatives and values from 100000 up give the fallback; the upper bound also keeps
// the cast and later sums of sizes within int.
int number(const std::string& value, int fallback) {
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    return end != value.c_str() && v > 0 && v < 100000 ? static_cast<int>(v) : fallback;
}

// The error_code overload makes a missing or unreachable path count as no file instead of
// throwing.
bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

bool isFolder(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

}  // namespace

IconThemeLookup::IconThemeLookup(std::string theme, std::vector<std::filesystem::path> iconDirs,
                                 std::vector<std::filesystem::path> pixmapDirs)
    : theme_(std::move(theme)), iconDirs_(std::move(iconDirs)), pixmapDirs_(std::move(pixmapDirs)) {}

IconThemeLookup IconThemeLookup::forSession(std::string theme) {
    std::vector<std::filesystem::path> icons, pixmaps;
    if (const char* home = std::getenv("HOME"); home && *home) icons.push_back(std::filesystem::path(home) / ".icons");
    if (const auto data = xdgBaseDirectory("XDG_DATA_HOME", ".local/share")) icons.push_back(*data / "icons");
    const char* env = std::getenv("XDG_DATA_DIRS");
    // An unset or empty variable takes the fallback pair. Relative entries are passed over, as
    // they would depend on the working directory.
    std::stringstream in(env && *env ? env : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty() && dir.front() == '/') {
            icons.push_back(std::filesystem::path(dir) / "icons");
            pixmaps.push_back(std::filesystem::path(dir) / "pixmaps");
        }
    return IconThemeLookup(std::move(theme), std::move(icons), std::move(pixmaps));
}

bool IconThemeLookup::Directory::matches(int wanted) const {
    switch (type) {
        case Type::fixed: return wanted == size;
        case Type::scalable: return minSize <= wanted && wanted <= maxSize;
        case Type::threshold: return size - threshold <= wanted && wanted <= size + threshold;
    }
    return false;
}

int IconThemeLookup::Directory::distance(int wanted) const {
    switch (type) {
        case Type::fixed: return std::abs(size - wanted);
        case Type::scalable:
            if (wanted < minSize) return minSize - wanted;
            if (wanted > maxSize) return wanted - maxSize;
            return 0;
        // Inside the tolerance the distance is 0. Outside it is counted from minSize or maxSize,
        // which default to size: a 48 folder with threshold 2 asked for 40 is 8 away, not 6.
        case Type::threshold:
            if (wanted < size - threshold) return minSize - wanted;
            if (wanted > size + threshold) return wanted - maxSize;
            return 0;
    }
    return std::numeric_limits<int>::max();
}

// Inserting into a std::map moves no existing element, so the returned reference stays valid while
// findInTheme() loads the parents.
const IconThemeLookup::Theme& IconThemeLookup::theme(const std::string& name) const {
    if (const auto it = themes_.find(name); it != themes_.end()) return it->second;
    // Inserted before any reading, so a theme without an index is remembered as not existing and
    // the disk is not asked again.
    Theme& theme = themes_[name];
    // The first index.theme of the theme's folders describes it.
    for (const auto& base : iconDirs_) {
        const std::optional<std::string> index =
            readFileFromOutside(base / name / "index.theme", kMaxIndexBytes, "app");
        if (!index) continue;
        theme.exists = true;
        // The index is a file of the Desktop Entry format, read as the applications' entries are.
        auto groups = desktop_entry::readGroups(*index);
        const auto& head = groups["Icon Theme"];
        if (const auto it = head.find("Inherits"); it != head.end()) theme.inherits = commaList(it->second);
        std::vector<std::string> dirs;
        if (const auto it = head.find("Directories"); it != head.end()) dirs = commaList(it->second);
        if (const auto it = head.find("ScaledDirectories"); it != head.end())
            for (const std::string& d : commaList(it->second)) dirs.push_back(d);
        // The base folders that hold a folder of this theme: the others cannot hold its icons.
        std::vector<std::filesystem::path> holders;
        // Every base folder counts, also one without an index of its own, such as a user's folder
        // that only adds icons to an installed theme.
        for (const auto& other : iconDirs_)
            if (isFolder(other / name)) holders.push_back(other / name);
        // The folders two levels deep ("48x48/apps") that each holds, listed rather than asked one by one.
        std::vector<std::set<std::string>> present(holders.size());
        for (size_t h = 0; h < holders.size(); ++h) {
            std::error_code ec;
            auto it = std::filesystem::recursive_directory_iterator(
                holders[h], std::filesystem::directory_options::follow_directory_symlink, ec);
            for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                // Depth 0 is "48x48" and depth 1 is "48x48/apps"; descending further would walk
                // deeper trees for nothing most themes name.
                if (it.depth() >= 1) it.disable_recursion_pending();
                std::error_code kind;
                // The separate error code keeps one unreadable entry from ending the walk, which
                // stops when ec is set.
                if (it->is_directory(kind)) present[h].insert(it->path().lexically_relative(holders[h]).string());
            }
        }
        for (const std::string& d : dirs) {
            const auto g = groups.find(d);
            if (g == groups.end()) continue;
            const auto value = [&](const char* key) {
                const auto it = g->second.find(key);
                return it == g->second.end() ? std::string() : it->second;
            };
            // Icons drawn for a higher pixel density are not the size they name.
            if (number(value("Scale"), 1) != 1) continue;
            Directory dir;
            dir.path = d;
            dir.size = number(value("Size"), 0);
            // A folder whose group gives no usable size cannot be matched or ranked, so it is left
            // out.
            if (!dir.size) continue;
            dir.minSize = number(value("MinSize"), dir.size);
            dir.maxSize = number(value("MaxSize"), dir.size);
            dir.threshold = number(value("Threshold"), 2);
            const std::string type = value("Type");
            dir.type = type == "Fixed"      ? Directory::Type::fixed
                       : type == "Scalable" ? Directory::Type::scalable
                                            : Directory::Type::threshold;
            // Brought to the form the walk stored: "./48x48/apps/" becomes "48x48/apps", without
            // the trailing slash that lexically_normal() keeps.
            std::string key = std::filesystem::path(d).lexically_normal().string();
            if (key.size() > 1 && key.back() == '/') key.pop_back();
            // A key with two or more slashes, such as "a/b/c", lies below the depth that was
            // listed, so only then is the disk asked directly.
            for (size_t h = 0; h < holders.size(); ++h)
                if (present[h].count(key) || (std::count(key.begin(), key.end(), '/') > 1 && isFolder(holders[h] / d)))
                    dir.roots.push_back(holders[h] / d);
            // Folders that exist nowhere are dropped; the rest keep the index's order, which
            // decides between equal matches in lookup().
            if (!dir.roots.empty()) theme.directories.push_back(std::move(dir));
        }
        break;
    }
    return theme;
}

std::optional<std::string> IconThemeLookup::lookup(const std::string& name, int size, const Theme& theme) const {
    // First pass: folders made for this size, in index order, then base folders in order, then
    // extensions. The first file found ends the search.
    for (const Directory& dir : theme.directories) {
        if (!dir.matches(size)) continue;
        for (const auto& root : dir.roots)
            for (const char* ext : kExtensions)
                if (const auto file = root / (name + ext); isFile(file)) return file.string();
    }
    // Second pass: no matching folder had the icon, so the nearest size wins. The comparisons are
    // strict, so a tie keeps the earlier folder: asked for 40, fixed folders of 32 and 48 are both
    // 8 away and the first listed is used.
    std::optional<std::string> closest;
    int best = std::numeric_limits<int>::max();
    for (const Directory& dir : theme.directories) {
        const int distance = dir.distance(size);
        if (distance >= best) continue;
        for (const auto& root : dir.roots)
            for (const char* ext : kExtensions)
                if (const auto file = root / (name + ext); distance < best && isFile(file)) {
                    closest = file.string();
                    best = distance;
                }
    }
    return closest;
}

// Depth first: a parent's own ancestors are searched before the next parent in the list. A theme's
// closest size is taken before any parent is asked, even if a parent has the exact size.
std::optional<std::string> IconThemeLookup::findInTheme(const std::string& name, int size, const std::string& themeName,
                                                        std::vector<std::string>& visited) const {
    // A theme reached twice (a loop of inheritance, or hicolor named as a parent) is looked in once.
    if (std::find(visited.begin(), visited.end(), themeName) != visited.end()) return std::nullopt;
    visited.push_back(themeName);
    const Theme& t = theme(themeName);
    if (!t.exists) return std::nullopt;
    if (auto file = lookup(name, size, t)) return file;
    for (const std::string& parent : t.inherits)
        if (auto file = findInTheme(name, size, parent, visited)) return file;
    return std::nullopt;
}

std::optional<std::string> IconThemeLookup::find(const std::string& name, int size) const {
    if (name.empty()) return std::nullopt;
    // An absolute path is checked on each call and not remembered; the size plays no part.
    if (name.front() == '/') return isFile(name) ? std::optional<std::string>(name) : std::nullopt;
    const auto key = std::make_pair(name, size);
    // The key is the name as given, so "app" and "app.png" are kept as separate answers.
    if (const auto it = found_.find(key); it != found_.end()) return it->second;
    // Some files name the icon with its extension; the theme knows it without.
    std::string bare = name;
    for (const char* ext : kExtensions) {
        const std::string e = ext;
        if (bare.size() > e.size() && bare.compare(bare.size() - e.size(), e.size(), e) == 0)
            bare.resize(bare.size() - e.size());
    }
    std::optional<std::string> file;
    // Shared by both searches below: if the theme already led to hicolor, the second one returns
    // at once.
    std::vector<std::string> visited;
    if (!theme_.empty()) file = findInTheme(bare, size, theme_, visited);
    if (!file) file = findInTheme(bare, size, "hicolor", visited);
    if (!file)
        for (const auto& dir : pixmapDirs_) {
            for (const char* ext : kExtensions)
                if (const auto f = dir / (bare + ext); isFile(f)) {
                    file = f.string();
                    break;
                }
            if (file) break;
        }
    // A miss is stored too, so an icon that does not exist costs one full search per name and
    // size.
    found_[key] = file;
    return file;
}

}  // namespace qv
