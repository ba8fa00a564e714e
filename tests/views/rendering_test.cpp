#include <gtest/gtest.h>

#include <QPainter>
#include <QRawFont>
#include <QWidget>

#include <filesystem>

#include "desktop_fixture.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/smooth_scale.h"
#include "platform/qt/symbols.h"
#include "qt_test_support.h"

namespace qv::test {
namespace {

QImage paint(const DisplayList& list, QSize size = {100, 60}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    qt::paintDisplayList(p, list);
    return image;
}

int inkedPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

TEST(Symbols, EveryMappedSymbolHasAGlyphInTheIconFont) {
    qtApp();
    QRawFont raw = QRawFont::fromFont(qt::iconFont(nullptr, 16));
    ASSERT_TRUE(raw.isValid());
    ASSERT_EQ(raw.familyName(), qt::iconFontFamily());
    for (const auto& [name, codepoint] : qt::symbolTable())
        EXPECT_TRUE(raw.supportsCharacter(static_cast<uint>(codepoint))) << name;
    for (const char* name : {"macwindow", "xmark", "checkmark", "chevron.down", "rectangle.split.2x1"})
        EXPECT_TRUE(qt::symbolCodepoint(name).has_value()) << name;
}

TEST(Symbols, KnownSymbolsDrawAGlyphAndUnknownOnesABox) {
    qtApp();
    DrawCommand known;
    known.kind = DrawCommand::Kind::symbol;
    known.rect = Rect(10, 10, 40, 40);
    known.text = "xmark";
    known.fontSize = 30;
    known.color = Color{0xFF000000};
    DrawCommand unknown = known;
    unknown.text = "no.such.symbol";
    const QImage glyph = paint({known});
    const QImage box = paint({unknown});
    EXPECT_GT(inkedPixels(glyph, QRect(10, 10, 40, 40)), 30);
    // The box is hollow: its outline is inked, its middle is not.
    EXPECT_GT(inkedPixels(box, QRect(10, 10, 40, 40)), 30);
    EXPECT_EQ(qAlpha(box.pixel(30, 30)), 0);
    EXPECT_NE(glyph, box);
}

TEST(Symbols, TilePositionsAreDrawnAsAWindowWithTheirPartFilled) {
    qtApp();
    struct Case {
        const char* name;
        QPoint filled, empty;  // inside the drawing's window outline
    };
    // The outline spans about 36 × 27 pt centred on (30, 30).
    for (const Case& c : {Case{"rectangle.lefthalf.filled", {20, 30}, {40, 30}},
                          Case{"rectangle.trailingthird.inset.filled", {40, 30}, {24, 30}},
                          Case{"rectangle.inset.bottomright.filled", {40, 36}, {20, 24}}}) {
        ASSERT_TRUE(qt::regionSymbolPart(c.name).has_value()) << c.name;
        DrawCommand d;
        d.kind = DrawCommand::Kind::symbol;
        d.rect = Rect(10, 10, 40, 40);
        d.text = c.name;
        d.fontSize = 40;
        d.color = Color{0xFF000000};
        const QImage image = paint({d});
        EXPECT_GT(qAlpha(image.pixel(c.filled)), 200) << c.name;
        EXPECT_EQ(qAlpha(image.pixel(c.empty)), 0) << c.name;
    }
    EXPECT_FALSE(qt::regionSymbolPart("rectangle.split.2x1").has_value()) << "a glyph of the font";
    EXPECT_FALSE(qt::regionSymbolPart("no.such.symbol").has_value());
}

TEST(DisplayListPainter, GradientsOnlyWhenASecondColourIsSet) {
    struct Case {
        uint32_t color, second;
        bool gradient;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0xFF000000, false},  // the default second colour
        {0xFFFFFFFF, 0xFFFFFFFF, false},
        {0xFFFFFFFF, 0xFF102030, true},
        {0x80FF0000, 0x00FF0000, true},
    };
    for (const Case& c : cases) {
        DrawCommand cmd;
        cmd.color = Color{c.color};
        cmd.secondColor = Color{c.second};
        EXPECT_EQ(qt::hasGradient(cmd), c.gradient) << std::hex << c.color << " " << c.second;
    }
}

TEST(DisplayListPainter, FillsStrokesAndLinesLandWhereTheListSays) {
    qtApp();
    DrawCommand fill;
    fill.kind = DrawCommand::Kind::fillRoundedRect;
    fill.rect = Rect(10, 10, 30, 20);
    fill.color = Color{0xFF00FF00};
    fill.secondColor = fill.color;
    DrawCommand stroke;
    stroke.kind = DrawCommand::Kind::strokeRoundedRect;
    stroke.rect = Rect(50, 10, 40, 40);
    stroke.lineWidth = 4;
    stroke.color = Color{0xFF0000FF};
    stroke.secondColor = stroke.color;
    DrawCommand line;
    line.kind = DrawCommand::Kind::line;
    line.rect = Rect(0, 55, 100, 0);  // a horizontal line: start plus delta
    line.lineWidth = 2;
    line.color = Color{0xFFFF0000};
    line.secondColor = line.color;
    const QImage image = paint({fill, stroke, line});
    EXPECT_EQ(image.pixelColor(25, 20), QColor(0, 255, 0));
    EXPECT_EQ(qAlpha(image.pixel(45, 20)), 0);
    EXPECT_EQ(image.pixelColor(51, 30), QColor(0, 0, 255)) << "the stroke lies inside the rectangle";
    EXPECT_EQ(qAlpha(image.pixel(70, 30)), 0);
    EXPECT_EQ(image.pixelColor(50, 55), QColor(255, 0, 0));
}

// A dashed stroke is drawn in the pattern its command gives, in points at any scale: along its top edge,
// runs of drawn and empty pixels as long as the dash and the gap, starting with a dash, with flat ends that
// take nothing from the gaps. Two patterns and two line widths, at one and four pixels a point.
TEST(DisplayListPainter, ADashedStrokeKeepsItsPatternInPoints) {
    qtApp();
    struct Case {
        double on, off, lineWidth, scale;
    };
    for (const Case k : {Case{2, 2, 0.75, 4}, Case{2, 2, 1, 1}, Case{6, 4, 1, 2}, Case{3, 1, 2, 4}}) {
        SCOPED_TRACE(::testing::Message()
                     << k.on << "/" << k.off << " at " << k.lineWidth << " wide, " << k.scale << "x");
        DrawCommand dashes;
        dashes.kind = DrawCommand::Kind::strokeRoundedRect;
        dashes.rect = Rect(0, 0, 60, 10);
        dashes.lineWidth = k.lineWidth;
        dashes.dashed = true;
        dashes.dash = {k.on, k.off};
        dashes.color = Color{0xFF000000};
        dashes.secondColor = dashes.color;
        QImage image(QSize(64, 12) * k.scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(k.scale, k.scale);
            qt::paintDisplayList(p, {dashes});
        }
        // Along the middle of the top edge's line, past the corner, a pixel is drawn or not.
        const int y = static_cast<int>(k.lineWidth * k.scale / 2);
        std::vector<std::pair<bool, int>> runs;
        for (int x = static_cast<int>(k.lineWidth * k.scale); x < static_cast<int>(56 * k.scale); ++x) {
            const bool drawn = qAlpha(image.pixel(x, y)) >= 128;
            if (runs.empty() || runs.back().first != drawn) runs.emplace_back(drawn, 0);
            ++runs.back().second;
        }
        ASSERT_GE(runs.size(), 6u);
        EXPECT_TRUE(runs.front().first) << "the dashes start at the corner with a dash";
        // The first and last runs are cut by where the scan starts and ends.
        for (size_t i = 1; i + 1 < runs.size(); ++i)
            EXPECT_NEAR(runs[i].second, (runs[i].first ? k.on : k.off) * k.scale, 1.0) << "run " << i;
    }
    DrawCommand solid;
    solid.kind = DrawCommand::Kind::strokeRoundedRect;
    solid.rect = Rect(0, 0, 60, 10);
    solid.dashed = true;
    solid.dash = {2, 0};
    solid.color = Color{0xFF000000};
    solid.secondColor = solid.color;
    EXPECT_FALSE(solid.isDashed());
    const QImage line = paint({solid});
    for (int x = 2; x < 58; ++x) EXPECT_EQ(qAlpha(line.pixel(x, 0)), 255) << "solid without a gap, at " << x;
}

TEST(DisplayListPainter, TextIsClippedToItsBoxByEliding) {
    qtApp();
    DrawCommand text;
    text.kind = DrawCommand::Kind::text;
    text.rect = Rect(0, 0, 60, 20);
    text.text = "A long title that does not fit in sixty points";
    text.color = Color{0xFF000000};
    const QImage image = paint({text}, {200, 20});
    EXPECT_GT(inkedPixels(image, QRect(0, 0, 60, 20)), 20);
    EXPECT_EQ(inkedPixels(image, QRect(62, 0, 138, 20)), 0);
}

TEST(DisplayListPainter, LargeFillsAndStrokesFromCachedPartsMatchAPathDrawnDirectly) {
    qtApp();
    using K = DrawCommand::Kind;
    struct Case {
        K kind;
        Rect rect;
        double radius, lineWidth;
        uint32_t argb;
        double ratio, zoom;  // the device's pixels per point, and the painter's own scale
        bool onGrey;         // over an opaque background rather than a clear one
    };
    const Case cases[] = {
        {K::fillRoundedRect, Rect(12, 8, 284, 346), 20, 1, 0xF7F6F6F7, 2, 1, false},    // a panel's card
        {K::fillRoundedRect, Rect(16, 22.8, 276, 143), 16, 1, 0x80336699, 2, 1, true},  // a growing group
        {K::strokeRoundedRect, Rect(16, 22.8, 276, 143.3), 16, 0.8, 0xC0FF2040, 2, 1, true},
        {K::strokeRoundedRect, Rect(10.3, 7.7, 120.4, 90.1), 12, 2, 0xFF204080, 1.5, 1, false},
        {K::fillRoundedRect, Rect(59.8, 20, 0.5, 140), 0, 1, 0x60FFFFFF, 2, 1, true},       // a hairline
        {K::fillRoundedRect, Rect(22.25, 30, 20, 20), 10, 1, 0xFF4A8CFF, 2, 1, true},       // a dot: kept whole
        {K::strokeRoundedRect, Rect(30, 40, 200, 150), 0, 3, 0xFF000000, 1, 1, false},      // bevelled corners
        {K::fillRoundedRect, Rect(40.4, 33.3, 300, 220), 14, 1, 0xE0202020, 1, 0.6, true},  // a zoomed view
        {K::strokeRoundedRect, Rect(40.4, 33.3, 300, 220), 14, 1, 0xE0A0A0A0, 1, 0.6, false},
    };
    for (const Case& c : cases) {
        DrawCommand command;
        command.kind = c.kind;
        command.rect = c.rect;
        command.radius = c.radius;
        command.lineWidth = c.lineWidth;
        command.color = Color{c.argb};
        command.secondColor = command.color;
        const double scale = c.ratio * c.zoom;
        const QSize size(static_cast<int>(std::ceil((c.rect.maxX() + 10) * scale)),
                         static_cast<int>(std::ceil((c.rect.maxY() + 10) * scale)));
        auto render = [&](bool direct) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(c.onGrey ? QColor(128, 128, 128) : QColor(Qt::transparent));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.zoom, c.zoom);
            if (direct) qt::paintRoundedRect(p, command);
            else qt::paintDisplayList(p, {command});
            return image;
        };
        render(false);
        const QImage cached = render(false), reference = render(true);
        int worst = 0, inked = 0;
        const QRgb background = c.onGrey ? qRgb(128, 128, 128) : 0;
        for (int y = 0; y < size.height(); ++y) {
            // Premultiplied, as painted: a faint pixel's colour is not magnified.
            const auto* a = reinterpret_cast<const QRgb*>(cached.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF)));
                inked += b[x] != background;
            }
        }
        // The same pixels, but for a blend's rounding and where a curve's segments fall a little apart.
        EXPECT_LE(worst, 4) << c.rect.origin.x << "," << c.rect.origin.y << " " << c.rect.width() << "x"
                            << c.rect.height() << " at " << scale;
        EXPECT_GT(inked, 0);
    }
}

