// The status menu in the languages with the longest texts (German, Turkish) and a wide script (Japanese),
// as the Qt host builds it with the program's fonts: its titles come from the language's table, and each
// menu is drawn to a picture (QV_SCREENSHOT_DIR, else the test program's own folder) for a look.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/app_test_support.h"
#include "platform/sim/host/qt_status_item.h"
#include "settings/localization.h"
#include "qt_test_support.h"
#include "test_paths.h"

namespace qv::test {
namespace {

// Reads the strings file named after the language's raw value, from the source tree. A file that
// is missing or malformed makes the parse throw, which fails the test that asked for it.
nlohmann::json table(AppLanguage language) {
    std::ifstream in(std::filesystem::path(QV_SOURCE_DIR) / "resources" / "strings" /
                     (std::string(rawValue(language)) + ".json"));
    return nlohmann::json::parse(in);
}

// The menu is never popped up here, so it is sized to its contents before the grab. The checks are
// EXPECTs, so a picture that fails does not keep the next from being drawn.
void save(QMenu& menu, const std::string& name) {
    const std::filesystem::path& folder = pictureFolder();
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    EXPECT_GT(image.width(), 100);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG"));
}

class StatusMenuLanguages : public ::testing::TestWithParam<AppLanguage> {};

TEST_P(StatusMenuLanguages, TheMenuAndItsWindowActionsShowTheLanguagesTexts) {
    // Qt needs its application object before any widget, and the menu built below is one.
    qtApp();
    const AppLanguage language = GetParam();
    apptest::AppWorld w;
    w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    w.addWindow(Rect(100, 100, 800, 600), "A");
    w.startAndSettle();
    w.program->localization().setLanguage(language);
    w.loop.advance(0.1);
    w.statusItem().queueMenuChoice({});
    w.statusItem().click(MouseButton::right);
    w.loop.runUntilIdle();
    ASSERT_NE(w.statusItem().lastMenu(), nullptr);
    const Menu menu = *w.statusItem().lastMenu();

    const nlohmann::json texts = table(language);
    const std::string windowActions = texts.at("Window Actions").get<std::string>();
    const std::string center = texts.at("shortcut.centerWindow").get<std::string>();
    // The key is also the English title: were it left untranslated, the search below would find an
    // English submenu and prove nothing.
    ASSERT_NE(windowActions, "Window Actions") << "the table translates the submenu's title";

    auto qmenu = qt::buildQMenu(menu);
    QMenu* actions = nullptr;
    for (QAction* a : qmenu->actions())
        if (a->menu() && a->text().toStdString() == windowActions) actions = a->menu();
    ASSERT_NE(actions, nullptr) << "no submenu titled \"" << windowActions << "\"";
    bool centered = false;
    // An action's text may carry its shortcut after a tab, as in "Center\tCtrl+C"; only the part
    // before the tab, "Center", is compared with the table.
    for (QAction* a : actions->actions()) centered = centered || a->text().section('\t', 0, 0).toStdString() == center;
    EXPECT_TRUE(centered) << "no item \"" << center << "\" in the window actions";

    save(*qmenu, std::string("status-menu-") + rawValue(language) + ".png");
    save(*actions, std::string("status-menu-") + rawValue(language) + "-window-actions.png");
}

// Each case is named by its language's raw value, which must be unique and fit a test name. A
// language added here needs both keys in its table, since at() throws on a missing one.
INSTANTIATE_TEST_SUITE_P(LongAndWide, StatusMenuLanguages,
                         ::testing::Values(AppLanguage::de, AppLanguage::ja, AppLanguage::tr),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

}  // namespace
}  // namespace qv::test
