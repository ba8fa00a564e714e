#pragma once
// What the shell is given: the platform's services, the program-wide managers and the subsystems' services,
// assembled by the program (Program::delegateEnvironment) and kept by the delegate for its parts.

#include <functional>
#include <memory>

#include "app/program_managers.h"
#include "app/shell_services.h"
#include "platform/environment.h"

namespace qv::app {

// Everything the shell works with: the delegate and its parts. Of the platform's services, the run loop, the defaults, the default
// centre, accessibility, the window server, the screens and the workspace are always there; the others
// may be absent.
struct ShellEnvironment {
    PlatformServices platform;
    ProgramManagers managers;

    LayoutManager* layoutManager = nullptr;
    LayoutPickerManager* layoutPicker = nullptr;
    LayoutEditorPort* customLayoutEditor = nullptr;
    WorkspaceListPort* workspaceStore = nullptr;
    WorkspaceRestorePort* workspaceManager = nullptr;
    WorkspacePreviewPort* workspacePreview = nullptr;
    ToastPort* toasts = nullptr;
    TabGroupPort* tabGroups = nullptr;
    // Makes the tab bars (on the first call): they must exist before the tab groups start.
    std::function<void()> tabBarOverlay;
    // The bars drawn again in the appearance's colours; nothing while none were made.
    std::function<void()> redrawTabBars;
    WindowTabOperations* windowTabs = nullptr;
    WindowDragOperations* windowDrag = nullptr;
    NativeResizeCouplingPort* nativeResizeCoupling = nullptr;
    ThrowToZonePort* throwToZone = nullptr;
    std::function<std::unique_ptr<SettingsPanelPort>()> makePopoverPanel;
    // The tour of a new tour window; `closeWindow` closes that window.
    std::function<std::unique_ptr<OnboardingTour>(OnboardingMode, std::function<void()> closeWindow)>
        makeOnboardingView;
    // The views that show a tour in its window; none: the window shows the tour's display list.
    OnboardingSurfaceMaker makeOnboardingSurface;
};

}  // namespace qv::app
