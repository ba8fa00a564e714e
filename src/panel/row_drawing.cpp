/*
 * Turns rows, badges, switches, sliders and wells into commands appended to a display list, in
 * painting order, so what is pushed later lies on top. drawThemeRow composes a row from the
 * smaller pieces and lays it out from both ends: the badge from the leading edge, the trailing
 * parts from the other, the title in what remains. The measuring functions share widths with the
 * drawing ones, so a caller can reserve room or grow a row before it draws. clipVertically runs
 * last, over commands already in the list, and cuts them to a scroll band.
 */
#include "panel/row_drawing.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/text_metrics.h"

#include "layouts/slot_glyph.h"

namespace qv::panel {

namespace {

// The height a line of text takes, as a share of its font size (the fonts' ascent, descent and leading,
// with room to spare).
constexpr double kLineBandPerFontSize = 1.4;

// A text with a caret or a selection does not count, nor one that wraps or may take several lines;
// clipVertically keeps those only when their whole box fits.
bool isSingleLineText(const DrawCommand& c) {
    return c.kind == DrawCommand::Kind::text && !c.wraps && c.maxLines <= 1 && c.caret < 0 &&
           c.selectionEnd <= c.selectionStart;
}

// One line of text sits in the middle of its box, so it shows whole as long as its line does, however much
// of the box around it is cut (a row half under the scroll edge keeps its label): the band it needs.
Rect lineBand(const DrawCommand& c) {
    // A 10-point text in a box from 0 to 40 needs 14 points, so its band runs from 13 to 27. A box
    // lower than the line is its own band.
    const double half = std::min(c.rect.height(), c.fontSize * kLineBandPerFontSize) / 2;
    return Rect(c.rect.minX(), c.rect.midY() - half, c.rect.width(), 2 * half);
}

// Half a point of overhang is let through, so that rounding in the layout does not drop a piece
// that fits.
bool outside(const Rect& r, double top, double bottom) { return r.minY() < top - 0.5 || r.maxY() > bottom + 0.5; }

}  // namespace

// Works in two passes: the first finds the lines of text that the edges cut, the second drops,
// shrinks or keeps each command. The lines must be known beforehand because a row's background and
// icon can come before its title in the list. Commands before `from` are left alone.
void clipVertically(DisplayList& list, size_t from, double top, double bottom) {
    // The lines of text the edge cuts away, each with its box. A button or picture centred on one of them (a
    // row's ⊕, its icon) goes with it, though it would fit: shown alone it would not say what it belongs to.
    // So does a shape centred on it within its box (a switch, the disc behind an icon, a shortcut's chip),
    // which cut short would also be squashed out of its shape; the row's own background, as tall as the box
    // or taller, stays and ends at the edge.
    struct CutLine {
        double mid;
        double height;
    };
    std::vector<CutLine> cutLines;
    for (size_t i = from; i < list.size(); ++i)
        if (const DrawCommand& c = list[i];
            isSingleLineText(c) && c.rect.maxY() > top && c.rect.minY() < bottom && outside(lineBand(c), top, bottom))
            cutLines.push_back({c.rect.midY(), c.rect.height()});
    // With the band starting at 100, a 10-point label in a row from 80 to 120 needs 93 to 107 and
    // is cut. An icon centred at 100 goes with it, and so does a switch 15 high; the row's
    // background, 40 high like the label's box, fails the height test and is trimmed to start at
    // 100.
    const auto onCutLine = [&](const DrawCommand& c, bool shape) {
        return std::ranges::any_of(cutLines, [&](const CutLine& line) {
            return std::fabs(c.rect.midY() - line.mid) < 0.5 && (!shape || c.rect.height() < line.height - 0.5);
        });
    };
    // Kept commands are moved down over dropped ones in the same list. `out` never passes `i`, so
    // no command is overwritten before it has been read.
    size_t out = from;
    for (size_t i = from; i < list.size(); ++i) {
        DrawCommand c = list[i];
        const double minY = c.rect.minY(), maxY = c.rect.maxY();
        if (maxY <= top || minY >= bottom) continue;
        const bool whole = c.kind == DrawCommand::Kind::text || c.kind == DrawCommand::Kind::symbol ||
                           c.kind == DrawCommand::Kind::image;
        // The cut label matches its own entry and is dropped here too. A single line of text that
        // gets past this point therefore has a band that fits.
        if (!cutLines.empty() && c.kind != DrawCommand::Kind::line && onCutLine(c, !whole)) continue;
        if (isSingleLineText(c) && outside(c.rect, top, bottom)) {
            // The smaller box has the same middle as the old one, so the text keeps its place
            // while its box no longer reaches past the edge.
            c.rect = lineBand(c);
        } else if (whole) {
            if (outside(c.rect, top, bottom)) continue;
        } else if (c.kind != DrawCommand::Kind::line) {
            // Only shapes get here; line commands that touch the band pass through at full length.
            const double y0 = std::max(minY, top), y1 = std::min(maxY, bottom);
            c.rect = Rect(c.rect.minX(), y0, c.rect.width(), y1 - y0);
            // A corner radius above half the new height would not fit the trimmed shape: a fill
            // with radius 16 cut to 10 points high gets 5.
            c.radius = std::min(c.radius, c.rect.height() / 2);
        }
        list[out++] = std::move(c);
    }
    list.resize(out);
}

// Layers go from the bottom up: base disc, its ring, accent disc, then the glyph or symbol. The
// ring belongs to the base disc and is left out with it. `opacity` multiplies each layer's own, so
// a disc at 0.4 in a row at 0.5 is painted at 0.2.
void drawBadge(DisplayList& out, Point centre, const std::string& symbol, const BadgeLook& look, double opacity,
               const std::optional<SlotGlyph::Content>& glyph) {
    const Rect disc(centre.x - kBadgeSize / 2, centre.y - kBadgeSize / 2, kBadgeSize, kBadgeSize);
    if (look.baseDiscOpacity > 0) {
        out.push_back(fillCommand(disc, kBadgeSize / 2, look.baseFill, opacity * look.baseDiscOpacity));
        if (look.ringColor.opacity > 0) {
            DrawCommand ring;
            ring.kind = DrawCommand::Kind::strokeRoundedRect;
            ring.rect = disc;
            ring.radius = kBadgeSize / 2;
            ring.lineWidth = 1;
            ring.color = look.ringColor.faded(opacity * look.baseDiscOpacity).toColor();
            out.push_back(ring);
        }
    }
    if (look.accentDiscOpacity > 0)
        out.push_back(fillCommand(disc, kBadgeSize / 2, look.accentFill, opacity * look.accentDiscOpacity));
    if (glyph) {
        const double w = kBadgeGlyphWidth, h = kBadgeGlyphWidth * SlotGlyph::kHeightPerWidth;
        SlotGlyph::draw(out, Rect(centre.x - w / 2, centre.y - h / 2, w, h), *glyph,
                        look.iconColor.faded(opacity).toColor());
        return;
    }
    out.push_back(symbolCommand(disc, symbol, kBadgeSymbolSize, look.iconColor, opacity));
}

void drawSwitch(DisplayList& out, const Rect& frame, double on, const ThemeEnvironment& env, double opacity) {
    // An animated amount may overshoot its ends; the clamp keeps the knob on the track and the
    // colour between its two limits.
    const double t = std::clamp(on, 0.0, 1.0);
    const ThemeColor offTrack = paletteColor(PaletteRole::switchTrackOff, env.scheme);
    const ThemeColor track{
        offTrack.red + (themeAccent.red - offTrack.red) * t, offTrack.green + (themeAccent.green - offTrack.green) * t,
        offTrack.blue + (themeAccent.blue - offTrack.blue) * t, offTrack.opacity + (1 - offTrack.opacity) * t};
    const double h = frame.height();
    out.push_back(fillCommand(frame, h / 2, track, opacity));
    // The knob keeps one point of track around it at either end. In a 26 by 15 switch it is 13
    // wide and travels 11, from 1 to 12 points off the leading edge, which leaves one point behind
    // it when on.
    const double knob = h - 2;
    const double x = frame.minX() + 1 + (frame.width() - knob - 2) * t;
    out.push_back(fillCommand(Rect(x, frame.minY() + 1, knob, knob), knob / 2,
                              paletteColor(PaletteRole::controlKnob, env.scheme), opacity));
}

void drawSlider(DisplayList& out, double x0, double x1, double y, double fraction, const ThemeEnvironment& env,
                double opacity) {
    out.push_back(
        fillCommand(Rect(x0, y - 1.5, x1 - x0, 3), 1.5, paletteColor(PaletteRole::sliderTrack, env.scheme), opacity));
    // `fraction` is used as given, so the caller keeps it within 0 and 1. From 10 to 110 at 0.25
    // the knob's centre is at 35 and the filled part is 25 wide; at the ends the knob reaches 6
    // points past the track.
    const double knobX = x0 + (x1 - x0) * fraction;
    out.push_back(fillCommand(Rect(x0, y - 1.5, knobX - x0, 3), 1.5, themeAccent, opacity));
    const Rect knob(knobX - kSliderKnob / 2, y - kSliderKnob / 2, kSliderKnob, kSliderKnob);
    out.push_back(fillCommand(knob, kSliderKnob / 2, paletteColor(PaletteRole::controlKnob, env.scheme), opacity));
    DrawCommand ring;
    ring.kind = DrawCommand::Kind::strokeRoundedRect;
    ring.rect = knob;
    ring.radius = kSliderKnob / 2;
    ring.lineWidth = 0.5;
    ring.color = paletteColor(PaletteRole::controlKnobRing, env.scheme).faded(opacity).toColor();
    out.push_back(ring);
}

void drawContentWell(DisplayList& out, const Rect& frame, bool emphasized, double active, const ThemeEnvironment& env,
                     double opacity) {
    // A well that is not active adds no commands at all, so callers can call this for each frame
    // of a fade.
    if (active <= 0) return;
    out.push_back(fillCommand(frame, 16, themeWellFill(env.scheme, emphasized), opacity * active));
    const ThemeColor border = themeWellBorder(env.scheme, env.system);
    // The theme may give a border without opacity, and the well is then its fill alone.
    if (border.opacity <= 0) return;
    DrawCommand stroke;
    stroke.kind = DrawCommand::Kind::strokeRoundedRect;
    stroke.rect = frame;
    stroke.radius = 16;
    stroke.lineWidth = 0.75;
    stroke.color = border.faded(opacity * active).toColor();
    out.push_back(stroke);
}

void drawHairline(DisplayList& out, double containerWidth, double top, double originX, const ThemeEnvironment& env,
                  double opacity) {
    // The line is worked out for a container that starts at 0 and then moved to where the
    // container stands in the caller's coordinates.
    Rect line = hairlineLine(containerWidth, top);
    line.origin.x += originX;
    out.push_back(fillCommand(line, 0, separatorColor(env.scheme).faded(kHairlineOpacity), opacity));
}

// drawThemeRow places its switch through this function, so code that needs the switch's place gets
// the same rectangle from here instead of repeating the sums.
Rect themeRowSwitchFrame(const Rect& row) {
    return Rect(row.maxX() - kRowPadding - kMiniSwitch.width, row.midY() - kMiniSwitch.height / 2, kMiniSwitch.width,
                kMiniSwitch.height);
}

void drawThemeRow(DisplayList& out, const Rect& frame, const ThemeRowSpec& spec, const ThemeEnvironment& env,
                  bool hovered, double opacity) {
    // Dimming goes into `o`, which each piece below is drawn with, so the row fades as one.
    const double o = opacity * (spec.dimmed ? kDimmedOpacity : 1.0);
    if (hovered && spec.hasAction) {
        const Rect highlight(frame.minX() + 2, frame.minY(), frame.width() - 4, frame.height());
        out.push_back(fillCommand(highlight, 14, themeHoverFill(env.scheme), o));
    }
    const RowTitleStyle style = rowTitleStyle(spec.tier, env.nestingDepth);
    const BadgeLook badge = badgeLook(spec.featured, spec.featuredStrength, style.badgeQuiet, env);
    const double left = frame.minX() + kRowPadding;
    drawBadge(out, Point{left + kBadgeSize / 2, frame.midY()}, spec.icon, badge, o, spec.glyph);

    // `right` is the edge still free for content, and each trailing part moves it towards the
    // leading side. A toggle takes 31 points (26 and a gap of 5), a chevron 17. The order matters:
    // control first, then the caller's reserve, then the value, then the title.
    double right = frame.maxX() - kRowPadding;
    const ThemeColor secondary = secondaryLabelColor(env.scheme);
    switch (spec.trailing) {
        case ThemeRowSpec::Trailing::none: break;
        case ThemeRowSpec::Trailing::toggle: {
            const Rect sw = themeRowSwitchFrame(frame);
            drawSwitch(out, sw, spec.isOn ? 1 : 0, env, o);
            right = sw.minX() - 5;
            break;
        }
        case ThemeRowSpec::Trailing::navChevron:
        case ThemeRowSpec::Trailing::disclosureChevron: {
            const bool nav = spec.trailing == ThemeRowSpec::Trailing::navChevron;
            const std::string symbol = nav ? "chevron.right" : (spec.isOpen ? "chevron.down" : "chevron.right");
            const Rect box(right - 12, frame.midY() - 6, 12, 12);
            out.push_back(symbolCommand(box, symbol, nav ? 11 : 10, themeChevronColor(env.scheme), o));
            right = box.minX() - 5;
            break;
        }
        // Nothing to place here: the value text is drawn below whenever spec.value is set,
        // whichever trailing kind the row has.
        case ThemeRowSpec::Trailing::value: break;
    }
    right -= spec.trailingReserve;
    if (spec.value) {
        // The 4 spare points keep a value that fits from being elided: one measured at 40 gets a
        // box of 44 and takes 49 with its gap. Past 120 the box stops growing and the text is
        // shortened to it.
        const double width = std::min(kRowValueMaxWidth, measuredTextWidth(*spec.value, 10, themeWeightRegular) + 4);
        out.push_back(textCommand(Rect(right - width, frame.minY(), width, frame.height()),
                                  textMetrics().elide(*spec.value, TextFont{10, themeWeightRegular, false}, width).text,
                                  10, themeWeightRegular, secondary, o));
        right -= width + 5;
    }
    const double titleX = frame.minX() + kThemeRowTitleInset;
    // The width stops at 0 when the trailing parts leave no room, as a negative one would turn the
    // box inside out.
    DrawCommand title =
        textCommand(Rect(titleX, frame.minY(), std::max(0.0, right - kThemeRowTitleGap - titleX), frame.height()),
                    spec.title, kRowTitleSize, style.weight, labelColor(env.scheme).faded(style.opacity), o);
    title.minimumScale = kRowTitleMinimumScale;
    // With more than one line the title no longer counts as single-line text for clipVertically,
    // which then drops it unless its whole box fits.
    title.maxLines = std::max(1, spec.titleLines);
    out.push_back(std::move(title));
}

// `weight` should be the one the row is drawn with, since another weight breaks the lines
// elsewhere. No width, a title that fits and a title that cannot be broken all give the default of
// one line at kRowHeight.
ThemeRowTitle themeRowTitle(const std::string& title, double width, int weight, std::string_view language) {
    const TextFont font{kRowTitleSize, weight, false};
    if (width <= 0 || textMetrics().advance(title, font) <= width) return {};
    const std::vector<std::string> lines = textMetrics().breakLines(title, font, width, language);
    if (lines.size() <= 1) return {};
    // Each line as high as the font's line and the row's margin above and below, as a row of one line has.
    const double line = textMetrics().lineHeight(title, font);
    // The margin is what a one-line row has above and below its text, so each further line adds
    // just its own height: with a line of 16, three lines make the row 32 points higher, before
    // rounding up.
    const double margin = (kRowHeight - line) / 2;
    ThemeRowTitle out;
    out.lines = static_cast<int>(lines.size());
    out.rowHeight = std::max(kRowHeight, std::ceil(out.lines * line + 2 * margin));
    return out;
}

namespace {

constexpr double kMenuValueSize = 10;
constexpr double kMenuValueMaxWidth = 130;
constexpr double kMenuChevronWidth = 10;
constexpr double kMenuSpacing = 5;

// Elision, the reserved width and the drawn box all take their width from here and so agree: a
// value measured at 50 gets 54, one at 200 gets 130 and is elided.
double menuValueWidth(const std::string& value) {
    return std::min(kMenuValueMaxWidth, measuredTextWidth(value, kMenuValueSize, themeWeightRegular) + 4);
}

ElidedText menuValueText(const std::string& value) {
    return textMetrics().elide(value, TextFont{kMenuValueSize, themeWeightRegular, false}, menuValueWidth(value));
}

}  // namespace

bool menuValueTruncated(const std::string& value) { return menuValueText(value).truncated; }

// Must match what drawMenuTrailing lays out: chevron 10, gap 5, then the value, so 69 for a value
// box of 54. The row's padding is not included, as drawThemeRow subtracts the reserve from an edge
// already inside it.
double menuTrailingWidth(const std::string& value) { return kMenuChevronWidth + kMenuSpacing + menuValueWidth(value); }

void drawMenuTrailing(DisplayList& out, const Rect& rowFrame, const std::string& value, const ThemeEnvironment& env,
                      double opacity) {
    const Rect chevron(rowFrame.maxX() - kRowPadding - kMenuChevronWidth, rowFrame.midY() - 5, kMenuChevronWidth, 10);
    out.push_back(symbolCommand(chevron, "chevron.up.chevron.down", 9,
                                secondaryLabelColor(env.scheme).faded(env.dark() ? 0.895 : 0.7), opacity));
    const double width = menuValueWidth(value);
    DrawCommand text = textCommand(
        Rect(chevron.minX() - kMenuSpacing - width, rowFrame.minY(), width, rowFrame.height()),
        menuValueText(value).text, kMenuValueSize, themeWeightRegular, secondaryLabelColor(env.scheme), opacity);
    // The value ends against the chevron's gap, so the spare points of its box fall on the title's
    // side.
    text.alignment = DrawCommand::Alignment::trailing;
    out.push_back(std::move(text));
}

// Rounding up means that a box of this width is never narrower than the text it was measured for.
double measuredTextWidth(const std::string& text, double size, int weight) {
    return std::ceil(textMetrics().advance(text, TextFont{size, weight, false}));
}

}  // namespace qv::panel
