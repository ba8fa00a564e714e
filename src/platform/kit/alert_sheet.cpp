/*
 * Turns an alert's texts and buttons into frames, finds the alert's place on the screens, and
 * turns key and mouse input into the index of the chosen button. Layout runs top to bottom with a
 * running y that each block advances, so the total height falls out at the end, and the resulting
 * size is what placement needs. The input state keeps only indices, and hit testing reads the
 * frames of the layout passed in, so a press and its release should be given the same layout.
 */
#include "platform/kit/alert_sheet.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

using namespace alert_metrics;

// Lines stacked from `top`, each centred in the content width.
Rect textBlock(const std::vector<std::string>& lines, const TextFont& font, const TextMetrics& metrics, double top) {
    // Each line is measured on its own, so lines of different heights still add up; no lines give
    // a block of zero height.
    double height = 0;
    for (const std::string& line : lines) height += metrics.lineHeight(line, font);
    return Rect(kPadding, top, kWidth - 2 * kPadding, height);
}

}  // namespace

// Never returns an empty list, which the height sum in layoutAlert relies on when it subtracts one
// from the count.
std::vector<std::string> alertButtonTitles(const AlertSpec& alert) {
    return alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
}

AlertLayout layoutAlert(const AlertSpec& alert, const TextMetrics& metrics, std::string_view language) {
    AlertLayout layout;
    const double content = kWidth - 2 * kPadding;
    layout.icon = Rect((kWidth - kIconSize) / 2, kPadding, kIconSize, kIconSize);
    double y = layout.icon.maxY() + kGapAfterIcon;

    layout.messageLines = metrics.breakLines(alert.messageText, kMessageFont, content, language);
    layout.message = textBlock(layout.messageLines, kMessageFont, metrics, y);
    y = layout.message.maxY();
    if (!alert.informativeText.empty()) {
        layout.informativeLines = metrics.breakLines(alert.informativeText, kInformativeFont, content, language);
        layout.informative = textBlock(layout.informativeLines, kInformativeFont, metrics, y + kGapBetweenTexts);
        y = layout.informative.maxY();
    } else {
        // y stays where the message ended, so a missing text adds no gap either.
        layout.informative = Rect(kPadding, y, content, 0);
    }
    y += kGapBeforeButtons;

    const std::vector<std::string> titles = alertButtonTitles(alert);
    // With the current metrics the content is 220 wide, so half is (220 - 8) / 2 = 106 and a title
    // has 106 - 20 = 86 points; one title wider than that stacks both buttons.
    const double half = (content - kButtonSpacing) / 2;
    const double textRoom = half - 2 * kButtonTextInset;
    layout.stacked = titles.size() != 2 || std::any_of(titles.begin(), titles.end(), [&](const std::string& t) {
                         return metrics.advance(t, kButtonFont) > textRoom;
                     });
    for (size_t i = 0; i < titles.size(); ++i) {
        AlertLayout::Button b;
        if (layout.stacked) {
            b.frame =
                Rect(kPadding, y + static_cast<double>(i) * (kButtonHeight + kButtonSpacing), content, kButtonHeight);
        } else {
            // The default button on the trailing side.
            const double x = i == 0 ? kPadding + half + kButtonSpacing : kPadding;
            // The first button starts at 20 + 106 + 8 = 134 and ends at 240, the right edge of the
            // content.
            b.frame = Rect(x, y, half, kButtonHeight);
        }
        const ElidedText shown = metrics.elide(titles[i], kButtonFont, b.frame.width() - 2 * kButtonTextInset);
        b.title = shown.text;
        b.truncated = shown.truncated;
        layout.buttons.push_back(std::move(b));
    }
    // Spacing lies only between rows: three stacked buttons take 3 * 26 + 2 * 8 = 94 points.
    const double buttonsHeight = layout.stacked ? static_cast<double>(titles.size()) * kButtonHeight +
                                                      static_cast<double>(titles.size() - 1) * kButtonSpacing
                                                : kButtonHeight;
    layout.size = Size{kWidth, std::ceil(y + buttonsHeight + kBottomPadding)};
    return layout;
}

Rect placeAlert(Size size, const std::optional<Rect>& owner, const std::vector<ScreenRef>& screens, Point pointer) {
    ScreenRef screen;
    double x = 0, top = 0;
    if (owner) {
        // Screen coordinates grow upward here, so maxY is the top edge, and the returned origin is
        // the top less the height.
        const Rect o = owner->standardized();
        screen = screenWithLargestOverlap(screens, ScreenRect(o));
        if (!screen) screen = screenNearest(screens, o.center());
        x = o.midX() - size.width / 2;
        top = o.maxY();
    } else {
        screen = screenContaining(screens, pointer);
        if (!screen && !screens.empty()) screen = screens.front();
    }
    if (!screen) return Rect(x, top - size.height, size.width, size.height);
    const Rect visible = screen->visibleFrame.standardized();
    if (!owner) {
        x = visible.midX() - size.width / 2;
        // A 300-point alert in a 900-point frame has 600 free, so its top sits 200 below the
        // frame's top.
        top = visible.maxY() - std::max(0.0, visible.height() - size.height) / 3;
    }
    // Inside the visible frame; where it cannot hold the whole alert, the left and top edges win.
    x = std::max(visible.minX(), std::min(x, visible.maxX() - size.width));
    // The outer min makes the top edge win, as the outer max does for the left edge; swapping
    // either pair would favour the opposite edge when the alert is too large.
    top = std::min(visible.maxY(), std::max(top, visible.minY() + size.height));
    return Rect(x, top - size.height, size.width, size.height);
}

AlertControls::AlertControls(size_t buttonCount, std::optional<size_t> cancelButton, ReturnTakes returnTakes)
    : count_(std::max<size_t>(1, buttonCount)), returnTakes_(returnTakes) {
    if (cancelButton && *cancelButton < count_) cancel_ = cancelButton;
    // A lone button is the alert's only way out, so Escape takes it as it would a Cancel; the keyboard is
    // never left shut in an alert that only the mouse can answer.
    else if (count_ == 1) cancel_ = 0;
}

std::optional<size_t> AlertControls::key(Key key) {
    switch (key) {
        case Key::returnKey:
        case Key::enter: return returnTakes_ == ReturnTakes::focusedButton ? focused_ : 0;
        case Key::escape: return cancel_;
        case Key::space: return focused_;
        case Key::tab: focused_ = (focused_ + 1) % count_; return std::nullopt;
        // The count is added before subtracting because the index is unsigned: from 0 of 3
        // buttons, (0 + 3 - 1) % 3 gives 2.
        case Key::backtab: focused_ = (focused_ + count_ - 1) % count_; return std::nullopt;
    }
    return std::nullopt;
}

std::optional<size_t> AlertControls::buttonAt(const AlertLayout& layout, Point p) {
    for (size_t i = 0; i < layout.buttons.size(); ++i)
        if (layout.buttons[i].frame.contains(p)) return i;
    return std::nullopt;
}

void AlertControls::pressAt(const AlertLayout& layout, Point p) { pressed_ = buttonAt(layout, p); }

std::optional<size_t> AlertControls::releaseAt(const AlertLayout& layout, Point p) {
    // The press is cleared wherever the release lands, so one press can give at most one answer.
    const std::optional<size_t> held = std::exchange(pressed_, std::nullopt);
    if (held && buttonAt(layout, p) == held) return held;
    return std::nullopt;
}

}  // namespace qv
