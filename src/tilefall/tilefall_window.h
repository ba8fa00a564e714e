#pragma once
// The game's own floating panel: opens a new game centred on a screen, hands the keyboard to the game
// while the panel is key, pauses the game when the panel loses the keyboard, and tears everything down
// when the game is closed. The only way into the game (five quick taps on the settings panel's logo).
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/program_wide.h"
#include "platform/input.h"
#include "platform/notification_center.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "tilefall/tilefall_game.h"
#include "tilefall/tilefall_random.h"
#include "tilefall/tilefall_view.h"

namespace qv {

class TilefallWindow : public std::enable_shared_from_this<TilefallWindow> {
public:
    static constexpr double kPanelWidth = 400;
    static constexpr double kPanelHeight = 562;
    static constexpr double kCardInset = 22;
    static constexpr double kCardCornerRadius = 20;
    static constexpr const char* kIdentifier = "tilefall";
    static constexpr const char* kClosePopoverPanel = "com.quorvane.closePopoverPanel";

    // Virtual key codes of the keys the game answers by code; letters go by their characters.
    static constexpr uint16_t kLeftArrow = 123, kRightArrow = 124, kDownArrow = 125, kUpArrow = 126;
    static constexpr uint16_t kSpace = 49, kEscape = 53;

    struct Services {
        RunLoop* runLoop = nullptr;
        NotificationCenter* notifications = nullptr;  // the default centre
        const Screens* screens = nullptr;
        Application* application = nullptr;
        AppEventMonitors* monitors = nullptr;
        PanelFactory* panels = nullptr;
        // Whether the program's windows draw in the dark scheme now.
        std::function<bool()> isDark;
        TilefallView::Localize localize;
        // The random source of each new game; none: seeded by the operating system.
        TilefallRandomMaker makeRandom;
    };

    // The running program's game window (the program owns it and installs it as the program-wide one).
    static TilefallWindow& shared();
    static std::shared_ptr<TilefallWindow> create(Services services);
    ~TilefallWindow();
    TilefallWindow(const TilefallWindow&) = delete;
    TilefallWindow& operator=(const TilefallWindow&) = delete;

    // Opens the game on the screen (the main screen when none is given), or brings the open game to the
    // front untouched.
    void present(const ScreenRef& screen = nullptr);
    // Closes the game; nothing when none is open.
    void close();
    // Performs the key's action; true when the event was used (and is swallowed).
    bool handleKey(const Event& event);
    void removeKeyMonitor();
    void windowDidResignKey();

    bool isPresenting() const { return isPresenting_; }
    TilefallGame* game() const { return game_.get(); }
    Panel* panel() const { return panel_.get(); }
    TilefallView* view() const { return view_.get(); }
    uint64_t keyMonitor() const { return keyMonitor_; }
    // Where the random source of the next game comes from.
    void setMakeRandom(TilefallRandomMaker makeRandom) { services_.makeRandom = std::move(makeRandom); }
    // Redraws the panel (after a change of the colour scheme).
    void redraw();
    // The view's accessibility tree, frames in accessibility coordinates; empty while closed.
    std::vector<AccessibleNode> elements() const;
    // The same tree for the panel (frames in panel coordinates), what screen readers and scripts read.
    std::vector<AccessibleNode> accessibleNodes() const;

private:
    explicit TilefallWindow(Services services);
    void installKeyMonitor();
    void panelMouseDown(Point point);
    void panelMouseDragged(Point point);

    Services services_;
    std::unique_ptr<Panel> panel_;
    std::shared_ptr<TilefallGame> game_;
    std::unique_ptr<TilefallView> view_;
    uint64_t keyMonitor_ = 0;
    bool isPresenting_ = false;
    uint64_t gameObserver_ = 0;
    ObserverToken resignKeyObserver_;
    std::optional<Point> dragAnchor_;  // where a drag of the panel's background took hold
};

}  // namespace qv
