#pragma once
// The settings panel's card: the app header, the accordion of sections and the footer, laid out, drawn
// and exposed to accessibility from plain C++. The section bodies plug in through `SectionBody`; a section
// without one opens on an empty well.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panel/app_header.h"
#include "panel/overlay_scroller.h"
#include "panel/popover_panel_controller.h"
#include "panel/popover_root.h"
#include "platform/kit/animation.h"
#include "platform/kit/drawn_menu.h"
#include "platform/lifetime.h"
#include "platform/screens.h"
#include "platform/workspace.h"

namespace qv {
class AppSettings;
}

namespace qv::panel {

// One element of the card's accessibility tree (frames in card coordinates).
using PanelElement = AccessibleNode;

// The body of one open section, laid out in the 276-pt wide chamber.
class SectionBody {
public:
    virtual ~SectionBody() = default;
    // A frame of the panel at `now` begins: the body lays itself out again (once) for that time, and
    // until the next frame what is drawn, hit and read by assistive technology is that layout.
    virtual void beginFrame(double /*now*/) {}
    // Something the body shows changed outside it (a setting, the section's own state): lay out again.
    virtual void invalidate() {}
    virtual double height() const = 0;
    virtual void draw(DisplayList& out, Point origin, const ThemeEnvironment& env, double opacity) = 0;
    virtual void collectElements(std::vector<PanelElement>& /*out*/, Point /*origin*/, int /*parent*/) {}
    virtual bool isAnimating(double /*now*/) const { return false; }
    // The pointer moved over the panel (in the coordinates the body was last drawn in); none: it left.
    virtual void mouseMoved(std::optional<Point> /*point*/) {}
    // The control with the keyboard focus (its identity as the panel keeps it), empty for none: a control
    // that shows more while it has the focus (a tile's shortcut placeholder) shows it to the keyboard too.
    virtual void setFocusedControl(const std::string& /*key*/) {}
    // The body's own state changed (set by the panel).
    std::function<void()> onChange;
    // Only its text field with the keyboard changed, as `edit` says (set by the panel).
    std::function<void(const FieldEdit&)> onFieldEdit;
    // The body is about to leave the panel (its section closed); set by whoever made it.
    std::function<void()> onLeave;
};

class PanelView final : public PanelCardContent {
public:
    struct Services {
        RunLoop* runLoop = nullptr;
        NotificationCenter* notifications = nullptr;
        const Screens* screens = nullptr;
        AppSettings* settings = nullptr;
        UrlOpener* urlOpener = nullptr;
        std::function<bool()> accessibilityGranted;
        std::function<size_t()> workspaceCount;
        std::function<std::string(std::string_view key, std::string_view english)> localize;
        // A text showing a count, in the form the interface language takes for it, its "%lld" filled; none:
        // the English forms.
        std::function<std::string(std::string_view key, long long count, std::string_view englishSingular,
                                  std::string_view englishPlural)>
            countedText;
        // Five quick taps on the logo.
        std::function<void()> onLogoSecret;
        // The body of a section when it opens; none: an empty well.
        std::function<std::unique_ptr<SectionBody>(PopoverSection)> makeSectionBody;
    };
    explicit PanelView(Services services);
    ~PanelView() override;

