// What a screen reader hears of the program, on the desktop's accessibility bus: a session bus of the test's
// own with the desktop's accessibility bus launched on it (its daemon and registry), the program joined to it
// as `quorvane --x11` joins it, and a listener that registers for the events a screen reader asks for. The
// toolkit's bridge carries the focus to the bus with the element it arrived at, but no new name or
// description of an element (it sends the element in place of the text), so what a reader says is what the
// focus arrives at: these tests hear the focus go, and read what it went to.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEvent>
#include <QFileDialog>
#include <QTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/onboarding_window.h"
#include "app/settings_panel.h"
#include "layouts/layout_picker_manager.h"
#include "layouts/layout_picker_panel.h"
#include "main_x11.h"
#include "onboarding/onboarding_tour.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/scoped_env.h"
#include "platform/shared/user_defaults.h"
#include "platform/x11/host/top_level_windows.h"
#include "settings/app_settings.h"
#include "test_folder.h"
#include "x11/x11_bus.h"
#include "x11/x11_toolkit.h"

namespace qv::x11test {

// The focus events a screen reader hears, each with what the element it names said of itself as it came.
class HeardFocus final : public QObject {
    Q_OBJECT
public:
    struct Told {
        std::string name;
        std::string description;
        QAccessible::Role role = QAccessible::NoRole;
    };
    std::vector<Told> told;

public Q_SLOTS:
    void focus(const QDBusMessage& message) {
        // An element's path ends in the toolkit's id of it; the application's root is no element of a window.
        bool isElement = false;
        const QAccessible::Id id = message.path().section(QLatin1Char('/'), -1).toUInt(&isElement);
        QAccessibleInterface* e = isElement ? QAccessible::accessibleInterface(id) : nullptr;
        if (!e || !e->isValid()) {
            told.push_back({"(gone)", {}, QAccessible::NoRole});
            return;
        }
        told.push_back(
            {e->text(QAccessible::Name).toStdString(), e->text(QAccessible::Description).toStdString(), e->role()});
    }
};

namespace {

const QString kA11yBus = QStringLiteral("org.a11y.Bus");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");

class X11ScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XDG_CONFIG_HOME",
                                 "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "LANGUAGE"})
            env_.push_back(std::make_unique<qv::testing::ScopedEnv>(name));
        std::string error;
        bus_ = std::make_unique<PrivateBus>(error);
        ASSERT_EQ(error, "");
        // The desktop's accessibility bus, as a session starts it; the program joins it from the start.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        environment.remove(QStringLiteral("DISPLAY"));
        // Its bus's socket in a folder of the test's own: tests run at once must not share one.
        const std::filesystem::path runtime = folder_.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        launcher_.setProcessEnvironment(environment);
        launcher_.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
        launcher_.setArguments({QStringLiteral("--launch-immediately")});
        launcher_.start();
        ASSERT_TRUE(launcher_.waitForStarted()) << "at-spi-bus-launcher did not start (at-spi2-core)";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8().constData(), 1);
        ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);

        toolkit_ = std::make_unique<ToolkitOnServer>(error, true, WindowManager::openbox);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(toolkit_->ready());
        const std::filesystem::path home = folder_.path();
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (home / "system").c_str(), 1);
        ::setenv("LANGUAGE", "en", 1);
        probe_ = std::make_unique<Probe>(toolkit_->display());
        ASSERT_NO_FATAL_FAILURE(listen());

        desktop_ = x11::X11Desktop::open(loop_, notifications_, error, toolkit_->display().c_str());
        ASSERT_NE(desktop_, nullptr) << error;
        app::CommandLineOptions options;
        options.x11 = true;
        run_ = std::make_unique<app::X11ProgramRun>(loop_, notifications_, *desktop_, *qApp, "test_x11", options,
                                                    std::make_unique<InMemoryUserDefaults>());
        ASSERT_TRUE(run_->isOpen());
        desktop_->dispatch();
        // The first launch's tour: out of the way until a test opens it again.
        ASSERT_TRUE(runUntil([&] {
            const app::OnboardingWindow* tour = program().delegate().onboardingWindow();
            return tour && tour->isVisible();
        })) << "the tour did not open";
        program().delegate().onboardingWindow()->close();
        ASSERT_TRUE(runUntil([&] { return !program().delegate().onboardingWindow()->isVisible(); }));
    }
    void TearDown() override {
        run_.reset();
        desktop_.reset();
        // The program's event loop deletes its panels' windows after the turn, and the toolkit's bridge frees the
        // keys it holds for the registry as the answers come; the test's pump never returns to a loop, and what
        // is left for the toolkit's end is lost with it (a leak at exit, now and then).
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        probe_.reset();
        if (!readerName_.isEmpty()) QDBusConnection::disconnectFromBus(readerName_);
        toolkit_.reset();
        launcher_.terminate();
        launcher_.waitForFinished();
        bus_.reset();
    }

    // Registers for the focus, as a screen reader does, and waits until the program's bridge sends it.
    void listen() {
        QDBusConnection session = bus_->connect(QStringLiteral("reader-session"));
        QString address;
        ASSERT_TRUE(runUntil([&] {
            QDBusReply<QString> reply = session.call(QDBusMessage::createMethodCall(
                kA11yBus, QStringLiteral("/org/a11y/bus"), kA11yBus, QStringLiteral("GetAddress")));
            if (reply.isValid()) address = reply.value();
            return !address.isEmpty();
        })) << "the accessibility bus did not come up";
        readerName_ = QStringLiteral("reader");
        QDBusConnection reader = QDBusConnection::connectToBus(address, readerName_);
        ASSERT_TRUE(reader.isConnected());
        ASSERT_TRUE(reader.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"),
                                   QStringLiteral("Focus"), &heard_, SLOT(focus(QDBusMessage))));
        for (const char* event : {"focus:", "object:state-changed:focused"}) {
            QDBusMessage call = QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"),
                                                               kRegistry, QStringLiteral("RegisterEvent"));
            call << QString::fromLatin1(event);
            const QDBusMessage reply = reader.call(call);
            ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        }
        // The bridge sends what a reader listens for once it has joined the bus and heard of the listener.
        QWidget probe;
        probe.setAccessibleName(QStringLiteral("probe"));
        ASSERT_TRUE(runUntil([&] {
            QAccessibleEvent event(&probe, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return std::any_of(heard_.told.begin(), heard_.told.end(),
                               [](const HeardFocus::Told& t) { return t.name == "probe"; });
        })) << "the program's bridge never sent the focus to the bus";
        heard_.told.clear();
    }

    bool runUntil(const std::function<bool()>& done) {
        const double deadline = steadySeconds() + kLastGuardSeconds;
        while (!done()) {
            if (steadySeconds() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Waits until the focus was heard arriving at an element named `name`; what it was told, else nothing.
    std::optional<HeardFocus::Told> heardFocusOn(const std::string& name) {
        std::optional<HeardFocus::Told> found;
        runUntil([&] {
            for (const HeardFocus::Told& t : heard_.told)
                if (t.name == name) found = t;
            return found.has_value();
        });
        return found;
    }
    // Waits until everything the program's bridge sent so far has reached the listener: a focus sent now
    // arrives after it.
    void heardAllSentSoFar() {
        QWidget marker;
        marker.setAccessibleName(QStringLiteral("marker"));
        QAccessibleEvent event(&marker, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
        ASSERT_TRUE(heardFocusOn("marker")) << "the bridge's marker never arrived";
    }
    std::string heardSoFar() const {
        std::string out;
        for (const HeardFocus::Told& t : heard_.told) out += "\n  \"" + t.name + "\" (" + t.description + ")";
        return out.empty() ? " nothing" : out;
    }
    void press(std::initializer_list<uint8_t> keys) {
        for (uint8_t k : keys) probe_->key(k, true);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) probe_->key(*it, false);
    }

    // Opens the settings panel's sections (or groups) of these names, one inside the other.
    void openSections(std::initializer_list<const char*> names) {
        const auto elements = [&] { return settingsPanel().view().elements(); };
        for (const char* name : names) {
            const auto section = [&](const std::vector<panel::PanelElement>& all) {
                return std::find_if(all.begin(), all.end(), [&](const panel::PanelElement& e) {
                    return e.name == name && e.press && e.checked.has_value();
                });
            };
            ASSERT_TRUE(runUntil([&] {
                const auto all = elements();
                return section(all) != all.end();
            })) << name
                << " does not show";
            const auto all = elements();
            if (!*section(all)->checked) section(all)->press();
            ASSERT_TRUE(runUntil([&] {
                const auto now = elements();
                return *section(now)->checked;
            })) << name
                << " did not open";
        }
    }
    std::optional<panel::PanelElement> focusedElement() {
        for (const panel::PanelElement& e : settingsPanel().view().elements())
            if (e.focused) return e;
        return std::nullopt;
    }
    // Tab until the keyboard is on a control named `name`; the control.
    std::optional<panel::PanelElement> tabTo(const std::string& name) {
        const auto focusedPlace = [&] {
            const auto e = focusedElement();
            return e ? e->name + "/" + e->context : std::string();
        };
        if (!runUntil([&] { return settingsPanel().panel() && settingsPanel().panel()->isOnScreen(); }))
            return std::nullopt;
        for (int i = 0; i < 80; ++i) {
            if (const auto e = focusedElement(); e && e->name == name) return e;
            const std::string before = focusedPlace();
            press({kTab});
            if (!runUntil([&] { return focusedPlace() != before; })) return std::nullopt;
        }
        return std::nullopt;
    }

    app::Program& program() { return run_->program(); }
    app::SettingsPanelController& settingsPanel() {
        return dynamic_cast<app::SettingsPanelController&>(program().delegate().popoverPanel());
    }

    static constexpr uint8_t kTab = 23, kSpace = 65, kEscape = 9, kReturn = 36;
    static constexpr uint8_t kControl = 37, kAlt = 64, kShift = 50, k9 = 18, kA = 38;

    test::TestFolder folder_{"x11-screen-reader"};
    std::vector<std::unique_ptr<qv::testing::ScopedEnv>> env_;
    std::unique_ptr<PrivateBus> bus_;
    QProcess launcher_;
    QString readerName_;
    HeardFocus heard_;
    std::unique_ptr<ToolkitOnServer> toolkit_;
    std::unique_ptr<Probe> probe_;
    qt::QtRunLoop loop_;
    NotificationCenter notifications_;
    std::unique_ptr<x11::X11Desktop> desktop_;
    std::unique_ptr<app::X11ProgramRun> run_;
};

// The tour's pages are told by their titles: as the tour opens, and as Return takes the primary button on to
// the next page, the focus arrives at the page, named by its title. Its text is a text of its own in the page,
// which a reader reads with the page, and nothing else of the page repeats it (a reader would say it twice).
TEST_F(X11ScreenReaderTest, EachPageOfTheTourIsToldByItsTitleAsTheKeyboardComesToIt) {
    const auto textsOf = [](const std::string& page) {
        std::vector<std::string> texts;
        std::vector<QAccessibleInterface*> all;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) qt::accessibleDescendants(QAccessible::queryAccessibleInterface(w), all);
        for (QAccessibleInterface* e : all)
            if (e->role() == QAccessible::StaticText && e->parent() &&
                e->parent()->text(QAccessible::Name).toStdString() == page)
                texts.push_back(e->text(QAccessible::Name).toStdString());
        return texts;
    };
    program().delegate().showOnboardingTour();
    const auto welcome = heardFocusOn("Welcome to Quorvane");
    ASSERT_TRUE(welcome) << "the first page was not told; heard:" << heardSoFar();
    EXPECT_EQ(textsOf("Welcome to Quorvane"), std::vector<std::string>{"Window management at the speed of thought."});
    EXPECT_EQ(welcome->description, "") << "the page repeats its text";
    press({kReturn});
    const auto next = heardFocusOn("Pick a Modifier");
    ASSERT_TRUE(next) << "the next page was not told; heard:" << heardSoFar();
    const std::vector<std::string> texts = textsOf("Pick a Modifier");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts.front().find("Hold this key while dragging"), std::string::npos) << texts.front();
    EXPECT_EQ(next->description, "") << "the page repeats its text";
    // Tab to the page's primary button and on with it: the focus stays on the primary button, of the new page.
    heard_.told.clear();
    const OnboardingTour& tour = program().delegate().onboardingWindow()->view();
    for (int i = 0; i < 10 && tour.focusedControl() != TourControl::primary; ++i) {
        const auto before = tour.focusedControl();
        press({kTab});
        ASSERT_TRUE(runUntil([&] { return tour.focusedControl() != before; }));
    }
    ASSERT_EQ(tour.focusedControl(), TourControl::primary);
    ASSERT_TRUE(heardFocusOn("Continue")) << heardSoFar();
    heard_.told.clear();
    press({kSpace});
    ASSERT_TRUE(runUntil([&] { return tour.flow().currentStep() == OnboardingStep::throwToZone; }));
    const auto continued = heardFocusOn("Continue");
    ASSERT_TRUE(continued) << "the focus was not told again on the next page; heard:" << heardSoFar();
    // Told in a page named by its title: the element's parent.
    const std::vector<QAccessibleInterface*> pages = [] {
        std::vector<QAccessibleInterface*> all, out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) qt::accessibleDescendants(QAccessible::queryAccessibleInterface(w), all);
        for (QAccessibleInterface* e : all)
            if (e->state().focused && e->text(QAccessible::Name) == QStringLiteral("Continue") && e->parent())
                out.push_back(e->parent());
        return out;
    }();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages.front()->text(QAccessible::Name).toStdString(), "Throw to Zone");
}

