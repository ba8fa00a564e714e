// The applications a user can choose, read from their desktop entries: what counts as one, and the values
// as the format writes them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/desktop_applications.h"

namespace qv {
namespace {

TEST(DesktopApplicationsTest, OnlyAShownApplicationWithACommandIsOneAndItsValuesComeUnescaped) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> shownName;  // nothing: no application to choose
    };
    const Case cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %F\n", "Editor"},
        {"escaped", "[Desktop Entry]\nType=Application\nName=Big\\sEditor\nExec=editor\n", "Big Editor"},
        {"first of a repeated key", "[Desktop Entry]\nType=Application\nName=One\nName=Two\nExec=x\n", "One"},
        {"another group's keys", "[Desktop Action New]\nName=New\nExec=x --new\n[Desktop Entry]\nType=Application\nName=X\nExec=x\n", "X"},
        {"a link", "[Desktop Entry]\nType=Link\nName=Site\nURL=http://example.com\n", std::nullopt},
        {"hidden", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nNoDisplay=true\n", std::nullopt},
        {"no command", "[Desktop Entry]\nType=Application\nName=N\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = parseDesktopEntry("/usr/share/applications/editor.desktop", c.text);
        ASSERT_EQ(entry.has_value(), c.shownName.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->name, *c.shownName);
        EXPECT_EQ(entry->id, "editor");
    }
}

TEST(DesktopApplicationsTest, AnEntryKnowsItsNameInTheLocaleAndTheProgramItRuns) {
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=Appearance\nName[de]=Erscheinungsbild\nName[pt_BR]=Aparência\n"
        "Exec=env GDK_BACKEND=x11 /usr/bin/gnome-control-center appearance %U\n";
    struct Case {
        const char* locale;
        const char* name;
    };
    for (const Case& c : {Case{"", "Appearance"}, Case{"de", "Erscheinungsbild"}, Case{"de_DE", "Erscheinungsbild"},
                          Case{"pt_BR", "Aparência"}, Case{"pt", "Appearance"}}) {
        SCOPED_TRACE(c.locale);
        const auto entry = parseDesktopEntry("/usr/share/applications/gnome-appearance-panel.desktop", text, c.locale);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->program, "gnome-control-center");
        EXPECT_EQ(entry->identifier(), "gnome-appearance-panel");
    }
    const auto declared = parseDesktopEntry("/usr/share/applications/editor.desktop",
                                            "[Desktop Entry]\nType=Application\nName=E\nExec=\"/opt/My Editor/run\"\n"
                                            "StartupWMClass=MyEditor\n");
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->program, "run");
    EXPECT_EQ(declared->identifier(), "MyEditor");
}

}  // namespace
}  // namespace qv
