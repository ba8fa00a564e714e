/*
 * Answers the bundle's info values and shipped languages from a resources folder, and the user's
 * languages from environment variables. Both locale sources pass through languageCode, so LANGUAGE
 * entries and LC_* or LANG values come out in one spelling. The variables are read afresh on each
 * call.
 */
#include "platform/shared/bundle.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/product.h"

namespace qv {

DirectoryBundle::DirectoryBundle(std::filesystem::path resources, std::string identifier, std::string version,
                                 std::string build)
    : resources_(std::move(resources)), identifier_(std::move(identifier)), version_(std::move(version)),
      build_(std::move(build)) {}

std::optional<std::string> DirectoryBundle::infoString(const std::string& key) const {
    if (key == "CFBundleShortVersionString") return version_;
    if (key == "CFBundleVersion") return build_;
    if (key == "CFBundleIdentifier") return identifier_;
    if (key == "CFBundleName" || key == "CFBundleDisplayName") return std::string(product::kName);
    return std::nullopt;
}

std::vector<std::string> DirectoryBundle::localizations() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a missing strings folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(resources_ / "strings", ec)) {
        if (entry.path().extension() == ".json") out.push_back(entry.path().stem().string());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
std::string languageCode(std::string value) {
    // The cut comes before the comparison below, so "C.UTF-8" also ends up as "en", and
    // "sr_RS@latin" becomes "sr-RS".
    if (auto dot = value.find_first_of(".@"); dot != std::string::npos) value.resize(dot);
    std::replace(value.begin(), value.end(), '_', '-');
    if (value == "C" || value == "POSIX") return "en";
    return value;
}
}  // namespace

std::vector<std::string> EnvironmentSystemLanguages::globalPreferredLanguages() const {
    std::vector<std::string> out;
    if (const char* language = std::getenv("LANGUAGE"); language && *language) {
        std::string list = language;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            // Empty entries are skipped: "de::fr" gives de and fr.
            if (end > start) out.push_back(languageCode(list.substr(start, end - start)));
            start = end + 1;
        }
    }
    return out;
}

std::vector<std::string> EnvironmentSystemLanguages::preferredLanguages() const {
    auto out = globalPreferredLanguages();
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var); v && *v) {
            out.push_back(languageCode(v));
            // Only the first variable that is set and not empty counts. It follows the LANGUAGE
            // entries without a check for repeats.
            break;
        }
    }
    if (out.empty()) out.push_back("en");
    return out;
}

}  // namespace qv
