#include "platform/login_items.h"
#include "platform/xdg.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qv {

XdgAutostartLoginItems::XdgAutostartLoginItems(std::filesystem::path executable, std::filesystem::path autostartDir)
    : executable_(std::move(executable)), dir_(std::move(autostartDir)) {}

std::filesystem::path XdgAutostartLoginItems::defaultDirectory() {
    return xdgBaseDirectory("XDG_CONFIG_HOME", ".config") / "autostart";
}

namespace {
// The Exec value of a desktop entry. The argument is quoted, and inside quotes `"`, `` ` ``, `$` and `\`
// take a backslash; the file's string escapes are undone before that quoting is read, so each of those
// backslashes is written doubled (a literal backslash becomes four). `%` starts a field code unless
// doubled, and line breaks would end the entry, so they are written as string escapes.
std::string quoteExec(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        switch (c) {
            case '"': case '`': case '$': out += "\\\\"; out += c; break;
            case '\\': out += "\\\\\\\\"; break;
            case '%': out += "%%"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}
}  // namespace

LoginItemStatus XdgAutostartLoginItems::status() const {
    // Only a regular file is an entry: a folder of that name opens as a stream on this platform.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(entryPath(), ec)) return LoginItemStatus::notRegistered;
    std::ifstream in(entryPath());
    if (!in) return LoginItemStatus::notRegistered;
    std::string line;
    bool hidden = false;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") hidden = true;
    }
    return hidden ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

std::optional<std::string> XdgAutostartLoginItems::registerItem() {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return "The autostart folder could not be created: " + ec.message();
    const auto tmp = entryPath().string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=Quorvane\n"
            << "Comment=Window management from the menu bar\n"
            << "Exec=" << quoteExec(executable_.string()) << "\n"
            << "Terminal=false\n"
            << "X-GNOME-Autostart-enabled=true\n";
        if (!out.good()) {
            std::filesystem::remove(tmp, ec);
            return "The autostart entry could not be written.";
        }
    }
    std::filesystem::rename(tmp, entryPath(), ec);
    if (ec) {
        // Read the reason before the clean-up reuses the error code.
        const std::string reason = ec.message();
        std::filesystem::remove(tmp, ec);
        return "The autostart entry could not be written: " + reason;
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostartLoginItems::unregisterItem() {
    std::error_code ec;
    if (!std::filesystem::exists(entryPath(), ec)) return "Operation not permitted: the item is not registered.";
    std::filesystem::remove(entryPath(), ec);
    if (ec) return "The autostart entry could not be removed: " + ec.message();
    return std::nullopt;
}

}  // namespace qv
