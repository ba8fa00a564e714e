#pragma once
// An alert as the host shows it: its texts and buttons laid out with the text service, the place it takes
// on the screens, and what the mouse and the keyboard do in it. The host paints the layout and hands it the
// input; the answer is the index of the button taken (the platform's return code less the first button's).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "platform/kit/text_metrics.h"

namespace qv {

// Sizes and fonts (points).
namespace alert_metrics {
inline constexpr double kWidth = 260;
inline constexpr double kPadding = 20;
inline constexpr double kIconSize = 56;
inline constexpr double kGapAfterIcon = 12;
inline constexpr double kGapBetweenTexts = 6;
inline constexpr double kGapBeforeButtons = 18;
inline constexpr double kButtonHeight = 26;
inline constexpr double kButtonSpacing = 8;
inline constexpr double kButtonTextInset = 10;
inline constexpr double kBottomPadding = 16;
inline constexpr double kCornerRadius = 12;
inline constexpr TextFont kMessageFont{13, 700};
inline constexpr TextFont kInformativeFont{11, 400};
inline constexpr TextFont kButtonFont{13, 400};
}  // namespace alert_metrics

struct AlertLayout {
    struct Button {
        std::string title;  // as shown: elided when even a row of its own is too narrow
        Rect frame;
        bool truncated = false;
    };
    Size size;
    Rect icon;
    std::vector<std::string> messageLines;
    Rect message;
    std::vector<std::string> informativeLines;
    Rect informative;  // empty without an informative text
    // In the alert's order, so that a button's index is its answer. Two buttons that both fit half the
    // width sit side by side with the first (the default) on the right; otherwise each takes a row of its
    // own, the first on top.
    std::vector<Button> buttons;
    bool stacked = false;
};

// An alert without buttons shows one "OK", as the platform's does.
std::vector<std::string> alertButtonTitles(const AlertSpec& alert);

// Frames are in the alert's own points (top-left origin, y down). The texts break by the rules of
// `language`, the one they are written in (a code such as "ja"; empty: the rules common to all).
AlertLayout layoutAlert(const AlertSpec& alert, const TextMetrics& metrics, std::string_view language = {});

// Where an alert of `size` appears, in screen coordinates (bottom-left origin). It belongs to the window
// that asked, `owner` (that window's frame, screen coordinates): centred on it horizontally and hanging
// from its top edge, as a sheet from its window, on the screen that holds most of it. Without one it
// appears on the screen with the pointer (else the first screen), centred, a third of the way down its
// free height. Either way it stays inside that screen's visible frame; an alert larger than it keeps its
// top-left corner in view.
Rect placeAlert(Size size, const std::optional<Rect>& owner, const std::vector<ScreenRef>& screens, Point pointer);

// The buttons' state while the alert is up: which one has the keyboard focus (the default one at first)
// and which one the mouse holds down.
class AlertControls {
public:
    enum class Key { returnKey, enter, escape, space, tab, backtab };
    // What Return and Enter take: the default button wherever the focus is (the simulated system's way), or
    // the focused one (a PC desktop's), which is the default one until Tab moves the focus.
    enum class ReturnTakes { defaultButton, focusedButton };

    // `cancelButton` outside the buttons counts as none; an alert of one button has that one as its cancel
    // button.
    AlertControls(size_t buttonCount, std::optional<size_t> cancelButton,
                  ReturnTakes returnTakes = ReturnTakes::defaultButton);

    size_t focused() const { return focused_; }
    std::optional<size_t> pressed() const { return pressed_; }
    std::optional<size_t> cancelButton() const { return cancel_; }

    // The answer a key gives, if any: Return and Enter take the default (or the focused) button, Escape the cancel button
    // (nothing without one, which only an alert of several buttons lacks), Space the focused one; Tab and
    // Shift-Tab move the focus round the buttons.
    std::optional<size_t> key(Key key);
    // A press of the mouse on a button (nothing under the pointer: none) holds it down; the release
    // answers with that button when it lands on it again, and with nothing anywhere else.
    void pressAt(const AlertLayout& layout, Point p);
    std::optional<size_t> releaseAt(const AlertLayout& layout, Point p);
    // The button under a point of the alert, if any.
    static std::optional<size_t> buttonAt(const AlertLayout& layout, Point p);

private:
    size_t count_;
    std::optional<size_t> cancel_;
    ReturnTakes returnTakes_;
    size_t focused_ = 0;
    std::optional<size_t> pressed_;
};

}  // namespace qv
