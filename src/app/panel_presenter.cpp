/*
 * Creates the settings panel on demand, shows it under the status button, and hides it when a
 * click elsewhere, a key or the loss of the front calls for it. Showing installs two event
 * monitors and an observer, whose handlers only ask the panel to hide. The panel's own onClose
 * then leads to panelDidClose, which clears the highlight and removes the watchers. Callbacks and
 * posted work are tied to lifetime_, so they stop reaching the presenter once it ends.
 */
#include "app/panel_presenter.h"

#include "app/status_menu.h"
#include "input/hotkey_manager.h"
#include "windows/window_manager.h"

namespace qv::app {

namespace {

constexpr uint16_t kEscapeKeyCode = 53;

}  // namespace

PanelPresenter::PanelPresenter(Services services) : services_(std::move(services)) {}

PanelPresenter::~PanelPresenter() {
    // The lifetime ends first, so nothing can call back into the presenter while its monitors are
    // being removed.
    lifetime_.end();
    stopWatching();
}

SettingsPanelPort& PanelPresenter::panel() {
    if (!panel_) {
        panel_ = services_.makePanel();
        panel_->onClose = lifetime_.bind([this] { panelDidClose(); });
        panel_->onMenuShown = lifetime_.bind([this](const Menu& menu) {
            if (onMenuShown) onMenuShown(menu);
        });
    }
    return *panel_;
}

void PanelPresenter::show(StatusItem& button, AppearanceName appearance) {
    panel().showPanel(button, appearance);
    startWatching();
    lifetime_.post(*services_.platform.runLoop, [this] {
        // The panel may have closed again before this turn runs; highlighting then would leave the
        // button lit with no panel under it.
        if (!isVisible()) return;
        if (StatusItem* item = services_.statusMenu.statusItem()) item->setHighlighted(true);
    });
}

void PanelPresenter::closeFromToggle() {
    if (const Panel* shown = panel().panel(); shown && !shown->isOnScreen()) return;
    panel().hidePanel(true);
}

void PanelPresenter::refreshContent() {
    if (panel_) panel_->refreshContent();
}

void PanelPresenter::startWatching() {
    // Removes earlier monitors first, because the ids stored below would overwrite theirs and they
    // could no longer be removed.
    stopWatching();
    const PlatformServices& p = services_.platform;
    if (p.appEventMonitors) {
        const uint64_t mouseDowns = eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::rightMouseDown);
        clickOutsideMonitor_ = p.appEventMonitors->addGlobalMonitor(
            mouseDowns, lifetime_.bind([this](const Event& event) { handleClickOutside(event); }));
        localEventMonitor_ = p.appEventMonitors->addLocalMonitor(
            mouseDowns | eventMaskBit(EventType::keyDown), [this, watch = lifetime_.watch()](const Event& event) {
                // True consumes the event, so an empty result from handleLocalEvent becomes true.
                // After the presenter has ended the answer is false and the event passes on.
                return !watch.expired() && !handleLocalEvent(event).has_value();
            });
    }
    deactivationObserver_ = p.notifications->addObserver(notifications::kApplicationDidResignActive,
                                                         lifetime_.bind([this](const Notification&) {
                                                             if (isVisible()) panel().hidePanel(true);
                                                         }));
}

void PanelPresenter::stopWatching() {
    AppEventMonitors* monitors = services_.platform.appEventMonitors;
    if (clickOutsideMonitor_) {
        if (monitors) monitors->removeMonitor(*clickOutsideMonitor_);
        clickOutsideMonitor_.reset();
    }
    if (localEventMonitor_) {
        if (monitors) monitors->removeMonitor(*localEventMonitor_);
        localEventMonitor_.reset();
    }
    if (deactivationObserver_) deactivationObserver_.reset();
}

void PanelPresenter::panelDidClose() {
    if (StatusItem* statusItem = services_.statusMenu.statusItem()) statusItem->setHighlighted(false);
    if (onClose) onClose();
    stopWatching();
}

void PanelPresenter::handleClickOutside(const Event& event) {
    // A press on the status button is left to the toggle; hiding here as well would make the
    // toggle find the panel closed.
    if (!isVisible() || isEventOnStatusButton(event)) return;
    // An on-screen keyboard's window never takes the keyboard: a click on its keys types into the panel's
    // field, and the panel stays for the next one.
    if (isWindowWithoutKeyboardAt(event.location)) return;
    panel().hidePanel(true);
}

bool PanelPresenter::isWindowWithoutKeyboardAt(Point point) const {
    const auto window = services_.windows.windowAtPoint(point);
    if (!window) return false;
    // Only a successful query that answers "not settable" marks such a window. A failed query, or
    // no window at the point, gives false, and the click closes the panel.
    bool settable = true;
    return services_.windows.accessibility().isAttributeSettable(*window, ax::kFocused, settable) == ax::kSuccess &&
           !settable;
}

std::optional<Event> PanelPresenter::handleLocalEvent(const Event& event) {
    if (!isVisible() || isEventOnStatusButton(event)) return event;
    if (event.type == EventType::keyDown && event.keyCode == kEscapeKeyCode) {
        // Escape closes the panel's open menu first, and only the menu; a name field with the keyboard
        // takes it next (its handler may hear it after this one).
        if (panel().closeMenu()) return std::nullopt;
        if (panel().fieldHasKeyboard()) return event;
        // While a shortcut is being recorded, Escape passes on to the recorder and the panel stays
        // open.
        if (services_.hotkeys.recordingSessionCount() > 0) return event;
        panel().hidePanel(true);
        return std::nullopt;
    }
    // Events for the panel's own window never close it here: a key the panel handles is consumed,
    // and the rest go on to the window.
    if (const Panel* shown = panel().panel(); shown && event.windowNumber == shown->windowNumber()) {
        if (event.type == EventType::keyDown && panel().keyDown(event)) return std::nullopt;
        return event;
    }
    // A click or key meant for another window of the program closes the panel but still reaches
    // that window.
    panel().hidePanel(true);
    return event;
}

bool PanelPresenter::isEventOnStatusButton(const Event& event) const {
    // Key events never count as being on the button, so Escape works even while the pointer rests
    // over it.
    if (event.type != EventType::leftMouseDown && event.type != EventType::rightMouseDown) return false;
    const StatusItem* statusItem = services_.statusMenu.statusItem();
    if (!statusItem) return false;
    return statusItem->buttonScreenFrame().contains(services_.platform.screens->mouseLocation());
}

}  // namespace qv::app
