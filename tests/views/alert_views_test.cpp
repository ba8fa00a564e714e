// Alerts on the simulated desktop: where they appear, and how they are answered.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <filesystem>

#include "desktop_fixture.h"
#include "platform/sim/sim_services.h"
#include "platform/shared/updater.h"
#include "platform/shared/user_defaults.h"
#include "settings/localization.h"
#include "test_folder.h"
#include "test_paths.h"
#include "platform/environment.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/alert_widget.h"
#include "platform/sim/host/desktop_alerts.h"
#include "platform/qt/qt_services.h"
#include "platform/x11/host/native_key_convention.h"
#include "reader_log.h"

namespace qv::test {
namespace {

AlertSpec discardAlert() {
    AlertSpec a;
    a.style = AlertStyle::warning;
    a.messageText = "Discard changes?";
    a.informativeText = "Your edits to this layout will be lost.";
    a.buttons = {"Discard", "Keep Editing"};
    a.cancelButton = 1;
    return a;
}

class AlertViewsTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        app = std::make_unique<qt::QtApplication>(window.get());
        dialogs.showAlertsOn(new qt::DesktopAlerts(window.get(), app.get()));
    }
    void TearDown() override {
        ownPanel.reset();
        app.reset();
        DesktopFixture::TearDown();
    }

    // One of the program's windows, shown at a frame (screen coordinates) and given the keyboard.
    void showKeyWindow(const Rect& frame) {
        PanelStyle style;
        style.canBecomeKey = true;
        style.ignoresMouseEvents = false;
        style.title = "Editor";
        ownPanel = panels->makePanel(style);
        ownPanel->setFrame(frame);
        ownPanel->orderFront();
        app->makeKeyWindow(ownPanel->windowNumber());
    }

    // Runs the alert; `whileUp` acts on it once it shows. The alert's widget rectangle and scheme are kept.
    int run(const AlertSpec& alert, const std::function<void(qt::AlertWidget&)>& whileUp) {
        QTimer::singleShot(0, window.get(), [&] {
            qt::AlertWidget* shown = dialogs.shownAlert();
            if (!shown) {
                ADD_FAILURE() << "no alert shows";
                return;
            }
            shownRect = shown->geometry();
            shownParent = shown->parentWidget();
            whileUp(*shown);
            // An alert the test left unanswered is answered so that the run ends.
            if (dialogs.shownAlert() && !dialogs.shownAlert()->answer()) dialogs.shownAlert()->take(0);
        });
        return dialogs.runAlert(alert);
    }

    // Widget pixels of a point of the alert.
    static QPointF inAlert(const qt::AlertWidget& a, Point p) { return {p.x * a.scale(), p.y * a.scale()}; }

    static void key(QWidget* w, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
        QApplication::sendEvent(w, &press);
    }

    qt::QtDialogs dialogs;
    std::unique_ptr<qt::QtApplication> app;
    std::unique_ptr<Panel> ownPanel;
    QRect shownRect;
    QWidget* shownParent = nullptr;
};

