/*
 * Turns the bytes of a text property into UTF-8. propertyText rejects what is not byte data,
 * strips trailing NULs, asks textEncodingOf for the encoding and hands both to decodeText, which
 * sends compound text item by item through a CompoundTextDecoder. That decoder walks its input
 * once, with escape sequences changing the sets that later bytes are read in. Bytes of a converted
 * set gather in a pending run, which has to be flushed before anything else is appended to the
 * output, or the text would come out of order.
 */
#include "platform/x11/x11_text_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/shared/text_encoding.h"

namespace qv::x11 {

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kControlSequence = 0x9B;  // C1 CSI: in compound text, only direction markers

// A graphic set designated into GL or GR.
struct CharacterSet {
    // charset is set only for single96 and double94, the two kinds that go through a converter;
    // graphic() handles the others itself.
    enum class Kind { ascii, single96, katakana, double94, unknown } kind = Kind::ascii;
    const char* charset = nullptr;  // the converter of its bytes in GR form (high bit set)
};

CharacterSet single96(uint8_t final) {
    switch (final) {
        case 'A': return {CharacterSet::Kind::single96, "ISO-8859-1"};
        case 'B': return {CharacterSet::Kind::single96, "ISO-8859-2"};
        case 'C': return {CharacterSet::Kind::single96, "ISO-8859-3"};
        case 'D': return {CharacterSet::Kind::single96, "ISO-8859-4"};
        case 'F': return {CharacterSet::Kind::single96, "ISO-8859-7"};
        case 'G': return {CharacterSet::Kind::single96, "ISO-8859-6"};
        case 'H': return {CharacterSet::Kind::single96, "ISO-8859-8"};
        case 'L': return {CharacterSet::Kind::single96, "ISO-8859-5"};
        case 'M': return {CharacterSet::Kind::single96, "ISO-8859-9"};
        case 'b': return {CharacterSet::Kind::single96, "ISO-8859-15"};
        default: return {CharacterSet::Kind::unknown, nullptr};
    }
}

// A set not listed is no error here: it is designated as unknown, and each graphic byte read in it
// later becomes a replacement character.
CharacterSet single94(uint8_t final) {
    switch (final) {
        case 'B':
        case 'J': return {CharacterSet::Kind::ascii, nullptr};  // ASCII, JIS X 0201 Roman
        case 'I': return {CharacterSet::Kind::katakana, nullptr};
        default: return {CharacterSet::Kind::unknown, nullptr};
    }
}

CharacterSet double94(uint8_t final) {
    // In GR form a character of these sets is exactly its EUC encoding.
    switch (final) {
        case 'A': return {CharacterSet::Kind::double94, "GB2312"};
        case 'B': return {CharacterSet::Kind::double94, "EUC-JP"};
        case 'C': return {CharacterSet::Kind::double94, "EUC-KR"};
        default: return {CharacterSet::Kind::unknown, nullptr};
    }
}

// Each object decodes one string: position, designated sets and output are members and are not
// reset, so a new string needs a new decoder.
class CompoundTextDecoder {
public:
    explicit CompoundTextDecoder(std::string_view bytes) : in_(bytes) {}

    std::string run() {
        // Each branch moves at_ forward by at least one byte, malformed input included, which is
        // what ends the loop.
        while (at_ < in_.size()) {
            const uint8_t b = byte(at_);
            if (b == kEscape) {
                escape();
            } else if (b == kControlSequence) {
                // Tested ahead of the other controls because 0x9B lies in 0x80…0x9F: dropped
                // there, a marker would leave its "1]" behind as text.
                direction();
            } else if (b == '\t' || b == '\n' || b == ' ') {
                // These three stand for themselves whatever set is in GL, and leave the
                // designations as they are.
                flush();
                out_ += static_cast<char>(b);
                ++at_;
            } else if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) {
                ++at_;  // other controls carry no text
            } else {
                graphic(b >= 0x80 ? gr_ : gl_, b);
                ++at_;
            }
        }
        // A run of converted bytes at the end of the input has nothing after it to trigger its
        // conversion.
        flush();
        return validUtf8(out_);
    }

private:
    uint8_t byte(size_t i) const { return static_cast<uint8_t>(in_[i]); }

