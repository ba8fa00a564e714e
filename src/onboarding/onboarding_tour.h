#pragma once
// The tour as its window shows it: the flow, the page's geometry (a fixed 720 × 740 pt card), the step's
// media with its clip player, the step's card and what each control does, the hand cursor over the tap
// zones, and the moments of the step-change animations on the run loop's clock. Its window draws and
// takes its input from this: the page as a display list of the drawn kit with its controls as accessible
// nodes (tour_page.h); the clip's pictures in a view of the host's. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "onboarding/looping_player.h"
#include "settings/modifier_chips.h"
#include "onboarding/onboarding_flow.h"
#include "platform/kit/animation.h"
#include "platform/geometry.h"
#include "platform/panels.h"
#include "platform/services.h"
#include "platform/kit/text_metrics.h"

namespace qv {

class AppSettings;
class UrlOpener;

// The card under a step's texts.
enum class OnboardingCard { none, accessibilityStatus, moveModifier, pickerModifier, tabGroupsToggle };

// A control a keyboard user reaches with Tab.
enum class TourControl { back, finish, openSettings, chip0, chip1, chip2, chip3, chip4, tabGroupsSwitch, primary };

// What a step's media area shows.
struct OnboardingMedia {
    enum class Kind { video, still };
    Kind kind = Kind::video;
    std::string resource;       // "onboardVideo-3", "onboardImage-8"
    std::string fileExtension;  // "mp4", "jpg"
    bool loops = false;
};

// A tap zone over the media: pushes the hand cursor while the pointer is over it and a click there moves,
// and pops only what it pushed itself, so it never takes away another component's cursor.
class TourTapZone {
public:
    explicit TourTapZone(Cursors* cursors) : cursors_(cursors) {}
    ~TourTapZone() { leave(); }
    TourTapZone(const TourTapZone&) = delete;
    TourTapZone& operator=(const TourTapZone&) = delete;
    void enter(bool canMove);
    void leave();
    bool hasPushed() const { return pushed_; }

private:
    Cursors* cursors_;
    bool pushed_ = false;
};

class OnboardingTour;

// What shows the tour's media in its window (the Qt host's view of the clip); it lives as long as the window.
class OnboardingSurface {
public:
    virtual ~OnboardingSurface() = default;
    // The tour changed (a step, a state, the scheme), and its page was drawn anew.
    virtual void pageChanged() {}
    // The step's clip arrived after its page was told: the media shows another picture, the page is as it was.
    virtual void mediaChanged() {}
};
using OnboardingSurfaceMaker = std::function<std::unique_ptr<OnboardingSurface>(Panel& window, OnboardingTour& tour)>;

class OnboardingTour {
public:
    // --- the page, in content coordinates (origin top left, points)
    static constexpr double kWidth = 720;
    static constexpr double kHeight = 740;
    static constexpr double kCornerRadius = 22;
    static constexpr double kMediaTop = 24;
    static constexpr double kMediaHeight = 440;
    static constexpr double kMediaInset = 8;
    static constexpr double kStepSpring = 0.5;
    static constexpr double kDotSpring = 0.4;
    static constexpr double kAspectEase = 0.2;
    static constexpr double kBlurPulse = 0.5;
    static constexpr double kMaxCardWidth = 420;
    static constexpr double kTextTop = 504;
    static constexpr double kCardGap = 14;
    static constexpr const char* kAccessibilitySettingsUrl =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

    struct Services {
        RunLoop* runLoop = nullptr;
        AppSettings* settings = nullptr;
        Cursors* cursors = nullptr;
        UrlOpener* urlOpener = nullptr;
        VideoMedia* media = nullptr;
        std::filesystem::path resources;  // the folder that holds the tour's media folder
        std::function<bool()> isAccessibilityGranted;
        // Whether the platform has an accessibility permission at all: without one (the program controls
        // other windows as of right), the tour passes over the step that asks for it.
        bool asksForPermission = true;
        // Whether the desktop has a trackpad; without one the steps say nothing of its touches.
        std::function<bool()> trackpadAvailable;
        std::function<void()> startPolling;
        // Sets tab groups on or off the way the settings do (live groups disband when they go off).
        std::function<void(bool)> setTabbingEnabled;
        std::function<void()> closeWindow;
        // Whether the program's windows draw in the dark scheme now.
        std::function<bool()> isDark;
    };

