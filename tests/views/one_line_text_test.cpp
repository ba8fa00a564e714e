// The one-line layouts and advances the painter and the text service keep: each answer is the one its own
// text, font and resolution get from a layout or a measurement made afresh, however many others were asked
// in between.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <vector>

#include "platform/qt/qt_text_metrics.h"
#include "platform/qt/symbols.h"

namespace qv::qt {
namespace {

// An image at `dpi` dots per inch: a font's point size is set in as many pixels as that resolution makes.
QImage deviceAt(int dpi) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    return image;
}

struct Setting {
    QFont font;
    const QImage* device;
};

// Texts that set apart what a cache keyed on too little would mix up: one that grows by a character as a key
// types it, a right-to-left one, one set in a fallback face, an empty one.
const QStringList kTexts = {
    "Name", "Name\u00E9",         "Name\u00E9\u00E9", "\u0645\u0631\u062D\u0628\u0627 abc", "\u65E5\u672C\u8A9E",
    "",     "the quick brown fox"};

std::vector<Setting> settings(const QImage& normal, const QImage& fine) {
    QFont plain = textFont(&normal, 10, 400);
    QFont bold = textFont(&normal, 10, 700);
    QFont large = textFont(&normal, 20, 400);
    // The same font asked for at twice the resolution is set twice as large.
    QFont points;
    points.setPointSizeF(10);
    return {{plain, &normal}, {bold, &normal}, {large, &normal}, {points, &normal}, {points, &fine}};
}

TEST(OneLineText, EachLayoutIsTheOneItsOwnTextFontAndResolutionGet) {
    const QImage normal = deviceAt(96), fine = deviceAt(192);
    // More texts than are kept, asked twice over, in turns with other fonts.
    for (int round = 0; round < 2; ++round) {
        for (const Setting& s : settings(normal, fine)) {
            for (const QString& text : kTexts) {
                QTextLayout fresh(text, s.font, s.device);
                const QTextLine expected = layOutOneLine(fresh);
                const QTextLine line = oneLineLayout(text, s.font, s.device).lineAt(0);
                ASSERT_EQ(line.isValid(), expected.isValid()) << text.toStdString();
                if (!expected.isValid()) continue;
                EXPECT_DOUBLE_EQ(line.naturalTextWidth(), expected.naturalTextWidth()) << text.toStdString();
                for (int i = 0; i <= text.size(); ++i)
                    EXPECT_DOUBLE_EQ(line.cursorToX(i), expected.cursorToX(i)) << text.toStdString() << " at " << i;
            }
        }
    }
}

TEST(OneLineText, EachAdvanceIsTheOneItsOwnTextFontAndResolutionGet) {
    const QImage normal = deviceAt(96), fine = deviceAt(192);
    std::vector<double> first;
    for (int round = 0; round < 2; ++round) {
        size_t i = 0;
        for (const Setting& s : settings(normal, fine)) {
            for (const QString& text : kTexts) {
                const double advance = oneLineAdvance(text, s.font, s.device);
                EXPECT_DOUBLE_EQ(advance, QFontMetricsF(s.font, s.device).horizontalAdvance(text))
                    << text.toStdString();
                if (round == 0) first.push_back(advance);
                else EXPECT_DOUBLE_EQ(advance, first[i++]);
            }
        }
    }
    // The settings tell apart what they should: the larger sizes and the finer resolution are wider.
    const size_t n = static_cast<size_t>(kTexts.size());
    EXPECT_LT(first[0], first[2 * n]);
    EXPECT_LT(first[3 * n], first[4 * n]);
}

}  // namespace
}  // namespace qv::qt
