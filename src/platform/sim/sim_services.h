#pragma once
// The simulated desktop's smaller services: cursors, the program's own panels and status item, the
// appearance, the application object, alerts and file panels, other domains' preferences, login items,
// languages, the bundle and the updater. Each one behaves like the real facility where the program can
// tell the difference, and records what was asked of it so that tests and the script runner can look.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/shared/bundle.h"
#include "platform/lifetime.h"
#include "platform/product.h"
#include "platform/shared/login_items.h"
#include "platform/panel_state.h"
#include "platform/panels.h"
#include "platform/services.h"
#include "platform/shared/user_defaults.h"
#include "platform/window_server.h"

namespace qv {
class NotificationCenter;
class RunLoop;
class Screens;
}  // namespace qv

namespace qv::sim {

struct OwnWindowEntry;  // sim_desktop.h

// ---------------------------------------------------------------------------------------------- cursors

// The cursor shown is the top of a stack: set() replaces the top, push() covers it, pop() uncovers the
// one below. A pop with nothing pushed changes nothing and is counted.
class SimCursors final : public Cursors {
public:
    void set(CursorKind kind) override;
    void push(CursorKind kind) override;
    void pop() override;
    CursorKind current() const override { return current_; }
    bool diagonalResizeAvailable() const override { return diagonalAvailable_; }

    void setDiagonalResizeAvailable(bool available) { diagonalAvailable_ = available; }
    // Every cursor shown, in order, one entry per set/push/pop (repeats included).
    const std::vector<CursorKind>& history() const { return history_; }
    // The cursors covered by pushes, bottom first.
    const std::vector<CursorKind>& stack() const { return stack_; }
    // pop() calls with nothing pushed.
    int unbalancedPops() const { return unbalancedPops_; }
    void clearHistory() { history_.clear(); }

private:
    void show(CursorKind kind);

    CursorKind current_ = CursorKind::arrow;
    std::vector<CursorKind> stack_;
    std::vector<CursorKind> history_;
    bool diagonalAvailable_ = true;
    int unbalancedPops_ = 0;
};

// ----------------------------------------------------------------------------------------------- panels

class SimPanelFactory;

class SimPanel final : public PanelState {
public:
    ~SimPanel() override;

    void orderFront() override;
    void orderOut() override;
    void orderBelow(uint32_t windowNumber) override;
    uint32_t windowNumber() const override { return number_; }
    bool backdropBlurred() const override;

    const std::string& identifier() const { return style().identifier; }
    // The foreign window this panel was last ordered just below; cleared by orderFront().
    std::optional<uint32_t> orderedBelow() const { return orderedBelow_; }
    int setFrameCount() const { return setFrameCount_; }
    // Whether the last setFrame asked for a redisplay.
    bool lastFrameDisplayed() const { return lastFrameDisplayed_; }
    int contentChangeCount() const { return contentChanges_; }
    int orderFrontCount() const { return orderFrontCount_; }
    int orderOutCount() const { return orderOutCount_; }

    // Mouse input as the desktop routes it (panel coordinates, top-left origin). Each returns whether a
    // handler was there to take it.
    bool mouseDown(const PointerPress& press);
    bool mouseDragged(Point p) { return followPointer(p, false) || deliver(onMouseDragged, p); }
    bool mouseUp(Point p) { return followPointer(p, true) || deliver(onMouseUp, p); }
    bool mouseMoved(Point p) { return deliver(onMouseMoved, p); }
    bool mouseExited();

    nlohmann::json describe() const;

private:
    friend class SimPanelFactory;
    struct Registry;
    SimPanel(std::shared_ptr<Registry> registry, const PanelStyle& style, uint32_t number);
    static bool deliver(const std::function<void(Point)>& handler, Point p);
    void frameChanged(bool display) override;
    void contentChanged() override { ++contentChanges_; }

    std::weak_ptr<Registry> registry_;
    uint32_t number_;
    uint64_t frontStamp_ = 0;
    std::optional<uint32_t> orderedBelow_;
    int setFrameCount_ = 0;
    bool lastFrameDisplayed_ = true;
    int contentChanges_ = 0;
    int orderFrontCount_ = 0;
    int orderOutCount_ = 0;
};

// Makes panels and keeps track of the live ones. Panels may outlive the factory.
class SimPanelFactory final : public PanelFactory {
public:
    static constexpr uint32_t kFirstWindowNumber = 90000;

