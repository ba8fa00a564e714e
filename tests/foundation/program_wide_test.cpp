#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/program_wide.h"

namespace qv {
namespace {

struct Manager {
    int id = 0;
};
struct Overlay {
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

TEST(ProgramWide, ASetOfInstallationsEndsInTheReverseOrderOfItsMaking) {
    Manager outer{1};
    ProgramWide<Manager>::Installation outside(outer);
    Manager first{2};
    Manager second{3};
    Overlay overlay{4};
    {
        ProgramWideInstallations set;
        set.install(first);
        set.install(overlay);
        set.install(second);
        EXPECT_EQ(ProgramWide<Manager>::get("Manager").id, 3);
        EXPECT_EQ(ProgramWide<Overlay>::get("Overlay").id, 4);
    }
    // Ended in the order of making, the first would come back after the set and be left installed.
    EXPECT_EQ(ProgramWide<Manager>::find(), &outer);
    EXPECT_EQ(ProgramWide<Overlay>::find(), nullptr);
}

}  // namespace
}  // namespace qv