    double cardHeight(double now) override;
    void drawCard(DisplayList& out, double now, const ThemeEnvironment& env) override;
    bool isAnimating(double now) const override;
    void mouseDown(const PointerPress& press) override;
    void mouseDragged(Point cardPoint) override;
    void mouseUp(Point cardPoint) override;
    void mouseMoved(Point cardPoint) override;
    void mouseExited() override;
    void scrollWheel(Point cardPoint, double deltaY) override;
    void setScreenHeight(double points) override;
    // A key while the panel has the keyboard. An open menu takes every key; a text field with the keyboard
    // every key but Tab and Shift-Tab (the panel leaves them to it); otherwise Tab and Shift-Tab move
    // the focus through the controls, the focused control takes the keys it answers (Space presses it, a
    // slider steps by the arrows, Home and End, a picker opens by Space or an arrow), and Page Up, Page Down,
    // Home and End scroll the open section. Returns whether the panel took the key.
    bool keyDown(uint16_t keyCode, uint64_t flags) override;
    // Whether one of the panel's text fields has the keyboard. Such a field takes every key it answers
    // before any other control of the panel does (its section hands it the keys): meanwhile the panel
    // acts on no control by a key, and Tab alone leaves the field.
    bool fieldHasKeyboard() const;
    // The control with the keyboard focus (its node's key, or its names from the top), empty for none; and
    // whether the focus ring shows on it.
    const std::string& focusedControl() const { return focused_; }
    bool focusRingShown() const { return focusVisible_ && !focused_.empty(); }

    PopoverRoot& root() { return root_; }
    void handleLogoTap();
    void openAccessibilitySettings();
    void toggleEnabled();
    // The settings or the permission changed outside the panel.
    void refresh();

    // How far the open section's chamber is scrolled (points from the top of its content), and scrolling
    // it: the offset is kept within the content that does not fit (nothing to scroll when all of it fits).
    double chamberScrollOffset(PopoverSection section) const;
    void scrollChamber(PopoverSection section, double offset);
    // The scroll indicator of a section's chamber (none before the section scrolled or was pointed at).
    const OverlayScroller* chamberScroller(PopoverSection section) const;

    // The controls now, each part of a control under it, as the pointer and the focus ring follow them.
    // Acting on a control of the open section that lies outside the chamber's visible part first scrolls it
    // into view, as assistive technology does before it acts.
    std::vector<PanelElement> elements() const { return elements(true); }
    // The same controls as screen readers and scripts read them: no control inside another (reader_tree.h),
    // each section's row and its body side by side in a group of the section's title.
    std::vector<AccessibleNode> accessibleElements() const override;
    // The status line.
    std::string statusText() const;

    // The menu open over the card (a pop-up button's or a context menu), if any; closing it takes nothing.
    const DrawnMenu& openMenu() const { return menu_; }
    void closeMenu();
    // No control keeps the keyboard (the panel went away).
    void clearFocus();
    // A menu opened (for the record of the last menu shown).
    std::function<void(const Menu&)> onMenuShown;

    static constexpr double kCardWidth = 284;
    static constexpr double kContentWidth = 276;
    static constexpr double kSectionRowHeight = 32;
    static constexpr double kFooterHeight = 28;
    static constexpr double kGearButtonWidth = 28;

private:
    struct ItemLayout {
        PopoverSection section;
        Rect frame;      // the item as shown (collapsed by its reveal)
        double opacity;  // the item's fade
        Rect well;       // the content well
        Rect row;        // the section row
        std::optional<Rect> chamber;
        Rect visibleChamber;      // the part of the chamber shown now (the reveal clips it)
        double scrollOffset = 0;  // within [0, maxScroll]
        double maxScroll = 0;     // how much taller the content is than the chamber
        double chamberOpacity = 0;
        ChamberScrollEdges chamberEdges;
        double naturalTop;  // where the item's content starts before the reveal clips it
        bool hairline = false;
    };
    struct Layout {
        Rect header;
        Rect logo;
        Rect headerSwitch;
        Rect status;
        std::vector<ItemLayout> items;
        Rect footer;
        Rect gear;
        double height = 0;
    };
    Layout layout(double now) const;
    // A frame at `now` begins for the bodies shown (once per time: measuring and drawing share it).
    void beginFrame(double now) const;
    // The tree for assistive technology, or for the pointer's clicks (which act where they land).
    // `clipToChamber`: the frames of what the section's chamber scrolls away are cut to what shows.
    // `sectionRows`, when given, receives the index of each section's row.
    std::vector<PanelElement> elements(bool forAccessibility, bool clipToChamber = true,
                                       std::vector<size_t>* sectionRows = nullptr) const;
    // The steps of `elements`, each adding to the list: the header's logo, status and switch; the open
    // section's controls under its row; the open menu's items.
    void appendHeaderElements(std::vector<PanelElement>& out, const Layout& l) const;
    void appendChamberElements(std::vector<PanelElement>& out, const ItemLayout& item, int rowIndex,
                               bool forAccessibility, bool clipToChamber) const;
    void openPopUpMenusOnPress(std::vector<PanelElement>& out, size_t bodyStart) const;
    void revealBeforeActing(std::vector<PanelElement>& out, size_t bodyStart, const ItemLayout& item) const;
    void appendOpenMenuElements(std::vector<PanelElement>& out, std::vector<size_t>* sectionRows) const;
    double now() const;
    // Scrolls the open section's chamber as little as shows the content from `top` for `height`.
    void revealInChamber(PopoverSection section, double top, double height);
    // A scroller changed: redraw, and wake when one starts to fade.
    void scrollerChanged();
    void armScrollerWake();
    std::string text(std::string_view key) const;
    // A section row's count as a screen reader says it, with its noun ("3 workspaces" for the "3" shown).
    std::optional<std::string> spokenSectionCount(PopoverSection section) const;
    SectionBody* body(PopoverSection section) const;
    void syncBodies();
    bool enabled() const;
    bool granted() const;

