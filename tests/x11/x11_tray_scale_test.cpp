// The status item's icon in an XEmbed tray that names no foreground, with the toolkit at a desktop's scale:
// the colour behind the icon is read from the whole of the icon's window, whose pixels the toolkit counts
// in its own larger units, so the image stands out from the panel at every scale.

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

#include <QColor>
#include <QSystemTrayIcon>

#include <memory>
#include <ostream>
#include <string>

#include "platform/x11/host/top_level_status_item.h"
#include "x11/x11_text.h"
#include "x11/x11_toolkit.h"
#include "x11/x11_tray.h"
#include "x11/x11_world.h"

namespace qv::x11test {
namespace {

struct TrayScale {
    const char* name;
    int xftDpi;
    int iconSide;  // what a tray gives its icons at that scale
};

void PrintTo(const TrayScale& scale, std::ostream* out) { *out << scale.name; }

constexpr TrayScale kTrayScales[] = {{"One", 96, 22}, {"OneAndAHalf", 144, 27}, {"Two", 192, 30}};

class X11TrayScaleTest : public ::testing::TestWithParam<TrayScale>, protected ToolkitDesktop {
protected:
    void SetUp() override {
        ToolkitSetup setup;
        setup.xftDpi = GetParam().xftDpi;
        std::string error;
        toolkit_ = std::make_unique<ToolkitOnServer>(error, true, WindowManager::openbox, setup);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(toolkit_->ready());
        text_ = std::make_unique<SuiteText>();
        ASSERT_EQ(openDesktop(toolkit_->display()), "");
    }
    void TearDown() override {
        closeDesktop();
        text_.reset();
        toolkit_.reset();
    }

    std::unique_ptr<ToolkitOnServer> toolkit_;
    std::unique_ptr<SuiteText> text_;
};

// A light panel as icewm's task bar and a dark one as XFCE's, and a saturated one that is dark to the eye at
// half lightness.
TEST_P(X11TrayScaleTest, TheIconStandsOutFromThePanelBehindItAtEveryScale) {
    struct Panel {
        const char* name;
        uint32_t pixel;
    };
    const Panel panels[] = {{"light grey", 0xD7D7D7}, {"dark grey", 0x353535}, {"blue", 0x0000FF}};
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.name);
        auto tray = std::make_unique<BottomTray>(toolkit_->display(), Size{1280, 800});
        tray->paint(panel.pixel);
        tray->setIconSide(GetParam().iconSide);
        ASSERT_TRUE(runUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                           nullptr, services_.ownWindows);
        auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
        ASSERT_TRUE(item.inTray());
        ASSERT_TRUE(runUntil([&] { return tray->pump() && item.trayBackground().has_value(); }))
            << "the colour behind the icon was never read";
        const QColor behind = QColor::fromRgb(panel.pixel);
        EXPECT_EQ(item.trayBackground()->name().toStdString(), behind.name().toStdString())
            << "read where the image lies";
        EXPECT_GE(qt::contrastRatio(item.iconColor(), behind), 3.0)
            << "drawn in " << item.iconColor().name().toStdString();
        bar.reset();
        tray.reset();
        ASSERT_TRUE(runUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    }
}

// The toolkit's hints for the icon's window ask, above a scale of one, for increments of the scale from a base
// below zero; the icon's window says its size and no steps, as the program's other windows do.
TEST_P(X11TrayScaleTest, TheIconsWindowAsksForNoSizeStepsAtEveryScale) {
    auto tray = std::make_unique<BottomTray>(toolkit_->display(), Size{1280, 800});
    tray->setIconSide(GetParam().iconSide);
    ASSERT_TRUE(runUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                       nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    ASSERT_TRUE(item.inTray());
    ASSERT_TRUE(runUntil([&] { return tray->pump(); }));
    xcb_size_hints_t hints{};
    const auto said = [&] {
        tray->pump();
        hints = {};
        xcb_connection_t* c = probe_->connection();
        const xcb_window_t w = tray->icon();
        return xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, w), &hints, nullptr) &&
               !(hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) &&
               (!(hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) || (hints.base_width >= 0 && hints.base_height >= 0));
    };
    EXPECT_TRUE(runUntil(said)) << "flags " << hints.flags << ", increments " << hints.width_inc << " x "
                                << hints.height_inc << ", base " << hints.base_width << " x " << hints.base_height;
    bar.reset();
    tray.reset();
    ASSERT_TRUE(runUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
}

INSTANTIATE_TEST_SUITE_P(EachScale, X11TrayScaleTest, ::testing::ValuesIn(kTrayScales),
                         [](const ::testing::TestParamInfo<TrayScale>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::x11test
