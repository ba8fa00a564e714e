/*
 * Assembles what both desktop runs stand on, then starts and ends the program there.
 * MachineServices opens the settings and builds this machine's own services; assembleServices
 * merges them with the desktop's and the host's into one PlatformServices; ProgramRun installs
 * that set process-wide and runs a Program on it. The set holds raw pointers into the
 * MachineServices, so that object must outlive the ProgramRun. Callers check isOpen() before
 * assembling, since a run refused the settings has none to hand out.
 */
#include "main_host.h"

#include <QGuiApplication>
#include <QThreadPool>

#include <iostream>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/interrupted_writes.h"
#include "foundation/program_wide.h"
#include "onboarding/views/tour_media_view.h"
#include "platform/shared/desktop_entry.h"
#include "platform/log.h"
#include "platform/product.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text_metrics.h"
#include "platform/services.h"
#include "settings/localization.h"

namespace qv::app {

// Each call looks the texts up afresh, so a caller gets the language in force at that moment. Only
// the accept button depends on `save`.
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

// The link names the running binary however it was started; argv[0], resolved against the current
// directory, serves only where the link cannot be read.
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
        // English needs no table, its texts being the defaults given in the code. Another
        // language, say "de", is read from strings/de.json under the resources, and gets no entry
        // if that fails to load.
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
    // With `memory` no location is looked up, so `location` is empty in that case too; `memory`
    // has to be tested first below.
    const auto location = memory ? std::nullopt : FileUserDefaults::defaultLocation();
    if (memory) {
        defaults_ = std::move(memory);
    } else if (!location) {
        // No folder of the user's own to keep them in (the log has said why): this session's settings live
        // in memory, as they would with nowhere to write.
        defaults_ = std::make_unique<InMemoryUserDefaults>();
    } else {
        // Two copies would rewrite one defaults file in turn, each over the other's changes.
        const auto& file = *location;
        // Taken before the settings file is opened. As a member declared ahead of defaults_, the
        // lock is destroyed after the settings object.
        instanceLock_.emplace(SingleInstanceLock::lockFileFor(file));
        if (instanceLock_->outcome() == SingleInstanceLock::Outcome::heldElsewhere) {
            std::cerr << "quorvane: " << alreadyRunningMessage() << "\n";
            const QString platform = QGuiApplication::platformName();
            // These platforms show nothing on a screen, so nobody could answer an alert; the line
            // on standard error has to do.
            if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
                // Said in the system's language: the settings, with the language chosen there, are the
                // running copy's.
                InMemoryUserDefaults none;
                LocalizationManager language(none, bundle_, languages_);
                const ProgramWide<LocalizationManager>::Installation speaking(language);
                dialogs.runAlert(alreadyRunningAlert());
            }
            // Leaves defaults_ null, which is what isOpen() reports; the keyboard layout and the
            // updater are not made either.
            return;
        }
        // A failed check is not taken for a running copy: the run warns and goes on with the
        // settings file.
        if (instanceLock_->outcome() == SingleInstanceLock::Outcome::failed)
            std::cerr << "quorvane: could not check for another running copy (" << instanceLock_->error() << ")\n";
        defaults_ = std::make_unique<FileUserDefaults>(file);
        removeInterruptedWrites(*instanceLock_, file, *defaults_);
    }
    keyboardLayout_ = makeXkbKeyboardLayout();
    if (!keyboardLayout_) keyboardLayout_ = std::make_unique<UsKeyboardLayout>();
    // Built last because it takes a reference to the settings object, which by now exists on each
    // path that gets here.
    updater_.emplace(*defaults_, runLoop, std::function<double()>{}, &dialogs);
}

void MachineServices::install(PlatformServices& services) {
    services.defaults = defaults_.get();
    services.preferences = &preferences_;
    services.loginItems = &loginItems_;
    // A desktop that knows its keyboard's layout (the X server's) names keys by it.
    if (!services.keyboardLayout) services.keyboardLayout = keyboardLayout_.get();
    services.bundle = &bundle_;
    services.languages = &languages_;
    services.crashReporter = &crashReporter_;
    services.updater = updater_ ? &*updater_ : nullptr;
}

PlatformServices assembleServices(DesktopBackend& backend, MachineServices& machine, qt::QtHost& host) {
    // The host's file panels speak the program's interface language.
    host.dialogs().filePanelTexts = localizedFilePanelTexts;
    // Asked when needed rather than fixed now: no shared localization manager may exist at that
    // moment, and the answer is then an empty string.
    host.dialogs().textLanguage = [] {
        const LocalizationManager* languages = LocalizationManager::sharedIfAvailable();
        return languages ? languages->effectiveLanguageCode() : std::string();
    };
    // The desktop goes first because the machine supplies its keyboard layout only where that slot
    // is still empty.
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

// The services are installed before the program is made on them, and the toolkit's language is set
// before start(), so it is in place for whatever start-up shows. The quit handler captures `this`,
// so the destructor must disconnect it.
ProgramRun::ProgramRun(const PlatformServices& services) {
    installPlatform(services);
    program_ = makeProgramWithViews(services);
    toolkitLanguage_.emplace(program_->localization());
    program_->start();
    endAtQuit_ = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { program_->terminate(); });
}

// Undoes the constructor in reverse: the handler uses program_ and toolkitLanguage_ was built on
// its localization, so both go before the program. The empty services come last, leaving no
// installed pointers to a machine about to be destroyed.
ProgramRun::~ProgramRun() {
    QObject::disconnect(endAtQuit_);
    toolkitLanguage_.reset();
    program_.reset();
    installPlatform(PlatformServices{});
}

int ProgramRun::exec() { return QApplication::exec(); }

std::unique_ptr<Program> makeProgramWithViews(const PlatformServices& services) {
    auto program = std::make_unique<Program>(services, Program::Managers::shared, [](AppDelegate::Environment& env) {
        env.makeOnboardingSurface = onboarding_views::qtOnboardingSurfaces();
    });
    return program;
}

}  // namespace qv::app
