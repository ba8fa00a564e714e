/*
 * Turns a layout reference and a screen into window frames, for real or as a preview. Both paths
 * collect candidate windows front to back, fit the slots to the frame's orientation and run the
 * same plan, so a preview shows what applying would do. The remembered last state links one
 * application to the next: the plan reads it to choose between a fresh deal and a rotation, slot
 * application replaces it after its writes, and the single-window case clears it. The automatic
 * reference has no slots of its own and is first resolved into a built-in layout, which then takes
 * the ordinary path.
 */
#include "layouts/layout_manager.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "layouts/custom_layout_store.h"
#include "foundation/app_log.h"
#include "settings/app_settings.h"
#include "windows/slot_orientation.h"
#include "windows/tile_zone.h"

namespace qv {

namespace {

// The tolerance follows the slot's shorter side between these limits: the lower one applies below
// about 133 pt, the upper one from 400 pt on.
constexpr double kRepeatToleranceFactor = 0.3;
constexpr double kRepeatToleranceMin = 40;
constexpr double kRepeatToleranceMax = 120;
// Width divided by height. Both comparisons are strict, so a frame of exactly 0.8 or 1.6 (1440 by
// 900, say) falls in the middle column.
constexpr double kPortraitAspect = 0.8;
constexpr double kWideAspect = 1.6;
// How far a window's own frame may lie from its bounds in the window server's list.
constexpr double kListedBoundsSlack = 20;

}  // namespace

LayoutManager::Settings LayoutManager::settingsFrom(const AppSettings& s) {
    Settings out;
    out.gaps = WindowGaps::from(s);
    out.almostMaximize = AlmostMaximizeFractions::from(s);
    return out;
}

LayoutManager::LayoutManager(Services services) : services_(std::move(services)) {}

// Called again for each application or preview, so a changed setting takes effect without the
// manager being told.
LayoutManager::Settings LayoutManager::settings() const {
    return services_.settings ? services_.settings() : Settings{};
}

// ---------------------------------------------------------------------------------------------- candidates

std::vector<WindowListEntry> LayoutManager::onScreenWindowEntries() {
    std::vector<WindowListEntry> out;
    const auto list = services_.windowServer.copyWindowList(
        windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements, windowlist::kNullWindowID);
    if (!list) return out;
    out.reserve(list->size());
    for (const WindowInfo& info : *list) {
        if (!info.number || !info.ownerPID || !info.bounds) continue;
        // Written as a negated "greater than", so a size that is not a number is dropped along
        // with zero and negative ones.
        if (!(info.bounds->size.width > 0) || !(info.bounds->size.height > 0)) continue;
        out.push_back({*info.number, *info.ownerPID, *info.bounds});
    }
    return out;
}

std::vector<LayoutWindow> LayoutManager::collectWindows(const Rect& visibleFrame) {
    Accessibility& ax = services_.accessibility;
    std::vector<LayoutWindow> out;
    // Without window numbers no window can be matched with the window list, so none qualifies.
    if (!ax.hasWindowNumberLookup()) return out;

    // Which shown windows could lie on the frame is the window server's to say, without a round trip: a
    // window's bounds there (grown by the slack within which its own frame may differ), or, for a member
    // of a tab group, the group's outer frame.
    const std::vector<WindowListEntry> entries = onScreenWindowEntries();
    // The position in the list is the front-to-back rank used for the final sort. Every number put
    // into `near` is entered here first, so the lookups with `at` in that sort cannot fail.
    std::unordered_map<uint32_t, size_t> listPosition;  // of every shown window
    std::unordered_set<uint32_t> near;
    std::unordered_set<int32_t> owners;  // of the windows near the frame
    listPosition.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const WindowListEntry& entry = entries[i];
        listPosition.emplace(entry.windowNumber, i);
        bool meets = entry.bounds.insetBy(-kListedBoundsSlack, -kListedBoundsSlack).intersects(visibleFrame);
        // A group's outer frame includes its tab bar, so it can reach the visible frame where the
        // member's own bounds do not. The group is asked only when the bounds have already missed.
        if (!meets && tabGroups.groupOfWindow)
            if (const auto group = tabGroups.groupOfWindow({entry.ownerPID, entry.windowNumber}))
                meets = group->frame.intersects(visibleFrame);
        if (!meets) continue;
        near.insert(entry.windowNumber);
        owners.insert(entry.ownerPID);
    }
    // Prefers the number already learned and falls back to the accessibility lookup only when no
    // hook is set. A failed lookup and the number 0 both count as having no number.
    const auto numberOf = [&](AXElement window) -> std::optional<uint32_t> {
        if (knownWindowNumber) return knownWindowNumber(window);
        uint32_t number = 0;
        if (ax.windowNumber(window, number) != ax::kSuccess || number == 0) return std::nullopt;
        return number;
    };
    // One round trip per window that could be placed.
    static const std::string kAttributes[] = {ax::kSubrole, ax::kPosition, ax::kSize};
    // These are indices into `kAttributes`, so the two must keep the same order; otherwise a value
    // would be read as the wrong type and the window dropped.
    enum { subroleAt, positionAt, sizeAt };
    // Groups already represented in the result. Without it a group could take up several slots.
    std::set<Uuid> takenGroups;

