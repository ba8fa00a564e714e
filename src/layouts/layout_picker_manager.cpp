/*
 * Runs one opening of the picker, from toggle, which gathers the layouts, shows the ring and
 * installs the monitors, to dismiss, which reports a choice and undoes all of that. In between,
 * hovering, keys and clicks either change selectedIndex_ or end in dismiss. updateSelection
 * derives both the ring's highlight and the preview from that index, so a change of selection has
 * to be followed by a call to it. The same index addresses currentRefs_, cachedAssignments_ and
 * cachedSlotNames_, which are therefore filled and cleared together. The two panels outlive an
 * opening and are reused by the next one.
 */
#include "layouts/layout_picker_manager.h"

#include <algorithm>
#include <cmath>

#include "layouts/custom_layout_store.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv {

namespace {

constexpr double kPanelSize = LayoutPickerPanel::kPanelSize;
// In degrees, and exclusive: an item exactly 120 away from the arrow's direction is no candidate.
constexpr double kCandidateLimit = 120;
// The distance from the selected item adds at most 0.1 * 180 = 18 to a score, so it decides
// between items about equally well aligned with the arrow and cannot outweigh a clearly better
// aligned one.
constexpr double kSelectedAngleWeight = 0.1;

// An angle difference brought into [−180, 180].
double normalized(double degrees) {
    // One turn is added or taken away at most, so the input must lie within [−540, 540]. A
    // difference of 270 becomes −90.
    if (degrees > 180) degrees -= 360;
    if (degrees < -180) degrees += 360;
    return degrees;
}

}  // namespace

// The codes do not follow the digits' order (23 is 5 but 22 is 6, 26 is 7 but 25 is 9), so the
// digit cannot be computed from the code by subtraction.
std::optional<int> LayoutPickerManager::pickerDigit(uint16_t keyCode) {
    switch (keyCode) {
        case 18: return 1;
        case 19: return 2;
        case 20: return 3;
        case 21: return 4;
        case 23: return 5;
        case 22: return 6;
        case 26: return 7;
        case 28: return 8;
        case 25: return 9;
        default: return std::nullopt;
    }
}

// The fader takes the run loop from services_, not from the parameter, which has been moved from
// by then. This relies on services_ being declared before fader_ in the class.
LayoutPickerManager::LayoutPickerManager(Services services)
    : services_(std::move(services)), fader_(services_.runLoop) {}

LayoutPickerManager::~LayoutPickerManager() {
    // Ended first, so that a handler still called while the members go away finds its watch
    // expired and does not touch the manager.
    lifetime_.end();
    removeMonitors();
}

// Centres the square on c, then pushes it inside V. With V from 0 to 1000 and a side of 320, a
// centre at 50 gives −110, raised to 0, and a centre at 950 gives 790, lowered to 680. On a frame
// only 300 wide the result is −20: the panel's far edge meets the frame's and the near edge sticks
// out.
Point LayoutPickerManager::panelOrigin(Point c, const Rect& V, double side) {
    double x = c.x - side / 2, y = c.y - side / 2;
    // The lower bound first, so that on a frame smaller than the panel the upper bound wins.
    x = std::min(std::max(x, V.minX()), V.maxX() - side);
    y = std::min(std::max(y, V.minY()), V.maxY() - side);
    return Point{x, y};
}

// ---------------------------------------------------------------------------------------------- opening

