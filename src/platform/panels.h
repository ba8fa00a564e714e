#pragma once
// The program's own windows as the system logic sees them: borderless panels with a frame, a level, an
// alpha, and content described as a display list that the host draws. The Qt host shows them inside the
// desktop window at their simulated coordinates; the simulated desktop records them for tests. Panel
// frames are in screen coordinates (bottom-left origin), as the platform's panels are.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/input.h"

namespace qv {

// Colours are ARGB.
struct Color {
    uint32_t argb = 0xFF000000;
    static constexpr Color rgba(double r, double g, double b, double a = 1.0) {
        auto c = [](double v) { return static_cast<uint32_t>((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0 + 0.5); };
        return Color{(c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b)};
    }
    constexpr double alpha() const { return ((argb >> 24) & 0xFF) / 255.0; }
    bool operator==(const Color&) const = default;
};

// One drawing step, in the panel's own coordinates (origin top-left, y down, points).
struct DrawCommand {
    // `image`: the image file named by `text`, scaled into `rect` keeping its proportions, at the opacity
    // of `color`'s alpha.
    enum class Kind { fillRoundedRect, strokeRoundedRect, line, text, symbol, shadow, image };
    enum class Alignment { leading, center, trailing };
    Kind kind = Kind::fillRoundedRect;
    Rect rect;          // rectangles, text and symbol boxes; for lines: origin = start, size = delta
    double radius = 0;  // corner radius
    double lineWidth = 1;
    Color color;
    Color secondColor;    // gradient end for lines and fills when different from `color`
    bool dashed = false;  // a stroke, in the dashes `dash` gives
    std::string text;     // text, or the symbol's name
    double fontSize = 13;
    int fontWeight = 400;
    Alignment alignment = Alignment::leading;  // of text within its box
    bool italic = false;
    bool wraps = false;  // broken into lines at word boundaries within `rect`, from its top
    // A text being edited (leading-aligned, never cut short): the caret before character `caret`
    // (characters are code points; none when negative) and the characters from `selectionStart` up to
    // `selectionEnd` on `selectionColor`. The text moves left as far as needed to keep the caret in the box.
    int caret = -1;
    int selectionStart = 0;
    int selectionEnd = 0;
    Color selectionColor = Color{};
    // An input method's pre-edit text within an edited text (characters from `markedStart` up to
    // `markedEnd`), underlined as the platform marks text still being composed.
    int markedStart = 0;
    int markedEnd = 0;
    // Text only: the lines the text may wrap onto at word boundaries (as many as the box's height holds, at
    // most this many; the last one is cut at the tail), and the smallest fraction of `fontSize` a text too
    // wide for its box may shrink to before it is cut.
    int maxLines = 1;
    double minimumScale = 1;
    // A dashed stroke's pattern: `dash[0]` points drawn, then `dash[1]` left out, from the start of the
    // outline; solid where either is 0.
    std::array<double, 2> dash{2, 2};
    bool isDashed() const { return dashed && dash[0] > 0 && dash[1] > 0; }
    // Drawn only inside this rounded rectangle, its edge anti-aliased (none: not clipped): what a view keeps
    // within an outline of its own, as a tab bar keeps its material and pills within its rounded corners.
    struct Clip {
        Rect rect;
        double radius = 0;
        bool operator==(const Clip&) const = default;
    };
    std::optional<Clip> clip = std::nullopt;
    bool operator==(const DrawCommand&) const = default;
};
using DisplayList = std::vector<DrawCommand>;

struct PanelStyle {
    bool nonActivating = true;
    bool ignoresMouseEvents = true;
    bool hasShadow = false;
    bool canBecomeKey = false;
    bool joinsAllSpaces = true;
    int level = 3;  // floating
    std::string identifier;
    // The window's accessible name (what a screen reader announces); empty for decoration such as overlays.
    std::string title;
    // A preview over a screen, which where nothing composites (blendsTranslucency) draws only what it can
    // draw opaquely: its window then shows only what it draws, and lies under the program's front-most panel
    // that takes the keyboard (the one it previews for), which its clear pixels, black there, would hide.
    bool previewsOverScreen = false;
    // A window the user types into while it covers a screen (the layout editor): it leaves out the parts of
    // the screen where windows lie that never take the keyboard (an on-screen keyboard's, whose keys type
    // into it), on a window system that has such windows.
    bool clearOfWindowsWithoutKeyboard = false;
};

// A menu: the status item's, a pop-up button's choices, a context menu.
struct MenuItem {
    std::string title;
    std::string keyEquivalent;
    uint64_t keyEquivalentModifiers = 0;  // event flags
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    bool isHeader = false;
    std::string representedObject;
    std::string symbol;
    std::vector<MenuItem> submenu;
    std::function<void()> action;

