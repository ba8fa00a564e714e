#include "onboarding/tour_page.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "onboarding/onboarding_tour.h"
#include "platform/kit/display_commands.h"
#include "platform/kit/palette.h"
#include "settings/app_settings.h"
#include "settings/localization.h"
#include "settings/modifier_chips.h"

namespace qv {

namespace {

using TextLine = OnboardingTour::TextLine;

// The page's colours in one scheme; each drawn at an opacity of its own, which fades multiply.
struct TourColors {
    PaletteColor primary, secondary, tertiary, accent, green, orange, regular, thick;
    explicit TourColors(bool dark) {
        const ColorScheme scheme{dark, false};
        primary = paletteColor(PaletteRole::label, scheme);
        primary.opacity = 1;
        secondary = paletteColor(PaletteRole::secondaryLabel, scheme);
        tertiary = paletteColor(PaletteRole::tertiaryLabel, scheme);
        accent = paletteColor(PaletteRole::systemAccent, scheme);
        green = paletteColor(PaletteRole::systemGreen, scheme);
        orange = paletteColor(PaletteRole::systemOrange, scheme);
        regular = paletteColor(PaletteRole::tourWindow, scheme);
        thick = paletteColor(PaletteRole::tourCard, scheme);
    }
};

// A colour at an opacity of its own (replacing the palette's).
Color at(PaletteColor c, double opacity) {
    c.opacity = std::clamp(opacity, 0.0, 1.0);
    return c.toColor();
}

// A colour faded by `f` (its own opacity times f).
Color faded(Color c, double f) {
    const double a = std::clamp(c.alpha() * f, 0.0, 1.0);
    return Color{(static_cast<uint32_t>(std::lround(a * 255)) << 24) | (c.argb & 0xFFFFFF)};
}

// A colour brightened as a toolkit brightens one: its value times `factor`; what passes the top is taken
// from its saturation instead.
Color lighter(PaletteColor c, double factor) {
    const double maxc = std::max({c.red, c.green, c.blue}), minc = std::min({c.red, c.green, c.blue});
    const double v = maxc, s = maxc > 0 ? (maxc - minc) / maxc : 0;
    double hue = 0;
    if (maxc > minc) {
        const double d = maxc - minc;
        if (maxc == c.red) hue = std::fmod((c.green - c.blue) / d + 6, 6);
        else if (maxc == c.green) hue = (c.blue - c.red) / d + 2;
        else hue = (c.red - c.green) / d + 4;
    }
    double nv = v * factor, ns = s;
    if (nv > 1) {
        ns = std::max(0.0, s - (nv - 1));
        nv = 1;
    }
    const double chroma = nv * ns;
    const double x = chroma * (1 - std::abs(std::fmod(hue, 2) - 1));
    const double m = nv - chroma;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0: r = chroma, g = x; break;
        case 1: r = x, g = chroma; break;
        case 2: g = chroma, b = x; break;
        case 3: g = x, b = chroma; break;
        case 4: r = x, b = chroma; break;
        default: r = chroma, b = x; break;
    }
    return Color::rgba(r + m, g + m, b + m, c.opacity);
}

// A one-point line centred on the edge of a rounded box, as a pen draws around a path.
DrawCommand rim(const Rect& box, double radius, Color color) {
    return strokeCommand(box.insetBy(-0.5, -0.5), radius + 0.5, color, 1);
}

void push(DisplayList& out, DrawCommand c, double dx) {
    c.rect = c.rect.offsetBy(dx, 0);
    out.push_back(std::move(c));
}

void drawBackdrop(DisplayList& out, const TourColors& c, bool opaque) {
    const Rect page(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight);
    const double r = OnboardingTour::kCornerRadius;
    // Translucent only where the desktop blurs what shows through it.
    out.push_back(fillCommand(page, r, opaque ? at(c.regular, 1) : c.regular.toColor()));
    // A faint shade rising from the bottom edge, fading out 60 % of the way up.
    const double knee = page.height() * 0.4;
    DrawCommand top = fillCommand(Rect(0, 0, page.width(), knee), 0, at(c.primary, 0));
    top.secondColor = at(c.primary, 0.02);
    top.clip = DrawCommand::Clip{page, r};
    out.push_back(top);
    DrawCommand bottom = fillCommand(Rect(0, knee, page.width(), page.height() - knee), 0, at(c.primary, 0.02));
    bottom.secondColor = at(c.primary, 0.04);
    bottom.clip = DrawCommand::Clip{page, r};
    out.push_back(bottom);
    // A half-point rim centred on the edge.
    out.push_back(strokeCommand(page.insetBy(-0.25, -0.25), r + 0.25, at(c.primary, 0.10), 0.5));
}

void drawTexts(DisplayList& out, const OnboardingTour& tour, OnboardingStep step, const TourColors& c, double opacity) {
    if (opacity <= 0) return;
    const OnboardingTour::PageText text = tour.pageText(step);
    out.push_back(textCommand(text.title.frame, text.title.text, 28, 600, at(c.primary, opacity),
                              DrawCommand::Alignment::center));
    for (const TextLine& line : text.subtitle)
        out.push_back(
            textCommand(line.frame, line.text, 14, 400, at(c.primary, 0.75 * opacity), DrawCommand::Alignment::center));
}

std::optional<std::vector<ModifierChip>> chipsOf(const OnboardingTour& tour, OnboardingCard card) {
    const AppSettings* s = tour.services().settings;
    if (!s) return std::nullopt;
    if (card == OnboardingCard::moveModifier)
        return modifierChips(s->activeModifierKeys(), s->activeLayoutPickerModifierKeys());
    if (card == OnboardingCard::pickerModifier)
        return modifierChips(s->activeLayoutPickerModifierKeys(), s->activeModifierKeys());
    return std::nullopt;
}

// A step's card as laid out, moved `dx` across, at an opacity.
void drawCard(DisplayList& out, const OnboardingTour& tour, OnboardingStep step, const TourColors& c, double dx,
              double opacity) {
    const bool granted = tour.flow().isAccessibilityGranted();
    const OnboardingTour::CardLayout layout = OnboardingTour::cardLayout(step, granted, tour.hasTrackpad());
    if (layout.card == OnboardingCard::none || opacity <= 0) return;
    const auto lines = [&](const std::vector<TextLine>& text, double size, int weight, Color color,
                           DrawCommand::Alignment alignment) {
        for (const TextLine& line : text)
            push(out, textCommand(line.frame, line.text, size, weight, faded(color, opacity), alignment), dx);
    };
    switch (layout.card) {
        case OnboardingCard::moveModifier:
        case OnboardingCard::pickerModifier: {
            const auto chips = chipsOf(tour, layout.card);
            if (chips)
                for (size_t i = 0; i < chips->size() && i < layout.chips.size(); ++i) {
                    const ModifierChip& chip = (*chips)[i];
                    const Rect box = layout.chips[i];
                    const double o = opacity * chip.opacity();
                    push(out, fillCommand(box, 12, faded(chip.isSelected ? c.accent.toColor() : c.thick.toColor(), o)),
                         dx);
                    if (!chip.isSelected) push(out, rim(box, 12, at(c.primary, 0.08 * o)), dx);
                    const Color fg = chip.isSelected ? Color::rgba(1, 1, 1, o) : at(c.primary, 0.78 * o);
                    const Rect symbolBox(box.minX(), box.minY() + 8, box.width(), 24);
                    const std::string symbol = chip.symbol();
                    if (symbol.empty()) {
                        // The desktop's word alone, as its keyboard says it ("Strg").
                        push(out,
                             textCommand(box, chip.nameLine(), kChipWordFont.size, kChipWordFont.weight, fg,
                                         DrawCommand::Alignment::center),
                             dx);
                        continue;
                    }
                    if (chip.symbolIsSystemImage()) push(out, symbolCommand(symbolBox, symbol, 14, fg), dx);
                    else push(out, textCommand(symbolBox, symbol, 17, 600, fg, DrawCommand::Alignment::center), dx);
                    push(out,
                         textCommand(Rect(box.minX(), box.minY() + 33, box.width(), 14), chip.nameLine(), 9, 500,
                                     faded(fg, 0.85), DrawCommand::Alignment::center),
                         dx);
                }
            lines(layout.note, 11, 400, c.tertiary.toColor(), DrawCommand::Alignment::center);
            break;
        }
        case OnboardingCard::accessibilityStatus: {
            push(out, fillCommand(layout.frame, 14, faded(c.thick.toColor(), opacity)), dx);
            push(out, rim(layout.frame, 14, faded(granted ? at(c.green, 0.35) : at(c.primary, 0.08), opacity)), dx);
            const Rect badge = layout.badge;
            push(out,
                 fillCommand(badge, std::min(badge.width(), badge.height()) / 2,
                             at(granted ? c.green : c.orange, 0.18 * opacity)),
                 dx);
            push(out,
                 symbolCommand(badge, granted ? "checkmark" : "lock.shield.fill", granted ? 18 : 16,
                               faded((granted ? c.green : c.orange).toColor(), opacity)),
                 dx);
            lines(layout.statusTitle, 13, 600, c.primary.toColor(), DrawCommand::Alignment::leading);
            lines(layout.statusPath, 11, 400, c.secondary.toColor(), DrawCommand::Alignment::leading);
            if (layout.button) {
                push(out, fillCommand(layout.button->frame, 7, faded(c.accent.toColor(), opacity)), dx);
                push(out,
                     textCommand(layout.button->frame, layout.button->text, 12, 600, Color::rgba(1, 1, 1, opacity),
                                 DrawCommand::Alignment::center),
                     dx);
            }
            break;
        }
        case OnboardingCard::tabGroupsToggle: {
            push(out, fillCommand(layout.frame, 14, faded(c.thick.toColor(), opacity)), dx);
            push(out, rim(layout.frame, 14, at(c.primary, 0.08 * opacity)), dx);
            lines(layout.toggleTitle, 13, 500, c.primary.toColor(), DrawCommand::Alignment::leading);
            const bool on = tour.tabbingEnabled();
            const Rect track = layout.toggleSwitch;
            push(out, fillCommand(track, 11, on ? faded(c.accent.toColor(), opacity) : at(c.primary, 0.18 * opacity)),
                 dx);
            push(out,
                 fillCommand(Rect(on ? track.maxX() - 20 : track.minX() + 2, track.minY() + 2, 18, 18), 9,
                             Color::rgba(1, 1, 1, opacity)),
                 dx);
            break;
        }
        case OnboardingCard::none: break;
    }
}

void drawPrimaryButton(DisplayList& out, const OnboardingTour& tour, const TourColors& c) {
    const Rect box = OnboardingTour::primaryButtonFrame();
    // The accent-coloured shadow under the capsule, 4 pt down, soft over about 10 pt.
    for (int i = 10; i >= 1; --i) {
        const Rect r = box.offsetBy(0, 4).insetBy(-i, -i);
        out.push_back(fillCommand(r, r.height() / 2, at(c.accent, 0.28 / 10.0 * (1.0 - i / 11.0))));
    }
    DrawCommand capsule = fillCommand(box, box.height() / 2, lighter(c.accent, 1.12));
    capsule.secondColor = c.accent.toColor();
    out.push_back(capsule);
    out.push_back(
        textCommand(box, tour.primaryButtonText().text, 13, 500, Color::rgba(1, 1, 1), DrawCommand::Alignment::center));
}

void drawTopBar(DisplayList& out, const OnboardingTour& tour, const TourColors& c) {
    const auto button = [&](const Rect& box, const char* symbol) {
        out.push_back(fillCommand(box, box.height() / 2, c.thick.toColor()));
        out.push_back(strokeCommand(box, box.height() / 2, at(c.primary, 0.08), 0.5));
        out.push_back(symbolCommand(box, symbol, 12, at(c.primary, 0.75)));
    };
    button(OnboardingTour::backButtonFrame(), tour.flow().backSymbol());
    button(OnboardingTour::finishButtonFrame(), "checkmark");
}

// The key of a node of the page `step`: each page's controls are elements of their own, so that a screen
// reader meets the focus on a new page's control as a new one, in a new page, and hears the page's title.
std::string pageKey(const std::string& key, OnboardingStep step) { return key + "@" + caseName(step); }

// The key of the node a control of the tour's focus ring is.
std::string focusKey(TourControl control, OnboardingStep step) {
    switch (control) {
        case TourControl::back: return pageKey("back", step);
        case TourControl::finish: return pageKey("finish", step);
        case TourControl::openSettings: return pageKey("openSettings", step);
        case TourControl::tabGroupsSwitch: return pageKey("tabGroupsSwitch", step);
        case TourControl::primary: return pageKey("primary", step);
        default:
            return pageKey("chip" + std::to_string(static_cast<int>(control) - static_cast<int>(TourControl::chip0)),
                           step);
    }
}

void drawFocusRing(DisplayList& out, const OnboardingTour& tour, const TourColors& c) {
    const auto focused = tour.focusedControl();
    if (!focused) return;
    double radius = 12;  // a chip's
    Rect frame;
    const OnboardingTour::CardLayout card = tour.cardLayout();
    switch (*focused) {
        case TourControl::back:
            radius = 15;
            frame = OnboardingTour::backButtonFrame();
            break;
        case TourControl::finish:
            radius = 15;
            frame = OnboardingTour::finishButtonFrame();
            break;
        case TourControl::openSettings:
            radius = 7;
            if (!card.button) return;
            frame = card.button->frame;
            break;
        case TourControl::tabGroupsSwitch:
            radius = 14;
            frame = card.frame;
            break;
        case TourControl::primary:
            radius = 19;
            frame = OnboardingTour::primaryButtonFrame();
            break;
        default:
            frame =
                tour.chipFrame(static_cast<size_t>(static_cast<int>(*focused) - static_cast<int>(TourControl::chip0)));
            break;
    }
    // A three-point pen centred 2.5 pt outside the control: a stroke inside a box a point and a half wider.
    const Rect ring = frame.insetBy(-2.5, -2.5);
    out.push_back(strokeCommand(ring.insetBy(-1.5, -1.5), radius + 4, at(c.accent, 0.55), 3));
}

}  // namespace