TEST_F(AlertViewsTest, TheAlertAppearsOverTheWindowThatAskedOnItsDisplay) {
    // The fixture's displays: 1440 × 900 side by side, 25 pt menu bars, no Dock; half scale, 12 px margin.
    struct Case {
        const char* name;
        std::optional<Rect> keyWindow;  // screen coordinates
        Point pointer;                  // accessibility coordinates, for an alert without a key window
        double left;                    // the alert's left edge, screen x
        std::optional<double> top;      // its top edge, screen y (nothing: a third of the free height down)
    };
    const Case cases[] = {
        // Centred on the window (mid x 500) and hanging from its top (700).
        {"key window on the first display", Rect(200, 300, 600, 400), {2000, 400}, 370, 700},
        {"key window on the second display", Rect(1700, 100, 800, 500), {100, 400}, 1970, 600},
        // Kept inside the second display's right edge (2880 - 260).
        {"key window at the second display's right edge", Rect(2700, 300, 170, 300), {100, 400}, 2620, 600},
        // Not higher than the menu bar (900 - 25).
        {"key window under the menu bar", Rect(100, 500, 400, 400), {2000, 400}, 170, 875},
        {"no key window, pointer on the second display", std::nullopt, {2000, 400}, 2030, std::nullopt},
        {"no key window, pointer on the first display", std::nullopt, {300, 400}, 590, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ownPanel.reset();
        app->makeKeyWindow(0);
        if (c.keyWindow) showKeyWindow(*c.keyWindow);
        desktop->setPointer(c.pointer);
        double height = 0;
        run(discardAlert(), [&](qt::AlertWidget& a) { height = a.sheet().size.height; });
        EXPECT_EQ(shownParent, window.get()) << "drawn in the desktop window";
        const double top = c.top.value_or(875 - (875 - height) / 3);
        const QRectF expected = window->viewport().screenRectToWidget(Rect(c.left, top - height, 260, height));
        EXPECT_NEAR(shownRect.left(), expected.left(), 1);
        EXPECT_NEAR(shownRect.top(), expected.top(), 1);
        EXPECT_NEAR(shownRect.width(), 260 * kScale, 1);
        EXPECT_NEAR(shownRect.height(), height * kScale, 1);
    }
}

TEST_F(AlertViewsTest, AButtonIsTakenByAClickOnIt) {
    showKeyWindow(Rect(200, 300, 600, 400));
    const int answer = run(discardAlert(), [&](qt::AlertWidget& a) {
        const Point onKeep = a.sheet().buttons[1].frame.center();
        // A press that leaves the button before the release takes nothing.
        sendMouse(&a, QEvent::MouseButtonPress, inAlert(a, onKeep), Qt::LeftButton, Qt::LeftButton);
        sendMouse(&a, QEvent::MouseButtonRelease, inAlert(a, a.sheet().message.center()), Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(a.answer());
        click(&a, inAlert(a, onKeep));
    });
    EXPECT_EQ(answer, kAlertFirstButtonReturn + 1);
    EXPECT_EQ(dialogs.shownAlert(), nullptr) << "the alert goes once answered";
    EXPECT_TRUE(window->ownWindows().hostedWidgets().empty());
}

TEST_F(AlertViewsTest, TheKeyboardTakesTheDefaultTheCancelOrTheFocusedButton) {
    showKeyWindow(Rect(200, 300, 600, 400));
    struct Case {
        const char* name;
        AlertSpec alert;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        int answer;
        bool pcDesktop = false;  // the X11 host's convention: Return takes the button the keyboard is on
    };
    AlertSpec noCancel = discardAlert();
    noCancel.cancelButton.reset();
    const Case cases[] = {
        {"Return", discardAlert(), {{Qt::Key_Return, Qt::NoModifier}}, 0},
        {"Enter", discardAlert(), {{Qt::Key_Enter, Qt::KeypadModifier}}, 0},
        {"Escape", discardAlert(), {{Qt::Key_Escape, Qt::NoModifier}}, 1},
        {"Tab then Space", discardAlert(), {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}, 1},
        {"Shift-Tab twice then Space",
         discardAlert(),
         {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Space, Qt::NoModifier}},
         0},
        // Without a cancel button Escape does nothing; Return then takes the default.
        {"Escape without a cancel button",
         noCancel,
         {{Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}},
         0},
        {"Tab then Return", discardAlert(), {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}, 0},
        // A reader hears "Keep Editing push button" after Tab: Return there must not discard.
        {"on a PC desktop, Tab then Return",
         discardAlert(),
         {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}},
         1,
         true},
        {"on a PC desktop, Return", discardAlert(), {{Qt::Key_Return, Qt::NoModifier}}, 0, true},
        {"on a PC desktop, Shift-Tab then Enter",
         discardAlert(),
         {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Enter, Qt::KeypadModifier}},
         1,
         true},
    };
    qt::NativeKeyConvention pc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Convention {
            const KeyConvention* saved = platform().keyConvention;
            ~Convention() { platform().keyConvention = saved; }
        } convention;
        if (c.pcDesktop) platform().keyConvention = &pc;
        bool hadFocus = false;
        const int answer = run(c.alert, [&](qt::AlertWidget& a) {
            hadFocus = QApplication::focusWidget() == &a;
            // Keys go where the keyboard is, as the host delivers them.
            for (const auto& [k, modifiers] : c.keys) {
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &a;
                key(target, k, modifiers);
            }
            EXPECT_TRUE(a.answer().has_value());
        });
        EXPECT_TRUE(hadFocus) << "the alert takes the keyboard";
        EXPECT_EQ(answer, kAlertFirstButtonReturn + c.answer);
    }
}

