/*
 * Exercises the on-screen preview of a saved workspace against a simulated desktop of two screens.
 * One path goes through the manager: show() takes a workspace, asks injected callbacks for icons
 * and fills a panel for a display in use, and the tests read the drawing commands back from that
 * panel. The other path calls buildScreenPreviews and hands its result to drawPreviewSlots, which
 * checks building and drawing without panels. Time is virtual, so a fade moves on when a test
 * advances the loop, and settings of the panel factory are changed before the show() they are
 * meant to affect.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "workspaces/workspace_preview.h"

namespace qv::workspaces {
namespace {

AppIcon icon(uint32_t color, std::string initial = {}, std::optional<std::string> image = std::nullopt) {
    AppIcon i;
    i.color = color;
    i.initial = std::move(initial);
    i.imagePath = std::move(image);
    return i;
}

// Declaration order matters: the desktop takes the loop, the panel factory takes the desktop's
// screens, and the manager holds pointers to all of them. Members are destroyed in reverse, so the
// manager goes before what it points to.
class WorkspacePreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two equal screens side by side; the numbers 1 and 2 are the keys panelOn looks up, and
        // the second screen is the one kRightRole stands for.
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
        // Runs whatever the screen change has queued before the manager exists, so a test starts
        // from a quiet loop.
        loop.runUntilIdle();
        WorkspacePreviewManager::Services s;
        s.panels = &panels;
        s.runLoop = &loop;
        s.screens = &desktop.screens();
        // The callbacks read the fixture's members when they are called, so a test can change
        // pickerVisible after SetUp and the manager sees it.
        s.layoutPickerVisible = [this] { return pickerVisible; };
        s.appIcon = [this](const std::string& bundle) -> std::optional<AppIcon> {
            ++iconLookups;
            // The lookup is counted before this exit, so an application without an icon counts as
            // well.
            if (bundle == "com.example.none") return std::nullopt;
            return icon(0xFF3366CC);
        };
        s.dark = [] { return false; };
        preview = std::make_unique<WorkspacePreviewManager>(std::move(s));
    }

    // Positions and sizes are fractions of the display: x 0.5 with w 0.5 is the right half, 720 to
    // 1440 on these screens. A height of 1 is the full height.
    static WorkspaceWindowRecord record(std::string bundle, double x, double w,
                                        DisplayRole role = DisplayRole::primary()) {
        WorkspaceWindowRecord r;
        r.bundleID = std::move(bundle);
        r.relativeFrame.x = x;
        r.relativeFrame.width = w;
        r.relativeFrame.height = 1;
        r.displayRole = role;
        r.displayLogicalSize = {1440, 900};
        return r;
    }
    Workspace workspace(std::vector<WorkspaceWindowRecord> records) {
        Workspace w;
        w.id = Uuid::random();
        w.windows = std::move(records);
        // The workspace is recorded as captured on the very screens it is previewed on, so its
        // display roles have a matching arrangement to resolve against.
        w.capturedTopology.displays = topologyDescriptors(desktop.screens().screens());
        return w;
    }
    // Null means that no panel was ever made for the display. A panel taken down is still found
    // here, which is why tests ask isVisible() as well.
    Panel* panelOn(uint32_t display) {
        auto it = preview->panels().find(display);
        return it == preview->panels().end() ? nullptr : it->second.get();
    }
    // Counts outlines because a drawn slot has exactly one; fills would not do, as an icon tile is
    // a fill too.
    size_t slotCount(Panel* panel) {
        size_t n = 0;
        for (const auto& c : panel->content())
            if (c.kind == DrawCommand::Kind::strokeRoundedRect) ++n;
        return n;
    }

    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    std::unique_ptr<WorkspacePreviewManager> preview;
    bool pickerVisible = false;
    int iconLookups = 0;
};

const DisplayRole kRightRole = DisplayRole::secondary(SecondaryPosition::right, 0);

TEST_F(WorkspacePreviewTest, ShowsTheSlotsOfEachDisplayAndFadesIn) {
    const Workspace w = workspace({record("com.example.a", 0, 0.5), record("com.example.a", 0.5, 0.5),
                                   record("com.example.b", 0, 1, kRightRole)});
    preview->show(w);
    Panel* left = panelOn(1);
    Panel* right = panelOn(2);
    ASSERT_TRUE(left && right);
    // Three records name two applications, a twice and b once, hence two lookups.
    EXPECT_EQ(iconLookups, 2) << "one lookup per application";
    EXPECT_EQ(slotCount(left), 2u);
    EXPECT_EQ(slotCount(right), 1u);
    EXPECT_EQ(left->frame(), Rect(0, 0, 1440, 875));
    EXPECT_EQ(left->level(), 2);
    EXPECT_TRUE(left->ignoresMouseEvents());
    EXPECT_EQ(left->alpha(), 0);
    // The first slot, 6 pt inside the left half of the visible frame, in the panel's own coordinates.
    EXPECT_EQ(left->content()[0].rect, Rect(6, 6, 708, 863));
    // The panels start at alpha 0 and the fade needs the loop's time, so without this advance they
    // would stay transparent.
    loop.advance(0.2);
    EXPECT_EQ(left->alpha(), 1);
    EXPECT_EQ(right->alpha(), 1);

    // Showing the same workspace again changes nothing.
    const int changes = static_cast<sim::SimPanel*>(left)->contentChangeCount();
    // A needless redraw would leave the same picture, so the test compares the number of content
    // changes and not the content.
    preview->show(w);
    EXPECT_EQ(static_cast<sim::SimPanel*>(left)->contentChangeCount(), changes);
}

// Where nothing composites the screen, translucent slots would show black and hide what lies beneath: the
// preview draws each slot's outline and icon solid, and nothing else.
TEST_F(WorkspacePreviewTest, WhereNothingCompositesOnlySolidOutlinesAndIconsAreDrawn) {
    panels.setBlendsTranslucency(false);
    preview->show(workspace({record("com.example.a", 0, 0.5), record("com.example.none", 0.5, 0.5)}));
    Panel* left = panelOn(1);
    ASSERT_TRUE(left);
    EXPECT_EQ(slotCount(left), 2u);
    size_t icons = 0;
    for (const DrawCommand& c : left->content()) {
        EXPECT_EQ(c.color.alpha(), 1) << static_cast<int>(c.kind);
        EXPECT_NE(c.kind, DrawCommand::Kind::shadow);
        if (c.kind == DrawCommand::Kind::fillRoundedRect) ++icons;
    }
    // Both slots are outlined, but com.example.none has no icon, so one fill remains. The icon's
    // colour 0xFF3366CC is fully opaque and passes the alpha check above.
    EXPECT_EQ(icons, 1u) << "only the icon is filled";
    // Where the screen composites, the slots are filled as ever.
    preview->hide();
    panels.setBlendsTranslucency(true);
    preview->show(workspace({record("com.example.a", 0, 0.5)}));
    // The pointer from the first show still holds after hide(), because the panel is kept and used
    // again; its first command is now the translucent fill of the slot.
    EXPECT_LT(left->content()[0].color.alpha(), 1);
}

// On a screen whose coordinates count the device pixels of a 2x scale the slots lie where the windows would
// land in those pixels, their borders, corners and icons twice as large.
TEST_F(WorkspacePreviewTest, OnAScaledScreenTheSlotsStayInPlaceAndTheirLookIsAsManyTimesLarger) {
    panels.setContentScale(2);
    preview->show(workspace({record("com.example.a", 0, 0.5)}));
    Panel* left = panelOn(1);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->frame(), Rect(0, 0, 1440, 875));
    EXPECT_EQ(left->contentScale(), 2);
    const double s = left->contentScale();
    // Command 0 is the slot's fill and command 1 its outline; the check of the kind guards against
    // a changed drawing order.
    const DrawCommand& edge = left->content()[1];
    ASSERT_EQ(edge.kind, DrawCommand::Kind::strokeRoundedRect);
    // The left half is 720 by 875 and loses 6 on every side, giving 708 by 863. The panel holds
    // half of that, 354 by 431.5 at (3, 3), and the scale of 2 brings it back.
    EXPECT_EQ(Rect(edge.rect.minX() * s, edge.rect.minY() * s, edge.rect.width() * s, edge.rect.height() * s),
              Rect(6, 6, 708, 863));
    EXPECT_EQ(edge.lineWidth * s, 6);
    EXPECT_EQ(edge.radius * s, 32);
    // The icon is drawn after its slot, so it is the last command; 96 device pixels are 48 in the
    // panel's own units.
    EXPECT_EQ(left->content().back().rect.width() * s, 96) << "the largest icon, twice as many pixels";
}

TEST_F(WorkspacePreviewTest, AnotherWorkspaceReplacesThePreviewAndHideTakesItDown) {
    preview->show(workspace({record("com.example.a", 0, 0.5), record("com.example.b", 0, 1, kRightRole)}));
    loop.advance(0.2);
    preview->show(workspace({record("com.example.a", 0, 0.5)}));
    EXPECT_TRUE(panelOn(1)->isVisible());
    EXPECT_FALSE(panelOn(2)->isVisible()) << "a display the new workspace does not use goes at once";
    // No time has passed since the second show(), so a full alpha proves that a panel already up
    // is not faded in again.
    EXPECT_EQ(panelOn(1)->alpha(), 1);
    preview->hide();
    EXPECT_FALSE(panelOn(1)->isVisible());
    EXPECT_FALSE(preview->currentWorkspaceID());
    // Two displays were used over two shows, and the second show took its panel from the first.
    EXPECT_EQ(panels.madeCount(), 2) << "panels are reused";
}

TEST_F(WorkspacePreviewTest, NothingIsShownWhenThePreviewCannotApply) {
    Workspace off = workspace({record("com.example.a", 0, 0.5)});
    off.hoverPreviewMode = WorkspaceHoverPreviewMode::disabled;
    Workspace appsOnly = workspace({record("com.example.a", 0, 0.5)});
    appsOnly.restoreMode = WorkspaceRestoreMode::appsOnly;
    const Workspace shown = workspace({record("com.example.a", 0, 0.5)});

    // This first show also creates the panel for display 1; without it panelOn(1) would be null in
    // the checks below.
    preview->show(shown);
    preview->show(off);
    EXPECT_FALSE(panelOn(1)->isVisible()) << "a workspace without preview takes one down";
    preview->show(appsOnly);
    EXPECT_FALSE(panelOn(1)->isVisible());
    preview->show(workspace({}));
    EXPECT_FALSE(panelOn(1)->isVisible());
    // The same workspace was accepted at the start of the test, so the picker alone accounts for
    // the refusal.
    pickerVisible = true;
    preview->show(shown);
    EXPECT_FALSE(panelOn(1)->isVisible()) << "nothing new while the layout picker is up";
}

TEST_F(WorkspacePreviewTest, TinySlotsAreLeftOutAndIconsScaleWithTheSlot) {
    // 12.0 / 1440 of a 1440 pt screen is 12 pt, and the 6 pt inset on both sides leaves a width of
    // 0.
    const Workspace w = workspace({record("com.example.a", 0, 12.0 / 1440), record("com.example.none", 0.5, 0.5)});
    const auto built =
        buildScreenPreviews(w, desktop.screens().screens(), {}, [](const std::string&) { return icon(0xFF000000); });
    ASSERT_EQ(built.size(), 1u);
    // Building keeps the tiny slot; it is the drawing step that leaves it out.
    EXPECT_EQ(built[0].slots.size(), 2u);
    const DisplayList list = drawPreviewSlots(built[0].slots, *built[0].screen, desktop.screens().screens(), true);
    size_t slots = 0, icons = 0;
    for (const auto& c : list) {
        if (c.kind == DrawCommand::Kind::strokeRoundedRect) ++slots;
        // The tile's own colour tells it from other filled shapes in the list.
        if (c.kind == DrawCommand::Kind::fillRoundedRect && c.color == Color{0xFF000000}) {
            ++icons;
            EXPECT_EQ(c.rect.width(), 48) << "at most 48 pt";
        }
    }
    EXPECT_EQ(slots, 1u) << "a 12 pt wide frame has nothing left inside the 6 pt insets";
    EXPECT_EQ(icons, 1u);
}

// The icon is the picture the settings lists show of the application: its image where it has one (an X11
// application's desktop entry names it), else its tile with its initial; solid or not, in the slot's middle.
TEST_F(WorkspacePreviewTest, EachSlotShowsItsApplicationsImageOrItsTileWithItsInitial) {
    const Workspace w = workspace({record("com.example.notes", 0, 0.5), record("com.example.mail", 0.5, 0.5)});
    const auto built = buildScreenPreviews(w, desktop.screens().screens(), {}, [](const std::string& bundle) {
        return bundle == "com.example.notes" ? icon(0xFF808080, "N", "/icons/notes.png") : icon(0xFF20A040, "M");
    });
    ASSERT_EQ(built.size(), 1u);
    ASSERT_EQ(built[0].slots.size(), 2u);
    for (const bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "solid" : "translucent");
        const DisplayList list =
            drawPreviewSlots(built[0].slots, *built[0].screen, desktop.screens().screens(), false, 1, opaque);
        std::vector<const DrawCommand*> images, initials, greyTiles;
        for (const DrawCommand& c : list) {
            if (c.kind == DrawCommand::Kind::image) images.push_back(&c);
            if (c.kind == DrawCommand::Kind::text) initials.push_back(&c);
            // Grey is the tile colour of the application with a picture, so a tile drawn beneath
            // its image would be caught here.
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.color == Color{0xFF808080}) greyTiles.push_back(&c);
        }
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0]->text, "/icons/notes.png");
        // The left slot's middle is half of 720 and half of 875, (360, 437.5); the right slot's is
        // 720 + 360 = 1080 across.
        EXPECT_EQ(images[0]->rect, Rect(360 - 24, 437.5 - 24, 48, 48)) << "48 pt in the middle of the left slot";
        EXPECT_TRUE(greyTiles.empty()) << "an application with a picture is no flat tile";
        ASSERT_EQ(initials.size(), 1u);
        EXPECT_EQ(initials[0]->text, "M");
        EXPECT_EQ(initials[0]->rect.center(), Point(1080, 437.5));
    }
}

}  // namespace
}  // namespace qv::workspaces
