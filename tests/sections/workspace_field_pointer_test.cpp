// The workspaces section's name fields under the panel's pointer: a click elsewhere in the panel ends the
// editing as losing the keyboard does (the name commits), the capture form's own controls keep the field
// (its Cancel cancels, its Save saves once, its pop-up opens), and a drag from a press selects.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "panel/panel_view.h"
#include "panel/theme_palette.h"
#include "platform/keyboard_layout.h"
#include "platform/kit/text_field.h"
#include "platform/kit/text_metrics.h"
#include "sections_harness.h"
#include "sections/workspaces_section.h"

namespace qv::sections {
namespace {

using panel::PanelElement;
using panel::PopoverSection;

class FieldPointer : public test::SectionsPanel {
public:
    FieldPointer() {
        h.sections->services().accessibilityGranted = [] { return true; };
        h.sections->services().captureWorkspace = [this] {
            ++captures;
            return workspaces::CaptureResult{};
        };
        open(PopoverSection::workspaces);
    }
    Point middleOf(const std::string& name) const {
        const auto e = find(name);
        EXPECT_TRUE(e) << "no " << name;
        return e ? Point{e->frame.midX(), e->frame.midY()} : Point{};
    }
    // A point of the open section where no control lies: its background.
    Point background() const {
        const auto all = view->elements();
        for (double y = 60; y < 400; y += 2)
            for (double x = 2; x < 40; x += 2) {
                const Point p{x, y};
                const bool onControl = std::any_of(all.begin(), all.end(), [&](const PanelElement& e) {
                    return e.frame.contains(p) && (e.press || e.pressAt);
                });
                if (!onControl) return p;
            }
        ADD_FAILURE() << "no background";
        return {};
    }
    void click(Point p, uint64_t flags = 0) {
        h.desktop.flagsChanged(flags);
        view->mouseDown(PointerPress(p));
        view->mouseUp(p);
        h.desktop.flagsChanged(0);
        settle();
    }
    void key(uint16_t code, uint64_t flags = 0) {
        h.desktop.keyEvent(EventType::keyDown, code, flags);
        h.desktop.keyEvent(EventType::keyUp, code, flags);
        h.loop.advance(0.01);
    }
    void openCaptureForm(const std::string& name) {
        const auto capture = find("Capture Current Setup");
        ASSERT_TRUE(capture && capture->press);
        capture->press();
        settle();
        const auto field = find("Workspace Name");
        ASSERT_TRUE(field && field->setText);
        field->setText(name);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& w : h.spaces->all()) out.push_back(w.name);
        return out;
    }

    int captures = 0;
};

constexpr uint16_t kK = 40;

TEST(WorkspaceFieldPointer, AClickOutsideTheCaptureFieldEndsItsEditingButItsOwnControlsDecide) {
    struct Case {
        const char* clicked;  // a control's name, or "" for the section's background
        std::vector<std::string> stored;
        bool formOpen;
        bool fieldFocused;
        bool menuOpen;
    };
    const Case cases[] = {
        {"", {"Desk"}, false, false, false},        // the field loses the keyboard: the name commits
        {"Cancel", {}, false, false, false},        // cancels, without a commit first
        {"Save", {"Desk"}, false, false, false},    // saves once
        {"Restore", {}, true, true, true},          // the form's pop-up opens; the field keeps the keyboard
        {"Workspace Name", {}, true, true, false},  // a click in the field only places the caret
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.clicked ? c.clicked : "background");
        FieldPointer w;
        w.openCaptureForm("Desk");
        w.click(*c.clicked ? w.middleOf(c.clicked) : w.background());
        EXPECT_EQ(w.names(), c.stored);
        EXPECT_EQ(w.captures, static_cast<int>(c.stored.size())) << "one capture per stored workspace";
        EXPECT_EQ(w.find("Workspace Name").has_value(), c.formOpen);
        EXPECT_EQ(w.view->openMenu().isOpen(), c.menuOpen);
        if (c.menuOpen) w.view->closeMenu();
        const auto field = w.find("Workspace Name");
        EXPECT_EQ(field && field->focused, c.fieldFocused);
        // A key reaches the field only while it has the keyboard.
        w.key(kK);
        if (c.formOpen) {
            EXPECT_EQ(w.find("Workspace Name")->value, c.fieldFocused ? "Deskk" : "Desk");
        }
    }
}

TEST(WorkspaceFieldPointer, ARefusedCommitOnAClickOutsideLeavesTheFieldOpenWithoutTheKeyboard) {
    FieldPointer w;
    w.openCaptureForm("");
    w.click(w.background());
    EXPECT_TRUE(w.names().empty());
    ASSERT_TRUE(w.find("Workspace Name"));
    EXPECT_FALSE(w.find("Workspace Name")->focused) << "the click took the keyboard even though the name was refused";
    EXPECT_TRUE(w.find("Type a name and press Enter."));
    w.key(kK);
    EXPECT_EQ(w.find("Workspace Name")->value, "");
    // A click in the field gives it the keyboard again; Return then saves what was typed.
    w.click(w.middleOf("Workspace Name"));
    EXPECT_TRUE(w.find("Workspace Name")->focused);
    w.key(kK);
    w.key(36);
    EXPECT_EQ(w.names(), std::vector<std::string>{"k"});
}

