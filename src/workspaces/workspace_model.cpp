/*
 * Converts workspaces and their parts to and from JSON, and supplies the stored names, display
 * names, hashes and finiteness checks that go with them. Each type has its own pair of functions,
 * and those for a whole workspace are assembled from the smaller ones. Enumerations are stored as
 * text, and choices with a payload as an object holding one case key. Decoding throws on unknown
 * names or wrongly shaped containers instead of substituting defaults. Dates follow the DateCoding
 * passed in, so reading must use the same one as writing.
 */
#include "workspaces/workspace_model.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/run_loop.h"
#include "foundation/json_coding.h"
#include "settings/localization.h"

namespace qv::workspaces {

using nlohmann::json;
using namespace json_coding;

namespace {

// Searches by comparing with rawValue, so the encoder's names serve decoding as well and no second
// table can drift from them. The match is exact, including case.
template <typename E, size_t N>
std::optional<E> fromRaw(const std::array<E, N>& all, std::string_view raw) {
    for (E e : all)
        if (raw == rawValue(e)) return e;
    return std::nullopt;
}

// Throws on an unknown name, so a misspelt or newer value stops the decoding rather than turning
// into some default.
template <typename E, size_t N>
E decodeRaw(const json& value, const std::array<E, N>& all, const char* what) {
    const std::string text = asString(value, what);
    if (auto e = fromRaw(all, text)) return *e;
    throw DecodingError(std::string("Cannot initialize ") + what + " from invalid String value " + text);
}

// An enumerator added to either type must be listed here too; otherwise its name could be written
// but decodeRaw would reject it on reading.
constexpr std::array<GapKind, 2> kAllGapKinds = {GapKind::inner, GapKind::outer};
constexpr std::array<SecondaryPosition, 4> kAllSecondaryPositions = {
    SecondaryPosition::left, SecondaryPosition::right, SecondaryPosition::above, SecondaryPosition::below};

// A whole number that fits a signed 64-bit field.
int64_t asInt64(const json& value, const char* what) {
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(v);
    } else if (value.is_number_float()) {
        const double v = value.get<double>();
        // A float is accepted only when whole: 2.0 gives 2 and 2.5 throws. The upper bound is
        // exclusive because 2^63 is exactly representable as a double but is one more than the
        // largest int64_t, and converting it would be undefined. The lower bound, -2^63, does fit.
        if (std::isfinite(v) && std::floor(v) == v && v >= -9223372036854775808.0 && v < 9223372036854775808.0)
            return static_cast<int64_t>(v);
    }
    throw DecodingError(std::string("Expected a 64-bit integer for \"") + what + "\".");
}

// The check matters because nlohmann also lets other values be iterated: an object would yield its
// member values and a number itself. The result refers into `object`, which must outlive its use.
const json& arrayMember(const json& object, const char* key) {
    const json& v = member(object, key);
    if (!v.is_array()) throw DecodingError(std::string("Expected an array for \"") + key + "\".");
    return v;
}

// Written as a bare pair, width first: 1440 by 900 becomes [1440.0, 900.0]. sizeFromJson relies on
// that order.
json sizeToJson(const Size& s, const char* what) {
    return json::array({finite(s.width, what), finite(s.height, what)});
}

// Exactly two numbers are required, and whole numbers are converted to double. The length is
// tested before the elements are touched.
Size sizeFromJson(const json& v, const char* what) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw DecodingError(std::string("Expected a size [width, height] for \"") + what + "\".");
    return Size{v[0].get<double>(), v[1].get<double>()};
}

std::optional<std::string> optionalString(const json& object, const char* key) {
    if (!hasValue(object, key)) return std::nullopt;
    return asString(object.at(key), key);
}

