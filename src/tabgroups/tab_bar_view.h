#pragma once
// One tab bar's content as plain state: the three traffic lights, one pill per member window, the disband
// button, the drop highlight, and what a press, a drag or a release on them means. The overlay manager
// keeps one per bar and replaces its content on every change of the group; the view's own state (hover,
// the pill drag, a press on the background) survives those updates. Qt paints it from here.
//
// Coordinates are the bar's own ("tabBar" space): origin at its top-left corner, y down, points. Global
// points handed to the callbacks are in screen space (y up).

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/tab_bar_types.h"
#include "foundation/uuid.h"
#include "platform/geometry.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/kit/text_metrics.h"
#include "tabgroups/pill_strip_drag.h"
#include "tabgroups/tab_bar_metrics.h"
#include "tabgroups/tab_bar_motion.h"
#include "windows/window_types.h"

namespace qv {

// One tab as the bar shows it. Equal over all three fields; its identity is the window alone.
struct TabBarItem {
    WindowIdentifier id;
    std::string title;
    std::optional<std::string> bundleID;
    bool operator==(const TabBarItem&) const = default;
    std::string identity() const { return id.identityText(); }
};

struct TabBarContent {
    Uuid groupID;
    TabBarPosition position = TabBarPosition::top;
    std::vector<TabBarItem> items;
    int activeIndex = 0;
    double barThickness = TabBarMetrics::kDefaultThickness;
    bool isDropTarget = false;
};

// What the bar reports; the owner decides what happens. A callback left unset is skipped.
struct TabBarActions {
    std::function<void(int)> onSelect;
    std::function<void(int)> onClose;
    std::function<void(int, int)> onMove;
    std::function<void()> onDisband;
    std::function<void()> onCloseAll;
    std::function<void()> onMinimizeAll;
    std::function<void()> onToggleMaximize;
    std::function<void(int)> onPillDragBegin;
    std::function<PillDragDisposition(int, Point)> onPillDragUpdate;
    std::function<bool(int, Point)> onPillDragCommit;
    std::function<void(const std::map<int, Rect>&)> onPillFramesChanged;
    std::function<void()> onBackgroundDragBegin;
    std::function<void(Point)> onBackgroundDrag;
    std::function<void()> onBackgroundDragEnd;
    std::function<void()> onBackgroundClick;
};

class TabBarView final : private PillStripOwner {
public:
    // Row and column paddings, the gaps around the traffic lights and the disband button.
    static constexpr double kOuterPadding = 4;
    static constexpr double kLightsLeading = 6;
    static constexpr double kLightsTrailing = 8;
    static constexpr double kLightSpacing = 6;
    static constexpr double kDisbandTrailing = 4;
    static constexpr double kPillMinWidth = 80;
    static constexpr double kPillMaxWidth = 200;
    static constexpr double kPillTitledPadding = 8;
    static constexpr double kPillIconOnlyPadding = 4;
    static constexpr double kPillContentSpacing = 6;
    static constexpr double kCornerRadius = 8;
    static constexpr double kPillCornerRadius = 6;
    static constexpr double kDropHighlightWidth = 2;
    // A press on the background that moves further than this (strictly) is a drag, not a click.
    static constexpr double kClickSlop = 4;

    // The traffic lights' hovered colours (ARGB), close, minimize, maximize.
    static constexpr std::array<Color, 3> kLightColors = {
        Color::rgba(1.0, 0.373, 0.341), Color::rgba(0.996, 0.737, 0.18), Color::rgba(0.157, 0.784, 0.251)};
    static constexpr std::array<const char*, 3> kLightGlyphs = {"xmark", "minus", "arrow.up.left.and.arrow.down.right"};
    static constexpr const char* kDisbandGlyph = "rectangle.split.3x1";

    // Where everything the bar draws lies, placed once per change of content or size: the painter draws
    // these frames and the bar's nodes (`accessibleElements`), which the pointer hit-tests, list them.
    struct Layout {
        Size size;
        std::array<Rect, 3> lights;  // the circles' squares; only the circles take clicks
        Rect lightsArea;             // the three buttons and their gaps: the hover area
        std::vector<Rect> pills;     // without drag offsets
        // Each pill's parts at its slot: the icon's square, and on a horizontal bar the title's box and the
        // close button's square (the whole square takes clicks).
        std::vector<Rect> icons;
        std::vector<std::optional<Rect>> titleBoxes;
        std::vector<std::optional<Rect>> closeButtons;
        Rect disband;  // the whole square takes clicks
        // Each pill's title as it fits its title box (`pillTitleRect`) in its font (`titleFont`): whole,
        // or elided. Empty on a vertical bar, whose pills show icons only.
        std::vector<ElidedText> titles;
    };

    // Its fades and glides run on `runLoop`'s clock.
    TabBarView(TabBarContent content, TabBarActions actions, RunLoop& runLoop);

