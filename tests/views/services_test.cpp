/*
 * Runs the Qt cursor, appearance and dialog services against real widgets and checks what a user
 * would see. Alerts and file panels block their caller until answered, so each dialog test first
 * queues a zero-delay timer; the timer fires inside the dialog's own event loop, reads what it
 * needs from the dialog and answers it. The results travel back through captured references, and
 * the test body checks them once the blocking call has returned. Several tests change state shared
 * by the whole process (the active window, HOME, the working folder), so the order of their set-up
 * lines matters.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QScreen>
#include <QTimer>

#include "platform/qt/alert_widget.h"
#include "platform/qt/qt_services.h"
#include "platform/scoped_env.h"
#include "qt_test_support.h"

namespace qv::qt {
namespace {

TEST(QtCursors, TheWidgetShowsTheTopOfTheCursorStack) {
    test::qtApp();
    QWidget target;
    QtCursors cursors(&target);
    cursors.set(CursorKind::closedHand);
    EXPECT_EQ(target.cursor().shape(), Qt::ClosedHandCursor);
    // Two different cursors are pushed, so the two pops below must unwind both of them to reach
    // the base cursor that set() gave.
    cursors.push(CursorKind::resizeNorthWestSouthEast);
    EXPECT_EQ(target.cursor().shape(), Qt::SizeFDiagCursor);
    cursors.push(CursorKind::resizeNorthEastSouthWest);
    EXPECT_EQ(target.cursor().shape(), Qt::SizeBDiagCursor);
    cursors.pop();
    cursors.pop();
    // The stack's own answer and the widget's cursor are checked separately: the stack could be
    // right while the widget still showed a popped shape.
    EXPECT_EQ(cursors.current(), CursorKind::closedHand);
    EXPECT_EQ(target.cursor().shape(), Qt::ClosedHandCursor);
    cursors.pop();  // nothing pushed: no change
    EXPECT_EQ(cursors.current(), CursorKind::closedHand);
    EXPECT_EQ(cursorShapeFor(CursorKind::resizeLeftRight), Qt::SizeHorCursor);
    EXPECT_EQ(cursorShapeFor(CursorKind::resizeUpDown), Qt::SizeVerCursor);
}

TEST(QtCursors, AWindowEdgesCursorShowsOnlyWhileTheProgramShowsTheArrow) {
    test::qtApp();
    QWidget target;
    QtCursors cursors(&target);
    // Nothing has been set or pushed yet, so this also checks that a new QtCursors counts as
    // showing the arrow and lets the edge cursor through.
    cursors.setWindowServerCursor(CursorKind::resizeUpDown);
    EXPECT_EQ(target.cursor().shape(), Qt::SizeVerCursor);
    // The program's drag cursor covers it, and uncovering shows it again.
    cursors.push(CursorKind::closedHand);
    EXPECT_EQ(target.cursor().shape(), Qt::ClosedHandCursor);
    cursors.pop();
    EXPECT_EQ(target.cursor().shape(), Qt::SizeVerCursor);
    // The edge cursor is still in force here; a base cursor other than the arrow must win over it
    // just as a pushed one does.
    cursors.set(CursorKind::pointingHand);
    EXPECT_EQ(cursors.shown(), CursorKind::pointingHand);
    cursors.set(CursorKind::arrow);
    // The arrow alone would let the edge cursor show again, so it must be withdrawn with nullopt
    // before the widget can show a plain arrow.
    cursors.setWindowServerCursor(std::nullopt);
    EXPECT_EQ(target.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(cursors.current(), CursorKind::arrow);
}

TEST(QtAppearance, TheOverrideDecidesUnlessItFollowsTheSystem) {
    test::qtApp();
    QtAppearance appearance;
    // Counted over the whole sequence: five setter calls are expected to give three reports, so a
    // setter call does not by itself mean a report.
    int changes = 0;
    appearance.onChange = [&] { ++changes; };
    appearance.setSystemDark(true);
    EXPECT_TRUE(appearance.effectiveIsDark());
    appearance.setApplicationAppearance(AppearanceName::aqua);
    EXPECT_FALSE(appearance.effectiveIsDark());
    // The system turns light while the override is still aqua. With the dark override that
    // follows, system and override disagree the other way round from before, so the override is
    // seen to win in both directions.
    appearance.setSystemDark(false);
    appearance.setApplicationAppearance(AppearanceName::darkAqua);
    EXPECT_TRUE(appearance.effectiveIsDark());
    // Back to following the system, the answer must be the light value set while an override was
    // in force, so that value has to be kept even when it decides nothing.
    appearance.setApplicationAppearance(AppearanceName::system);
    EXPECT_FALSE(appearance.effectiveIsDark());
    EXPECT_EQ(changes, 3);
}

TEST(QtDialogs, WithoutTheDesktopAnAlertIsAModalWindowOverTheActiveWindow) {
    test::qtApp();
    QWidget owner;
    owner.setGeometry(100, 120, 500, 400);
    owner.show();
    owner.activateWindow();
    // activateWindow() only asks the window system, which may answer later or not at all; setting
    // Qt's active window directly gives the alert a known owner at once.
    QApplication::setActiveWindow(&owner);
    QtDialogs dialogs;
    QString seenText;
    bool modal = false, isWindow = false;
    QRect shown;
    // Queued before runAlert() because that call returns only after an answer. A failed ASSERT in
    // here leaves the lambda, not the test.
    QTimer::singleShot(0, [&] {
        AlertWidget* alert = dialogs.shownAlert();
        ASSERT_NE(alert, nullptr);
        seenText = alert->accessibleName();
        isWindow = alert->isWindow();
        modal = alert->windowModality() == Qt::ApplicationModal;
        shown = alert->geometry();
        // Buttons count from 0, so 1 takes "Close All", and the answer expected below is
        // kAlertFirstButtonReturn + 1.
        alert->take(1);
    });
    const int answer =
        dialogs.runAlert({AlertStyle::warning, "Close every window?", "They will close.", {"Cancel", "Close All"}});
    EXPECT_EQ(answer, kAlertFirstButtonReturn + 1);
    EXPECT_EQ(seenText, "Close every window?");
    EXPECT_TRUE(isWindow);
    EXPECT_TRUE(modal);
    // Centred on the owner and hanging from its top (the host's screen has room for that).
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The position checks hold only if the owner lies wholly on the screen. It covers x 100 to 599
    // and y 120 to 519, so a smaller screen stops the test here instead of giving misleading
    // failures.
    ASSERT_TRUE(screen->availableGeometry().contains(owner.geometry()));
    // One pixel of tolerance, because centres are whole numbers: the owner's 100 to 599 gives 349,
    // and an alert of odd or even width may round to either side.
    EXPECT_NEAR(shown.center().x(), owner.geometry().center().x(), 1);
    EXPECT_EQ(shown.top(), owner.geometry().top());
    EXPECT_TRUE(screen->availableGeometry().contains(shown));
}

TEST(QtDialogs, ASavePanelAnswersWithTheChosenPathOrNothing) {
    test::qtApp();
    QtDialogs dialogs;
    FilePanelSpec spec;
    spec.title = "Export";
    spec.allowedExtensions = {"json"};
    spec.proposedName = "Quorvane-Settings.json";
    const test::TestFolder own("dialog");
    spec.directory = own.path();
    EXPECT_EQ(QtDialogs::nameFilter(spec), "JSON (*.json)");

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // QFileDialog makes accept() protected, so it is called through QDialog, where it is
        // public. The call is virtual and still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept() checks the chosen name
    });
    const auto chosen = dialogs.runSavePanel(spec);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->filename(), "Quorvane-Settings.json");

    // The same spec a second time, now cancelled: the earlier choice must not come back as the
    // answer.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_FALSE(dialogs.runSavePanel(spec).has_value());
}

// A panel given no folder opens where a person last chose a file in one, else in their home: never in the
// program's working folder, which nobody chose. A cancelled panel leaves the last folder as it was.
TEST(QtDialogs, AFilePanelOpensInTheLastFolderUsedElseInTheHome) {
    test::qtApp();
    // Three separate folders, so the path a panel reports tells which rule picked it: the home,
    // the working folder or the last choice.
    const test::TestFolder home("dialog-home"), working("dialog-working"), chosen("dialog-chosen");
    const qv::testing::ScopedEnv savedHome("HOME");
    ::setenv("HOME", home.path().c_str(), 1);
    // The working folder is put back however the test ends, before the folders go.
    struct Back {
        // Filled from current_path() before the next statement changes it. Locals are destroyed in
        // reverse order, so being declared after the folders makes this run before they are
        // destroyed.
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } const back{std::filesystem::current_path()};
    std::filesystem::current_path(working.path());
    QtDialogs dialogs;
    FilePanelSpec spec;
    spec.title = "Export";
    spec.allowedExtensions = {"json"};
    spec.proposedName = "Quorvane-Settings.json";
    // Where each panel opened; it is then answered: accepted with a file named in `accept`'s folder, else
    // cancelled.
    const auto opensIn = [](std::optional<std::filesystem::path> accept, std::string& folder) {
        // The timer fires after opensIn has returned, so `accept` is copied; `folder` is a
        // reference and must outlive the panel call that follows.
        QTimer::singleShot(0, [accept, &folder] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Read before the answer below, since selecting a file elsewhere moves the dialog to
            // that file's folder.
            folder = dialog->directory().absolutePath().toStdString();
            if (!accept) return dialog->reject();
            // A full path sets the folder as well as the name, which stands in for a person
            // browsing there.
            dialog->selectFile(QString::fromStdString((*accept / "Quorvane-Settings.json").string()));
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    const std::string homeFolder = home.path().string(), chosenFolder = chosen.path().string();
    std::string folder;
    opensIn(std::nullopt, folder);
    EXPECT_FALSE(dialogs.runSavePanel(spec));
    EXPECT_EQ(folder, homeFolder) << "a first panel opens in the home";
    // This panel must still open in the home, as the one before was cancelled; accepting it in
    // `chosen` is what moves the later ones.
    opensIn(chosen.path(), folder);
    const auto saved = dialogs.runSavePanel(spec);
    EXPECT_EQ(folder, homeFolder) << "a cancelled panel moved the next one";
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->parent_path(), chosen.path());
    opensIn(std::nullopt, folder);
    EXPECT_FALSE(dialogs.runSavePanel(spec));
    EXPECT_EQ(folder, chosenFolder) << "the next panel opens where the last file was chosen";
    // No open panel has run yet, so this one can only know the folder from the save panel: both
    // kinds share it.
    opensIn(std::nullopt, folder);
    EXPECT_FALSE(dialogs.runOpenPanel(spec));
    EXPECT_EQ(folder, chosenFolder) << "so does an open panel";
    // The remembered folder is still `chosen`, so opening in the home shows that a folder in the
    // spec comes first.
    spec.directory = home.path();
    opensIn(std::nullopt, folder);
    EXPECT_FALSE(dialogs.runOpenPanel(spec));
    EXPECT_EQ(folder, homeFolder) << "a panel given a folder opens there";
}

// A file panel belongs to the window that has the keyboard as it opens (the settings panel's Export or
// Import), so a window manager stacks it above that window, not beneath a panel it keeps above the others;
// with no window active it belongs to the host's. Save and open panels alike.
TEST(QtDialogs, AFilePanelBelongsToTheActiveWindow) {
    test::qtApp();
    const test::TestFolder own("dialog-owner");
    QWidget host, panel;
    panel.setGeometry(100, 120, 300, 400);
    panel.show();
    panel.activateWindow();
    QApplication::setActiveWindow(&panel);
    // A precondition: if the panel were not active, the checks below would say nothing about which
    // window is preferred over the host.
    ASSERT_EQ(QApplication::activeWindow(), &panel);
    QtDialogs dialogs(&host);
    FilePanelSpec spec;
    spec.title = "Export";
    spec.directory = own.path();
    const auto ownerOf = [](const QWidget*& owner) {
        // Cleared for each run, so an owner left from the run before cannot pass for this one's if
        // the timer finds no dialog.
        owner = nullptr;
        QTimer::singleShot(0, [&owner] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            owner = dialog->parentWidget();
            dialog->reject();
        });
    };
    const QWidget* owner = nullptr;
    ownerOf(owner);
    EXPECT_FALSE(dialogs.runSavePanel(spec));
    EXPECT_EQ(owner, &panel) << "a save panel belongs to the window that opened it";
    // The dialog just closed may have taken the activation with it, so the panel is made active
    // again.
    QApplication::setActiveWindow(&panel);
    ownerOf(owner);
    EXPECT_FALSE(dialogs.runOpenPanel(spec));
    EXPECT_EQ(owner, &panel) << "so does an open panel";
    // Hidden and deactivated, the panel no longer qualifies, and the host passed to the
    // constructor is what remains, though it was never shown.
    panel.hide();
    QApplication::setActiveWindow(nullptr);
    ownerOf(owner);
    EXPECT_FALSE(dialogs.runSavePanel(spec));
    EXPECT_EQ(owner, &host) << "with no window active, the host's";
}

// A panel named in the interface language: its labels and buttons read the texts the program gives, for
// a save panel and an open panel alike; without them the toolkit's own stay.
TEST(QtDialogs, FilePanelsShowTheTextsOfTheInterfaceLanguage) {
    test::qtApp();
    QtDialogs dialogs;
    const test::TestFolder own("dialog");
    FilePanelSpec spec;
    spec.title = "Einstellungen sichern";
    spec.allowedExtensions = {"json"};
    spec.directory = own.path();
    std::vector<bool> asked;
    // The flag tells a save panel (true) from an open one (false); each call is recorded so the
    // order can be checked at the end.
    dialogs.filePanelTexts = [&asked](bool save) {
        asked.push_back(save);
        return FilePanelTexts{"Suchen in:", "Dateiname:", "Dateien vom Typ:", save ? "Sichern" : "Öffnen", "Abbrechen"};
    };
    // Holds copies, as the dialog is read while it runs and checked after it has closed. `native`
    // starts true so that a look that never ran fails the check for false.
    struct Seen {
        QString lookIn, fileName, fileType, accept, reject, title;
        bool native = true;
    };
    const auto look = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = {dialog->labelText(QFileDialog::LookIn),
                    dialog->labelText(QFileDialog::FileName),
                    dialog->labelText(QFileDialog::FileType),
                    dialog->labelText(QFileDialog::Accept),
                    dialog->labelText(QFileDialog::Reject),
                    dialog->windowTitle(),
                    !dialog->testOption(QFileDialog::DontUseNativeDialog)};
            dialog->reject();
        });
    };
    Seen save;
    look(save);
    EXPECT_FALSE(dialogs.runSavePanel(spec));
    EXPECT_EQ(save.lookIn, "Suchen in:");
    EXPECT_EQ(save.fileName, "Dateiname:");
    EXPECT_EQ(save.fileType, "Dateien vom Typ:");
    EXPECT_EQ(save.accept, "Sichern");
    EXPECT_EQ(save.reject, "Abbrechen");
    EXPECT_EQ(save.title, "Einstellungen sichern");
    EXPECT_FALSE(save.native) << "the labels show only on the toolkit's own panel";

    Seen open;
    look(open);
    EXPECT_FALSE(dialogs.runOpenPanel(spec));
    EXPECT_EQ(open.accept, "Öffnen");
    EXPECT_EQ(open.fileName, "Dateiname:");

    // One request per panel, made as it opens: first the save panel, then the open one.
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));

    QtDialogs plain;
    Seen untouched;
    look(untouched);
    EXPECT_FALSE(plain.runOpenPanel(spec));
    // The toolkit's wording can vary with its language, so the test asks only that there is a
    // label and that it is not the one given to the other object.
    EXPECT_FALSE(untouched.accept.isEmpty()) << "the toolkit's own";
    EXPECT_NE(untouched.accept, "Öffnen");
}

}  // namespace
}  // namespace qv::qt