// The one case key of a payload enumeration among `cases`; other keys are ignored.
std::string payloadCase(const json& j, std::initializer_list<const char*> cases, const char* what) {
    if (!j.is_object()) throw DecodingError(std::string("Expected an object for ") + what + ".");
    std::string found;
    // Counts the known cases present: {"fixed":{},"note":1} gives one and passes, while
    // {"gap":{},"fixed":{}} gives two and {} gives none, and both throw.
    int count = 0;
    for (const char* c : cases)
        if (j.contains(c)) {
            found = c;
            ++count;
        }
    if (count != 1) throw DecodingError("Invalid number of keys found, expected one.");
    // `found` is known to be present by now. Its value must be an object because callers look up
    // payload members in it.
    if (!j.at(found).is_object()) throw DecodingError(std::string("Expected an object under \"") + found + "\".");
    return found;
}

// Yields text for ISO 8601 and a plain number otherwise. The finiteness check comes first so that
// it covers both forms.
json dateToJson(double seconds, DateCoding coding, const char* what) {
    finite(seconds, what);
    if (coding == DateCoding::iso8601) return isoDateText(seconds);
    return seconds;
}

// The form is not detected from the value: the caller's coding alone decides whether text or a
// number is expected.
double dateFromJson(const json& v, DateCoding coding, const char* what) {
    if (coding == DateCoding::iso8601) return isoDateFromText(asString(v, what));
    return asDouble(v, what);
}

// The seed is shifted and mixed back in, so the order of the calls matters: hashing width then
// height differs in its steps from height then width.
void hashCombine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

// 0.0 and -0.0 compare equal and so must hash alike; `d == 0` holds for both and replaces them
// with the same zero.
size_t hashDouble(double d) { return std::hash<double>{}(d == 0 ? 0.0 : d); }

}  // namespace

// ------------------------------------------------------------------------------------- enums

const char* rawValue(WorkspaceRestoreMode mode) {
    // This text is both the stored JSON value and the end of the localisation key, so changing it
    // would affect saved workspaces as well as translations.
    return mode == WorkspaceRestoreMode::appsOnly ? "appsOnly" : "appsAndLayout";
}
std::string displayName(WorkspaceRestoreMode mode) {
    // For appsOnly the key is "workspaceRestoreMode.appsOnly"; the English text is passed along
    // with it.
    return localized(std::string("workspaceRestoreMode.") + rawValue(mode),
                     mode == WorkspaceRestoreMode::appsOnly ? "Just open apps" : "Apply layout");
}

const char* rawValue(WorkspaceHoverPreviewMode mode) {
    return mode == WorkspaceHoverPreviewMode::enabled ? "enabled" : "disabled";
}
std::string displayName(WorkspaceHoverPreviewMode mode) {
    return localized(std::string("hoverPreview.") + rawValue(mode),
                     mode == WorkspaceHoverPreviewMode::enabled ? "On" : "Off");
}

const char* rawValue(AdaptationMode mode) {
    // Without a default label, compilers that check switches can warn when a new enumerator is not
    // handled. The return after the switch covers values outside the enumeration.
    switch (mode) {
        case AdaptationMode::smart: return "smart";
        case AdaptationMode::partialRestore: return "partialRestore";
        case AdaptationMode::fallbackChain: return "fallbackChain";
    }
    return "smart";
}
// Gives an empty optional for unknown text, unlike decodeRaw, and so leaves the choice of what to
// do to the caller.
std::optional<AdaptationMode> adaptationModeFromRaw(std::string_view raw) { return fromRaw(kAllAdaptationModes, raw); }
std::string displayName(AdaptationMode mode) {
    const char* english = mode == AdaptationMode::smart            ? "Smart"
                          : mode == AdaptationMode::partialRestore ? "Partial restore"
                                                                   : "Fallback chain";
    return localized(std::string("adaptationMode.") + rawValue(mode), english);
}

const char* rawValue(GapKind kind) { return kind == GapKind::inner ? "inner" : "outer"; }

const char* rawValue(SecondaryPosition position) {
    switch (position) {
        case SecondaryPosition::left: return "left";
        case SecondaryPosition::right: return "right";
        case SecondaryPosition::above: return "above";
        case SecondaryPosition::below: return "below";
    }
    // Reached only for a value that is none of the four enumerators.
    return "right";
}