// A view that is a child of its window paints into the window's backing store at its own place there: the
// shapes drawn from cached parts and the texts drawn in bands must land where the view's direct drawing does.
TEST(DisplayListPainter, ShapesAndBandedTextsOfAChildWidgetLandInTheChild) {
    qtApp();
    using K = DrawCommand::Kind;
    DisplayList list;
    auto shape = [&](K kind, Rect rect, double radius, double lineWidth, uint32_t argb) {
        DrawCommand c;
        c.kind = kind;
        c.rect = rect;
        c.radius = radius;
        c.lineWidth = lineWidth;
        c.color = Color{argb};
        c.secondColor = c.color;
        list.push_back(c);
    };
    shape(K::fillRoundedRect, Rect(6, 4, 220, 120), 16, 1, 0xFF3366CC);
    shape(K::strokeRoundedRect, Rect(12, 10, 180, 90), 12, 2, 0xFFE04020);
    DrawCommand text;
    text.kind = K::text;
    text.rect = Rect(20, 40, 200, 40);
    text.text = "Gaps";
    text.fontSize = 30;
    text.color = Color{0x80FFFFFF};  // translucent and tall: drawn in bands
    list.push_back(text);

    class Child final : public QWidget {
    public:
        Child(QWidget* parent, const DisplayList& list) : QWidget(parent), list_(list) {}

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            qt::paintDisplayList(p, list_);
        }

    private:
        const DisplayList& list_;
    };
    const QPoint place(17, 43);
    QWidget window;
    window.resize(260, 200);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(128, 128, 128)));
    Child child(&window, list);
    child.setGeometry(QRect(place, QSize(232, 130)));
    const QImage cached = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The same list painted straight into an image, moved to the child's place by the painter.
    QImage reference(cached.size(), QImage::Format_ARGB32_Premultiplied);
    reference.fill(QColor(128, 128, 128));
    {
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(QRect(place, QSize(232, 130)));
        p.translate(place);
        qt::paintDisplayList(p, list);
    }
    EXPECT_LE(worstChannelDifference(cached, reference), 4);
    // The card's blue fills the child's corner area and nothing above the child.
    EXPECT_EQ(cached.pixel(place + QPoint(100, 110)), qRgb(0x33, 0x66, 0xCC));
    EXPECT_EQ(cached.pixel(place + QPoint(100, -5)), qRgb(128, 128, 128));
}