DisplayList drawTourPage(const OnboardingTour& tour, bool opaque) {
    DisplayList out;
    const TourColors c(tour.isDark());
    drawBackdrop(out, c, opaque);
    const double progress = tour.stepTransition();

    // Page dots, where the dot spring has them now.
    const std::vector<Rect> dots = tour.pageDotFrames();
    for (size_t i = 0; i < dots.size(); ++i)
        out.push_back(fillCommand(dots[i], 3, at(c.primary, tour.dotOpacity(static_cast<int>(i)))));

    // The two pages' texts cross-fade, each at its share.
    const auto leaving = tour.leavingStep();
    const OnboardingStep current = tour.flow().currentStep();
    if (leaving && progress < 1) drawTexts(out, tour, *leaving, c, 1 - progress);
    if (progress > 0) drawTexts(out, tour, current, c, std::min(progress, 1.0));

    // The card area: the old card leaves towards one edge while the new one comes in from the other, each on
    // whole points.
    const bool forward = tour.flow().goingForward();
    const double travel = 80;
    if (leaving && OnboardingTour::card(*leaving) != tour.currentCard())
        drawCard(out, tour, *leaving, c, std::round((forward ? -travel : travel) * progress), 1 - progress);
    drawCard(out, tour, current, c, std::round((forward ? travel : -travel) * (1 - progress)), progress);

    drawPrimaryButton(out, tour, c);
    drawTopBar(out, tour, c);
    drawFocusRing(out, tour, c);
    return out;
}