// ------------------------------------------------------------------------------------- hashing

size_t DisplayRole::hash() const {
    // Position and index enter the hash only for a secondary display. They carry no meaning for a
    // primary one, whose JSON leaves them out as well.
    size_t seed = std::hash<bool>{}(isPrimary);
    if (!isPrimary) {
        hashCombine(seed, std::hash<std::string_view>{}(rawValue(position)));
        hashCombine(seed, std::hash<int64_t>{}(index));
    }
    return seed;
}

// Starts from the role's hash and adds both lengths through hashDouble, so a zero length gives the
// same hash whatever its sign.
size_t DisplayDescriptor::hash() const {
    size_t seed = role.hash();
    hashCombine(seed, hashDouble(size.width));
    hashCombine(seed, hashDouble(size.height));
    return seed;
}

// Counts distinct bundles, not windows: windows of bundles a, a and b give 2. The set is rebuilt
// on every call.
size_t Workspace::appCount() const {
    std::set<std::string> ids;
    for (const auto& w : windows) ids.insert(w.bundleID);
    return ids.size();
}

// ------------------------------------------------------------------------------------- coding

json toJson(const GapAnchor& anchor) {
    // Tested first because a fixed anchor has no gap to dereference below. It is written as
    // {"fixed":{}}, an inner gap as {"gap":{"kind":"inner"}}.
    if (anchor.isFixed()) return json{{"fixed", json::object()}};
    return json{{"gap", json{{"kind", rawValue(*anchor.gap)}}}};
}

GapAnchor gapAnchorFromJson(const json& j) {
    const std::string c = payloadCase(j, {"gap", "fixed"}, "GapAnchor");
    if (c == "fixed") return GapAnchor::fixed();
    return GapAnchor::gapOf(decodeRaw(member(j.at(c), "kind"), kAllGapKinds, "GapKind"));
}

json toJson(const DisplayRole& role) {
    // A primary display is {"primary":{}}; a secondary one carries its details, as in
    // {"secondary":{"position":"right","index":1}}.
    if (role.isPrimary) return json{{"primary", json::object()}};
    return json{{"secondary", json{{"position", rawValue(role.position)}, {"index", role.index}}}};
}

DisplayRole displayRoleFromJson(const json& j) {
    const std::string c = payloadCase(j, {"primary", "secondary"}, "DisplayRole");
    if (c == "primary") return DisplayRole::primary();
    const json& payload = j.at(c);
    const SecondaryPosition position =
        decodeRaw(member(payload, "position"), kAllSecondaryPositions, "SecondaryPosition");
    return DisplayRole::secondary(position, asInt64(member(payload, "index"), "index"));
}

// The keys must stay the same as those in relativeFrameFromJson. Every number passes through
// finite, since JSON has no way to write NaN or infinity.
json toJson(const RelativeFrame& f) {
    return json{{"x", finite(f.x, "x")},
                {"y", finite(f.y, "y")},
                {"width", finite(f.width, "width")},
                {"height", finite(f.height, "height")},
                {"leftAnchor", toJson(f.leftAnchor)},
                {"rightAnchor", toJson(f.rightAnchor)},
                {"topAnchor", toJson(f.topAnchor)},
                {"bottomAnchor", toJson(f.bottomAnchor)}};
}

RelativeFrame relativeFrameFromJson(const json& j) {
    RelativeFrame f;
    f.x = asDouble(member(j, "x"), "x");
    f.y = asDouble(member(j, "y"), "y");
    f.width = asDouble(member(j, "width"), "width");
    f.height = asDouble(member(j, "height"), "height");
    f.leftAnchor = gapAnchorFromJson(member(j, "leftAnchor"));
    f.rightAnchor = gapAnchorFromJson(member(j, "rightAnchor"));
    f.topAnchor = gapAnchorFromJson(member(j, "topAnchor"));
    f.bottomAnchor = gapAnchorFromJson(member(j, "bottomAnchor"));
    return f;
}

