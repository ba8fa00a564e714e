#pragma once
// The settings panel on the screen: made on first use, shown under the status button, and closed by what
// the user does elsewhere. While it shows, it watches clicks outside the program, the clicks and keys the
// program receives, and the program leaving the front; each may close it.
//
// Main thread only. What it installs on the platform ends with it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/shell_services.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/environment.h"

namespace qv {
class HotkeyManager;
class WindowManager;
}  // namespace qv

namespace qv::app {

class StatusMenu;

class PanelPresenter {
public:
    // The delegate's own services and parts; they outlive the presenter. Of the platform's services the
    // application's event monitors may be absent.
    struct Services {
        const PlatformServices& platform;
        const HotkeyManager& hotkeys;  // a shortcut being recorded keeps Escape for itself
        WindowManager& windows;        // the window under a click outside
        const StatusMenu& statusMenu;  // the status button, whose clicks are the toggle's
        std::function<std::unique_ptr<SettingsPanelPort>()> makePanel;
    };

    explicit PanelPresenter(Services services);
    ~PanelPresenter();
    PanelPresenter(const PanelPresenter&) = delete;
    PanelPresenter& operator=(const PanelPresenter&) = delete;

    // The panel's controller, made on first use.
    SettingsPanelPort& panel();
    // The panel's own word, the one the screen follows: no second record of it to fall out of step.
    bool isVisible() const { return panel_ && panel_->isVisible(); }
    // Shows the panel under the status button, highlights the button on the next turn, and starts watching.
    void show(StatusItem& button, AppearanceName appearance);
    // What a click on the status button does to a visible panel: one the window system has not put on the
    // screen yet (a window manager busy elsewhere maps it when it gets to it) stays asked for, and shows then;
    // a shown one closes, animated.
    void closeFromToggle();
    // What the panel shows may read otherwise now; nothing before the panel exists.
    void refreshContent();
    // Installs the event monitors and the resign-active observer that close the panel, replacing any set.
    void startWatching();
    void stopWatching();
    bool isWatchingResignActive() const { return static_cast<bool>(deactivationObserver_); }

    // After every completed hiding, once the button is no longer highlighted and before watching stops.
    std::function<void()> onClose;
    // A menu opened in the panel.
    std::function<void(const Menu&)> onMenuShown;

private:
    void panelDidClose();
    void handleClickOutside(const Event& event);
    // The event to pass on, or nothing when it is consumed.
    std::optional<Event> handleLocalEvent(const Event& event);
    // Whether the window under `point` is one that never takes the keyboard (an on-screen keyboard's).
    bool isWindowWithoutKeyboardAt(Point point) const;
    bool isEventOnStatusButton(const Event& event) const;

    Services services_;
    std::unique_ptr<SettingsPanelPort> panel_;
    std::optional<uint64_t> clickOutsideMonitor_;
    std::optional<uint64_t> localEventMonitor_;
    ObserverToken deactivationObserver_;
    LifetimeScope lifetime_;  // last: the panel's callbacks and posted work end before the parts they reach
};

}  // namespace qv::app
