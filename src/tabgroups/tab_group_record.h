#pragma once
// The stored form of a tab group, kept inside each workspace and the settings backup. Windows are found
// again by application, title and accessibility identifier; the record keeps no window identity.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "foundation/uuid.h"
#include "foundation/tab_bar_types.h"

namespace qv {

class TabGroup;

struct TabGroupRecord {
    Uuid id;
    std::vector<std::string> memberBundleIDs;  // "" for a member without one
    std::vector<std::string> memberTitles;
    std::vector<std::optional<std::string>> memberAXIdentifiers;
    int64_t activeIndex = 0;
    Rect frame;
    uint32_t displayID = 0;
    TabBarPosition barPosition = TabBarPosition::top;
    double barThickness = 28;

    bool operator==(const TabGroupRecord&) const = default;

    // A record of a live group; the identifiers are read from the member windows ("AXIdentifier": a
    // non-empty string, else none).
    static TabGroupRecord capture(const TabGroup& group, Accessibility& accessibility);
};

// Every key is required; decoding throws json_coding::DecodingError on the first missing, null, mistyped
// or out-of-range one. Nothing is repaired (arrays of unequal length stand as they are).
void to_json(nlohmann::json& j, const TabGroupRecord& record);
void from_json(const nlohmann::json& j, TabGroupRecord& record);

}  // namespace qv