    // `screens` converts panel frames into window-list bounds; without it the flip uses a 0 height.
    explicit SimPanelFactory(int32_t ownPid, const Screens* screens = nullptr, std::string ownerName = product::kName);
    ~SimPanelFactory() override;

    std::unique_ptr<Panel> makePanel(const PanelStyle& style) override;
    // No program of the simulated desktop takes a combination from the focused window; the holds are
    // counted, since one left behind would take every key on a desktop where they matter.
    void holdKeyboardForRecording(bool hold) override { keyboardHolds_ += hold ? 1 : -1; }
    int keyboardHoldsForRecording() const { return keyboardHolds_; }

    // A desktop whose screen coordinates count the device pixels of screens at this scale, as a real
    // desktop's do (1: they count points); and one where nothing composites the screen.
    void setContentScale(double scale) { contentScale_ = scale; }
    double contentScaleAt(Point) const override { return contentScale_; }
    void setBlendsTranslucency(bool blends) { blends_ = blends; }
    bool blendsTranslucency() const override { return blends_; }
    // A desktop that blurs what lies behind the panels' backdrops (none by default, as most do not).
    void setBlursBehindPanels(bool blurs);

    void setScreens(const Screens* screens) { screens_ = screens; }
    int32_t ownPid() const { return ownPid_; }
    int madeCount() const { return made_; }

    // Live panels in creation order.
    std::vector<SimPanel*> panels() const;
    // Shown panels, front to back: higher levels first, then the most recently ordered front.
    std::vector<SimPanel*> shownPanels() const;
    std::vector<SimPanel*> panelsWithIdentifier(const std::string& identifier) const;
    SimPanel* panelWithNumber(uint32_t windowNumber) const;
    // The front-most shown panel under a screen point that takes mouse events.
    SimPanel* panelAt(Point screenPoint) const;

    // Window-list entries of the shown panels, front to back, bounds in accessibility coordinates.
    std::vector<WindowInfo> ownWindowInfos() const;
    // The source the simulated window list pulls the program's own windows from. It stays safe to call
    // after the factory is gone (it then gives nothing).
    std::function<std::vector<WindowInfo>()> windowInfoSource() const;

    // The same panels as the simulated desktop's own-window entries: the stacking hint, and for panels
    // that take the mouse a handler that hands the desktop's mouse events to the panel.
    std::vector<OwnWindowEntry> ownWindowEntries() const;
    std::function<std::vector<OwnWindowEntry>()> ownWindowEntrySource() const;

    // For the script runner's status dump: every live panel.
    nlohmann::json describe() const;

private:
    std::shared_ptr<SimPanel::Registry> registry_;
    int32_t ownPid_;
    const Screens* screens_;
    std::string ownerName_;
    int made_ = 0;
    int keyboardHolds_ = 0;
    double contentScale_ = 1;
    bool blends_ = true;
};

// ------------------------------------------------------------------------------------------ status item

class SimStatusBar;

class SimStatusItem final : public StatusItem {
public:
    void setIcon(StatusIcon icon) override;
    StatusIcon icon() const override { return icon_; }
    void setToolTip(const std::string& text) override { toolTip_ = text; }
    void setHighlighted(bool highlighted) override { highlighted_ = highlighted; }
    Rect buttonScreenFrame() const override { return frame_; }
    // Opens the menu, lets the scripted chooser or the queued choice pick an item, closes it, then runs
    // the chosen item's action, and returns.
    void popUpMenu(const Menu& menu) override;
    bool isMenuOpen() const override { return menuOpen_; }

    const std::string& toolTip() const { return toolTip_; }
    bool isHighlighted() const { return highlighted_; }
    const std::vector<StatusIcon>& iconHistory() const { return iconHistory_; }