// Recording a shortcut: the focus goes to the recorder, which says it waits for keys and what for, and arrives
// there again with each combination it refuses, saying why; then back to the button, which says the
// combination recorded, or that the recording was cancelled.
TEST_F(X11ScreenReaderTest, ARecordingIsToldAsItStartsAsItRefusesAndAsItEndsWithAShortcutOrCancelled) {
    program().delegate().togglePopover();
    ASSERT_TRUE(runUntil([&] { return settingsPanel().isVisible(); })) << "the settings panel did not open";
    const auto elements = [&] { return settingsPanel().view().elements(); };
    // The window actions' section, and in it the group of the action to record for.
    ASSERT_NO_FATAL_FAILURE(openSections({"Window Actions", "Full Screen"}));
    // Tab until the keyboard is on a shortcut's button.
    const auto chip = tabTo("Record Shortcut");
    ASSERT_TRUE(chip) << "Tab never reached a shortcut's button";
    ASSERT_TRUE(heardFocusOn("Record Shortcut")) << heardSoFar();

    heard_.told.clear();
    press({kSpace});
    const auto recording = heardFocusOn("Shortcut Recorder");
    ASSERT_TRUE(recording) << "the recording's start was not told; heard:" << heardSoFar();
    EXPECT_EQ(recording->description, chip->context + ". Type keys");

    // A combination another action holds is refused, and a reader hears it: the recorder again, saying why.
    // The same one again is news again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        heard_.told.clear();
        press({kControl, kAlt, kA});
        const auto refused = heardFocusOn("Shortcut Recorder");
        ASSERT_TRUE(refused) << "refusal " << attempt << " was not told; heard:" << heardSoFar();
        EXPECT_EQ(refused->description, chip->context + ". In use — First Third already uses this combination.");
    }

    heard_.told.clear();
    // (Ctrl+Alt with a function key is the server's, to switch consoles.)
    press({kControl, kAlt, kShift, k9});
    const auto recorded = heardFocusOn("Record Shortcut");
    const auto pill = [&] {
        std::string out;
        for (const panel::PanelElement& e : elements())
            if (e.name == "Shortcut Recorder" || e.focused) out += " " + e.name + " = " + e.value.value_or("") + ";";
        return out;
    };
    ASSERT_TRUE(recorded) << "the recording's end was not told; heard:" << heardSoFar() << "; shown:" << pill();
    const std::string combination =
        recorded->description.substr(std::min(recorded->description.size(), chip->context.size() + 2));
    EXPECT_EQ(recorded->description, chip->context + ". " + combination);
    for (const char* key : {"Ctrl", "Alt", "Shift", "9"})
        EXPECT_NE(combination.find(key), std::string::npos) << combination;

    press({kSpace});
    ASSERT_TRUE(heardFocusOn("Shortcut Recorder")) << heardSoFar();
    heard_.told.clear();
    press({kEscape});
    const auto cancelled = heardFocusOn("Record Shortcut");
    ASSERT_TRUE(cancelled) << "the cancelled recording was not told; heard:" << heardSoFar();
    EXPECT_EQ(cancelled->description, chip->context + ". Recording cancelled. " + combination);
}

