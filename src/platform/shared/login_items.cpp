/*
 * Switches launch at login on and off through one desktop entry file in the autostart folder. The
 * file is the only record of the state: registerItem() writes it, unregisterItem() deletes it and
 * status() reads it afresh each time. Writing and checking both use commandLine(), so the
 * arguments must be set before either, and changing them later makes an existing entry read as not
 * registered.
 */
#include "platform/shared/login_items.h"

#include <fstream>
#include <system_error>

#include "platform/shared/desktop_entry.h"
#include "platform/shared/files.h"
#include "platform/shared/xdg.h"

namespace qv {

XdgAutostartLoginItems::XdgAutostartLoginItems(std::filesystem::path executable, std::filesystem::path autostartDir)
    : executable_(std::move(executable)), dir_(std::move(autostartDir)) {}

// Empty when no configuration folder is known; the other methods test for that before touching the
// disk.
std::filesystem::path XdgAutostartLoginItems::defaultDirectory() {
    const auto config = xdgBaseDirectory("XDG_CONFIG_HOME", ".config");
    return config ? *config / "autostart" : std::filesystem::path();
}

namespace {
// An autostart entry is a few hundred bytes; anything far larger is not one the program wrote.
constexpr std::uintmax_t kMaxEntryBytes = 64 * 1024;
}  // namespace

std::vector<std::string> XdgAutostartLoginItems::commandLine() const {
    std::vector<std::string> line{executable_.string()};
    line.insert(line.end(), arguments_.begin(), arguments_.end());
    return line;
}

LoginItemStatus XdgAutostartLoginItems::status() const {
    if (dir_.empty()) return LoginItemStatus::notRegistered;
    // Read without waiting: a pipe or a device in the entry's place is no entry.
    const std::optional<std::string> text = readFileFromOutside(entryPath(), kMaxEntryBytes, "app");
    if (!text) return LoginItemStatus::notRegistered;
    const auto keys = desktop_entry::readMainGroup(*text);
    const auto value = [&keys](const char* key) {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    // A missing key reads as an empty string, so an entry must state its Type, while leaving out
    // the other two keys keeps it on.
    if (value("Type") != "Application" || value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false")
        return LoginItemStatus::notRegistered;
    // The split words must equal the command line one for one: an extra, missing or reordered
    // argument reads as not registered.
    const auto exec = desktop_entry::splitExecValue(value("Exec"));
    return exec && *exec == commandLine() ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

std::optional<std::string> XdgAutostartLoginItems::registerItem() {
    if (dir_.empty()) return std::string("There is no private folder to keep the autostart entry in.");
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return "The autostart folder could not be created: " + ec.message();
    // Written beside the entry and then renamed over it, so a session reading the folder finds the
    // old entry or the new one, not a half-written file. Being in the same folder keeps the rename
    // within one file system.
    const auto tmp = entryPath().string() + ".tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=Quorvane\n"
            << "Comment=" << desktop_entry::escapeValue(comments_.count("") ? comments_.at("") : std::string()) << "\n";
        // The text under "" was written above as the plain Comment; "de" becomes Comment[de].
        for (const auto& [locale, comment] : comments_)
            if (!locale.empty()) out << "Comment[" << locale << "]=" << desktop_entry::escapeValue(comment) << "\n";
        out << "Exec=" << desktop_entry::escapeValue(desktop_entry::execValue(commandLine())) << "\n"
            << "Icon=preferences-system-windows\n"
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

// Looks only at whether the file exists, so it also removes an entry that status() reports as not
// registered because it starts something else. With no file at all the call fails.
std::optional<std::string> XdgAutostartLoginItems::unregisterItem() {
    std::error_code ec;
    if (dir_.empty() || !std::filesystem::exists(entryPath(), ec))
        return "Operation not permitted: the item is not registered.";
    std::filesystem::remove(entryPath(), ec);
    if (ec) return "The autostart entry could not be removed: " + ec.message();
    return std::nullopt;
}

}  // namespace qv