std::vector<AccessibleNode> tourControls(OnboardingTour& tour) {
    const OnboardingFlow& flow = tour.flow();
    const OnboardingStep step = flow.currentStep();
    std::vector<AccessibleNode> out;
    // Each press goes to the tour, and the page follows: a press that changes nothing of the flow (a chip,
    // the switch) is told as well.
    const auto act = [&tour](std::function<void()> action) {
        return [&tour, action = std::move(action)] {
            action();
            if (tour.onChange) tour.onChange();
        };
    };
    const auto add = [&out](std::string role, std::string name, const Rect& frame, std::string key = {},
                            int parent = -1) -> AccessibleNode& {
        AccessibleNode n;
        n.role = std::move(role);
        n.name = std::move(name);
        n.frame = frame;
        n.key = std::move(key);
        n.parent = parent;
        out.push_back(std::move(n));
        return out.back();
    };
    const auto span = [](const std::vector<TextLine>& lines) {
        return lines.empty()
                   ? Rect()
                   : Rect(lines.front().frame.origin,
                          Size{lines.front().frame.width(), lines.back().frame.maxY() - lines.front().frame.minY()});
    };
    // Names are read at every listing, so that a change of the interface language reaches them. The tap
    // zones come first: the controls over the media lie in front of them.
    add("button", localized("Previous Step", "Previous Step"), OnboardingTour::leftZoneFrame(), "previous").press =
        act([&tour] { tour.clickLeftZone(); });
    add("button", localized("Next Step", "Next Step"), OnboardingTour::rightZoneFrame(), "next").press =
        act([&tour] { tour.clickRightZone(); });

    // The page: named by its title and holding its texts and controls, as a dialog holds its labels. A new
    // page is a new element, and the focus coming into it makes a screen reader say its title and read the
    // texts it holds; the page repeats none of them itself, or the reader would say them twice.
    const OnboardingTour::PageText page = tour.pageText(step);
    const std::string sub = subtitle(step, tour.hasTrackpad());
    const int pageNode = static_cast<int>(out.size());
    const Rect pageFrame(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight);
    add("group", title(step), pageFrame, pageKey("page", step));
    const auto onPage = [&](std::string role, std::string name, const Rect& frame,
                            std::string key = {}) -> AccessibleNode& {
        return add(std::move(role), std::move(name), frame, key.empty() ? key : pageKey(key, step), pageNode);
    };
    onPage("heading", title(step), page.title.frame, "title").truncated = page.titleTruncated;
    if (!sub.empty()) onPage("text", sub, span(page.subtitle)).truncated = page.subtitleTruncated;
    onPage("button", flow.stepIndex() == 0 ? localized("Close", "Close") : localized("Back", "Back"),
           OnboardingTour::backButtonFrame(), "back")
        .press = act([&tour] { tour.flow().backOrClose(); });
    onPage("button", localized("Finish", "Finish"), OnboardingTour::finishButtonFrame(), "finish").press =
        act([&tour] { tour.flow().close(); });
    AccessibleNode& primary =
        onPage("button", flow.primaryButtonTitle(), OnboardingTour::primaryButtonFrame(), "primary");
    primary.press = act([&tour] { tour.flow().performPrimaryAction(); });
    primary.truncated = tour.primaryButtonText().truncated;

    const OnboardingTour::CardLayout card = tour.cardLayout();
    if (card.card == OnboardingCard::accessibilityStatus) {
        const bool granted = flow.isAccessibilityGranted();
        const std::string status = localized(granted ? "Permission granted" : "Waiting for permission",
                                             granted ? "Permission granted" : "Waiting for permission");
        const int group = static_cast<int>(out.size());
        onPage("group", status, card.frame);
        AccessibleNode& statusTitle = add("text", status, span(card.statusTitle), {}, group);
        statusTitle.truncated = card.statusTruncated;
        if (!granted && card.button) {
            AccessibleNode& open = add("button", localized("Open Settings", "Open Settings"), card.button->frame,
                                       pageKey("openSettings", step), group);
            open.truncated = card.buttonTruncated;
            open.press = [&tour] { tour.openAccessibilitySettings(); };
        }
    }
    if (const auto chips = tour.chips()) {
        // What the chips choose the keys of, as the page's subtitle tells it: the chips of the two pages
        // look alike and must not sound alike.
        const std::string chosenFor = card.card == OnboardingCard::pickerModifier
                                          ? localized("onboarding.chips.picker", "Picker modifier")
                                          : localized("onboarding.chips.move", "Modifier for moving and resizing");
        for (size_t i = 0; i < chips->size(); ++i) {
            const ModifierChip& c = (*chips)[i];
            AccessibleNode& chip = onPage("checkBox", c.nameLine(), tour.chipFrame(i), "chip" + std::to_string(i));
            chip.context = chosenFor;
            chip.checked = c.isSelected;
            chip.enabled = c.isEnabled();
            chip.help = c.tooltip();
            chip.refusal = c.refusal(localized);
            chip.press = act([&tour, key = c.key] { tour.toggleChip(key); });
        }
    }
    if (card.card == OnboardingCard::pickerModifier)
        onPage("text",
               localized("Shared between Throw to Zone and Layout Picker.",
                         "Shared between Throw to Zone and Layout Picker."),
               span(card.note));
    if (card.card == OnboardingCard::tabGroupsToggle) {
        // The whole card is the switch's to press.
        AccessibleNode& toggle =
            onPage("checkBox", localized("Enable Tab Groups", "Enable Tab Groups"), card.frame, "tabGroupsSwitch");
        toggle.checked = tour.tabbingEnabled();
        toggle.press = act([&tour] { tour.setTabbingEnabled(!tour.tabbingEnabled()); });
    }
    // The control the focus ring is on: told focused, and heard as the ring reaches it. With the ring on
    // none, the keyboard is the page's (Return takes its primary button), and the page is told focused.
    const std::string key = tour.focusedControl() ? focusKey(*tour.focusedControl(), step) : pageKey("page", step);
    for (AccessibleNode& n : out)
        if (n.key == key) n.focused = true;
    return out;
}

}  // namespace qv
