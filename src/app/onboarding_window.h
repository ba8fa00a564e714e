#pragma once
// The window that hosts the onboarding tour: a titled, closable window with a full-size content view, a
// transparent title bar without its buttons (the tour closes its window itself), a clear background with
// a shadow, movable by its background, and the appearance the user chose. Its content rectangle is the
// tour's card, so nothing of the card is cut off. The program keeps the last one built, also after it was
// closed.

#include <memory>
#include <string>

#include "app/shell_services.h"
#include "platform/input.h"
#include "platform/kit/animation.h"
#include "platform/panels.h"
#include "platform/services.h"

namespace qv::app {

class OnboardingWindow {
public:
    static constexpr double kWidth = OnboardingTour::kWidth;
    static constexpr double kHeight = OnboardingTour::kHeight;
    static constexpr const char* kIdentifier = "onboarding";
    static constexpr const char* kTitle = "Quorvane";

    using MakeTour = std::function<std::unique_ptr<OnboardingTour>(OnboardingMode, std::function<void()> closeWindow)>;

    // What the window is made with; fixed for every tour window.
    struct Chrome {
        bool titled = true;
        bool closable = true;
        bool fullSizeContentView = true;
        bool titlebarAppearsTransparent = true;
        bool titleVisible = false;
        bool standardButtonsHidden = true;
        bool movableByWindowBackground = true;
        bool opaque = false;
        bool hasShadow = true;
        bool releasedWhenClosed = false;
    };

    // What the window takes the keyboard with: it becomes the key window when it is shown or clicked, and
    // its keys go to the tour (both may be missing: then it takes no keys).
    struct Keyboard {
        Application* application = nullptr;
        AppEventMonitors* monitors = nullptr;
    };

    // Built hidden, at the origin, with a new tour as its content, drawn as its display list; `surface` makes
    // the view of its clip (none: no clip shows).
    OnboardingWindow(PanelFactory& panels, OnboardingMode mode, const MakeTour& makeTour,
                     const OnboardingSurfaceMaker& surface, Keyboard keyboard);
    ~OnboardingWindow();
    OnboardingWindow(const OnboardingWindow&) = delete;
    OnboardingWindow& operator=(const OnboardingWindow&) = delete;

    const Chrome& chrome() const { return chrome_; }
    const std::string& identifier() const { return identifier_; }
    const std::string& title() const { return title_; }
    OnboardingTour& view() { return *tour_; }
    const OnboardingTour& view() const { return *tour_; }
    Panel& panel() { return *panel_; }

    bool isVisible() const { return panel_->isVisible(); }
    // Screen coordinates (bottom-left origin).
    Rect frame() const { return panel_->frame(); }
    void setFrameOrigin(Point origin);
    // The tour at a content scale (Panel::contentScale): its window as large as its points at that scale.
    void setContentScale(double scale);
    // Gives the frame its final size before it is read (the content is fixed in size here).
    void layoutIfNeeded() {}
    void makeKeyAndOrderFront();
    // Orders the window out and tells the tour; the window itself is kept.
    void close();

    AppearanceName appearance() const { return appearance_; }
    AppearanceName contentAppearance() const { return contentAppearance_; }
    // The window's and its content view's appearance.
    void setAppearance(AppearanceName appearance);
    void setContentAppearance(AppearanceName appearance);

    uint32_t windowNumber() const { return panel_->windowNumber(); }

private:
    void becomeKey();
    // Draws the page as it is now, and keeps drawing it at every frame while it moves.
    void redraw();

    Chrome chrome_;
    Keyboard keyboard_;
    uint64_t keyMonitor_ = 0;
    std::string identifier_ = kIdentifier;
    std::string title_ = kTitle;
    std::unique_ptr<Panel> panel_;
    std::unique_ptr<OnboardingTour> tour_;
    std::unique_ptr<OnboardingSurface> surface_;
    std::unique_ptr<FrameScheduler> frames_;
    AppearanceName appearance_ = AppearanceName::system;
    AppearanceName contentAppearance_ = AppearanceName::system;
    bool shown_ = false;
};

}  // namespace qv::app
