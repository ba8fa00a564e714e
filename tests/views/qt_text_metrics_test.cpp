#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>

#include "platform/qt/display_list_painter.h"
#include "platform/kit/text_metrics.h"
#include "views/qt_test_support.h"

namespace qv::test {
namespace {

struct Sample {
    const char* text;
    TextFont font;
};

// The painter sets a command whole, at its own size and on one line, exactly when the service says the
// text fits: a layout sized from the service never has its text shrunk or cut by the painter.
TEST(QtTextMetricsTest, WhatTheServiceMeasuresThePainterSetsWhole) {
    qtApp();
    const Sample samples[] = {
        {"Einstellungen öffnen", {12, 600, false}},
        {"Open Settings", {12, 600, false}},
        {"アクセシビリティの許可を待っています", {13, 600, false}},
        {"Ferme la fenêtre", {11, 400, true}},
        {"NÄCHSTER", {9, 500, false}},
        {"워크스페이스 추가", {10, 400, false}},
    };
    QImage device(10, 10, QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(2);
    for (const Sample& s : samples) {
        const double width = textMetrics().advance(s.text, s.font);
        DrawCommand c;
        c.kind = DrawCommand::Kind::text;
        c.text = s.text;
        c.fontSize = s.font.size;
        c.fontWeight = s.font.weight;
        c.italic = s.font.italic;
        c.rect = Rect(0, 0, std::ceil(width), 40);
        const qt::FittedText whole = qt::fitText(&device, c);
        EXPECT_FALSE(whole.cut) << s.text;
        ASSERT_EQ(whole.lines.size(), 1u) << s.text;
        EXPECT_EQ(whole.lines.front().toStdString(), s.text);
        c.rect = Rect(0, 0, width - 3, 40);
        const qt::FittedText narrow = qt::fitText(&device, c);
        EXPECT_TRUE(narrow.lines.size() > 1 || narrow.cut || narrow.lines.front().toStdString() != s.text) << s.text;
    }
}

TEST(QtTextMetricsTest, WidthsFollowTheFontsThatPaint) {
    qtApp();
    TextMetrics& m = textMetrics();
    const TextFont regular{12, 400, false}, bold{12, 600, false};
    EXPECT_GT(m.advance("Einstellungen öffnen", bold), m.advance("Einstellungen öffnen", regular));
    // The German button title the old 112 pt button cut short.
    EXPECT_GT(m.advance("Einstellungen öffnen", bold), 112 - 24);
    EXPECT_GT(m.advance("Open Settings", TextFont{12, 400, false}), 0);
    // Ideographs are about an em each (the Noto CJK fallback), far from half an em.
    const double cjk = m.advance("設定を開く", TextFont{14, 400, false});
    EXPECT_NEAR(cjk, 5 * 14, 5 * 14 * 0.1);
    // A line in the CJK fallback font is taller than one in the program's own face.
    EXPECT_GT(m.lineHeight("Accessibility", TextFont{14, 400, false}), 14);
    EXPECT_GT(m.lineHeight("アクセシビリティ", TextFont{14, 400, false}),
              m.lineHeight("Accessibility", TextFont{14, 400, false}));
    // A Japanese sentence breaks between its characters; each line fits and nothing is lost.
    const std::string sentence = "ウィンドウをドラッグして画面の端に合わせると、タイルに配置されます。";
    const auto lines = m.breakLines(sentence, TextFont{14, 400, false}, 200);
    ASSERT_GT(lines.size(), 1u);
    std::string whole;
    for (const auto& line : lines) {
        EXPECT_LE(m.advance(line, TextFont{14, 400, false}), 200) << line;
        EXPECT_NE(line.rfind("、", 0), 0u) << "a line starts with a comma: " << line;
        EXPECT_NE(line.rfind("。", 0), 0u) << "a line starts with a full stop: " << line;
        whole += line;
    }
    EXPECT_EQ(whole, sentence);
}

}  // namespace
}  // namespace qv::test