    // A rebuild by the owner: new content, the same view state.
    void update(TabBarContent content);
    const TabBarContent& content() const { return content_; }
    TabBarMetrics metrics() const { return TabBarMetrics(content_.barThickness); }
    bool horizontal() const { return isHorizontal(content_.position); }

    // Lays the bar out for its panel's size and reports the pills' frames when they changed.
    void setSize(Size size);
    const Layout& layout() const { return layout_; }

    // Parts of a pill at its slot (without drag offsets), in bar coordinates.
    Rect pillIconRect(int index) const;
    std::optional<Rect> pillTitleRect(int index) const;
    // The font of a pill's title: the active tab's is bolder.
    TextFont titleFont(bool active) const;
    std::optional<Rect> pillCloseButtonRect(int index) const;
    // The close button shows and takes clicks only on the active or the hovered pill.
    bool closeButtonShown(int index) const;
    bool pillIsActive(int index) const { return index == content_.activeIndex; }
    // The pill's displayed frame: its slot moved by its drag offset along the strip. Where the drag puts it,
    // which is where it takes clicks.
    Rect displayedPillFrame(int index) const;
    // Where it is drawn now, on its way there, and how opaque.
    Rect shownPillFrame(int index) const;
    double shownPillOpacity(int index) const;

    // Input, in bar coordinates; `global` is the pointer in screen space at that moment.
    void mouseDown(Point local, Point global);
    void mouseDragged(Point local, Point global);
    void mouseUp(Point local, Point global);
    // A middle-button press: true when it landed on a pill, whose tab it closes.
    bool middleMouseDown(Point local);
    void mouseMoved(Point local);
    void mouseExited();

    bool lightsHovered() const { return lightsHovered_; }
    // The traffic lights' fade between grey (0) and their colours with glyphs (1), as drawn now.
    double lightsHoverProgress() const { return motion_.lightsHover(); }
    const TabBarMotion& motion() const { return motion_; }
    // A fade or a glide moved: the bar is to be painted again.
    std::function<void()> onNeedsDisplay;
    // The pill under the pointer. Hover belongs to the pill's window: a rebuild in another order keeps it
    // on that window's pill, and a pill that takes a closed one's place is not hovered until the pointer moves.
    std::optional<int> hoveredPill() const;
    const PillStripDrag& strip() const { return strip_; }

    // The bar's controls for screen readers and scripts, in bar coordinates: the bar first, then the traffic
    // lights, each pill followed by its close button, and the disband button. The pointer hit-tests these
    // same nodes (`pressableNodeAt`), so a click lands where a screen reader's press goes.
    std::vector<AccessibleNode> accessibleElements() const;
    // The bar's accessible name, after its shown tab.
    std::string accessibleName() const;

    // A tab's title as shown: "Untitled" for an empty one.
    static std::string displayTitle(const std::string& title);

private:
    enum class PressTarget { none, light, disband, closeButton, pill, background };
    // What a node of the bar is to the pointer: which control, and for a light, a pill or a close button
    // its index.
    struct Target {
        PressTarget kind = PressTarget::background;
        int index = -1;
        bool operator==(const Target&) const = default;
    };

    void relayout();
    // Hands every pill's target (from the strip's drag state) to the motion. `following`: the dragged pill
    // tracks the pointer.
    void syncPills(TabBarMotion::Style style, bool following = false);
    // The nodes, and beside each what it is to the pointer.
    std::vector<AccessibleNode> nodes(std::vector<Target>* targets) const;
    // The control a press at `local` acts on (the background when none).
    Target pressTargetAt(Point local) const;
    // The pill under the pointer, its close button included.
    std::optional<int> pillUnder(Point local) const;
    void setHoveredPill(std::optional<std::string> identity);

    // PillStripOwner: the strip's calls, handed on to the actions.
    void pillDragBegan(int index) override;
    PillDragDisposition pillDragMoved(int index, Point global) override;
    bool pillDragCommitted(int index, Point global) override;
    void pillDragReset(PillResetStyle style) override;
    void pillMoved(int from, int to) override;
    void pillFramesChanged(const std::map<int, Rect>& frames) override;

    TabBarContent content_;
    TabBarActions actions_;
    TabBarMotion motion_;
    PillStripDrag strip_;
    Layout layout_;
    std::map<int, Rect> reportedFrames_;

    bool lightsHovered_ = false;
    std::optional<std::string> hoveredPill_;  // the window's identity

    PressTarget press_ = PressTarget::none;
    int pressIndex_ = -1;
    Point pressLocal_;
    bool pillDragging_ = false;
    // The background's press: in progress, moved beyond the slop, where it began (global).
    bool backgroundDragging_ = false;
    bool backgroundDidDrag_ = false;
    Point downGlobal_;
};

}  // namespace qv