    // Called while a menu is open; it may look at openMenu() and pick().
    void setMenuChooser(std::function<void(SimStatusItem&)> chooser) { chooser_ = std::move(chooser); }
    // The next menu pops up, picks this title path ({"Layouts", "Two Columns"}) and closes. An empty path
    // closes it without a choice.
    void queueMenuChoice(std::vector<std::string> titlePath) { queuedChoices_.push_back(std::move(titlePath)); }
    // While a menu is open: choose the enabled item at the title path; its action runs when the menu has
    // closed. False when there is no such item or it cannot be chosen (disabled, separator, header,
    // submenu holder).
    bool pick(const std::vector<std::string>& titlePath);
    // The menu being shown, or the last one shown after it closed.
    const Menu* openMenu() const { return menuOpen_ ? &menus_.back() : nullptr; }
    const Menu* lastMenu() const { return menus_.empty() ? nullptr : &menus_.back(); }
    int menuCount() const { return static_cast<int>(menus_.size()); }
    // The title path chosen in the last menu, if any.
    const std::optional<std::vector<std::string>>& lastChoice() const { return lastChoice_; }

    // A release of the button: calls onClick.
    void click(MouseButton button = MouseButton::left, uint64_t flags = 0);

    // Menus shown as a desktop's tray shows them when it shows the item's menu itself: the host opens the
    // menu with a right click, `popUpMenu` hands it over and returns with it open, and it stays open until
    // the host closes it (after a choice, whose action runs first).
    void setHostShowsMenus(bool host) { hostShowsMenus_ = host; }
    void hostOpensMenu() { click(MouseButton::right); }
    // The host opens a submenu of the open menu: the program hands the menu again.
    void hostOpensSubmenu();
    // Chooses the item at the title path in the open menu (false when it cannot be chosen).
    bool hostChooses(const std::vector<std::string>& titlePath);
    void hostClosesMenu();
    // A host that says its menu closed before it says which item was clicked: the click, on the item at
    // the title path in the menu last handed over, open or not (false when it cannot be chosen).
    bool hostClicksAfterClosing(const std::vector<std::string>& titlePath);

    // Finds an item by title path in a menu (submenus by their titles).
    static const MenuItem* findItem(const Menu& menu, const std::vector<std::string>& titlePath);

private:
    friend class SimStatusBar;
    SimStatusItem(Rect frame, RunLoop* runLoop) : frame_(frame), runLoop_(runLoop) {}

    Rect frame_;
    RunLoop* runLoop_;
    StatusIcon icon_ = StatusIcon::enabled;
    std::vector<StatusIcon> iconHistory_;
    std::string toolTip_;
    bool highlighted_ = false;
    bool menuOpen_ = false;
    bool hostShowsMenus_ = false;
    std::vector<Menu> menus_;
    std::function<void(SimStatusItem&)> chooser_;
    std::deque<std::vector<std::string>> queuedChoices_;
    std::optional<std::vector<std::string>> pendingChoice_;
    std::optional<std::vector<std::string>> lastChoice_;
};

class SimStatusBar final : public StatusBar {
public:
    // The status item's button: a square that hangs from the top of the menu bar, a point short of the
    // bar's foot. The settings panel hangs from the button, so scripts' panel frames rest on its size.
    static constexpr double kButtonSize = 24;

    // `buttonFrame` is the first item's button in screen coordinates; later items sit to its left. The
    // run loop, when given, tracks while a menu is open.
    explicit SimStatusBar(Rect buttonFrame, RunLoop* runLoop = nullptr);
    ~SimStatusBar() override;

    // A button in the menu bar of a primary screen with this frame, left of the system's own items.
    static Rect defaultButtonFrame(const Rect& primaryScreenFrame);

    StatusItem& makeStatusItem() override;
    // The first item made, or null.
    SimStatusItem* item() const { return items_.empty() ? nullptr : items_.front().get(); }

private:
    Rect buttonFrame_;
    RunLoop* runLoop_;
    std::vector<std::unique_ptr<SimStatusItem>> items_;
};

// ----------------------------------------------------------------------------- appearance, application

class SimAppearance final : public AppearanceState {
public:
    // A change of the system appearance is posted as notifications::kInterfaceThemeChanged on
    // `distributed` when one is given.
    explicit SimAppearance(NotificationCenter* distributed = nullptr) : distributed_(distributed) {}