TEST(DisplayListPainter, AShadowFromItsCachedPartsMatchesItsRingsAtAnySizeAndScale) {
    struct Case {
        Rect shape;
        double radius, blur;
        double scale;
        int tolerance;  // of 255; a part out of place by one point differs by about 17
    };
    const Case cases[] = {
        {Rect(20, 20, 300, 200), 10, 8, 1, 6},           // a panel
        {Rect(20, 20, 300, 200), 10, 8, 2, 6},           // on a 2x display
        {Rect(20.5, 19.25, 91.5, 47), 16, 12, 1.5, 12},  // fractional: the parts fall between pixels
        {Rect(20, 20, 60, 40), 0, 2, 1, 6},              // square corners, the smallest blur
        {Rect(20, 20, 26, 70), 12, 8, 1, 0},             // narrower than its corners: drawn ring by ring
    };
    for (const Case& c : cases) {
        DrawCommand shadow;
        shadow.kind = DrawCommand::Kind::shadow;
        shadow.rect = c.shape;
        shadow.radius = c.radius;
        shadow.lineWidth = c.blur;
        shadow.color = Color{0xFF000000};
        const QSize size(static_cast<int>(std::ceil((c.shape.maxX() + 30) * c.scale)),
                         static_cast<int>(std::ceil((c.shape.maxY() + 30) * c.scale)));
        auto render = [&](bool rings) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.scale, c.scale);
            if (rings) qt::paintShadowRings(p, shadow);
            else qt::paintDisplayList(p, {shadow});
            return image;
        };
        // Twice: the second paint comes from the cached parts.
        render(false);
        const QImage cached = render(false), reference = render(true);
        int worst = 0, inked = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                worst = std::max(worst, std::abs(qAlpha(cached.pixel(x, y)) - qAlpha(reference.pixel(x, y))));
                inked += qAlpha(cached.pixel(x, y)) > 0;
            }
        EXPECT_LE(worst, c.tolerance) << c.shape.width() << "x" << c.shape.height() << " at " << c.scale;
        EXPECT_GT(inked, 0);
    }
}

