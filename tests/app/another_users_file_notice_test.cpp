// A defaults file that links to another user's file is refused from the start, and the user is told why,
// with the file the link points to; the file itself stays as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings_storage_notice.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/user_defaults.h"
#include "test_folder.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;

TEST(AnotherUsersFileNotice, TheRefusalIsToldAtStartWithWhereTheLinkPoints) {
    test::TestFolder own("another-user");
    const fs::path target = own / "home-of-someone" / "quorvane.json";
    const fs::path link = own / "config" / "quorvane" / "defaults.json";
    fs::create_directories(target.parent_path());
    fs::create_directories(link.parent_path());
    const std::string original = R"({"innerGap": {"real": 3}})";
    std::ofstream(target, std::ios::binary) << original;
    fs::create_symlink(target, link);
    sim::VirtualRunLoop loop;
    sim::SimDialogs dialogs;

    FileUserDefaults defaults(link, static_cast<unsigned>(::geteuid()) + 1);
    SettingsStorageNotice notice(defaults, &dialogs, loop);
    notice.start();
    loop.runUntilIdle();
    ASSERT_EQ(dialogs.alerts().size(), 1u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "Settings Cannot Be Saved");
    const std::string& body = dialogs.alerts()[0].informativeText;
    EXPECT_NE(body.find("belongs to another user"), std::string::npos) << body;
    EXPECT_NE(body.find(target.string()), std::string::npos) << body;

    defaults.set("innerGap", 8.0);
    loop.runUntilIdle();
    EXPECT_EQ(dialogs.alerts().size(), 1u) << "told once";
    std::ifstream in(target, std::ios::binary);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), original);
}

}  // namespace
}  // namespace qv::app