    for (const RunningApplication& app : services_.workspace.runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular) continue;
        // An application with nothing shown near the frame has no window that could qualify.
        if (!owners.count(app.pid)) continue;
        std::optional<AXValue> value;
        // An application that does not answer is passed over, and the rest are still collected.
        if (ax.copyAttributeValue(ax.application(app.pid), ax::kWindows, value) != ax::kSuccess) continue;
        const auto* windows = axValueAs<std::vector<AXElement>>(value);
        if (!windows) continue;

        for (const AXElement window : *windows) {
            // The window number first: a window that is not on screen now (minimized, hidden, another
            // Space) or is shown elsewhere is dropped before any attribute is read.
            const auto number = numberOf(window);
            if (!number || *number == 0 || !near.count(*number)) continue;

            const AXAttributeValues read(ax, window, kAttributes);
            const auto* subrole = read.as<std::string>(subroleAt);
            if (!subrole || *subrole != ax::kSubroleStandardWindow) continue;
            const auto* origin = read.as<Point>(positionAt);
            const auto* extent = read.as<Size>(sizeAt);
            if (!origin || !extent) continue;

            // The window came from the application's own list: its process is the application's.
            Rect frame(*origin, *extent);
            if (tabGroups.groupOfWindow) {
                const WindowManager::WindowIdentifier identity{app.pid, *number};
                if (const auto group = tabGroups.groupOfWindow(identity)) {
                    if (takenGroups.count(group->id)) continue;
                    // Only the shown member stands for its group. The other members are dropped
                    // here, as is every member of a group without a shown one.
                    if (!group->shownMember || !(*group->shownMember == identity)) continue;
                    takenGroups.insert(group->id);
                    frame = group->frame;
                }
            }
            // The earlier test was deliberately loose, by the slack around the bounds; this one
            // decides on the frame the window or its group really reports.
            if (!frame.intersects(visibleFrame)) continue;
            out.push_back({window, app.pid, frame, *number});
        }
    }
    // Windows were gathered application by application, so their stacking order across
    // applications is lost until this sort. Later steps rely on it: the plan keeps the first n
    // candidates, and the single-window case takes the first.
    std::stable_sort(out.begin(), out.end(), [&](const LayoutWindow& a, const LayoutWindow& b) {
        return listPosition.at(a.windowID) < listPosition.at(b.windowID);
    });
    return out;
}

ScreenRef LayoutManager::screenForAXFrame(const Rect& frame) {
    return screenForAccessibilityFrame(services_.screens.screens(), AXRect(frame));
}

Rect LayoutManager::visibleFrameOf(const Screen& screen) const {
    return ScreenSpace::of(services_.screens).visibleFrame(screen).rect;
}

// ---------------------------------------------------------------------------------------------- planning