    void graphic(const CharacterSet& set, uint8_t b) {
        // A two-byte set may sit in GL, where its bytes come without the high bit its converter
        // expects: after ESC $ ( B, 0x24 0x22 becomes 0xA4 0xA2, which is U+3042 in EUC-JP.
        const uint8_t right = static_cast<uint8_t>(b | 0x80);
        switch (set.kind) {
            case CharacterSet::Kind::ascii:
                if (b < 0x80) {
                    flush();
                    out_ += static_cast<char>(b);
                } else {
                    replace();
                }
                return;
            case CharacterSet::Kind::katakana:
                // JIS X 0201 katakana: 0x21…0x5F of the set are U+FF61…U+FF9F.
                if ((b & 0x7F) >= 0x21 && (b & 0x7F) <= 0x5F) {
                    flush();
                    // The result lies in the range UTF-8 writes in three bytes. For 0xB1 the low
                    // seven bits are 0x31, so cp is 0xFF61 + 0x10 = 0xFF71, written as EF BD B1.
                    const uint32_t cp = 0xFF61 + ((b & 0x7F) - 0x21u);
                    out_ += static_cast<char>(0xE0 | (cp >> 12));
                    out_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out_ += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    replace();
                }
                return;
            case CharacterSet::Kind::single96:
            case CharacterSet::Kind::double94:
                // GL and GR can alternate without an escape between them, so a run may change set
                // here. The bytes of one set stay together because a two-byte character must reach
                // the converter whole.
                if (pendingSet_ != set.charset) flush();
                pendingSet_ = set.charset;
                pending_ += static_cast<char>(right);
                return;
            case CharacterSet::Kind::unknown: replace(); return;
        }
    }

    void replace() {
        flush();
        out_ += kReplacementCharacter;
    }

    void flush() {
        if (pending_.empty()) return;
        out_ += charsetToUtf8(pending_, pendingSet_);
        pending_.clear();
        pendingSet_ = nullptr;
    }

    // ESC I… F: the intermediates say what is designated where, F which set.
    void escape() {
        // The segments below append straight to out_, and a new designation must not affect bytes
        // already read.
        flush();
        size_t end = at_ + 1;
        while (end < in_.size() && byte(end) >= 0x20 && byte(end) <= 0x2F) ++end;
        // The input ends before the final byte, so the whole unfinished sequence counts as one
        // replacement.
        if (end >= in_.size()) {
            replace();
            at_ = in_.size();
            return;
        }
        const std::string_view intermediates = in_.substr(at_ + 1, end - at_ - 1);
        const uint8_t final = byte(end);
        // Moved past the final byte before the dispatch, since both segment methods start reading
        // at at_. For ESC $ ( B the intermediates are "$(", the final byte is 'B' and at_ advances
        // by four.
        at_ = end + 1;
        if (intermediates == "(") gl_ = single94(final);
        else if (intermediates == ")") gr_ = single94(final);
        else if (intermediates == "-") gr_ = single96(final);
        else if (intermediates == "$(" || intermediates == "$") gl_ = double94(final);
        else if (intermediates == "$)") gr_ = double94(final);
        else if (intermediates == "%" && final == 'G') utf8Segment();
        else if (intermediates == "%/") extendedSegment();
        else if (intermediates == "%" && final == '@') {
        }  // the end of a segment not begun: nothing to do
        else
            replace();
    }

    // ESC % G … ESC % @: UTF-8 in between.
    void utf8Segment() {
        // Without a terminator the segment runs to the end of the input. The terminator's three
        // bytes are skipped here, so escape() meets ESC % @ only when no segment is open. GL and
        // GR keep their sets across the segment.
        const size_t end = in_.find("\x1B%@", at_);
        const size_t stop = end == std::string_view::npos ? in_.size() : end;
        out_ += validUtf8(in_.substr(at_, stop - at_));
        at_ = end == std::string_view::npos ? in_.size() : end + 3;
    }

    // ESC % / n M L name STX bytes: M and L give the length of what follows them.
    void extendedSegment() {
        if (at_ + 2 > in_.size()) {
            replace();
            at_ = in_.size();
            return;
        }
        // Seven bits count in each byte: 0x81 0x82 gives 1 * 128 + 2 = 130. The length covers the
        // name, the STX and the data, and is cut to what the input holds.
        const size_t length = (byte(at_) & 0x7Fu) * 128u + (byte(at_ + 1) & 0x7Fu);
        const size_t start = at_ + 2;
        const size_t end = std::min(in_.size(), start + length);
        const std::string_view segment = in_.substr(start, end - start);
        // Set before the STX is looked for, so a segment without one is skipped whole and decoding
        // resumes behind it.
        at_ = end;
        const size_t stx = segment.find('\x02');
        if (stx == std::string_view::npos) {
            replace();
            return;
        }
        // Copied because the converter takes a NUL-terminated name, which a view into the input is
        // not.
        const std::string name(segment.substr(0, stx));
        out_ += charsetToUtf8(segment.substr(stx + 1), name.c_str());
    }

