#pragma once
// Smaller platform services: cursors, the appearance and accessibility display options, the program's
// own application object, crash reporting, updates, alerts and file panels.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class CursorKind {
    arrow,
    closedHand,
    openHand,
    pointingHand,
    crosshair,
    resizeLeftRight,
    resizeUpDown,
    resizeNorthWestSouthEast,
    resizeNorthEastSouthWest,
};

class Cursors {
public:
    virtual ~Cursors() = default;
    virtual void set(CursorKind kind) = 0;
    virtual void push(CursorKind kind) = 0;
    virtual void pop() = 0;
    virtual CursorKind current() const = 0;
    // Whether the diagonal frame-resize cursors exist on this system.
    virtual bool diagonalResizeAvailable() const { return true; }
};

enum class AppearanceName { system, aqua, darkAqua };

class Appearance {
public:
    virtual ~Appearance() = default;
    virtual bool systemIsDark() const = 0;
    // The program-wide appearance override applied to its windows; system follows the system.
    virtual void setApplicationAppearance(AppearanceName name) = 0;
    virtual AppearanceName applicationAppearance() const = 0;
    virtual bool reduceMotion() const { return false; }
    virtual bool reduceTransparency() const { return false; }
    virtual bool increasedContrast() const { return false; }
    // The system's major version (14, 15, 26…), for the variants that depend on it.
    virtual int osMajorVersion() const { return 15; }
};

// What every host's appearance keeps the same way: the program's override and the display options the
// system reports, and the override's effect on the program's windows. A host answers the system's own
// appearance and hears of each setting of the override.
class AppearanceState : public Appearance {
public:
    void setApplicationAppearance(AppearanceName name) final;
    AppearanceName applicationAppearance() const final { return appAppearance_; }
    bool reduceMotion() const final { return reduceMotion_; }
    bool reduceTransparency() const final { return reduceTransparency_; }
    bool increasedContrast() const final { return increasedContrast_; }
    int osMajorVersion() const final { return osMajor_; }

    void setReduceMotion(bool on) { reduceMotion_ = on; }
    void setReduceTransparency(bool on) { reduceTransparency_ = on; }
    void setIncreasedContrast(bool on) { increasedContrast_ = on; }
    void setOsMajorVersion(int version) { osMajor_ = version; }
    // Whether the program's windows look dark now: the override, or else the system.
    bool effectiveIsDark() const;

protected:
    // Told after each setting of the override, repeats included.
    virtual void applicationAppearanceSet() {}

private:
    AppearanceName appAppearance_ = AppearanceName::system;
    bool reduceMotion_ = false;
    bool reduceTransparency_ = false;
    bool increasedContrast_ = false;
    int osMajor_ = 15;
};

// The program's own application object.
class Application {
public:
    virtual ~Application() = default;
    virtual void setActivationPolicy(int policy) = 0;  // ActivationPolicy values
    virtual int activationPolicy() const = 0;
    virtual void activate(bool ignoringOtherApps) = 0;
    virtual bool isActive() const = 0;
    virtual void terminate() = 0;

    // The program's key window, the one of its windows that takes the keyboard (a window number, 0 for
    // none). Another window becoming key, or the program losing activation, takes the keyboard from it,
    // posted as notifications::kWindowDidResignKey with the window number as the object. Without key
    // windows (the base) keys never go to the program's windows.
    virtual void makeKeyWindow(uint32_t /*windowNumber*/) {}
    virtual uint32_t keyWindow() const { return 0; }
};

struct CrashEvent {
    std::string message;
    std::string level;
    std::vector<std::pair<std::string, std::string>> tags;
};

struct CrashReporterOptions {
    std::string endpoint;
    bool debug = false;
    bool sendDefaultPii = false;
    bool enableAutoSessionTracking = false;
    // Runs before each event is stored; returning false drops it.
    std::function<bool(CrashEvent&)> beforeSend;
};

// Reports go to a local folder; nothing leaves the machine.
class CrashReporter {
public:
    virtual ~CrashReporter() = default;
    virtual void start(const CrashReporterOptions& options) = 0;
    virtual void close() = 0;
    virtual bool isEnabled() const = 0;
    virtual void captureMessage(const std::string& message) = 0;
};

class Updater {
public:
    virtual ~Updater() = default;
    // Creates and starts the updater; false with a reason when it cannot.
    virtual bool start(std::string& error) = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // Seconds since 2001-01-01 of the last check, if any.
    virtual std::optional<double> lastUpdateCheckDate() const = 0;
    // Called on the main queue when a check ends, with the error text when it failed.
    std::function<void(std::optional<std::string> error)> onCheckFinished;
    // The updater's own texts (its alerts) in the interface language: key and English in, text out.
    std::function<std::string(std::string_view key, std::string_view english)> localize;
};

enum class AlertStyle { informational, warning, critical };
struct AlertSpec {
    AlertStyle style = AlertStyle::warning;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // the first is the default
    // The button Escape takes; none: Escape does nothing.
    std::optional<size_t> cancelButton = std::nullopt;
};
// Alert answers are 1000 + the index of the button pressed.
inline constexpr int kAlertFirstButtonReturn = 1000;

struct FilePanelSpec {
    std::string title;
    std::vector<std::string> allowedExtensions;  // e.g. {"json"}
    std::string filterName;           // what the filter of those extensions is called; none: the first, upper case
    std::string proposedName;         // save panels
    std::filesystem::path directory;  // open panels start here
    bool canCreateDirectories = true;
    bool canChooseDirectories = false;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual int runAlert(const AlertSpec& alert) = 0;
    virtual std::optional<std::filesystem::path> runSavePanel(const FilePanelSpec& spec) = 0;
    virtual std::optional<std::filesystem::path> runOpenPanel(const FilePanelSpec& spec) = 0;
};

}  // namespace qv