void LayoutPickerManager::toggle(Point point, const ScreenRef& screen, bool centred) {
    if (isVisible_) {
        dismiss(false);
        return;
    }
    if (!screen) return;

    std::vector<LayoutReference> references;
    for (const FavoriteLayoutRef& favorite : services_.settings.unifiedFavorites()) {
        // Deleted custom layouts are dropped before the list is cut to kMaximumItems, so they do
        // not use up places in the ring.
        if (favorite.kind == FavoriteLayoutRef::Kind::custom && !services_.customLayouts.layout(favorite.id)) continue;
        references.push_back(toLayoutReference(favorite));
    }
    if (references.size() > kMaximumItems) references.resize(kMaximumItems);
    // Nothing to offer: nothing is shown and nothing is listened to.
    if (references.empty()) return;

    // The opening's state is written only after the last early return, so a toggle that shows
    // nothing leaves it untouched.
    currentScreen_ = screen;
    currentRefs_ = std::move(references);
    cachedAssignments_ = services_.layouts.previewAssignments(currentRefs_, screen);
    // Named once per opening with the assignments, so that hovering looks nothing up.
    cachedSlotNames_.clear();
    for (const auto& assignments : cachedAssignments_) cachedSlotNames_.push_back(slotNames(assignments));
    selectedIndex_.reset();
    // With no selection this clears the highlight on a ring kept from an earlier opening and hides
    // the preview.
    updateSelection();
    isVisible_ = true;

    const Rect V = screen->visibleFrame.standardized();
    // The given point is in accessibility coordinates and is converted to screen coordinates, in
    // which the visible frame already is.
    const Point centre = centred ? Point{V.midX(), V.midY()} : ScreenSpace::of(services_.screens).screenPoint(point);
    // At the scale of the screen it opens on: as large there as the desktop's own windows.
    const double scale = services_.panels ? services_.panels->contentScaleAt(centre) : 1.0;
    // The side is rounded exactly as in showPanel, so that the origin is clamped for the size the
    // window really gets. A panel of 320 at a scale of 1.25 is 400 wide.
    showPanel(panelOrigin(centre, V, std::round(kPanelSize * scale)), scale);
    installMonitors();
}

LayoutPickerPanel& LayoutPickerManager::makePickerPanel() {
    // A screen reader names the window by the title it was made with: one kept from an opening in another
    // interface language is made anew (it is closed whenever this runs), once no fade runs on it.
    const std::string title = localized("picker.title", "Layout Picker");
    if (pickerPanel_ && (pickerPanel_->window().style().title == title || fader_.isAnimating(pickerPanel_->window())))
        return *pickerPanel_;
    // The old ring is destroyed before its successor is made, so two windows with the same
    // identifier do not exist side by side.
    pickerPanel_.reset();
    PanelStyle style;
    style.identifier = LayoutPickerPanel::kIdentifier;
    style.nonActivating = true;
    style.ignoresMouseEvents = false;
    style.canBecomeKey = true;
    style.level = LayoutPickerPanel::kLevel;
    style.title = title;
    // The lookup captures the store's address and not the manager, so the store must outlive the
    // panel.
    const CustomLayoutStore* store = &services_.customLayouts;
    pickerPanel_ =
        std::make_unique<LayoutPickerPanel>(services_.panels->makePanel(style), services_.runLoop, services_.appearance,
                                            [store](const LayoutReference& layout) { return layout.slots(*store); });
    LayoutPickerPanel& panel = *pickerPanel_;
    // Each handler holds a copy of this watch beside the raw `this` and checks it first, so a call
    // arriving after the manager's end does nothing.
    const LifetimeScope::Watch alive = lifetime_.watch();
    panel.onItemHovered = [this, alive](std::optional<int> index) {
        if (!alive.expired()) selectItem(index);
    };
    panel.onItemClicked = [this, alive](std::optional<int> index) {
        if (alive.expired()) return;
        // A click on the ring that hits no item cancels.
        if (!index) {
            dismiss(false);
            return;
        }
        // dismiss commits whatever selectedIndex_ holds, so the clicked item has to be selected
        // first, even if hovering had reported another one.
        selectItem(index);
        dismiss(true);
    };
    panel.onCancelRequested = [this, alive] {
        if (!alive.expired()) dismiss(false);
    };
    panel.onConfirmRequested = [this, alive] {
        if (!alive.expired()) dismiss(true);
    };
    panel.onArrowNavigation = [this, alive](PickerArrowDirection direction) {
        if (!alive.expired()) moveSelection(direction);
    };
    panel.onTabNavigation = [this, alive](bool forward) {
        if (!alive.expired()) cycleSelection(forward);
    };
    return panel;
}

