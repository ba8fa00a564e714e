#pragma once
// The settings panel as the shell drives it: the panel controller with the panel's card, fed by the
// program's settings, permission, workspaces and interface language.

#include <functional>
#include <memory>
#include <optional>

#include "app/program_managers.h"
#include "app/shell_services.h"
#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "platform/environment.h"
#include "platform/lifetime.h"
#include "settings/localization.h"

namespace qv::app {

class SettingsPanelController final : public SettingsPanelPort {
public:
    struct Services {
        PlatformServices platform;  // with panels
        ProgramManagers managers;
        const WorkspaceListPort* workspaces = nullptr;
        // Five quick taps on the header's logo, with the panel's frame on the screen (the game opens on
        // its display; none while the panel has no window).
        std::function<void(std::optional<Rect> panelFrame)> onLogoSecret;
        std::function<std::unique_ptr<panel::SectionBody>(panel::PopoverSection)> makeSectionBody;
    };
    explicit SettingsPanelController(Services services);
    ~SettingsPanelController() override;

    Panel* panel() const override { return controller_->panel(); }
    void showPanel(const StatusItem& button, AppearanceName appearance) override;
    // The menu and the focus go once the panel is out (the controller's close): a focus that left a panel
    // still on the screen would go back to the panel, and a screen reader would hear it as it closes.
    void hidePanel(bool animated) override { controller_->hidePanel(animated); }
    bool closeMenu() override;
    bool keyDown(const Event& event) override;
    bool fieldHasKeyboard() const override;
    bool isVisible() const override { return controller_->isVisible(); }
    void refreshContent() override { view_->refresh(); }
    void setAppearance(AppearanceName appearance) override;

    AppearanceName appearance() const { return appearance_; }
    panel::PopoverPanelController& controller() { return *controller_; }
    panel::PanelView& view() { return *view_; }

private:
    std::unique_ptr<panel::PanelView> makeView();
    // The card's content made again, in the interface language chosen now.
    void rebuildView();

    AppearanceName appearance_ = AppearanceName::system;
    RunLoop* runLoop_ = nullptr;
    LocalizationManager* localization_ = nullptr;
    panel::PanelView::Services viewServices_;
    panel::PanelView* view_ = nullptr;
    std::unique_ptr<panel::PopoverPanelController> controller_;
    AppLanguage builtFor_ = AppLanguage::system;
    uint64_t languageObserver_ = 0;
    LifetimeScope lifetime_;
};

}  // namespace qv::app