    static MenuItem separatorItem() {
        MenuItem m;
        m.separator = true;
        return m;
    }
};

struct Menu {
    std::vector<MenuItem> items;
    bool autoenablesItems = false;
};

// One control of a panel that draws itself, as a screen reader (and a script's `ui` steps) sees it. Frames
// are in panel coordinates (top-left origin).
struct AccessibleNode {
    std::string role;  // "group", "button", "switch", "slider", "popUpButton", "menu", "menuItem", "image", "text",
                       // "textField", "row", "scrollBar" (its value the scrolled distance)
    std::string name;
    // The control's tooltip, which screen readers also read as its help; empty for none.
    std::string help;
    // Why a press changes nothing now, where the control's look does not say it (a chosen modifier chip that
    // cannot be let go): a screen reader, which hears nothing change, reads it after the help; the pointer's
    // tooltip is the help alone. Empty where a press acts.
    std::string refusal;
    // What the control belongs to where its name alone does not say (a shortcut chip's layout, a row's
    // disclosure): said first in its description, so that controls alike in name sound apart.
    std::string context;
    std::optional<std::string> value;
    std::optional<bool> checked;
    // Whether the control is the selected one of a set it can be selected from; nothing when it cannot.
    std::optional<bool> selected;
    bool enabled = true;
    // The control's text is shown elided: its layout had less room than the text needs.
    bool truncated = false;
    Rect frame;
    // Where the pointer meets the control: anywhere in its frame, only inside the circle or ellipse its frame
    // bounds (a round button, whose frame's corners are not the button's), or nowhere (a control drawn
    // invisible, which lets the pointer through to what lies behind it; a screen reader still reaches it).
    enum class PointerArea { frame, inscribedEllipse, none };
    PointerArea pointerArea = PointerArea::frame;
    int parent = -1;  // index of the containing node, -1 at the top
    std::function<void()> press;
    // A click at a point of the node (relative to its frame), for controls where the place matters.
    std::function<void(Point)> pressAt;
    // Sets a slider's value.
    std::function<void(double)> setNumber;
    // A slider's value, its ends and its step as a screen reader reads them: in the unit its value is shown
    // in, `perValue` of those to one of the value `setNumber` takes (100 for a fraction shown in percent).
    struct NumberRange {
        double current = 0;
        double minimum = 0;
        double maximum = 0;
        double step = 0;
        double perValue = 1;
    };
    std::optional<NumberRange> number;
    // A text field drawn by its panel: its whole text replaced, text typed at its end, one key sent to it
    // (virtual key code, event flags).
    std::function<void(const std::string&)> setText;
    std::function<void(const std::string&)> typeText;
    std::function<void(uint16_t, uint64_t)> sendKey;
    // A text field drawn by its panel, as a screen reader reads and edits it: its caret and the other end
    // of its selection (UTF-8 bytes into `value`; equal without a selection), setting them, and replacing a
    // range of its text as an edit of the user's.
    size_t caret = 0;
    size_t anchor = 0;
    std::function<void(size_t anchor, size_t caret)> select;
    std::function<void(size_t from, size_t to, const std::string& with)> replaceText;
    // The node with the keyboard focus (a field being edited, else what the view's focus ring is on; told
    // focused, heard when it comes). A field with it: where the host's input method sends what it composes
    // (the text committed, then the pre-edit text at the caret and the caret in it, bytes; "" ends it).
    bool focused = false;
    std::function<void(const std::string& commit, const std::string& preedit, size_t preeditCaret)> inputMethod;
    // A text field with the keyboard: a drag that began with a press in it, the pointer now at this point
    // (relative to the field's frame; it may lie outside), and the end of its editing when a click in its
    // panel lands elsewhere, as losing the keyboard focus ends it.
    std::function<void(Point)> dragTo;
    std::function<void()> endEditing;
    // A control that leaves the keyboard focus where it is: a click on it does not end a field's editing
    // (the controls of a field's own form, whose action decides how the editing ends).
    bool keepsFocus = false;
    // The menu the node opens, built as it opens: a pop-up button's choices on a press, and on any other
    // control its context menu on a secondary press (none: a secondary press there does nothing).
    std::function<std::vector<MenuItem>()> menu;
    // The node's stable identity among its panel's nodes, for what the panel keeps about a control across
    // frames (which one is under the pointer); empty for a node that keeps nothing.
    std::string key;
};

// An edit of the text field that has the keyboard in a panel that draws itself (a key typed, deleted, a caret
// moved, a selection made), where the edit changes nothing else: the field's text as drawn, with its caret,
// selection and pre-edit text (the panel's one edited text: its command with a caret), and as its node tells
// it. A field draws and tells itself through these, so a whole frame and an edit alone show it the same.
struct FieldEdit {
    // Drawn: the text with any pre-edit text in it, positions in code points (DrawCommand's).
    std::string drawnText;
    int caret = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    int markedStart = 0;
    int markedEnd = 0;
    // Told: the text without the pre-edit text, positions in UTF-8 bytes (AccessibleNode's).
    std::string value;
    size_t valueCaret = 0;
    size_t valueAnchor = 0;

