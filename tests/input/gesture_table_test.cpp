// The gesture recogniser's transition table, one case per row: a script that brings the monitor to the
// row's state, the event of the row, and what follows: the callbacks in order with the phase they ran in,
// whether the application under the pointer received the event, and the state reached.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input_harness.h"

namespace qv::test {
namespace {

// Runs the gesture recogniser through one transition per row, using a harness that imitates held
// modifiers, mouse buttons, keys and finger contacts. For each row a new harness is configured,
// the setup script brings the monitor to its starting state, the records are cleared and the row's
// event is sent. The callbacks heard, the delivery of the event to the application and the three
// state flags are then compared with the row. Each expected callback name starts with its phase:
// drags run inline, other callbacks are posted, and a delayed one is marked as later. Rows share
// nothing but the constant table, so their order carries no meaning.
struct State {
    bool moving = false, resizing = false, throwing = false;
};
// All flags false means that no move, resize or dragged throw is running. A sticky throw has no
// flag here, so the sticky rows end in this state too, even those that leave the sticky throw
// unfinished.
const State kIdle{};
const State kMoving{true, false, false};
const State kResizing{false, true, false};
const State kThrowing{false, false, true};

struct Row {
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // GoogleTest accepts there.
    const char* name;
    // May be null when the row starts from a freshly configured harness; the runner checks before
    // calling it.
    std::function<void(InputHarness&)> setup;
    std::function<void(InputHarness&)> act;
    // The order counts, and an empty list means that no callback at all may be heard.
    std::vector<std::string> expected;
    // The event the row is about, and whether the application received it.
    EventType event;
    bool delivered;
    State next;
    // Needed where a callback waits for a delay, and where a row has to show that a delayed
    // callback no longer comes. At zero the clock is left alone after the event.
    double laterSeconds = 0;  // advance the clock after the event and record what fires
};

// No mouse event leads to this state: the monitor is told directly that a sticky throw began. That
// is why the flag for a dragged throw stays false in the rows that use it.
void sticky(InputHarness& h) {
    h.monitor->stickyThrowBegan();
    h.monitor->updateKeyboardTap();
    h.settle();
}

const std::vector<Row>& rows() {
    // Built once on the first call; the reference returned below stays valid for the rest of the
    // run.
    static const std::vector<Row> table = {
        // ---- Idle
        {"IdleLeftDownPickerStartsThrow",
         [](InputHarness& h) { h.hold(kOpt); },
         [](InputHarness& h) { h.leftDown(kOpt); },
         {"posted onThrowStart"},
         EventType::leftMouseDown,
         false,
         kThrowing},
        {"IdleLeftDownComboAfterRecentRightPress",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.rightDown(kCmd);
             h.rightUp(kCmd);
             // The right click started and ended a resize, whose callbacks are cleared before the
             // row's event. At 0.2 seconds it still counts as recent, so the left press becomes a
             // combination and not the start of a move.
             h.loop.advance(0.2);
         },
         [](InputHarness& h) { h.leftDown(kCmd); },
         {"posted onLeftRightCombo"},
         EventType::leftMouseDown,
         false,
         kIdle},
        {"IdleLeftDownComboWhileRightHeld",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.rightDown(kCmd);
             h.rightUp(kCmd);
             h.loop.advance(1.0);
             // A single click here would start a resize, and a left press during a resize is
             // swallowed without a callback, so the combination would not be heard.
             h.rightDown(kCmd, 2);  // a double right click leaves the button down outside a resize
         },
         [](InputHarness& h) { h.leftDown(kCmd); },
         {"posted onLeftRightCombo"},
         EventType::leftMouseDown,
         false,
         kIdle},
        {"IdleLeftDownDouble",
         [](InputHarness& h) {
             // The first click starts and ends a move. The click count of 2 on the next press
             // makes the difference: with a count of 1 and no recent right press, the same press
             // would start another move.
             h.hold(kCmd);
             h.leftDown(kCmd);
             h.leftUp(kCmd);
         },
         [](InputHarness& h) { h.leftDown(kCmd, 2); },
         {"posted onDoubleLeftClick"},
         EventType::leftMouseDown,
         false,
         kIdle},
        {"IdleLeftDownMoveModifierStartsMove",
         [](InputHarness& h) { h.hold(kCmd); },
         [](InputHarness& h) { h.leftDown(kCmd); },
         {"posted onMoveStart"},
         EventType::leftMouseDown,
         false,
         kMoving},
        {"IdleSecondThreeFingerClickThrowsToZone",
         [](InputHarness& h) {
             h.reconfigure([&](EventMonitor::Configuration& c) {
                 c.trackpadThrowToZoneTriggerMode = TrackpadTriggerMode::click;
             });
             // One full click with three fingers resting belongs to the setup. The trigger comes
             // on the press of the second click and not on its release, and that press is kept
             // from the application.
             h.fingers(3);
             h.leftDown();
             h.leftUp();
         },
         [](InputHarness& h) { h.leftDown(); },
         {"posted onTrackpadThrowToZone"},
         EventType::leftMouseDown,
         false,
         kIdle},
        {"IdleSecondFourFingerClickOpensPicker",
         [](InputHarness& h) {
             h.reconfigure([&](EventMonitor::Configuration& c) {
                 c.trackpadLayoutPickerTriggerMode = TrackpadTriggerMode::click;
             });
             // The same double click as in the row above, but the finger count selects the
             // callback: three fingers throw to a zone, four open the layout picker.
             h.fingers(4);
             h.leftDown();
             h.leftUp();
         },
         [](InputHarness& h) { h.leftDown(); },
         {"posted onTrackpadLayoutPicker"},
         EventType::leftMouseDown,
         false,
         kIdle},
        {"IdleLeftDownPlain",
         nullptr,
         [](InputHarness& h) { h.leftDown(); },
         {"posted onPotentialNativeResizeStart"},
         EventType::leftMouseDown,
         true,
         kIdle},
        {"IdleLeftUpLatched",
         [](InputHarness& h) {
             h.reconfigure([&](EventMonitor::Configuration& c) {
                 c.trackpadThrowToZoneTriggerMode = TrackpadTriggerMode::click;
             });
             h.fingers(3);
             h.leftDown();
             h.leftUp();
             // This second press was swallowed as a trigger, so its release has to be swallowed as
             // well; otherwise the application would see a button released that it never saw
             // pressed.
             h.leftDown();
         },
         [](InputHarness& h) { h.leftUp(); },
         {},
         EventType::leftMouseUp,
         false,
         kIdle},
        {"IdleLeftUpPlain",
         [](InputHarness& h) { h.leftDown(); },
         [](InputHarness& h) { h.leftUp(); },
         {"posted onPotentialNativeResizeEnd"},
         EventType::leftMouseUp,
         true,
         kIdle},
        {"IdleRightDownPickerToggles",
         [](InputHarness& h) { h.hold(kOpt); },
         [](InputHarness& h) { h.rightDown(kOpt); },
         {"posted onLayoutPickerToggle"},
         EventType::rightMouseDown,
         false,
         kIdle},
        {"IdleRightDownComboAfterRecentLeftPress",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.leftDown(kCmd);
             h.leftUp(kCmd);
             // Mirrors the left-button row with the earlier press 0.3 seconds old. The combination
             // goes before the resize that this right press would otherwise start.
             h.loop.advance(0.3);
         },
         [](InputHarness& h) { h.rightDown(kCmd); },
         {"posted onLeftRightCombo"},
         EventType::rightMouseDown,
         false,
         kIdle},
        {"IdleRightDownDouble",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.rightDown(kCmd);
             h.rightUp(kCmd);
         },
         [](InputHarness& h) { h.rightDown(kCmd, 2); },
         {"posted onDoubleRightClick"},
         EventType::rightMouseDown,
         false,
         kIdle},
        {"IdleRightDownMoveModifierStartsResize",
         [](InputHarness& h) { h.hold(kCmd); },
         [](InputHarness& h) { h.rightDown(kCmd); },
         {"posted onResizeStart"},
         EventType::rightMouseDown,
         false,
         kResizing},
        {"IdleRightDownPlain",
         nullptr,
         [](InputHarness& h) { h.rightDown(); },
         {},
         EventType::rightMouseDown,
         true,
         kIdle},
        {"IdleRightUpLatched",
         [](InputHarness& h) {
             h.hold(kOpt);
             // The picker took this press although no gesture began, so the matching release is
             // withheld too and brings no callback of its own.
             h.rightDown(kOpt);
         },
         [](InputHarness& h) { h.rightUp(kOpt); },
         {},
         EventType::rightMouseUp,
         false,
         kIdle},
        {"IdleRightUpPlain",
         [](InputHarness& h) { h.rightDown(); },
         [](InputHarness& h) { h.rightUp(); },
         {},
         EventType::rightMouseUp,
         true,
         kIdle},
        {"IdleLeftDragPasses",
         [](InputHarness& h) { h.leftDown(); },
         [](InputHarness& h) { h.leftDrag(); },
         {},
         EventType::leftMouseDragged,
         true,
         kIdle},
        {"IdleRightDragPasses",
         [](InputHarness& h) { h.rightDown(); },
         [](InputHarness& h) { h.rightDrag(); },
         {},
         EventType::rightMouseDragged,
         true,
         kIdle},
        // ---- Moving
        {"MovingLeftDragInline",
         [](InputHarness& h) {
             // The start of the move is posted, but its drags are expected inline, and the
             // application sees none of them.
             h.hold(kCmd);
             h.leftDown(kCmd);
         },
         [](InputHarness& h) { h.leftDrag(kCmd); },
         {"inline onMoveDrag"},
         EventType::leftMouseDragged,
         false,
         kMoving},
        {"MovingLeftUpEnds",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.leftDown(kCmd);
         },
         [](InputHarness& h) { h.leftUp(kCmd); },
         {"posted onMoveEnd"},
         EventType::leftMouseUp,
         false,
         kIdle},
        {"MovingRightDownPickerToggles",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.leftDown(kCmd);
             // The picker modifier replaces the move modifier while the button is still down. The
             // move survives the change, and the picker toggles without ending it.
             h.hold(kOpt);
         },
         [](InputHarness& h) { h.rightDown(kOpt); },
         {"posted onLayoutPickerToggle"},
         EventType::rightMouseDown,
         false,
         kMoving},
        {"MovingRightDownMoveModifierSwallowed",
         [](InputHarness& h) {
             h.hold(kCmd);
             // The left press is as recent as can be, yet the right press does not count as a
             // combination: a move in progress goes first and swallows it silently.
             h.leftDown(kCmd);
         },
         [](InputHarness& h) { h.rightDown(kCmd); },
         {},
         EventType::rightMouseDown,
         false,
         kMoving},
        {"MovingRightDownPlainPasses",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.leftDown(kCmd);
             // Letting go of the modifier does not end the move. The right press that follows is
             // an ordinary one and belongs to the application.
             h.hold(0);
         },
         [](InputHarness& h) { h.rightDown(); },
         {},
         EventType::rightMouseDown,
         true,
         kMoving},
        {"MovingLeftDownWithoutModifierEndsMissedMove",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.leftDown(kCmd);
             // A second left press during a move means that the release was missed. The monitor
             // ends the move first and then judges the press as if idle, hence two callbacks in
             // this order and a press that reaches the application.
             h.hold(0);
         },
         [](InputHarness& h) { h.leftDown(); },
         {"posted onMoveEnd", "posted onPotentialNativeResizeStart"},
         EventType::leftMouseDown,
         true,
         kIdle},
        // ---- Resizing
        {"ResizingRightDragInline",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.rightDown(kCmd);
         },
         [](InputHarness& h) { h.rightDrag(kCmd); },
         {"inline onResizeDrag"},
         EventType::rightMouseDragged,
         false,
         kResizing},
        {"ResizingRightUpEnds",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.rightDown(kCmd);
         },
         [](InputHarness& h) { h.rightUp(kCmd); },
         {"posted onResizeEnd"},
         EventType::rightMouseUp,
         false,
         kIdle},
        {"ResizingRightDownPickerToggles",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.rightDown(kCmd);
             // As during a move, the modifier may change in the middle of the gesture: the picker
             // toggles and the resize goes on.
             h.hold(kOpt);
         },
         [](InputHarness& h) { h.rightDown(kOpt); },
         {"posted onLayoutPickerToggle"},
         EventType::rightMouseDown,
         false,
         kResizing},
        {"ResizingLeftDownMoveModifierSwallowed",
         [](InputHarness& h) {
             h.hold(kCmd);
             // The counterpart of the right press during a move: no combination is reported and
             // the resize continues.
             h.rightDown(kCmd);
         },
         [](InputHarness& h) { h.leftDown(kCmd); },
         {},
         EventType::leftMouseDown,
         false,
         kResizing},
        {"ResizingRightDownWithoutModifierEndsMissedResize",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.rightDown(kCmd);
             // The counterpart of the missed move. A plain right press has no callback when idle,
             // so the end of the resize is all that is heard before the press passes on.
             h.hold(0);
         },
         [](InputHarness& h) { h.rightDown(); },
         {"posted onResizeEnd"},
         EventType::rightMouseDown,
         true,
         kIdle},
        // ---- Throwing
        {"ThrowingLeftDragInline",
         [](InputHarness& h) {
             h.hold(kOpt);
             h.leftDown(kOpt);
         },
         [](InputHarness& h) { h.leftDrag(kOpt); },
         {"inline onThrowDrag"},
         EventType::leftMouseDragged,
         false,
         kThrowing},
        {"ThrowingLeftUpEnds",
         [](InputHarness& h) {
             h.hold(kOpt);
             h.leftDown(kOpt);
         },
         [](InputHarness& h) { h.leftUp(kOpt); },
         {"posted onThrowEnd"},
         EventType::leftMouseUp,
         false,
         kIdle},
        {"ThrowingRightDownPickerToggles",
         [](InputHarness& h) {
             h.hold(kOpt);
             // Left press with the picker modifier starts the throw; the right press that follows
             // toggles the picker and leaves the throw running.
             h.leftDown(kOpt);
         },
         [](InputHarness& h) { h.rightDown(kOpt); },
         {"posted onLayoutPickerToggle"},
         EventType::rightMouseDown,
         false,
         kThrowing},
        {"ThrowingPickerReleaseCancels",
         [](InputHarness& h) {
             // A throw depends on its modifier, unlike a move or a resize: releasing it cancels
             // the throw at once. The modifier change itself still reaches the application.
             h.hold(kOpt);
             h.leftDown(kOpt);
         },
         [](InputHarness& h) { h.hold(0); },
         {"posted onThrowCancel"},
         EventType::flagsChanged,
         true,
         kIdle},
        {"ThrowingEscapeCancels",
         [](InputHarness& h) {
             // Key code 53 is Escape. It is withheld here because it served to cancel the throw.
             h.hold(kOpt);
             h.leftDown(kOpt);
         },
         [](InputHarness& h) { h.key(53, kOpt); },
         {"posted onThrowCancel"},
         EventType::keyDown,
         false,
         kIdle},
        // ---- Sticky throw (started by the delegate after a trackpad trigger)
        {"StickyPlainClickConfirms",
         sticky,
         [](InputHarness& h) { h.leftDown(); },
         {"posted onStickyThrowConfirm"},
         EventType::leftMouseDown,
         false,
         kIdle},
        {"StickyThreeFingerClickConfirmsLater",
         [](InputHarness& h) {
             sticky(h);
             // The first three-finger click might be followed by a second that means cancel, so
             // the confirmation waits. Moving the clock 0.5 seconds is enough for it to fire.
             h.fingers(3);
         },
         [](InputHarness& h) { h.leftDown(); },
         {"later onStickyThrowConfirm"},
         EventType::leftMouseDown,
         false,
         kIdle,
         0.5},
        {"StickySecondThreeFingerClickCancels",
         [](InputHarness& h) {
             sticky(h);
             h.fingers(3);
             h.leftDown();
             h.leftUp();
             // The second click comes 0.2 seconds after the first, while the confirmation is still
             // waiting. The row then moves another 0.6 seconds, 0.8 in all, and still expects the
             // cancel alone: the waiting confirmation must have been dropped.
             h.loop.advance(0.2);
             h.fingers(3, 0.0);
         },
         [](InputHarness& h) { h.leftDown(); },
         {"posted onStickyThrowCancel"},
         EventType::leftMouseDown,
         false,
         kIdle,
         0.6},
        {"StickyFourFingerClickCancels",
         [](InputHarness& h) {
             sticky(h);
             // Four fingers leave nothing to wait for, so the cancel is posted at once.
             h.fingers(4);
         },
         [](InputHarness& h) { h.leftDown(); },
         {"posted onStickyThrowCancel"},
         EventType::leftMouseDown,
         false,
         kIdle},
        {"StickyFiveFingerClickJudgedAsPlainPress",
         [](InputHarness& h) {
             sticky(h);
             // Five fingers match neither trackpad trigger, and the click does not confirm as one
             // without fingers would. It is judged as a plain press and goes to the application.
             h.fingers(5);
         },
         [](InputHarness& h) { h.leftDown(); },
         {"posted onPotentialNativeResizeStart"},
         EventType::leftMouseDown,
         true,
         kIdle},
        {"StickyThreeFingerClickWithTriggerOffJudgedAsPlainPress",
         [](InputHarness& h) {
             sticky(h);
             // Switched off after the sticky throw began, so the row shows that three fingers mean
             // something only while their trigger is enabled. The outcome is the same as with five
             // fingers.
             h.reconfigure([&](EventMonitor::Configuration& c) { c.trackpadThrowToZoneEnabled = false; });
             h.fingers(3);
         },
         [](InputHarness& h) { h.leftDown(); },
         {"posted onPotentialNativeResizeStart"},
         EventType::leftMouseDown,
         true,
         kIdle},
        {"StickyRightClickCancels",
         sticky,
         [](InputHarness& h) { h.rightDown(); },
         {"posted onStickyThrowCancel"},
         EventType::rightMouseDown,
         false,
         kIdle},
        {"StickyEscapeCancels",
         sticky,
         [](InputHarness& h) { h.key(53); },
         {"posted onStickyThrowCancel"},
         EventType::keyDown,
         false,
         kIdle},
        // ---- Modifier feedback
        {"IdleModifierHeldActivates",
         nullptr,
         [](InputHarness& h) { h.hold(kCmd | kShift); },
         {"posted onModifierActivated"},
         EventType::flagsChanged,
         true,
         kIdle},
        {"StickyModifierHeldActivates",
         sticky,
         [](InputHarness& h) { h.hold(kCmd); },
         {"posted onModifierActivated"},
         EventType::flagsChanged,
         true,
         kIdle},
        {"MovingModifierHeldActivatesSilently",
         [](InputHarness& h) {
             h.hold(kCmd);
             h.leftDown(kCmd);
             // The modifier has to be released first, or holding it again would be no change.
             // During a move that change brings no activation callback, where the idle and the
             // sticky rows expect one.
             h.hold(0);
             h.clearRecords();
         },
         [](InputHarness& h) { h.hold(kCmd); },
         {},
         EventType::flagsChanged,
         true,
         kMoving},
        {"ModifierReleasedDeactivates",
         [](InputHarness& h) { h.hold(kCmd); },
         [](InputHarness& h) { h.hold(0); },
         {"posted onModifierDeactivated"},
         EventType::flagsChanged,
         true,
         kIdle},
        {"PartialModifierIsNotHeld",
         nullptr,
         [](InputHarness& h) { h.hold(kCtrl); },
         {},
         EventType::flagsChanged,
         true,
         kIdle},
    };
    return table;
}

