/*
 * Decides which records of a workspace can be restored on the attached screens and computes their
 * target frames. The restorable indexes from mapRecordsToDisplays are the input of planFrames,
 * which picks a screen for each and resolves its frame in two passes. Both functions work on their
 * arguments alone and name a record by its index in workspace.windows.
 */
#include "workspaces/restore_engine.h"

#include <algorithm>

namespace qv::workspaces::restore_engine {

namespace {
bool rolePlayed(const DisplayRole& role, const std::vector<DisplayRole>& roles) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}
}  // namespace

DisplayMapping mapRecordsToDisplays(const Workspace& workspace, AdaptationMode mode,
                                    const std::vector<ScreenRef>& screens) {
    std::vector<DisplayRole> roles;
    roles.reserve(screens.size());
    for (const auto& s : screens) roles.push_back(displayRole(s, screens));

    DisplayMapping m;
    const size_t count = workspace.windows.size();
    // Only this mode drops records, namely those whose role no attached screen plays. The other
    // modes keep them all.
    if (mode == AdaptationMode::partialRestore) {
        for (size_t i = 0; i < count; ++i)
            (rolePlayed(workspace.windows[i].displayRole, roles) ? m.restorable : m.skipped).push_back(i);
        return m;
    }
    m.restorable.resize(count);
    for (size_t i = 0; i < count; ++i) m.restorable[i] = i;
    // Having fewer screens is not enough: with two displays captured and one attached, the flag is
    // set only if some record's role is not played by that one.
    if (screens.size() < workspace.capturedTopology.displays.size())
        m.compressedToPrimary =
            std::any_of(workspace.windows.begin(), workspace.windows.end(),
                        [&](const WorkspaceWindowRecord& r) { return !rolePlayed(r.displayRole, roles); });
    return m;
}

std::vector<PlannedFrame> planFrames(const Workspace& workspace, AdaptationMode mode,
                                     const std::vector<size_t>& restorable, const std::vector<ScreenRef>& screens,
                                     EffectiveGaps gaps) {
    const bool strict = mode == AdaptationMode::partialRestore;
    const size_t captured = workspace.capturedTopology.displays.size();
    struct Entry {
        size_t index;
        ScreenRef screen;
        Rect provisional;
    };
    std::vector<Entry> entries;
    entries.reserve(restorable.size());
    for (size_t index : restorable) {
        if (index >= workspace.windows.size()) continue;
        const auto& record = workspace.windows[index];
        ScreenRef screen = screenForDisplayRole(record.displayRole, captured, strict, screens);
        // The plan can thus be shorter than restorable, so callers must go by the stored index,
        // not by position.
        if (!screen) continue;
        // Every window is first placed as if it were alone on its screen.
        const Rect provisional =
            resolveRelativeFrame(record.relativeFrame, *screen, {}, record.displayLogicalSize, screens, gaps);
        entries.push_back({index, std::move(screen), provisional});
    }

    std::vector<PlannedFrame> plan;
    plan.reserve(entries.size());
    std::vector<Rect> neighbours;
    for (const Entry& e : entries) {
        // Neighbours are the other windows' provisional frames, so the order of the final pass is moot.
        neighbours.clear();
        // Only windows on the same screen count. With records 0 and 1 on one screen and 2 on
        // another, 0 gets the provisional frame of 1, and 2 gets no neighbours.
        for (const Entry& other : entries)
            if (other.screen == e.screen && other.index != e.index) neighbours.push_back(other.provisional);
        const auto& record = workspace.windows[e.index];
        plan.push_back({e.index, record.bundleID, e.screen,
                        resolveRelativeFrame(record.relativeFrame, *e.screen, neighbours, record.displayLogicalSize,
                                             screens, gaps)});
    }
    return plan;
}

}  // namespace qv::workspaces::restore_engine