TEST(WorkspaceFieldPointer, TabLeavesTheFieldAsLosingTheKeyboardDoesForTheControlAfterIt) {
    {
        // A name is taken: the form saves it and closes, and the focus ring goes on from where it stood.
        FieldPointer w;
        w.openCaptureForm("Desk");
        EXPECT_TRUE(w.view->keyDown(keycodes::kTab, 0));
        EXPECT_EQ(w.names(), std::vector<std::string>{"Desk"});
        EXPECT_FALSE(w.find("Workspace Name"));
        EXPECT_TRUE(w.view->focusRingShown());
    }
    // A refused name leaves the field open without the keyboard; the focus is on the form's picker after it,
    // and Shift-Tab from there passes the field by, to the button that opened the form.
    FieldPointer w;
    w.openCaptureForm("");
    const auto field = w.find("Workspace Name");
    ASSERT_TRUE(field && field->focused);
    w.view->keyDown(keycodes::kTab, 0);
    ASSERT_TRUE(w.find("Workspace Name"));
    EXPECT_FALSE(w.find("Workspace Name")->focused);
    EXPECT_EQ(w.view->focusedControl(), "row:Restore");
    w.key(keycodes::kK);
    EXPECT_EQ(w.find("Workspace Name")->value, "") << "the field has the keyboard no more";
    w.view->keyDown(keycodes::kTab, eventflags::kShift);
    EXPECT_EQ(w.view->focusedControl(), "row:Capture Current Setup");
}

// A workspace's Delete pressed by the keyboard puts its question where the button stood: the keyboard goes
// to the question's Cancel, where a screen reader hears the question as the focus enters it, not back to the
// panel. The question's Delete then takes the row away, and the keyboard goes on to what followed it.
TEST(WorkspaceFieldPointer, DeleteByTheKeyboardKeepsTheFocusOnItsQuestionThenWhereTheRowStood) {
    FieldPointer w;
    for (const char* name : {"Desk", "Home"}) {
        w.openCaptureForm(name);
        w.key(36);
    }
    ASSERT_EQ(w.names(), (std::vector<std::string>{"Desk", "Home"}));
    // The focused control as "group/name".
    const auto focused = [&] {
        const auto all = w.view->elements();
        for (const PanelElement& e : all)
            if (e.focused) return (e.parent >= 0 ? all[static_cast<size_t>(e.parent)].name : "") + "/" + e.name;
        return std::string("none");
    };
    const auto tabTo = [&](const std::string& target) {
        for (int i = 0; i < 80 && focused() != target; ++i) w.view->keyDown(keycodes::kTab, 0);
        return focused();
    };
    ASSERT_EQ(tabTo("Desk/Settings"), "Desk/Settings");
    w.view->keyDown(keycodes::kSpace, 0);
    w.settle();
    ASSERT_EQ(tabTo("Desk/Delete"), "Desk/Delete");

    w.view->keyDown(keycodes::kSpace, 0);
    w.settle();
    EXPECT_EQ(focused(), "Delete \"Desk\"?/Cancel");
    EXPECT_TRUE(w.view->focusRingShown());
    w.view->keyDown(keycodes::kTab, 0);
    ASSERT_EQ(focused(), "Delete \"Desk\"?/Delete");

    w.view->keyDown(keycodes::kSpace, 0);
    w.settle();
    EXPECT_EQ(w.names(), std::vector<std::string>{"Home"});
    EXPECT_EQ(focused(), "Home/Restore Home");
}

TEST(WorkspaceFieldPointer, AClickOutsideKeepsWhatAnInputMethodIsStillComposing) {
    FieldPointer w;
    w.openCaptureForm("Desk ");
    const std::string sagyou = "\xE3\x81\x95\xE3\x81\x8E\xE3\x82\x87\xE3\x81\x86";  // さぎょう
    const auto field = w.find("Workspace Name");
    ASSERT_TRUE(field && field->inputMethod);
    field->inputMethod("", sagyou, sagyou.size());
    w.click(w.background());
    EXPECT_EQ(w.names(), std::vector<std::string>{"Desk " + sagyou});
}

