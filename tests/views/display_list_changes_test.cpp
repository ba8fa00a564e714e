// What a change of a panel's display list repaints: the places of the commands that changed, no more, and a
// repaint of only those shows exactly what painting the whole new list shows.

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/qt/display_list_changes.h"
#include "platform/qt/display_list_painter.h"
#include "qt_test_support.h"

namespace qv::test {
namespace {

constexpr QSize kPanel{240, 200};  // points

DrawCommand fill(const Rect& r, Color color, double radius = 6) {
    DrawCommand c;
    c.rect = r;
    c.radius = radius;
    c.color = color;
    return c;
}
DrawCommand stroke(const Rect& r, Color color) {
    DrawCommand c = fill(r, color);
    c.kind = DrawCommand::Kind::strokeRoundedRect;
    return c;
}
DrawCommand text(const Rect& r, std::string s, double size = 13) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::text;
    c.rect = r;
    c.text = std::move(s);
    c.fontSize = size;
    c.color = Color{0xFF202020};
    return c;
}
DrawCommand edited(std::string s, int caret) {
    DrawCommand c = text(Rect(26, 74, 150, 20), std::move(s));
    c.caret = caret;
    return c;
}
DrawCommand shadow(Color color) {
    DrawCommand c = fill(Rect(10, 12, 220, 176), color, 10);
    c.kind = DrawCommand::Kind::shadow;
    c.lineWidth = 8;
    return c;
}
DrawCommand saveButton(bool enabled) {
    return fill(Rect(160, 150, 60, 22), enabled ? Color{0xFF2060E0} : Color{0x602060E0});
}

// A card of rows with a name field and the Save button its text enables, as a settings section's form.
DisplayList form(DrawCommand field, bool saveEnabled, std::vector<DrawCommand> more = {}) {
    DisplayList list{shadow(Color{0x30000000}), fill(Rect(10, 10, 220, 180), Color{0xF8F4F4F4}, 10),
                     stroke(Rect(10, 10, 220, 180), Color{0x40000000}), text(Rect(24, 20, 200, 18), "Workspaces"),
                     text(Rect(24, 44, 200, 18), "Capture the current window setup to save one.")};
    list.push_back(fill(Rect(20, 70, 200, 28), Color{0xFFFFFFFF}));
    list.push_back(stroke(Rect(20, 70, 200, 28), Color{0xFF3080F0}));
    list.push_back(std::move(field));
    list.push_back(text(Rect(24, 110, 200, 18), "Windows and their places"));
    list.push_back(saveButton(saveEnabled));
    list.push_back(text(Rect(160, 150, 60, 22), "Save"));
    for (DrawCommand& c : more) list.push_back(std::move(c));
    return list;
}

// The panel painted whole at a scale, onto transparent.
QImage paintedWhole(const DisplayList& list, double scale) {
    QImage image(kPanel * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    qt::paintDisplayList(p, list);
    return image;
}

// The panel painted with `before`, then repainted where `after` changed it, as a window repaints: the
// changed areas rounded outward to whole pixels, cleared and painted with the commands that reach them.
QImage repaintedWhereChanged(const DisplayList& before, const DisplayList& after, double scale) {
    QImage image = paintedWhole(before, scale);
    QRegion region;
    for (const QRectF& a : qt::changedAreas(before, after))
        region += QRectF(a.x() * scale, a.y() * scale, a.width() * scale, a.height() * scale).toAlignedRect();
    region &= image.rect();
    if (region.isEmpty()) return image;
    QPainter p(&image);
    // Rectangle by rectangle: the raster engine blends through a clip of many rectangles by another way,
    // which may round a blended pixel a step apart from an unclipped blend.
    for (const QRect& r : region) {
        p.save();
        p.setClipRect(r);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(image.rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        qt::paintDisplayListWithin(p, after, QRegion(r));
        p.restore();
    }
    return image;
}

int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

struct Change {
    const char* name;
    DisplayList before, after;
};

std::vector<Change> changes() {
    DrawCommand line;
    line.kind = DrawCommand::Kind::line;
    line.rect = Rect(20, 135, 200, 0);
    line.lineWidth = 1.5;
    line.color = Color{0xFF808080};
    DrawCommand moved = line;
    moved.rect = Rect(20, 140, 120, 6);
    DrawCommand symbol;
    symbol.kind = DrawCommand::Kind::symbol;
    symbol.rect = Rect(200, 20, 8, 8);  // smaller than its glyph
    symbol.text = "checkmark";
    symbol.fontSize = 18;
    symbol.color = Color{0xFF000000};
    DrawCommand otherSymbol = symbol;
    otherSymbol.text = "xmark";
    DrawCommand wrapping = text(Rect(24, 110, 200, 18), "Windows and their places");
    wrapping.wraps = true;
    DrawCommand wrapped = wrapping;
    wrapped.text = "Windows and their places, each on its screen, in the order they were stacked in";
    DrawCommand tall = text(Rect(24, 128, 120, 8), "Too tall for its box", 16);
    tall.italic = true;
    DrawCommand tallChanged = tall;
    tallChanged.text = "Taller still, and italic";
    // Reaching past the card's rounded corner, drawn only within it.
    DrawCommand clipped = fill(Rect(150, 120, 120, 100), Color{0xFF30A050}, 0);
    clipped.clip = DrawCommand::Clip{Rect(10, 10, 220, 180), 10};
    DrawCommand recoloured = clipped;
    recoloured.color = Color{0xFFA03050};
    DrawCommand selected = edited("Name", 4);
    selected.selectionStart = 0;
    selected.selectionEnd = 4;
    selected.selectionColor = Color{0xFFB0D0FF};
    return {
        {"a character typed at the field's end", form(edited("Na", 2), true), form(edited("Nam", 3), true)},
        {"the first character, which enables Save", form(edited("", 0), false), form(edited("N", 1), true)},
        {"a text longer than its field scrolls", form(edited("A name long enough to reach the end", 35), true),
         form(edited("A name long enough to reach the end!", 36), true)},
        {"a selection typed over", form(selected, true), form(edited("W", 1), true)},
        {"the shadow darkens", form(edited("N", 1), true),
         [] {
             DisplayList l = form(edited("N", 1), true);
             l[0] = shadow(Color{0x60000000});
             return l;
         }()},
        {"a line moves", form(edited("N", 1), true, {line}), form(edited("N", 1), true, {moved})},
        {"a symbol larger than its box changes", form(edited("N", 1), true, {symbol}),
         form(edited("N", 1), true, {otherSymbol})},
        {"a text too tall for its box changes", form(edited("N", 1), true, {tall}),
         form(edited("N", 1), true, {tallChanged})},
        {"a command kept within a rounded outline changes", form(edited("N", 1), true, {clipped}),
         form(edited("N", 1), true, {recoloured})},
        {"a row comes", form(edited("N", 1), true), form(edited("N", 1), true, {wrapped})},
        {"a wrapping text takes more lines", form(edited("N", 1), true, {wrapping}),
         form(edited("N", 1), true, {wrapped})},
        {"a row goes from the middle", form(edited("N", 1), true),
         [] {
             DisplayList l = form(edited("N", 1), true);
             l.erase(l.begin() + 4);
             return l;
         }()},
    };
}

TEST(DisplayListChangesTest, RepaintingWhereAListChangedShowsWhatPaintingItWholeShows) {
    qtApp();
    for (const Change& change : changes())
        for (const double scale : {1.0, 1.5, 2.0}) {
            const QImage whole = paintedWhole(change.after, scale);
            const QImage repainted = repaintedWhereChanged(change.before, change.after, scale);
            EXPECT_EQ(differingPixels(whole, repainted), 0) << change.name << " at " << scale << "x";
        }
}

// On a screen at twice the scale a window's painter maps each of its own units onto two device pixels, while
// its paint event names the region to repaint in its own units: every command reaching that region is painted.
TEST(DisplayListChangesTest, AWindowAtTwiceTheScaleRepaintsEveryCommandItsRegionReaches) {
    qtApp();
    const DisplayList list = form(edited("Name", 4), true);
    const auto painted = [&](const QRect* area) {
        QImage image(kPanel * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (area) {
            p.setClipRect(*area);
            qt::paintDisplayListWithin(p, list, QRegion(*area));
        } else {
            qt::paintDisplayList(p, list);
        }
        return image;
    };
    const QImage whole = painted(nullptr);
    for (const QRect& area : {QRect(QPoint(), kPanel), QRect(120, 100, 120, 100)}) {
        const QImage repainted = painted(&area);
        const QRect pixels(area.topLeft() * 2, area.size() * 2);
        EXPECT_EQ(differingPixels(whole.copy(pixels), repainted.copy(pixels)), 0)
            << "the window's units " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    }
}

// A widget that repaints only what its paint event's region reaches, as a panel window or a view does, in
// its own units at `scale` points to the unit.
class RepaintingWidget : public QWidget {
public:
    RepaintingWidget(DisplayList list, double scale) : list_(std::move(list)), scale_(scale) {
        resize((QSizeF(kPanel) * scale).toSize());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale_, scale_);
        qt::paintDisplayListWithin(p, list_, event->region());
    }

private:
    DisplayList list_;
    double scale_;
};

// A widget drawn into an image of another pixel ratio than its screen's (a picture of a window at twice the
// scale taken on a screen at the single one): its paint event still names its region in the
// widget's own units, however many of the image's pixels each covers, and every command reaching it is painted.
TEST(DisplayListChangesTest, AWidgetDrawnIntoAnImageOfAnotherRatioRepaintsEveryCommandItsRegionReaches) {
    qtApp();
    const DisplayList list = form(edited("Name", 4), true);
    for (const double scale : {1.0, 1.25})
        for (const double ratio : {2.0, 1.5}) {
            RepaintingWidget widget(list, scale);
            const auto image = [&] {
                QImage out((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                out.setDevicePixelRatio(ratio);
                out.fill(Qt::transparent);
                return out;
            };
            QImage whole = image();
            {
                QPainter p(&whole);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(scale, scale);
                qt::paintDisplayList(p, list);
            }
            const QRect lowerRight(widget.width() / 2, widget.height() / 2, widget.width() / 2, widget.height() / 2);
            QImage part = image();
            {
                QPainter p(&part);
                widget.render(&p, lowerRight.topLeft(), QRegion(lowerRight), QWidget::DrawChildren);
            }
            const QRect pixels = QRectF(QPointF(lowerRight.topLeft()) * ratio, QSizeF(lowerRight.size()) * ratio)
                                     .toAlignedRect()
                                     .adjusted(1, 1, -1, -1);
            QImage blank(pixels.size(), whole.format());
            blank.fill(Qt::transparent);
            ASSERT_GT(differingPixels(whole.copy(pixels), blank), 0) << "nothing drawn there to miss";
            EXPECT_EQ(differingPixels(whole.copy(pixels), part.copy(pixels)), 0)
                << "at " << scale << " points to the unit into an image of ratio " << ratio;
        }
}

// A key typed into the field repaints the field and the button the text enabled: not the rows between them,
// nor the card.
TEST(DisplayListChangesTest, AKeyTypedRepaintsTheFieldAndWhatItsTextEnablesNotThePanel) {
    qtApp();
    const QRectF field(20, 70, 200, 28), button(160, 150, 60, 22);
    const auto within = [](const std::vector<QRectF>& areas, const std::vector<QRectF>& places) {
        for (const QRectF& a : areas) {
            bool inside = false;
            for (const QRectF& p : places) inside = inside || p.adjusted(-4, -4, 4, 4).contains(a);
            if (!inside) return false;
        }
        return true;
    };
    const auto typed = qt::changedAreas(form(edited("Na", 2), true), form(edited("Nam", 3), true));
    EXPECT_FALSE(typed.empty());
    EXPECT_TRUE(within(typed, {field}));
    const auto enabling = qt::changedAreas(form(edited("", 0), false), form(edited("N", 1), true));
    EXPECT_TRUE(within(enabling, {field, button}));
    EXPECT_TRUE(std::any_of(enabling.begin(), enabling.end(), [&](const QRectF& a) { return a.intersects(button); }))
        << "the Save button it enabled is not repainted";
    EXPECT_TRUE(qt::changedAreas(form(edited("N", 1), true), form(edited("N", 1), true)).empty());
}

}  // namespace
}  // namespace qv::test
