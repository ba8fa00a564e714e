/*
 * Turns a live tab group into a plain record and carries that record to and from JSON. `capture`
 * reads the group and asks the accessibility layer for the members' identifiers; `to_json` and
 * `from_json` then handle only the record's own values. The three member arrays run in parallel,
 * so one index describes the same window in each of them.
 */
#include "tabgroups/tab_group_record.h"

#include <cmath>
#include <limits>

#include "foundation/json_coding.h"
#include "tabgroups/tab_group.h"

namespace qv {

using namespace json_coding;

TabGroupRecord TabGroupRecord::capture(const TabGroup& group, Accessibility& accessibility) {
    TabGroupRecord r;
    r.id = group.id();
    r.activeIndex = group.activeIndex();
    r.frame = group.frame();
    r.displayID = group.displayID();
    r.barPosition = group.barPosition();
    r.barThickness = group.barThickness();
    // Each pass pushes exactly one entry to each of the three arrays, even when a value is absent:
    // "" for the bundle ID, no value for the identifier. Skipping an entry would shift later
    // members onto the wrong titles.
    for (const TabMemberRef& m : group.members()) {
        r.memberBundleIDs.push_back(m->bundleID().value_or(""));
        r.memberTitles.push_back(m->title());
        std::optional<AXValue> value;
        std::optional<std::string> identifier;
        if (accessibility.copyAttributeValue(m->element(), ax::kIdentifier, value) == ax::kSuccess)
            if (const std::string* s = axValueAs<std::string>(value); s && !s->empty()) identifier = *s;
        r.memberAXIdentifiers.push_back(identifier);
    }
    return r;
}

void to_json(nlohmann::json& j, const TabGroupRecord& r) {
    j = nlohmann::json::object();
    j["id"] = uuidToJson(r.id);
    j["memberBundleIDs"] = r.memberBundleIDs;
    j["memberTitles"] = r.memberTitles;
    nlohmann::json identifiers = nlohmann::json::array();
    // An absent identifier is written as null rather than left out, which keeps its position;
    // `from_json` turns the null back into no value.
    for (const auto& i : r.memberAXIdentifiers) identifiers.push_back(i ? nlohmann::json(*i) : nlohmann::json());
    j["memberAXIdentifiers"] = identifiers;
    j["activeIndex"] = r.activeIndex;
    j["frame"] = rectToJson(r.frame);
    j["displayID"] = r.displayID;
    j["barPosition"] = rawValue(r.barPosition);
    j["barThickness"] = finite(r.barThickness, "barThickness");
}

namespace {

std::vector<std::string> stringArray(const nlohmann::json& v, const char* what) {
    if (!v.is_array()) throw DecodingError(std::string(what) + ": expected an array");
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(asString(e, what));
    return out;
}

int64_t wholeNumber(const nlohmann::json& v, const char* what) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A float passes if it has no fraction: 3.0 gives 3, while 2.5 throws. The limits sit just
        // inside the int64_t range (about 9.22e18), since casting a double beyond that range is
        // undefined.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
    }
    throw DecodingError(std::string(what) + ": expected a whole number");
}

}  // namespace

void from_json(const nlohmann::json& j, TabGroupRecord& r) {
    // Decoding fills a local record that is moved into `r` only at the end, so a throw halfway
    // leaves the caller's record as it was.
    TabGroupRecord out;
    out.id = uuidFromJson(member(j, "id"));
    out.memberBundleIDs = stringArray(member(j, "memberBundleIDs"), "memberBundleIDs");
    out.memberTitles = stringArray(member(j, "memberTitles"), "memberTitles");
    const nlohmann::json& identifiers = member(j, "memberAXIdentifiers");
    if (!identifiers.is_array()) throw DecodingError("memberAXIdentifiers: expected an array");
    for (const auto& e : identifiers)
        out.memberAXIdentifiers.push_back(e.is_null() ? std::nullopt
                                                      : std::optional<std::string>(asString(e, "memberAXIdentifiers")));
    out.activeIndex = wholeNumber(member(j, "activeIndex"), "activeIndex");
    out.frame = rectFromJson(member(j, "frame"));
    out.displayID = asUInt32(member(j, "displayID"), "displayID");
    const std::string position = asString(member(j, "barPosition"), "barPosition");
    const auto bar = tabBarPositionFromRaw(position);
    if (!bar) throw DecodingError("barPosition: unknown value \"" + position + "\"");
    out.barPosition = *bar;
    out.barThickness = asDouble(member(j, "barThickness"), "barThickness");
    r = std::move(out);
}

}  // namespace qv
