// The program's texts come from its own language manager in every mode: the language the settings choose
// is the one every lookup uses, and a program gone leaves no manager behind.

#include "app_test_support.h"
#include "foundation/program_wide.h"
#include "settings/localization.h"
#include "test_folder.h"

#include <fstream>

namespace qv::apptest {
namespace {

TEST(AppLanguage, EveryLookupGoesThroughTheProgramsOwnManager) {
    const test::TestFolder own("app-language");
    const auto resources = own.path();
    std::filesystem::create_directories(resources / "strings");
    std::ofstream(resources / "strings" / "de.json") << R"({"shortcut.tabGoTo3": "Gehe zu Tab 3"})";
    {
        AppWorld w;
        w.bundle.setResourcesDirectory(resources);
        w.bundle.setLocalizations({"Base", "en", "de"});
        w.start();
        EXPECT_EQ(localizedName(ShortcutAction::tabGoTo3), "Go to Tab 3");
        w.program->localization().setLanguage(AppLanguage::de);
        EXPECT_EQ(localizedName(ShortcutAction::tabGoTo3), "Gehe zu Tab 3");
        EXPECT_EQ(&LocalizationManager::shared(), &w.program->localization());
    }
    EXPECT_EQ(ProgramWide<LocalizationManager>::find(), nullptr) << "the program's manager left with it";
}

}  // namespace
}  // namespace qv::apptest
