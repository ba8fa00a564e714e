#include "app/pending_services.h"

#include <algorithm>

#include "app/accessibility_manager.h"
#include "foundation/app_log.h"
#include "layouts/custom_layout_store.h"
#include "foundation/window_layout.h"
#include "settings/app_settings.h"

namespace qv::app {

const char* rawValue(OnboardingMode mode) {
    switch (mode) {
        case OnboardingMode::firstLaunch: return "firstLaunch";
        case OnboardingMode::help: return "help";
        case OnboardingMode::permissionRevoked: return "permissionRevoked";
    }
    return "";
}

// ------------------------------------------------------------------------------------------- layouts

WindowLayout PendingLayoutManager::automaticLayout(size_t windowCount) {
    switch (windowCount) {
        case 0:
        case 1:
        case 2: return WindowLayout::twoHorizontal;
        case 3: return WindowLayout::threeColumns;
        case 4: return WindowLayout::fourGrid;
        case 5: return WindowLayout::fiveColumns;
        case 6: return WindowLayout::sixGrid;
        default: return WindowLayout::nineGrid;
    }
}

void PendingLayoutManager::apply(const LayoutReference& reference, WindowManager& windowManager, const ScreenRef& screen) {
    ++applyCount_;
    lastApplied_ = reference;
    const Screens& screens = windowManager.screens();
    const auto list = screens.screens();

    std::optional<WindowManager::WindowContext> focused;
    if (const auto front = windowManager.workspace().frontmostApplication();
        front && front->pid != windowManager.workspace().ownPid())
        focused = windowManager.focusedWindowContext(front->pid);

    ScreenRef target = screen;
    if (!target && focused && focused->frame())
        target = windowManager.screenForFrame(windowManager.convertToAppKitRect(*focused->frame()), *focused->origin);
    if (!target) target = screens.mainScreen();
    if (!target && !list.empty()) target = list.front();
    lastScreen_ = target;
    if (!target) return;
    const Rect visible = toAXRect(screens, target->visibleFrame);

    const auto excluded = windowManager.settings().blacklistedBundleIDs;
    const auto isExcluded = [&](const std::optional<std::string>& bundle) { return bundle && excluded.count(*bundle) > 0; };
    std::vector<AXElement> windows;
    if (focused && focused->frame() && focused->frame()->intersects(visible) && !isExcluded(focused->bundleID))
        windows.push_back(focused->element);
    for (const auto& w : windowManager.standardWindows(focused ? focused->element : AXElement{}, visible)) {
        const auto app = windowManager.workspace().application(w.pid);
        if (app && isExcluded(app->bundleIdentifier)) continue;
        windows.push_back(w.element);
    }

    std::optional<std::vector<Rect>> slots;
    if (reference.kind == LayoutReference::Kind::automatic) slots = qv::slots(automaticLayout(windows.size()));
    else slots = reference.slots(customLayouts_);
    if (!slots) {
        AppLog::app().error("Layout not applied: custom layout %s not found.", reference.id.uuidString());
        return;
    }
    const size_t count = std::min(slots->size(), windows.size());
    for (size_t i = 0; i < count; ++i) {
        const Rect frame = mapSlot((*slots)[i], visible);
        windowManager.writeFrame(windows[i], frame);
        windowManager.recordFrame(windows[i], frame);
    }
    lastLayoutState_ = reference;
}

void PendingLayoutPickerManager::toggle(Point point, const ScreenRef& screen, bool centred) {
    if (visible_) {
        dismiss(false);
        return;
    }
    visible_ = true;
    screen_ = screen;
    point_ = point;
    centred_ = centred;
}

void PendingLayoutPickerManager::dismiss(bool) {
    if (!visible_) return;
    // Nothing can be selected in this picker, so a commit reports no layout.
    visible_ = false;
    point_.reset();
    screen_.reset();
    if (onDismissed) onDismissed();
}

void PendingCustomLayoutEditorWindow::present(const std::optional<CustomLayout>& layout, const ScreenRef& screen) {
    ++presentCount_;
    layout_ = layout;
    screen_ = screen;
    notifications_.post("com.quorvane.closePopoverPanel");
}

// ---------------------------------------------------------------------------------------- tab groups

PendingTabBarOverlayManager::PendingTabBarOverlayManager(qv::TabGroupManager& manager) : manager_(manager) {
    manager_.setOverlay(this);
    manager_.onGroupCreated = [this](const TabGroupRef& group) { shown_.push_back(group->id()); };
    manager_.onGroupChanged = [this](const TabGroupRef& group) {
        if (std::find(shown_.begin(), shown_.end(), group->id()) == shown_.end()) shown_.push_back(group->id());
    };
    manager_.onGroupDisbanded = [this](const TabGroupRef& group) {
        shown_.erase(std::remove(shown_.begin(), shown_.end(), group->id()), shown_.end());
    };
}

PendingTabBarOverlayManager::~PendingTabBarOverlayManager() {
    // The manager's callbacks (wrapped by its start) still hold this overlay: they must not reach it.
    manager_.setOverlay(nullptr);
    manager_.onGroupCreated = nullptr;
    manager_.onGroupChanged = nullptr;
    manager_.onGroupDisbanded = nullptr;
}

// ------------------------------------------------------------------------- native-resize coupling

void PendingNativeResizeCouplingMonitor::arm(Point) {
    if (armed_) return;
    if (!settings_.nativeResizeCouplingEnabled() || !settings_.smartWindowSnapEnabled()) return;
    if (windowManager_.expired()) return;
    armed_ = true;
}

// ---------------------------------------------------------------------------------------- the tour

void PendingOnboardingView::didAppear() { accessibility_.startPolling(); }

void PendingOnboardingView::didDisappear() { settings_.setHasCompletedOnboarding(true); }

DisplayList PendingOnboardingView::content(const Size& size) const {
    DrawCommand background;
    background.kind = DrawCommand::Kind::fillRoundedRect;
    background.rect = Rect(0, 0, size.width, size.height);
    background.radius = 16;
    background.color = Color::rgba(0.96, 0.96, 0.97);
    return {background};
}

}  // namespace qv::app