AutoLayoutChoice LayoutManager::autoLayoutChoice(size_t windowCount, double aspect) {
    if (windowCount == 0) return AutoLayoutChoice::none();
    if (windowCount == 1) return AutoLayoutChoice::single();
    // Column 0 is portrait, 1 is in between and 2 is wide. Three windows on a 1920 by 1080 frame
    // (aspect about 1.78) give column 2 and row 1, thus `threeColumns`.
    const int column = aspect < kPortraitAspect ? 0 : aspect > kWideAspect ? 2 : 1;
    using L = WindowLayout;
    // Rows stand for 2, 3, 4, 5, 6, and 7 or more windows. A new row also needs the cap of 7 below
    // raised.
    static constexpr L table[6][3] = {
        {L::twoVertical, L::twoHorizontal, L::twoHorizontal}, {L::threeRows, L::threeLeftWide, L::threeColumns},
        {L::fourGrid, L::fourGrid, L::fourColumns},           {L::fiveRows, L::fiveColumns, L::fiveColumns},
        {L::sixGridVertical, L::sixGrid, L::sixGrid},         {L::sixGridVertical, L::sixGrid, L::nineGrid},
    };
    // Two windows give row 0, and seven or more give row 5. Counts 0 and 1 have returned above, so
    // the unsigned subtraction cannot wrap.
    const size_t row = std::min<size_t>(windowCount, 7) - 2;
    return AutoLayoutChoice::of(table[row][column]);
}

std::vector<LayoutWindow> LayoutManager::assignWindowsToSlots(std::span<const LayoutWindow> windows,
                                                              std::span<const Rect> slots, const Rect& F) {
    // Only the first n slots take part, so with fewer windows than slots the later slots stay
    // empty even if one of them lies nearer to a window.
    const size_t n = std::min(windows.size(), slots.size());
    // Slots are fractions of the visible frame. In a frame at (0, 25) that is 1440 wide, a slot
    // starting at (0.5, 0) has its corner at (720, 25).
    std::vector<Point> corners(n);
    for (size_t j = 0; j < n; ++j)
        corners[j] = Point{F.minX() + slots[j].minX() * F.width(), F.minY() + slots[j].minY() * F.height()};
    std::vector<bool> taken(n, false);
    std::vector<LayoutWindow> out(n);
    // The deal is greedy, and the front window chooses first. With corners at x = 0 and 720, a
    // front window at 300 takes slot 0 (300 away against 420); a second window at 10 then gets
    // slot 1, though slot 0 was nearer.
    for (size_t w = 0; w < n; ++w) {
        const Point corner{windows[w].frame.minX(), windows[w].frame.minY()};
        // n means that no slot is chosen yet. With n windows and n slots one is free at every
        // turn, so `best` is a valid index after the inner loop.
        size_t best = n;
        double bestDistance = 0;
        for (size_t j = 0; j < n; ++j) {
            if (taken[j]) continue;
            const double dx = corners[j].x - corner.x, dy = corners[j].y - corner.y;
            // The squared distance ranks the slots just as the distance would, without a square
            // root.
            const double d = dx * dx + dy * dy;
            if (best == n || d < bestDistance) {
                best = j;
                bestDistance = d;
            }
        }
        taken[best] = true;
        out[best] = windows[w];
    }
    return out;
}

std::vector<LayoutWindow> LayoutManager::rotateAlongSlotOrder(std::vector<LayoutWindow> windows, int steps,
                                                              const std::vector<int>& slotOrder) {
    // The order may name more slots than there are windows, and those entries are left out. With
    // order 0, 2, 1, 3 and three windows, 0, 2, 1 remains, and one step moves the window in slot 0
    // to slot 2, that in 2 to 1, and that in 1 to 0.
    const int n = static_cast<int>(windows.size());
    std::vector<int> order;
    for (const int index : slotOrder)
        if (index >= 0 && index < n) order.push_back(index);
    const int m = static_cast<int>(order.size());
    if (m == 0) return windows;
    // The remainder of a negative number is negative in C++, so m is added before the second
    // remainder: -1 step among 3 becomes 2.
    const int s = ((steps % m) + m) % m;
    if (s == 0) return windows;
    // Starting from a copy keeps the window of any slot the order does not name. It also lets the
    // loop read the old arrangement from `windows` while it writes the new one.
    std::vector<LayoutWindow> out = windows;
    for (int i = 0; i < m; ++i) out[order[i]] = windows[order[((i - s) % m + m) % m]];
    return out;
}