// The settings panel closed by Escape: the focus leaves with it, and a reader hears whatever the window system
// gives the keyboard to, never the closing panel's own window as if it had just taken the keyboard.
TEST_F(X11ScreenReaderTest, TheSettingsPanelClosedByEscapeIsNotToldFocusedAsItGoes) {
    program().delegate().togglePopover();
    ASSERT_TRUE(runUntil([&] { return settingsPanel().panel() && settingsPanel().panel()->isOnScreen(); }))
        << "the settings panel did not open";
    const auto focusedName = [&] {
        for (const panel::PanelElement& e : settingsPanel().view().elements())
            if (e.focused) return e.name;
        return std::string();
    };
    press({kTab});
    ASSERT_TRUE(runUntil([&] { return !focusedName().empty(); })) << "Tab focused nothing";
    ASSERT_TRUE(heardFocusOn(focusedName())) << heardSoFar();
    heard_.told.clear();
    press({kEscape});
    ASSERT_TRUE(runUntil([&] { return !settingsPanel().isVisible(); })) << "Escape did not close the panel";
    ASSERT_NO_FATAL_FAILURE(heardAllSentSoFar());
    for (const HeardFocus::Told& t : heard_.told)
        EXPECT_NE(t.name, "Quorvane Settings") << "the closing panel was told focused; heard:" << heardSoFar();
}

