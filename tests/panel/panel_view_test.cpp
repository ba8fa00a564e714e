#include <gtest/gtest.h>

#include "panel/panel_view.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

class ShortScreen final : public Screens {
public:
    ScreenRef screen = [] {
        auto s = std::make_shared<Screen>();
        s->frame = Rect(0, 0, 1000, 625);
        s->visibleFrame = Rect(0, 0, 1000, 600);
        return s;
    }();
    std::vector<ScreenRef> screens() const override { return {screen}; }
    ScreenRef mainScreen() const override { return screen; }
    uint32_t mainDisplayID() const override { return 1; }
    Point mouseLocation() const override { return {}; }
};

class TallBody final : public SectionBody {
public:
    double height() const override { return 1000; }
    void draw(DisplayList&, Point, const ThemeEnvironment&, double) override {}
    void collectElements(std::vector<PanelElement>& out, Point origin, int parent) override {
        PanelElement e;
        e.role = "button";
        e.name = "Inside";
        e.frame = Rect(origin.x, origin.y, 276, 28);
        e.parent = parent;
        out.push_back(e);
    }
};

class PanelViewTest : public ::testing::Test {
protected:
    PanelView::Services services(bool tall) {
        PanelView::Services v;
        v.runLoop = &loop;
        v.notifications = &center;
        v.screens = &screens;
        if (tall) v.makeSectionBody = [](PopoverSection) { return std::make_unique<TallBody>(); };
        return v;
    }
    static bool hasLineAt(const DisplayList& list, double y) {
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.rect.height() == 1 && c.rect.width() == 260 &&
                std::abs(c.rect.minY() - y) < 0.01)
                return true;
        return false;
    }

    sim::VirtualRunLoop loop;
    NotificationCenter center;
    ShortScreen screens;
};

TEST_F(PanelViewTest, TheCardStacksHeaderAccordionAndFooter) {
    PanelView view(services(false));
    // Header 46, 4 above the accordion; Snapping open on an empty well (32 + 10 + 2 + 4); six closed rows
    // (36 each); the hairline before Excluded Apps (3 + 4); footer 28 and 4 below.
    EXPECT_EQ(view.cardHeight(loop.mediaTime()), 46 + 4 + 48 + 6 * 36 + 7 + 28 + 4);
    view.root().toggleSection(PopoverSection::snapping);
    loop.advance(1);
    EXPECT_EQ(view.cardHeight(loop.mediaTime()), 46 + 4 + 7 * 36 + 7 + 28 + 4);
}

TEST_F(PanelViewTest, ATallBodyIsCappedAndMarksItsBottomEdgeBeforeTheSystemDoes) {
    PanelView view(services(true));
    const double capped = 46 + 4 + (32 + chamberMaxHeight(PopoverSection::snapping, 600) + 2 + 4) + 6 * 36 + 7 + 28 + 4;
    EXPECT_EQ(view.cardHeight(loop.mediaTime()), capped);
    const double chamberBottom = 46 + 4 + 32 + 240;
    ThemeEnvironment env;
    env.system.osMajorVersion = 15;
    DisplayList older;
    view.drawCard(older, loop.mediaTime(), env);
    EXPECT_TRUE(hasLineAt(older, chamberBottom - 1));
    EXPECT_FALSE(hasLineAt(older, 46 + 4 + 32)) << "at the top: no top line";
    env.system.osMajorVersion = 26;
    DisplayList newer;
    view.drawCard(newer, loop.mediaTime(), env);
    EXPECT_FALSE(hasLineAt(newer, chamberBottom - 1));
}

TEST_F(PanelViewTest, ACollapsingBodyIsHiddenFromAccessibility) {
    PanelView view(services(true));
    const auto count = [&] {
        int n = 0;
        for (const auto& e : view.elements()) n += e.name == "Inside";
        return n;
    };
    EXPECT_EQ(count(), 1);
    view.root().toggleSection(PopoverSection::snapping);
    EXPECT_EQ(count(), 0) << "still drawn while it collapses, but gone for screen readers and clicks";
    loop.advance(1);
    EXPECT_EQ(count(), 0);
}

}  // namespace
}  // namespace qv::panel
