#include "platform/qt/qt_text_metrics.h"

#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <QTextLayout>

#include <algorithm>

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
        QTextLayout layout(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), qfont(f), &device_);
        const QTextLine line = layOutOneLine(layout);
        return line.isValid() ? line.cursorToX(utf16Index(text, position)) : 0.0;
    }
    size_t positionAt(std::string_view text, double x, const TextFont& f) override {
        const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        QTextLayout layout(s, qfont(f), &device_);
        const QTextLine line = layOutOneLine(layout);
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
