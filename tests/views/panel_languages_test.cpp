// The settings panel in the languages whose texts run longest (German, French, Turkish, …) and widest
// (Japanese, Chinese, Korean): with each section open and scrolled through, every text the panel draws fits
// the box it is drawn in, set the way the Qt host sets it, so none is cut short with an ellipsis and none
// runs past the card.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/app_test_support.h"
#include "app/settings_panel.h"
#include "panel/popover_root.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/symbols.h"
#include "settings/localization.h"
#include "qt_test_support.h"

namespace qv::test {
namespace {

// The card sits inside the panel's frame with this margin for its shadow on the left and right.
constexpr double kCardMargin = 12;
// Half a point: less than any glyph, more than rounding between the layout and the painter.
constexpr double kTolerance = 0.5;

struct PanelWorld {
    apptest::AppWorld w;

    PanelWorld() {
        w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
        w.addWindow(Rect(100, 100, 800, 600), "A");
        w.startAndSettle();
        w.openSettingsPanel();
    }
    app::SettingsPanelController& controller() { return w.settingsPanel(); }
    panel::PanelView& view() { return controller().view(); }
    const sim::SimPanel& shown() {
        const sim::SimPanel* panel = w.shownPanel("popoverPanel");
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    void open(panel::PopoverSection section) {
        if (view().root().openSection() != section) view().root().toggleSection(section);
        w.loop.advance(1.0);
    }
    void scroll(panel::PopoverSection section, double offset) {
        view().scrollChamber(section, offset);
        w.loop.advance(0.2);
    }
};

const QPaintDevice& device() {
    static QImage image = [] {
        QImage i(4, 4, QImage::Format_ARGB32_Premultiplied);
        i.setDevicePixelRatio(2);
        return i;
    }();
    return image;
}

// Where a text's ink lies: its lines, as wide as the widest, placed in its box by its alignment and
// centred vertically, as the painter sets them.
Rect inkOf(const DrawCommand& c, const qt::FittedText& fitted) {
    const QFontMetricsF metrics(fitted.font, &device());
    double width = 0;
    for (const QString& line : fitted.lines) width = std::max(width, metrics.horizontalAdvance(line));
    const Rect box = c.rect.standardized();
    const double height = fitted.lines.size() == 1 ? std::min(box.height(), metrics.height())
                                                   : fitted.lineSpacing * static_cast<double>(fitted.lines.size());
    const double x = c.alignment == DrawCommand::Alignment::leading  ? box.minX()
                     : c.alignment == DrawCommand::Alignment::center ? box.midX() - width / 2
                                                                     : box.maxX() - width;
    return Rect(x, box.midY() - height / 2, width, height);
}

bool overlaps(const Rect& a, const Rect& b) {
    return std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()) > kTolerance &&
           std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()) > kTolerance;
}

// The texts of a display list that the painter cuts short, that reach past the card or that run into one
// another, one line each.
std::vector<std::string> cutTexts(const DisplayList& list, double panelWidth) {
    std::vector<std::string> out;
    std::vector<std::pair<std::string, Rect>> inks;
    for (const DrawCommand& c : list) {
        if (c.kind != DrawCommand::Kind::text || c.text.empty()) continue;
        const qt::FittedText fitted = qt::fitText(&device(), c);
        const Rect box = c.rect.standardized();
        std::ostringstream line;
        if (fitted.cut) {
            const QFontMetricsF metrics(qt::textFont(&device(), c.fontSize, c.fontWeight), &device());
            line << "\"" << c.text << "\" needs " << metrics.horizontalAdvance(QString::fromStdString(c.text))
                 << " pt on one line, is cut in a box " << box.width() << " × " << box.height() << " pt (up to "
                 << c.maxLines << " lines, shrinking to " << c.minimumScale << ")";
        } else if (box.maxX() > panelWidth - kCardMargin + kTolerance || box.minX() < kCardMargin - kTolerance) {
            line << "\"" << c.text << "\" lies at " << describe(box) << ", beyond the card";
        }
        const Rect ink = inkOf(c, fitted);
        for (const auto& [other, otherInk] : inks)
            if (overlaps(ink, otherInk)) line << "\"" << c.text << "\" runs into \"" << other << "\"";
        inks.emplace_back(c.text, ink);
        if (!line.str().empty()) out.push_back(line.str());
    }
    return out;
}

size_t textCount(const DisplayList& list) {
    size_t n = 0;
    for (const DrawCommand& c : list) n += c.kind == DrawCommand::Kind::text && !c.text.empty() ? 1 : 0;
    return n;
}

void save(const QImage& image, const std::string& name) {
    const std::filesystem::path& folder = pictureFolder();
    EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG"));
}

QImage paint(const sim::SimPanel& panel) {
    QImage image(static_cast<int>(panel.frame().width() * 2), static_cast<int>(panel.frame().height() * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(120, 130, 150));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    qt::paintDisplayList(painter, panel.content());
    return image;
}

class PanelLanguages : public ::testing::TestWithParam<AppLanguage> {};

TEST_P(PanelLanguages, NoTextIsCutOffWithAnySectionOpenAndScrolledThrough) {
    qtApp();
    const AppLanguage language = GetParam();
    PanelWorld p;
    p.w.program->localization().setLanguage(language);
    p.w.loop.advance(0.1);
    // The panel shows the language: no row keeps its English title.
    ASSERT_FALSE(p.view().elements().empty());
    bool english = false;
    for (const auto& e : p.view().elements()) english = english || e.name == "Snapping & Tiling";
    EXPECT_EQ(english, language == AppLanguage::en) << rawValue(language);

    for (const auto& info : panel::allPopoverSections()) {
        SCOPED_TRACE(std::string(rawValue(language)) + " " + info.rawValue);
        p.open(info.section);
        ASSERT_EQ(p.view().root().openSection(), info.section);
        EXPECT_EQ(p.shown().frame().width(), 308);
        EXPECT_GT(textCount(p.shown().content()), 8u) << "the section drew its rows";
        save(paint(p.shown()), std::string("panel-") + rawValue(language) + "-" + info.rawValue + ".png");
        std::set<std::string> cut;
        const auto measure = [&] {
            // A chamber leaves the rows scrolled out of sight out of its drawing; scrolling through it in
            // steps shorter than the chamber shows every row whole at least once.
            for (double offset = 0;; offset += 120) {
                p.scroll(info.section, offset);
                for (const auto& line : cutTexts(p.shown().content(), p.shown().frame().width())) cut.insert(line);
                if (p.view().chamberScrollOffset(info.section) < offset) break;
            }
            p.scroll(info.section, 0);
        };
        measure();
        // Then every group the section folds away: each closed disclosure inside it opened in turn (opening
        // one may close another, so each is measured in its own state).
        std::set<std::string> opened;
        for (;;) {
            const auto elements = p.view().elements();
            const auto closed = std::find_if(elements.begin(), elements.end(), [&](const AccessibleNode& e) {
                return e.parent >= 0 && e.role == "button" && e.checked == false && e.press && !opened.contains(e.name);
            });
            if (closed == elements.end()) break;
            opened.insert(closed->name);
            closed->press();
            p.w.loop.advance(0.6);
            measure();
        }
        for (const auto& line : cut) ADD_FAILURE() << line;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTable, PanelLanguages,
                         ::testing::Values(AppLanguage::en, AppLanguage::de, AppLanguage::fr, AppLanguage::es,
                                           AppLanguage::it, AppLanguage::ptBR, AppLanguage::zhHans, AppLanguage::ja,
                                           AppLanguage::ko, AppLanguage::tr),
                         [](const auto& info) {
                             std::string name = rawValue(info.param);
                             std::erase(name, '-');
                             return name;
                         });

DrawCommand text(const std::string& s, Rect box) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::text;
    c.text = s;
    c.fontSize = 13;
    c.rect = box;
    return c;
}

// The check itself: a text too long for its box is caught, as is one drawn past the card; a text that
// may wrap or shrink counts as cut only when it still does not fit.
TEST(PanelLanguagesCheck, FindsTextsTooLongForTheirBoxOrBeyondTheCard) {
    qtApp();
    const std::string longText = "Fensterabstände zwischen benachbarten Fenstern und am Bildschirmrand";
    const DrawCommand fits = text("Gaps", Rect(40, 10, 200, 18));
    const DrawCommand tooLong = text(longText, Rect(40, 10, 200, 18));
    const DrawCommand outside = text("Gaps", Rect(250, 10, 80, 18));
    EXPECT_TRUE(cutTexts({fits}, 308).empty());
    EXPECT_EQ(cutTexts({fits, tooLong}, 308).size(), 1u);
    EXPECT_EQ(cutTexts({outside}, 308).size(), 1u);
    // A title and a value on one row: apart they pass, the value's ink over the title's does not.
    DrawCommand title = text("Doppelklick rechts", Rect(40, 10, 200, 18));
    DrawCommand value = text("Maximieren", Rect(140, 10, 130, 18));
    value.alignment = DrawCommand::Alignment::trailing;
    EXPECT_TRUE(cutTexts({title, value}, 308).empty());
    value.alignment = DrawCommand::Alignment::leading;
    EXPECT_EQ(cutTexts({title, value}, 308).size(), 1u);

    // Two lines allowed, and a box tall enough for them: the text wraps and is whole.
    DrawCommand twoLines = text("Fensterabstände zwischen benachbarten Fenstern", Rect(40, 10, 200, 40));
    twoLines.maxLines = 2;
    EXPECT_TRUE(cutTexts({twoLines}, 308).empty());
    // The same in a box one line high is cut, however many lines it may take.
    DrawCommand flat = twoLines;
    flat.rect = Rect(40, 10, 240, 18);
    EXPECT_EQ(cutTexts({flat}, 308).size(), 1u);
    // Allowed to shrink to three quarters: a text a tenth too wide fits, one half again too wide does not.
    const double width = QFontMetricsF(qt::textFont(&device(), 13), &device()).horizontalAdvance("Gaps between windows");
    DrawCommand shrinks = text("Gaps between windows", Rect(40, 10, width / 1.1, 18));
    shrinks.minimumScale = 0.75;
    EXPECT_TRUE(cutTexts({shrinks}, 308).empty());
    shrinks.rect = Rect(40, 10, width / 1.5, 18);
    EXPECT_EQ(cutTexts({shrinks}, 308).size(), 1u);
}

// What the painter draws is what the check reads: a cut text ends in an ellipsis, a wrapped one keeps every
// character over its lines, a shrunk one is set smaller.
TEST(PanelLanguagesCheck, FittedTextIsWhatThePainterSets) {
    qtApp();
    const std::string words = "Bei Überlappung automatisch gruppieren";
    DrawCommand cut = text(words, Rect(0, 0, 80, 18));
    const qt::FittedText elided = qt::fitText(&device(), cut);
    EXPECT_TRUE(elided.cut);
    ASSERT_EQ(elided.lines.size(), 1);
    EXPECT_TRUE(elided.lines.front().endsWith(QChar(0x2026))) << elided.lines.front().toStdString();

    DrawCommand wraps = cut;
    wraps.rect = Rect(0, 0, 150, 40);
    wraps.maxLines = 3;
    const qt::FittedText wrapped = qt::fitText(&device(), wraps);
    EXPECT_FALSE(wrapped.cut);
    EXPECT_GE(wrapped.lines.size(), 2);
    EXPECT_EQ(wrapped.lines.join(' ').toStdString(), words);
    EXPECT_LE(wrapped.lineSpacing * wrapped.lines.size(), 40 + kTolerance);

    // Japanese has no spaces: it breaks between characters.
    DrawCommand japanese = text("重なったときに自動でタブにまとめる", Rect(0, 0, 120, 40));
    japanese.maxLines = 2;
    const qt::FittedText ja = qt::fitText(&device(), japanese);
    EXPECT_FALSE(ja.cut);
    EXPECT_EQ(ja.lines.size(), 2);
    EXPECT_EQ(ja.lines.join(QString()).toStdString(), japanese.text);

    DrawCommand shrinks = cut;
    shrinks.rect = Rect(0, 0, QFontMetricsF(qt::textFont(&device(), 13), &device()).horizontalAdvance(
                                  QString::fromStdString(words)) * 0.9, 18);
    shrinks.minimumScale = 0.75;
    const qt::FittedText smaller = qt::fitText(&device(), shrinks);
    EXPECT_FALSE(smaller.cut);
    EXPECT_LT(smaller.font.pointSizeF(), qt::textFont(&device(), 13).pointSizeF());
    EXPECT_GE(smaller.font.pointSizeF(), qt::textFont(&device(), 13 * 0.75).pointSizeF());
}

}  // namespace
}  // namespace qv::test
