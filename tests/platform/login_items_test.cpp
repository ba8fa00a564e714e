#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/login_items.h"
#include "test_folder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = own_ / "autostart"; }
    // A test may take the write permission away; the folder must still go.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    std::string entryText(const XdgAutostartLoginItems& items) {
        std::ifstream in(items.entryPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    test::TestFolder own_{"autostart"};
    fs::path dir_;
};

TEST_F(XdgAutostartTest, StartsNotRegisteredAndRegistersAnEntry) {
    XdgAutostartLoginItems items("/opt/quorvane/bin/quorvane", dir_);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const std::string text = entryText(items);
    EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/quorvane/bin/quorvane\""), std::string::npos);
    EXPECT_FALSE(fs::exists(items.entryPath().string() + ".tmp"));
}

TEST_F(XdgAutostartTest, UnregisterRemovesTheEntry) {
    XdgAutostartLoginItems items("/usr/bin/quorvane", dir_);
    ASSERT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(fs::exists(items.entryPath()));
}

TEST_F(XdgAutostartTest, UnregisteringWhatIsNotRegisteredFails) {
    XdgAutostartLoginItems items("/usr/bin/quorvane", dir_);
    const auto error = items.unregisterItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->empty());
}

TEST_F(XdgAutostartTest, AnEntryTheUserSwitchedOffCountsAsNotRegistered) {
    XdgAutostartLoginItems items("/usr/bin/quorvane", dir_);
    fs::create_directories(dir_);
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(items.entryPath()) << "[Desktop Entry]\nType=Application\n" << line << "\n";
        EXPECT_EQ(items.status(), LoginItemStatus::notRegistered) << line;
    }
}

TEST_F(XdgAutostartTest, ExecutablePathWithReservedCharactersIsQuoted) {
    // The file's string escapes come off first, then the quoting: `\\$` reads as `\$`, then as `$`.
    XdgAutostartLoginItems items("/home/a b/$x/\"q\"/back\\slash/100%", dir_);
    ASSERT_EQ(items.registerItem(), std::nullopt);
    EXPECT_NE(entryText(items).find(R"(Exec="/home/a b/\\$x/\\"q\\"/back\\\\slash/100%%")" "\n"),
              std::string::npos)
        << entryText(items);
}

TEST_F(XdgAutostartTest, ALineBreakInThePathStaysInsideTheExecLine) {
    XdgAutostartLoginItems items("/tmp/odd\nHidden=true", dir_);
    ASSERT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled) << entryText(items);
    EXPECT_NE(entryText(items).find(R"(Exec="/tmp/odd\nHidden=true")"), std::string::npos);
}

TEST_F(XdgAutostartTest, AnEntryThatCannotBeWrittenGivesTheRealReasonAndStaysNotRegistered) {
    XdgAutostartLoginItems items("/opt/quorvane/bin/quorvane", dir_);
    // A non-empty folder where the entry belongs: the rename onto it fails.
    fs::create_directories(items.entryPath() / "occupied");
    const auto error = items.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("The autostart entry could not be written: ", 0), 0u) << *error;
    EXPECT_EQ(error->find("Success"), std::string::npos) << *error;
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

TEST_F(XdgAutostartTest, RegistrationFailsWhenTheFolderCannotBeCreated) {
    // A plain file where the autostart folder should be.
    fs::create_directories(dir_);
    const fs::path blocked = dir_ / "autostart";
    std::ofstream(blocked) << "not a folder";
    XdgAutostartLoginItems items("/usr/bin/quorvane", blocked);
    const auto error = items.registerItem();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
}

}  // namespace
}  // namespace qv