// The settings panel's window holds its controls in one unnamed pane: a reader walks a window's direct
// children each time it presents anything, so one child is one walk. Scripts see through the pane, and the
// control a key leaves focused is the same element after the panel told what the key did (a section opened).
TEST_F(X11ScreenReaderTest, TheSettingsPanelsControlsAreInOnePaneAndKeepTheirElementsAsTheyAreTold) {
    program().delegate().togglePopover();
    ASSERT_TRUE(runUntil([&] { return settingsPanel().panel() && settingsPanel().panel()->isOnScreen(); }))
        << "the settings panel did not open";
    auto* top = dynamic_cast<qt::TopLevelPanel*>(settingsPanel().panel());
    ASSERT_TRUE(top && top->window());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(top->window());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->childCount(), 1);
    QAccessibleInterface* pane = window->child(0);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->role(), QAccessible::Client);
    EXPECT_EQ(pane->text(QAccessible::Name), QString());
    EXPECT_EQ(pane->parent(), window);
    EXPECT_EQ(window->indexOfChild(pane), 0);
    // What scripts read names the controls as the window's own.
    std::vector<std::string> names;
    for (QAccessibleInterface* e : qt::accessibleChildren(window)) names.push_back(qt::accessibleName(e));
    EXPECT_NE(std::find(names.begin(), names.end(), "Snapping & Tiling"), names.end())
        << "the window's controls as scripts see them: " << ::testing::PrintToString(names);

    ASSERT_TRUE(tabTo("Snapping & Tiling")) << "Tab never reached the section";
    ASSERT_TRUE(heardFocusOn("Snapping & Tiling")) << heardSoFar();
    const auto focusedElementNow = [&]() -> QAccessibleInterface* {
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(window, all);
        for (QAccessibleInterface* e : all)
            if (e->state().focused) return e;
        return nullptr;
    };
    QAccessibleInterface* before = focusedElementNow();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->text(QAccessible::Name).toStdString(), "Snapping & Tiling");
    bool isIn = false;
    for (QAccessibleInterface* up = before->parent(); up; up = up->parent()) isIn = isIn || up == pane;
    EXPECT_TRUE(isIn) << "the focused control is not in the pane";
    const bool open = before->state().expanded;
    // Pressed as a screen reader presses it: a key last in a test may still be held by the toolkit's bridge for
    // the registry's verdict as the window goes, and a key held for a window gone is never freed.
    ASSERT_NE(before->actionInterface(), nullptr);
    before->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(runUntil([&] { return focusedElementNow() && focusedElementNow()->state().expanded != open; }))
        << "the press did not open or close the section";
    EXPECT_EQ(focusedElementNow(), before) << "the section's button became another element as the change was told";
    EXPECT_EQ(window->child(0), pane) << "the pane became another element as the change was told";
}

