#include "app/settings_panel.h"

#include "app/accessibility_manager.h"
#include "settings/localization.h"

namespace qv::app {

SettingsPanelController::SettingsPanelController(Services s) {
    panel::PanelView::Services v;
    v.runLoop = s.platform.runLoop;
    v.notifications = s.platform.notifications;
    v.screens = s.platform.screens;
    v.settings = s.managers.settings;
    v.urlOpener = s.platform.urlOpener;
    if (const AccessibilityManager* a = s.managers.accessibilityManager) v.accessibilityGranted = [a] { return a->isAccessibilityGranted(); };
    if (const WorkspaceStore* w = s.workspaces) v.workspaceCount = [w] { return w->all().size(); };
    if (const LocalizationManager* l = s.managers.localization) v.localize = l->lookup();
    if (s.onLogoSecret)
        v.onLogoSecret = [this, secret = std::move(s.onLogoSecret)] {
            const Panel* shown = controller_ ? controller_->panel() : nullptr;
            secret(shown ? std::optional<Rect>(shown->frame()) : std::nullopt);
        };
    v.makeSectionBody = std::move(s.makeSectionBody);
    auto view = std::make_unique<panel::PanelView>(std::move(v));
    view_ = view.get();
    view_->onMenuShown = [this](const Menu& menu) {
        if (onMenuShown) onMenuShown(menu);
    };
    controller_ = std::make_unique<panel::PopoverPanelController>(
        panel::PopoverPanelController::Services{
            s.platform.panels, s.platform.runLoop, s.platform.screens, s.platform.appearance,
            s.managers.localization ? s.managers.localization->localizedString("Quorvane Settings", "Quorvane Settings")
                                    : std::string("Quorvane Settings"),
            s.platform.application},
        std::move(view));
    controller_->onClose = [this] {
        if (onClose) {
            const auto handler = onClose;
            handler();
        }
    };
}

SettingsPanelController::~SettingsPanelController() { controller_->onClose = nullptr; }

void SettingsPanelController::showPanel(const StatusItem& button, AppearanceName appearance) {
    appearance_ = appearance;
    controller_->showPanel(button.buttonScreenFrame(), appearance);
}

bool SettingsPanelController::keyDown(const Event& event) { return view_->keyDown(event.keyCode, event.flags); }

bool SettingsPanelController::closeMenu() {
    if (!view_->openMenu().isOpen()) return false;
    view_->closeMenu();
    return true;
}

void SettingsPanelController::setAppearance(AppearanceName appearance) {
    appearance_ = appearance;
    controller_->setAppearance(appearance);
}

}  // namespace qv::app
