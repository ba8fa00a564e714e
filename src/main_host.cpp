#include "main_host.h"

#include <QGuiApplication>

#include <iostream>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/interrupted_writes.h"
#include "layouts/views/custom_layout_editor_views.h"
#include "layouts/views/layout_picker_views.h"
#include "onboarding/views/onboarding_widget.h"
#include "platform/qt/qt_services.h"
#include "platform/services.h"
#include "settings/localization.h"
#include "tabgroups/views/tab_bar_views.h"

namespace qv::app {

qt::FilePanelTexts localizedFilePanelTexts(bool save) {
    qt::FilePanelTexts t;
    t.lookIn = localized("filePanel.lookIn", "Look in:");
    t.fileName = localized("filePanel.fileName", "File name:");
    t.fileType = localized("filePanel.fileType", "Files of type:");
    t.accept = save ? localized("filePanel.save", "Save") : localized("filePanel.open", "Open");
    t.cancel = localized("common.cancel", "Cancel");
    return t;
}

namespace {

std::filesystem::path executablePath(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::absolute(argv0) : self;
}

}  // namespace

MachineServices::MachineServices(RunLoop& runLoop, Dialogs& dialogs, const char* argv0, const char* bundleIdentifier,
                                 const char* version, std::unique_ptr<UserDefaults> memory)
    : bundle_(QV_RESOURCES_DIR, bundleIdentifier, version), loginItems_(executablePath(argv0)) {
    if (memory) {
        defaults_ = std::move(memory);
    } else {
        // Two copies would rewrite one defaults file in turn, each over the other's changes.
        const auto file = FileUserDefaults::defaultLocation();
        instanceLock_.emplace(SingleInstanceLock::lockFileFor(file));
        if (instanceLock_->outcome() == SingleInstanceLock::Outcome::heldElsewhere) {
            std::cerr << "quorvane: " << alreadyRunningMessage() << "\n";
            const QString platform = QGuiApplication::platformName();
            if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
                dialogs.runAlert({AlertStyle::informational, "Quorvane is already running", alreadyRunningMessage(), {"OK"}});
            return;
        }
        if (instanceLock_->outcome() == SingleInstanceLock::Outcome::failed)
            std::cerr << "quorvane: could not check for another running copy (" << instanceLock_->error() << ")\n";
        defaults_ = std::make_unique<FileUserDefaults>(file);
        removeInterruptedWrites(*instanceLock_, file, *defaults_);
    }
    keyboardLayout_ = makeXkbKeyboardLayout();
    if (!keyboardLayout_) keyboardLayout_ = std::make_unique<UsKeyboardLayout>();
    updater_.emplace(*defaults_, runLoop, std::function<double()>{}, &dialogs);
}

void MachineServices::install(PlatformServices& services) {
    services.defaults = defaults_.get();
    services.preferences = &preferences_;
    services.loginItems = &loginItems_;
    services.keyboardLayout = keyboardLayout_.get();
    services.bundle = &bundle_;
    services.languages = &languages_;
    services.crashReporter = &crashReporter_;
    services.updater = updater_ ? &*updater_ : nullptr;
}

std::unique_ptr<Program> makeProgramWithViews(const PlatformServices& services, qt::PanelPainters& host) {
    auto program = std::make_unique<Program>(services, Program::Managers::shared, [](AppDelegate::Environment& env) {
        env.makeOnboardingSurface = onboarding_views::qtOnboardingSurfaces();
    });
    layouts_views::installPickerViews(host, program->layoutPicker(), program->customLayouts());
    layouts_views::installEditorViews(host, program->customLayoutEditor());
    if (qv::TabBarOverlayManager* bars = program->tabBarOverlay().bars()) {
        const Appearance* appearance = services.appearance;
        AppSettings* settings = &program->settings();
        tabgroups_views::installTabBarViews(host, *bars, *services.workspace, [settings, appearance] {
            return previewIsDark(*settings, appearance);
        });
    }
    return program;
}

}  // namespace qv::app
