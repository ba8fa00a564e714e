/*
 * Trims, lower-cases and normalizes UTF-8 text with ICU, and compares texts by the results. Each
 * transformation first checks that its input is well formed and otherwise returns the bytes
 * unchanged. The comparisons build on these transformations and hold no state.
 */
#include "workspaces/text_compare.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace qv::text {

namespace {

bool isWellFormed(std::string_view s) {
    int32_t i = 0;
    const auto length = static_cast<int32_t>(s.size());
    while (i < length) {
        UChar32 c;
        // U8_NEXT advances the index past the sequence and gives a negative value for an
        // ill-formed one. Empty text passes.
        U8_NEXT(s.data(), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// White space and line breaks: the Unicode White_Space property (spaces, tabs, line and paragraph
// separators, NEL, no-break spaces…).
bool isSpace(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::string trimmed(std::string_view s) {
    if (!isWellFormed(s)) return std::string(s);
    const auto length = static_cast<int32_t>(s.size());
    int32_t start = 0;
    while (start < length) {
        // The step is tried on a copy, so `start` stays in front of the first character that isn't
        // white space.
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s.data(), next, length, c);
        if (!isSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // Stopping at `start` makes text of white space alone come out empty. U8_PREV steps back a
    // whole character, so a trailing U+3000 takes off three bytes.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s.data(), 0, previous, c);
        if (!isSpace(c)) break;
        end = previous;
    }
    return std::string(s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::string lowercased(std::string_view s) {
    if (!isWellFormed(s)) return std::string(s);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    // The root locale keeps "I" becoming "i" even for a user whose language is Turkish.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string canonical(std::string_view s) {
    if (!isWellFormed(s)) return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(s);
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    if (nfc->isNormalized(u, status) && U_SUCCESS(status)) return std::string(s);
    // ICU calls do nothing when handed a failed status, so an error from the check above must be
    // cleared before normalizing.
    status = U_ZERO_ERROR;
    const icu::UnicodeString n = nfc->normalize(u, status);
    if (U_FAILURE(status)) return std::string(s);
    std::string out;
    n.toUTF8String(out);
    return out;
}

// Equal bytes skip the normalization. A precomposed é and an e followed by U+0301 differ in bytes
// but have the same canonical form.
bool canonicallyEqual(std::string_view a, std::string_view b) { return a == b || canonical(a) == canonical(b); }

bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
    // Lower-casing alone would leave composed and decomposed spellings different, so the canonical
    // form is taken afterwards.
    return a == b || canonical(lowercased(a)) == canonical(lowercased(b));
}

}  // namespace qv::text