json toJson(const TopologyFingerprint& t) {
    json displays = json::array();
    // Displays keep their order in the list, and topologyFromJson reads them back in that order.
    for (const auto& d : t.displays)
        displays.push_back(json{{"role", toJson(d.role)}, {"size", sizeToJson(d.size, "size")}});
    return json{{"displays", std::move(displays)}};
}

TopologyFingerprint topologyFromJson(const json& j) {
    TopologyFingerprint t;
    for (const json& d : arrayMember(j, "displays"))
        t.displays.push_back({displayRoleFromJson(member(d, "role")), sizeFromJson(member(d, "size"), "size")});
    return t;
}

json toJson(const WorkspaceWindowRecord& r) {
    json j{{"bundleID", r.bundleID},
           {"relativeFrame", toJson(r.relativeFrame)},
           {"displayRole", toJson(r.displayRole)},
           {"displayLogicalSize", sizeToJson(r.displayLogicalSize, "displayLogicalSize")}};
    // Absent optionals leave their key out rather than writing null, and windowRecordFromJson
    // takes a missing key as absent again.
    if (r.axIdentifier) j["axIdentifier"] = *r.axIdentifier;
    if (r.windowTitle) j["windowTitle"] = *r.windowTitle;
    if (r.tabGroupID) j["tabGroupID"] = uuidToJson(*r.tabGroupID);
    return j;
}

WorkspaceWindowRecord windowRecordFromJson(const json& j) {
    WorkspaceWindowRecord r;
    r.bundleID = asString(member(j, "bundleID"), "bundleID");
    r.relativeFrame = relativeFrameFromJson(member(j, "relativeFrame"));
    r.displayRole = displayRoleFromJson(member(j, "displayRole"));
    r.displayLogicalSize = sizeFromJson(member(j, "displayLogicalSize"), "displayLogicalSize");
    r.axIdentifier = optionalString(j, "axIdentifier");
    r.windowTitle = optionalString(j, "windowTitle");
    if (hasValue(j, "tabGroupID")) r.tabGroupID = uuidFromJson(j.at("tabGroupID"));
    return r;
}

json toJson(const Workspace& w, DateCoding dates) {
    json fallback = json::array();
    for (const auto& id : w.fallbackWorkspaceIDs) fallback.push_back(uuidToJson(id));
    json windows = json::array();
    for (const auto& r : w.windows) windows.push_back(toJson(r));
    json groups = json::array();
    for (const auto& g : w.tabGroups) {
        // Tab groups are encoded by their own conversion, not by the functions here, so their
        // numbers are checked beforehand. The nlohmann library would otherwise write a non-finite
        // number as null, and the value would be lost without an error.
        if (!isFinite(g)) throw EncodingError("Unable to encode a non-finite number of a tab group in JSON.");
        groups.push_back(json(g));
    }
    json j{{"id", uuidToJson(w.id)},
           {"name", w.name},
           {"restoreMode", rawValue(w.restoreMode)},
           {"hoverPreviewMode", rawValue(w.hoverPreviewMode)},
           {"otherWindowsBehavior", rawValue(w.otherWindowsBehavior)},
           {"adaptationMode", rawValue(w.adaptationMode)},
           {"fallbackWorkspaceIDs", std::move(fallback)},
           {"windows", std::move(windows)},
           {"capturedTopology", toJson(w.capturedTopology)},
           {"tabGroups", std::move(groups)},
           {"createdAt", dateToJson(w.createdAt, dates, "createdAt")},
           {"updatedAt", dateToJson(w.updatedAt, dates, "updatedAt")}};
    if (w.hotkey) j["hotkey"] = *w.hotkey;
    return j;
}

