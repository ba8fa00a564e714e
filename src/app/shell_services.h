#pragma once
// What the application shell asks of the subsystems around it: workspaces,
// tab groups, the settings panel, the tour's contents, throw-to-zone, the coupling monitor of native
// resizes and the live drag of the window service. The shell only talks to these interfaces; each is
// implemented once, by an adapter over the subsystem's own manager. Main thread only.

#include "settings/settings_enums.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "layouts/custom_layout.h"
#include "onboarding/onboarding_tour.h"
#include "layouts/layout_manager.h"
#include "layouts/layout_picker_manager.h"
#include "layouts/layout_reference.h"
#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/panels.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "foundation/key_combo.h"
#include "settings/shortcut_action.h"
#include "foundation/uuid.h"
#include "windows/window_manager.h"

namespace qv::app {

// The tour is its own subsystem; the shell names its modes as its own.
using qv::OnboardingMode;

// ---------------------------------------------------------------------------------------------- layouts

class CustomLayoutEditorWindow {
public:
    virtual ~CustomLayoutEditorWindow() = default;
    // Opens the full-screen editor for a new layout (nothing) or the given one; presenting posts
    // "com.quorvane.closePopoverPanel".
    virtual void present(const std::optional<CustomLayout>& layout, const ScreenRef& screen) = 0;
};

// ------------------------------------------------------------------------------------------- workspaces

// The fields of a stored workspace the shell reads.
struct WorkspaceSummary {
    Uuid id;
    std::string name;
    std::optional<KeyCombo> hotkey;
};

class WorkspaceStore {
public:
    virtual ~WorkspaceStore() = default;
    // In stored order.
    virtual std::vector<WorkspaceSummary> all() const = 0;
    virtual std::optional<WorkspaceSummary> workspace(const Uuid& id) const = 0;
    std::function<void()> onHotkeysChanged;
};

class WorkspaceManager {
public:
    virtual ~WorkspaceManager() = default;
    // Set once at start-up; a restore refuses to run once the window manager is gone.
    virtual void setWindowManager(std::weak_ptr<WindowManager> windowManager) = 0;
    // The entry call passes false and the empty set.
    virtual void restoreWorkspace(const WorkspaceSummary& workspace, bool chainStep, const std::set<Uuid>& visited) = 0;
};

class WorkspacePreviewManager {
public:
    virtual ~WorkspacePreviewManager() = default;
    // Forgets the previewed workspace and hides every preview at once.
    virtual void hide() = 0;
};

class WorkspaceRestoreToastManager {
public:
    virtual ~WorkspaceRestoreToastManager() = default;
    // Shown at once, replacing a shown one, and dismissed after 4.0 s.
    virtual void showRestoreToast(const std::string& title, const std::string& body) = 0;
};

// ------------------------------------------------------------------------------------------- tab groups

struct TabMemberInfo {
    AXElement element;
    int32_t pid = 0;
    std::optional<std::string> bundleID;
};

class TabGroupManager {
public:
    virtual ~TabGroupManager() = default;
    // Run once at start-up.
    virtual void start() = 0;
    // The identifier of the group holding the window, if any.
    virtual std::optional<Uuid> groupForWindow(const WindowManager::WindowIdentifier& window) const = 0;
    bool isGrouped(const WindowManager::WindowIdentifier& window) const { return groupForWindow(window).has_value(); }
    // The shown member of a group, when the group exists and its shown index lies inside its members.
    virtual std::optional<TabMemberInfo> activeMember(const Uuid& group) const = 0;
};

class TabBarOverlayManager {
public:
    virtual ~TabBarOverlayManager() = default;
    // The appearance changed: the bars are drawn again in its colours.
    virtual void redrawBars() = 0;
};

// The outcome of grouping overlapping windows.
enum class TabGroupOutcome { done, nothingToGroup, tabbingDisabled, appExcluded };

// The window service's operations on tab groups.
class WindowTabOperations {
public:
    virtual ~WindowTabOperations() = default;
    // Whether the window's tab group took the action.
    virtual bool applyActionToTabGroup(WindowManager& windowManager, ShortcutAction action,
                                       const WindowManager::WindowContext& context, const ScreenRef& screen) = 0;
    virtual TabGroupOutcome performTabAction(WindowManager& windowManager,
                                             const WindowManager::WindowContext& context) = 0;
    virtual void runTabAction(WindowManager& windowManager, ShortcutAction action,
                              const WindowManager::WindowContext& context) = 0;
    // Groups a window that came to rest on top of another one, while auto-tab on overlap is on.
    virtual void autoTabIfOverlapping(WindowManager& windowManager, AXElement element, const Rect& frame) = 0;