TEST(WorkspaceFieldPointer, AClickOutsideTheRenameFieldCommitsTheNameAndEscapeStillCancels) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "click outside");
        FieldPointer w;
        workspaces::Workspace home;
        home.id = Uuid::random();
        home.name = "Home";
        ASSERT_FALSE(w.h.spaces->add(home));
        w.settle();
        const auto settings = w.find("Settings");
        ASSERT_TRUE(settings && settings->press);
        settings->press();
        w.settle();
        const auto rename = w.find("Rename");
        ASSERT_TRUE(rename && rename->press);
        rename->press();
        w.settle();
        const auto field = w.find("Name");
        ASSERT_TRUE(field && field->role == "textField" && field->setText && field->focused);
        field->setText("Office");
        if (escape) w.key(53);
        else w.click(w.background());
        EXPECT_EQ(w.h.spaces->workspace(home.id)->name, escape ? "Home" : "Office");
        const auto all = w.view->elements();
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const PanelElement& e) { return e.role == "textField"; }))
            << "the field closed";
    }
}

TEST(WorkspaceFieldPointer, ADragFromAPressSelectsByGraphemeAndShiftExtends) {
    FieldPointer w;
    // "Work" then a family emoji (five code points, one character) then "s".
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    w.openCaptureForm("Work" + family + "s");
    const auto field = w.find("Workspace Name");
    ASSERT_TRUE(field);
    const TextFont font{10, panel::themeWeightMedium, false};
    const double inset = 8;
    const auto xAt = [&](const std::string& prefix) {
        return field->frame.minX() + inset + textMetrics().caretOffset("Work" + family + "s", prefix.size(), font);
    };
    const double y = field->frame.midY();
    // Press after "Wo", drag into the middle of the emoji, then past the end.
    w.view->mouseDown(PointerPress(Point{xAt("Wo"), y}));
    const double emojiMiddle = (xAt("Work") + xAt("Work" + family)) / 2;
    w.view->mouseDragged(Point{emojiMiddle + 1, y});
    // The selection is read back by copying it.
    const auto copy = [&] {
        w.h.desktop.clipboard().setText("");
        w.key(8, eventflags::kCommand);
        return w.h.desktop.clipboard().text().value_or("");
    };
    EXPECT_EQ(copy(), "rk" + family) << "the drag stops on a whole character, never inside the family";
    w.view->mouseDragged(Point{field->frame.maxX() + 30, y});
    w.view->mouseUp(Point{field->frame.maxX() + 30, y});
    EXPECT_EQ(copy(), "rk" + family + "s") << "past the end selects to the end";
    // After the release the pointer moving selects nothing more.
    w.view->mouseDragged(Point{xAt("W"), y});
    EXPECT_EQ(copy(), "rk" + family + "s");
    // Shift-press before "W" and a drag on extend from the anchor left by the drag's press.
    w.h.loop.advance(2);
    w.h.desktop.flagsChanged(eventflags::kShift);
    w.view->mouseDown(PointerPress(Point{xAt(""), y}, 0, 1, eventflags::kShift));
    w.h.desktop.flagsChanged(0);
    EXPECT_EQ(copy(), "Wo");
    w.view->mouseDragged(Point{xAt("W"), y});
    w.view->mouseUp(Point{xAt("W"), y});
    EXPECT_EQ(copy(), "o");
    EXPECT_EQ(w.captures, 0) << "pressing and dragging in the field never ends its editing";
}

// A rename from the keyboard: Tab to the row's Rename, Space opens the name field, Return renames, and the
// keyboard is back on Rename (which now says the new name), not on the panel with the user's place lost.
TEST(WorkspaceFieldPointer, AfterARenamesReturnTheKeyboardIsBackOnTheControlThatOpenedIt) {
    FieldPointer w;
    workspaces::Workspace home;
    home.id = Uuid::random();
    home.name = "Home";
    ASSERT_FALSE(w.h.spaces->add(home));
    w.settle();
    const auto settings = w.find("Settings");
    ASSERT_TRUE(settings && settings->press);
    settings->press();
    w.settle();
    const auto focused = [&w]() -> std::optional<PanelElement> {
        for (const PanelElement& e : w.view->elements())
            if (e.focused && e.role != "textField") return e;
        return std::nullopt;
    };
    for (int i = 0; i < 60 && !(focused() && focused()->name == "Rename"); ++i) w.view->keyDown(keycodes::kTab, 0);
    ASSERT_TRUE(focused() && focused()->name == "Rename") << "Tab never reached Rename";
    w.view->keyDown(keycodes::kSpace, 0);
    w.settle();
    const auto field = w.find("Name");
    ASSERT_TRUE(field && field->role == "textField" && field->setText && field->focused);
    field->setText("Office");
    w.key(keycodes::kReturn);
    w.settle();
    EXPECT_EQ(w.h.spaces->workspace(home.id)->name, "Office");
    const auto after = focused();
    ASSERT_TRUE(after) << "the keyboard went back to the panel";
    EXPECT_EQ(after->name, "Rename");
    EXPECT_EQ(after->context, "Office");
    EXPECT_TRUE(w.view->focusRingShown());
}

}  // namespace
}  // namespace qv::sections
