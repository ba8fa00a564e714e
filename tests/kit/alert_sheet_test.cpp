#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/alert_sheet.h"
#include "platform/sim/sim_desktop.h"

namespace qv {
namespace {

// Half an em for every character: widths can be worked out by hand (13 pt text: 6.5 pt a character).
class HalfEmMeasurer final : public TextMeasurer {
public:
    double advance(std::string_view text, const TextFont& font) override {
        double chars = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) ++chars;
        return chars * font.size / 2;
    }
    double lineHeight(std::string_view, const TextFont& font) override { return font.size * 1.25; }
};

struct Metrics {
    TextMetrics metrics{std::make_unique<HalfEmMeasurer>()};
};

AlertSpec spec(std::string message, std::string informative, std::vector<std::string> buttons,
               std::optional<size_t> cancel = std::nullopt) {
    AlertSpec a;
    a.messageText = std::move(message);
    a.informativeText = std::move(informative);
    a.buttons = std::move(buttons);
    a.cancelButton = cancel;
    return a;
}

// ------------------------------------------------------------------------------------------- placement

// Two displays side by side: the primary one with a 70 pt Dock at the bottom (visible 0…1440 × 70…875),
// the second one lower down with no Dock (visible 1440…2720 × -200…575).
std::vector<ScreenRef> twoDisplays() {
    return {std::make_shared<Screen>(sim::makeScreen(Rect(0, 0, 1440, 900), 1, 70)),
            std::make_shared<Screen>(sim::makeScreen(Rect(1440, -200, 1280, 800), 2))};
}

struct PlacementCase {
    const char* name;
    std::optional<Rect> owner;
    Point pointer;
    Size size;
    Rect expected;
};

TEST(AlertPlacement, AnAlertSitsOverTheWindowThatAskedOnItsDisplay) {
    const Size alert{260, 175};
    const PlacementCase cases[] = {
        // Centred on the window (mid x 700), hanging from its top edge (800).
        {"window on the first display", Rect(300, 200, 800, 600), {2000, 0}, alert, Rect(570, 625, 260, 175)},
        {"window on the second display", Rect(1600, -100, 600, 500), {100, 100}, alert, Rect(1770, 225, 260, 175)},
        {"window mostly on the second display", Rect(1300, 0, 800, 400), {100, 100}, alert, Rect(1570, 225, 260, 175)},
        // Kept inside the visible frame of the window's display.
        {"window at the right edge", Rect(2500, 0, 220, 300), {100, 100}, alert, Rect(2460, 125, 260, 175)},
        {"window reaching under the menu bar", Rect(100, 300, 400, 600), {100, 100}, alert, Rect(170, 700, 260, 175)},
        {"window just above the Dock", Rect(600, 80, 300, 150), {100, 100}, alert, Rect(620, 70, 260, 175)},
        {"window off every display", Rect(4000, 0, 200, 200), {100, 100}, alert, Rect(2460, 25, 260, 175)},
        // An alert taller than the display keeps its top in view.
        {"alert taller than the display",
         Rect(300, 200, 800, 600),
         {0, 0},
         Size{260, 1000},
         Rect(570, -125, 260, 1000)},
        // No window: the display with the pointer, centred, a third of its free height down.
        {"no window, pointer on the second display", std::nullopt, {2000, 0}, alert, Rect(1950, 200, 260, 175)},
        {"no window, pointer on the first display", std::nullopt, {500, 500}, alert, Rect(590, 490, 260, 175)},
        {"no window, pointer off every display", std::nullopt, {5000, 5000}, alert, Rect(590, 490, 260, 175)},
    };
    const auto screens = twoDisplays();
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect placed = placeAlert(c.size, c.owner, screens, c.pointer);
        EXPECT_EQ(placed, c.expected);
    }
}

// ---------------------------------------------------------------------------------------------- layout

