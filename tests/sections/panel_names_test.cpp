// The settings panel as a screen reader tells it, in English and German: with any section open, no two of
// the controls a Tab reaches sound alike (the same role, name and description), and a control whose name
// is shared by many of its kind ("Details", "Record Shortcut") says in its description what it belongs to.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "panel/popover_panel_controller.h"
#include "sections_harness.h"
#include "settings/localization.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using panel::PopoverPanelController;
using panel::PopoverSection;

class PanelNamesTest : public ::testing::TestWithParam<AppLanguage> {
protected:
    void SetUp() override {
        h.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
        h.localization->setLanguage(GetParam());
        panel::PanelView::Services v;
        v.runLoop = &h.loop;
        v.notifications = &h.desktop.notifications();
        v.screens = &h.desktop.screens();
        v.localize = h.localization->lookup();
        v.makeSectionBody = [this](PopoverSection section) { return h.sections->makeBody(section); };
        auto made = std::make_unique<panel::PanelView>(std::move(v));
        view = made.get();
        controller = std::make_unique<PopoverPanelController>(
            PopoverPanelController::Services{&panels, &h.loop, &h.desktop.screens(), &appearance, "Settings"},
            std::move(made));
        controller->showPanel(Rect(700, 878, 22, 22), AppearanceName::system);
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            h.loop.advance(0.5);
            h.loop.runUntilIdle();
        }
    }
    std::string text(const std::string& english) const { return h.localization->localizedString(english, english); }

    SectionsHarness h;
    sim::SimPanelFactory panels{1, &h.desktop.screens()};
    sim::SimAppearance appearance{nullptr};
    panel::PanelView* view = nullptr;
    std::unique_ptr<PopoverPanelController> controller;
};

TEST_P(PanelNamesTest, NoTwoControlsOfASectionSoundAlikeAndEachSharedNameSaysWhatItBelongsTo) {
    // Every disclosure open, so that the controls behind them are told too.
    h.settings().setWindowGapsEnabled(true);
    const std::vector<std::string> shared = {text("Details"), text("Record Shortcut")};
    for (const auto& info : panel::allPopoverSections()) {
        SCOPED_TRACE(info.rawValue);
        view->root().setOpenSection(info.section);
        if (info.section == PopoverSection::layouts) view->root().setLayoutsAllOpen(true);
        settle();
        // Opens what a press on a "Details" discloses, once each.
        for (bool opened = true; opened;) {
            opened = false;
            for (const AccessibleNode& e : view->elements())
                if (e.name == text("Details") && e.checked == false && e.press) {
                    e.press();
                    settle();
                    opened = true;
                    break;
                }
        }
        const std::vector<AccessibleNode> all = view->elements();
        std::map<std::tuple<std::string, std::string, std::string>, int> heard;
        int controls = 0;
        for (const AccessibleNode& e : all) {
            // A context menu's items are heard within their menu, which names its control.
            if (!(e.press || e.pressAt || e.setNumber || e.setText) || e.role == "menuItem") continue;
            ++controls;
            const std::string description = accessibleDescription(e);
            const int times = ++heard[std::make_tuple(e.role, e.name, description)];
            EXPECT_EQ(times, 1) << e.role << " \"" << e.name << "\" (" << description << ") is told twice";
            if (std::find(shared.begin(), shared.end(), e.name) == shared.end()) continue;
            ASSERT_GE(e.parent, 0) << e.name;
            const std::string owner = all[static_cast<size_t>(e.parent)].name;
            EXPECT_EQ(description.rfind(owner, 0), 0u)
                << "\"" << e.name << "\" (" << description << ") does not say it belongs to " << owner;
        }
        EXPECT_GT(controls, 3) << "the section's controls are listed";
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PanelNamesTest, ::testing::Values(AppLanguage::en, AppLanguage::de),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

}  // namespace
}  // namespace qv::test