    void drawInto(DrawCommand& text) const {
        text.text = drawnText;
        text.caret = caret;
        text.selectionStart = selectionStart;
        text.selectionEnd = selectionEnd;
        text.markedStart = markedStart;
        text.markedEnd = markedEnd;
    }
    void tellInto(AccessibleNode& field) const {
        field.value = value;
        field.caret = valueCaret;
        field.anchor = valueAnchor;
    }
};

// What a screen reader says of a node after its name and role: what it belongs to, the value a button
// shows (the combination a shortcut chip holds; a field's text and a slider's number are read as values)
// and its help, unless the help only repeats the name (the tooltip of a button that shows a glyph, of a
// modifier's chip), which the reader has just said; then why a press changes nothing, unless the help said it.
inline std::string accessibleDescription(const AccessibleNode& n) {
    std::string out;
    const auto add = [&out](const std::string& part) {
        if (part.empty()) return;
        if (!out.empty()) out += ". ";
        out += part;
    };
    add(n.context);
    if (n.value && n.role != "textField" && !n.setNumber) add(*n.value);
    if (n.help != n.name) add(n.help);
    if (n.refusal != n.help) add(n.refusal);
    return out;
}

// A press of a mouse button on a panel, as the window server delivers it: where, which button, the how-many-th
// click of a quick series, and the modifier keys held (event flags).
struct PointerPress {
    Point at;            // panel coordinates (top-left origin)
    int64_t button = 0;  // 0 left, 1 right, 2 middle (and further other buttons)
    int64_t clickCount = 1;
    uint64_t modifiers = 0;