    OnboardingTour(OnboardingMode mode, Services services);
    virtual ~OnboardingTour();
    OnboardingTour(const OnboardingTour&) = delete;
    OnboardingTour& operator=(const OnboardingTour&) = delete;

    OnboardingMode mode() const { return flow_.mode(); }
    OnboardingFlow& flow() { return flow_; }
    const OnboardingFlow& flow() const { return flow_; }
    // The clip player of the step shown now: each step's media is made anew when the step changes, so a
    // step visited again plays its clip again, whichever way the user came.
    LoopingPlayer& player() { return *player_; }
    const LoopingPlayer& player() const { return *player_; }
    const Services& services() const { return services_; }

    // --- the window's life
    void didAppear();
    void didDisappear();
    void accessibilityChanged(bool oldValue, bool newValue);

    // --- what a step shows
    static OnboardingMedia media(OnboardingStep step);
    static OnboardingCard card(OnboardingStep step);
    OnboardingCard currentCard() const { return card(flow_.currentStep()); }
    // The chips of the current card (move or picker keys); nothing on other cards.
    std::optional<std::vector<ModifierChip>> chips() const;
    void toggleChip(ModifierKey key);
    bool tabbingEnabled() const;
    void setTabbingEnabled(bool on);
    void openAccessibilitySettings();
    bool isDark() const { return services_.isDark && services_.isDark(); }
    // The still image of the last step: its file, when the resources have it.
    std::optional<std::filesystem::path> stillImageFile() const;

    // --- geometry
    static Rect backButtonFrame() { return Rect(14, 14, 30, 30); }
    static Rect finishButtonFrame() { return Rect(kWidth - 14 - 30, 14, 30, 30); }
    static Rect leftZoneFrame() { return Rect(0, kMediaTop, kWidth / 2, kMediaHeight); }
    static Rect rightZoneFrame() { return Rect(kWidth / 2, kMediaTop, kWidth / 2, kMediaHeight); }
    // The media itself: aspect-fit into the area less its insets, at the framing aspect now.
    Rect mediaFrame() const;
    // The column of the step's texts and card: 28 pt in from the sides, from below the page dots.
    static Rect textPagesFrame() { return Rect(28, kTextTop, kWidth - 56, kHeight - kTextTop); }
    static Rect primaryButtonFrame() { return Rect((kWidth - 220) / 2, kHeight - 26 - 38, 220, 38); }

    // --- the texts, measured by the text service (content coordinates)
    // One line of text and its box.
    struct TextLine {
        Rect frame;
        std::string text;
    };
    // A step's title (one line, elided past the page's width) and subtitle (the lines it needs, two at
    // most, the second elided when more would be needed); the card starts 14 pt below `bottom`.
    struct PageText {
        TextLine title;
        bool titleTruncated = false;
        std::vector<TextLine> subtitle;
        bool subtitleTruncated = false;
        double bottom = 0;
    };
    static PageText pageText(OnboardingStep step, bool trackpad);
    PageText pageText(OnboardingStep step) const { return pageText(step, hasTrackpad()); }
    bool hasTrackpad() const { return services_.trackpadAvailable && services_.trackpadAvailable(); }
    // A step's card, sized around its measured texts and placed under the step's texts.
    struct CardLayout {
        OnboardingCard card = OnboardingCard::none;
        Rect frame;
        // The permission card: its badge, title and (while waiting) settings path and button.
        Rect badge;
        std::vector<TextLine> statusTitle, statusPath;
        // The title or path kept to one line and elided, for want of room above the primary button.
        bool statusTruncated = false;
        std::optional<TextLine> button;
        bool buttonTruncated = false;
        // The modifier chips, one per key the desktop carries, centred as a row at the card's top.
        std::vector<Rect> chips;
        // The picker keys' note under the chips.
        std::vector<TextLine> note;
        // The tab-groups card: its title and switch.
        std::vector<TextLine> toggleTitle;
        Rect toggleSwitch;
    };
    static CardLayout cardLayout(OnboardingStep step, bool accessibilityGranted, bool trackpad);
    CardLayout cardLayout() const {
        return cardLayout(flow_.currentStep(), flow_.isAccessibilityGranted(), hasTrackpad());
    }
    Rect cardFrame() const { return cardLayout().frame; }
    Rect chipFrame(size_t index) const;
    // The primary button's title as it fits its fixed capsule.
    ElidedText primaryButtonText() const;

