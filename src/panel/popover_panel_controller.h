#pragma once
// The settings panel window under the status item: placed under the button, as tall as its content
// within the screen, shown in two steps (ordered front with the card hidden, presented on the next turn)
// and hidden by letting the card animate out before the window is ordered out. A presentation generation
// lets every deferred step find out whether a newer show or hide has happened meanwhile. While the chrome
// or the card moves, frames are drawn on the run loop's frame ticker; at rest, none.

#include <functional>
#include <memory>
#include <optional>

#include "panel/theme_palette.h"
#include "platform/kit/animation.h"
#include "platform/panels.h"
#include "platform/lifetime.h"
#include "platform/shared/popup_placement.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/services.h"

namespace qv::panel {

// What the chrome holds: a card 284 pt wide whose height follows its content.
class PanelCardContent {
public:
    virtual ~PanelCardContent() = default;
    // The card's height now (it changes while sections animate).
    virtual double cardHeight(double now) = 0;
    // Draws the card in card coordinates (top-left origin).
    virtual void drawCard(DisplayList& out, double now, const ThemeEnvironment& env) = 0;
    virtual bool isAnimating(double now) const = 0;
    virtual void mouseDown(const PointerPress& /*press: card coordinates*/) {}
    virtual void mouseDragged(Point /*cardPoint*/) {}
    virtual void mouseUp(Point /*cardPoint*/) {}
    virtual void mouseMoved(Point /*cardPoint*/) {}
    virtual void mouseExited() {}
    // The scroll wheel: `deltaY` points the content is to move down (negative: up).
    virtual void scrollWheel(Point /*cardPoint*/, double /*deltaY*/) {}
    // A key pressed while the panel has the keyboard (virtual key code, event flags); whether it was taken.
    virtual bool keyDown(uint16_t /*keyCode*/, uint64_t /*flags*/) { return false; }
    // The height of the main screen's visible frame as it is now, in the card's points (a scaled screen's
    // frame counts its device pixels): what the card may take before it scrolls. Given each time the
    // controller measures the card, which it does right after.
    virtual void setScreenHeight(double /*points*/) {}
    // The card's controls for accessibility (frames in card coordinates).
    virtual std::vector<AccessibleNode> accessibleElements() const { return {}; }
    // The content changed: the controller measures and draws again. Set by the controller.
    std::function<void()> onChange;
    // Only the text field with the keyboard changed, as `edit` says: the controller shows the edit alone where
    // the frame drawn last holds the field at rest, else draws again. Set by the controller.
    std::function<void(const FieldEdit&)> onFieldEdit;
};

struct PanelAnchor {
    double x = 0;
    double top = 0;
    double sourceUnitX = 0.5;
    ScreenRef screen;  // the screen the button is on, none without a window
    // The button's side the panel opens on: under it in a menu bar; away from a tray on another edge of a
    // real desktop, where `x` and `top` do not apply and the panel's frame follows from `button`.
    PopupEdge edge = PopupEdge::below;
    Rect button;
    // Screen units to the panel's points (Panel::contentScale): the panel's measures are points, its
    // frame and the rectangles it is placed by screen units.
    double scale = 1;
};

class PopoverPanelController {
public:
    static constexpr double kPanelWidth = 308;
    static constexpr double kCardWidth = 284;
    static constexpr double kInitialHeight = 200;
    static constexpr double kHalfWidth = 154;
    static constexpr double kInsetReach = 12;
    static constexpr double kScreenMargin = 8;
    static constexpr double kGapUnderButton = 6;
    static constexpr double kTopInset = 8;
    static constexpr double kBottomInset = 16;
    static constexpr double kVerticalExtra = 24;
    static constexpr double kHeightReserve = 6;
    static constexpr double kHeightWithoutScreen = 894;
    static constexpr double kFrameTolerance = 0.5;
    static constexpr double kDismissalDelay = 0.16;

    struct Services {
        PanelFactory* panels = nullptr;
        RunLoop* runLoop = nullptr;
        const Screens* screens = nullptr;
        const Appearance* appearance = nullptr;
        std::string title;  // the window's name as a screen reader announces it
        // The shown panel becomes the program's key window, so that it has the keyboard.
        Application* application = nullptr;
    };
    PopoverPanelController(Services services, std::unique_ptr<PanelCardContent> content);
    ~PopoverPanelController();
    PopoverPanelController(const PopoverPanelController&) = delete;
    PopoverPanelController& operator=(const PopoverPanelController&) = delete;