void LayoutPickerManager::showPanel(Point origin, double scale) {
    // Also guards makePickerPanel, which uses the panel factory without checking it. The selection
    // and the monitors work without a window.
    if (!services_.panels) return;
    LayoutPickerPanel& panel = makePickerPanel();
    panel.setAppearance(appearanceSetting());
    Panel& window = panel.window();
    // The window is off the screen while its scale, frame and items change, and transparent when
    // it comes forward, so the new ring is first seen fading in.
    window.orderOut();
    window.setContentScale(scale);
    const double side = std::round(kPanelSize * scale);
    window.setFrame(Rect(origin.x, origin.y, side, side), false);
    std::vector<std::string> names;
    names.reserve(currentRefs_.size());
    // The names are built in the order of currentRefs_, so that name and layout share an index.
    for (const LayoutReference& ref : currentRefs_) names.push_back(ref.shortDisplayName(services_.customLayouts));
    panel.configureItems(currentRefs_, std::nullopt, names);
    window.setAlpha(0);
    window.orderFront();
    fader_.animateAlpha(window, 1.0, kFadeDuration, PanelFader::Timing::easeOut);
}

// ---------------------------------------------------------------------------------------------- selection

void LayoutPickerManager::selectItem(std::optional<int> index) {
    // The index is stored unchecked. One out of range highlights nothing, hides the preview in
    // updateSelection and is not reported by dismiss.
    selectedIndex_ = index;
    updateSelection();
}

void LayoutPickerManager::updateSelection() {
    if (pickerPanel_) {
        // Every item is set, not just the new one, which also clears the previous highlight
        // without having to remember it.
        for (size_t i = 0; i < pickerPanel_->items().size(); ++i)
            pickerPanel_->setHighlighted(static_cast<int>(i), selectedIndex_ && *selectedIndex_ == static_cast<int>(i));
        pickerPanel_->setGrownIndex(selectedIndex_);
        pickerPanel_->setNeedsDisplay();
    }
    if (selectedIndex_ && *selectedIndex_ >= 0 && static_cast<size_t>(*selectedIndex_) < cachedAssignments_.size() &&
        currentScreen_) {
        // A named empty list lets the conditional below pass a reference on either branch, without
        // copying the cached names.
        static const std::vector<std::string> kUnnamed;
        const size_t i = static_cast<size_t>(*selectedIndex_);
        showPreview(cachedAssignments_[i], i < cachedSlotNames_.size() ? cachedSlotNames_[i] : kUnnamed,
                    *currentScreen_);
    } else {
        hidePreview();
    }
}

std::vector<std::string> LayoutPickerManager::slotNames(
    const std::vector<LayoutManager::LayoutSlotAssignment>& assignments) const {
    std::vector<std::string> names;
    names.reserve(assignments.size());
    for (const auto& assignment : assignments) {
        // The name comes from the first running application with that bundle identifier that has a
        // localized one, then from the identifier itself. A slot without an identifier is called
        // empty.
        std::optional<std::string> name;
        if (assignment.bundleID && services_.workspace)
            for (const RunningApplication& app : services_.workspace->applications(*assignment.bundleID))
                if (app.localizedName) {
                    name = app.localizedName;
                    break;
                }
        if (!name && assignment.bundleID) name = assignment.bundleID;
        names.push_back(name ? *name : localized("picker.emptySlot", "Empty Slot"));
    }
    return names;
}

