// The layout picker's ring and preview painted in the desktop window: an item hovered shows the ring and,
// over the screen, the slots with the icons of the applications that would land in them. The shots are
// saved in the test program's picture folder (picker_ring.png, picker_ring_glass.png).

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "desktop_fixture.h"
#include "reader_log.h"
#include "layouts/custom_layout_store.h"
#include "layouts/layout_manager.h"
#include "layouts/layout_picker_manager.h"
#include "layouts/slot_glyph.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/display_list_changes.h"
#include "platform/qt/display_list_painter.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/qt_services.h"
#include "platform/sim/sim_services.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"

namespace qv::test {
namespace {

class PickerViewsTest : public DesktopFixture {
protected:
    // Opens the ring at the pointer, with the pointer over the entry `hovered` if any.
    void open(int osMajor, std::optional<int> hovered = 1) {
        sim::AppSpec mail;
        mail.bundleIdentifier = "com.example.mail";
        mail.name = "Mail";
        mail.iconColor = 0xFF2F6FEB;
        sim::WindowSpec inbox;
        inbox.title = "Inbox";
        inbox.frame = Rect(300, 150, 700, 500);
        mail.windows = {inbox};
        desktop->addApp(mail);
        pump(30);
        appearance.setOsMajorVersion(osMajor);
        settings.setUnifiedFavorites({FavoriteLayoutRef::builtin(WindowLayout::twoHorizontal),
                                      FavoriteLayoutRef::builtin(WindowLayout::threeLeftWide),
                                      FavoriteLayoutRef::builtin(WindowLayout::fourGrid),
                                      FavoriteLayoutRef::builtin(WindowLayout::threeRows),
                                      FavoriteLayoutRef::automatic()});
        layouts = std::make_unique<LayoutManager>(LayoutManager::Services{
            desktop->accessibility(), desktop->windowServer(), desktop->screens(), desktop->workspace(), store, {}});
        picker = std::make_unique<LayoutPickerManager>(LayoutPickerManager::Services{
            settings, store, *layouts, desktop->screens(), loop, panels.get(), &desktop->appEventMonitors(),
            &desktop->workspaceNotifications(), &desktop->workspace(), std::string("com.quorvane.app"), &appearance});
        picker->toggle(Point{720, 450}, desktop->screens().screens().front(), false);
        if (hovered) picker->pickerPanel()->updateHover(LayoutPickerPanel::itemCenter(*hovered, 5));
        // The fades and the growth run on the real clock here: wait for them to end, however loaded the machine.
        ASSERT_TRUE(waitUntil([&] {
            return picker->pickerPanel()->window().alpha() >= 1.0 &&
                   (!hovered || (picker->previewPanel() && picker->previewPanel()->window().alpha() >= 1.0));
        }));
        pump(300);
    }
    void TearDown() override {
        picker.reset();
        layouts.reset();
        DesktopFixture::TearDown();
    }
    QColor pixel(const QImage& image, double axX, double axY) { return image.pixelColor(at(axX, axY).toPoint()); }

    InMemoryUserDefaults defaults;
    sim::SimLoginItems loginItems;
    CustomLayoutStore store{defaults, [] { return 0.0; }};
    AppSettings settings{defaults, loginItems, store};
    sim::SimAppearance appearance;
    std::unique_ptr<LayoutManager> layouts;
    std::unique_ptr<LayoutPickerManager> picker;
};

TEST_F(PickerViewsTest, TheRingAndThePreviewWithApplicationIcons) {
    open(15);
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->selectedIndex(), 1);
    const QImage image = window->render();
    ASSERT_TRUE(image.save(QString::fromStdString((pictureFolder() / "picker_ring.png").string())));

