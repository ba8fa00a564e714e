#pragma once
// A workspace: a named capture of application windows, each stored with its application, its frame as
// fractions of its display's visible frame with an anchor per edge, the role of its display relative to
// the primary display, and the tab group it belonged to. Plain values with exact equality and the strict
// JSON form kept under "workspaces.v1".

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/geometry.h"
#include "foundation/key_combo.h"
#include "settings/settings_enums.h"
#include "foundation/uuid.h"
#include "tabgroups/tab_group_record.h"

namespace qv::workspaces {

// ------------------------------------------------------------------------------------- option enums

enum class WorkspaceRestoreMode { appsAndLayout, appsOnly };
inline constexpr std::array<WorkspaceRestoreMode, 2> kAllWorkspaceRestoreModes = {WorkspaceRestoreMode::appsAndLayout,
                                                                                  WorkspaceRestoreMode::appsOnly};
const char* rawValue(WorkspaceRestoreMode mode);
std::string displayName(WorkspaceRestoreMode mode);

enum class WorkspaceHoverPreviewMode { disabled, enabled };
inline constexpr std::array<WorkspaceHoverPreviewMode, 2> kAllWorkspaceHoverPreviewModes = {
    WorkspaceHoverPreviewMode::disabled, WorkspaceHoverPreviewMode::enabled};
const char* rawValue(WorkspaceHoverPreviewMode mode);
std::string displayName(WorkspaceHoverPreviewMode mode);

enum class AdaptationMode { smart, partialRestore, fallbackChain };
inline constexpr std::array<AdaptationMode, 3> kAllAdaptationModes = {
    AdaptationMode::smart, AdaptationMode::partialRestore, AdaptationMode::fallbackChain};
const char* rawValue(AdaptationMode mode);
std::optional<AdaptationMode> adaptationModeFromRaw(std::string_view raw);
std::string displayName(AdaptationMode mode);

enum class GapKind { inner, outer };
const char* rawValue(GapKind kind);

// ------------------------------------------------------------------------------------- anchors, roles

// What one edge of a window was aligned to: one gap from the display edge (outer) or from a neighbour
// (inner), or nothing in particular (fixed, no gap kind).
struct GapAnchor {
    std::optional<GapKind> gap;

    static GapAnchor fixed() { return {}; }
    static GapAnchor gapOf(GapKind kind) { return {kind}; }
    bool isFixed() const { return !gap; }
    bool operator==(const GapAnchor&) const = default;
};

struct RelativeFrame {
    double x = 0, y = 0, width = 0, height = 0;  // fractions of the visible frame, y downwards
    GapAnchor leftAnchor, rightAnchor, topAnchor, bottomAnchor;
    bool operator==(const RelativeFrame&) const = default;
};

enum class SecondaryPosition { left, right, above, below };
const char* rawValue(SecondaryPosition position);

struct DisplayRole {
    bool isPrimary = true;
    // Meaningful only for a secondary display.
    SecondaryPosition position = SecondaryPosition::right;
    int64_t index = 0;

    static DisplayRole primary() { return {}; }
    static DisplayRole secondary(SecondaryPosition position, int64_t index) { return {false, position, index}; }
    bool operator==(const DisplayRole& o) const {
        if (isPrimary || o.isPrimary) return isPrimary == o.isPrimary;
        return position == o.position && index == o.index;
    }
    size_t hash() const;
};

struct DisplayDescriptor {
    DisplayRole role;
    Size size;  // of the display's full frame, points
    bool operator==(const DisplayDescriptor&) const = default;
    size_t hash() const;
};

struct TopologyFingerprint {
    std::vector<DisplayDescriptor> displays;  // screen-list order
    bool operator==(const TopologyFingerprint&) const = default;
};

// ------------------------------------------------------------------------------------------ records

struct WorkspaceWindowRecord {
    std::string bundleID;
    RelativeFrame relativeFrame;
    DisplayRole displayRole;
    Size displayLogicalSize;
    std::optional<std::string> axIdentifier;
    std::optional<std::string> windowTitle;
    std::optional<Uuid> tabGroupID;
    bool operator==(const WorkspaceWindowRecord&) const = default;
};

struct Workspace {
    Uuid id;
    std::string name;
    std::optional<KeyCombo> hotkey;
    WorkspaceRestoreMode restoreMode = WorkspaceRestoreMode::appsAndLayout;
    WorkspaceHoverPreviewMode hoverPreviewMode = WorkspaceHoverPreviewMode::enabled;
    OtherWindowsBehavior otherWindowsBehavior = OtherWindowsBehavior::doNothing;
    AdaptationMode adaptationMode = AdaptationMode::smart;
    std::vector<Uuid> fallbackWorkspaceIDs;
    std::vector<WorkspaceWindowRecord> windows;
    TopologyFingerprint capturedTopology;
    std::vector<TabGroupRecord> tabGroups;  // the tab-group subsystem's stored form
    double createdAt = 0;                   // seconds since 2001-01-01
    double updatedAt = 0;
    bool operator==(const Workspace&) const = default;

    // Distinct applications among the windows.
    size_t appCount() const;
};

// ------------------------------------------------------------------------------------------- coding

// Dates as seconds since 2001-01-01 (the store) or as ISO 8601 text (the settings backup).
enum class DateCoding { secondsSince2001, iso8601 };

// Writing throws `EncodingError` for a number that is not finite; reading throws `DecodingError` at the
// first fault anywhere, supplies no default for a missing key and ignores unknown keys.
nlohmann::json toJson(const GapAnchor& anchor);
GapAnchor gapAnchorFromJson(const nlohmann::json& j);
nlohmann::json toJson(const DisplayRole& role);
DisplayRole displayRoleFromJson(const nlohmann::json& j);
nlohmann::json toJson(const RelativeFrame& frame);
RelativeFrame relativeFrameFromJson(const nlohmann::json& j);
nlohmann::json toJson(const TopologyFingerprint& topology);
TopologyFingerprint topologyFromJson(const nlohmann::json& j);
nlohmann::json toJson(const WorkspaceWindowRecord& record);
WorkspaceWindowRecord windowRecordFromJson(const nlohmann::json& j);
nlohmann::json toJson(const Workspace& workspace, DateCoding dates = DateCoding::secondsSince2001);
Workspace workspaceFromJson(const nlohmann::json& j, DateCoding dates = DateCoding::secondsSince2001);

nlohmann::json workspacesToJson(const std::vector<Workspace>& workspaces,
                                DateCoding dates = DateCoding::secondsSince2001);
std::vector<Workspace> workspacesFromJson(const nlohmann::json& j, DateCoding dates = DateCoding::secondsSince2001);

// Whether every floating-point field holds a finite value, the condition for the list to be written.
bool isFinite(const WorkspaceWindowRecord& record);
bool isFinite(const TabGroupRecord& record);
bool isFinite(const TopologyFingerprint& topology);
bool isFinite(const Workspace& workspace);

}  // namespace qv::workspaces

template <>
struct std::hash<qv::workspaces::DisplayRole> {
    size_t operator()(const qv::workspaces::DisplayRole& r) const noexcept { return r.hash(); }
};
template <>
struct std::hash<qv::workspaces::DisplayDescriptor> {
    size_t operator()(const qv::workspaces::DisplayDescriptor& d) const noexcept { return d.hash(); }
};