    Services services_;
    PopoverRoot root_;
    LogoTapSeries logoTaps_;
    AnimatedValue enabledAmount_;
    mutable std::map<PopoverSection, std::unique_ptr<SectionBody>> bodies_;
    std::map<PopoverSection, double> scrollOffsets_;  // as asked; clamped by the layout
    // The visible height of the screen the card shows on, in its points; until told, the main screen's.
    std::optional<double> screenHeight_;
    std::map<PopoverSection, OverlayScroller> scrollers_;
    struct KnobDrag {
        PopoverSection section;
        double grab;  // from the knob's top to the pointer
    };
    std::optional<KnobDrag> knobDrag_;
    // A press on a control that follows the drag (a text field selects, a slider's knob moves): its drag,
    // where its frame stood then, and the section it belongs to.
    struct PressDrag {
        std::function<void(Point)> dragTo;
        Point origin;
        std::optional<PopoverSection> section;
    };
    std::optional<PressDrag> pressDrag_;
    // The control with the keyboard (its node's identity), and whether its focus ring shows: the keyboard
    // moved the focus there, not a press.
    std::string focused_;
    bool focusVisible_ = false;
    // Tab and Shift-Tab: the focus to the next or previous control that takes it, shown and scrolled into view.
    void moveFocus(int direction);
    // The keys of the controls the keyboard reaches, in its order.
    static std::vector<std::string> focusOrderKeys(const std::vector<PanelElement>& list);
    // After a press by the keyboard on the focused control, given the order before it.
    void keepFocusAfterPress(const std::vector<std::string>& before);
    // Scrolls the open section as little as shows its control with this frame (as laid out, unclipped).
    void revealControl(const Rect& frame);
    void drawFocusRing(DisplayList& out, bool dark) const;
    bool scrollerWakePending_ = false;
    // Opens the menu of the control `key`, placed by `anchor`: a pop-up button's under it, a context menu at
    // the pointer (an empty anchor there) or, opened from the keyboard, at the focused control.
    void openMenuFor(std::string key, std::string title, std::vector<MenuItem> items, const Rect& anchor,
                     DrawnMenu::Placement placement);
    // The Menu key or Shift-F10: the context menu of the focused control, or of the nearest control around
    // it that has one, opened at the focused control on its first item. False when there is none.
    bool openFocusedContextMenu();
    DrawnMenu menu_;
    std::optional<PopoverSection> menuSection_;  // the section open when the menu opened
    std::optional<PopoverSection> hoveredRow_;
    bool gearHovered_ = false;
    mutable std::optional<double> frameTime_;
    uint64_t settingsObserver_ = 0;
    LifetimeScope lifetime_;
};

}  // namespace qv::panel
