#pragma once
// Running applications and the workspace: launch, activate, hide, unhide, terminate, open URLs. The
// workspace posts its notifications (activation, launch, termination, active Space change, sleep, wake,
// session switches) on the workspace centre, an application's with its pid (notice::Application).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// An application's icon: the image file the application carries, or, without one, a tile in the
// application's colour with the initial of its name.
struct AppIcon {
    uint32_t color = 0xFF808080;  // ARGB
    std::string initial;          // one character (UTF-8), upper case where the script has cases; may be empty
    std::optional<std::string> imagePath;
    bool operator==(const AppIcon&) const = default;
};

struct RunningApplication {
    int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool isHidden = false;
    bool isActive = false;
    bool isTerminated = false;
    bool isFinishedLaunching = true;
    uint32_t iconColor = 0xFF808080;  // ARGB: the simulated icon is a coloured tile
    std::optional<std::string> bundlePath;
    std::optional<std::string> iconPath;  // an image file the application shows as its icon

    // The icon as the program shows it.
    AppIcon icon() const;
};

struct OpenConfiguration {
    bool activates = true;
    bool createsNewApplicationInstance = false;
    bool addsToRecentItems = true;
    bool hides = false;
};

// An installed application (what the Applications folder holds).
struct InstalledApplication {
    std::string bundleIdentifier;
    std::string name;
    std::string path;  // e.g. "/Applications/Notes.app"
    uint32_t iconColor = 0xFF808080;
    std::optional<std::string> iconPath = std::nullopt;  // an image file the application carries as its icon

    // The icon of the application's file, as the program shows it.
    AppIcon icon() const;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // In the platform's order.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> application(int32_t pid) const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // The running applications of that identifier; where windows name their applications (below), the
    // processes with a window of it, each named as that window names it.
    virtual std::vector<RunningApplication> applications(const std::string& bundleIdentifier) const;
    // Whether the windows of one process may belong to different applications, each naming its own (an X11
    // process shows windows of several desktop entries: a suite's start window beside its word processor's).
    // Where they do, a window's application is windowApplication's answer, not its process's.
    virtual bool windowsNameTheirApplications() const { return false; }
    // The application the window numbered `windowNumber` of process `pid` belongs to: the process's where
    // windows name none of their own. Nothing when that process shows no such window.
    virtual std::optional<RunningApplication> windowApplication(int32_t pid, uint32_t /*windowNumber*/) const {
        return application(pid);
    }

    // This program's own process.
    virtual int32_t ownPid() const = 0;

    // Each returns whether the request was accepted.
    virtual bool activate(int32_t pid, bool ignoringOtherApps = false) = 0;
    virtual bool hide(int32_t pid) = 0;
    virtual bool unhide(int32_t pid) = 0;
    virtual bool terminate(int32_t pid) = 0;

    using OpenCompletion = std::function<void(std::optional<RunningApplication> app, std::optional<std::string> error)>;
    // Launches (or reopens) the application at `path`; the completion runs later, possibly not on the
    // main queue, with the application or a localized error.
    virtual void openApplication(const std::string& path, const OpenConfiguration& configuration,
                                 OpenCompletion completion) = 0;
    // Where the application with that identifier is installed, if anywhere.
    virtual std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const = 0;
    virtual std::optional<InstalledApplication> installedApplication(const std::string& path) const = 0;
    virtual std::vector<InstalledApplication> installedApplications() const = 0;
    // Whether the user picks an installed application by its name from a list (X11's desktop entries,
    // which are no files a user opens) rather than as a file in a folder (the simulated system's bundles).
    virtual bool picksApplicationsByName() const { return false; }
    // The language of the applications' names, an interface language code ("de", "pt-BR"), for a platform
    // whose applications carry their names in several (X11's desktop entries). Unused elsewhere.
    virtual void setNamesLanguage(const std::string& /*languageCode*/) {}

    // Runs on the main queue once the installed applications changed (one installed, renamed, edited or
    // removed): what installedApplications() and its kin answer may differ from what they answered before.
    // Heard as it happens, so whoever shows applications redraws without looking again and again.
    std::function<void()> onInstalledApplicationsChanged;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const std::string& url) = 0;
};

// A desktop with nothing to open the program's links with (the system settings' pages it names exist on
// the simulated desktop only): every link is refused, and the refusal logged.
class UnavailableUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override;
};

}  // namespace qv