    // Left wide and two on the right: Notes' front window goes left, Mail's top right, Notes' other window
    // bottom right. Each icon is sampled inside its tile, clear of the initial.
    const LayoutPreviewPanel& preview = *picker->previewPanel();
    ASSERT_EQ(preview.slots().size(), 3u);
    ASSERT_TRUE(preview.slots()[0].icon && preview.slots()[1].icon && preview.slots()[2].icon);
    EXPECT_EQ(preview.slots()[1].icon->initial, "M");
    const QColor notes = pixel(image, 360 - 15, 462.5 - 15), mail = pixel(image, 1080 - 15, 243.75 - 15);
    EXPECT_GT(notes.green(), notes.red()) << "the Notes tile is green";
    EXPECT_GT(mail.blue(), mail.red()) << "the Mail tile is blue";
    // The frosted disc of the classic ring behind its centre dot, around the pointer.
    const QColor disc = pixel(image, 720 + 40, 450);
    EXPECT_GT(disc.lightness(), 200);
}

TEST_F(PickerViewsTest, TheGlassRingGrowsTheHoveredSurface) {
    open(26);
    ASSERT_EQ(picker->pickerPanel()->variant(), LayoutPickerPanel::Variant::glass);
    ASSERT_TRUE(waitUntil([&] { return picker->pickerPanel()->drawnSurfaceFrames()[1].size == Size{64, 64}; }));
    const QImage image = window->render();
    ASSERT_TRUE(image.save(QString::fromStdString((pictureFolder() / "picker_ring_glass.png").string())));
    EXPECT_EQ(picker->pickerPanel()->drawnSurfaceFrames()[1].size, (Size{64, 64}));
}

// A screen reader follows the keyboard round the ring: the entry the arrows and Tab move to is heard taking
// the focus and is the one entry told focused.
TEST_F(PickerViewsTest, AScreenReaderHearsEachEntryTheKeyboardMovesTo) {
    open(15);
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    LayoutPickerPanel& ring = *picker->pickerPanel();
    ring.setNeedsDisplay();
    pump(30);
    const auto name = [&ring](std::optional<int> index) {
        return index ? ring.items()[static_cast<size_t>(*index)].name : std::string();
    };
    ASSERT_EQ(picker->selectedIndex(), 1);
    EXPECT_EQ(reader.take(), std::vector<std::string>{"focus elsewhere " + name(1)})
        << "the hovered entry has the focus";

    const auto focusedEntries = [this] {
        std::vector<std::string> names;
        std::vector<QAccessibleInterface*> all;
        qt::accessibleDescendants(QAccessible::queryAccessibleInterface(window.get()), all);
        for (QAccessibleInterface* e : all)
            if (e->role() == QAccessible::Button && e->state().focused)
                names.push_back(e->text(QAccessible::Name).toStdString());
        return names;
    };
    struct Step {
        const char* what;
        uint16_t key;
        uint64_t flags;
    };
    const Step steps[] = {
        {"Down", keycodes::kDownArrow, 0}, {"Left", keycodes::kLeftArrow, 0},
        {"Up", keycodes::kUpArrow, 0},     {"Right", keycodes::kRightArrow, 0},
        {"Tab", keycodes::kTab, 0},        {"Shift-Tab", keycodes::kTab, eventflags::kShift},
    };
    std::optional<int> before = picker->selectedIndex();
    for (const Step& step : steps) {
        Event key;
        key.type = EventType::keyDown;
        key.keyCode = step.key;
        key.flags = step.flags;
        ASSERT_TRUE(picker->handleLocalEvent(key)) << step.what;
        pump(30);
        const std::optional<int> now = picker->selectedIndex();
        ASSERT_TRUE(now) << step.what;
        EXPECT_NE(now, before) << step.what << " moves the selection";
        EXPECT_EQ(reader.take(), std::vector<std::string>{"focus elsewhere " + name(now)}) << step.what;
        EXPECT_EQ(focusedEntries(), std::vector<std::string>{name(now)}) << step.what;
        before = now;
    }
}

// The ring opened with nothing chosen tells a screen reader where the keyboard is, the first entry, where Tab
// starts, as a window tells its focused control. Nothing is chosen by it (Return then chooses nothing), and
// the first key that chooses that very entry is heard choosing it.
TEST_F(PickerViewsTest, TheRingOpenedWithNothingChosenTellsAScreenReaderWhereTheKeyboardStarts) {
    open(15, std::nullopt);
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    const auto key = [this](uint16_t code) {
        Event e;
        e.type = EventType::keyDown;
        e.keyCode = code;
        return picker->handleLocalEvent(e);
    };
    int chosen = 0;
    picker->onLayoutSelected = [&chosen](const LayoutReference&) { ++chosen; };
    const struct {
        const char* what;
        uint16_t key;
    } steps[] = {{"Return", keycodes::kReturn}, {"Tab", keycodes::kTab}, {"Up", keycodes::kUpArrow}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (!picker->isVisible()) picker->toggle(Point{720, 450}, desktop->screens().screens().front(), false);
        LayoutPickerPanel& ring = *picker->pickerPanel();
        ring.setNeedsDisplay();
        pump(30);
        ASSERT_EQ(picker->selectedIndex(), std::nullopt);
        const std::string first = ring.items()[0].name;
        EXPECT_EQ(reader.take(), std::vector<std::string>{"focus elsewhere " + first});
        ASSERT_TRUE(key(step.key));
        pump(30);
        if (step.key == keycodes::kReturn) {
            EXPECT_FALSE(picker->isVisible());
            EXPECT_EQ(chosen, 0);
            reader.take();
            continue;
        }
        EXPECT_EQ(picker->selectedIndex(), 0);
        EXPECT_EQ(reader.take(), std::vector<std::string>{"focus elsewhere " + first});
        ASSERT_TRUE(key(keycodes::kEscape));
        pump(30);
        reader.take();
    }
}

// The picker closed by Escape has the focus no more: a screen reader hears no focus land on its hidden
// window, or on anything in it.
TEST_F(PickerViewsTest, AfterEscapeClosesThePickerNoFocusIsToldOnIt) {
    open(15);
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    picker->pickerPanel()->setNeedsDisplay();
    pump(30);
    ASSERT_EQ(reader.take().size(), 1u) << "the hovered entry has the focus";
    Event escape;
    escape.type = EventType::keyDown;
    escape.keyCode = keycodes::kEscape;
    ASSERT_TRUE(picker->handleLocalEvent(escape));
    ASSERT_TRUE(waitUntil([&] { return !picker->isVisible(); }));
    pump(300);
    EXPECT_EQ(reader.take(), std::vector<std::string>{});
}

// The ring repainted only where its display list changed, as the X11 host repaints a panel, shows what painting
// it whole shows, light and dark, at one and two pixels a point; a hover that moves repaints its items, not the
// ring's centre.
void expectARepaintWhereTheRingChangedMatchesAWholePaint(LayoutPickerManager& picker) {
    LayoutPickerPanel& ring = *picker.pickerPanel();
    auto hover = [&](int item) {
        ring.updateHover(LayoutPickerPanel::itemCenter(item, 5));
        ASSERT_TRUE(waitUntil([&] { return !ring.isAnimating(); }));
    };
    const QSize size(static_cast<int>(LayoutPickerPanel::kPanelSize), static_cast<int>(LayoutPickerPanel::kPanelSize));
    auto paint = [&](QImage& image, double ratio, const DisplayList& list, const QRegion& area) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const QRect& r : area) {
            p.save();
            p.setClipRect(r);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(image.rect(), QColor(90, 110, 130));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.scale(ratio, ratio);
            qt::paintDisplayListWithin(p, list, QRegion(r));
            p.restore();
        }
    };
    for (const bool dark : {false, true})
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(::testing::Message() << "dark " << dark << " at " << ratio);
            ring.setAppearance(dark ? AppearanceName::darkAqua : AppearanceName::aqua);
            const DisplayList before = ring.window().content();
            hover(3);
            const DisplayList after = ring.window().content();
            QRegion changed;
            for (const QRectF& a : qt::changedAreas(before, after)) {
                EXPECT_FALSE(a.contains(QPointF(160, 160))) << "the centre dot stays as it was";
                changed += QRectF(a.x() * ratio, a.y() * ratio, a.width() * ratio, a.height() * ratio).toAlignedRect();
            }
            ASSERT_FALSE(changed.isEmpty());
            QImage whole(size * ratio, QImage::Format_ARGB32_Premultiplied), repainted = whole;
            paint(whole, ratio, after, QRegion(whole.rect()));
            paint(repainted, ratio, before, QRegion(repainted.rect()));
            paint(repainted, ratio, after, changed & repainted.rect());
            EXPECT_EQ(worstChannelDifference(whole, repainted), 0);
            hover(1);
        }
}

