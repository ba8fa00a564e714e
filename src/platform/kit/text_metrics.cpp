/*
 * Answers how wide, how tall and how broken or shortened a text is, by keeping the measurer's
 * answers in maps and asking it again only for what they lack. Line breaking and eliding walk ICU
 * boundaries in a UTF-16 copy of the text, turn each trial piece back into UTF-8 and measure it
 * through the same cached path as a plain advance. The maps change inside const methods and
 * without a lock, so one service belongs to one thread at a time. The free functions at the end
 * share one process-wide service, which has to be installed before it is asked for.
 */
#include "platform/kit/text_metrics.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qv {

namespace {

// Enough for every text of every open view many times over; past it the caches start again.
constexpr size_t kCacheLimit = 8192;
constexpr const char* kEllipsis = "\u2026";

// The fixed-size fields come first as raw bytes, so they can't run into the text. The `width` slot
// also serves other numbers: `caretOffset` puts its byte position there and `lineHeight` puts -1.
std::string cacheKey(std::string_view text, const TextFont& font, double width = 0, std::string_view language = {}) {
    std::string key;
    key.reserve(text.size() + language.size() + 2 * sizeof(double) + sizeof(int) + 3);
    key.append(reinterpret_cast<const char*>(&font.size), sizeof(double));
    key.append(reinterpret_cast<const char*>(&font.weight), sizeof(int));
    key.push_back(font.italic ? 'i' : 'r');
    key.append(reinterpret_cast<const char*>(&width), sizeof(double));
    // A language code holds no line break: the text starts after the first one.
    key.append(language);
    key.push_back('\n');
    key.append(text);
    return key;
}

// ICU's name of a language code ("pt-BR" → "pt_BR").
std::string icuName(std::string_view language) {
    std::string code(language);
    for (char& c : code)
        if (c == '-') c = '_';
    return code;
}

// The locale whose line rules break a text in `language` (empty: the root rules). Japanese is set without
// spaces, and its plain rules break between any two kana, cutting "ハードドロップ" anywhere: there lines
// break between phrases instead, as a Japanese reader expects.
icu::Locale lineBreakLocale(std::string_view language) {
    if (language.empty()) return icu::Locale::getRoot();
    std::string code = icuName(language);
    // The underscore keeps the test to Japanese and its regions: "ja-JP" arrives as "ja_JP" and
    // leaves as "ja_JP@lw=phrase", while a longer code that merely starts with "ja" is left alone.
    if (code == "ja" || code.starts_with("ja_")) code += "@lw=phrase";
    return icu::Locale(code.c_str());
}

template <typename Map>
void bound(Map& map) {
    // Empties the whole map, so it has to run before the new entry goes in, and no reference into
    // the map may be held across it.
    if (map.size() >= kCacheLimit) map.clear();
}

// `from` and `to` count UTF-16 units, as ICU does; the size of the result counts bytes.
std::string utf8(const icu::UnicodeString& s, int32_t from, int32_t to) {
    std::string out;
    icu::UnicodeString(s, from, to - from).toUTF8String(out);
    return out;
}

// The end of [from, to) less its trailing white space.
int32_t trimmedEnd(const icu::UnicodeString& s, int32_t from, int32_t to) {
    while (to > from && u_isUWhiteSpace(s.charAt(to - 1))) --to;
    return to;
}

// `locale` matters for lines only; characters always follow the root rules. The iterator refers to
// the string given to `setText`, so that string must outlive it unchanged.
std::unique_ptr<icu::BreakIterator> makeIterator(bool lines, const icu::Locale& locale = icu::Locale::getRoot()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        lines ? icu::BreakIterator::createLineInstance(locale, status)
              : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU break iterator: " + std::string(u_errorName(status)));
    return it;
}

// A static inside a function is built on first use, so the order in which source files initialise
// doesn't matter.
std::shared_ptr<TextMetrics>& installed() {
    static std::shared_ptr<TextMetrics> metrics;
    return metrics;
}

}  // namespace

TextMetrics::TextMetrics(std::unique_ptr<TextMeasurer> measurer) : measurer_(std::move(measurer)) {
    if (!measurer_) throw std::invalid_argument("TextMetrics needs a measurer");
}

