#pragma once
// The pure calculation behind an interactive resize: turns the pointer's offset into the window's new
// frame, keeps it within the limits (minimum sizes of the window and its coupled neighbours, the visible
// frame, a tab bar's edge), snaps the moving edges to screen and window edges with hysteresis, places the
// coupled neighbours, and reports whether the window's centre moved to another screen. It writes nothing;
// the window manager writes the frames and stores the returned snap state back into its session.
//
// Hot path: called once per display-link tick. Resolving into a caller-kept ResolvedResizeFrame reuses its
// storage, so steady-state calls allocate nothing.

#include <span>
#include <vector>

#include "platform/geometry.h"
#include "windows/resize_session.h"

namespace qv {

class ResizeGeometryEngine {
public:
    using Edge = ResizeSession::Edge;
    using ClosedRange = ResizeSession::ClosedRange;
    using SnapState = ResizeSession::SnapState;
    using SnapCandidate = ResizeSession::SnapCandidate;
    using CoupledFrame = ResolvedResizeFrame::CoupledFrame;

    enum class Axis { horizontal, vertical };

    // A frame as its four edge coordinates.
    struct Edges {
        double minX = 0;
        double maxX = 0;
        double minY = 0;
        double maxY = 0;
        static Edges of(const Rect& r) { return {r.minX(), r.maxX(), r.minY(), r.maxY()}; }
        Rect rect() const { return Rect(minX, minY, maxX - minX, maxY - minY); }
        bool operator==(const Edges&) const = default;
    };

    // The frame for the pointer position. Pure: the same inputs give the same result.
    ResolvedResizeFrame resolve(const ResizeSession& session, Point pointer) const;
    // The same, written into `out`, whose storage is reused (no allocation once its coupled-frame list has
    // room for the session's coupled windows).
    void resolve(const ResizeSession& session, Point pointer, ResolvedResizeFrame& out) const;

    // How far the pointer offset may move the active edge of each axis, given the target's minimum size
    // and the minimum sizes of the coupled neighbours on the far side of the moving edge.
    static ClosedRange horizontalDeltaBounds(const ResizeSession& session);
    static ClosedRange verticalDeltaBounds(const ResizeSession& session);
    // min(upper, max(lower, offset)); when the bounds conflict (lower > upper) the offset is held at 0.
    static double clampOffset(double offset, const ClosedRange& bounds);

    // The moving edge gives way until the frame has the minimum size; the fixed edge stays.
    static Edges restoreMinimumSize(const ResizeSession& session, Edges edges, Size minimum);
    // Holds the moving edges back at the visible frame and the tab bar, then restores the minimum size.
    static Edges applyEdgeLimits(const ResizeSession& session, Edges edges);
    // Keeps, releases or acquires the binding of one axis; reads and updates `state`.
    static Edges resolveSnap(Axis axis, Edge activeEdge, Edges edges, const ResizeSession& session, SnapState& state);

    // The neighbours' frames, into `out` (cleared first).
    static void coupledFrames(const ResizeSession& session, const Rect& target, std::vector<CoupledFrame>& out);
};

}  // namespace qv
