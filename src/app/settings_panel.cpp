#include "app/settings_panel.h"

#include "app/accessibility_manager.h"
#include "settings/localization.h"

namespace qv::app {

SettingsPanelController::SettingsPanelController(Services s)
    : runLoop_(s.platform.runLoop), localization_(s.managers.localization) {
    panel::PanelView::Services& v = viewServices_;
    v.runLoop = s.platform.runLoop;
    v.notifications = s.platform.notifications;
    v.screens = s.platform.screens;
    v.settings = s.managers.settings;
    v.urlOpener = s.platform.urlOpener;
    if (const AccessibilityManager* a = s.managers.accessibilityManager)
        v.accessibilityGranted = [a] { return a->isAccessibilityGranted(); };
    if (const WorkspaceListPort* w = s.workspaces) v.workspaceCount = [w] { return w->all().size(); };
    if (const LocalizationManager* l = s.managers.localization) {
        v.localize = l->lookup();
        v.countedText = [l](std::string_view key, long long count, std::string_view one, std::string_view other) {
            return formatIntegers(l->countedString(key, count, one, other), {count});
        };
    }
    if (s.onLogoSecret)
        v.onLogoSecret = [this, secret = std::move(s.onLogoSecret)] {
            const Panel* shown = controller_ ? controller_->panel() : nullptr;
            secret(shown ? std::optional<Rect>(shown->frame()) : std::nullopt);
        };
    v.makeSectionBody = std::move(s.makeSectionBody);
    controller_ = std::make_unique<panel::PopoverPanelController>(
        panel::PopoverPanelController::Services{
            s.platform.panels, s.platform.runLoop, s.platform.screens, s.platform.appearance,
            s.managers.localization ? s.managers.localization->localizedString("Quorvane Settings", "Quorvane Settings")
                                    : std::string("Quorvane Settings"),
            s.platform.application},
        makeView());
    controller_->onClose = [this] {
        // A hide that did not come through hidePanel (the window manager closed the panel) leaves no menu
        // open and no control focused either.
        view_->closeMenu();
        view_->clearFocus();
        if (onClose) {
            const auto handler = onClose;
            handler();
        }
    };
    // A new interface language replaces the card's content with a fresh one, every text looked up again and
    // the open section, menu and focus started over. After the change has run its course: the change may come
    // from the card's own language menu, whose press is still running.
    if (localization_) builtFor_ = localization_->language();
    if (localization_ && runLoop_)
        languageObserver_ = localization_->observation().addObserver([this](std::string_view, ObservationPhase phase) {
            if (phase == ObservationPhase::didChange) lifetime_.post(*runLoop_, [this] { rebuildView(); });
        });
}

std::unique_ptr<panel::PanelView> SettingsPanelController::makeView() {
    auto view = std::make_unique<panel::PanelView>(viewServices_);
    view_ = view.get();
    view_->onMenuShown = [this](const Menu& menu) {
        if (onMenuShown) onMenuShown(menu);
    };
    return view;
}

void SettingsPanelController::rebuildView() {
    // The content is the one of its chosen language: the same choice again keeps it, and two changes before
    // the rebuild ran build once, for the last.
    const AppLanguage language = localization_->language();
    if (language == builtFor_) return;
    builtFor_ = language;
    controller_->setTitle(localization_->localizedString("Quorvane Settings", "Quorvane Settings"));
    controller_->replaceContent(makeView());
}

SettingsPanelController::~SettingsPanelController() {
    if (localization_ && languageObserver_) localization_->observation().removeObserver(languageObserver_);
    controller_->onClose = nullptr;
}

void SettingsPanelController::showPanel(const StatusItem& button, AppearanceName appearance) {
    appearance_ = appearance;
    controller_->showPanel(button.buttonScreenFrame(), appearance);
}

bool SettingsPanelController::keyDown(const Event& event) { return view_->keyDown(event.keyCode, event.flags); }

bool SettingsPanelController::fieldHasKeyboard() const { return view_->fieldHasKeyboard(); }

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
