#pragma once
// The program's own bundle (identifier, version strings, resources, localizations) and the system's
// language preferences.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class Bundle {
public:
    virtual ~Bundle() = default;
    // The bundle identifier, when the bundle has one.
    virtual std::optional<std::string> identifier() const = 0;
    // An info-dictionary string value ("CFBundleShortVersionString", "CFBundleVersion", …).
    virtual std::optional<std::string> infoString(const std::string& key) const = 0;
    // The folder holding the program's resources (string tables, images, media).
    virtual std::filesystem::path resourcesDirectory() const = 0;
    // The localization codes the bundle ships, "Base" included when present.
    virtual std::vector<std::string> localizations() const = 0;
};

class SystemLanguages {
public:
    virtual ~SystemLanguages() = default;
    // The user's preferred languages from the global domain ("AppleLanguages"), most preferred first;
    // empty when unset.
    virtual std::vector<std::string> globalPreferredLanguages() const = 0;
    // The system's fallback list of preferred languages.
    virtual std::vector<std::string> preferredLanguages() const = 0;
};

// A bundle read from a resources folder: one "<code>.json" string table per language under
// "strings/", and fixed info values.
class DirectoryBundle final : public Bundle {
public:
    DirectoryBundle(std::filesystem::path resources, std::string identifier, std::string version,
                    std::string build = "1");
    std::optional<std::string> identifier() const override { return identifier_; }
    std::optional<std::string> infoString(const std::string& key) const override;
    std::filesystem::path resourcesDirectory() const override { return resources_; }
    std::vector<std::string> localizations() const override;

private:
    std::filesystem::path resources_;
    std::string identifier_, version_, build_;
};

// LANGUAGE (colon separated), then LC_ALL / LC_MESSAGES / LANG, turned into language codes
// ("de_DE.UTF-8" → "de-DE").
class EnvironmentSystemLanguages final : public SystemLanguages {
public:
    std::vector<std::string> globalPreferredLanguages() const override;
    std::vector<std::string> preferredLanguages() const override;
};

}  // namespace qv