// Fills a local object, so a throw at any point leaves the caller without a half-read workspace.
// Only the hotkey is optional at this level; the other members are requested unconditionally.
Workspace workspaceFromJson(const json& j, DateCoding dates) {
    Workspace w;
    w.id = uuidFromJson(member(j, "id"));
    w.name = asString(member(j, "name"), "name");
    if (hasValue(j, "hotkey")) w.hotkey = j.at("hotkey").get<KeyCombo>();
    w.restoreMode = decodeRaw(member(j, "restoreMode"), kAllWorkspaceRestoreModes, "WorkspaceRestoreMode");
    w.hoverPreviewMode =
        decodeRaw(member(j, "hoverPreviewMode"), kAllWorkspaceHoverPreviewModes, "WorkspaceHoverPreviewMode");
    // The behaviour, the hotkey and the tab groups are read with get, through conversions
    // belonging to their own types, rather than with decodeRaw.
    w.otherWindowsBehavior = member(j, "otherWindowsBehavior").get<OtherWindowsBehavior>();
    w.adaptationMode = decodeRaw(member(j, "adaptationMode"), kAllAdaptationModes, "AdaptationMode");
    for (const json& id : arrayMember(j, "fallbackWorkspaceIDs")) w.fallbackWorkspaceIDs.push_back(uuidFromJson(id));
    for (const json& r : arrayMember(j, "windows")) w.windows.push_back(windowRecordFromJson(r));
    w.capturedTopology = topologyFromJson(member(j, "capturedTopology"));
    for (const json& g : arrayMember(j, "tabGroups")) w.tabGroups.push_back(g.get<TabGroupRecord>());
    w.createdAt = dateFromJson(member(j, "createdAt"), dates, "createdAt");
    w.updatedAt = dateFromJson(member(j, "updatedAt"), dates, "updatedAt");
    return w;
}

// The list is all or nothing: a workspace that cannot be encoded throws out of the loop, and none
// of the others is returned. isFinite can be asked beforehand.
json workspacesToJson(const std::vector<Workspace>& workspaces, DateCoding dates) {
    json list = json::array();
    for (const auto& w : workspaces) list.push_back(toJson(w, dates));
    return list;
}

// One workspace that fails to decode makes the whole call throw. An empty array is valid and gives
// an empty list.
std::vector<Workspace> workspacesFromJson(const json& j, DateCoding dates) {
    if (!j.is_array()) throw DecodingError("Expected to decode an array of workspaces.");
    std::vector<Workspace> list;
    list.reserve(j.size());
    for (const json& w : j) list.push_back(workspaceFromJson(w, dates));
    return list;
}

// ------------------------------------------------------------------------------------- finiteness

namespace {
bool finiteSize(const Size& s) { return std::isfinite(s.width) && std::isfinite(s.height); }
}  // namespace

// Covers the same numbers that toJson passes through finite for a window record. A new
// floating-point field needs adding in both places.
bool isFinite(const WorkspaceWindowRecord& r) {
    const RelativeFrame& f = r.relativeFrame;
    return std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.width) && std::isfinite(f.height) &&
           finiteSize(r.displayLogicalSize);
}

// Besides the capture filter, toJson for a workspace relies on this check before handing a group
// to its own conversion.
bool isFinite(const TabGroupRecord& r) {
    return std::isfinite(r.frame.origin.x) && std::isfinite(r.frame.origin.y) && finiteSize(r.frame.size) &&
           std::isfinite(r.barThickness);
}

// A topology without displays counts as finite, since there is no size to object to.
bool isFinite(const TopologyFingerprint& t) {
    for (const auto& d : t.displays)
        if (!finiteSize(d.size)) return false;
    return true;
}

// True only if both dates, the topology, every window and every tab group pass; a single
// non-finite number anywhere among them makes the whole workspace fail.
bool isFinite(const Workspace& w) {
    if (!std::isfinite(w.createdAt) || !std::isfinite(w.updatedAt) || !isFinite(w.capturedTopology)) return false;
    for (const auto& r : w.windows)
        if (!isFinite(r)) return false;
    for (const auto& g : w.tabGroups)
        if (!isFinite(g)) return false;
    return true;
}

}  // namespace qv::workspaces
