#pragma once
// How wide and how tall a text is, as the host that paints it sets it. Views lay their text out from
// these answers rather than guessing from a character count: a German title widens its button, a
// Japanese subtitle takes the lines it needs, and a text cut short is a decision the layout made and
// knows about. The host answers two questions (the advance of a run on one line, and its line height);
// line breaking (ICU's rules, so Chinese, Japanese and Korean break between characters) and eliding are
// built on it here, and every answer is kept per text, font and width, so a frame that only moves
// something measures nothing.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

// The program's text face at a size (points) and a weight (100…900).
struct TextFont {
    double size = 13;
    int weight = 400;
    bool italic = false;
    bool operator==(const TextFont&) const = default;
};

// What the host that paints text answers, with the same fonts and shaping its painter uses.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The advance of a run set on one line (UTF-8), in points.
    virtual double advance(std::string_view text, const TextFont& font) = 0;
    // From one line's baseline to the next for a line of this text, in points: a line set partly in a
    // fallback font (Chinese, Japanese, Korean) is taller than one in the program's own face.
    virtual double lineHeight(std::string_view text, const TextFont& font) = 0;
    // Where the caret before byte `position` of a one-line `text` stands in the line as it is set, in
    // points from the line's left edge. In a right-to-left run (Arabic, Hebrew, text after a right-to-left
    // override) that is the character's right side, where the reader expects it, not the advance of the
    // bytes before it. The default, for a host without bidirectional layout: that advance.
    virtual double caretOffset(std::string_view text, size_t position, const TextFont& font);
    // The caret position (a byte offset) nearest to `x` (points from the line's left edge) in the line as
    // it is set. The default: the character boundary whose `caretOffset` lies nearest.
    virtual size_t positionAt(std::string_view text, double x, const TextFont& font);
};

struct ElidedText {
    std::string text;  // the whole text, or its head with "…"
    double width = 0;  // its advance
    bool truncated = false;
};

class TextMetrics {
public:
    explicit TextMetrics(std::unique_ptr<TextMeasurer> measurer);
    ~TextMetrics();
    TextMetrics(const TextMetrics&) = delete;
    TextMetrics& operator=(const TextMetrics&) = delete;

    double advance(std::string_view text, const TextFont& font) const;
    double lineHeight(std::string_view text, const TextFont& font) const;
    // The caret before byte `position` of a one-line text, and the position nearest to a point of the
    // line, as the host sets the line (right-to-left runs mirrored): the measurer's answers.
    double caretOffset(std::string_view text, size_t position, const TextFont& font) const;
    size_t positionAt(std::string_view text, double x, const TextFont& font) const;
    // The lines of `text`, each no wider than `width`, broken where the language allows (between words,
    // between Chinese and Korean characters); a line break in the text always breaks. A piece wider than
    // `width` on its own is broken between characters. Lines carry no trailing spaces. `language` (a code
    // such as "de", "ja", "pt-BR"; empty for rules common to all) picks that language's own rules:
    // Japanese then breaks between phrases, never inside a word such as "ハードドロップ".
    std::vector<std::string> breakLines(std::string_view text, const TextFont& font, double width,
                                        std::string_view language = {}) const;
    // The widest of `lines`.
    double widest(const std::vector<std::string>& lines, const TextFont& font) const;
    // The text whole when it fits in `width`; otherwise its longest head (whole characters) that fits
    // with "…" after it, marked truncated.
    ElidedText elide(std::string_view text, const TextFont& font, double width) const;

    // How many times the host was asked (a cached answer asks nothing).
    size_t measurements() const { return measurements_; }

private:
    double measure(std::string_view text, const TextFont& font) const;
    std::vector<std::string> breakParagraph(std::string_view paragraph, const TextFont& font, double width,
                                            std::string_view language) const;

    std::unique_ptr<TextMeasurer> measurer_;
    mutable std::unordered_map<std::string, double> advances_;
    mutable std::unordered_map<std::string, double> carets_;
    mutable std::unordered_map<std::string, std::vector<std::string>> lines_;
    mutable std::unordered_map<std::string, ElidedText> elided_;
    mutable size_t measurements_ = 0;
};

// The process's text service. The host installs it once its fonts are loaded; it outlives script runs
// (it belongs to the host that paints, not to the simulated desktop). Asking before one is installed
// throws std::logic_error: a view that lays text out without it would only be guessing.
TextMetrics& textMetrics();
bool hasTextMetrics();
// Installs `metrics` (nullptr: none) and gives back the one installed before.
std::shared_ptr<TextMetrics> installTextMetrics(std::shared_ptr<TextMetrics> metrics);

// Upper case by the rules of a language (a code such as "de", "tr", "pt-BR"; empty for the root rules):
// German "ä" → "Ä" and "ß" → "SS", Turkish "i" → "İ".
std::string upperCased(std::string_view text, std::string_view languageCode);

}  // namespace qv
