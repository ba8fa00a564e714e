/*
 * Keeps the state of the simulated services in memory, along with counts and histories of the
 * calls they get. Panels enter themselves in a registry owned by their factory, which works out
 * stacking, hit tests and window-list entries from it; the mouse handlers it gives out find their
 * panel again by number at delivery. Status items run a menu start to finish inside popUpMenu(),
 * or leave it open for a host to drive. Dialogs and the updater answer from what was set up
 * beforehand. Many handlers are copied before the call, since they may replace themselves. Nothing
 * here locks, so calls must not overlap across threads.
 */
#include "platform/sim/sim_services.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/sim/sim_desktop.h"
#include "platform/shared/updater.h"

namespace qv::sim {

// ---------------------------------------------------------------------------------------------- cursors

void SimCursors::show(CursorKind kind) {
    // The one place that changes the cursor, so set, push and a successful pop all leave a history
    // entry.
    current_ = kind;
    history_.push_back(kind);
}

// Leaves the stack alone: after push(a) over the arrow and then set(b), a pop goes back to the
// arrow.
void SimCursors::set(CursorKind kind) { show(kind); }

void SimCursors::push(CursorKind kind) {
    // The covered cursor is saved before show() overwrites it.
    stack_.push_back(current_);
    show(kind);
}

void SimCursors::pop() {
    if (stack_.empty()) {
        ++unbalancedPops_;
        return;
    }
    const CursorKind below = stack_.back();
    stack_.pop_back();
    show(below);
}

// ----------------------------------------------------------------------------------------------- panels

struct SimPanel::Registry {
    // Not owned. A panel adds itself on construction and removes itself on destruction, so the
    // pointers stay valid and in creation order.
    std::vector<SimPanel*> live;
    // Counts up and is not reused, so a number kept by a handler cannot come to mean a later
    // panel.
    uint32_t nextNumber = SimPanelFactory::kFirstWindowNumber;
    // The last stamp given out by orderFront(). Real stamps start at 1, which leaves 0 for panels
    // not yet ordered front or ordered below another window.
    uint64_t frontCounter = 0;
    bool blursBehind = false;
};

// Keeps a weak reference to the registry: a panel may outlive its factory and must not keep the
// registry alive, since the window sources take its expiry as the factory's end.
SimPanel::SimPanel(std::shared_ptr<Registry> registry, const PanelStyle& style, uint32_t number)
    : PanelState(style), registry_(registry), number_(number) {
    registry->live.push_back(this);
}

SimPanel::~SimPanel() {
    // With the factory gone there is no list left to leave.
    if (auto r = registry_.lock()) std::erase(r->live, this);
}

bool SimPanel::backdropBlurred() const {
    const auto r = registry_.lock();
    // Needs both a backdrop on this panel and a desktop that blurs; false once the factory is
    // gone.
    return backdrop() && r && r->blursBehind;
}

void SimPanel::frameChanged(bool display) {
    ++setFrameCount_;
    lastFrameDisplayed_ = display;
}

void SimPanel::orderFront() {
    setVisible(true);
    orderedBelow_.reset();
    ++orderFrontCount_;
    // A higher stamp sorts nearer the front. Panels A and B ordered front get 1 and 2; ordering A
    // again gives it 3 and puts it before B.
    if (auto r = registry_.lock()) frontStamp_ = ++r->frontCounter;
}

void SimPanel::orderOut() {
    // The stamp and the stacking hint are kept; shownPanels() leaves the panel out by its
    // visibility.
    setVisible(false);
    ++orderOutCount_;
}

void SimPanel::orderBelow(uint32_t windowNumber) {
    setVisible(true);
    orderedBelow_ = windowNumber;
    // Below a foreign window means behind the program's other panels of the same level too.
    frontStamp_ = 0;
}

bool SimPanel::deliver(const std::function<void(Point)>& handler, Point p) {
    if (!handler) return false;
    // A handler may replace itself (or close the panel); call a copy.
    auto copy = handler;
    copy(p);
    return true;
}

bool SimPanel::mouseDown(const PointerPress& press) {
    if (!onMouseDown) return false;
    auto copy = onMouseDown;
    copy(press);
    return true;
}

bool SimPanel::mouseExited() {
    if (!onMouseExited) return false;
    auto copy = onMouseExited;
    copy();
    return true;
}

nlohmann::json SimPanel::describe() const {
    // Pairs that start with a string turn this list into a JSON object. The frame's pairs start
    // with numbers and stay arrays: [[x, y], [width, height]].
    return {
        {"identifier", style().identifier},
        {"windowNumber", number_},
        {"visible", isVisible()},
        {"frame", {{frame().origin.x, frame().origin.y}, {frame().size.width, frame().size.height}}},
        {"level", level()},
        {"alpha", alpha()},
        {"ignoresMouseEvents", ignoresMouseEvents()},
        {"hasShadow", hasShadow()},
        {"drawCommands", content().size()},
    };
}

SimPanelFactory::SimPanelFactory(int32_t ownPid, const Screens* screens, std::string ownerName)
    : registry_(std::make_shared<SimPanel::Registry>()), ownPid_(ownPid), screens_(screens),
      ownerName_(std::move(ownerName)) {}

SimPanelFactory::~SimPanelFactory() = default;

std::unique_ptr<Panel> SimPanelFactory::makePanel(const PanelStyle& style) {
    ++made_;
    const uint32_t number = registry_->nextNumber++;
    // The constructor is private and open to this class as a friend, so std::make_unique cannot be
    // used.
    return std::unique_ptr<Panel>(new SimPanel(registry_, style, number));
}

void SimPanelFactory::setBlursBehindPanels(bool blurs) { registry_->blursBehind = blurs; }

// A copy of the list, so closing panels does not disturb a loop over it; the pointers to closed
// panels do go stale.
std::vector<SimPanel*> SimPanelFactory::panels() const { return registry_->live; }

std::vector<SimPanel*> SimPanelFactory::shownPanels() const {
    std::vector<SimPanel*> out;
    for (auto* p : registry_->live)
        if (p->isVisible()) out.push_back(p);
    // For (level, stamp) pairs (3, 1), (0, 5), (3, 4) the order is (3, 4), (3, 1), (0, 5): level
    // counts before stamp. Panels equal in both stay in creation order because the sort is stable.
    std::stable_sort(out.begin(), out.end(), [](const SimPanel* a, const SimPanel* b) {
        if (a->level() != b->level()) return a->level() > b->level();
        return a->frontStamp_ > b->frontStamp_;
    });
    return out;
}

std::vector<SimPanel*> SimPanelFactory::panelsWithIdentifier(const std::string& identifier) const {
    std::vector<SimPanel*> out;
    for (auto* p : registry_->live)
        if (p->identifier() == identifier) out.push_back(p);
    return out;
}

SimPanel* SimPanelFactory::panelWithNumber(uint32_t windowNumber) const {
    for (auto* p : registry_->live)
        if (p->windowNumber() == windowNumber) return p;
    return nullptr;
}

SimPanel* SimPanelFactory::panelAt(Point screenPoint) const {
    // Goes front to back, so the first hit is the one on top. A click falls through panels that
    // ignore the mouse or are fully transparent to whatever lies below.
    for (auto* p : shownPanels())
        if (!p->ignoresMouseEvents() && p->alpha() > 0 && p->frame().contains(screenPoint)) return p;
    return nullptr;
}

std::vector<WindowInfo> SimPanelFactory::ownWindowInfos() const {
    std::vector<WindowInfo> out;
    for (auto* p : shownPanels()) {
        WindowInfo info;
        info.number = p->windowNumber();
        info.ownerPID = ownPid_;
        info.ownerName = ownerName_;
        info.layer = p->level();
        const Rect f = p->frame();
        // Panel frames are in screen coordinates and the window list is in accessibility
        // coordinates, so the frame is converted here.
        info.bounds = (screens_ ? ScreenSpace::of(*screens_) : ScreenSpace()).toAccessibility(ScreenRect(f)).rect;
        info.alpha = p->alpha();
        // A panel without an identifier leaves the name unset rather than empty.
        if (!p->identifier().empty()) info.name = p->identifier();
        info.isOnScreen = true;
        out.push_back(std::move(info));
    }
    return out;
}

std::function<std::vector<WindowInfo>()> SimPanelFactory::windowInfoSource() const {
    // The factory is not shared; tie the source to its registry, which lives exactly as long.
    std::weak_ptr<SimPanel::Registry> weak = registry_;
    const SimPanelFactory* self = this;
    return [weak, self]() -> std::vector<WindowInfo> {
        // Panels hold weak references, so the registry expires with the factory even while panels
        // live on. Testing it first keeps self from being used after that. The factory must stay
        // at the same address while sources are in use.
        if (weak.expired()) return {};
        return self->ownWindowInfos();
    };
}

std::vector<OwnWindowEntry> SimPanelFactory::ownWindowEntries() const {
    std::vector<OwnWindowEntry> out;
    const auto infos = ownWindowInfos();
    std::weak_ptr<SimPanel::Registry> weak = registry_;
    for (const auto& info : infos) {
        OwnWindowEntry entry;
        entry.info = info;
        // Found for sure: the infos were just built from the same live list, and no handler runs
        // in between.
        const SimPanel* panel = panelWithNumber(*info.number);
        // Here 0 means that the panel was not ordered below a window.
        entry.orderedBelow = panel->orderedBelow().value_or(0);
        // Panels that ignore the mouse get neither handler.
        if (!panel->ignoresMouseEvents()) {
            // Looked up again at delivery: a handler may close panels, including this one.
            const uint32_t number = *info.number;
            // The frame at the time the entry is built; event locations are measured from it, not
            // from the panel's frame at delivery.
            const Rect axFrame = *info.bounds;
            entry.mouseHandler = [weak, number, axFrame](const Event& event) {
                // The strong reference keeps the registry alive while the handler runs, even if
                // the handler destroys the factory.
                auto registry = weak.lock();
                if (!registry) return;
                auto it = std::find_if(registry->live.begin(), registry->live.end(),
                                       [number](const SimPanel* p) { return p->windowNumber() == number; });
                if (it == registry->live.end()) return;
                SimPanel* target = *it;
                // In the content's points.
                const double scale = target->contentScale();
                // With the frame's left edge at 100 and a scale of 2, an event at x = 150 lands at
                // (150 - 100) / 2 = 25.
                const Point local{(event.location.x - axFrame.minX()) / scale,
                                  (event.location.y - axFrame.minY()) / scale};
                // A click state of 0 is raised to 1, so a press counts as at least a single click.
                const PointerPress press(local, event.buttonNumber, std::max<int64_t>(1, event.clickState),
                                         event.flags);
                switch (event.type) {
                    case EventType::leftMouseDown:
                    case EventType::rightMouseDown: target->mouseDown(press); break;
                    case EventType::otherMouseDown:
                        // The handler for other buttons goes first, called through a temporary
                        // copy so that it may replace itself. If it is missing or returns false,
                        // the press goes on to the ordinary mouse-down handler.
                        if (target->onOtherMouseDown &&
                            std::function<bool(Point, int64_t)>(target->onOtherMouseDown)(local, event.buttonNumber))
                            break;
                        target->mouseDown(press);
                        break;
                    case EventType::leftMouseDragged:
                    case EventType::rightMouseDragged:
                    case EventType::otherMouseDragged: target->mouseDragged(local); break;
                    case EventType::leftMouseUp:
                    case EventType::rightMouseUp:
                    case EventType::otherMouseUp: target->mouseUp(local); break;
                    case EventType::mouseMoved: target->mouseMoved(local); break;
                    default: break;
                }
            };
            entry.mouseExitHandler = [weak, number] {
                auto registry = weak.lock();
                if (!registry) return;
                // Looked up by number again, as the panel may have closed since the entry was
                // built.
                auto it = std::find_if(registry->live.begin(), registry->live.end(),
                                       [number](const SimPanel* p) { return p->windowNumber() == number; });
                if (it != registry->live.end()) (*it)->mouseExited();
            };
        }
        out.push_back(std::move(entry));
    }
    return out;
}

std::function<std::vector<OwnWindowEntry>()> SimPanelFactory::ownWindowEntrySource() const {
    std::weak_ptr<SimPanel::Registry> weak = registry_;
    const SimPanelFactory* self = this;
    return [weak, self]() -> std::vector<OwnWindowEntry> {
        // Same guard as in windowInfoSource(): the registry's expiry marks the end of the factory.
        if (weak.expired()) return {};
        return self->ownWindowEntries();
    };
}

nlohmann::json SimPanelFactory::describe() const {
    // Made an array explicitly, so that having no panels gives [] and not null. Hidden panels are
    // included.
    nlohmann::json out = nlohmann::json::array();
    for (const auto* p : registry_->live) out.push_back(p->describe());
    return out;
}

// ------------------------------------------------------------------------------------------ status item

void SimStatusItem::setIcon(StatusIcon icon) {
    icon_ = icon;
    iconHistory_.push_back(icon);
}

const MenuItem* SimStatusItem::findItem(const Menu& menu, const std::vector<std::string>& titlePath) {
    // An empty path names no item.
    if (titlePath.empty()) return nullptr;
    const std::vector<MenuItem>* level = &menu.items;
    const MenuItem* found = nullptr;
    for (const auto& title : titlePath) {
        if (!level) return nullptr;
        // The first item with the title wins, and separators do not match. A path that goes on
        // past an item without a submenu finds nothing at the next step.
        auto it = std::find_if(level->begin(), level->end(),
                               [&](const MenuItem& m) { return !m.separator && m.title == title; });
        if (it == level->end()) return nullptr;
        found = &*it;
        level = &it->submenu;
    }
    // Points into the given menu, so it is valid until that menu is changed or destroyed.
    return found;
}

bool SimStatusItem::pick(const std::vector<std::string>& titlePath) {
    if (!menuOpen_) return false;
    const Menu& menu = menus_.back();
    const MenuItem* item = findItem(menu, titlePath);
    if (!item || item->isHeader || !item->submenu.empty()) return false;
    // With autoenablesItems, having an action is what enables an item and its own flag is ignored;
    // otherwise the flag decides.
    const bool enabled = menu.autoenablesItems ? static_cast<bool>(item->action) : item->enabled;
    if (!enabled) return false;
    // Notes the choice without running it; popUpMenu() runs the action after closing. A second
    // pick replaces the first.
    pendingChoice_ = titlePath;
    return true;
}

void SimStatusItem::popUpMenu(const Menu& menu) {
    if (hostShowsMenus_) {
        // Handed over: open until the host closes it.
        if (menuOpen_) menus_.back() = menu;
        else menus_.push_back(menu);
        menuOpen_ = true;
        return;
    }
    menus_.push_back(menu);
    menuOpen_ = true;
    pendingChoice_.reset();
    // The earlier state is put back afterwards, so a menu opened while the loop was already
    // tracking does not end that tracking.
    const bool wasTracking = runLoop_ && runLoop_->isTracking();
    if (runLoop_) runLoop_->setTracking(true);

    // A queued choice goes before the chooser, and one entry is used up per menu. An empty path,
    // or one that cannot be picked, closes the menu without a choice.
    if (!queuedChoices_.empty()) {
        auto path = std::move(queuedChoices_.front());
        queuedChoices_.pop_front();
        if (!path.empty()) pick(path);
    } else if (chooser_) {
        auto chooser = chooser_;
        chooser(*this);
    }

    // Closed before the action runs, so the action sees no open menu and may pop up another.
    menuOpen_ = false;
    if (runLoop_) runLoop_->setTracking(wasTracking);
    // Also set when nothing was picked, which clears the choice of the menu before.
    lastChoice_ = pendingChoice_;
    if (!pendingChoice_) return;
    // The action may pop up another menu, which would move the stored menus: run a copy.
    std::function<void()> action;
    if (const MenuItem* item = findItem(menus_.back(), *pendingChoice_)) action = item->action;
    // Cleared before the action, which may open a menu with a choice of its own.
    pendingChoice_.reset();
    if (action) action();
}

void SimStatusItem::hostOpensSubmenu() {
    if (!menuOpen_ || !onMenuNeedsUpdate) return;
    // Answered by the program with another popUpMenu(), which replaces the open menu.
    auto update = onMenuNeedsUpdate;
    update();
}

bool SimStatusItem::hostChooses(const std::vector<std::string>& titlePath) {
    if (!hostShowsMenus_ || !menuOpen_) return false;
    const MenuItem* item = findItem(menus_.back(), titlePath);
    // Wants both the enabled flag and an action whatever autoenablesItems says, unlike pick().
    if (!item || item->isHeader || !item->submenu.empty() || !item->enabled || !item->action) return false;
    lastChoice_ = titlePath;
    // Copied because the action may hand over a new menu, which overwrites the one that item
    // points into. The menu still counts as open while the action runs.
    auto action = item->action;
    action();
    hostClosesMenu();
    return true;
}

bool SimStatusItem::hostClicksAfterClosing(const std::vector<std::string>& titlePath) {
    // Does not ask whether the menu is open: the last one handed over stays stored after closing,
    // so a late click still finds its item.
    if (!hostShowsMenus_ || menus_.empty()) return false;
    const MenuItem* item = findItem(menus_.back(), titlePath);
    if (!item || item->isHeader || !item->submenu.empty() || !item->enabled || !item->action) return false;
    lastChoice_ = titlePath;
    auto action = item->action;
    action();
    return true;
}

void SimStatusItem::hostClosesMenu() {
    if (!hostShowsMenus_ || !menuOpen_) return;
    // Cleared before the handler runs, so the handler sees the menu closed and a repeated close
    // does nothing.
    menuOpen_ = false;
    if (!onMenuClosed) return;
    auto closed = onMenuClosed;
    closed();
}

void SimStatusItem::click(MouseButton button, uint64_t flags) {
    if (!onClick) return;
    auto handler = onClick;
    handler(button, flags);
}

SimStatusBar::SimStatusBar(Rect buttonFrame, RunLoop* runLoop) : buttonFrame_(buttonFrame), runLoop_(runLoop) {}

SimStatusBar::~SimStatusBar() = default;

Rect SimStatusBar::defaultButtonFrame(const Rect& primaryScreenFrame) {
    // Room on the right for the clock and the system's own items.
    constexpr double kSystemItemsWidth = 160;
    // Screen y grows upwards, so maxY is the top edge. For a 1440 by 900 screen at the origin the
    // button starts at x = 1440 - 160 - 24 = 1256 and y = 900 - 24 = 876.
    return Rect(primaryScreenFrame.maxX() - kSystemItemsWidth - kButtonSize, primaryScreenFrame.maxY() - kButtonSize,
                kButtonSize, kButtonSize);
}

StatusItem& SimStatusBar::makeStatusItem() {
    Rect frame = buttonFrame_;
    // Moves left by the width of each earlier item: with a width of 24 and the first at x = 1256,
    // the second is at 1232 and the third at 1208.
    for (const auto& item : items_) frame.origin.x -= item->buttonScreenFrame().width();
    items_.push_back(std::unique_ptr<SimStatusItem>(new SimStatusItem(frame, runLoop_)));
    // The items are held by pointer, so this reference stays valid when the vector grows.
    return *items_.back();
}

// ----------------------------------------------------------------------------- appearance, application

void SimAppearance::setSystemDark(bool dark) {
    if (dark == systemDark_) return;
    // Stored before posting, so an observer that asks for the appearance gets the new one. Setting
    // the same value posts nothing.
    systemDark_ = dark;
    if (distributed_) distributed_->post(notifications::kInterfaceThemeChanged);
}

void SimApplication::activate(bool ignoringOtherApps) {
    active_ = true;
    ++activations_;
    lastIgnoring_ = ignoringOtherApps;
}

void SimApplication::resignActive() {
    if (!active_) return;
    active_ = false;
    // The key window goes first, so observers hear that it lost the keyboard before they hear that
    // the application did.
    setKeyWindow(0);
    if (center_) center_->post(notifications::kApplicationDidResignActive);
}

void SimApplication::makeKeyWindow(uint32_t windowNumber) { setKeyWindow(windowNumber); }

void SimApplication::setKeyWindow(uint32_t windowNumber) {
    if (windowNumber == keyWindow_) return;
    const uint32_t previous = keyWindow_;
    // Stored before anyone is told. Going from window 90000 to 90001, the callback gets 90001 and
    // then the notification carries 90000. If no window was key before, nothing is posted.
    keyWindow_ = windowNumber;
    if (onKeyWindowChanged) onKeyWindowChanged(windowNumber);
    if (previous && center_) center_->post(notifications::kWindowDidResignKey, {}, previous);
}

// ---------------------------------------------------------------------------------------------- dialogs

int SimDialogs::runAlert(const AlertSpec& alert) {
    // Recorded before whileModal runs, so the hook can look at this alert; the queue is read
    // afterwards, so the hook can still supply the answer.
    alerts_.push_back(alert);
    if (whileModal) whileModal();
    if (alertAnswers_.empty()) {
        ++unscripted_;
        return kAlertFirstButtonReturn;
    }
    const int index = alertAnswers_.front();
    alertAnswers_.pop_front();
    // Answers are button indexes counted from 0, so 2 stands for the third button.
    return kAlertFirstButtonReturn + index;
}

std::optional<std::filesystem::path> SimDialogs::runSavePanel(const FilePanelSpec& spec) {
    savePanels_.push_back(spec);
    if (whileModal) whileModal();
    if (saveAnswers_.empty()) {
        // Counts just the missing answers: a queued empty path is a scripted cancel and is
        // returned below.
        ++unscripted_;
        return std::nullopt;
    }
    auto answer = std::move(saveAnswers_.front());
    saveAnswers_.pop_front();
    return answer;
}

std::optional<std::filesystem::path> SimDialogs::runOpenPanel(const FilePanelSpec& spec) {
    openPanels_.push_back(spec);
    if (whileModal) whileModal();
    if (openAnswers_.empty()) {
        ++unscripted_;
        return std::nullopt;
    }
    auto answer = std::move(openAnswers_.front());
    openAnswers_.pop_front();
    return answer;
}

// ------------------------------------------------------------------------------------- storage and info

std::optional<DefaultsValue> SimPreferencesReader::copyValue(const std::string& domain, const std::string& key) {
    // Counted before the lookup, so reads of missing domains and keys show up too.
    ++reads_[domain];
    ++totalReads_;
    auto d = values_.find(domain);
    if (d == values_.end()) return std::nullopt;
    auto v = d->second.find(key);
    if (v == d->second.end()) return std::nullopt;
    return v->second;
}

void SimPreferencesReader::set(const std::string& domain, const std::string& key, DefaultsValue value) {
    values_[domain][key] = std::move(value);
}

void SimPreferencesReader::remove(const std::string& domain, const std::string& key) {
    if (auto d = values_.find(domain); d != values_.end()) d->second.erase(key);
}

int SimPreferencesReader::readCount(const std::string& domain) const {
    // Uses find() because operator[] would add an entry, which a const method cannot do.
    auto it = reads_.find(domain);
    return it == reads_.end() ? 0 : it->second;
}

int SimPreferencesReader::synchronizeCount(const std::string& domain) const {
    auto it = synchronizes_.find(domain);
    return it == synchronizes_.end() ? 0 : it->second;
}

std::optional<std::string> SimLoginItems::registerItem() {
    ++registers_;
    // Returns the failure text and leaves the status as it was; an empty result means success. The
    // attempt is counted either way.
    if (registerFailure_) return registerFailure_;
    status_ = statusAfterRegister_;
    return std::nullopt;
}

std::optional<std::string> SimLoginItems::unregisterItem() {
    ++unregisters_;
    if (unregisterFailure_) return unregisterFailure_;
    status_ = LoginItemStatus::notRegistered;
    return std::nullopt;
}

SimBundle::SimBundle(std::optional<std::string> identifier, std::filesystem::path resources,
                     std::vector<std::string> localizations)
    : identifier_(std::move(identifier)), resources_(std::move(resources)), localizations_(std::move(localizations)) {
    info_["CFBundleShortVersionString"] = product::kVersion;
    info_["CFBundleVersion"] = product::kBuild;
    info_["CFBundleName"] = product::kName;
}

// Out of line: copied inline after `setIdentifier(std::nullopt)`, gcc 12 at -O2 takes the empty optional's
// string for uninitialized and warns.
std::optional<std::string> SimBundle::identifier() const { return identifier_; }

std::optional<std::string> SimBundle::infoString(const std::string& key) const {
    // Answered from the identifier itself, so setIdentifier() shows here at once, and a value
    // stored under this key in info_ is not read.
    if (key == "CFBundleIdentifier") return identifier_;
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

void SimBundle::setInfoString(const std::string& key, std::optional<std::string> value) {
    if (value) info_[key] = std::move(*value);
    else info_.erase(key);
}

void SimBundle::setVersion(const std::string& shortVersion, const std::string& build) {
    info_["CFBundleShortVersionString"] = shortVersion;
    info_["CFBundleVersion"] = build;
}

// ---------------------------------------------------------------------------------------------- updater

SimUpdater::SimUpdater(RunLoop& runLoop, double checkDuration) : runLoop_(runLoop), checkDuration_(checkDuration) {}

SimUpdater::~SimUpdater() = default;

bool SimUpdater::start(std::string& error) {
    ++starts_;
    // A failed start leaves started_ unchanged, and on a fresh updater checks then stay ignored.
    if (startFailure_) {
        error = *startFailure_;
        return false;
    }
    error.clear();
    started_ = true;
    return true;
}

void SimUpdater::checkForUpdates() {
    ++checkRequests_;
    // Requests before a successful start or during a running check are counted and dropped.
    if (!canCheckForUpdates()) return;
    checking_ = true;
    // Posted through lifetime_, so the pending check is dropped with the updater and does not run
    // on a dead object.
    lifetime_.postAfter(runLoop_, checkDuration_, [this] {
        // Cleared before onCheckFinished, so the handler may ask for the next check right away.
        checking_ = false;
        lastCheck_ = runLoop_.absoluteTime();
        ++checksFinished_;
        if (onCheckFinished) onCheckFinished(std::string(updater::kNoUpdateFeedMessage));
    });
}

}  // namespace qv::sim
