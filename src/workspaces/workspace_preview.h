#pragma once
// The hover preview of a workspace: on every display that would receive windows, a click-through
// overlay over its visible frame with one translucent rounded slot per planned window and the window's
// application icon in its middle. Built from the same mapping and plan a restore uses. Panels are made
// per display on first use and kept; a show fades them in over 0.18 s on the run loop's clock, a hide
// takes them down at once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/animation.h"
#include "platform/lifetime.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/workspace.h"
#include "workspaces/display_geometry.h"
#include "workspaces/workspace_model.h"

namespace qv::workspaces {

struct PreviewSlot {
    Rect axFrame;
    std::optional<AppIcon> appIcon;
    std::string bundleID;
};

struct ScreenPreview {
    ScreenRef screen;
    std::vector<PreviewSlot> slots;
};

// Per display, in the order the plan first uses them; slots in plan order. Each icon is looked up once.
std::vector<ScreenPreview> buildScreenPreviews(
    const Workspace& workspace, const std::vector<ScreenRef>& screens, EffectiveGaps gaps,
    const std::function<std::optional<AppIcon>(const std::string&)>& appIcon);

// What one display's panel draws over its visible frame (panel coordinates, top-left origin), in the
// panel's points at `scale` screen units a point: the slots where the windows would land, their borders,
// corners and icons as large as that scale draws them. `opaque` (where nothing composites the screen): only
// what can be drawn opaquely, each slot's outline and its icon.
DisplayList drawPreviewSlots(const std::vector<PreviewSlot>& slots, const Screen& screen,
                             const std::vector<ScreenRef>& screens, bool dark, double scale = 1, bool opaque = false);

class WorkspacePreviewManager {
public:
    static constexpr double kFadeInDuration = 0.18;
    static constexpr int kLevel = 2;  // one below the floating level

    struct Services {
        PanelFactory* panels = nullptr;
        RunLoop* runLoop = nullptr;
        const Screens* screens = nullptr;
        std::function<EffectiveGaps()> gaps;
        // The radial layout picker is on screen.
        std::function<bool()> layoutPickerVisible;
        std::function<std::optional<AppIcon>(const std::string&)> appIcon;
        // The appearance the preview takes now.
        std::function<bool()> dark;
    };

    explicit WorkspacePreviewManager(Services services);
    ~WorkspacePreviewManager();

    void show(const Workspace& workspace);
    void hide();

    const std::optional<Uuid>& currentWorkspaceID() const { return currentWorkspaceID_; }
    // Per display number, every panel ever used.
    const std::map<uint32_t, std::unique_ptr<Panel>>& panels() const { return panels_; }

private:
    // Every shown panel from the alpha it had to 1, by the fade's progress.
    void applyFade(double progress);

    Services services_;
    std::map<uint32_t, std::unique_ptr<Panel>> panels_;
    std::optional<Uuid> currentWorkspaceID_;
    std::map<uint32_t, double> fadeFrom_;
    std::unique_ptr<Animator> animator_;  // with a run loop; before the value it steps
    std::unique_ptr<AnimatedValue> fade_;
};

}  // namespace qv::workspaces
