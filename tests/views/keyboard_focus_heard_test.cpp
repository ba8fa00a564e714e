// A screen reader follows the keyboard through the settings panel: each control Tab and Shift-Tab move the
// focus ring to is the one element told focused (its FOCUSED state) and is heard taking the focus, as a
// name field taking the keyboard is; the focus back on the panel itself is heard when no control keeps it.

#include <QAccessible>

#include <memory>
#include <string>
#include <vector>

#include "panel/rows.h"
#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "platform/keyboard_layout.h"
#include "platform/notification_center.h"
#include "platform/qt/accessible_tree.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_test_support.h"
#include "reader_log.h"

namespace qv::test {
namespace {

// The settings panel in a window of its own (the X11 host's kind), its Snapping section (open at first) a
// stack of two switches, and with `menuRow` a pop-up row under them choosing a side.
struct FocusPanel {
    struct App {
        App() { qtApp(); }
    } app;
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    qt::TopLevelPanelFactory panels{desktop.screens()};
    NotificationCenter center;
    sim::SimAppearance appearance;
    bool snap = true, tiling = false;
    std::string side = "Left";
    panel::PanelView* view = nullptr;
    std::unique_ptr<panel::PopoverPanelController> controller;

    explicit FocusPanel(bool menuRow = false) {
        panel::PanelView::Services v;
        v.runLoop = &loop;
        v.notifications = &center;
        v.screens = &desktop.screens();
        v.makeSectionBody = [this, menuRow](panel::PopoverSection s) -> std::unique_ptr<panel::SectionBody> {
            if (s != panel::PopoverSection::snapping) return nullptr;
            panel::RowItems items;
            items.push_back(panel::makeToggleRow(
                {"Snap to Screen Edges", "rectangle.split.2x1"}, [this] { return snap; },
                [this](bool on) { snap = on; }));
            items.push_back(panel::makeToggleRow(
                {"Tile by Dragging", "rectangle.dashed"}, [this] { return tiling; }, [this](bool on) { tiling = on; }));
            if (menuRow) {
                std::vector<panel::MenuChoice> choices;
                for (const char* choice : {"Left", "Right"})
                    choices.push_back(
                        {choice, [this, choice] { return side == choice; }, [this, choice] { side = choice; }});
                items.push_back(panel::makeMenuRow(
                    {"Side", "rectangle.split.2x1"}, [this] { return side; }, std::move(choices)));
            }
            return std::make_unique<panel::RowStack>(loop, std::move(items));
        };
        auto made = std::make_unique<panel::PanelView>(std::move(v));
        view = made.get();
        controller = std::make_unique<panel::PopoverPanelController>(
            panel::PopoverPanelController::Services{&panels, &loop, &desktop.screens(), &appearance,
                                                    "Quorvane Settings"},
            std::move(made));
        controller->showPanel(Rect(700, 0, 22, 25), AppearanceName::system);
        loop.runUntilIdle();
        loop.advance(1.0);
    }
    // The names of the elements of the panel's window that are told focused now.
    std::vector<std::string> focusedElements() const {
        auto* top = dynamic_cast<qt::TopLevelPanel*>(controller->panel());
        std::vector<std::string> names;
        if (!top || !top->window()) return names;
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(QAccessible::queryAccessibleInterface(top->window()), all);
        for (QAccessibleInterface* e : all)
            if (e->state().focused) names.push_back(e->text(QAccessible::Name).toStdString());
        return names;
    }
};

TEST(KeyboardFocusHeard, EachControlTheFocusRingReachesIsHeardAndToldFocused) {
    FocusPanel p;
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    p.controller->redraw();
    EXPECT_EQ(reader.take(), std::vector<std::string>{}) << "nothing has the focus yet";

    const auto key = [&p](uint16_t code, uint64_t flags = 0) {
        return [&p, code, flags] { p.view->keyDown(code, flags); };
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> heard;
        std::vector<std::string> focused;  // the elements told focused after it
    };
    // The Snapping section opens with the panel: its switches lie in the ring between its row and the next.
    const Step steps[] = {
        {"Tab from nothing: the header's switch", key(keycodes::kTab), {"focus elsewhere Quorvane"}, {"Quorvane"}},
        {"Tab: the first section row",
         key(keycodes::kTab),
         {"focus elsewhere Snapping & Tiling"},
         {"Snapping & Tiling"}},
        {"Tab: into the open section",
         key(keycodes::kTab),
         {"focus elsewhere Snap to Screen Edges"},
         {"Snap to Screen Edges"}},
        {"Space toggles it: the focus stays, and what it became is heard",
         key(keycodes::kSpace),
         {"checked Snap to Screen Edges off"},
         {"Snap to Screen Edges"}},
        {"Tab: the section's next switch",
         key(keycodes::kTab),
         {"focus elsewhere Tile by Dragging"},
         {"Tile by Dragging"}},
        {"Tab: past the section, the next row",
         key(keycodes::kTab),
         {"focus elsewhere Window Actions"},
         {"Window Actions"}},
        {"Shift-Tab: back into the section at its last switch",
         key(keycodes::kTab, eventflags::kShift),
         {"focus elsewhere Tile by Dragging"},
         {"Tile by Dragging"}},
        {"Shift-Tab: its first switch",
         key(keycodes::kTab, eventflags::kShift),
         {"focus elsewhere Snap to Screen Edges"},
         {"Snap to Screen Edges"}},
        {"Shift-Tab: the section's row",
         key(keycodes::kTab, eventflags::kShift),
         {"focus elsewhere Snapping & Tiling"},
         {"Snapping & Tiling"}},
        {"Space closes the section: the focus stays, and that it closed is heard",
         key(keycodes::kSpace),
         {"expanded Snapping & Tiling off"},
         {"Snapping & Tiling"}},
        {"Tab: the closed section's switches are passed by",
         key(keycodes::kTab),
         {"focus elsewhere Window Actions"},
         {"Window Actions"}},
        {"the panel goes away: the keyboard is back on the panel",
         [&p] { p.view->clearFocus(); },
         {"focus elsewhere Quorvane Settings"},
         {}},
    };
    for (const Step& step : steps) {
        step.act();
        p.loop.advance(1.0);
        EXPECT_EQ(reader.take(), step.heard) << step.what;
        EXPECT_EQ(p.focusedElements(), step.focused) << step.what;
    }
    EXPECT_FALSE(p.snap) << "Space reached the focused switch";
}

// A pop-up row's menu opened from the keyboard: each item its arrows reach is heard and is the one element
// told focused, and the row has the keyboard again once the menu closes.
TEST(KeyboardFocusHeard, EachItemOfAMenuOpenedFromTheKeyboardIsHeard) {
    FocusPanel p(true);
    ReaderLog reader;
    for (int i = 0; i < 5; ++i) p.view->keyDown(keycodes::kTab, 0);
    p.loop.advance(1.0);
    ASSERT_EQ(p.focusedElements(), std::vector<std::string>{"Side"});
    (void)reader.take();

    const auto key = [&p](uint16_t code) { return [&p, code] { p.view->keyDown(code, 0); }; };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> heard;
        std::vector<std::string> focused;
    };
    const Step steps[] = {
        {"Space opens the menu on the current choice", key(keycodes::kSpace), {"focus elsewhere Left"}, {"Left"}},
        {"Down: the next item", key(keycodes::kDownArrow), {"focus elsewhere Right"}, {"Right"}},
        {"Up: back", key(keycodes::kUpArrow), {"focus elsewhere Left"}, {"Left"}},
        {"Down again", key(keycodes::kDownArrow), {"focus elsewhere Right"}, {"Right"}},
        {"Return takes it: the row has the keyboard again", key(keycodes::kReturn), {"focus elsewhere Side"}, {"Side"}},
    };
    for (const Step& step : steps) {
        step.act();
        p.loop.advance(1.0);
        EXPECT_EQ(reader.take(), step.heard) << step.what;
        EXPECT_EQ(p.focusedElements(), step.focused) << step.what;
    }
    EXPECT_EQ(p.side, "Right");
}

}  // namespace
}  // namespace qv::test
