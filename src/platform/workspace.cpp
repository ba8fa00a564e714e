/*
 * Holds the workspace's shared parts: filtering running applications by identifier, refusing
 * links, and building icons. Both icon methods copy the colour and image path and take the initial
 * through initialOf, from the name or else the identifier.
 */
#include "platform/workspace.h"

#include "platform/log.h"

namespace qv {

std::vector<RunningApplication> Workspace::applications(const std::string& bundleIdentifier) const {
    std::vector<RunningApplication> out;
    for (auto& app : runningApplications())
        if (app.bundleIdentifier == bundleIdentifier) out.push_back(app);
    return out;
}

bool UnavailableUrlOpener::open(const std::string& url) {
    Logger("workspace").notice("This desktop cannot open %{public}s", url);
    return false;
}

}  // namespace qv

namespace qv {

namespace {

// The first character of a UTF-8 text, with ASCII letters in upper case.
std::string initialOf(const std::string& text) {
    if (text.empty()) return {};
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    // The lead byte tells the character's length: 0xC3 starts two bytes, 0xE2 three. A stray
    // continuation byte counts as one.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A character cut off by the end of the text yields its first byte alone.
    if (length > text.size()) length = 1;
    std::string out = text.substr(0, length);
    if (length == 1 && lead >= 'a' && lead <= 'z') out[0] = static_cast<char>(lead - 'a' + 'A');
    return out;
}

}  // namespace

AppIcon RunningApplication::icon() const {
    AppIcon icon;
    icon.color = iconColor;
    icon.imagePath = iconPath;
    if (localizedName && !localizedName->empty()) {
        icon.initial = initialOf(*localizedName);
    } else if (bundleIdentifier) {
        // Without a name, the last part of the identifier names the application best.
        const size_t dot = bundleIdentifier->rfind('.');
        icon.initial = initialOf(dot == std::string::npos ? *bundleIdentifier : bundleIdentifier->substr(dot + 1));
    }
    return icon;
}

AppIcon InstalledApplication::icon() const {
    AppIcon icon;
    icon.color = iconColor;
    icon.imagePath = iconPath;
    // Without a dot, rfind gives npos and adding 1 wraps to 0, so the whole identifier is used;
    // "com.example.notes" gives "N".
    icon.initial = initialOf(name.empty() ? bundleIdentifier.substr(bundleIdentifier.rfind('.') + 1) : name);
    return icon;
}

}  // namespace qv