TEST(DisplayListPainter, ATranslucentTextDrawnInBandsMatchesTheTextDrawnWhole) {
    qtApp();
    qt::ensureFontsLoaded();
    struct Case {
        const char* text;
        double fontSize;
        uint32_t argb;
        double opacity, ratio;
    };
    // Tall letters and deep descenders, which reach past a line's box; the sizes a toast draws at.
    const Case cases[] = {
        {"Ängstliche Qualle, gejagt", 13, 0xEBFFFFFF, 1, 2},
        {"Ängstliche Qualle, gejagt", 11, 0xFFFFFFFF, 0.35, 2},
        {"Ängstliche Qualle, gejagt", 13, 0x9EFFFFFF, 0.5, 3},
        {"Ängstliche Qualle, gejagt", 13, 0x9EFFFFFF, 0.5, 1},
    };
    for (const Case& c : cases) {
        DrawCommand text;
        text.kind = DrawCommand::Kind::text;
        text.rect = Rect(10, 10, 240, 16);
        text.text = c.text;
        text.fontSize = c.fontSize;
        text.fontWeight = 600;
        text.color = Color{c.argb};
        auto render = [&](bool whole) {
            QImage image(int(270 * c.ratio), int(40 * c.ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(40, 40, 46));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setOpacity(c.opacity);
            if (whole) {
                const qt::FittedText fitted = qt::fitText(p.device(), text);
                p.setFont(fitted.font);
                p.setPen(QColor::fromRgba(c.argb));
                p.drawText(QRectF(10, 10, 240, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           fitted.lines.front());
            } else {
                qt::paintDisplayList(p, {text});
            }
            return image;
        };
        const QImage banded = render(false), whole = render(true);
        EXPECT_EQ(banded, whole) << c.fontSize << " pt at " << c.ratio << "x, opacity " << c.opacity;
        EXPECT_NE(whole, [&] {
            QImage bare(whole.size(), whole.format());
            bare.setDevicePixelRatio(c.ratio);
            bare.fill(QColor(40, 40, 46));
            return bare;
        }()) << "the text is drawn";
    }
}

// A picture whose every pixel differs from its neighbours in every channel, so that a tap taken from the
// wrong pixel, row or edge shows; half of it translucent, premultiplied.
QImage scaleSample(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = x < w / 2 ? 255 : 128;
            image.setPixel(
                x, y, qPremultiply(qRgba((x * 37 + y * 11) & 0xFF, (x * 5 + y * 53) & 0xFF, (x * y + 90) & 0xFF, a)));
        }
    return image;
}

TEST(SmoothScale, MatchesThePictureStretchedSmoothlyByQtAtEverySize) {
    qtApp();
    const auto picture = scaleSample;
    struct Case {
        QSize from, to;
    };
    // Enlarged as the tour's clips are at one and two device pixels a point, reduced, kept, stretched one
    // way only, and from a single pixel or row.
    const Case cases[] = {{{480, 300}, {704, 440}}, {{480, 300}, {1408, 880}}, {{480, 300}, {300, 187}},
                          {{61, 37}, {61, 37}},     {{61, 37}, {200, 37}},     {{61, 37}, {61, 120}},
                          {{1, 1}, {9, 5}},         {{13, 1}, {40, 6}}};
    for (const Case& c : cases) {
        const QImage from = picture(c.from.width(), c.from.height());
        QImage qt(c.to, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&qt);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(0, 0), QSizeF(c.to)), from);
        }
        QImage ours(c.to, QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::red);
        qt::scaleSmoothly(from, ours);
        // Qt blends down the rows first and then across, this the other way round: a level or two apart
        // where both round.
        const int worst = test::worstChannelDifference(qt, ours);
        if (c.from == c.to) EXPECT_EQ(worst, 0) << "kept at its size, the picture is copied";
        else
            EXPECT_LE(worst, 4) << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x"
                                << c.to.height();
    }
}

