/*
 * Turns symbol names into pictures and supplies the fonts that text and symbols are drawn with. A
 * name is looked up in a fixed table of icon-font codepoints. One that isn't there may still
 * describe a filled part of a window, which is drawn as shapes, and any other name gets a plain
 * rounded square. The icon font's family is settled on first use and kept in a file-wide string
 * that later calls share. Both font builders scale their size by the resolution of the device
 * drawn on, so a size given in points comes out as that many logical pixels.
 */
#include "platform/qt/symbols.h"

#include <QFontDatabase>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <filesystem>

namespace qv::qt {

namespace {

// Read only when the font database has no "Material Icons" family of its own; see
// ensureFontsLoaded.
constexpr const char* kIconFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Symbol names the program draws → Material Icons codepoints (the icon's own name in the comment).
const std::vector<std::pair<std::string_view, char32_t>> kSymbols = {
    {"app", 0xe835},                                          // check_box_outline_blank
    {"arrow.counterclockwise", 0xe042},                       // replay
    {"arrow.down", 0xe5db},                                   // arrow_downward
    {"arrow.down.forward.and.arrow.up.backward", 0xf1cf},     // close_fullscreen
    {"arrow.down.right.and.arrow.up.left", 0xf1cf},           // close_fullscreen
    {"arrow.down.to.line", 0xe258},                           // vertical_align_bottom
    {"arrow.left", 0xe5c4},                                   // arrow_back
    {"arrow.left.and.right", 0xe8d4},                         // swap_horiz
    {"arrow.left.to.line.compact", 0xe5dc},                   // first_page
    {"arrow.right", 0xe5c8},                                  // arrow_forward
    {"arrow.right.to.line.compact", 0xe31c},                  // keyboard_tab
    {"arrow.triangle.2.circlepath", 0xe627},                  // sync
    {"arrow.triangle.branch", 0xe0b6},                        // call_split
    {"arrow.up", 0xe5d8},                                     // arrow_upward
    {"arrow.up.and.down", 0xe8d5},                            // swap_vert
    {"arrow.up.and.down.and.arrow.left.and.right", 0xe89f},   // open_with
    {"arrow.up.left.and.arrow.down.right", 0xf1ce},           // open_in_full
    {"arrow.up.right.circle", 0xe89e},                        // open_in_new
    {"arrow.uturn.backward", 0xe166},                         // undo
    {"arrow.uturn.forward", 0xe15a},                          // redo
    {"checkmark", 0xe5ca},                                    // check
    {"chevron.down", 0xe5cf},                                 // expand_more
    {"chevron.left", 0xe5cb},                                 // chevron_left
    {"chevron.right", 0xe5cc},                                // chevron_right
    {"chevron.up", 0xe5ce},                                   // expand_less
    {"chevron.up.chevron.down", 0xe5d7},                      // unfold_more
    {"circle.grid.3x3", 0xe5c3},                              // apps
    {"circle.lefthalf.filled", 0xe3ab},                       // brightness_6
    {"clock.arrow.circlepath", 0xe889},                       // history
    {"command", 0xe312},                                      // keyboard
    {"computermouse", 0xe323},                                // mouse
    {"cursorarrow.click.2", 0xe913},                          // touch_app
    {"cursorarrow.motionlines.click", 0xe913},                // touch_app
    {"display.2", 0xe30c},                                    // desktop_windows
    {"dock.arrow.down.rectangle", 0xe06c},                    // call_to_action
    {"dot.radiowaves.right", 0xe1e2},                         // wifi_tethering
    {"exclamationmark.triangle.fill", 0xe002},                // warning
    {"externaldrive", 0xe1db},                                // storage
    {"eye", 0xe8f4},                                          // visibility
    {"eye.slash", 0xe8f5},                                    // visibility_off
    {"eye.slash.circle.fill", 0xe8f5},                        // visibility_off
    {"eye.slash.fill", 0xe8f5},                               // visibility_off
    {"folder", 0xe2c7},                                       // folder
    {"gearshape", 0xe8b8},                                    // settings
    {"gearshape.fill", 0xe8b8},                               // settings
    {"globe", 0xe894},                                        // language
    {"hand.draw", 0xe155},                                    // gesture
    {"hand.point.up.left", 0xe913},                           // touch_app
    {"hand.tap", 0xe913},                                     // touch_app
    {"keyboard", 0xe312},                                     // keyboard
    {"lock.shield.fill", 0xe32a},                             // security
    {"macwindow", 0xe069},                                    // web_asset
    {"macwindow.on.rectangle", 0xe883},                       // flip_to_front
    {"minus", 0xe15b},                                        // remove
    {"minus.circle", 0xe15d},                                 // remove_circle_outline
    {"minus.circle.fill", 0xe15c},                            // remove_circle
    {"minus.rectangle", 0xe15b},                              // remove
    {"pencil", 0xe3c9},                                       // edit
    {"plus", 0xe145},                                         // add
    {"plus.circle", 0xe148},                                  // add_circle_outline
    {"power", 0xe8ac},                                        // power_settings_new
    {"questionmark.app", 0xe8fd},                             // help_outline
    {"questionmark.app.dashed", 0xe8fd},                      // help_outline
    {"rectangle.2.swap", 0xe8d4},                             // swap_horiz
    {"rectangle.3.group.fill", 0xe871},                       // dashboard
    {"rectangle.dashed", 0xe3c2},                             // crop_free
    {"rectangle.expand.vertical", 0xe5d7},                    // unfold_more
    {"rectangle.grid.2x2", 0xe9b0},                           // grid_view
    {"rectangle.inset.filled", 0xe3c6},                       // crop_square
    {"rectangle.on.rectangle", 0xe3e0},                       // filter_none
    {"rectangle.on.rectangle.slash", 0xe53c},                 // layers_clear
    {"rectangle.portrait.and.arrow.right", 0xe9ba},           // logout
    {"rectangle.split.1x2", 0xe8e9},                          // view_agenda
    {"rectangle.split.2x1", 0xe949},                          // vertical_split
    {"rectangle.split.2x1.fill", 0xe949},                     // vertical_split
    {"rectangle.split.2x1.slash", 0xe53c},                    // layers_clear
    {"rectangle.split.2x2", 0xe9b0},                          // grid_view
    {"rectangle.split.3x1", 0xe8f3},                          // view_week
    {"rectangle.split.3x1.fill", 0xe8f3},                     // view_week
    {"rectangle.split.3x3", 0xe3ec},                          // grid_on
    {"rectangle.stack", 0xe53b},                              // layers
    {"rectangle.stack.badge.plus", 0xe02e},                   // library_add
    {"rectangle.stack.fill", 0xe53b},                         // layers
    {"rectangle.topthird.inset.filled", 0xe936},              // calendar_view_day
    {"shield.checkered", 0xe8e8},                             // verified_user
    {"sparkles", 0xe65f},                                     // auto_awesome
    {"square.and.arrow.down", 0xe2c4},                        // file_download
    {"square.and.arrow.up", 0xe6b8},                          // ios_share
    {"square.dashed", 0xe3c2},                                // crop_free
    {"square.grid.2x2.fill", 0xe9b0},                         // grid_view
    {"square.grid.3x2", 0xe8f0},                              // view_module
    {"square.grid.3x3", 0xe5c3},                              // apps
    {"square.on.square", 0xe3e0},                             // filter_none
    {"square.on.square.dashed", 0xe3e0},                      // filter_none
    {"square.on.square.squareshape.controlhandles", 0xe428},  // transform
    {"square.stack", 0xe53b},                                 // layers
    {"xmark", 0xe5cd},                                        // close
    {"xmark.app.fill", 0xe5c9},                               // cancel
    {"xmark.circle.fill", 0xe5c9},                            // cancel
};

// The family iconFont asks for. Empty means the lookup has not run yet; ensureFontsLoaded always
// leaves it non-empty, so the lookup runs once per process.
QString gIconFamily;

}  // namespace

// Hands out the table itself, not a copy. Its names are views of string literals, so they stay
// valid for the whole run.
const std::vector<std::pair<std::string_view, char32_t>>& symbolTable() { return kSymbols; }

// Exact, case-sensitive match by a scan from the top, so the table's order carries no meaning for
// the result as long as each name stands in it once. An empty result is what sends drawSymbol on
// to its drawn shapes.
std::optional<char32_t> symbolCodepoint(std::string_view symbolName) {
    for (const auto& [name, cp] : kSymbols)
        if (name == symbolName) return cp;
    return std::nullopt;
}

// Tries an installed family first, then the font file, then settles for the bare name. It needs
// the application object to exist already, as Qt's font database does.
void ensureFontsLoaded() {
    if (!gIconFamily.isEmpty()) return;
    // An installed family is preferred, which spares loading the file.
    if (QFontDatabase::families().contains(QStringLiteral("Material Icons"))) {
        gIconFamily = QStringLiteral("Material Icons");
        return;
    }
    if (std::filesystem::exists(kIconFontFile)) {
        // The font is added for this process only. A file Qt can't load gives the id -1, for which
        // the family list is empty, so the name stays unset and the last step below fills it in.
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(kIconFontFile));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The family name comes from the loaded file itself, so the font is found under whatever
        // name it declares.
        if (!families.isEmpty()) gIconFamily = families.front();
    }
    // With neither source the name is set all the same: the early return then holds on later
    // calls, and the search is not repeated for every symbol drawn. Qt picks a substitute face for
    // a family it can't find.
    if (gIconFamily.isEmpty()) gIconFamily = QStringLiteral("Material Icons");
}

QString iconFontFamily() {
    ensureFontsLoaded();
    return gIconFamily;
}

namespace {
// The factor that makes one point one logical pixel on `device`. Qt turns points into pixels as
// points * dpi / 72, so at 96 dpi the factor is 0.75: 14 pt becomes 10.5 pt, which Qt renders 14
// pixels high. Without a device 72 dpi is assumed and sizes pass unchanged.
double pointScale(const QPaintDevice* device) {
    // Qt converts point sizes through the device's resolution; simulated points are logical pixels.
    const int dpi = device ? device->logicalDpiY() : 72;
    // A device that reports no resolution would otherwise divide by zero.
    return dpi > 0 ? 72.0 / dpi : 1.0;
}
}  // namespace

// The families are tried in order for each character, so Latin text comes from Inter, and a Han
// character that both CJK faces hold takes the first one's form.
QFont textFont(const QPaintDevice* device, double pointSize, int weight) {
    QFont font;
    // The colour emoji face named here, not left to the system's fallback: a face the toolkit falls back to
    // is drawn in the text's colour only, so an emoji would show as a grey silhouette.
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Noto Color Emoji")});
    // The floor of one point applies before scaling, since Qt rejects a font size of zero or less.
    font.setPointSizeF(std::max(1.0, pointSize) * pointScale(device));
    // The clamp keeps the cast within the span of Qt's named weights, 100 (thin) to 900 (black).
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

// Scaled like textFont, so a symbol and a text of the same point size match on the same device.
QFont iconFont(const QPaintDevice* device, double pointSize) {
    QFont font(iconFontFamily());
    font.setPointSizeF(std::max(1.0, pointSize) * pointScale(device));
    // The table's codepoints lie in Unicode's private use area, where another font may hold an
    // unrelated picture. Without merging, Qt doesn't fetch a missing glyph from such a font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// The part is given in fractions of the window's inside (x, y, width, height, from the top left),
// so the caller can lay it over an outline of any size. An empty result means the name describes
// no part known here.
std::optional<QRectF> regionSymbolPart(std::string_view symbolName) {
    // Tile positions: a window outline with the named part filled. No icon of the font draws these.
    if (symbolName.substr(0, 10) != "rectangle.") return std::nullopt;
    // Finds the part anywhere in the name, so the first test below that matches decides.
    const auto has = [&](std::string_view part) { return symbolName.find(part) != std::string_view::npos; };
    if (!has(".filled")) return std::nullopt;
    // Leading counts as left and trailing as right, whatever the layout direction.
    if (has("lefthalf") || has("leadinghalf")) return QRectF(0, 0, 0.5, 1);
    if (has("righthalf") || has("trailinghalf")) return QRectF(0.5, 0, 0.5, 1);
    if (has("tophalf")) return QRectF(0, 0, 1, 0.5);
    if (has("bottomhalf")) return QRectF(0, 0.5, 1, 0.5);
    if (has("leadingthird")) return QRectF(0, 0, 1.0 / 3, 1);
    if (has("trailingthird")) return QRectF(2.0 / 3, 0, 1.0 / 3, 1);
    if (has("inset.topleft")) return QRectF(0, 0, 0.5, 0.5);
    if (has("inset.topright")) return QRectF(0.5, 0, 0.5, 0.5);
    if (has("inset.bottomleft")) return QRectF(0, 0.5, 0.5, 0.5);
    if (has("inset.bottomright")) return QRectF(0.5, 0.5, 0.5, 0.5);
    if (has("center.inset")) return QRectF(0.2, 0.2, 0.6, 0.6);
    if (symbolName == "rectangle.fill") return QRectF(0, 0, 1, 1);
    return std::nullopt;
}

// Three ways to draw, tried in order: the font's glyph, a window with a part filled, and a rounded
// square for a name nothing else covers, so that an unknown symbol still leaves a visible mark.
void drawSymbol(QPainter& painter, const QRectF& box, std::string_view symbolName, const QColor& color,
                double pointSize) {
    // Every branch changes the pen, and some the font, brush or render hints; the restore at the
    // end gives the caller its painter back as it was.
    painter.save();
    const auto cp = symbolCodepoint(symbolName);
    // The table wins over the drawn shape: "rectangle.topthird.inset.filled" reads like a region
    // name but has a codepoint, so it is drawn from the font.
    const auto part = cp ? std::nullopt : regionSymbolPart(symbolName);
    if (part) {
        // The outline of a window in the font's proportions, the part filled inside a hairline gap.
        const double width = std::min(box.width(), pointSize) * 0.9;
        QRectF outline(0, 0, width, width * 0.75);
        outline.moveCenter(box.center());
        const double line = std::max(1.0, width / 14);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(color, line));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline, line * 1.5, line * 1.5);
        // The pen straddles the outline, half its width falling inside. An inset of one and a half
        // lines therefore leaves a clear gap one line wide. In the example above it is 2.7 a side,
        // leaving 19.8 by 13.5.
        const QRectF inner = outline.adjusted(line * 1.5, line * 1.5, -line * 1.5, -line * 1.5);
        // Maps the fractions onto that inner area: for a right half, x moves in by 9.9 and the
        // width is 9.9.
        const QRectF fill(inner.x() + part->x() * inner.width(), inner.y() + part->y() * inner.height(),
                          part->width() * inner.width(), part->height() * inner.height());
        painter.fillRect(fill, color);
    } else if (cp) {
        // The painter's own device sets the scale, so the glyph keeps its logical size on a
        // pixmap, a widget or an image alike.
        painter.setFont(iconFont(painter.device(), pointSize));
        painter.setPen(color);
        // The codepoint is passed as a string of one UCS-4 character, and the pen's colour, not a
        // brush, colours the glyph.
        const char32_t ch = *cp;
        painter.drawText(box, Qt::AlignCenter, QString::fromUcs4(&ch, 1));
    } else {
        // The smallest of the three measures keeps the square inside a box narrower or lower than
        // the point size. At 30 points in a 32 by 32 box the side is 24, the pen 2 and the corner
        // radius 4.
        const double side = std::min({box.width(), box.height(), pointSize}) * 0.8;
        QRectF r(0, 0, side, side);
        r.moveCenter(box.center());
        painter.setPen(QPen(color, std::max(1.0, side / 12)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, side / 6, side / 6);
    }
    painter.restore();
}

}  // namespace qv::qt
