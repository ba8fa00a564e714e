#include "platform/shared/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <memory>

namespace qv {

namespace {

// The length of the well-formed sequence at `at`, or 0 when none starts there. `prefix` receives how many
// bytes form the longest start of a well-formed sequence (at least 1), which is the maximal ill-formed
// subpart that one U+FFFD replaces.
size_t wellFormedLength(std::string_view s, size_t at, size_t& prefix) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(at);
    prefix = 1;
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if (at + k >= s.size()) return 0;
        const uint8_t b = byte(at + k);
        const uint8_t lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return 0;
        prefix = k + 1;
    }
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    size_t prefix = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = wellFormedLength(bytes, i, prefix);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string validUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t prefix = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = wellFormedLength(bytes, i, prefix);
        if (n == 0) {
            out += kReplacementCharacter;
            i += prefix;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

namespace {

// What the converters cannot map becomes U+FFFD, never a converter's own substitute (many tables of
// double-byte sets substitute U+001A, a control character that would vanish from a title unseen).
void toReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                            UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;  // a reset, close or clone: nothing to replace
    const UChar replacement = 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

}  // namespace

std::string charsetToUtf8(std::string_view bytes, const char* charset) {
    struct Close {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, Close> from(ucnv_open(charset, &status));
    if (U_FAILURE(status) || !from) {
        std::string out;
        for (const char c : bytes) {
            if (static_cast<uint8_t>(c) < 0x80) out += c;
            else out += kReplacementCharacter;
        }
        return out;
    }
    ucnv_setToUCallBack(from.get(), toReplacementCharacter, nullptr, nullptr, nullptr, &status);
    // A byte never makes more than one UTF-16 unit here, and one more holds the terminator.
    std::u16string units(bytes.size() + 1, u'\0');
    status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(from.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return validUtf8(bytes);
    std::string out;
    out.reserve(static_cast<size_t>(length) * 3);
    for (int32_t i = 0; i < length;) {
        UChar32 cp = 0;
        U16_NEXT(units.data(), i, length, cp);
        if (U_IS_SURROGATE(cp)) cp = 0xFFFD;
        appendUtf8(out, static_cast<char32_t>(cp));
    }
    return out;
}

}  // namespace qv