TEST(AlertLayoutTest, TwoShortButtonsSitSideBySideWithTheDefaultOnTheRight) {
    Metrics m;
    const AlertLayout l = layoutAlert(
        spec("Discard changes?", "Your edits to this layout will be lost.", {"Discard", "Keep Editing"}), m.metrics);
    ASSERT_EQ(l.buttons.size(), 2u);
    EXPECT_FALSE(l.stacked);
    EXPECT_EQ(l.buttons[0].title, "Discard");
    EXPECT_EQ(l.buttons[1].title, "Keep Editing");
    // Half the 220 pt content width each, 8 pt apart: the first (default) button on the right.
    EXPECT_EQ(l.buttons[1].frame, Rect(20, l.buttons[1].frame.minY(), 106, 26));
    EXPECT_EQ(l.buttons[0].frame, Rect(134, l.buttons[1].frame.minY(), 106, 26));
    EXPECT_EQ(l.size.width, 260);
    // Texts above the buttons, the buttons inside the alert with its bottom margin.
    EXPECT_LE(l.informative.maxY() + alert_metrics::kGapBeforeButtons, l.buttons[0].frame.minY());
    EXPECT_EQ(l.size.height, std::ceil(l.buttons[0].frame.maxY() + alert_metrics::kBottomPadding));
}