// A band of the stretch at an opacity, as a picture drawn a band at a time and only where it is seen: the
// same pixels as Qt's smooth stretch of the whole drawn at that opacity over nothing, cut to the band.
TEST(SmoothScale, ABandAtAnOpacityMatchesThatPartOfQtsStretchAtTheOpacity) {
    qtApp();
    struct Case {
        QSize from, to;
        QRect part;
        int opacity;  // of 256
    };
    // Enlarged as a blurred layer is, and reduced; a band inside, one at each edge, a single pixel; whole,
    // a third, nearly nothing and nothing.
    const Case cases[] = {{{157, 98}, {1408, 880}, QRect(300, 100, 400, 32), 256},
                          {{157, 98}, {1408, 880}, QRect(300, 100, 400, 32), 85},
                          {{157, 98}, {1408, 880}, QRect(0, 0, 1408, 32), 200},
                          {{157, 98}, {1408, 880}, QRect(1000, 860, 408, 20), 128},
                          {{480, 300}, {704, 440}, QRect(703, 439, 1, 1), 128},
                          {{480, 300}, {300, 187}, QRect(10, 50, 290, 32), 3},
                          {{61, 37}, {200, 120}, QRect(0, 0, 200, 120), 0}};
    for (const Case& c : cases) {
        const QImage from = scaleSample(c.from.width(), c.from.height());
        QImage qt(c.to, QImage::Format_ARGB32_Premultiplied);
        qt.fill(Qt::transparent);
        {
            QPainter p(&qt);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setOpacity(c.opacity / 256.0);
            p.drawImage(QRectF(QPointF(0, 0), QSizeF(c.to)), from);
        }
        QImage band(c.part.size(), QImage::Format_ARGB32_Premultiplied);
        band.fill(Qt::red);
        qt::scaleSmoothly(from, c.to, c.part.topLeft(), band, c.opacity);
        const QImage expected = qt.copy(c.part);
        // A level or two where both round the stretch (see above), one more where both round the opacity.
        EXPECT_LE(test::worstChannelDifference(expected, band), 5)
            << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x" << c.to.height() << " at "
            << c.part.x() << "," << c.part.y() << ", opacity " << c.opacity;
        if (c.opacity == 0) {
            EXPECT_EQ(band, expected) << "at no opacity the band is clear";
        }
    }
}