    // What the live drags ask of the groups: the group of a window (its frame and bar), the follow-ups
    // after a move and a resize came to rest, and forgetting the frames from before grouping when the
    // displays change. Without tab groups there is no group and nothing to follow.
    virtual std::optional<WindowManager::TabGroupGeometry> tabGroupOfWindow(const WindowManager::WindowIdentifier&) {
        return std::nullopt;
    }
    virtual void followUpAfterMove(WindowManager&, AXElement, const Rect&) {}
    virtual void followUpAfterResize(WindowManager&, AXElement, const Rect&) {}
    virtual void forgetPreGroupFrames() {}
    // Gives the window's whole tab group the outer frame (display, members, bar); false when the window
    // belongs to no group.
    virtual bool placeGroupOfWindow(const WindowManager::WindowIdentifier&, const Rect&) { return false; }
};

// ---------------------------------------------------------------------------------- live drag and resize

// The window service's modifier-drag move and resize, and the coupling lines shown while the move
// modifier is held. Points are in accessibility coordinates.
class WindowDragOperations {
public:
    virtual ~WindowDragOperations() = default;
    virtual void beginMove(WindowManager& windowManager, Point point, const WindowManager::WindowContext& context) = 0;
    virtual void updateMove(WindowManager& windowManager, Point point) = 0;
    virtual void endMove(WindowManager& windowManager) = 0;
    virtual void beginResize(WindowManager& windowManager, Point point,
                             const WindowManager::WindowContext& context) = 0;
    virtual void updateResize(WindowManager& windowManager, Point point) = 0;
    virtual void endResize(WindowManager& windowManager) = 0;
    virtual void startCouplingPreview(WindowManager& windowManager) = 0;
    virtual void stopCouplingPreview(WindowManager& windowManager) = 0;
    virtual bool isMoving() const = 0;
    virtual bool isResizing() const = 0;
    virtual bool isCouplingPreviewActive() const = 0;
};

class NativeResizeCouplingMonitor {
public:
    virtual ~NativeResizeCouplingMonitor() = default;
    virtual void setWindowManager(std::weak_ptr<WindowManager> windowManager) = 0;
    // Starts following a native resize of the window under the point.
    virtual void arm(Point point) = 0;
    virtual void stop() = 0;
    virtual bool isArmed() const = 0;
};

// ------------------------------------------------------------------------------------------ throw to zone

class ThrowToZoneManager {
public:
    virtual ~ThrowToZoneManager() = default;
    // Points are in accessibility coordinates; the neighbour frames are the other windows on the screen.
    virtual void beginThrow(Point point, const WindowManager::WindowContext& context, const ScreenRef& screen,
                            std::vector<Rect> neighborFrames) = 0;
    virtual void updateThrow(Point point) = 0;
    virtual void commitThrow() = 0;
    virtual void startStickyMode(Point point, const WindowManager::WindowContext& context, const ScreenRef& screen,
                                 std::vector<Rect> neighborFrames) = 0;
    virtual void confirmStickyThrow(Point point) = 0;
    // A throw (or a sticky throw) is being tracked.
    virtual bool isActive() const = 0;
    virtual bool isStickyModeActive() const = 0;
    virtual void cancelThrow() = 0;
    virtual void cancelStickyMode() = 0;

    std::function<void(ShortcutAction, const WindowManager::WindowContext&, const ScreenRef&)> onCommit;
    std::function<void(const WindowManager::WindowContext&, const ScreenRef&, const Rect&)> onCrossDisplayCommit;
    std::function<void(const WindowManager::WindowContext&, const ScreenRef&, const Rect&)> onDirectFrameCommit;
};

// ------------------------------------------------------------------------------------------ the panel

class PopoverPanelController {
public:
    virtual ~PopoverPanelController() = default;
    // The panel window; nothing before the first showing.
    virtual Panel* panel() const = 0;
    // Creates the panel on first use, anchors it under the status button and shows it.
    virtual void showPanel(const StatusItem& button, AppearanceName appearance) = 0;
    // Hides a visible panel that is not already closing (after 0.16 s when animated and motion is not
    // reduced), then runs onClose. A hidden panel is left alone.
    virtual void hidePanel(bool animated) = 0;
    virtual bool isVisible() const = 0;
    virtual void setAppearance(AppearanceName appearance) = 0;
    // Closes a menu open in the panel; false when none was open.
    virtual bool closeMenu() { return false; }
    // What the panel shows may read otherwise now (a new keyboard layout names keys anew): shown again.
    virtual void refreshContent() {}
    // A key pressed in the panel; whether the panel took it.
    virtual bool keyDown(const Event& /*event*/) { return false; }
    // Whether a text field of the panel has the keyboard (and so the keys it answers, Escape included).
    virtual bool fieldHasKeyboard() const { return false; }
    // Run after every completed hiding.
    std::function<void()> onClose;
    // A menu opened in the panel.
    std::function<void(const Menu&)> onMenuShown;
};

}  // namespace qv::app
