#pragma once
// The Desktop Entry format's two layers of escaping, written and read in one place: a value's string
// escapes (\s \n \t \r \\), and inside an Exec value, the quoting of each argument, read after the string
// escapes are undone. What the program writes into an entry it reads back the same way, and no path,
// however odd, can change what an Exec line runs.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::desktop_entry {

// A value as the file holds it: a backslash, a line break, a tab or a carriage return escaped.
std::string escapeValue(std::string_view raw);
// The value a line of the file holds, its string escapes undone.
std::string unescapeValue(std::string_view stored);

// An Exec value (before string escaping) running `arguments`, the first the program: each argument
// quoted, `"`, `` ` ``, `$` and `\` escaped inside the quotes, `%` doubled so none starts a field code.
std::string execValue(const std::vector<std::string>& arguments);
// The arguments of an Exec value (after its string escapes are undone); nothing when its quoting is broken
// (an unclosed quote, a reserved character outside quotes, a backslash before anything the quoting allows
// not). Field codes are kept as written ("%f"); "%%" reads as "%".
std::optional<std::vector<std::string>> splitExecValue(std::string_view value);

// What an Exec value's field codes stand for: the entry's Icon, its name in the user's language and where the
// entry's file is.
struct ExecFields {
    std::string icon, name, path;
};
// The command an Exec value (after its string escapes are undone) runs when no file is opened, as arguments
// to start without a shell: %f %F %u %U give nothing (no empty argument), %i "--icon" and the icon (nothing
// without one), %c the name, %k the file, %% a "%", and the deprecated codes (%d %D %n %N %v %m) nothing.
// Nothing when the value is one the format forbids (broken quoting, a reserved character outside quotes,
// see splitExecValue) or runs no program.
std::optional<std::vector<std::string>> execArguments(std::string_view value, const ExecFields& fields);

// The value of a localized key ("Name") for a locale "lang_COUNTRY@MODIFIER" (country and modifier
// optional, an ".encoding" ignored), as the format matches: "Name[lang_COUNTRY@MODIFIER]",
// "Name[lang_COUNTRY]", "Name[lang@MODIFIER]", "Name[lang]", then "Name"; a key with a modifier matches only
// a locale with that modifier. Empty values count as missing; empty when the key has none.
std::string localizedValue(const std::map<std::string, std::string>& keys, std::string_view key,
                           std::string_view locale);
// The format's locale for an interface language code: "pt-BR" is "pt_BR", "zh-Hans" "zh_CN", "zh-Hant"
// "zh_TW", a Latin script "@latin" ("sr-Latn" is "sr@latin"), "de" stays.
std::string localeOfLanguage(std::string_view languageCode);

// The keys of the "[Desktop Entry]" group, their values' string escapes undone; keys with a locale
// ("Name[de]") are kept as written. Comments, blank lines and other groups are left out.
std::map<std::string, std::string> readMainGroup(std::string_view text);
// Every group of a file of this format (an icon theme's index too), by its name ("Icon Theme",
// "16x16/apps"), its keys read as readMainGroup reads them. A group named twice adds to the first.
std::map<std::string, std::map<std::string, std::string>> readGroups(std::string_view text);

}  // namespace qv::desktop_entry
