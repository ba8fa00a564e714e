// The custom-layout hot-key recorder: what it accepts, whom it names for a taken combination, its timed
// modes on the virtual clock, and the suspension of the global hot keys for exactly as long as it listens.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "layout_test_support.h"
#include "layouts/custom_layout_shortcut_recorder.h"

namespace qv {
namespace {

using testing::LayoutWorld;
using Mode = CustomLayoutShortcutRecorder::Mode;
using Kind = Mode::Kind;

constexpr uint16_t kKeyK = 40, kKeyW = 13, kKeyA = 0, kEscape = 53;
// Key presses carry event flags, while stored hot keys carry Carbon modifiers, so the tests press
// with one set and compare results with the other.
constexpr uint64_t kCtrlOpt = eventflags::kControl | eventflags::kOption;
constexpr uint64_t kCmdOpt = eventflags::kCommand | eventflags::kOption;

// A layout world with two keyed layouts and one invented owner for each way a combination can be
// taken. The recorder's services read these maps and sets at call time, and the counters show what
// it called back. Declare the world before its recorder, because the callbacks point into the
// world and dropping a listening recorder still calls resumeHotkeys.
class RecorderWorld : public LayoutWorld {
public:
    RecorderWorld() {
        a = layout("A", KeyCombo{kKeyA, carbon::kControl | carbon::kShift});
        b = layout("B", KeyCombo{kKeyK, carbon::kCommand | carbon::kShift});
        // Connected after both layouts are added, so their own hot keys are not counted and
        // hotkeyChanges starts each test at 0.
        store.onHotkeysChanged = [this] { ++hotkeyChanges; };
    }
    Uuid layout(const std::string& name, std::optional<KeyCombo> hotkey) {
        CustomLayout l;
        l.id = Uuid::random();
        l.name = name;
        l.slots = {Rect(0, 0, 1, 1)};
        l.hotkey = hotkey;
        store.add(l);
        return l.id;
    }
    std::unique_ptr<CustomLayoutShortcutRecorder> make(const Uuid& id) {
        CustomLayoutShortcutRecorder::Services s;
        s.runLoop = &loop;
        s.store = &store;
        s.monitors = &desktop.appEventMonitors();
        s.suspendHotkeys = [this] { ++suspended; };
        // suspended is a balance that returns to 0 when each suspension is matched, while resumes
        // keeps growing, so a doubled resume shows up in both.
        s.resumeHotkeys = [this] { --suspended, ++resumes; };
        s.actionOwner = [this](const KeyCombo& c) -> std::optional<std::string> {
            auto it = actions.find(c);
            return it == actions.end() ? std::nullopt : std::optional(it->second);
        };
        s.workspaceOwner = [this](const KeyCombo& c) -> std::optional<std::string> {
            auto it = workspaces.find(c);
            return it == workspaces.end() ? std::nullopt : std::optional(it->second);
        };
        // A combination refused here has no owner to name, so the recorder shows reserved with an
        // empty text.
        s.systemAllows = [this](const KeyCombo& c) { return !heldElsewhere.count(c); };
        // Unlike systemAllows this does not refuse: the combination is stored and a notice
        // follows.
        s.systemAlsoUses = [this](const KeyCombo& c) { return systemOwned.count(c) > 0; };
        s.displayText = [](const KeyCombo& c) { return modifierSymbols(c.carbonModifiers) + " " + std::to_string(c.keyCode); };
        return std::make_unique<CustomLayoutShortcutRecorder>(s, id, [this] { ++done; });
    }
    // Drains the loop after the press so the recorder has handled it before the test looks. The
    // timed modes stay pending until the test advances the clock.
    void key(uint16_t code, uint64_t flags) {
        desktop.pressKey(code, flags);
        loop.runUntilIdle();
    }
    // The id must belong to a stored layout, since the lookup result is dereferenced unchecked.
    std::optional<KeyCombo> hotkeyOf(const Uuid& id) const { return store.layout(id)->hotkey; }