TEST_F(PickerViewsTest, TheClassicRingRepaintedWhereItChangedMatchesAWholePaint) {
    open(15);
    ASSERT_EQ(picker->pickerPanel()->variant(), LayoutPickerPanel::Variant::classic);
    expectARepaintWhereTheRingChangedMatchesAWholePaint(*picker);
}

TEST_F(PickerViewsTest, TheGlassRingRepaintedWhereItChangedMatchesAWholePaint) {
    open(26);
    ASSERT_EQ(picker->pickerPanel()->variant(), LayoutPickerPanel::Variant::glass);
    ASSERT_TRUE(waitUntil([&] { return !picker->pickerPanel()->isAnimating(); }));
    expectARepaintWhereTheRingChangedMatchesAWholePaint(*picker);
}

TEST(SlotGlyphView, PaintsTheOutlineAndTheSlotsInTheTint) {
    qtApp();
    QImage image(254, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        DisplayList list;
        SlotGlyph::draw(list, SlotGlyph::outlineFrame(Size{254, 200}),
                        SlotGlyph::Content::layout(slots(WindowLayout::twoHorizontal)), Color{0xFFFF0000});
        p.setRenderHint(QPainter::Antialiasing);
        qt::paintDisplayList(p, list);
    }
    const Rect F = SlotGlyph::outlineFrame(Size{254, 200});
    // The bezel ring is painted, the gap inside it is not, a slot is, and the gutter between the slots is not.
    EXPECT_EQ(image.pixelColor(static_cast<int>(F.minX() + 0.04 * F.width()), 100).red(), 255);
    EXPECT_EQ(image.pixelColor(static_cast<int>(F.minX() + 0.11 * F.width()), 100).alpha(), 0);
    EXPECT_EQ(image.pixelColor(static_cast<int>(F.minX() + 0.3 * F.width()), 100).red(), 255);
    EXPECT_EQ(image.pixelColor(static_cast<int>(F.midX()), 100).alpha(), 0);
}

}  // namespace
}  // namespace qv::test
