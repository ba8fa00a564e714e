#pragma once
// Fonts and symbol images. Text is set in Inter with Noto CJK behind it; the platform's symbol names map
// to glyphs of the Material Icons font through one table, and a name the table lacks draws as a box so
// that a missing mapping is visible rather than blank.

#include <QColor>
#include <QFont>
#include <QRectF>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;
class QPaintDevice;

namespace qv::qt {

// The icon-font codepoint of a symbol name, if the table maps it.
std::optional<char32_t> symbolCodepoint(std::string_view symbolName);
// Every (symbol name, codepoint) pair of the table.
const std::vector<std::pair<std::string_view, char32_t>>& symbolTable();

// Registers the fonts with Qt when fontconfig has not already done so. Safe to call more than once.
void ensureFontsLoaded();
QString iconFontFamily();

// A text font whose size is in points of the simulated desktop (one point = one logical pixel of the
// painter), whatever the device's resolution. Weight is 100…900.
QFont textFont(const QPaintDevice* device, double pointSize, int weight = 400);
QFont iconFont(const QPaintDevice* device, double pointSize);

// For the tile-position symbols no icon draws ("rectangle.lefthalf.filled", "rectangle.inset.topright.filled",
// …): the filled part of the window outline, in unit coordinates. They are our own drawings.
std::optional<QRectF> regionSymbolPart(std::string_view symbolName);

// Draws the symbol centred in `box` at `pointSize`: a glyph of the icon font, our own drawing of a tile
// position, or for unknown names a stroked box.
void drawSymbol(QPainter& painter, const QRectF& box, std::string_view symbolName, const QColor& color,
                double pointSize);

}  // namespace qv::qt
