/*
 * Checks which part of a desktop view must be repainted when one description of it gives way to
 * another. Each check builds a DesktopLook by hand, changes a copy of it, and compares the region
 * from damagedArea with one worked out from the rectangles. No desktop or widget is created, so
 * the numbers here are the whole input. Order in the windows list is stacking order, back first,
 * so reordering the list is itself a change that can cause damage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/host/desktop_look.h"

namespace qv::test {
namespace {

using qt::damagedArea;
using qt::DesktopLook;
using qt::WindowLook;

const QRect kWhole(0, 0, 1000, 600);

// Title, body colour and application name are the same for every window by default, so the number
// is what identifies a window once the list is reordered.
WindowLook window(uint32_t number, QRect painted, std::string title = "Untitled") {
    WindowLook w;
    w.number = number;
    w.drawn = true;
    w.painted = painted;
    w.body = 0xFF3D8BFD;
    w.title = std::move(title);
    w.appName = "Mail";
    return w;
}

// Three windows, back to front, the front one focused.
DesktopLook threeWindows() {
    // Windows 1 and 2 overlap in x 200 to 310 and y 100 to 210, the 110 by 110 square the
    // reordering cases expect. Window 3 touches neither, so passing over it adds no damage.
    // Changing any rectangle here means recomputing the expected regions below.
    DesktopLook look;
    look.rest = "1000 600 0.5\n";
    look.menuBarTitle = "Mail";
    look.menuBars = {QRect(0, 0, 500, 14), QRect(500, 0, 500, 14)};
    look.windows = {window(1, QRect(10, 10, 300, 200)), window(2, QRect(200, 100, 300, 200)),
                    window(3, QRect(600, 300, 200, 150))};
    look.windows[2].focused = true;
    return look;
}

TEST(DesktopLookTest, TheDamageIsWhereTheWindowsThatChangedWereAndAre) {
    struct Case {
        const char* change;
        void (*apply)(DesktopLook&);
        QRegion expected;
    };
    const Case cases[] = {
        {"nothing", [](DesktopLook&) {}, QRegion()},
        {"a move", [](DesktopLook& l) { l.windows[1].painted.translate(40, 30); },
         QRegion(QRect(200, 100, 300, 200)) + QRect(240, 130, 300, 200)},
        {"a new title", [](DesktopLook& l) { l.windows[0].title = "Inbox (2)"; }, QRegion(QRect(10, 10, 300, 200))},
        {"the focus to another window",
         [](DesktopLook& l) {
             l.windows[2].focused = false;
             l.windows[0].focused = true;
         },
         QRegion(QRect(10, 10, 300, 200)) + QRect(600, 300, 200, 150)},
        {"the back two swapped in the order: where they overlap",
         [](DesktopLook& l) { std::swap(l.windows[0], l.windows[1]); }, QRegion(QRect(200, 100, 110, 110))},
        {"the back one raised to the front, over one it overlaps and one it does not",
         [](DesktopLook& l) { std::rotate(l.windows.begin(), l.windows.begin() + 1, l.windows.end()); },
         QRegion(QRect(200, 100, 110, 110))},
        {"raised and given the focus: all of it",
         [](DesktopLook& l) {
             // After the rotation the order is 2, 3, 1, so index 1 is window 3, losing the focus,
             // and index 2 is window 1, gaining it.
             std::rotate(l.windows.begin(), l.windows.begin() + 1, l.windows.end());
             l.windows[1].focused = false;
             l.windows[2].focused = true;
         },
         QRegion(QRect(10, 10, 300, 200)) + QRect(600, 300, 200, 150)},
        {"raised over one that moved at the same time",
         [](DesktopLook& l) {
             std::rotate(l.windows.begin(), l.windows.begin() + 1, l.windows.end());
             // Index 0 is now window 2. It goes from y 100–300 to y 250–450, and the two together
             // make one rectangle 350 high that already contains the overlap with window 1.
             l.windows[0].painted.translate(0, 150);
         },
         QRegion(QRect(200, 100, 300, 350))},
        {"a window minimized",
         [](DesktopLook& l) {
             l.windows[1].drawn = false;
             l.windows[1].painted = QRect();
         },
         QRegion(QRect(200, 100, 300, 200))},
        {"a window closed", [](DesktopLook& l) { l.windows.erase(l.windows.begin() + 1); },
         QRegion(QRect(200, 100, 300, 200))},
        {"a window opened in front", [](DesktopLook& l) { l.windows.push_back(window(4, QRect(50, 400, 100, 100))); },
         QRegion(QRect(50, 400, 100, 100))},
        {"a window moved partly out of the window", [](DesktopLook& l) { l.windows[2].painted.translate(300, 0); },
         QRegion(QRect(600, 300, 200, 150)) + QRect(900, 300, 100, 150)},
        {"another application in front, named in the menu bars", [](DesktopLook& l) { l.menuBarTitle = "Notes"; },
         QRegion(QRect(0, 0, 1000, 14))},
        {"anything else (a screen renamed)", [](DesktopLook& l) { l.rest += "Studio Display\n"; }, QRegion(kWhole)},
    };
    for (const Case& c : cases) {
        const DesktopLook before = threeWindows();
        // Built afresh for each case, so changes do not add up from one case to the next.
        DesktopLook after = threeWindows();
        c.apply(after);
        EXPECT_EQ(damagedArea(before, after, kWhole), c.expected) << c.change;
    }
}

TEST(DesktopLookTest, APanelOrderedBelowAWindowIsRepaintedWithIt) {
    // A panel drawn in a window's place in the order moves in the order with it, and appears above every
    // window once that window is gone.
    DesktopLook before = threeWindows();
    // The panel sticks out of window 2 on the left, right and top, so its rectangle shows up in
    // the result separately from the window's.
    before.windows[1].panelsBelow = {QRect(180, 80, 340, 30)};
    DesktopLook moved = before;
    moved.windows[1].painted.translate(0, 20);
    EXPECT_EQ(damagedArea(before, moved, kWhole), QRegion(QRect(200, 100, 300, 220)) + QRect(180, 80, 340, 30));
    DesktopLook closed = before;
    // Erasing the window also removes its panelsBelow entry, so the panel's area can only come
    // from the earlier look.
    closed.windows.erase(closed.windows.begin() + 1);
    EXPECT_EQ(damagedArea(before, closed, kWhole), QRegion(QRect(200, 100, 300, 200)) + QRect(180, 80, 340, 30));
}

}  // namespace
}  // namespace qv::test
