// A key in the settings panel's workspace name field changes the field's node alone: a screen reader hears
// each edit, caret and selection as it would after a whole frame, while the panel's controls are not listed
// anew for it, and every element it knew stays the object it was, the field's reading its new text.

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <string>
#include <vector>

#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/accessible_tree.h"
#include "platform/x11/host/top_level_windows.h"
#include "qt_test_support.h"
#include "reader_log.h"
#include "sections/sections_harness.h"

namespace qv::test {
namespace {

struct SettingsPanelWindow {
    struct App {
        App() { qtApp(); }
    } app;
    SectionsHarness h;
    qt::TopLevelPanelFactory panels{h.desktop.screens()};
    sim::SimAppearance appearance;
    panel::PanelView* view = nullptr;
    std::unique_ptr<panel::PopoverPanelController> controller;

    SettingsPanelWindow() {
        h.sections->services().accessibilityGranted = [] { return true; };
        h.sections->services().captureWorkspace = [] { return workspaces::CaptureResult{}; };
        panel::PanelView::Services v;
        v.runLoop = &h.loop;
        v.notifications = &h.desktop.notifications();
        v.screens = &h.desktop.screens();
        v.makeSectionBody = [this](panel::PopoverSection s) { return h.sections->makeBody(s); };
        auto made = std::make_unique<panel::PanelView>(std::move(v));
        view = made.get();
        controller = std::make_unique<panel::PopoverPanelController>(
            panel::PopoverPanelController::Services{&panels, &h.loop, &h.desktop.screens(), &appearance,
                                                    "Quorvane Settings"},
            std::move(made));
        controller->showPanel(Rect(700, 0, 22, 25), AppearanceName::system);
        settle();
    }
    // The panel's window goes at the next turn of the event loop, with its nodes, whose acts hold the section
    // and with it the desktop's monitors: before the desktop.
    ~SettingsPanelWindow() {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            h.loop.advance(0.5);
            h.loop.runUntilIdle();
        }
    }
    bool press(const std::string& name) {
        for (const auto& e : view->elements())
            if (e.name == name && e.press) {
                e.press();
                settle();
                return true;
            }
        return false;
    }
    std::vector<QAccessibleInterface*> elements() const {
        auto* top = dynamic_cast<qt::TopLevelPanel*>(controller->panel());
        std::vector<QAccessibleInterface*> all;
        if (top && top->window()) qt::accessibleDescendants(QAccessible::queryAccessibleInterface(top->window()), all);
        return all;
    }
    void key(uint16_t code, uint64_t flags = 0, const std::string& typed = {}) {
        h.desktop.keyEvent(EventType::keyDown, code, flags, false, typed);
        h.desktop.keyEvent(EventType::keyUp, code, flags, false, typed);
    }
};

TEST(FieldEditHeard, AKeyInTheFieldIsHeardFromTheFieldsNodeAloneWithoutListingTheControlsAnew) {
    SettingsPanelWindow w;
    ReaderLog reader;
    ASSERT_TRUE(qt::screenReaderListens());
    ASSERT_TRUE(w.press("Workspaces"));
    ASSERT_TRUE(w.press("Capture Current Setup"));
    const std::vector<std::string> opened = reader.take();
    ASSERT_FALSE(opened.empty());
    ASSERT_EQ(opened.back(), "focus Workspace Name");
    const std::vector<QAccessibleInterface*> before = w.elements();
    int listings = 0;
    Panel* panel = w.controller->panel();
    panel->accessibleElements = [&listings, list = panel->accessibleElements] {
        ++listings;
        return list();
    };

    using namespace keycodes;
    w.key(kD, 0, "d");
    w.key(kE, 0, "e");
    w.key(kDelete);
    w.key(kLeftArrow, eventflags::kShift);
    EXPECT_EQ(reader.take(), (std::vector<std::string>{
                                 "replace 0 \"Workspace 1\" \"d\"",
                                 "caret 1",
                                 "select 1-1",
                                 "insert 1 \"e\"",
                                 "caret 2",
                                 "remove 1 \"e\"",
                                 "caret 1",
                                 "caret 0",
                                 "select 0-1",
                             }));
    EXPECT_EQ(listings, 0) << "a key listed the panel's controls anew";

    const std::vector<QAccessibleInterface*> after = w.elements();
    EXPECT_EQ(after, before) << "an element became another object";
    QAccessibleInterface* field = nullptr;
    for (QAccessibleInterface* e : after)
        if (e->role() == QAccessible::EditableText) field = e;
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(QAccessible::Value).toStdString(), "d");
    ASSERT_TRUE(field->textInterface());
    int start = -1, end = -1;
    field->textInterface()->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);

    // Return ends the editing, which changes more than the field: the controls are listed anew.
    w.key(kReturn);
    EXPECT_GT(listings, 0);
}

}  // namespace
}  // namespace qv::test