    PointerPress() = default;
    // A plain single click of the left button unless told otherwise.
    PointerPress(Point p, int64_t buttonNumber = 0, int64_t clicks = 1, uint64_t flags = 0)
        : at(p), button(buttonNumber), clickCount(clicks), modifiers(flags) {}
    // The press that asks for a context menu: the right button, or the left one with Control held.
    bool isSecondary() const { return button == 1 || (button == 0 && (modifiers & eventflags::kControl) != 0); }
};

// The tooltip at a point of a panel (panel coordinates): the front-most node under it that has one. Nodes
// are listed containers first, so a later node lies in front of an earlier one.
const AccessibleNode* toolTipNodeAt(const std::vector<AccessibleNode>& nodes, Point p);

// The rounded rectangle of a panel's material, in the content's points.
struct PanelBackdrop {
    Rect rect;
    double cornerRadius = 0;
    bool operator==(const PanelBackdrop&) const = default;
};

class Panel {
public:
    virtual ~Panel() = default;
    virtual void setFrame(const Rect& screenFrame, bool display = true) = 0;
    virtual Rect frame() const = 0;
    virtual void setLevel(int level) = 0;
    virtual int level() const = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual double alpha() const = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual bool ignoresMouseEvents() const = 0;
    virtual void setHasShadow(bool shadow) = 0;
    // The window's accessible name (`PanelStyle::title`), for a window whose name follows the interface
    // language.
    virtual void setTitle(const std::string& title) = 0;
    virtual void orderFront() = 0;  // without activating the program
    virtual void orderOut() = 0;
    // Orders the panel just below another application's window (window-server number).
    virtual void orderBelow(uint32_t windowNumber) = 0;
    virtual bool isVisible() const = 0;
    // Whether the shown panel is on the screen yet. A window system may put a window up later than asked (a
    // window manager busy elsewhere maps it when it gets to it): until then the user sees nothing of it.
    // Where a panel shows at once, whenever it is shown.
    virtual bool isOnScreen() const { return isVisible(); }
    // How many units of the frame a point of the content covers: 1 where screen coordinates count points,
    // the screen's scale where they count a scaled screen's device pixels (PanelFactory::contentScaleAt).
    // The content, the points of its mouse input, its scroll distances and its accessible frames count the
    // content's points; the frame stays in screen coordinates.
    virtual void setContentScale(double scale) = 0;
    virtual double contentScale() const = 0;
    // The frame's size in the content's points.
    Size contentSize() const {
        const Size f = frame().size;
        return Size{f.width / contentScale(), f.height / contentScale()};
    }
    virtual void setContent(DisplayList content) = 0;
    virtual const DisplayList& content() const = 0;
    // Where its material lies (a rounded rectangle in the content's points; none: nowhere): where the desktop
    // blurs what lies behind a window it is asked to there, so that a busy window behind reads as a soft blur
    // through the material. Elsewhere it changes nothing.
    virtual void setBackdrop(const std::optional<PanelBackdrop>& backdrop) = 0;
    virtual const std::optional<PanelBackdrop>& backdrop() const = 0;
    // Whether the desktop blurs what lies behind the backdrop now. Where it does not, a window behind would
    // show sharp through a translucent material and make the text over it hard to read: the material is
    // drawn opaque then (`backdropColor`).
    virtual bool backdropBlurred() const { return false; }
    // Redraws the content in place, for overlays that redraw every frame: the list keeps its storage, so
    // a frame of the same shape allocates nothing. `draw` receives the list emptied.
    template <typename Draw>
    void redrawContent(Draw&& draw) {
        DisplayList& list = mutableContent();
        list.clear();
        draw(list);
        contentChanged();
    }

    // Shows an edit of the field with the keyboard in place of a whole redraw: its edited text takes the edit,
    // and the host tells its node's change. False, changing nothing, where the content holds no edited text
    // (the field is scrolled out of view): the caller draws the frame whole.
    bool editField(const FieldEdit& edit) {
        for (DrawCommand& c : mutableContent())
            if (c.kind == DrawCommand::Kind::text && c.caret >= 0) {
                edit.drawInto(c);
                fieldEdited(edit);
                return true;
            }
        return false;
    }

protected:
    virtual DisplayList& mutableContent() = 0;
    virtual void contentChanged() = 0;
    // After `editField`: the content changed only by the edit, and the field's node (the text field with the
    // keyboard) only as `edit` tells it. Where the host keeps no nodes of its own, any change of content.
    virtual void fieldEdited(const FieldEdit& /*edit*/) { contentChanged(); }

public:
    // The panel's window-server number (its entry in the window list while visible).
    virtual uint32_t windowNumber() const = 0;
    virtual const PanelStyle& style() const = 0;

    // A press that no control of the panel took moves the window (one movable by its background): called from
    // `onMouseDown` with the press's point, the window follows the pointer until the button goes up, and the
    // drags and the release of that press reach no handler. Its frame is then where the user left it.
    virtual void moveWithPointer(Point pressedAt) = 0;

