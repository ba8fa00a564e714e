// The settings panel on a screen whose coordinates count device pixels (a real desktop at 1, 1.5 and 2
// times): whatever a section holds, the card fits the window the screen allows and its chamber scrolls the
// rest, so every element can be brought into view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "panel/popover_panel_controller.h"
#include "sections_harness.h"

namespace qv::test {
namespace {

using panel::PopoverPanelController;
using panel::PopoverSection;

struct LongState {
    const char* what;
    PopoverSection section;
    std::vector<std::string> presses;  // disclosures opened, in order
    bool overflows = false;            // longer than any chamber a screen of 1080 points allows
};

class PanelReachTest : public ::testing::TestWithParam<double> {
protected:
    // The screen's height in points.
    virtual double screenHeight() const { return 1080; }
    // A 1920 point wide screen at the scale, its menu bar and the status item's button at the top.
    void SetUp() override {
        const double s = GetParam();
        const double height = screenHeight();
        h.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1920 * s, height * s), 1, 0, sim::DockEdge::bottom, 25 * s,
                                              "Main", 1.0 / 60.0, s)});
        panels.setContentScale(s);
        // A long list of excluded applications.
        std::vector<std::string> ids;
        for (int i = 0; i < 40; ++i) ids.push_back("com.example.app" + std::to_string(i));
        h.settings().setBlacklistedBundleIDs(ids);
        panel::PanelView::Services v;
        v.runLoop = &h.loop;
        v.notifications = &h.desktop.notifications();
        v.screens = &h.desktop.screens();
        v.makeSectionBody = [this](PopoverSection section) { return h.sections->makeBody(section); };
        auto made = std::make_unique<panel::PanelView>(std::move(v));
        view = made.get();
        controller = std::make_unique<PopoverPanelController>(
            PopoverPanelController::Services{&panels, &h.loop, &h.desktop.screens(), &appearance, "Settings"},
            std::move(made));
        controller->showPanel(Rect(1000 * s, (height - 22) * s, 22 * s, 22 * s), AppearanceName::system);
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            h.loop.advance(0.5);
            h.loop.runUntilIdle();
        }
    }
    void press(const std::string& name) {
        for (const auto& e : view->elements())
            if (e.name == name && e.press) {
                e.press();
                settle();
                return;
            }
        ADD_FAILURE() << "no " << name << " to press";
    }
    // Every element shown (its frame not empty) lies within the card the window shows.
    void expectAllWithinTheWindow(const char* when) {
        const double shownCard = controller->panel()->contentSize().height - PopoverPanelController::kVerticalExtra;
        EXPECT_LE(view->cardHeight(h.loop.mediaTime()), shownCard + 0.5) << when << ": the card runs past the window";
        for (const auto& e : view->elements()) {
            if (e.frame.width() <= 0 || e.frame.height() <= 0) continue;
            EXPECT_LE(e.frame.maxY(), shownCard + 0.5)
                << when << ": " << e.role << " " << e.name << " at " << e.frame.minY() << "–" << e.frame.maxY()
                << " past the window's " << shownCard;
        }
    }

    SectionsHarness h;
    sim::SimPanelFactory panels{1, &h.desktop.screens()};
    sim::SimAppearance appearance{nullptr};
    panel::PanelView* view = nullptr;
    std::unique_ptr<PopoverPanelController> controller;
};

TEST_P(PanelReachTest, EveryElementOfALongSectionCanBeScrolledIntoTheWindow) {
    const LongState states[] = {
        {"Snapping & Tiling", PopoverSection::snapping, {}},
        {"Window Actions with a group open", PopoverSection::shortcuts, {"Size & Position"}},
        {"Window Actions with Ninths open", PopoverSection::shortcuts, {"Ninths"}},
        {"Layouts with all of them open", PopoverSection::layouts, {}},
        {"Workspaces", PopoverSection::workspaces, {}},
        {"Tab Groups with both groups open",
         PopoverSection::tabGroups,
         {"Actions That Don't Auto-Tab", "Tab Shortcuts"},
         true},
        {"Excluded Apps, a long list", PopoverSection::excludedApps, {"Add Running App"}, true},
        {"Settings", PopoverSection::settings, {}},
    };
    for (const LongState& state : states) {
        SCOPED_TRACE(state.what);
        view->root().setOpenSection(state.section);
        if (state.section == PopoverSection::layouts) view->root().setLayoutsAllOpen(true);
        settle();
        for (const std::string& name : state.presses) press(name);
        expectAllWithinTheWindow("at the top");
        // As far down as it goes: the section's end comes into the chamber, the card stays.
        view->scrollChamber(state.section, 1e9);
        if (state.overflows) {
            EXPECT_GT(view->chamberScrollOffset(state.section), 0) << "the section is no longer than its chamber";
        }
        settle();
        expectAllWithinTheWindow("scrolled to the end");
    }
}

// A laptop's short screen, where Window Actions with Ninths open scrolls a good way.
class ShortScreenReachTest : public PanelReachTest {
protected:
    double screenHeight() const override { return 800; }
};

// At every depth of its scroll, a row the chamber's edge cuts by a few points still shows its title: the
// title's line lies whole within what shows of the row.
TEST_P(ShortScreenReachTest, ARowTheScrollEdgeCutsByAFewPointsKeepsItsTitle) {
    view->root().setOpenSection(PopoverSection::shortcuts);
    settle();
    press("Ninths");
    constexpr double kCardTop = 8;  // where the card lies in its window
    const auto drawn = [&](const std::string& text) {
        const DisplayList& content = controller->panel()->content();
        return std::any_of(content.begin(), content.end(),
                           [&](const DrawCommand& d) { return d.kind == DrawCommand::Kind::text && d.text == text; });
    };
    int cutRows = 0;
    for (double offset = 0; offset <= 400; offset += 1) {
        view->scrollChamber(PopoverSection::shortcuts, offset);
        if (view->chamberScrollOffset(PopoverSection::shortcuts) < offset) break;  // as far down as it goes
        settle();
        for (const auto& e : view->elements()) {
            // The rows of the section's groups and shortcuts (a chip draws its keys, not its name; the gear
            // draws no title).
            if (e.role != "button" || e.name == "Record Shortcut" || e.name == "Settings") continue;
            if (e.frame.height() < 24 || e.frame.height() > 27) continue;
            ++cutRows;
            EXPECT_TRUE(drawn(e.name)) << e.name << " shows " << e.frame.height() << " points of its row ("
                                       << e.frame.minY() + kCardTop << "–" << e.frame.maxY() + kCardTop
                                       << ") at scroll offset " << offset << " but not its title";
        }
    }
    EXPECT_GT(cutRows, 0) << "no row was cut by the edge: the section did not scroll";
}

INSTANTIATE_TEST_SUITE_P(EachScale, ShortScreenReachTest, ::testing::Values(1.0, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 1 ? std::string("One") : std::string("Two");
                         });

INSTANTIATE_TEST_SUITE_P(EachScale, PanelReachTest, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 1     ? std::string("One")
                                    : info.param == 1.5 ? std::string("OneAndAHalf")
                                                        : std::string("Two");
                         });

}  // namespace
}  // namespace qv::test
