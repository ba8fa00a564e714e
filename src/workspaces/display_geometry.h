#pragma once
// Displays named by their role relative to the primary display, the display topology of a moment, and a
// window frame described as fractions of its display's visible frame with an anchor per edge, resolved
// again on any display. Pure functions of the screen list they are given (first entry: the primary
// display) and of the effective gaps; screens are compared by identity.

#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "workspaces/workspace_model.h"

namespace qv::workspaces {

// The gaps in force: both 0 while window gaps are switched off.
struct EffectiveGaps {
    double inner = 0;
    double outer = 0;
};

SecondaryPosition secondaryPosition(const Screen& screen, const Screen& reference);
DisplayRole displayRole(const ScreenRef& screen, const std::vector<ScreenRef>& screens);
std::vector<DisplayDescriptor> topologyDescriptors(const std::vector<ScreenRef>& screens);
// Equal as sets of descriptors, with as many entries on each side.
bool topologyMatches(const std::vector<DisplayDescriptor>& current, const TopologyFingerprint& captured);
ScreenRef screenForDisplayRole(const DisplayRole& role, size_t capturedDisplayCount, bool strict,
                               const std::vector<ScreenRef>& screens);

Rect clampRectIntoBounds(const Rect& rect, const Rect& bounds);

RelativeFrame captureRelativeFrame(const Rect& frame, const Screen& screen, const std::vector<Rect>& neighbours,
                                   const std::vector<ScreenRef>& screens, EffectiveGaps gaps);
Rect resolveRelativeFrame(const RelativeFrame& relative, const Screen& screen, const std::vector<Rect>& neighbours,
                          Size capturedSize, const std::vector<ScreenRef>& screens, EffectiveGaps gaps);

}  // namespace qv::workspaces
