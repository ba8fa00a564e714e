#pragma once
// The radial layout picker: a ring of the user's favourite layouts (at most nine) shown around the pointer
// or in the middle of a screen, with a preview of where each window of that screen would go under the
// highlighted layout. Hovering, the arrow keys and Tab move the highlight; a click on an item, Return or
// a digit commits; Escape, a click elsewhere or another application coming forward cancels. A commit
// reports the chosen layout through `onLayoutSelected` while the panels are still up; every dismissal
// ends with `onDismissed`. The picker applies nothing itself.
//
// The slot assignments of all offered layouts are computed once per opening, so hovering reads no window.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layouts/layout_manager.h"
#include "layouts/layout_picker_panel.h"
#include "layouts/layout_preview_panel.h"
#include "layouts/layout_reference.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "platform/workspace.h"
#include "windows/panel_fader.h"

namespace qv {

class AppSettings;
class CustomLayoutStore;

class LayoutPickerManager {
public:
    static constexpr size_t kMaximumItems = 9;
    static constexpr double kFadeDuration = 0.18;

    // Virtual key codes the picker answers.
    struct Keys {
        static constexpr uint16_t kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126;
        static constexpr uint16_t kReturn = 36, kKeypadEnter = 76, kTab = 48, kEscape = 53;
    };
    // The digit of a main-row key code, 1 … 9; nothing for any other key (0 and the keypad included).
    static std::optional<int> pickerDigit(uint16_t keyCode);

    struct Services {
        const AppSettings& settings;
        const CustomLayoutStore& customLayouts;
        LayoutManager& layouts;
        const Screens& screens;
        RunLoop& runLoop;
        PanelFactory* panels = nullptr;  // without panels nothing is shown, but the state runs
        AppEventMonitors* monitors = nullptr;
        NotificationCenter* workspaceNotifications = nullptr;
        const Workspace* workspace = nullptr;
        std::optional<std::string> ownBundleIdentifier;
        const Appearance* appearance = nullptr;
    };

    explicit LayoutPickerManager(Services services);
    ~LayoutPickerManager();
    LayoutPickerManager(const LayoutPickerManager&) = delete;
    LayoutPickerManager& operator=(const LayoutPickerManager&) = delete;

    std::function<void(const LayoutReference&)> onLayoutSelected;
    std::function<void()> onDismissed;

    // Opens the ring at the point (accessibility coordinates) or, centred, in the middle of the screen's
    // visible frame; dismisses without commit when it is open.
    void toggle(Point point, const ScreenRef& screen, bool centred);
    // Closes an open picker, reporting the selected layout first when committing.
    void dismiss(bool commit);
    // Applies the appearance setting to both panels again.
    void refreshAppearance();

    bool isVisible() const { return isVisible_; }
    const ScreenRef& currentScreen() const { return currentScreen_; }
    const std::vector<LayoutReference>& currentRefs() const { return currentRefs_; }
    const std::vector<std::vector<LayoutManager::LayoutSlotAssignment>>& cachedAssignments() const {
        return cachedAssignments_;
    }
    std::optional<int> selectedIndex() const { return selectedIndex_; }

    // The selection from outside (hover reports, keys, tests).
    void selectItem(std::optional<int> index);
    void moveSelection(PickerArrowDirection direction);
    void cycleSelection(bool forward);
    // The local monitor's handling of the program's own key-down and left-mouse-down events; whether the
    // event is consumed.
    bool handleLocalEvent(const Event& event);
    void handleGlobalClick(const Event& event);
    void handleApplicationActivation(const Notification& notification);

    // The panels, once made.
    LayoutPickerPanel* pickerPanel() { return pickerPanel_.get(); }
    LayoutPreviewPanel* previewPanel() { return previewPanel_.get(); }
    bool monitorsInstalled() const {
        return localKeyMonitor_ != 0 || globalClickMonitor_ != 0 || bool(activationObserver_);
    }

    // The origin (screen coordinates) of the ring's panel, `side` screen units square, for a centre point,
    // kept inside the visible frame.
    static Point panelOrigin(Point centre, const Rect& visibleFrame, double side = LayoutPickerPanel::kPanelSize);
    // The choice of `moveSelection` for n items.
    static std::optional<int> itemInDirection(int count, std::optional<int> selected, PickerArrowDirection direction);

private:
    LayoutPickerPanel& makePickerPanel();
    // `scale`: the panel's content scale, the screen's there.
    void showPanel(Point origin, double scale);
    void updateSelection();
    void showPreview(const std::vector<LayoutManager::LayoutSlotAssignment>& assignments,
                     const std::vector<std::string>& names, const Screen& screen);
    // The name of each slot's application (the slot's accessible name).
    std::vector<std::string> slotNames(const std::vector<LayoutManager::LayoutSlotAssignment>& assignments) const;
    void hidePreview();
    void installMonitors();
    void removeMonitors();
    AppearanceName appearanceSetting() const;

    Services services_;
    bool isVisible_ = false;
    ScreenRef currentScreen_;
    std::vector<LayoutReference> currentRefs_;
    std::vector<std::vector<LayoutManager::LayoutSlotAssignment>> cachedAssignments_;
    std::vector<std::vector<std::string>> cachedSlotNames_;
    std::optional<int> selectedIndex_;
    std::unique_ptr<LayoutPickerPanel> pickerPanel_;
    std::unique_ptr<LayoutPreviewPanel> previewPanel_;
    uint64_t localKeyMonitor_ = 0;
    uint64_t globalClickMonitor_ = 0;
    ObserverToken activationObserver_;
    PanelFader fader_;
    LifetimeScope lifetime_;  // the panel's and the monitors' handlers end with the manager
};

}  // namespace qv
