#include "platform/qt/qt_text_metrics.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <vector>

#include "platform/qt/symbols.h"

namespace qv::qt {

namespace {

class QtTextMeasurer final : public TextMeasurer {
public:
    QtTextMeasurer() { ensureFontsLoaded(); }

    double advance(std::string_view text, const TextFont& font) override {
        return QFontMetricsF(qfont(font), &device_)
            .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    // The line as the painter sets it: its tallest font (a fallback one included) and the leading.
    double lineHeight(std::string_view text, const TextFont& f) override {
        const QFont font = qfont(f);
        const QFontMetricsF metrics(font, &device_);
        QTextLayout layout(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), font, &device_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        double height = metrics.lineSpacing();
        if (line.isValid()) {
            line.setLineWidth(1e6);
            height = std::max(height, line.ascent() + line.descent() + metrics.leading());
        }
        layout.endLayout();
        return height;
    }

    double caretOffset(std::string_view text, size_t position, const TextFont& f) override {
        const QTextLine line =
            oneLineLayout(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), qfont(f), &device_)
                .lineAt(0);
        return line.isValid() ? line.cursorToX(utf16Index(text, position)) : 0.0;
    }
    size_t positionAt(std::string_view text, double x, const TextFont& f) override {
        const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        const QTextLine line = oneLineLayout(s, qfont(f), &device_).lineAt(0);
        return line.isValid() ? utf8Offset(s, line.xToCursor(x, QTextLine::CursorBetweenCharacters)) : 0;
    }

private:
    QFont qfont(const TextFont& f) const {
        QFont font = textFont(&device_, f.size, f.weight);
        font.setItalic(f.italic);
        return font;
    }
    // An image at one point per pixel, as the painters' devices are: the font's point size is converted
    // through the same resolution it is painted at.
    QImage device_{1, 1, QImage::Format_ARGB32_Premultiplied};
};

}  // namespace

QTextLine layOutOneLine(QTextLayout& layout) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return line;
}

namespace {

// A text laid out in a font resolved at a resolution: the same glyphs, whichever device asked.
struct LaidOutLine {
    QString text;
    QFont font;
    int dpiX = 0, dpiY = 0;
    std::unique_ptr<QTextLayout> layout;
};

// The field's text before and after a key, and the few others a panel sets at once.
constexpr size_t kLaidOutKept = 8;

std::vector<LaidOutLine>& laidOutLines() {
    // Never destroyed at exit, when the toolkit's fonts may be gone already: emptied as the application ends.
    static auto* const kept = new std::vector<LaidOutLine>();
    return *kept;
}

}  // namespace

const QTextLayout& oneLineLayout(const QString& text, const QFont& font, const QPaintDevice* device) {
    std::vector<LaidOutLine>& kept = laidOutLines();
    const QFont resolved = device ? QFont(font, device) : font;
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
    // The latest last: the one asked again moves there, and the one asked least lately goes.
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const LaidOutLine& l) {
        return l.dpiX == dpiX && l.dpiY == dpiY && l.text == text && l.font == resolved;
    });
    if (found != kept.end()) {
        std::rotate(found, found + 1, kept.end());
        return *kept.back().layout;
    }
    // The layouts hold the toolkit's fonts, which go with the application: they go first (each application's
    // end runs the routine once).
    if (kept.empty()) qAddPostRoutine([] { laidOutLines().clear(); });
    if (kept.size() >= kLaidOutKept) kept.erase(kept.begin());
    auto layout = std::make_unique<QTextLayout>(text, font, const_cast<QPaintDevice*>(device));
    layOutOneLine(*layout);
    kept.push_back(LaidOutLine{text, resolved, dpiX, dpiY, std::move(layout)});
    return *kept.back().layout;
}

double oneLineAdvance(const QString& text, const QFont& font, const QPaintDevice* device) {
    // As many as the texts of a few panels; past that they are all measured anew.
    constexpr qsizetype kAdvancesKept = 2048;
    static QHash<QString, double> advances;
    const int dpi = device ? device->logicalDpiX() : 0;
    QString key = text;
    key += QChar(0);
    key += font.families().join(QChar(1));
    key += QChar(0);
    key += font.toString();
    key += QChar(0);
    key += QString::number(dpi);
    if (const auto it = advances.constFind(key); it != advances.constEnd()) return *it;
    if (advances.size() >= kAdvancesKept) advances.clear();
    const double advance = QFontMetricsF(font, device).horizontalAdvance(text);
    advances.insert(key, advance);
    return advance;
}

int utf16Index(std::string_view text, size_t bytes) {
    bytes = std::min(bytes, text.size());
    return static_cast<int>(QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes)).size());
}

size_t utf8Offset(const QString& text, int utf16) {
    return static_cast<size_t>(text.left(std::clamp(utf16, 0, static_cast<int>(text.size()))).toUtf8().size());
}

std::unique_ptr<TextMeasurer> makeTextMeasurer() { return std::make_unique<QtTextMeasurer>(); }

void installQtTextMetrics() { installTextMetrics(std::make_shared<TextMetrics>(makeTextMeasurer())); }

}  // namespace qv::qt
