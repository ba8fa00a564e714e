#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/program_wide.h"

namespace qv {
namespace {

struct Manager {
    int id = 0;
};

TEST(ProgramWide, ReachesOnlyTheInstalledInstanceWhileItIsInstalled) {
    EXPECT_EQ(ProgramWide<Manager>::find(), nullptr);
    EXPECT_THROW(ProgramWide<Manager>::get("Manager"), std::logic_error);
    Manager first{1};
    {
        ProgramWide<Manager>::Installation installed(first);
        EXPECT_EQ(&ProgramWide<Manager>::get("Manager"), &first);
        Manager second{2};
        {
            // A program started inside another (a script run) shadows it and gives it back afterwards.
            ProgramWide<Manager>::Installation nested(second);
            EXPECT_EQ(ProgramWide<Manager>::get("Manager").id, 2);
        }
        EXPECT_EQ(ProgramWide<Manager>::get("Manager").id, 1);
    }
    EXPECT_EQ(ProgramWide<Manager>::find(), nullptr);
}

TEST(ProgramWide, TheErrorNamesTheMissingInstance) {
    try {
        ProgramWide<Manager>::get("Manager");
        FAIL() << "no instance is installed";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Manager"), std::string::npos);
    }
}

}  // namespace
}  // namespace qv