TEST(AlertLayoutTest, ButtonsThatDoNotFitHalfTheWidthTakeARowEach) {
    Metrics m;
    struct Case {
        const char* name;
        std::vector<std::string> buttons;
        size_t rows;
    };
    const Case cases[] = {
        // 14 characters: 91 pt, more than the 86 pt a half-width button leaves for its title.
        {"a long second title", {"Delete", "Keep Everything"}, 2},
        {"a long first title", {"Alle schließen", "Abbrechen"}, 2},
        {"one button", {"OK"}, 1},
        {"no buttons: OK", {}, 1},
        {"three buttons", {"Save", "Don't Save", "Cancel"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AlertLayout l = layoutAlert(spec("Title", "", c.buttons), m.metrics);
        EXPECT_TRUE(l.stacked);
        ASSERT_EQ(l.buttons.size(), c.rows);
        for (size_t i = 0; i < l.buttons.size(); ++i) {
            EXPECT_EQ(l.buttons[i].frame.minX(), 20);
            EXPECT_EQ(l.buttons[i].frame.width(), 220);
            if (i > 0) {
                EXPECT_EQ(l.buttons[i].frame.minY(), l.buttons[i - 1].frame.maxY() + 8);  // the default on top
            }
        }
        // Whole points, so that the alert's pixels line up with the desktop's.
        EXPECT_EQ(l.size.height, std::ceil(l.buttons.back().frame.maxY() + alert_metrics::kBottomPadding));
    }
    EXPECT_EQ(layoutAlert(spec("Title", "", {}), m.metrics).buttons[0].title, "OK");
}

TEST(AlertLayoutTest, TextsWrapToTheirLinesAndATitleTooLongForItsRowIsElided) {
    Metrics m;
    // 13 pt bold at 6.5 pt a character: 33 characters fit the 220 pt width, so this message takes two lines.
    const std::string message = "Close all windows in this group of windows now?";
    const std::string longTitle(40, 'W');
    const AlertLayout l = layoutAlert(spec(message, "Three windows will be closed.", {longTitle}), m.metrics);
    EXPECT_EQ(l.messageLines.size(), 2u);
    EXPECT_DOUBLE_EQ(l.message.height(), 2 * 13 * 1.25);
    EXPECT_EQ(l.informativeLines.size(), 1u);
    EXPECT_DOUBLE_EQ(l.informative.minY(), l.message.maxY() + alert_metrics::kGapBetweenTexts);
    ASSERT_EQ(l.buttons.size(), 1u);
    EXPECT_TRUE(l.buttons[0].truncated);
    EXPECT_EQ(l.buttons[0].title.substr(l.buttons[0].title.size() - 3), "…");
    EXPECT_LE(m.metrics.advance(l.buttons[0].title, alert_metrics::kButtonFont),
              220 - 2 * alert_metrics::kButtonTextInset);
    // Without an informative text the buttons follow the message.
    const AlertLayout bare = layoutAlert(spec("Short", "", {"OK"}), m.metrics);
    EXPECT_TRUE(bare.informativeLines.empty());
    EXPECT_DOUBLE_EQ(bare.buttons[0].frame.minY(), bare.message.maxY() + alert_metrics::kGapBeforeButtons);
}

// -------------------------------------------------------------------------------------------- controls

TEST(AlertControlsTest, KeysAnswerWithTheDefaultTheCancelOrTheFocusedButton) {
    using Key = AlertControls::Key;
    using Takes = AlertControls::ReturnTakes;
    struct Case {
        const char* name;
        size_t buttons;
        std::optional<size_t> cancel;
        std::vector<Key> keys;
        std::optional<size_t> answer;  // of the last key
        Takes returnTakes = Takes::defaultButton;
    };
    const Case cases[] = {
        {"Return takes the default", 2, 1, {Key::returnKey}, 0},
        {"Enter takes the default", 2, 1, {Key::enter}, 0},
        {"Escape takes the cancel button", 2, 1, {Key::escape}, 1},
        {"Escape takes a cancel button that comes first", 2, 0, {Key::escape}, 0},
        {"Escape does nothing without a cancel button", 2, std::nullopt, {Key::escape}, std::nullopt},
        {"a cancel button out of range is none", 2, 5, {Key::escape}, std::nullopt},
        {"Escape takes the lone button of an alert without a cancel button", 1, std::nullopt, {Key::escape}, 0},
        {"Escape takes the lone button whatever cancel button is named", 1, 3, {Key::escape}, 0},
        {"Space takes the focused button", 3, std::nullopt, {Key::space}, 0},
        {"Tab moves the focus on", 3, std::nullopt, {Key::tab, Key::space}, 1},
        {"Tab goes round", 3, std::nullopt, {Key::tab, Key::tab, Key::tab, Key::space}, 0},
        {"Shift-Tab goes back round", 3, std::nullopt, {Key::backtab, Key::space}, 2},
        {"Return ignores the focus", 3, std::nullopt, {Key::tab, Key::returnKey}, 0},
        {"on a PC, Return takes the default at first", 2, 1, {Key::returnKey}, 0, Takes::focusedButton},
        {"on a PC, Return takes the focused button",
         3,
         std::nullopt,
         {Key::tab, Key::returnKey},
         1,
         Takes::focusedButton},
        {"on a PC, Enter takes the focused button", 2, 1, {Key::backtab, Key::enter}, 1, Takes::focusedButton},
        {"Tab itself answers nothing", 2, std::nullopt, {Key::tab}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertControls controls(c.buttons, c.cancel, c.returnTakes);
        std::optional<size_t> answer;
        for (Key k : c.keys) answer = controls.key(k);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(AlertControlsTest, AClickAnswersOnlyWhenItEndsOnTheButtonItBeganOn) {
    Metrics m;
    const AlertLayout l = layoutAlert(spec("Discard changes?", "", {"Discard", "Keep Editing"}), m.metrics);
    const Point onDefault = l.buttons[0].frame.center(), onOther = l.buttons[1].frame.center();
    AlertControls controls(2, 1);

    controls.pressAt(l, onOther);
    EXPECT_EQ(controls.pressed(), 1u);
    EXPECT_EQ(controls.releaseAt(l, onOther), 1u);
    EXPECT_EQ(controls.pressed(), std::nullopt);

    controls.pressAt(l, onOther);
    EXPECT_EQ(controls.releaseAt(l, onDefault), std::nullopt);  // dragged off onto another button
    controls.pressAt(l, l.message.center());
    EXPECT_EQ(controls.pressed(), std::nullopt);
    EXPECT_EQ(controls.releaseAt(l, onDefault), std::nullopt);  // began on no button
    controls.pressAt(l, onDefault);
    EXPECT_EQ(controls.releaseAt(l, Point{-5, -5}), std::nullopt);  // released outside the alert
}

}  // namespace
}  // namespace qv
