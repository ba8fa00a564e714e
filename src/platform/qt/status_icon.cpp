#include "platform/qt/status_icon.h"

#include <QAction>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <string_view>

#include "platform/input.h"
#include "platform/key_convention.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/symbols.h"

namespace qv::qt {

// ------------------------------------------------------------------------------------------- icons

namespace {

// The outline of an arrow's shaft and head, added to `path`.
void addArrow(QPainterPath& path, QPointF from, QPointF to, double head) {
    path.moveTo(from);
    path.lineTo(to);
    const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
    constexpr double spread = 0.6;  // radians either side of the shaft
    path.moveTo(to - QPointF(std::cos(angle - spread), std::sin(angle - spread)) * head);
    path.lineTo(to);
    path.lineTo(to - QPointF(std::cos(angle + spread), std::sin(angle + spread)) * head);
}

// The program's menu-bar image: a small window with a title strip and an arrow out of each edge, as the
// area its strokes cover, so that it is filled once (at any opacity, overlapping strokes stay one image).
QPainterPath menuBarImage(const QRectF& box) {
    const QPointF c = box.center();
    const double side = std::min(box.width(), box.height());
    const double unit = side / 18.0;
    QPainterPath lines;
    QRectF window(0, 0, side * 0.46, side * 0.38);
    window.moveCenter(c);
    lines.addRoundedRect(window, unit * 1.2, unit * 1.2);
    lines.moveTo(window.left(), window.top() + window.height() * 0.3);
    lines.lineTo(window.right(), window.top() + window.height() * 0.3);
    // The arrows' round tips end on the box's edge, not past it: a tray that gives the icon just its box
    // (one as tall as its panel) would cut them.
    const double strokeWidth = std::max(1.0, 1.4 * unit);
    const double reach = side * 0.5 - strokeWidth / 2;
    const double head = side * 0.09;
    addArrow(lines, QPointF(c.x(), window.top() - unit * 0.6), QPointF(c.x(), c.y() - reach), head);
    addArrow(lines, QPointF(c.x(), window.bottom() + unit * 0.6), QPointF(c.x(), c.y() + reach), head);
    addArrow(lines, QPointF(window.left() - unit * 0.6, c.y()), QPointF(c.x() - reach, c.y()), head);
    addArrow(lines, QPointF(window.right() + unit * 0.6, c.y()), QPointF(c.x() + reach, c.y()), head);
    QPainterPathStroker stroker;
    stroker.setWidth(strokeWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath area = stroker.createStroke(lines);
    area.setFillRule(Qt::WindingFill);
    return area;
}

// The menu-bar image struck through from its top left to its bottom right: a stroke a little wider than the
// image's lines, parted from them by a thin clear margin so that it reads as a stroke of its own down to 16
// pixels.
QPainterPath struckMenuBarImage(const QRectF& box) {
    const double side = std::min(box.width(), box.height());
    const double unit = side / 18.0;
    const double inset = side * 0.14;
    QPainterPath line;
    line.moveTo(box.center() + QPointF(-side / 2 + inset, -side / 2 + inset));
    line.lineTo(box.center() + QPointF(side / 2 - inset, side / 2 - inset));
    const auto stroke = [&](double width) {
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        return stroker.createStroke(line);
    };
    const double width = std::max(1.25, 1.6 * unit);
    const double margin = std::max(0.75, 0.8 * unit);
    return menuBarImage(box).subtracted(stroke(width + 2 * margin)).united(stroke(width)).simplified();
}

// The area a symbol's glyph covers, centred in `box` at `pointSize`.
QPainterPath symbolArea(const QRectF& box, std::string_view name, double pointSize) {
    QPainterPath path;
    const auto cp = symbolCodepoint(name);
    if (!cp) return path;
    const char32_t ch = *cp;
    const QImage device(1, 1, QImage::Format_ARGB32);
    path.addText(0, 0, iconFont(&device, pointSize), QString::fromUcs4(&ch, 1));
    path.translate(box.center() - path.boundingRect().center());
    return path;
}

// A number of an SVG path, to a thousandth.
QByteArray svgNumber(double v) { return QByteArray::number(std::round(v * 1000) / 1000, 'g', 10); }

QByteArray svgPathData(const QPainterPath& path) {
    QByteArray d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const auto point = [&](const QPainterPath::Element& p) { return svgNumber(p.x) + ' ' + svgNumber(p.y); };
        if (e.isMoveTo()) {
            d += 'M' + point(e);
        } else if (e.isLineTo()) {
            d += 'L' + point(e);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            d += 'C' + point(e) + ' ' + point(path.elementAt(i + 1)) + ' ' + point(path.elementAt(i + 2));
            i += 2;
        }
    }
    return d;
}

}  // namespace

QByteArray statusIconSvg(StatusIcon icon, bool highlighted) {
    constexpr int side = 22;
    const QRectF box(0, 0, side, side);
    QPainterPath area;
    switch (icon) {
        case StatusIcon::enabled: area = menuBarImage(box); break;
        case StatusIcon::disabled: area = struckMenuBarImage(box); break;
        case StatusIcon::moving:
            area = symbolArea(box, "arrow.up.and.down.and.arrow.left.and.right", side * 14.0 / 20.0);
            break;
        case StatusIcon::resizing:
            area = symbolArea(box, "arrow.up.left.and.arrow.down.right", side * 14.0 / 20.0);
            break;
    }
    // A host that recolours symbolic icons puts its own colour in the file's place; one that does not
    // (mate-panel) draws the file's own, on a panel light or dark: a middle grey stands at 3:1 or more on
    // both, from white down to the light themes' #EFF0F1 and up to dark panels of #3C3C3C.
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"22\" height=\"22\" viewBox=\"0 0 22 22\">\n";
    if (highlighted) svg += "<rect width=\"22\" height=\"22\" rx=\"4\" fill=\"#888888\" fill-opacity=\"0.24\"/>\n";
    svg += "<path fill=\"#888888\"";
    svg += area.fillRule() == Qt::WindingFill ? " fill-rule=\"nonzero\"" : " fill-rule=\"evenodd\"";
    svg += " d=\"" + svgPathData(area) + "\"/>\n</svg>\n";
    return svg;
}

void paintStatusIcon(QPainter& p, const QRectF& box, StatusIcon icon, const QColor& color, DisabledLook disabled) {
    const double side = std::min(box.width(), box.height());
    switch (icon) {
        case StatusIcon::enabled:
        case StatusIcon::disabled: {
            // The program's menu-bar image in both states; a disabled program shows it dimmed or struck.
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            if (icon == StatusIcon::enabled) {
                p.fillPath(menuBarImage(box), color);
            } else if (disabled == DisabledLook::struck) {
                p.fillPath(struckMenuBarImage(box), color);
            } else {
                p.setOpacity(p.opacity() * 0.7);
                p.fillPath(menuBarImage(box), color);
            }
            p.restore();
            break;
        }
        // The system symbols of a running gesture, 14 pt in a 25 pt menu bar.
        case StatusIcon::moving:
            drawSymbol(p, box, "arrow.up.and.down.and.arrow.left.and.right", color, side * 14.0 / 20.0);
            break;
        case StatusIcon::resizing:
            drawSymbol(p, box, "arrow.up.left.and.arrow.down.right", color, side * 14.0 / 20.0);
            break;
    }
}

// -------------------------------------------------------------------------------------------- menus

namespace {

// The platform key code of a key equivalent's character where it names a key of its own (the platform's
// arrow-key characters, Return, Tab, Escape, Delete, Space); kKeyKnownByCharacter for a printing key.
uint16_t keyCodeOfEquivalent(const QString& key) {
    if (key.size() != 1) return kKeyKnownByCharacter;
    switch (key.at(0).unicode()) {
        case 0xF700: return keycodes::kUpArrow;
        case 0xF701: return keycodes::kDownArrow;
        case 0xF702: return keycodes::kLeftArrow;
        case 0xF703: return keycodes::kRightArrow;
        case '\r': return keycodes::kReturn;
        case '\t': return keycodes::kTab;
        case 0x1B: return keycodes::kEscape;
        case 0x08:
        case 0x7F: return keycodes::kDelete;
        case ' ': return keycodes::kSpace;
        default: return kKeyKnownByCharacter;
    }
}

}  // namespace

QString keyEquivalentText(const MenuItem& item) {
    if (item.keyEquivalent.empty()) return {};
    const QString key = QString::fromStdString(item.keyEquivalent);
    const uint64_t m = item.keyEquivalentModifiers;
    // A desktop with words of its own for keys writes the whole ("Ctrl+Alt+Left").
    if (const KeyConvention& convention = keyConvention(); !convention.writesSymbols()) {
        const uint16_t code = keyCodeOfEquivalent(key);
        const std::string character = code == kKeyKnownByCharacter ? key.toUpper().toStdString() : std::string();
        return QString::fromStdString(convention.combinationText(m, code, character));
    }
    QString text;
    if (m & eventflags::kControl) text += QChar(0x2303);
    if (m & eventflags::kOption) text += QChar(0x2325);
    if (m & eventflags::kShift) text += QChar(0x21E7);
    if (m & eventflags::kCommand) text += QChar(0x2318);
    if (key.size() == 1) {
        switch (key.at(0).unicode()) {
            case 0xF700: return text + QChar(0x2191);  // the platform's arrow-key characters
            case 0xF701: return text + QChar(0x2193);
            case 0xF702: return text + QChar(0x2190);
            case 0xF703: return text + QChar(0x2192);
            case '\r': return text + QChar(0x21A9);
            case '\t': return text + QChar(0x21E5);
            case 0x1B: return text + QChar(0x238B);
            case 0x08:
            case 0x7F: return text + QChar(0x232B);
            case ' ': return text + QStringLiteral("Space");
            default: break;
        }
    }
    return text + key.toUpper();
}

namespace {

QIcon symbolIcon(const std::string& name) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawSymbol(p, QRectF(0, 0, 32, 32), name, QColor(60, 60, 60), 26);
    return QIcon(pixmap);
}

void fillMenu(QMenu& qmenu, const std::vector<MenuItem>& items, std::map<QAction*, const MenuItem*>* chosen) {
    for (const MenuItem& item : items) {
        if (item.separator) {
            qmenu.addSeparator();
            continue;
        }
        const QString title = QString::fromStdString(item.title);
        if (item.isHeader) {
            QAction* header = qmenu.addAction(title);
            header->setEnabled(false);
            QFont font = header->font();
            font.setBold(true);
            header->setFont(font);
            continue;
        }
        if (!item.submenu.empty()) {
            QMenu* sub = qmenu.addMenu(title);
            sub->setEnabled(item.enabled);
            if (!item.symbol.empty()) sub->setIcon(symbolIcon(item.symbol));
            fillMenu(*sub, item.submenu, chosen);
            continue;
        }
        const QString keys = keyEquivalentText(item);
        // Text after a tab sits in the menu's shortcut column; no real shortcut is registered, since the
        // key equivalents belong to the simulated desktop's keyboard, not to this window.
        QAction* action = qmenu.addAction(keys.isEmpty() ? title : title + '\t' + keys);
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (!item.symbol.empty()) action->setIcon(symbolIcon(item.symbol));
        if (chosen) (*chosen)[action] = &item;
    }
}

}  // namespace

std::unique_ptr<QMenu> buildQMenu(const Menu& menu, std::map<QAction*, const MenuItem*>* chosen, QWidget* parent) {
    auto qmenu = std::make_unique<QMenu>(parent);
    qmenu->setFont(textFont(qmenu.get(), 13));
    fillMenu(*qmenu, menu.items, chosen);
    return qmenu;
}

}  // namespace qv::qt
