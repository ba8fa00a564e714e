// The applications a user can choose, read from their desktop entries: what counts as one, and the values
// as the format writes them.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/x11/x11_applications.h"

namespace qv::x11 {
namespace {

TEST(X11DesktopEntryTest, OnlyAShownApplicationWithACommandIsOneAndItsValuesComeUnescaped) {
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

}  // namespace
}  // namespace qv::x11