// The layout picker opened by its hot key, centred on the screen with nothing chosen yet: a reader hears where
// the keyboard is in it, its first entry, where Tab starts, and not only the window it came in.
TEST_F(X11ScreenReaderTest, TheLayoutPickerOpenedTellsTheEntryTheKeyboardStartsFrom) {
    LayoutPickerManager& picker = program().layoutPicker();
    const std::vector<ScreenRef> screens = desktop_->screens().screens();
    ASSERT_FALSE(screens.empty());
    picker.toggle(Point{0, 0}, screens.front(), true);
    ASSERT_TRUE(runUntil([&] { return picker.pickerPanel() && picker.pickerPanel()->window().isOnScreen(); }))
        << "the picker did not show";
    ASSERT_FALSE(picker.pickerPanel()->items().empty());
    const std::string first = picker.pickerPanel()->items().front().name;
    ASSERT_TRUE(heardFocusOn(first)) << "the opened picker told no entry; heard:" << heardSoFar();
    EXPECT_EQ(picker.selectedIndex(), std::nullopt) << "nothing is chosen by opening";
    // After the window: a reader that heard the window come last would be left on the window.
    ASSERT_NO_FATAL_FAILURE(heardAllSentSoFar());
    const auto last = [&](const std::string& name) {
        const auto it = std::find_if(heard_.told.rbegin(), heard_.told.rend(),
                                     [&](const HeardFocus::Told& t) { return t.name == name; });
        return std::distance(it, heard_.told.rend());
    };
    EXPECT_GT(last(first), last("Layout Picker")) << heardSoFar();
    picker.dismiss(false);
}

