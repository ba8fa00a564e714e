#include "main_host.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <iostream>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/interrupted_writes.h"
#include "foundation/program_wide.h"
#include "layouts/views/custom_layout_editor_views.h"
#include "layouts/views/layout_picker_views.h"
#include "onboarding/views/onboarding_widget.h"
#include "platform/shared/desktop_entry.h"
#include "platform/log.h"
#include "platform/product.h"
#include "platform/sim/host/desktop_alerts.h"
#include "platform/sim/host/own_window_host.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text_metrics.h"
#include "platform/services.h"
#include "platform/sim/sim_desktop.h"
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

// The autostart entry's comment in each language the program speaks, so that the desktop's list of programs
// started at login shows it in the user's.
std::map<std::string, std::string> autostartComments(const Bundle& bundle) {
    std::map<std::string, std::string> comments;
    for (const std::string& code : bundle.localizations()) {
        LocalizedBundle language;
        if (code != "en") {
            auto table = StringTable::load((bundle.resourcesDirectory() / "strings" / (code + ".json")).string());
            if (!table) continue;
            language = {code, std::make_shared<const StringTable>(std::move(*table))};
        }
        comments[language.isMain() ? std::string() : desktop_entry::localeOfLanguage(code)] =
            language.localizedString("autostart.comment", "Moves, snaps and tiles windows");
    }
    return comments;
}

}  // namespace

MachineServices::MachineServices(RunLoop& runLoop, Dialogs& dialogs, PreferencesReader& preferences, const char* argv0,
                                 const CommandLineOptions& options, std::unique_ptr<UserDefaults> memory)
    : preferences_(preferences),
      bundle_(QV_RESOURCES_DIR, product::kBundleIdentifier, product::kVersion, product::kBuild),
      loginItems_(executablePath(argv0)) {
    loginItems_.setArguments(loginItemArguments(options));
    loginItems_.setComments(autostartComments(bundle_));
    if (memory) {
        defaults_ = std::move(memory);
    } else {
        // Two copies would rewrite one defaults file in turn, each over the other's changes.
        const auto file = FileUserDefaults::defaultLocation();
        instanceLock_.emplace(SingleInstanceLock::lockFileFor(file));
        if (instanceLock_->outcome() == SingleInstanceLock::Outcome::heldElsewhere) {
            std::cerr << "quorvane: " << alreadyRunningMessage() << "\n";
            const QString platform = QGuiApplication::platformName();
            if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
                // Said in the system's language: the settings, with the language chosen there, are the
                // running copy's.
                InMemoryUserDefaults none;
                LocalizationManager language(none, bundle_, languages_);
                const ProgramWide<LocalizationManager>::Installation speaking(language);
                dialogs.runAlert(alreadyRunningAlert());
            }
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

QtHost::QtHost(QWidget* main, NotificationCenter& notifications)
    : cursors_(main), dialogs_(main), application_(main, &notifications) {
    dialogs_.colorScheme = [this] { return ColorScheme{appearance_.effectiveIsDark(), appearance_.increasedContrast()}; };
    dialogs_.filePanelTexts = localizedFilePanelTexts;
}

QtHost::~QtHost() = default;

void QtHost::install(PlatformServices& services) {
    services.panels = &panels();
    services.statusBar = &statusBar();
    services.ownWindows = &ownWindows();
    services.appearance = &appearance_;
    services.application = &application_;
    services.dialogs = &dialogs_;
    services.cursors = &cursors_;
    services.clipboard = &clipboard_;
    if (const KeyConvention* keys = keyConvention()) services.keyConvention = keys;
}

DesktopWindowHost::DesktopWindowHost(sim::SimDesktop& desktop, RunLoop& runLoop, NotificationCenter& notifications)
    : DesktopWindowHolder(desktop), QtHost(&this->DesktopWindowHolder::window, notifications),
      panels_(DesktopWindowHolder::window), statusBar_(DesktopWindowHolder::window, &runLoop) {
    // The system's appearance, which the desktop window shows as well as the program's windows follow it.
    window().setAppearance(&appearance_);
    window().onWindowServerCursor = [this](std::optional<CursorKind> kind) { cursors_.setWindowServerCursor(kind); };
    // An alert appears over the program's window that asked for it, in the program's appearance.
    dialogs_.showAlertsOn(new qt::DesktopAlerts(&window(), &application_));
    application_.onKeyWindowChanged = [&desktop](uint32_t number) { desktop.setOwnKeyWindow(number); };
    // Clicking a simulated application's window takes the keyboard from the program's windows.
    const int32_t ownPid = desktop.workspace().ownPid();
    keyWindowObserver_ = desktop.workspaceNotifications().addObserver(
        notifications::kWorkspaceDidActivateApplication, [this, ownPid](const Notification& n) {
            if (n.object != ownPid) application_.makeKeyWindow(0);
        });
}

OwnWindowRouting& DesktopWindowHost::ownWindows() { return window().ownWindows(); }

TopLevelHost::TopLevelHost(const Screens& screens, OwnWindowRouting& routing, RunLoop& runLoop,
                           NotificationCenter& notifications)
    : QtHost(nullptr, notifications), routing_(routing), panels_(screens, &routing),
      statusBar_(screens, &runLoop, true, &notifications) {
    // The program's key window takes the focus.
    application_.onKeyWindowChanged = [this](uint32_t number) { panels_.makeKeyWindow(number); };
    application_.onActivate = [this] { panels_.activate(); };
}

PlatformServices assembleServices(DesktopBackend& backend, MachineServices& machine, QtHost& host) {
    PlatformServices services;
    backend.install(services);
    machine.install(services);
    host.install(services);
    return services;
}

void holdPaintingToOneThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

void prepareApplication() {
    QApplication::setApplicationName(QString::fromUtf8(product::kName));
    holdPaintingToOneThread();
    // The views lay their text out by the fonts that paint it.
    qt::installQtTextMetrics();
    Log::setSubsystem(product::kBundleIdentifier);
}

ProgramRun::ProgramRun(const PlatformServices& services, QtHost& host) {
    installPlatform(services);
    program_ = makeProgramWithViews(services, host.painters());
    toolkitLanguage_.emplace(program_->localization());
    program_->start();
    endAtQuit_ = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { program_->terminate(); });
}

ProgramRun::~ProgramRun() {
    QObject::disconnect(endAtQuit_);
    toolkitLanguage_.reset();
    program_.reset();
    installPlatform(PlatformServices{});
}

int ProgramRun::exec() { return QApplication::exec(); }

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
