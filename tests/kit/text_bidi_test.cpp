// The caret of an edited text in right-to-left runs, measured by the text service as the host sets the
// line: logical positions to points, and clicks back to positions.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/kit/text_field.h"
#include "platform/kit/text_metrics.h"

namespace qv {
namespace {

const TextFont kFont{13, 400, false};

const std::string kShin = "\xD7\xA9", kLamed = "\xD7\x9C", kVav = "\xD7\x95", kFinalMem = "\xD7\x9D";
const std::string kShalom = kShin + kLamed + kVav + kFinalMem;  // שלום, 2 bytes a letter
const std::string kSalam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // سلام, joined letters
const std::string kRightToLeftOverride = "\xE2\x80\xAE", kPopDirection = "\xE2\x80\xAC";

double caretX(const std::string& text, size_t position) { return textMetrics().caretOffset(text, position, kFont); }
double advance(const std::string& text) { return textMetrics().advance(text, kFont); }

TEST(TextBidi, ARightToLeftTextPutsItsCaretsFromTheRightEdgeLeftwards) {
    for (const std::string& text : {kShalom, kSalam}) {
        SCOPED_TRACE(text);
        const auto positions = graphemeBoundaries(text);
        ASSERT_EQ(positions.size(), 5u);
        EXPECT_NEAR(caretX(text, 0), advance(text), 0.5) << "before the first letter: at the right edge";
        EXPECT_NEAR(caretX(text, text.size()), 0, 0.5) << "after the last: at the left edge";
        for (size_t i = 1; i < positions.size(); ++i)
            EXPECT_LT(caretX(text, positions[i]), caretX(text, positions[i - 1]) - 1) << "each letter moves it left";
    }
    // In Hebrew the letters keep their own widths: after the first, its width in from the right.
    EXPECT_NEAR(caretX(kShalom, 2), advance(kShalom) - advance(kShin), 0.5);
}

TEST(TextBidi, MixedAndOverriddenRunsPlaceTheCaretAsTheLineShowsThem) {
    struct Case {
        const char* what;
        std::string text;
        size_t position;  // bytes
        double x;         // where the line shows the caret
    };
    const std::string mixed = "abc " + kShalom;
    // "‮abc‬d" shows "cba" then "d".
    const std::string overridden = kRightToLeftOverride + "abc" + kPopDirection + "d";
    const double hebrewStart = advance("abc ");
    const double mirrored = advance(overridden) - advance("d");  // the width of the mirrored "cba"
    const Case cases[] = {
        {"Latin before the run", mixed, 2, advance("ab")},
        {"after the first Hebrew letter: the run's right edge less it", mixed, 6, advance(mixed) - advance(kShin)},
        {"before the last Hebrew letter: its width right of the run's left edge", mixed, 10,
         hebrewStart + advance(kFinalMem)},
        {"after the overridden a: left of the a, which shows rightmost", overridden, 4, mirrored - advance("a")},
        {"after the overridden b: right of the c, which shows first", overridden, 5, advance("c")},
        {"after the d that follows the override", overridden, overridden.size(), advance(overridden)},
    };
    for (const Case& c : cases) EXPECT_NEAR(caretX(c.text, c.position), c.x, 0.75) << c.what;
}

TEST(TextBidi, AClickPlacesTheCaretWhereTheLineDrawsItNearest) {
    struct Case {
        const char* what;
        std::string text;
        double x;
        size_t position;
    };
    const std::string mixed = "abc " + kShalom;
    const std::string overridden = kRightToLeftOverride + "abc" + kPopDirection + "d";
    const double hebrewStart = advance("abc ");
    const Case cases[] = {
        {"right end of Hebrew: its start", kShalom, advance(kShalom) - 1, 0},
        {"left end of Hebrew: its end", kShalom, 1, kShalom.size()},
        {"right of the middle of the first letter", kShalom, advance(kShalom) - advance(kShin) * 0.3, 0},
        {"left of the middle of the first letter", kShalom, advance(kShalom) - advance(kShin) * 0.7, 2},
        {"left end of Arabic: its end", kSalam, 1, kSalam.size()},
        {"inside the Latin of a mixed line", mixed, advance("a") + 1, 1},
        {"just inside the Hebrew run's right edge: the nearest caret there, after the first letter", mixed,
         advance(mixed) - 1, 6},
        {"on the last Hebrew letter's right side: before it", mixed, hebrewStart + advance(kFinalMem) * 0.8, 10},
        {"on the last Hebrew letter's left side: after it, the end", mixed, hebrewStart + advance(kFinalMem) * 0.2,
         mixed.size()},
        {"on the overridden a's left half", overridden, advance("cb") + 1, 4},
        {"past the line's end: the host's choice, the text's end", mixed, advance(mixed) + 40, mixed.size()},
        {"before the line's start", kShalom, -10, kShalom.size()},
    };
    for (const Case& c : cases) {
        const size_t at = textPositionAt(c.text, c.x, kFont);
        EXPECT_EQ(at, c.position) << c.what;
        // Wherever a click in the line lands, the caret is drawn within a letter of it.
        if (c.x >= 0 && c.x <= advance(c.text)) {
            EXPECT_LT(std::abs(caretX(c.text, at) - c.x), 9.0) << c.what;
        }
    }
}

TEST(TextBidi, AnEditedRightToLeftTextScrollsToKeepItsCaretInTheBox) {
    // A long Hebrew name in a narrow box: the caret at its start sits at the line's right edge, so the
    // text moves left until that edge shows; at its end (the left edge) nothing moves.
    std::string name;
    for (int i = 0; i < 6; ++i) name += kShalom + " ";
    name += kShalom;
    const double width = 60;
    ASSERT_GT(advance(name), width * 2);
    EXPECT_NEAR(editedTextShift(name, 0, kFont, width), advance(name) + 1 - width, 0.75);
    EXPECT_EQ(editedTextShift(name, name.size(), kFont, width), 0);
}

}  // namespace
}  // namespace qv