void LayoutPickerManager::showPreview(const std::vector<LayoutManager::LayoutSlotAssignment>& assignments,
                                      const std::vector<std::string>& names, const Screen& screen) {
    if (!services_.panels) return;
    // Named in the interface language like the ring; a shown preview keeps its window until it is hidden.
    const std::string title = localized("picker.previewTitle", "Layout Preview");
    if (previewPanel_ && !previewPanel_->window().isVisible() && !fader_.isAnimating(previewPanel_->window()) &&
        previewPanel_->window().style().title != title)
        previewPanel_.reset();
    if (!previewPanel_) {
        PanelStyle style;
        style.identifier = LayoutPreviewPanel::kIdentifier;
        style.nonActivating = true;
        // The preview lets the mouse through, so it does not take hovering or clicks from what
        // lies beneath it.
        style.ignoresMouseEvents = true;
        style.level = LayoutPreviewPanel::kLevel;
        style.title = title;
        previewPanel_ = std::make_unique<LayoutPreviewPanel>(services_.panels->makePanel(style), services_.appearance);
    }
    previewPanel_->setAppearance(appearanceSetting());
    previewPanel_->setOpaque(!services_.panels->blendsTranslucency());
    // Its slots' borders, corners and icons as large as the desktop's own windows draw them on that screen.
    const Rect& visible = screen.visibleFrame;
    previewPanel_->window().setContentScale(services_.panels->contentScaleAt(Point{visible.midX(), visible.midY()}));
    previewPanel_->layoutSlots(assignments, screen, ScreenSpace::of(services_.screens), names);
    Panel& window = previewPanel_->window();
    // Only a hidden window starts from zero. When the highlight moves from one item to another,
    // the preview stays up and its slots are replaced in place, without a blink.
    if (!window.isVisible()) {
        window.setAlpha(0);
        window.orderFront();
    }
    fader_.animateAlpha(window, 1.0, kFadeDuration, PanelFader::Timing::easeOut);
}

void LayoutPickerManager::hidePreview() {
    // A preview already hidden is left alone, which makes repeated calls from updateSelection and
    // dismiss harmless.
    if (!previewPanel_ || !previewPanel_->window().isVisible()) return;
    Panel& window = previewPanel_->window();
    // Stops a fade that is still running, then hides at once.
    fader_.animateAlpha(window, 0, 0, PanelFader::Timing::linear);
    window.setAlpha(0);
    window.orderOut();
}