    Uuid a, b;
    std::map<KeyCombo, std::string> actions{{KeyCombo{kKeyW, carbon::kControl | carbon::kOption}, "Center"}};
    std::map<KeyCombo, std::string> workspaces{{KeyCombo{kKeyK, carbon::kControl | carbon::kShift}, "Studio"}};
    std::set<KeyCombo> heldElsewhere{KeyCombo{kKeyK, carbon::kOption | carbon::kShift}};
    std::set<KeyCombo> systemOwned{KeyCombo{kKeyW, carbon::kCommand | carbon::kOption}};
    int suspended = 0, resumes = 0, done = 0, hotkeyChanges = 0;
};

TEST(Recorder, RefusesTakenCombinationsNamingTheirOwnerAndKeepsThePreviousHotKey) {
    struct Case {
        const char* what;
        uint16_t key;
        uint64_t flags;
        Mode mode;
    };
    const Case cases[] = {
        {"a window action", kKeyW, kCtrlOpt, {Kind::inUse, "Center"}},
        {"another layout", kKeyK, eventflags::kCommand | eventflags::kShift, {Kind::inUse, "B"}},
        {"a workspace", kKeyK, eventflags::kControl | eventflags::kShift, {Kind::inUse, "Studio"}},
        {"another application", kKeyK, eventflags::kOption | eventflags::kShift, {Kind::reserved, ""}},
    };
    // A fresh world for each case keeps a pending timer or a changed hot key from reaching the
    // next one.
    for (const Case& c : cases) {
        RecorderWorld w;
        const auto before = w.hotkeyOf(w.a);
        auto recorder = w.make(w.a);
        recorder->startRecording();
        w.key(c.key, c.flags);
        // Compares kind and text together, so naming the wrong owner fails as well as the wrong
        // kind of refusal.
        EXPECT_EQ(recorder->flash(), c.mode) << c.what;
        EXPECT_EQ(w.hotkeyOf(w.a), before) << c.what << ": the refused combination takes nothing away";
        EXPECT_EQ(w.hotkeyOf(w.b), KeyCombo(kKeyK, carbon::kCommand | carbon::kShift)) << "B keeps its own";
        EXPECT_EQ(w.hotkeyChanges, 0);
        EXPECT_EQ(w.done, 0);
        EXPECT_TRUE(recorder->isListening());
        // 1.79 s is just short of the 1.8 s limit and the next 0.02 s brings it to 1.81 s, which
        // pins the delay from both sides.
        w.loop.advance(1.79);
        EXPECT_EQ(recorder->flash().kind, c.mode.kind);
        w.loop.advance(0.02);
        EXPECT_EQ(recorder->flash().kind, Kind::listening) << c.what << ": back after 1.8 s";
    }
}

TEST(Recorder, AFreeCombinationIsStoredAndEndsRecording) {
    RecorderWorld w;
    auto recorder = w.make(w.a);
    recorder->startRecording();
    w.key(kKeyA, 0);
    // Caps Lock and the function flag do not count as modifiers, so this press is ignored like the
    // bare key before it.
    w.key(kKeyA, eventflags::kAlphaShift | eventflags::kFunction);
    EXPECT_EQ(recorder->flash().kind, Kind::listening) << "no modifier: ignored";
    EXPECT_EQ(w.done, 0);
    // K with Control, Option and Command differs from B's, the workspace's and the other
    // application's K combinations in its modifiers alone, so ownership has to be matched on the
    // full set.
    w.key(kKeyK, kCtrlOpt | eventflags::kCommand);
    EXPECT_EQ(w.hotkeyOf(w.a), KeyCombo(kKeyK, carbon::kControl | carbon::kOption | carbon::kCommand));
    EXPECT_EQ(w.hotkeyChanges, 1);
    EXPECT_EQ(w.done, 1);

    // Recording A's own combination again is accepted.
    RecorderWorld again;
    // The search for an owner must leave out the layout being edited, or A would be refused in its
    // own name.
    auto own = again.make(again.a);
    own->startRecording();
    again.key(kKeyA, eventflags::kControl | eventflags::kShift);
    EXPECT_EQ(again.done, 1);
    EXPECT_EQ(again.hotkeyOf(again.a), KeyCombo(kKeyA, carbon::kControl | carbon::kShift));
}

TEST(Recorder, EscapeEndsWithoutAChangeWhateverTheModifiers) {
    // Command with Escape would otherwise pass as a free combination, so Escape has to be
    // recognised before the modifiers are weighed.
    for (uint64_t flags : {uint64_t{0}, uint64_t{eventflags::kCommand}}) {
        RecorderWorld w;
        auto recorder = w.make(w.a);
        recorder->startRecording();
        const auto before = w.hotkeyOf(w.a);
        w.key(kEscape, flags);
        EXPECT_EQ(w.done, 1);
        EXPECT_EQ(w.hotkeyOf(w.a), before);
    }
}

TEST(Recorder, ACombinationTheSystemAlsoUsesIsStoredWithANotice) {
    RecorderWorld w;
    auto recorder = w.make(w.a);
    recorder->startRecording();
    w.key(kKeyW, kCmdOpt);
    EXPECT_EQ(w.hotkeyOf(w.a), KeyCombo(kKeyW, carbon::kCommand | carbon::kOption));
    EXPECT_EQ(recorder->flash().kind, Kind::systemNotice);
    // Built by the displayText service from the modifier symbols, a space and the key code, 13 for
    // W.
    EXPECT_EQ(recorder->flash().text, "\u2325 \u2318 13");
    EXPECT_FALSE(recorder->isListening()) << "recording stops at once";
    EXPECT_EQ(w.suspended, 0) << "the hot keys are back";
    // Recording has already stopped, but the done callback waits 1.4 s so the notice can be read:
    // nothing at 1.39 s, one call by 1.41 s.
    w.loop.advance(1.39);
    EXPECT_EQ(w.done, 0);
    w.loop.advance(0.02);
    EXPECT_EQ(w.done, 1);

    // Leaving the screen during the notice cancels the pending end.
    RecorderWorld early;
    auto gone = early.make(early.a);
    gone->startRecording();
    early.key(kKeyW, kCmdOpt);
    // The hot keys came back when the notice began, so destroying the recorder must neither resume
    // them again nor leave a timer that calls done.
    gone.reset();
    early.loop.advance(2);
    EXPECT_EQ(early.done, 0);
    EXPECT_EQ(early.resumes, 1);
}

TEST(Recorder, ASecondRefusalRestartsTheTimer) {
    RecorderWorld w;
    auto recorder = w.make(w.a);
    recorder->startRecording();
    w.key(kKeyW, kCtrlOpt);
    w.loop.advance(1.0);
    w.key(kKeyK, eventflags::kOption | eventflags::kShift);
    // The clock now stands at 2.0 s. The first refusal's timer would have fired at 1.8 s, so a
    // reserved flash here shows it was replaced. The second one ends at 2.8 s, just before the
    // 2.81 s reached below.
    w.loop.advance(1.0);
    EXPECT_EQ(recorder->flash().kind, Kind::reserved) << "1.8 s counts from the second refusal";
    w.loop.advance(0.81);
    EXPECT_EQ(recorder->flash().kind, Kind::listening);
}

TEST(Recorder, TheHotKeysAreSuspendedOnceAndResumedOnceHoweverRecordingEnds) {
    RecorderWorld w;
    {
        auto recorder = w.make(w.a);
        recorder->startRecording();
        // Starting while already listening must not suspend again, because one resume could not
        // balance two suspensions.
        recorder->startRecording();
        EXPECT_EQ(w.suspended, 1);
        // Forgets earlier deliveries so the loop below judges this key press alone. The press has
        // no modifier, so it is swallowed even though the recorder ignores it.
        w.desktop.clearDeliveries();
        w.key(kKeyA, 0);
        for (const auto& d : w.desktop.deliveries())
            EXPECT_NE(d.event.type, EventType::keyDown) << "every key press is used up while listening";
    }
    EXPECT_EQ(w.suspended, 0) << "dropping the recorder resumes";
    EXPECT_EQ(w.resumes, 1);

    // The second recorder shares the world, so resumes goes on from 1. Two stops and the
    // destruction together may add just one more.
    auto recorder = w.make(w.a);
    recorder->startRecording();
    recorder->stopRecording();
    recorder->stopRecording();
    recorder.reset();
    EXPECT_EQ(w.resumes, 2);
    EXPECT_EQ(w.suspended, 0);
}

}  // namespace
}  // namespace qv
