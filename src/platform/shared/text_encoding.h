#pragma once
// Text that comes from outside the program (other applications' window titles and class names, .desktop
// entries, file names, scripts) is turned into valid UTF-8 before it enters the model, so that nothing a
// store writes can be refused by its encoder and nothing shown is cut at a stray byte. A byte sequence
// that is not UTF-8 is never dropped silently: each maximal ill-formed part becomes one U+FFFD, as the
// Unicode standard recommends, so the rest of the text survives.

#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool isValidUtf8(std::string_view bytes);

// `bytes` as UTF-8, each maximal ill-formed subpart replaced by U+FFFD; valid input comes back unchanged.
std::string validUtf8(std::string_view bytes);

// Appends code point `cp` (at most U+10FFFF, not a surrogate) in UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// ISO 8859-1: every byte is the code point of its value.
std::string latin1ToUtf8(std::string_view bytes);

// Bytes in a character set the platform's converters know ("ISO-8859-7", "EUC-JP", "GB2312", …), as UTF-8;
// what the converter cannot map becomes U+FFFD. An unknown character set replaces every byte that is not
// ASCII.
std::string charsetToUtf8(std::string_view bytes, const char* charset);

}  // namespace qv