// Chooses by angle, not by index. Without a selection the item closest to the arrow's direction
// wins. With one, the other items are scored by that closeness plus a small share of their
// distance from the selected item. On equal scores the lower index wins, because only a strictly
// smaller value replaces the best so far.
std::optional<int> LayoutPickerManager::itemInDirection(int n, std::optional<int> selected,
                                                        PickerArrowDirection direction) {
    if (n <= 0) return selected;
    const double t = targetAngle(direction);
    if (!selected) {
        std::optional<int> best;
        double bestDifference = 0;
        for (int i = 0; i < n; ++i) {
            double d = std::fabs(LayoutPickerPanel::itemAngle(i, n) - t);
            // The shorter way round the circle: angles of 350 and 10 differ by 340 one way, so by
            // 20.
            if (d > 180) d = 360 - d;
            if (!best || d < bestDifference) {
                best = i;
                bestDifference = d;
            }
        }
        return best;
    }
    const int s = *selected;
    if (s < 0 || s >= n) return selected;
    const double selectedAngle = LayoutPickerPanel::itemAngle(s, n);
    std::optional<int> best;
    double bestScore = 0;
    for (int i = 0; i < n; ++i) {
        // The selected item does not compete, so an arrow pointing at it can still move the
        // selection to a neighbour within the limit.
        if (i == s) continue;
        const double angle = LayoutPickerPanel::itemAngle(i, n);
        const double difference = std::fabs(normalized(angle - t));
        if (!(difference < kCandidateLimit)) continue;
        // With the arrow at 0 and the selection at 90, items at 40 and −40 are equally far from
        // the arrow. They score 40 + 0.1 * 50 = 45 and 40 + 0.1 * 130 = 53, so the one on the
        // selection's side wins.
        const double score = difference + kSelectedAngleWeight * std::fabs(normalized(angle - selectedAngle));
        if (!best || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    // Without a candidate the selection stays. Of two opposite items, an arrow pointing at the
    // selected one finds the other 180 away, beyond the limit.
    return best ? best : selected;
}

void LayoutPickerManager::moveSelection(PickerArrowDirection direction) {
    const int n = static_cast<int>(currentRefs_.size());
    if (n == 0) return;
    if (selectedIndex_ && *selectedIndex_ >= n) return;
    selectedIndex_ = itemInDirection(n, selectedIndex_, direction);
    updateSelection();
}

void LayoutPickerManager::cycleSelection(bool forward) {
    const int n = static_cast<int>(currentRefs_.size());
    if (n == 0) return;
    // The first Tab takes the first item and the first Shift-Tab the last. Later steps wrap round;
    // going back adds n − 1 instead of subtracting 1, so the remainder cannot turn negative: from
    // 0 of 5, (0 + 4) % 5 = 4.
    if (!selectedIndex_) selectedIndex_ = forward ? 0 : n - 1;
    else selectedIndex_ = forward ? (*selectedIndex_ + 1) % n : (*selectedIndex_ + n - 1) % n;
    updateSelection();
}

// ---------------------------------------------------------------------------------------------- input

bool LayoutPickerManager::handleLocalEvent(const Event& event) {
    if (!isVisible_) return false;
    if (event.type == EventType::leftMouseDown) {
        // A click into another window of the program cancels; the click itself goes on.
        if (pickerPanel_ && event.windowNumber != pickerPanel_->window().windowNumber()) dismiss(false);
        // Mouse events are passed on, so a click on the ring still reaches the panel, whose own
        // handler selects and commits.
        return false;
    }
    if (event.type != EventType::keyDown) return false;
    switch (event.keyCode) {
        case Keys::kLeftArrow: moveSelection(PickerArrowDirection::left); break;
        case Keys::kRightArrow: moveSelection(PickerArrowDirection::right); break;
        case Keys::kDownArrow: moveSelection(PickerArrowDirection::down); break;
        case Keys::kUpArrow: moveSelection(PickerArrowDirection::up); break;
        case Keys::kReturn:
        case Keys::kKeypadEnter: dismiss(true); break;
        case Keys::kTab: cycleSelection((event.flags & eventflags::kShift) == 0); break;
        case Keys::kEscape: dismiss(false); break;
        default:
            // Digits count from 1 and indices from 0. With four layouts offered, 4 commits index
            // 3, while 5 leaves the picker open and unchanged.
            if (const auto digit = pickerDigit(event.keyCode);
                digit && static_cast<size_t>(*digit) <= currentRefs_.size()) {
                selectItem(*digit - 1);
                dismiss(true);
            }
            break;
    }
    // Every key pressed while the picker is open is consumed, including those without a meaning
    // here, so typing does not reach the window behind it.
    return true;
}

void LayoutPickerManager::handleGlobalClick(const Event&) { dismiss(false); }

void LayoutPickerManager::handleApplicationActivation(const Notification& notification) {
    const auto* activated = notification.payloadAs<notice::Application>();
    // A notification that carries no application is ignored.
    if (!activated) return;
    // The program itself, whatever identifier its windows give it (on X11 their class, not the bundle's): a
    // window manager that focuses every window it maps focuses the picker as it shows.
    if (services_.workspace && activated->pid == services_.workspace->ownPid()) return;
    // An application the workspace does not know leaves this empty. That differs from an
    // identifier the program has, and cancels; if the program has none either, the two compare
    // equal and the picker stays.
    std::optional<std::string> bundle;
    if (services_.workspace)
        if (const auto app = services_.workspace->application(activated->pid)) bundle = app->bundleIdentifier;
    if (bundle != services_.ownBundleIdentifier) dismiss(false);
}

void LayoutPickerManager::installMonitors() {
    // Drops earlier registrations first; their ids would otherwise be overwritten and could no
    // longer be removed.
    removeMonitors();
    const LifetimeScope::Watch alive = lifetime_.watch();
    if (AppEventMonitors* monitors = services_.monitors) {
        // An expired watch makes the handler return false, so the event goes on as if no picker
        // existed.
        localKeyMonitor_ = monitors->addLocalMonitor(
            eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::leftMouseDown),
            [this, alive](const Event& event) { return !alive.expired() && handleLocalEvent(event); });
        globalClickMonitor_ =
            monitors->addGlobalMonitor(eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::rightMouseDown),
                                       [this, alive](const Event& event) {
                                           if (!alive.expired()) handleGlobalClick(event);
                                       });
    }
    if (NotificationCenter* center = services_.workspaceNotifications) {
        activationObserver_ = center->addObserver(notifications::kWorkspaceDidActivateApplication,
                                                  [this, alive](const Notification& notification) {
                                                      if (!alive.expired()) handleApplicationActivation(notification);
                                                  });
    }
}