TextMetrics::~TextMetrics() = default;

double TextMetrics::measure(std::string_view text, const TextFont& font) const {
    const std::string key = cacheKey(text, font);
    if (const auto it = advances_.find(key); it != advances_.end()) return it->second;
    bound(advances_);
    ++measurements_;
    const double width = text.empty() ? 0.0 : measurer_->advance(text, font);
    advances_.emplace(key, width);
    return width;
}

double TextMetrics::advance(std::string_view text, const TextFont& font) const { return measure(text, font); }

double TextMeasurer::caretOffset(std::string_view text, size_t position, const TextFont& font) {
    return advance(text.substr(0, std::min(position, text.size())), font);
}

size_t TextMeasurer::positionAt(std::string_view text, double x, const TextFont& font) {
    const icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const auto characters = makeIterator(false);
    characters->setText(s);
    size_t best = 0;
    double bestDistance = -1;
    // Goes through the virtual `caretOffset`, so a measurer that overrides only that one gets
    // matching answers here. On a tie the earlier boundary stays: with carets at 0 and 10, x = 5
    // gives the first.
    for (int32_t b = characters->first(); b != icu::BreakIterator::DONE; b = characters->next()) {
        const size_t bytes = utf8(s, 0, b).size();
        const double distance = std::abs(x - caretOffset(text, bytes, font));
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = bytes;
        }
    }
    return best;
}

double TextMetrics::caretOffset(std::string_view text, size_t position, const TextFont& font) const {
    position = std::min(position, text.size());
    // Made after the position is held to the text, so all positions past the end share one entry.
    const std::string key = cacheKey(text, font, static_cast<double>(position));
    if (const auto it = carets_.find(key); it != carets_.end()) return it->second;
    bound(carets_);
    ++measurements_;
    const double x = text.empty() ? 0.0 : measurer_->caretOffset(text, position, font);
    carets_.emplace(key, x);
    return x;
}

size_t TextMetrics::positionAt(std::string_view text, double x, const TextFont& font) const {
    if (text.empty()) return 0;
    ++measurements_;
    // The default measurer counts bytes after a round trip through UTF-16, where an ill-formed
    // byte becomes a three-byte replacement character; the limit keeps the offset inside `text`.
    return std::min(measurer_->positionAt(text, x, font), text.size());
}

double TextMetrics::lineHeight(std::string_view text, const TextFont& font) const {
    // Heights share `advances_` with the widths; -1 keeps them apart from `measure`, whose keys
    // carry 0.
    const std::string key = cacheKey(text, font, -1);
    if (const auto it = advances_.find(key); it != advances_.end()) return it->second;
    bound(advances_);
    ++measurements_;
    const double height = measurer_->lineHeight(text, font);
    advances_.emplace(key, height);
    return height;
}

std::vector<std::string> TextMetrics::breakParagraph(std::string_view paragraph, const TextFont& font, double width,
                                                     std::string_view language) const {
    const icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(paragraph.data(), static_cast<int32_t>(paragraph.size())));
    std::vector<std::string> out;
    // An empty paragraph is still one line, so "a\n\nb" gives three.
    if (s.isEmpty()) return {std::string()};
    const auto lineBreaks = makeIterator(true, lineBreakLocale(language));
    const auto characters = makeIterator(false);
    lineBreaks->setText(s);
    characters->setText(s);
    // Measured without trailing white space, so the space after a word can't push that word onto
    // the next line.
    const auto fits = [&](int32_t from, int32_t to) {
        return measure(utf8(s, from, trimmedEnd(s, from, to)), font) <= width;
    };

    int32_t start = 0;
    while (start < s.length()) {
        int32_t good = -1;
        // Takes break after break until one no longer fits. "one two three" may break at 4, 8 and
        // 13; if only "one two" fits, `good` is 8 and the next line starts at "three".
        for (int32_t end = lineBreaks->following(start); end != icu::BreakIterator::DONE; end = lineBreaks->next()) {
            if (!fits(start, end)) break;
            good = end;
        }
        if (good < 0) {
            // One piece wider than the box on its own: as many whole characters as fit, at least one.
            const int32_t piece = lineBreaks->following(start);
            // The first character is taken unmeasured, so `start` moves on even when the width is
            // 0; otherwise the outer loop would never end.
            int32_t cut = characters->following(start);
            for (int32_t next = characters->next();
                 next != icu::BreakIterator::DONE && next <= piece && fits(start, next); next = characters->next())
                cut = next;
            good = cut;
        }
        out.push_back(utf8(s, start, trimmedEnd(s, start, good)));
        // Continues after the trimmed spaces, so they don't open the next line.
        start = good;
    }
    return out;
}

