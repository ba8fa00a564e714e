#pragma once
// The state of one interactive resize (the move modifier held and the window dragged with the right
// button): built once when the drag starts, handed to ResizeGeometryEngine::resolve with the latest
// pointer on every applied frame, and given back the snap state the engine returns. Value types only;
// everything the engine reads copies without allocating, so resolving a frame needs no heap.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "foundation/tab_bar_types.h"
#include "foundation/resize_edge.h"

namespace qv {

// The identifier of a snap candidate, unique within a session ("screen-1-left",
// "window-812-3-right-leading", "ext-window-…"). Held inline so that snap states copy without a heap
// allocation; compared and ordered as text.
class SnapCandidateID {
public:
    static constexpr std::size_t kCapacity = 63;

    SnapCandidateID() = default;
    // Throws std::length_error for a text longer than kCapacity.
    SnapCandidateID(std::string_view text);  // NOLINT(google-explicit-constructor)
    SnapCandidateID(const char* text) : SnapCandidateID(std::string_view(text)) {}         // NOLINT
    SnapCandidateID(const std::string& text) : SnapCandidateID(std::string_view(text)) {}  // NOLINT

    std::string_view view() const { return {chars_.data(), size_}; }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    friend bool operator==(const SnapCandidateID& a, const SnapCandidateID& b) { return a.view() == b.view(); }
    friend std::strong_ordering operator<=>(const SnapCandidateID& a, const SnapCandidateID& b) {
        return a.view() <=> b.view();
    }

private:
    std::array<char, kCapacity> chars_{};
    std::uint8_t size_ = 0;
};

struct ResizeSession {
    // The same edge type as the tab bars' limit.
    using Edge = ResizeEdge;

    enum class AxisConstraint { none, horizontalOnly, verticalOnly };

    // A closed range lowerBound…upperBound.
    struct ClosedRange {
        double lowerBound = 0;
        double upperBound = 0;
        bool operator==(const ClosedRange&) const = default;
    };

    // A screen by its display number and its visible area in accessibility space; equal only when the
    // numbers are equal and the frames exactly equal.
    struct ScreenDescriptor {
        std::uint32_t id = 0;
        Rect visibleFrame;
        bool operator==(const ScreenDescriptor& o) const { return id == o.id && visibleFrame == o.visibleFrame; }
    };

    struct TargetMetadata {
        AXElement window;
        std::int32_t pid = 0;
        std::string title;
        std::optional<std::string> bundleIdentifier;
        Rect initialFrame;  // the frame at the start of the session
        Size minimumSize;   // the window's own minimum size raised to at least 100 × 100
    };

    struct SnapCandidate {
        // Where a candidate comes from; the engine does not read it.
        struct Source {
            enum class Kind { screen, window };
            Kind kind = Kind::screen;
            std::uint32_t displayID = 0;  // kind screen
            std::int32_t pid = 0;         // kind window
            static Source screen(std::uint32_t display) { return {Kind::screen, display, 0}; }
            static Source window(std::int32_t pid) { return {Kind::window, 0, pid}; }
            bool operator==(const Source&) const = default;
        };

        SnapCandidateID id;
        Edge edge = Edge::left;       // the moving edge this candidate applies to
        double targetPosition = 0;    // the coordinate that edge takes when snapped
        ClosedRange orthogonalRange;  // the extent along the other axis over which it counts
        Source source;
    };

    struct SnapState {
        struct Binding {
            SnapCandidateID candidateID;
            Edge edge = Edge::left;
            double targetPosition = 0;
            bool operator==(const Binding&) const = default;
        };
        std::optional<Binding> horizontal;
        std::optional<Binding> vertical;
        bool operator==(const SnapState&) const = default;
    };

    // A neighbour that follows one moving edge of the target. `edge` is the neighbour's own edge facing
    // the target's moving edge (a neighbour to the right of the target has `left`).
    struct CoupledWindow {
        AXElement element;
        std::int32_t pid = 0;
        Rect originalFrame;
        Edge edge = Edge::left;
        Size minimumSize;
        std::optional<double> capturedOffset;  // moving edge to facing edge, measured at the start
        bool operator==(const CoupledWindow&) const = default;
    };

    TargetMetadata target;
    Point dragStartMouse;
    Edge activeHorizontalEdge = Edge::right;
    Edge fixedHorizontalEdge = Edge::left;
    Edge activeVerticalEdge = Edge::bottom;
    Edge fixedVerticalEdge = Edge::top;
    ScreenDescriptor activeScreen;
    std::vector<ScreenDescriptor> availableScreens;
    std::vector<SnapCandidate> snapCandidates;
    std::vector<CoupledWindow> coupledWindows;
    SnapState snapState;
    AxisConstraint axisConstraint = AxisConstraint::none;
    double acquireThreshold = 8;
    double releaseThreshold = 14;
    double minimumSnapOverlap = 40;
    double innerGap = 0;
    std::optional<TabBarLimit> tabBarLimit;

    // horizontalOnly when there are coupled windows and all sit beside the target, verticalOnly when all
    // sit above or below it, none when there are none or both kinds.
    static AxisConstraint axisConstraintFor(std::span<const CoupledWindow> coupled);
};

struct ResolvedResizeFrame {
    struct CoupledFrame {
        ResizeSession::CoupledWindow coupling;
        Rect frame;
        bool operator==(const CoupledFrame&) const = default;
    };

    Rect targetFrame;
    std::vector<CoupledFrame> coupledFrames;
    ResizeSession::SnapState snapState;
    ResizeSession::ScreenDescriptor nextActiveScreen;
    bool requestsScreenHandoff = false;
    bool didChangeFromSessionStart = false;
};

}  // namespace qv