    bool systemIsDark() const override { return systemDark_; }
    void setSystemDark(bool dark);
    // Calls of setApplicationAppearance (repeats included).
    int applicationAppearanceSetCount() const { return appAppearanceSets_; }

private:
    void applicationAppearanceSet() override { ++appAppearanceSets_; }

    NotificationCenter* distributed_;
    bool systemDark_ = false;
    int appAppearanceSets_ = 0;
};

class SimApplication final : public Application {
public:
    // Losing activation is posted as notifications::kApplicationDidResignActive on `center` when given.
    explicit SimApplication(NotificationCenter* center = nullptr) : center_(center) {}

    void setActivationPolicy(int policy) override { policy_ = policy; }
    int activationPolicy() const override { return policy_; }
    void activate(bool ignoringOtherApps) override;
    bool isActive() const override { return active_; }
    void terminate() override { ++terminateRequests_; }
    void makeKeyWindow(uint32_t windowNumber) override;
    uint32_t keyWindow() const override { return keyWindow_; }

    // Another application came to the front: the program's key window gives up the keyboard too.
    void resignActive();
    // Told the window that takes the keyboard now (0 for none): the desktop routes keys there.
    std::function<void(uint32_t windowNumber)> onKeyWindowChanged;
    bool terminateRequested() const { return terminateRequests_ > 0; }
    int activateCount() const { return activations_; }
    std::optional<bool> lastActivateIgnoredOtherApps() const { return lastIgnoring_; }

private:
    void setKeyWindow(uint32_t windowNumber);

    NotificationCenter* center_;
    int policy_ = 0;  // regular, as a process starts
    bool active_ = false;
    uint32_t keyWindow_ = 0;
    int terminateRequests_ = 0;
    int activations_ = 0;
    std::optional<bool> lastIgnoring_;
};

// ---------------------------------------------------------------------------------------------- dialogs

// Answers come from queues, one per kind of dialog. An alert without a queued answer takes its default
// (first) button; a file panel without one is cancelled.
class SimDialogs final : public Dialogs {
public:
    int runAlert(const AlertSpec& alert) override;
    std::optional<std::filesystem::path> runSavePanel(const FilePanelSpec& spec) override;
    std::optional<std::filesystem::path> runOpenPanel(const FilePanelSpec& spec) override;

    // The index of the button the next alert answers with (0 = first).
    void queueAlertAnswer(int buttonIndex) { alertAnswers_.push_back(buttonIndex); }
    // The path the next save or open panel answers with; nothing = cancel.
    void queueSavePanelAnswer(std::optional<std::filesystem::path> path) { saveAnswers_.push_back(std::move(path)); }
    void queueOpenPanelAnswer(std::optional<std::filesystem::path> path) { openAnswers_.push_back(std::move(path)); }

    const std::vector<AlertSpec>& alerts() const { return alerts_; }
    const std::vector<FilePanelSpec>& savePanels() const { return savePanels_; }
    const std::vector<FilePanelSpec>& openPanels() const { return openPanels_; }
    // Dialogs that found no queued answer.
    int unscriptedCount() const { return unscripted_; }
    // Runs while each dialog is up (the modal loop), before it answers.
    std::function<void()> whileModal;

private:
    std::deque<int> alertAnswers_;
    std::deque<std::optional<std::filesystem::path>> saveAnswers_, openAnswers_;
    std::vector<AlertSpec> alerts_;
    std::vector<FilePanelSpec> savePanels_, openPanels_;
    int unscripted_ = 0;
};

// ------------------------------------------------------------------------------------- storage and info

class SimPreferencesReader final : public PreferencesReader {
public:
    void synchronize(const std::string& domain) override { ++synchronizes_[domain]; }
    std::optional<DefaultsValue> copyValue(const std::string& domain, const std::string& key) override;

    void set(const std::string& domain, const std::string& key, DefaultsValue value);
    void remove(const std::string& domain, const std::string& key);
    int readCount(const std::string& domain) const;
    int synchronizeCount(const std::string& domain) const;
    int totalReads() const { return totalReads_; }

private:
    std::map<std::string, std::map<std::string, DefaultsValue>> values_;
    std::map<std::string, int> reads_, synchronizes_;
    int totalReads_ = 0;
};

class SimLoginItems final : public LoginItems {
public:
    LoginItemStatus status() const override { return status_; }
    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;