double LayoutManager::repeatTolerance(const Rect& slotFrame) {
    // A 300 by 200 slot allows 60 pt. One of 720 by 437 would give about 131 and is held to 120,
    // and one of 100 by 100 would give 30 and is raised to 40.
    const double t = kRepeatToleranceFactor * std::min(slotFrame.width(), slotFrame.height());
    return std::clamp(t, kRepeatToleranceMin, kRepeatToleranceMax);
}

// A slot takes its gaps as a tile zone does.
Rect LayoutManager::gappedFrame(const Rect& R, const Rect& F, double innerGap, double outerGap) {
    return tile_zone::applyGaps(R, F, innerGap, outerGap);
}

Rect LayoutManager::singleWindowFrame(const Rect& F, const Settings& s) { return s.almostMaximize.frameIn(F); }

LayoutManager::Plan LayoutManager::plan(const LayoutReference& reference, std::span<const Rect> slots,
                                        const std::vector<int>& slotOrder, const Rect& F,
                                        std::span<const LayoutWindow> candidates,
                                        const std::optional<LayoutState>& last) {
    Plan out;
    // Every slot is mapped before the early return, so a preview can draw the empty slots even
    // when there is no window.
    out.slotFrames.reserve(slots.size());
    for (const Rect& slot : slots) out.slotFrames.push_back(mapSlot(slot, F));
    const size_t n = std::min(candidates.size(), slots.size());
    if (n == 0) return out;
    const std::span<const LayoutWindow> placed = candidates.first(n);

    // A set, because the stacking order changes between applications (raising alone does that) and
    // must not prevent a repeat.
    std::set<uint32_t> ids;
    for (const LayoutWindow& w : placed) ids.insert(w.windowID);
    const auto windowWithID = [&](uint32_t id) -> const LayoutWindow* {
        for (const LayoutWindow& w : placed)
            if (w.windowID == id) return &w;
        return nullptr;
    };

    // A repeat needs the same layout, the same windows and, below, every window still near the
    // frame written for it. Equal sizes of the two lists let the loop index both with k.
    bool repeat = last && last->layoutRef == reference && last->windowIDSet == ids &&
                  last->slotWindowIDs.size() == last->slotFrames.size();
    for (size_t k = 0; repeat && k < last->slotWindowIDs.size(); ++k) {
        const LayoutWindow* w = windowWithID(last->slotWindowIDs[k]);
        const Rect& slot = last->slotFrames[k];
        const double t = repeatTolerance(slot);
        // Centres are compared, not edges, so a window that did not take the exact size can still
        // count as in place: one left 60 pt wider with its left edge right has its centre off by
        // only 30. One window beyond the tolerance on either axis brings a fresh deal for all.
        repeat = w && std::fabs(w->frame.midX() - slot.midX()) <= t && std::fabs(w->frame.midY() - slot.midY()) <= t;
    }

    if (repeat) {
        std::vector<LayoutWindow> previous;
        previous.reserve(n);
        // The check above found a window for each of these IDs, so the pointer is not null. The
        // list comes out in the slot order of the last application, as the rotation expects.
        for (const uint32_t id : last->slotWindowIDs) previous.push_back(*windowWithID(id));
        out.repeat = true;
        // Counts the rotations and wraps at the number of windows: with three it runs 0, 1, 2, 0.
        // A fresh deal leaves it at 0.
        out.rotationIndex = (last->rotationIndex + 1) % static_cast<int>(n);
        out.windows = rotateAlongSlotOrder(std::move(previous), 1, slotOrder);
    } else {
        out.windows = assignWindowsToSlots(placed, slots, F);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------- applying

std::optional<LayoutManager::Slots> LayoutManager::slotsOf(const LayoutReference& reference) const {
    Slots out;
    switch (reference.kind) {
        case LayoutReference::Kind::builtin:
            out.rects = qv::slots(reference.layout);
            out.order = builtinSlotOrder(reference.layout);
            break;
        case LayoutReference::Kind::custom: {
            const auto stored = services_.customLayouts.layout(reference.id);
            // A reference can outlive its layout. A deleted or empty custom layout yields nothing,
            // and the callers then stop without moving a window.
            if (!stored || stored->slots.empty()) return std::nullopt;
            out.rects = stored->slots;
            out.order = stored->slotOrder();
            break;
        }
        // Callers turn the automatic reference into a built-in one before they ask for slots.
        case LayoutReference::Kind::automatic: return std::nullopt;
    }
    return out;
}

ScreenRef LayoutManager::screenOfFocusedWindow(WindowManager& windowManager, const char* skipped) {
    const auto front = services_.workspace.frontmostApplication();
    const auto focused = front ? windowManager.focusedWindowContext(front->pid) : std::nullopt;
    if (!focused) {
        AppLog::window().debug(skipped);
        return nullptr;
    }
    const auto frame = focused->frame();
    // There is a focused window but its frame cannot be read; this gives no screen either, and
    // leaves without a log entry.
    if (!frame) return nullptr;
    return screenForAXFrame(*frame);
}

void LayoutManager::apply(const LayoutReference& reference, WindowManager& windowManager, const ScreenRef& screen) {
    if (reference.kind == LayoutReference::Kind::automatic) {
        applyAutomatic(windowManager, screen);
        return;
    }
    const auto slots = slotsOf(reference);
    if (!slots) return;
    const ScreenRef target =
        screen ? screen : screenOfFocusedWindow(windowManager, "Layout skipped — no focused window.");
    if (!target) return;
    applySlots(reference, *slots, windowManager, target);
}

void LayoutManager::applySlots(const LayoutReference& reference, const Slots& slots, WindowManager& windowManager,
                               const ScreenRef& screen) {
    const Rect F = visibleFrameOf(*screen);
    // Fitted to this frame at each application, so one layout can lie differently on a portrait
    // and a landscape screen.
    const std::vector<Rect> oriented = bestOrientedSlots(slots.rects, F);
    const std::vector<LayoutWindow> candidates = collectWindows(F);
    const Plan p = plan(reference, oriented, slots.order, F, candidates, lastLayoutState_);
    const size_t n = p.windows.size();
    // With nothing to place, the last state is kept, so a later application can still count as a
    // repeat of it.
    if (n == 0) return;

    const Settings s = settings();
    const double innerGap = s.gaps.innerWithin(F);
    const double outerGap = s.gaps.outerWithin(F);
    // With both gaps at zero the mapped slot frames are written as they are.
    const bool gaps = innerGap > 0 || outerGap > 0;

    LayoutState state;
    state.layoutRef = reference;
    state.rotationIndex = p.rotationIndex;
    for (size_t i = 0; i < n; ++i) {
        const LayoutWindow& window = p.windows[i];
        const Rect target = gaps ? gappedFrame(p.slotFrames[i], F, innerGap, outerGap) : p.slotFrames[i];
        windowManager.writeFrame(window.element, target);
        const WindowManager::WindowIdentifier identity{window.pid, window.windowID};
        // Must follow the frame write: the target is the group's outer frame, and `placeGroup`
        // then gives the members their places within it. For a window in no group it does nothing,
        // so its result is not needed.
        if (tabGroups.placeGroup) tabGroups.placeGroup(identity, target);
        windowManager.recordPosition(identity, target, false);
        state.windowIDSet.insert(window.windowID);
        state.slotWindowIDs.push_back(window.windowID);
        // The frame with gaps is remembered, since the next plan compares it with where the
        // windows really are.
        state.slotFrames.push_back(target);
    }
    // From the last slot to the first, so that slot 0's window ends in front.
    for (size_t i = n; i-- > 0;) services_.accessibility.performAction(p.windows[i].element, ax::kActionRaise);
    lastLayoutState_ = std::move(state);
    AppLog::window().debug("Applied layout '%s' to %ld windows (rotation %ld).",
                           reference.displayName(services_.customLayouts), static_cast<long>(n),
                           static_cast<long>(p.rotationIndex));
}

void LayoutManager::applyAutomatic(WindowManager& windowManager, ScreenRef screen) {
    if (!screen) screen = screenOfFocusedWindow(windowManager, "Auto layout skipped — no focused window.");
    if (!screen) return;
    const Rect F = visibleFrameOf(*screen);
    const std::vector<LayoutWindow> candidates = collectWindows(F);
    // A frame without height counts as square, which avoids a division by zero.
    const double aspect = F.height() > 0 ? F.width() / F.height() : 1.0;
    const AutoLayoutChoice choice = autoLayoutChoice(candidates.size(), aspect);
    switch (choice.kind) {
        case AutoLayoutChoice::Kind::noWindows:
            AppLog::window().debug("Auto layout: no visible windows on active screen.");
            return;
        case AutoLayoutChoice::Kind::singleWindow: applyAutoSingleWindow(candidates, F, windowManager); return;
        case AutoLayoutChoice::Kind::layout:
            // The screen is passed on so that the focused window is not looked up again. The state
            // saved there names the built-in layout, so applying the automatic layout again to the
            // same untouched windows rotates them.
            apply(LayoutReference::builtin(choice.layout), windowManager, screen);
            return;
    }
}

void LayoutManager::applyAutoSingleWindow(std::span<const LayoutWindow> candidates, const Rect& F,
                                          WindowManager& windowManager) {
    if (candidates.empty()) return;
    const LayoutWindow& window = candidates.front();
    const Rect frame = singleWindowFrame(F, settings());
    windowManager.writeFrame(window.element, frame);
    const WindowManager::WindowIdentifier identity{window.pid, window.windowID};
    if (tabGroups.placeGroup) tabGroups.placeGroup(identity, frame);
    windowManager.recordPosition(identity, frame, false);
    services_.accessibility.performAction(window.element, ax::kActionRaise);
    // The window now lies in no slot, so the next layout must start with a fresh deal.
    lastLayoutState_.reset();
    AppLog::window().debug("Auto layout applied almostMaximize to topmost window.");
}

// ---------------------------------------------------------------------------------------------- preview

std::vector<std::vector<LayoutManager::LayoutSlotAssignment>> LayoutManager::previewAssignments(
    const std::vector<LayoutReference>& references, const ScreenRef& screen) {
    // One entry per reference, in the same order, even without a screen; the entries are then
    // empty.
    std::vector<std::vector<LayoutSlotAssignment>> out(references.size());
    if (!screen) return out;
    const Rect F = visibleFrameOf(*screen);
    const std::vector<LayoutWindow> candidates = collectWindows(F);
    for (size_t i = 0; i < references.size(); ++i) out[i] = previewSlots(references[i], candidates, F);
    return out;
}

std::vector<LayoutManager::LayoutSlotAssignment> LayoutManager::previewSlots(const LayoutReference& reference,
                                                                             std::span<const LayoutWindow> candidates,
                                                                             const Rect& F) {
    std::vector<LayoutSlotAssignment> out;
    if (reference.kind == LayoutReference::Kind::automatic) {
        const double aspect = F.height() > 0 ? F.width() / F.height() : 1.0;
        const AutoLayoutChoice choice = autoLayoutChoice(candidates.size(), aspect);
        switch (choice.kind) {
            case AutoLayoutChoice::Kind::noWindows: return out;
            case AutoLayoutChoice::Kind::singleWindow: {
                LayoutSlotAssignment slot;
                slot.slotFrame = singleWindowFrame(F, settings());
                assignApplication(slot, candidates.front().pid);
                out.push_back(std::move(slot));
                return out;
            }
            case AutoLayoutChoice::Kind::layout:
                // Goes one level deep at most, since the new reference is a built-in one.
                return previewSlots(LayoutReference::builtin(choice.layout), candidates, F);
        }
        return out;
    }
    const auto slots = slotsOf(reference);
    if (!slots) return out;
    const std::vector<Rect> oriented = bestOrientedSlots(slots->rects, F);
    // Reads the last state but does not change it, so previewing does not advance the rotation.
    const Plan p = plan(reference, oriented, slots->order, F, candidates, lastLayoutState_);
    out.resize(p.slotFrames.size());
    for (size_t i = 0; i < out.size(); ++i) out[i].slotFrame = p.slotFrames[i];
    // There are never more windows than slots, so the index stays in range. Slots beyond the
    // windows keep a frame but no application.
    for (size_t i = 0; i < p.windows.size(); ++i) assignApplication(out[i], p.windows[i].pid);
    return out;
}

void LayoutManager::assignApplication(LayoutSlotAssignment& slot, int32_t pid) {
    const auto app = services_.workspace.application(pid);
    // The application may have quit since its window was collected; the slot then keeps only its
    // frame.
    if (!app) return;
    slot.appIcon = app->icon();
    slot.bundleID = app->bundleIdentifier;
}

}  // namespace qv