    // Mouse input for interactive panels, in panel coordinates (top-left origin). A press carries its button,
    // click count and modifiers; the drags and the release that follow belong to it.
    std::function<void(const PointerPress&)> onMouseDown;
    std::function<void(Point)> onMouseDragged;
    std::function<void(Point)> onMouseUp;
    std::function<void(Point)> onMouseMoved;
    std::function<void()> onMouseExited;
    // The scroll wheel over the panel: the point (panel coordinates) and how far the content is to move
    // down, in points (negative: up, towards later content).
    std::function<void(Point, double)> onScrollWheel;
    // A press of a button other than the left and the right one (its number: 2 is the middle button),
    // asked before `onMouseDown`; returning true consumes the press, which then reaches no other handler.
    std::function<bool(Point, int64_t buttonNumber)> onOtherMouseDown;
    // Where a panel that leaves out windows that never take the keyboard (PanelStyle::
    // clearOfWindowsWithoutKeyboard) does so now, in the content's points: told as it changes, so that what
    // must show stays clear of them.
    std::function<void(const std::vector<Rect>&)> onLeftOut;
    // The controls the panel draws, for accessibility; none for a panel that only draws.
    std::function<std::vector<AccessibleNode>()> accessibleElements;
    // The desktop took the shown panel off the screen of its own accord (a window manager closed or minimized
    // it, as it may any window it frames): its owner puts it away as it does itself. Without one, the panel is
    // ordered out; either way it is not shown after, as the screen says.
    std::function<void()> onWindowSystemClose;
};

class PanelFactory {
public:
    virtual ~PanelFactory() = default;
    virtual std::unique_ptr<Panel> makePanel(const PanelStyle& style) = 0;
    // While the program records a key combination (nested: each hold is let go once), the program's window
    // with the keyboard focus holds the whole keyboard, so that a combination another program has taken for
    // itself reaches the recorder too, which can then say it is reserved. Where nothing can take a
    // combination away from the focused window, there is nothing to hold.
    virtual void holdKeyboardForRecording(bool hold) { (void)hold; }
    // Whether a panel's window, clear margins and all, must lie within its screen's visible frame: a window
    // manager moves a window that reaches into the work area's reserved bands, or past the screen, where it
    // pleases. Elsewhere a panel's clear margins may reach over the menu bar and past the screen's edge.
    virtual bool keepsPanelsInVisibleFrame() const { return false; }
    // The content scale a panel takes on the screen under a point (screen coordinates): the desktop's scale
    // there where screen coordinates count device pixels, so that a panel shows as large as the desktop's
    // own windows; 1 where they count points.
    virtual double contentScaleAt(Point screenPoint) const {
        (void)screenPoint;
        return 1;
    }
    // Whether a panel's partly clear pixels blend with what lies below it. Where nothing composites the
    // screen they show their colour darkened toward black instead: a panel there fades nothing.
    virtual bool blendsTranslucency() const { return true; }
};

// A material's colour as a panel's backdrop: as it is where the desktop blurs what lies behind, else opaque.
inline Color backdropColor(Color material, bool blurred) {
    return blurred ? material : Color{material.argb | 0xFF000000u};
}

enum class StatusIcon { enabled, disabled, moving, resizing };

enum class MouseButton { left, right };

class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setIcon(StatusIcon icon) = 0;
    virtual StatusIcon icon() const = 0;
    virtual void setToolTip(const std::string& text) = 0;
    virtual void setHighlighted(bool highlighted) = 0;
    // The button's frame in screen coordinates.
    virtual Rect buttonScreenFrame() const = 0;
    // Shows the menu under the button and returns when it closes (the chosen item's action has run by
    // then). The run loop tracks meanwhile.
    //
    // Where the desktop's tray shows the item's menu itself (it asks for it with a right click as it opens
    // it), the menu is handed over and the call returns with the menu still open: it stays open
    // (`isMenuOpen`) until the tray closes it, after the chosen item's action ran, and the item then calls
    // `onMenuClosed`. While it is open a menu handed again replaces it.
    virtual void popUpMenu(const Menu& menu) = 0;
    virtual bool isMenuOpen() const = 0;
    // The button was released with this mouse button and these modifier flags.
    std::function<void(MouseButton button, uint64_t flags)> onClick;
    // The menu the desktop's tray showed closed.
    std::function<void()> onMenuClosed;
    // The tray opens a part of the menu it shows (a submenu): the program hands the menu again, as it is now.
    std::function<void()> onMenuNeedsUpdate;
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    virtual StatusItem& makeStatusItem() = 0;
};

}  // namespace qv