TEST_F(AlertViewsTest, AScreenReaderMeetsAnAlertNamedByItsMessageAndPressesItsButtons) {
    showKeyWindow(Rect(1700, 100, 800, 500));
    const int answer = run(discardAlert(), [&](qt::AlertWidget& a) {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&a);
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(qt::accessibleRoleName(root->role()), "alert");
        EXPECT_EQ(qt::accessibleName(root), "Discard changes?");
        // Found by name among the desktop window's views, as a script's `ui` path finds it.
        std::vector<QAccessibleInterface*> roots;
        for (QWidget* w : window->ownWindows().hostedWidgets())
            roots.push_back(QAccessible::queryAccessibleInterface(w));
        const qt::PathMatch match = qt::findByPath(roots, {"Discard changes?", "Keep Editing"});
        ASSERT_FALSE(match.failed);
        ASSERT_EQ(match.elements.size(), 1u);
        EXPECT_STREQ(qt::accessibleRoleName(match.elements.front()->role()), "button");
        // Its frame is the button's place in the desktop window.
        const QRect frame = match.elements.front()->rect();
        const QPointF centre = inAlert(a, a.sheet().buttons[1].frame.center());
        EXPECT_TRUE(frame.contains(a.mapToGlobal(centre.toPoint())));
        const auto text = qt::findByPath(roots, {"Discard changes?", "Your edits to this layout will be lost."});
        EXPECT_FALSE(text.failed);
        EXPECT_FALSE(qt::pressElement(match.elements.front()).has_value());
    });
    EXPECT_EQ(answer, kAlertFirstButtonReturn + 1);
}

