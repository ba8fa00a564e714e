#pragma once
// The excluded applications section: the applications the program leaves alone, by bundle identifier,
// with their names and icons; one removed with a click, one added from the running applications or from
// the Applications folder.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/panel_view.h"
#include "platform/workspace.h"
#include "sections/section_services.h"

namespace qv::sections {

struct ExcludedAppInfo {
    std::string name;
    std::optional<AppIcon> icon;
};

// What a row shows for an identifier: the running application's name and icon, else the installed one's
// display name and icon, else the identifier itself without an icon. Where applications are picked by
// name, an installed one shows that name, and one no longer installed the name it had when it was picked
// (remembered in `defaults`, when given).
ExcludedAppInfo excludedAppInfo(const Workspace& workspace, const std::string& bundleID,
                                const UserDefaults* defaults = nullptr);
// A file's display name as an application's name: only a trailing ".app" goes ("My.app Builder.app" is
// "My.app Builder").
std::string applicationDisplayName(const std::string& path);

struct RunningAppEntry {
    std::string id;
    std::string name;
    AppIcon icon;
};
// The ordinary applications running now that are not excluded and are not this program, each once, by name.
std::vector<RunningAppEntry> runningAppEntries(const SectionServices& services);
// The installed applications that are not excluded and are not this program, each once, by name.
std::vector<RunningAppEntry> installedAppEntries(const SectionServices& services);

// Appends an identifier unless the list holds it already.
void appendExcludedBundleID(AppSettings& settings, const std::string& bundleID);
// Removes every occurrence.
void removeExcludedBundleID(AppSettings& settings, const std::string& bundleID);
// Excludes an application picked by its name, which its row shows should it be uninstalled later.
void excludePickedApplication(const SectionServices& services, const std::string& bundleID, const std::string& name);
// The open panel on the Applications folder, its filter named in the interface language; silent on every
// failure. Where the workspace picks applications by name, the section lists them instead.
void chooseExcludedApplication(const SectionServices& services);

std::unique_ptr<panel::SectionBody> makeExcludedAppsSection(const SectionServices& services);

}  // namespace qv::sections