    // CSI 1 ], CSI 2 ], CSI ]: the direction of what follows, which the text itself does not need.
    void direction() {
        flush();
        size_t i = at_ + 1;
        if (i < in_.size() && (byte(i) == '1' || byte(i) == '2')) ++i;
        if (i < in_.size() && byte(i) == ']') {
            at_ = i + 1;
        } else {
            // Only the CSI byte is consumed, so what follows is read as text: in the initial state
            // 9B 31 41 gives a replacement character and then "1A".
            replace();
            at_ += 1;
        }
    }

    std::string_view in_;
    size_t at_ = 0;
    CharacterSet gl_{CharacterSet::Kind::ascii, nullptr};
    CharacterSet gr_{CharacterSet::Kind::single96, "ISO-8859-1"};
    std::string out_;
    std::string pending_;  // bytes of one converted set, converted together
    const char* pendingSet_ = nullptr;
};

}  // namespace

std::string decodeCompoundText(std::string_view bytes) { return CompoundTextDecoder(bytes).run(); }

std::string decodeText(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::utf8: return validUtf8(bytes);
        case TextEncoding::latin1: return latin1ToUtf8(bytes);
        case TextEncoding::compoundText: {
            // NUL separates list items (WM_CLASS); each item is decoded from the initial state.
            std::string out;
            size_t start = 0;
            for (;;) {
                // The decoder would drop a NUL as a control, so the split also keeps the
                // separator. "a\0b" is decoded as "a" and "b" with the NUL put back; a NUL at the
                // very end leaves an empty last item.
                const size_t nul = bytes.find('\0', start);
                out += decodeCompoundText(bytes.substr(start, nul == std::string_view::npos ? nul : nul - start));
                if (nul == std::string_view::npos) break;
                out += '\0';
                start = nul + 1;
            }
            return out;
        }
        case TextEncoding::unknown: return validUtf8(bytes);
    }
    // Reached only by a value outside the enumerators, which the switch lets through.
    return validUtf8(bytes);
}

TextEncoding textEncodingOf(xcb_connection_t* c, xcb_atom_t type, xcb_atom_t utf8Atom) {
    if (type == utf8Atom) return TextEncoding::utf8;
    if (type == XCB_ATOM_STRING) return TextEncoding::latin1;
    if (type == XCB_ATOM_NONE || !c) return TextEncoding::unknown;
    // Owns the reply; text below points into it, so it must live until the comparisons are done. A
    // failed request leaves it null and the type unknown.
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, type), nullptr), &std::free);
    if (!name) return TextEncoding::unknown;
    const std::string_view text(xcb_get_atom_name_name(name.get()),
                                static_cast<size_t>(xcb_get_atom_name_name_length(name.get())));
    if (text == "COMPOUND_TEXT") return TextEncoding::compoundText;
    // Catches the type by name when utf8Atom did not match it, as when the caller passes
    // XCB_ATOM_NONE.
    if (text == "UTF8_STRING") return TextEncoding::utf8;
    return TextEncoding::unknown;
}

std::string propertyText(xcb_connection_t* c, const xcb_get_property_reply_t* reply, xcb_atom_t utf8Atom) {
    if (!reply || reply->format != 8) return {};
    auto* r = const_cast<xcb_get_property_reply_t*>(reply);
    const int len = xcb_get_property_value_length(r);
    if (len <= 0) return {};
    std::string_view bytes(static_cast<const char*>(xcb_get_property_value(r)), static_cast<size_t>(len));
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    // Returning here spares an empty property the request textEncodingOf may make. An inner NUL
    // survives: "xterm\0XTerm\0" is decoded as "xterm\0XTerm".
    if (bytes.empty()) return {};
    return decodeText(bytes, textEncodingOf(c, reply->type, utf8Atom));
}

}  // namespace qv::x11
