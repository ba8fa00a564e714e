/*
 * Checks the text layer of desktop entries: grouping a file's lines into keys, undoing value
 * escapes, turning an Exec value into arguments, and choosing a translated name. Exec text has two
 * layers, the file's value escapes outside and the Exec quoting inside, so reading undoes the
 * escapes before it splits. Splitting leaves field codes such as %U in place; execArguments also
 * fills them in or drops them. The tests share no state and compare plain return values, with an
 * empty optional standing for a value that is refused.
 */
#include <gtest/gtest.h>

#include "platform/shared/desktop_entry.h"

namespace qv {
namespace {

using desktop_entry::readMainGroup;
using desktop_entry::splitExecValue;
using Args = std::vector<std::string>;

TEST(DesktopEntryExec, ArgumentsAreSplitAtSpacesAndUnquoted) {
    struct Case {
        const char* value;
        Args arguments;
    };
    // Raw strings show the text just as the splitter gets it. Two spaces in a row make no empty
    // argument, while a quoted "" does, and %% becomes one % inside quotes and outside.
    for (const Case& c : {
             Case{R"(xterm)", {"xterm"}},
             Case{R"(xterm -e  top)", {"xterm", "-e", "top"}},
             Case{R"("/opt/my app/run" --flag)", {"/opt/my app/run", "--flag"}},
             Case{R"("a \"b\" \$c \`d\` \\e")", {R"(a "b" $c `d` \e)"}},
             Case{R"(run 100%% "50%%")", {"run", "100%", "50%"}},
             Case{R"(editor %U)", {"editor", "%U"}},
             Case{R"("" x)", {"", "x"}},
         }) {
        const auto split = splitExecValue(c.value);
        ASSERT_TRUE(split.has_value()) << c.value;
        EXPECT_EQ(*split, c.arguments) << c.value;
    }
}

TEST(DesktopEntryExec, BrokenQuotingReadsAsNothing) {
    // Refused here are reserved characters outside quotes (; | $ and the single quote), a
    // backslash before a character that takes none, and text right after a closing quote. In the
    // last value the final quote is escaped, so the string never closes.
    for (const char* value :
         {R"("unclosed)", R"(a;b)", R"(a|b)", R"(a $HOME)", R"("a\q")", R"("a"b)", R"(it's)", R"("ends with \")"}) {
        EXPECT_EQ(splitExecValue(value), std::nullopt) << value;
    }
}

TEST(DesktopEntryExec, WhatIsWrittenIsReadBack) {
    const Args arguments{"/home/x y/\"q\"/$v/`c`/back\\slash/100%", "--x11", "", "line\nbreak\ttab"};
    const std::string stored = desktop_entry::escapeValue(desktop_entry::execValue(arguments));
    EXPECT_EQ(stored.find('\n'), std::string::npos) << stored;
    // The reverse of the order used for writing: splitting first would meet the file's escapes as
    // if they were Exec quoting.
    const auto read = splitExecValue(desktop_entry::unescapeValue(stored));
    ASSERT_TRUE(read.has_value()) << stored;
    EXPECT_EQ(*read, arguments);
}

// The command an entry starts, as arguments for no shell: field codes as the format defines them when no
// file is opened.
TEST(DesktopEntryExec, FieldCodesExpandToTheEntrysIconNameAndFile) {
    const desktop_entry::ExecFields fields{"writer-icon", "Writer Doc", "/usr/share/applications/w.desktop"};
    struct Case {
        const char* value;
        Args arguments;
    };
    // A code with no file removes its argument when it stands alone, but --file=%f keeps --file=.
    // The name put in for %c holds a space and still stays one argument, and %%U gives a literal
    // %U that is not expanded again.
    for (const Case& c : {
             Case{R"(writer %U)", {"writer"}},
             Case{R"(writer %f --new %F %u)", {"writer", "--new"}},
             Case{R"(writer %i)", {"writer", "--icon", "writer-icon"}},
             Case{R"(writer --class=%c "%c" %k)",
                  {"writer", "--class=Writer Doc", "Writer Doc", "/usr/share/applications/w.desktop"}},
             Case{R"(writer --file=%f 100%% %%U)", {"writer", "--file=", "100%", "%U"}},
             Case{R"(writer %d %D %n %N %v %m)", {"writer"}},
             Case{R"("/opt/my app/run" "a \`b\` \$c")", {"/opt/my app/run", "a `b` $c"}},
         }) {
        const auto arguments = desktop_entry::execArguments(c.value, fields);
        ASSERT_TRUE(arguments.has_value()) << c.value;
        EXPECT_EQ(*arguments, c.arguments) << c.value;
    }
    EXPECT_EQ(desktop_entry::execArguments("writer %i", {}), Args{"writer"}) << "no icon, no --icon";
}

TEST(DesktopEntryExec, AnExecTheFormatForbidsStartsNothing) {
    // %U, "" and the empty value are refused because no program name remains to run.
    for (const char* value : {R"(xterm -T `touch X`)", R"(xterm -e $(id))", R"(sh -c 'id')", R"(a; b)", R"("unclosed)",
                              R"(x > out)", R"(%U)", R"("")", ""}) {
        EXPECT_EQ(desktop_entry::execArguments(value, {"icon", "Name", "/e.desktop"}), std::nullopt) << value;
    }
}

TEST(DesktopEntryFile, OnlyTheMainGroupsKeysWithTheirEscapesUndone) {
    // Covers CRLF line ends, spaces around the equals sign and a repeated Name, where the first
    // wins. The trailing space of Comment and the leading \s of Exec both survive into the values.
    const auto keys = readMainGroup(
        "# comment\n[Other]\nName=Not this\n[Desktop Entry]\r\nName = Editor\r\nComment=two\\nlines\\sand\\\\ "
        "\n\nName=Second\nExec=\\s\"x\"\n[Desktop Action New]\nExec=other\n");
    EXPECT_EQ(keys.at("Name"), "Editor");
    EXPECT_EQ(keys.at("Comment"), "two\nlines and\\ ");
    EXPECT_EQ(keys.at("Exec"), " \"x\"");
    EXPECT_EQ(keys.size(), 3u);
}

TEST(DesktopEntryFile, EveryGroupReadsAsTheMainOneAndAGroupNamedTwiceAddsToTheFirst) {
    using Groups = std::map<std::string, std::map<std::string, std::string>>;
    // Size=1 follows a malformed header and is dropped rather than added to Icon Theme. The second
    // 16x16/apps adds Type, but its Size=32 loses to the earlier 16.
    const Groups groups = desktop_entry::readGroups(
        "Before=any group\n[Icon Theme]\nName=Slate\nDirectories=a\\sb,c\nName=Again\n[16x16/apps]\nSize=16\n"
        "[broken\nSize=1\n[16x16/apps]\nSize=32\nType=Fixed\n");
    const Groups expected = {
        {"Icon Theme", {{"Name", "Slate"}, {"Directories", "a b,c"}}},
        {"16x16/apps", {{"Size", "16"}, {"Type", "Fixed"}}},
    };
    EXPECT_EQ(groups, expected);
}

TEST(DesktopEntryLocale, ANameIsTheMostSpecificTranslationTheLocaleMatches) {
    const std::map<std::string, std::string> keys = {
        {"Name", "Editor"},       {"Name[de]", "Bearbeiter"},     {"Name[de_AT]", "Bearbeiter (AT)"},
        {"Name[sr]", "Уређивач"}, {"Name[sr@latin]", "Uređivač"}, {"Name[sr_RS@latin]", "Uređivač (RS)"},
        {"Name[fr]", ""},         {"Name[pt_BR]", "Editor (BR)"}, {"Name[ca@valencia]", "Editor (VAL)"},
    };
    struct Case {
        const char* locale;
        const char* name;
    };
    // The encoding is ignored, so sr_RS.UTF-8@latin finds sr_RS@latin; sr_ME@latin has no country
    // match and falls back to sr@latin before sr.
    for (const Case& c : {
             Case{"de", "Bearbeiter"},
             Case{"de_DE", "Bearbeiter"},
             Case{"de_AT", "Bearbeiter (AT)"},
             Case{"de_AT.UTF-8", "Bearbeiter (AT)"},
             Case{"sr", "Уређивач"},
             Case{"sr@latin", "Uređivač"},
             Case{"sr_ME@latin", "Uređivač"},
             Case{"sr_RS.UTF-8@latin", "Uređivač (RS)"},
             Case{"pt", "Editor"},  // a country's translation is not the language's
             Case{"pt_BR", "Editor (BR)"},
             Case{"ca", "Editor"},  // a modifier's translation only for that modifier
             Case{"fr", "Editor"},  // an empty translation is none
             Case{"ja", "Editor"},
             Case{"", "Editor"},
         }) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(desktop_entry::localizedValue(keys, "Name", c.locale), c.name);
    }
    // With neither a match nor a plain Name the result is empty, not another language's text.
    EXPECT_EQ(desktop_entry::localizedValue({{"Name[de]", "Nur Deutsch"}}, "Name", "en"), "");
}

TEST(DesktopEntryLocale, AnInterfaceLanguageIsTheLocaleEntriesNameItBy) {
    struct Case {
        const char* language;
        const char* locale;
    };
    // A script alone picks a country for Chinese, but a stated region wins: zh-Hant-HK gives
    // zh_HK. Latn becomes a modifier placed after the country.
    for (const Case& c : {Case{"de", "de"}, Case{"pt-BR", "pt_BR"}, Case{"zh-Hans", "zh_CN"}, Case{"zh-Hant", "zh_TW"},
                          Case{"zh-Hant-HK", "zh_HK"}, Case{"sr-Latn", "sr@latin"}, Case{"sr-Latn-RS", "sr_RS@latin"},
                          Case{"en_US", "en_US"}, Case{"ES-419", "es_419"}}) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(desktop_entry::localeOfLanguage(c.language), c.locale);
    }
}

}  // namespace
}  // namespace qv