    // --- animation moments (run-loop clock)
    // 0 → 1 over the step-change spring since the last step change (1 when settled).
    double stepTransition() const;
    // The page dots' width and opacity of one position now, following the dot spring. A dot stands for
    // each step the tour shows (OnboardingFlow::shownStepIndices).
    double dotWidth(int position) const;
    double dotOpacity(int position) const;
    // The page dots' frames now: 6 pt apart and centred as a row, each as wide as `dotWidth` says.
    std::vector<Rect> pageDotFrames() const;
    // The aspect the media is framed with now (eases to a reported aspect).
    double framingAspect() const;
    // The blur radius of the pulse that follows a step change (0 → 4 → 0 over half a second).
    double blurRadius() const;
    // The step shown before the last change, while its content still leaves.
    std::optional<OnboardingStep> leavingStep() const;
    // A step change, the page dots or a reframing is moving.
    bool isAnimating() const;
    // Seconds from now until the page shows something else by itself: 0 while an animation runs (every
    // frame of the run loop's ticker), else the clip's next picture; nothing while it stands still. A view
    // repaints then (a `FrameScheduler`), and not before.
    std::optional<double> nextRedrawIn() const;

    // --- input over the media
    void clickLeftZone();
    void clickRightZone();
    void pointerMoved(Point contentPoint);
    void pointerExited();
    const TourTapZone& leftZone() const { return leftZone_; }
    const TourTapZone& rightZone() const { return rightZone_; }

    // --- the keyboard, as the platform's buttons take it
    // The controls Tab visits now, in its order: the top bar, the card's enabled controls, the primary
    // button. The tap zones over the media are for the pointer only.
    std::vector<TourControl> focusableControls() const;
    // The control with the keyboard focus (drawn with a focus ring); nothing before the first Tab, or
    // once that control has gone (the step changed, the permission arrived, a chip was disabled).
    std::optional<TourControl> focusedControl() const;
    void moveFocus(bool forward);
    void pressControl(TourControl control);
    // A key pressed in the tour's window: Tab and Shift-Tab move the focus round the controls, Space
    // presses the focused one, Return (and Enter) the primary button, which is the page's default button,
    // and Escape closes the tour as its close button does. True when the key was used.
    bool handleKeyDown(uint16_t keyCode, uint64_t flags);

    // The page now, as its window draws it (tour_page.h); `opaque`: its material drawn without translucency.
    DisplayList displayList(bool opaque = true) const;
    // The page's controls now (tour_page.h).
    std::vector<AccessibleNode> controls();

    // --- the pointer over the page (page points)
    // A click is a left press and a release on the same control, as a button takes it; a move over a tap zone
    // shows its hand, unless a control over the media lies in front of it.
    void mouseDown(const PointerPress& press);
    // Whether a control takes a press there (elsewhere the press moves the tour's window).
    bool hasControlAt(Point at);
    void mouseUp(Point at);
    void mouseMoved(Point at);

    // A view listens here to repaint.
    std::function<void()> onChange;
    // The step's clip arrived (it is decoded off the main thread, so a step is shown, and told, before its
    // clip): what shows the media repaints it.
    std::function<void()> onMediaChange;

private:
    // The step a page dot stands for (-1 past the last).
    int dotStep(int position) const;
    void stepChanged(int from, int to);
    void startMedia();
    void makePlayer();
    double animationsEndAt() const;
    void changed();

    Services services_;
    OnboardingFlow flow_;
    std::unique_ptr<LoopingPlayer> player_;
    TourTapZone leftZone_;
    TourTapZone rightZone_;
    enum class Hover { none, left, right } hover_ = Hover::none;
    double stepChangedAt_ = -1e9;
    int previousIndex_ = 0;
    double aspectFrom_ = OnboardingFlow::kInitialVideoAspect;
    double aspectChangedAt_ = -1e9;
    // Set while the window is being shown: the first step is placed, not moved to.
    bool appearing_ = false;
    std::optional<TourControl> focused_;
    // The control a left press went down on (its key), which a release on it clicks.
    std::string pressedKey_;
};

}  // namespace qv