// As a toolkit's alert does, the alert opens with its default button focused: before any Tab it is the one
// element a screen reader is told has the keyboard; Tab moves it on, heard.
TEST_F(AlertViewsTest, TheDefaultButtonHasTheKeyboardAsTheAlertOpens) {
    showKeyWindow(Rect(200, 300, 600, 400));
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    const auto focusedButtons = [](qt::AlertWidget& a) {
        std::vector<std::string> names;
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(QAccessible::queryAccessibleInterface(&a), all);
        for (QAccessibleInterface* e : all)
            if (e->state().focused) names.push_back(e->text(QAccessible::Name).toStdString());
        return names;
    };
    std::vector<std::string> tabbed, focusedAtOpen, focusedAfterTab;
    const int answer = run(discardAlert(), [&](qt::AlertWidget& a) {
        QCoreApplication::processEvents();
        focusedAtOpen = focusedButtons(a);
        (void)reader.take();
        key(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        tabbed = reader.take();
        focusedAfterTab = focusedButtons(a);
        key(QApplication::focusWidget(), Qt::Key_Space);
    });
    EXPECT_EQ(focusedAtOpen, std::vector<std::string>{"Discard"});
    EXPECT_EQ(tabbed, std::vector<std::string>{"focus elsewhere Keep Editing"});
    EXPECT_EQ(focusedAfterTab, std::vector<std::string>{"Keep Editing"});
    EXPECT_EQ(answer, kAlertFirstButtonReturn + 1);
}

TEST_F(AlertViewsTest, WhileTheAlertIsUpTheRestOfTheDesktopTakesNoInput) {
    showKeyWindow(Rect(200, 300, 600, 400));
    int downs = 0;
    auto tap = desktop->eventTaps().createTap(eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::keyDown),
                                              [&](EventType, Event&) {
                                                  ++downs;
                                                  return TapDisposition::pass;
                                              });
    ASSERT_NE(tap, nullptr);
    const Rect before = frameOf(backWindow);
    const int answer = run(discardAlert(), [&](qt::AlertWidget& a) {
        // A press on another window's title bar, a drag and a key on the desktop window: none reaches the
        // simulated desktop, and the alert keeps the keyboard.
        const QPointF grab = at(before.midX(), before.minY() + 10);
        sendMouse(window.get(), QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        sendMouse(window.get(), QEvent::MouseMove, grab + QPointF(40, 40), Qt::NoButton, Qt::LeftButton);
        sendMouse(window.get(), QEvent::MouseButtonRelease, grab + QPointF(40, 40), Qt::LeftButton, Qt::NoButton);
        key(window.get(), Qt::Key_A);
        EXPECT_EQ(downs, 0);
        EXPECT_EQ(frameOf(backWindow), before);
        EXPECT_EQ(QApplication::focusWidget(), &a);
        key(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(answer, kAlertFirstButtonReturn + 1);
    // Answered, the desktop takes the mouse again.
    click(window.get(), at(before.midX(), before.minY() + 10));
    EXPECT_EQ(downs, 1);
}

TEST_F(AlertViewsTest, AViewShownWhileTheAlertIsUpStaysBehindIt) {
    showKeyWindow(Rect(200, 300, 600, 400));
    QWidget* inFront = nullptr;
    run(discardAlert(), [&](qt::AlertWidget& a) {
        // A view of a window that opens meanwhile, over the whole first display.
        QWidget view;
        view.setAutoFillBackground(true);
        window->ownWindows().hostWidget(&view, Rect(0, 0, 1440, 900));
        view.raise();
        const QPoint middle = a.geometry().center();
        inFront = window->childAt(middle);
        while (inFront && inFront->parentWidget() != window.get()) inFront = inFront->parentWidget();
        EXPECT_EQ(inFront, &a);
        window->ownWindows().unhostWidget(&view);
        key(&a, Qt::Key_Escape);
    });
    EXPECT_NE(inFront, nullptr);
}

TEST_F(AlertViewsTest, BeforeTheDesktopWindowShowsAnAlertIsAWindowOfItsOwn) {
    window->hide();
    bool isWindow = false, visible = false;
    const int answer = run(discardAlert(), [&](qt::AlertWidget& a) {
        isWindow = a.isWindow();
        visible = a.isVisible();
        key(&a, Qt::Key_Escape);
    });
    EXPECT_TRUE(isWindow);
    EXPECT_TRUE(visible) << "an alert in a hidden desktop window would wait for an answer no one can see";
    EXPECT_EQ(answer, kAlertFirstButtonReturn + 1);
}

TEST_F(AlertViewsTest, AnAlertRaisedWhileAnotherIsUpTakesTheInputUntilItGoes) {
    showKeyWindow(Rect(200, 300, 600, 400));
    AlertSpec notice;
    notice.messageText = "Settings Cannot Be Saved";
    notice.buttons = {"OK"};
    int inner = -1;
    bool coveredTookAClick = true;
    const int outer = run(discardAlert(), [&](qt::AlertWidget& first) {
        QTimer::singleShot(0, window.get(), [&] {
            qt::AlertWidget* second = dialogs.shownAlert();
            ASSERT_NE(second, &first);
            click(&first, inAlert(first, first.sheet().buttons[1].frame.center()));
            coveredTookAClick = first.answer().has_value();
            EXPECT_EQ(QApplication::focusWidget(), second);
            key(QApplication::focusWidget(), Qt::Key_Return);
        });
        inner = dialogs.runAlert(notice);
        // The first alert is in front again, with the keyboard.
        EXPECT_EQ(dialogs.shownAlert(), &first);
        EXPECT_EQ(QApplication::focusWidget(), &first);
        key(QApplication::focusWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(inner, kAlertFirstButtonReturn);
    EXPECT_FALSE(coveredTookAClick);
    EXPECT_EQ(outer, kAlertFirstButtonReturn + 1);
    EXPECT_EQ(dialogs.shownAlert(), nullptr);
}

// Whether `lines` break inside `word`: one line ends with a head of it and the next begins with the rest.
bool breaksInside(const std::vector<std::string>& lines, const std::string& word) {
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        for (size_t cut = 1; cut < word.size(); ++cut)
            if (lines[i].ends_with(word.substr(0, cut)) && lines[i + 1].starts_with(word.substr(cut))) return true;
    return false;
}

// A Japanese alert breaks its lines between phrases, as the rest of the program's Japanese does: the
// rules common to all languages break between any two kana and cut a word such as "ハードドロップ". The
// word lands at each place of the line in turn, so that somewhere the line's end falls inside it.
TEST_F(AlertViewsTest, AJapaneseAlertBreaksItsLinesBetweenPhrases) {
    dialogs.textLanguage = [] { return std::string("ja"); };
    const std::string word = "ハードドロップ";
    const std::string lead = "ブロックを一番下まで落とすには";
    int wrapped = 0;
    for (int padding = 0; padding < 12; ++padding) {
        std::string text = "テトリミノの";
        for (int i = 0; i < padding; ++i) text += "右";
        text += lead + word + "を使います。";
        AlertSpec alert = discardAlert();
        alert.messageText = text;
        alert.informativeText = text;
        run(alert, [&](qt::AlertWidget& a) {
            for (const auto* lines : {&a.sheet().messageLines, &a.sheet().informativeLines}) {
                EXPECT_FALSE(breaksInside(*lines, word)) << ::testing::PrintToString(*lines);
                if (lines->size() > 1) ++wrapped;
            }
        });
    }
    EXPECT_GT(wrapped, 0) << "the texts are long enough to wrap";
}

TEST_F(AlertViewsTest, TheUpdatersAnswerSpeaksTheInterfaceLanguage) {
    for (const AppLanguage language : {AppLanguage::de, AppLanguage::ja}) {
        SCOPED_TRACE(rawValue(language));
        InMemoryUserDefaults defaults;
        sim::SimBundle bundle;
        bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
        sim::SimSystemLanguages system;
        LocalizationManager localization(defaults, bundle, system);
        localization.setLanguage(language);
        OfflineUpdater updater(defaults, loop, {}, &dialogs);
        updater.localize = localization.lookup();
        std::string error;
        ASSERT_TRUE(updater.start(error));
        std::optional<AlertSpec> seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            qt::AlertWidget* shown = dialogs.shownAlert();
            if (!shown || shown->answer()) return;
            seen = shown->alert();
            const QString name = QStringLiteral("updates-alert-%1.png").arg(QString::fromUtf8(rawValue(language)));
            EXPECT_TRUE(
                window->grab().save(QString::fromStdString((pictureFolder() / name.toStdString()).string()), "PNG"));
            shown->take(0);
        });
        watch.start(10);
        updater.checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return seen.has_value() && !updater.isChecking(); }));
        EXPECT_EQ(seen->messageText, localization.localizedString("updates.noFeed.title", "Updates Are Not Available"));
        EXPECT_NE(seen->messageText, "Updates Are Not Available");
        EXPECT_NE(seen->informativeText, qv::updater::kNoUpdateFeedMessage);
        EXPECT_EQ(seen->informativeText.find("update feed"), std::string::npos) << seen->informativeText;
    }
}

}  // namespace
}  // namespace qv::test