    // Shows the panel from a button with this screen frame (a null rectangle: a button without a window).
    void showPanel(const Rect& buttonScreenFrame, AppearanceName appearance);
    void hidePanel(bool animated);
    void setAppearance(AppearanceName appearance);

    Panel* panel() const { return panel_.get(); }
    bool isVisible() const { return panel_ && panel_->isVisible(); }
    bool isClosing() const { return isClosing_; }
    bool isPresented() const { return isPresented_; }
    double sourceUnitX() const { return sourceUnitX_; }
    const std::optional<double>& lastContentHeight() const { return lastContentHeight_; }
    PanelCardContent& content() { return *content_; }
    // Puts fresh content in the card in place of what it held, which goes; the card is measured and drawn
    // again.
    void replaceContent(std::unique_ptr<PanelCardContent> content);
    // Names the window anew (Services::title), made already or not.
    void setTitle(const std::string& title);
    ThemeEnvironment environment() const;

    // `inVisibleFrame`: the window, clear margins and all, lies within the visible frame (below a band of
    // the work area's, not over it), as a window manager keeps it.
    static PanelAnchor computePanelAnchor(const Rect& buttonScreenFrame, const Screens& screens,
                                          bool inVisibleFrame = false, double scale = 1);
    // The panel's window frame for a height (already capped, screen units) from an anchor, on the anchor's
    // screen's visible frame.
    static Rect panelFrame(const PanelAnchor& anchor, double height, const Rect& visibleFrame);
    void applyPanelFrame(double requestedHeight);
    void handleContentHeight(double contentHeight);
    // Tells the card the height of its screen's visible frame in its points.
    void tellScreenHeight();

    // How the card comes in and goes: springing in as it fades (with its bounce), only fading (the user
    // asks for less motion), or at once, where nothing composites the screen: a card partly clear shows
    // dark there, and would flash black as it fades.
    enum class Presentation { spring, fade, immediate };
    static Presentation presentation(bool blendsTranslucency, bool reduceMotion);
    // The card's look now: scale about the edge toward the button, vertical offset, opacity.
    struct ChromeLook {
        double scale = 1;
        double offsetY = 0;
        double opacity = 1;
    };
    ChromeLook chromeLook(double now) const;
    // Draws the panel as it looks at this moment of the run loop's clock (frames are otherwise drawn at
    // the display's pace while something moves).
    void redraw();

    // Run after every completed hide, once, after the panel left the screen.
    std::function<void()> onClose;

private:
    void createPanel();
    void finishHiding(uint64_t generation);
    void contentChanged();
    void fieldEdited(const FieldEdit& edit);
    // Draws on the ticker's frames while something moves (and stops when nothing does).
    void scheduleFrame();
    bool isMoving(double now) const;
    // One frame at `now`: the card's height, then its drawing, at the same time.
    void drawFrame(double now);
    void redraw(double now);

    Services services_;
    std::unique_ptr<PanelCardContent> content_;
    std::unique_ptr<Panel> panel_;
    bool isPresented_ = false;
    double sourceUnitX_ = 0.5;
    AnimatedValue presentation_{0};  // planned: drawn by the frames below
    uint64_t presentationGeneration_ = 0;
    bool isClosing_ = false;
    std::optional<Point> anchorTopLeft_;
    ScreenRef anchorScreen_;
    PanelAnchor anchor_;
    Point sourceUnit_{0.5, 0};  // where the card grows from, in units of the window (top-left origin)
    std::optional<double> lastContentHeight_;
    bool isApplyingFrame_ = false;
    AppearanceName appearance_ = AppearanceName::system;
    FrameScheduler frames_;
    LifetimeScope lifetime_;  // last: posted work and handed-out callbacks go first
};

// Moves a display list by the chrome's look: scaled about `anchor`, shifted down by offsetY, faded.
void applyChromeLook(DisplayList& list, size_t from, Point anchor, const PopoverPanelController::ChromeLook& look);

}  // namespace qv::panel