// Brought down, each pixel the average of those under it: as Qt's smooth transformation brings a picture
// down, at the sizes of a blur's coarse copies, a little smaller, one way only, and kept at its size.
TEST(SmoothScale, APictureBroughtDownMatchesQtsSmoothReduction) {
    qtApp();
    struct Case {
        QSize from, to;
    };
    const Case cases[] = {{{480, 300}, {222, 138}}, {{480, 300}, {157, 98}}, {{480, 300}, {479, 299}},
                          {{1328, 116}, {398, 34}}, {{61, 37}, {61, 12}},    {{61, 37}, {7, 37}},
                          {{61, 37}, {61, 37}},     {{61, 37}, {1, 1}}};
    for (const Case& c : cases) {
        const QImage from = scaleSample(c.from.width(), c.from.height());
        const QImage qt = from.scaled(c.to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage ours(c.to, QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::red);
        qt::averageDown(from, ours);
        if (c.from == c.to) {
            EXPECT_EQ(ours, from) << "kept at its size, the picture is copied";
        } else {
            // Qt weighs the pixels in coarser steps: a level or two.
            EXPECT_LE(test::worstChannelDifference(qt, ours), 2)
                << c.from.width() << "x" << c.from.height() << " to " << c.to.width() << "x" << c.to.height();
        }
    }
}

TEST(StatusIcons, TheFourStatesLookDifferent) {
    qtApp();
    std::vector<QImage> images;
    for (StatusIcon icon : {StatusIcon::enabled, StatusIcon::disabled, StatusIcon::moving, StatusIcon::resizing}) {
        QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        qt::paintStatusIcon(p, QRectF(0, 0, 36, 36), icon, Qt::black);
        p.end();
        EXPECT_GT(inkedPixels(image, image.rect()), 40);
        for (const QImage& other : images) EXPECT_NE(image, other);
        images.push_back(image);
    }
}

TEST(StatusIcons, ADisabledProgramShowsTheSameImageAtSeventyPercent) {
    qtApp();
    auto render = [](StatusIcon icon) {
        QImage image(36, 36, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        qt::paintStatusIcon(p, QRectF(0, 0, 36, 36), icon, Qt::black);
        return image;
    };
    const QImage enabled = render(StatusIcon::enabled);
    const QImage disabled = render(StatusIcon::disabled);
    int inked = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x) {
            const int a = qAlpha(enabled.pixel(x, y));
            const int b = qAlpha(disabled.pixel(x, y));
            if (a > 0) ++inked;
            ASSERT_NEAR(b, a * 0.7, 1.5) << x << "," << y << ": the disabled icon is not the same image dimmed";
        }
    EXPECT_GT(inked, 40);
}

using DesktopRendering = DesktopFixture;

TEST_F(DesktopRendering, WritesALookAtTheDesktopWithAPanelAndTheStatusItem) {
    StatusItem& item = statusBar->makeStatusItem();
    item.setIcon(StatusIcon::moving);
    PanelStyle style;
    auto panel = panels->makePanel(style);
    panel->setFrame(Rect(760, 560, 360, 64));
    DrawCommand background;
    background.kind = DrawCommand::Kind::fillRoundedRect;
    background.rect = Rect(0, 0, 360, 64);
    background.radius = 14;
    background.color = Color{0xE6202428};
    background.secondColor = background.color;
    DrawCommand icon;
    icon.kind = DrawCommand::Kind::symbol;
    icon.rect = Rect(12, 12, 40, 40);
    icon.text = "rectangle.split.2x1";
    icon.fontSize = 28;
    icon.color = Color{0xFFFFFFFF};
    DrawCommand label;
    label.kind = DrawCommand::Kind::text;
    label.rect = Rect(60, 12, 290, 40);
    label.text = "Left Half";
    label.fontSize = 20;
    label.fontWeight = 600;
    label.color = Color{0xFFFFFFFF};
    panel->setContent({background, icon, label});
    panel->orderFront();

    const QImage image = window->render();
    const auto path = pictureFolder() / "views_desktop.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));

    // The status item's ink is darker than the menu bar around it.
    const Rect button = window->viewport().screenToAXRect(item.buttonScreenFrame());
    const QRect buttonRect = window->viewport().axRectToWidget(button).toAlignedRect();
    int darkest = 255;
    for (int y = buttonRect.top(); y <= buttonRect.bottom(); ++y)
        for (int x = buttonRect.left(); x <= buttonRect.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    EXPECT_LT(darkest, 120);
    EXPECT_GT(qGray(image.pixel(at(button.minX() - 40, 12).toPoint())), 180) << "the menu bar is light";
}

}  // namespace
}  // namespace qv::test
