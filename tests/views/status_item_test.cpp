/*
 * Checks the status item from three sides: where its button sits and how clicks reach it, how its
 * icons are drawn, and how its menu is built and tracked. The button and tracking tests use the
 * desktop fixture's window, status bar and event loop, and send real Qt mouse and key events. The
 * icon tests draw into off-screen images and judge them pixel by pixel, mostly by alpha. The menu
 * tests share one sample menu whose actions write to a list, so a test can tell which action ran,
 * how often and when.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/x11/host/top_level_status_item.h"

namespace qv::test {
namespace {

using StatusItemTest = DesktopFixture;

TEST_F(StatusItemTest, TheButtonSitsAtTheRightEndOfThePrimaryMenuBar) {
    StatusItem& first = statusBar->makeStatusItem();
    StatusItem& second = statusBar->makeStatusItem();
    const Rect a = first.buttonScreenFrame();
    const Rect b = second.buttonScreenFrame();
    // Here y grows upwards, so a top edge at 900 and a height of 25 put the button between 875 and
    // 900.
    EXPECT_DOUBLE_EQ(a.maxY(), 900);
    EXPECT_DOUBLE_EQ(a.height(), 25);
    EXPECT_DOUBLE_EQ(a.width(), a.height()) << "a square button";
    EXPECT_LE(a.maxX(), 1440);
    // With the width of 25 checked above, this puts the right edge beyond 1405 and no further than
    // 1440: near the end of the bar, with room for a margin.
    EXPECT_GT(a.minX(), 1440 - 60);
    EXPECT_DOUBLE_EQ(b.maxX(), a.minX()) << "later items line up to the left";
}

TEST_F(StatusItemTest, ClicksAreRoutedByButtonAndControlKey) {
    StatusItem& item = statusBar->makeStatusItem();
    std::vector<std::pair<MouseButton, uint64_t>> clicks;
    item.onClick = [&](MouseButton b, uint64_t flags) {
        // Only the device-independent bits are kept, so the flags can be compared for equality in
        // the cases below.
        clicks.emplace_back(b, flags & eventflags::kDeviceIndependentMask);
    };
    // The button reports a frame in screen coordinates, while mouse events need a point in the
    // window, so the frame is converted before its centre is taken.
    const Rect frame = window->viewport().screenToAXRect(item.buttonScreenFrame());
    const QPointF centre = at(frame.midX(), frame.midY());

    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        MouseButton expected;
        uint64_t flags;
    };
    // Control with the left button must arrive as a right click and still carry the control flag;
    // Option changes the flags but leaves the button as it is.
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, MouseButton::left, 0},
        {Qt::RightButton, Qt::NoModifier, MouseButton::right, 0},
        {Qt::LeftButton, Qt::ControlModifier, MouseButton::right, eventflags::kControl},
        {Qt::LeftButton, Qt::AltModifier, MouseButton::left, eventflags::kOption},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so front() is this case's click and not one left from the case
        // before.
        clicks.clear();
        click(window.get(), centre, c.button, c.modifiers);
        // The click may be reported after the events were sent, so the test waits for it; ASSERT
        // also keeps front() from being called on an empty list.
        ASSERT_TRUE(waitUntil([&] { return !clicks.empty(); }));
        EXPECT_EQ(clicks.front().first, c.expected);
        EXPECT_EQ(clicks.front().second, c.flags);
    }
}

TEST_F(StatusItemTest, ReleasingAwayFromTheButtonIsNoClick) {
    StatusItem& item = statusBar->makeStatusItem();
    int clicks = 0;
    item.onClick = [&](MouseButton, uint64_t) { ++clicks; };
    const Rect frame = window->viewport().screenToAXRect(item.buttonScreenFrame());
    sendMouse(window.get(), QEvent::MouseButtonPress, at(frame.midX(), frame.midY()), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(statusBar->items().front()->isHighlighted()) << "the pressed button shows pressed";
    // A move names no changed button but still lists the left one as held; the release names the
    // left one and lists none. This is how Qt describes a drag, and the point is 200 to the left
    // and far below the bar.
    sendMouse(window.get(), QEvent::MouseMove, at(frame.midX() - 200, 400), Qt::NoButton, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, at(frame.midX() - 200, 400), Qt::LeftButton, Qt::NoButton);
    // Gives a click reported late the time to arrive, as the count of 0 would otherwise prove
    // little.
    pump(50);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(statusBar->items().front()->isHighlighted());
}

Menu sampleMenu(std::vector<std::string>& ran) {
    // The actions keep a reference to `ran`, so the caller's list must outlive the menu and
    // everything built from it. The result has six entries at the top level and one in the
    // submenu.
    Menu menu;
    MenuItem header;
    header.title = "Layouts";
    header.isHeader = true;
    MenuItem first;
    first.title = "Enabled";
    first.checked = true;
    first.action = [&ran] { ran.push_back("Enabled"); };
    MenuItem second;
    second.title = "Left Half";
    second.keyEquivalent = "\xEF\x9C\x82";  // the platform's left-arrow character, U+F702
    second.keyEquivalentModifiers = eventflags::kControl | eventflags::kOption;
    second.action = [&ran] { ran.push_back("Left Half"); };
    MenuItem disabled;
    disabled.title = "Unavailable";
    disabled.enabled = false;
    // It has an action although it is disabled, so that a wrongly chosen disabled item would show
    // up in `ran`.
    disabled.action = [&ran] { ran.push_back("Unavailable"); };
    MenuItem sub;
    sub.title = "More";
    MenuItem inner;
    inner.title = "Settings…";
    inner.keyEquivalent = ",";
    inner.keyEquivalentModifiers = eventflags::kCommand;
    inner.action = [&ran] { ran.push_back("Settings"); };
    // The list takes a copy of `inner`, so the item must be complete by this point.
    sub.submenu = {inner};
    menu.items = {header, first, second, MenuItem::separatorItem(), disabled, sub};
    return menu;
}

// The icon's image at `side` pixels, from its symbolic file as a tray that draws the file as it is.
QImage drawnFromFile(StatusIcon icon, bool lit, int side) {
    QBuffer file;
    file.setData(qt::statusIconSvg(icon, lit));
    // The format is named because a buffer has no file name to tell it by. The reader opens the
    // buffer itself.
    QImageReader reader(&file, "svg");
    // Set before reading, so the vector shapes are drawn at this size and not scaled afterwards as
    // pixels.
    reader.setScaledSize(QSize(side, side));
    QImage drawn = reader.read().convertToFormat(QImage::Format_ARGB32);
    // ASSERT cannot be used in a function that returns a value; the null image is returned, and a
    // caller that reads it must check it first.
    EXPECT_FALSE(drawn.isNull()) << reader.errorString().toStdString();
    return drawn;
}

// How many pixels one image covers at least half more than the other does, either way (an image faded to
// 70 % differs from its whole self by less everywhere).
int pixelsOfDifferentShape(const QImage& a, const QImage& b) {
    // Both images must have the same size, as the loops follow `a` and read `b` at the same
    // points. The limit of 128 is half of 255: a full pixel faded to 70 % has alpha of about 179,
    // differs by 76 and is not counted.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) >= 128;
    return differing;
}

// A tray that does not recolour symbolic icons (mate-panel) draws the icon file's own colours on its panel,
// light or dark: in every state, every pixel the shapes cover stands at 3:1 or more against the panel, lit or
// not, at 1× and 2×. The disabled image is told from the enabled one by its shape, not by fading.
TEST(StatusIconFile, ItsOwnColoursStandOutOnLightAndDarkPanelsAlike) {
    const char* const panels[] = {"#f6f5f4", "#ffffff", "#eff0f1", "#000000", "#2b2b2b", "#353535", "#3c3c3c"};
    for (const StatusIcon icon : {StatusIcon::enabled, StatusIcon::disabled, StatusIcon::moving, StatusIcon::resizing})
        for (const bool lit : {false, true})
            for (const int side : {16, 22, 44}) {
                SCOPED_TRACE(::testing::Message()
                             << "icon " << static_cast<int>(icon) << (lit ? ", lit" : "") << ", " << side << " px");
                const QImage drawn = drawnFromFile(icon, lit, side);
                ASSERT_FALSE(drawn.isNull());
                for (const char* name : panels) {
                    const QColor panel(QString::fromLatin1(name));
                    QImage onPanel(drawn.size(), QImage::Format_ARGB32);
                    onPanel.fill(panel);
                    // The painter is a temporary that ends with this statement, so the image is
                    // finished before its pixels are read.
                    QPainter(&onPanel).drawImage(0, 0, drawn);
                    int covered = 0;
                    // 21 is the highest contrast there is, black against white, so the first
                    // covered pixel can only lower it.
                    double weakest = 21;
                    for (int y = 0; y < side; ++y)
                        for (int x = 0; x < side; ++x) {
                            // Partly covered edge pixels mix with the panel's colour, and their
                            // contrast falls towards 1 however strong the icon is, so only full
                            // ones are judged.
                            if (qAlpha(drawn.pixel(x, y)) < 255) continue;
                            ++covered;
                            weakest = std::min(weakest, qt::contrastRatio(onPanel.pixelColor(x, y), panel));
                        }
                    // The diagonal arrows of a resize cover few whole pixels at 16 px; none would pass unseen.
                    EXPECT_GE(covered, 4) << "on " << name << ": no pixel wholly drawn";
                    EXPECT_GE(weakest, 3.0) << "on " << name;
                }
                if (icon == StatusIcon::disabled) {
                    // The limit grows with the size: 8 pixels at 16 px, 11 at 22 and 22 at 44.
                    EXPECT_GE(pixelsOfDifferentShape(drawn, drawnFromFile(StatusIcon::enabled, lit, side)), side / 2)
                        << "the disabled image has the enabled one's shape";
                }
            }
}

// The tray's own pictures (an embedding tray's, and a host's that takes pictures rather than names) are drawn
// in a colour chosen against the tray: the disabled one keeps that colour's strength, struck through.
TEST(StatusIconPainting, AStruckDisabledImageKeepsTheEnabledOnesStrengthAndDiffersInShape) {
    qtApp();
    const auto render = [](StatusIcon icon, int side) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        qt::paintStatusIcon(p, QRectF(0, 0, side, side), icon, QColor(40, 40, 40), qt::DisabledLook::struck);
        return image;
    };
    for (const int side : {16, 22, 48}) {
        SCOPED_TRACE(::testing::Message() << side << " px");
        const QImage enabled = render(StatusIcon::enabled, side);
        const QImage disabled = render(StatusIcon::disabled, side);
        // Counts pixels of full alpha. Fading the whole image would leave none at 255, so a count
        // near the enabled image's shows the colour kept its strength.
        const auto whole = [&](const QImage& image) {
            int n = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) n += qAlpha(image.pixel(x, y)) == 255;
            return n;
        };
        // Without this, an empty enabled image would make the next check compare against 0 and
        // pass.
        ASSERT_GT(whole(enabled), 0);
        // Half is enough, because the struck shape differs and need not cover as many pixels as
        // the enabled one.
        EXPECT_GE(whole(disabled), whole(enabled) / 2) << "the disabled image is faded";
        EXPECT_GE(pixelsOfDifferentShape(enabled, disabled), side / 2)
            << "the disabled image has the enabled one's shape";
    }
}

// A tray may give the icon no more than its box (mate-panel makes it as tall as the panel): every image,
// in either disabled look, is drawn wholly inside the box it is given, so none of it is cut.
TEST(StatusIconPainting, EveryImageStaysInsideItsBox) {
    qtApp();
    // A clear border round the box catches what spills over. At 16 px the image is 24 wide, and
    // the box covers pixels 4 to 19.
    constexpr int margin = 4;
    for (const StatusIcon icon : {StatusIcon::enabled, StatusIcon::disabled, StatusIcon::moving, StatusIcon::resizing})
        for (const qt::DisabledLook look : {qt::DisabledLook::dimmed, qt::DisabledLook::struck})
            for (const int side : {16, 22, 44}) {
                SCOPED_TRACE(::testing::Message() << "icon " << static_cast<int>(icon) << ", look "
                                                  << static_cast<int>(look) << ", " << side << " px");
                QImage image(side + 2 * margin, side + 2 * margin, QImage::Format_ARGB32);
                image.fill(Qt::transparent);
                {
                    // The inner block ends the painter before the pixels are counted.
                    QPainter p(&image);
                    p.setRenderHint(QPainter::Antialiasing);
                    qt::paintStatusIcon(p, QRectF(margin, margin, side, side), icon, QColor(40, 40, 40), look);
                }
                int outside = 0, inside = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x) {
                        // The far edges are excluded: for 16 px, x = 19 is inside and x = 20 is
                        // outside. Any alpha above 0 counts, so even a faint smoothed edge beyond
                        // the box fails.
                        const bool inBox = x >= margin && x < margin + side && y >= margin && y < margin + side;
                        (inBox ? inside : outside) += qAlpha(image.pixel(x, y)) > 0;
                    }
                // A blank image would pass the check for spilled pixels, so something must be
                // drawn inside.
                EXPECT_GT(inside, 0);
                EXPECT_EQ(outside, 0) << "pixels drawn outside the box";
            }
}

TEST(StatusMenuModel, BuildsTitlesStatesKeyEquivalentsAndSubmenus) {
    qtApp();
    std::vector<std::string> ran;
    const Menu menu = sampleMenu(ran);
    // The values point at items inside `menu`, which must therefore stay alive and unchanged while
    // the map is used.
    std::map<QAction*, const MenuItem*> chosen;
    auto qmenu = qt::buildQMenu(menu, &chosen);
    const QList<QAction*> actions = qmenu->actions();
    // Stops the test before the indexed reads below if an entry is missing.
    ASSERT_EQ(actions.size(), 6);

    EXPECT_EQ(actions[0]->text(), "Layouts");
    EXPECT_FALSE(actions[0]->isEnabled()) << "a header cannot be chosen";
    EXPECT_TRUE(actions[0]->font().bold());
    EXPECT_EQ(actions[1]->text(), "Enabled");
    EXPECT_TRUE(actions[1]->isChecked());
    // Qt shows what follows the tab in the shortcut column. The signs are Control, Option and a
    // left arrow: the stored U+F702 has to be turned into the visible U+2190.
    EXPECT_EQ(actions[2]->text(), QString::fromUtf8("Left Half\t\u2303\u2325\u2190"));
    EXPECT_FALSE(actions[2]->isChecked());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_FALSE(actions[4]->isEnabled());
    ASSERT_NE(actions[5]->menu(), nullptr);
    EXPECT_EQ(actions[5]->text(), "More");
    const QList<QAction*> inner = actions[5]->menu()->actions();
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner[0]->text(), QString::fromUtf8("Settings…\t\u2318,"));

    // Every choosable action maps back to its item; headers, separators and submenu holders do not.
    EXPECT_EQ(chosen.size(), 4u);
    EXPECT_EQ(chosen.at(inner[0])->title, "Settings…");
    EXPECT_EQ(chosen.count(actions[0]), 0u);
}

// Picks the action with this text in the open menu by keyboard, as a user would.
void chooseByKeyboard(QMenu& menu, const QString& prefix) {
    // Compares only the start, as the action's text may continue with a tab and its shortcut. If
    // several match, the last one is made active, and Return then triggers the active action.
    for (QAction* a : menu.actions())
        if (a->text().startsWith(prefix)) menu.setActiveAction(a);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&menu, &enter);
}

TEST_F(StatusItemTest, PopUpMenuTracksUntilClosedThenRunsTheChosenAction) {
    // The bar hands out the general StatusItem; the cast reaches the Qt item's onMenuShown and
    // isMenuOpen(), and holds only while the fixture's bar makes QtStatusItems.
    auto& item = static_cast<qt::QtStatusItem&>(statusBar->makeStatusItem());
    std::vector<std::string> ran;
    // Left empty until the callback runs, so a menu that never opened fails these checks instead
    // of passing as false.
    std::optional<bool> trackingWhileOpen, openWhileOpen, actionRanWhileOpen;
    item.onMenuShown = [&](QMenu& menu) {
        trackingWhileOpen = loop.isTracking();
        openWhileOpen = item.isMenuOpen();
        chooseByKeyboard(menu, "Left Half");
        // Read after Return has been handled but still inside the callback, so an action run
        // straight from the key press would be caught.
        actionRanWhileOpen = !ran.empty();
    };
    // Returns only once the menu has closed. The callback above therefore runs during this call,
    // and the checks below see the state after it.
    item.popUpMenu(sampleMenu(ran));
    EXPECT_EQ(trackingWhileOpen, true);
    EXPECT_EQ(openWhileOpen, true);
    EXPECT_EQ(actionRanWhileOpen, false) << "the action runs once the menu has closed";
    // Comparing the whole list shows that the action ran exactly once and that no other ran with
    // it.
    EXPECT_EQ(ran, (std::vector<std::string>{"Left Half"}));
    EXPECT_FALSE(loop.isTracking());
    EXPECT_FALSE(item.isMenuOpen());
}

TEST_F(StatusItemTest, AMenuDismissedWithoutAChoiceRunsNothing) {
    auto& item = static_cast<qt::QtStatusItem&>(statusBar->makeStatusItem());
    std::vector<std::string> ran;
    item.onMenuShown = [](QMenu& menu) {
        // Escape closes the menu and lets popUpMenu() return; without it the call would go on
        // waiting for a choice.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&menu, &escape);
    };
    item.popUpMenu(sampleMenu(ran));
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(loop.isTracking());
}

}  // namespace
}  // namespace qv::test