class GestureTable : public ::testing::TestWithParam<Row> {};

TEST_P(GestureTable, Row) {
    const Row& row = GetParam();
    // A new harness for each row keeps recent presses, swallowed buttons and waiting confirmations
    // from reaching the next one.
    InputHarness h;
    h.configure();
    if (row.setup) row.setup(h);
    // Setup scripts cause callbacks of their own, such as the posted start of a move, which would
    // otherwise turn up in the comparison below.
    h.clearRecords();
    row.act(h);
    // The clock has to move before the names are compared, or a delayed callback would be missed.
    if (row.laterSeconds > 0) h.later(row.laterSeconds);
    EXPECT_EQ(h.names(), row.expected);
    EXPECT_EQ(h.delivered(row.event), row.delivered);
    EXPECT_EQ(h.monitor->isMoving(), row.next.moving);
    EXPECT_EQ(h.monitor->isResizing(), row.next.resizing);
    EXPECT_EQ(h.monitor->isThrowing(), row.next.throwing);
    // A callback that carries a point must carry kP, unless it is a drag. The test for a point
    // comes first because some callbacks have none to read.
    for (const Call& c : h.calls) {
        if (c.point && c.name.find("Drag") == std::string::npos) {
            EXPECT_EQ(*c.point, kP) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recogniser, GestureTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::test