// Export Backup from the keyboard: as the file panel goes the settings panel has the keyboard again (where a
// window manager left to choose hands it to another program), and a reader hears it back on the button, which
// says what came of the export.
TEST_F(X11ScreenReaderTest, AfterTheFilePanelTheSettingsPanelHasTheKeyboardAndSaysWhatCameOfIt) {
    // The panel opens in the home folder, the test's own.
    qv::testing::ScopedEnv home("HOME");
    ::setenv("HOME", folder_.path().c_str(), 1);
    program().delegate().togglePopover();
    ASSERT_TRUE(runUntil([&] { return settingsPanel().isVisible(); })) << "the settings panel did not open";
    ASSERT_NO_FATAL_FAILURE(openSections({"Settings", "Backup & Reset"}));
    ASSERT_TRUE(tabTo("Export Backup")) << "Tab never reached Export Backup";
    ASSERT_TRUE(heardFocusOn("Export Backup")) << heardSoFar();
    heard_.told.clear();

    // The file panel runs a loop of its own: answered from within it, by Return once it has the keyboard.
    bool answered = false;
    QTimer answer;
    const double deadline = steadySeconds() + kLastGuardSeconds;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || answered) return;
        if (QApplication::activeWindow() == panel && panel->isVisible()) {
            answered = true;
            // Let go only once the panel is gone: a key the bridge still holds for a widget that goes is lost.
            probe_->key(kReturn, true);
        } else if (steadySeconds() > deadline) {
            answered = true;
            panel->reject();
        }
    });
    answer.start(20);
    press({kSpace});
    ASSERT_TRUE(runUntil([&] { return answered && !QApplication::activeModalWidget(); }))
        << "the file panel did not come and go";
    answer.stop();
    probe_->key(kReturn, false);
    ASSERT_TRUE(std::filesystem::exists(folder_.path() / "Quorvane-Settings.json")) << "the panel was not answered";

    const auto back = heardFocusOn("Export Backup");
    ASSERT_TRUE(back) << "the keyboard back on the panel was not told; heard:" << heardSoFar();
    EXPECT_EQ(back->description, "Backup saved.");
    auto* top = dynamic_cast<qt::TopLevelPanel*>(settingsPanel().panel());
    ASSERT_TRUE(top && top->window());
    EXPECT_TRUE(runUntil([&] { return QApplication::activeWindow() == top->window(); }))
        << "the settings panel did not take the keyboard back";
}

}  // namespace
}  // namespace qv::x11test

#include "x11_screen_reader_test.moc"
