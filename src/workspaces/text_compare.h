#pragma once
// Text as the platform compares it: equality under Unicode canonical equivalence, lower-casing by the
// Unicode default mapping whatever the user's locale, and trimming of Unicode white space and line
// breaks. UTF-8 in and out; ill-formed input is compared byte for byte.

#include <string>
#include <string_view>

namespace qv::text {

// Trimmed of white space and line breaks at both ends.
std::string trimmed(std::string_view utf8);
// Lower case by the locale-independent default mapping.
std::string lowercased(std::string_view utf8);
// The canonical composition (NFC), the key under which canonically equivalent texts are equal.
std::string canonical(std::string_view utf8);
bool canonicallyEqual(std::string_view a, std::string_view b);
// Equal after lower-casing, without regard to the locale.
bool caseInsensitiveEqual(std::string_view a, std::string_view b);

}  // namespace qv::text