void LayoutPickerManager::removeMonitors() {
    if (AppEventMonitors* monitors = services_.monitors) {
        if (localKeyMonitor_) monitors->removeMonitor(localKeyMonitor_);
        if (globalClickMonitor_) monitors->removeMonitor(globalClickMonitor_);
    }
    // Zero stands for no registration, so a second call removes nothing twice and
    // monitorsInstalled reports false.
    localKeyMonitor_ = 0;
    globalClickMonitor_ = 0;
    activationObserver_.reset();
}

// ---------------------------------------------------------------------------------------------- closing

void LayoutPickerManager::dismiss(bool commit) {
    // Closing twice is harmless: the second call reports nothing and does not run onDismissed
    // again.
    if (!isVisible_) return;
    if (commit && selectedIndex_ && *selectedIndex_ >= 0 &&
        static_cast<size_t>(*selectedIndex_) < currentRefs_.size()) {
        // A copy, so that the layout stays valid for the whole callback even if currentRefs_
        // changes meanwhile.
        const LayoutReference chosen = currentRefs_[*selectedIndex_];
        if (onLayoutSelected) onLayoutSelected(chosen);
    }
    // Cleared after the commit callback, which still finds the picker open, and before the
    // teardown, so that a dismiss arriving during the steps below returns at once.
    isVisible_ = false;
    // Put away before its highlight goes: a ring that still showed without one would have a screen reader
    // hear the keyboard come back to it, just as it leaves the screen.
    if (pickerPanel_ && pickerPanel_->window().isVisible()) {
        Panel& window = pickerPanel_->window();
        // A fade of zero length takes the place of one still running, which might otherwise raise
        // the opacity again.
        fader_.animateAlpha(window, 0, 0, PanelFader::Timing::linear);
        window.setAlpha(0);
        window.orderOut();
    }
    selectedIndex_.reset();
    updateSelection();
    hidePreview();
    removeMonitors();
    // The lists go after the selection, so no index is left pointing into an emptied list.
    currentRefs_.clear();
    cachedAssignments_.clear();
    cachedSlotNames_.clear();
    currentScreen_.reset();
    // Comes last, when the picker is fully reset, so the handler sees a closed picker and may open
    // it again.
    if (onDismissed) onDismissed();
}

// ---------------------------------------------------------------------------------------------- appearance

AppearanceName LayoutPickerManager::appearanceSetting() const {
    switch (services_.settings.appearanceMode()) {
        case AppearanceMode::system: return AppearanceName::system;
        case AppearanceMode::light: return AppearanceName::aqua;
        case AppearanceMode::dark: return AppearanceName::darkAqua;
    }
    // Reached only by a value outside the enumeration, which then follows the system.
    return AppearanceName::system;
}

// A panel not made yet needs nothing here: showPanel and showPreview apply the setting each time
// they show one.
void LayoutPickerManager::refreshAppearance() {
    if (pickerPanel_) pickerPanel_->setAppearance(appearanceSetting());
    if (previewPanel_) previewPanel_->setAppearance(appearanceSetting());
}

}  // namespace qv