std::vector<std::string> TextMetrics::breakLines(std::string_view text, const TextFont& font, double width,
                                                 std::string_view language) const {
    const std::string key = cacheKey(text, font, width, language);
    if (const auto it = lines_.find(key); it != lines_.end()) return it->second;
    std::vector<std::string> out;
    size_t from = 0;
    while (true) {
        // A text ending in a line break gets a last empty line: "a\n" gives "a" and "".
        const size_t end = text.find('\n', from);
        const auto paragraph =
            breakParagraph(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from), font,
                           width, language);
        out.insert(out.end(), paragraph.begin(), paragraph.end());
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    bound(lines_);
    lines_.emplace(key, out);
    return out;
}

double TextMetrics::widest(const std::vector<std::string>& lines, const TextFont& font) const {
    double w = 0;
    for (const std::string& line : lines) w = std::max(w, measure(line, font));
    return w;
}

ElidedText TextMetrics::elide(std::string_view text, const TextFont& font, double width) const {
    const std::string key = cacheKey(text, font, width);
    if (const auto it = elided_.find(key); it != elided_.end()) return it->second;
    ElidedText out;
    if (const double whole = measure(text, font); whole <= width) {
        out = ElidedText{std::string(text), whole, false};
    } else {
        const icu::UnicodeString s =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        const auto characters = makeIterator(false);
        characters->setText(s);
        std::vector<int32_t> boundaries;
        for (int32_t b = characters->first(); b != icu::BreakIterator::DONE; b = characters->next())
            boundaries.push_back(b);
        // White space before the cut goes too: "Hello world" cut after the space reads "Hello…".
        const auto candidate = [&](size_t k) { return utf8(s, 0, trimmedEnd(s, 0, boundaries[k])) + kEllipsis; };
        // The longest head that fits: heads grow with k, so search for the last one that fits.
        size_t low = 0, high = boundaries.size() - 1;  // the head of `low` characters always stands (nothing before it)
        while (low < high) {
            // Rounds up, since with `high` one above `low` rounding down would give `low` again
            // and never end. With six characters and the ellipsis each 10 wide and a width of 45,
            // `mid` goes 3 (40, fits), 5 (60), 4 (50), leaving three characters and "…".
            const size_t mid = (low + high + 1) / 2;
            if (measure(candidate(mid), font) <= width) low = mid;
            else high = mid - 1;
        }
        out.text = candidate(low);
        // With no room for even one character this is the ellipsis alone, which may be wider than
        // `width`.
        out.width = measure(out.text, font);
        out.truncated = true;
    }
    bound(elided_);
    elided_.emplace(key, out);
    return out;
}

TextMetrics& textMetrics() {
    if (!installed()) throw std::logic_error("no text service installed: the host installs one with its fonts");
    // The reference shares no ownership: it holds only while the service stays installed or
    // someone else keeps it.
    return *installed();
}

bool hasTextMetrics() { return installed() != nullptr; }

std::shared_ptr<TextMetrics> installTextMetrics(std::shared_ptr<TextMetrics> metrics) {
    // After the swap the parameter holds the former service; a caller that drops the result may
    // destroy it, and one that keeps it can install it again.
    std::swap(installed(), metrics);
    return metrics;
}

std::string upperCased(std::string_view text, std::string_view languageCode) {
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const std::string code = icuName(languageCode);
    // The root locale is named outright because `toUpper` without one follows the machine's
    // default locale. The result can be longer than the input, so offsets into `text` don't carry
    // over.
    s.toUpper(code.empty() ? icu::Locale::getRoot() : icu::Locale(code.c_str()));
    std::string out;
    s.toUTF8String(out);
    return out;
}

}  // namespace qv
