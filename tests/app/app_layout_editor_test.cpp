// The custom-layout editor in the running program: opened by the shell, a layout drawn and saved, its hot
// key recorded while the program's hot keys stand still, and the hot key placing windows in its slots.

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "input/hotkey_manager.h"
#include "layouts/custom_layout_store.h"
#include "settings/shortcut_recorder.h"

namespace qv::apptest {
namespace {

constexpr uint16_t kKeyW = 13;

TEST(AppLayoutEditor, ADrawnLayoutIsSavedAndItsRecordedHotKeyPlacesWindows) {
    AppWorld w;
    w.application.onKeyWindowChanged = [&w](uint32_t n) { w.desktop.setOwnKeyWindow(n); };
    Program& program = w.startAndSettle();
    const uint32_t left = w.addWindow(Rect(300, 200, 500, 400), "Left", "com.example.one");
    const uint32_t right = w.addWindow(Rect(200, 300, 500, 400), "Right", "com.example.two");

    w.post(app::program_notifications::kOpenCustomLayoutEditor);
    w.loop.advance(0.2);
    CustomLayoutEditorWindow& editor = program.customLayoutEditor();
    ASSERT_TRUE(editor.isPresenting());
    ASSERT_TRUE(editor.panel());
    // Two columns, a third and two thirds, drawn with the mouse over the panel (accessibility coordinates:
    // the visible frame starts below the 25 pt menu bar).
    auto drag = [&](Point from, Point to) {
        w.desktop.mouse(EventType::leftMouseDown, from);
        for (int i = 1; i <= 4; ++i)
            w.desktop.mouse(EventType::leftMouseDragged,
                            {from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
        w.desktop.mouse(EventType::leftMouseUp, to);
        w.loop.runUntilIdle();
    };
    drag({1, 26}, {480, 899});
    editor.canvas()->setSelectedIndex(std::nullopt);
    drag({482, 26}, {1439, 899});
    ASSERT_EQ(editor.canvas()->slots().size(), 2u);
    editor.toolbar()->setName("Thirds");
    editor.save();
    ASSERT_FALSE(editor.isPresenting());
    ASSERT_EQ(program.customLayouts().all().size(), 1u);
    const CustomLayout saved = program.customLayouts().all()[0];
    EXPECT_EQ(saved.name, "Thirds");

    // Recording: the program's hot keys are down while the recorder listens.
    int done = 0;
    auto recorder = std::make_unique<ShortcutRecorder>(
        program.recorderContext(), ShortcutRecorder::Target::forCustomLayout(saved.id), [&] { ++done; });
    recorder->appear();
    EXPECT_EQ(program.hotkeys().recordingSessionCount(), 1);
    w.press(kKeyW, kCtrlOpt);  // Center's default shortcut: refused, named
    EXPECT_EQ(recorder->mode().kind, RecorderPillMode::Kind::inUse);
    EXPECT_FALSE(program.customLayouts().all()[0].hotkey.has_value());
    w.press(kKeyL, kCtrlOpt | eventflags::kCommand);
    EXPECT_EQ(done, 1);
    recorder.reset();
    EXPECT_EQ(program.hotkeys().recordingSessionCount(), 0);
    ASSERT_EQ(program.customLayouts().all()[0].hotkey,
              KeyCombo(kKeyL, carbon::kControl | carbon::kOption | carbon::kCommand));
    w.loop.runUntilIdle();

    w.press(kKeyL, kCtrlOpt | eventflags::kCommand);
    w.loop.advance(0.5);
    EXPECT_EQ(w.lastLayout(), LayoutReference::custom(saved.id));
    const Rect a = w.frameOf(left), b = w.frameOf(right);
    // One window in each column, the narrow one on the left.
    const Rect narrow = a.width() < b.width() ? a : b, wide = a.width() < b.width() ? b : a;
    EXPECT_NEAR(narrow.minX(), 0, 1);
    EXPECT_NEAR(narrow.width(), 1440 * 0.33, 15);
    EXPECT_NEAR(wide.maxX(), 1440, 1);
    EXPECT_NEAR(wide.minX(), narrow.maxX(), 1);
    EXPECT_NEAR(narrow.height(), 875, 1);
}

}  // namespace
}  // namespace qv::apptest