    // Makes the following calls fail with this description (nothing: succeed again).
    void failRegister(std::optional<std::string> description) { registerFailure_ = std::move(description); }
    void failUnregister(std::optional<std::string> description) { unregisterFailure_ = std::move(description); }
    // The status a successful registration leaves (enabled, or requiresApproval when the user must
    // allow it first).
    void setStatusAfterRegister(LoginItemStatus status) { statusAfterRegister_ = status; }
    int registerCount() const { return registers_; }
    int unregisterCount() const { return unregisters_; }

private:
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    LoginItemStatus statusAfterRegister_ = LoginItemStatus::enabled;
    std::optional<std::string> registerFailure_, unregisterFailure_;
    int registers_ = 0, unregisters_ = 0;
};

class SimSystemLanguages final : public SystemLanguages {
public:
    SimSystemLanguages() = default;
    SimSystemLanguages(std::vector<std::string> global, std::vector<std::string> preferred)
        : global_(std::move(global)), preferred_(std::move(preferred)) {}
    std::vector<std::string> globalPreferredLanguages() const override { return global_; }
    std::vector<std::string> preferredLanguages() const override { return preferred_; }
    void setGlobalPreferredLanguages(std::vector<std::string> languages) { global_ = std::move(languages); }

private:
    std::vector<std::string> global_;
    std::vector<std::string> preferred_{"en"};
};

class SimBundle final : public Bundle {
public:
    SimBundle(std::optional<std::string> identifier = std::string(product::kBundleIdentifier),
              std::filesystem::path resources = {}, std::vector<std::string> localizations = {"Base", "en"});

    std::optional<std::string> identifier() const override;
    std::optional<std::string> infoString(const std::string& key) const override;
    std::filesystem::path resourcesDirectory() const override { return resources_; }
    std::vector<std::string> localizations() const override { return localizations_; }

    void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }
    // Sets or (with nothing) removes an info value.
    void setInfoString(const std::string& key, std::optional<std::string> value);
    void setVersion(const std::string& shortVersion, const std::string& build);
    void setResourcesDirectory(std::filesystem::path dir) { resources_ = std::move(dir); }
    void setLocalizations(std::vector<std::string> codes) { localizations_ = std::move(codes); }

private:
    std::optional<std::string> identifier_;
    std::filesystem::path resources_;
    std::vector<std::string> localizations_;
    std::map<std::string, std::string> info_;
};

// ---------------------------------------------------------------------------------------------- updater

// Checks end `checkDuration` seconds of run-loop time after they start, on the main queue, reporting that
// there is no update feed; the last check date is the run loop's wall clock at that moment.
class SimUpdater final : public Updater {
public:
    static constexpr double kDefaultCheckDuration = 0.5;

    explicit SimUpdater(RunLoop& runLoop, double checkDuration = kDefaultCheckDuration);
    ~SimUpdater() override;

    bool start(std::string& error) override;
    bool canCheckForUpdates() const override { return started_ && !checking_; }
    void checkForUpdates() override;
    bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic_ = on; }
    std::optional<double> lastUpdateCheckDate() const override { return lastCheck_; }

    // Makes start() fail with this reason (nothing: succeed).
    void failStart(std::optional<std::string> reason) { startFailure_ = std::move(reason); }
    int startCount() const { return starts_; }
    // Calls of checkForUpdates, including ignored ones.
    int checkRequestCount() const { return checkRequests_; }
    int checksFinished() const { return checksFinished_; }
    bool isChecking() const { return checking_; }

private:
    RunLoop& runLoop_;
    double checkDuration_;
    bool started_ = false;
    bool checking_ = false;
    bool automatic_ = false;
    std::optional<double> lastCheck_;
    std::optional<std::string> startFailure_;
    int starts_ = 0;
    int checkRequests_ = 0;
    int checksFinished_ = 0;
    LifetimeScope lifetime_;  // a check in progress ends with the updater
};

}  // namespace qv::sim
