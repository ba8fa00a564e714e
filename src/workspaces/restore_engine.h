#pragma once
// The restore's frame plan: which records of a workspace can be restored on the displays attached now,
// and the target display and frame of each. Pure; run by the restore and by the hover preview.

#include <vector>

#include "platform/screens.h"
#include "workspaces/display_geometry.h"
#include "workspaces/workspace_model.h"

namespace qv::workspaces::restore_engine {

struct PlannedFrame {
    size_t recordIndex = 0;
    std::string bundleID;
    ScreenRef targetScreen;
    Rect targetAXFrame;
    bool operator==(const PlannedFrame&) const = default;
};

struct DisplayMapping {
    std::vector<size_t> restorable;  // ascending
    std::vector<size_t> skipped;     // ascending
    bool compressedToPrimary = false;
};

DisplayMapping mapRecordsToDisplays(const Workspace& workspace, AdaptationMode mode,
                                    const std::vector<ScreenRef>& screens);
std::vector<PlannedFrame> planFrames(const Workspace& workspace, AdaptationMode mode,
                                     const std::vector<size_t>& restorable, const std::vector<ScreenRef>& screens,
                                     EffectiveGaps gaps);

}  // namespace qv::workspaces::restore_engine
