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

std::unique_ptr<TextMeasurer> makeTextMeasurer() { return std::make_unique<QtTextMeasurer>(); }

void installQtTextMetrics() { installTextMetrics(std::make_shared<TextMetrics>(makeTextMeasurer())); }

}  // namespace qv::qt
