#pragma once
// The system's login-item registration of this program (launch at login). On Linux it is the user's XDG
// autostart entry.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv {

enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

class LoginItems {
public:
    virtual ~LoginItems() = default;
    virtual LoginItemStatus status() const = 0;
    // Nothing on success; the failure's localized description otherwise.
    virtual std::optional<std::string> registerItem() = 0;
    virtual std::optional<std::string> unregisterItem() = 0;
};

// "$XDG_CONFIG_HOME/autostart/quorvane.desktop" (or ~/.config/autostart/…), starting `executable` with
// `arguments` (those that chose the desktop the program manages). The entry counts as registered only while
// it starts exactly that: an entry another version or another desktop's start wrote reads as off, so that
// turning it on writes the start of the program as it runs now.
class XdgAutostartLoginItems final : public LoginItems {
public:
    XdgAutostartLoginItems(std::filesystem::path executable, std::filesystem::path autostartDir = defaultDirectory());

    void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    // What the entry says of the program, for the desktop's list of programs started at login: the text
    // under "" and its translations by locale ("de", "pt_BR"). Until told, one English line.
    void setComments(std::map<std::string, std::string> byLocale) { comments_ = std::move(byLocale); }
    // The command line the entry runs: the executable, then the arguments.
    std::vector<std::string> commandLine() const;

    LoginItemStatus status() const override;
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    std::filesystem::path entryPath() const { return dir_ / "quorvane.desktop"; }
    static std::filesystem::path defaultDirectory();

private:
    std::filesystem::path executable_;
    std::vector<std::string> arguments_;
    std::filesystem::path dir_;
    std::map<std::string, std::string> comments_{{"", "Moves, snaps and tiles windows"}};
};

}  // namespace qv
