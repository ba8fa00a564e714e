// Reading windows, capturing them as contexts, identifying them, finding the window under a point, the
// window server's lists and the screens windows and points belong to.

#include "windows/window_access.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "windows/window_frame_limits.h"
#include "windows/window_log.h"

namespace qv {

std::string WindowIdentifier::identityText() const { return std::to_string(pid) + ":" + std::to_string(windowID); }

namespace {

// A point or size attribute: the matching geometric value, zero for a geometric value of another kind,
// nothing for a value that is not geometric at all (only a misbehaving application answers so).
template <typename T>
std::optional<T> unpackGeometric(const std::optional<AXValue>& value) {
    if (!value) return std::nullopt;
    if (const T* v = std::get_if<T>(&*value)) return *v;
    if (std::holds_alternative<Point>(*value) || std::holds_alternative<Size>(*value) ||
        std::holds_alternative<Rect>(*value))
        return T{};
    return std::nullopt;
}

}  // namespace

// A failed query and a value of another type both come back as none, so callers cannot tell an
// unsupported attribute from an application that did not answer.
std::optional<std::string> WindowAccess::readString(AXElement element, const char* attribute) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(element, attribute, value) != ax::kSuccess) return std::nullopt;
    if (const auto* s = axValueAs<std::string>(value)) return *s;
    return std::nullopt;
}

std::optional<Point> WindowAccess::readPosition(AXElement element) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(element, ax::kPosition, value) != ax::kSuccess) return std::nullopt;
    return unpackGeometric<Point>(value);
}

std::optional<Size> WindowAccess::readSizeAttribute(const std::string& attribute, AXElement element) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(element, attribute, value) != ax::kSuccess) return std::nullopt;
    return unpackGeometric<Size>(value);
}

std::optional<bool> WindowAccess::isMinimized(AXElement element) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(element, ax::kMinimized, value) != ax::kSuccess) return std::nullopt;
    if (const bool* b = axValueAs<bool>(value)) return *b;
    return std::nullopt;
}

// An unreadable subrole counts as not standard here. The listing uses this form, where a doubtful
// window is better left out than tiled against.
bool WindowAccess::isStandardWindowStrict(AXElement element) {
    const auto subrole = readString(element, ax::kSubrole);
    return subrole && *subrole == ax::kSubroleStandardWindow;
}

// An unreadable subrole passes, and only a subrole that was read and differs is rejected. The
// focused and revalidated windows go through this test, so an application that reports no subrole
// can still be acted on.
bool WindowAccess::isStandardWindowLenient(AXElement element) {
    const auto subrole = readString(element, ax::kSubrole);
    return !subrole || *subrole == ax::kSubroleStandardWindow;
}

// Only a missing pid makes this fail. An unreadable title becomes an empty string, and the bundle
// ID, origin and size may each stay unset, so callers that need a frame must check for one, as
// validatedWindowContext does.
std::optional<WindowContext> WindowAccess::makeWindowContext(AXElement element) {
    int32_t pid = 0;
    if (ax_.getPid(element, pid) != ax::kSuccess) return std::nullopt;
    WindowContext context;
    context.element = element;
    context.pid = pid;
    context.title = readString(element, ax::kTitle).value_or(std::string());
    if (const auto app = workspace_.application(pid)) context.bundleID = app->bundleIdentifier;
    context.origin = readPosition(element);
    context.size = readSizeAttribute(ax::kSize, element);
    return context;
}

std::optional<WindowContext> WindowAccess::focusedWindowContext(int32_t pid) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(ax_.application(pid), ax::kFocusedWindow, value) != ax::kSuccess) return std::nullopt;
    const AXElement* window = axValueAs<AXElement>(value);
    // The attribute can be read successfully and still hold no usable element, so both the type
    // and the element itself are tested before any further query.
    if (!window || !*window) return std::nullopt;
    if (!isStandardWindowLenient(*window)) return std::nullopt;
    return makeWindowContext(*window);
}

// Confirms that an element still belongs to the expected running application before it is used.
// The pid is compared first; since the system can give a pid to a later process, the bundle ID is
// compared as well when the caller supplies one.
std::optional<WindowContext> WindowAccess::validatedWindowContext(AXElement element, int32_t expectedPID,
                                                                  const std::optional<std::string>& expectedBundleID) {
    int32_t pid = 0;
    if (ax_.getPid(element, pid) != ax::kSuccess || pid != expectedPID) return std::nullopt;
    const auto app = workspace_.application(pid);
    if (!app || app->isTerminated) return std::nullopt;
    if (expectedBundleID && app->bundleIdentifier != expectedBundleID) return std::nullopt;
    if (!isStandardWindowLenient(element)) return std::nullopt;
    auto context = makeWindowContext(element);
    // makeWindowContext tolerates a missing position or size, but a context returned from here is
    // guaranteed to have both.
    if (!context || !context->origin || !context->size) return std::nullopt;
    return context;
}

// The answer, yes or no, is asked for once and then kept, so a missing lookup is logged a single
// time instead of on every window.
bool WindowAccess::windowNumberLookupAvailable() {
    if (!windowNumberLookup_) {
        windowNumberLookup_ = ax_.hasWindowNumberLookup();
        if (!*windowNumberLookup_) windowLog().error("_AXUIElementGetWindow unavailable — window identity disabled.");
    }
    return *windowNumberLookup_;
}

std::optional<WindowIdentifier> WindowAccess::windowIdentifier(AXElement element) {
    int32_t pid = 0;
    if (ax_.getPid(element, pid) != ax::kSuccess) return std::nullopt;
    if (!windowNumberLookupAvailable()) return std::nullopt;
    uint32_t number = 0;
    // Number 0 is treated as no number, so a returned identifier never holds it.
    // listStandardWindows relies on this when it stores 0 for a window it could not identify.
    if (ax_.windowNumber(element, number) != ax::kSuccess || number == 0) return std::nullopt;
    return WindowIdentifier{pid, number};
}

AXElement WindowAccess::systemWideElement() {
    if (!systemWideElement_) {
        systemWideElement_ = ax_.systemWide();
        ax_.setMessagingTimeout(*systemWideElement_, kElementAtPointTimeout);
    }
    return *systemWideElement_;
}

const WindowContext& WindowAccess::systemWideContext() {
    if (!systemWideContext_) {
        WindowContext context;
        // The bare element: the timeout belongs to the element-at-point query alone.
        context.element = ax_.systemWide();
        systemWideContext_ = context;
    }
    return *systemWideContext_;
}

std::optional<AXElement> WindowAccess::enclosingWindow(AXElement element) {
    AXElement current = element;
    // The limit counts the starting element too: with a limit of 3, the element, its parent and
    // its grandparent are examined and only two parents are fetched. It also ends the walk if an
    // application reports a parent chain that loops.
    for (int examined = 1; examined <= kParentWalkLimit; ++examined) {
        const auto role = readString(current, ax::kRole);
        if (role && *role == ax::kRoleWindow) return current;
        if (examined == kParentWalkLimit) break;
        std::optional<AXValue> parent;
        if (ax_.copyAttributeValue(current, ax::kParent, parent) != ax::kSuccess) return std::nullopt;
        const AXElement* next = axValueAs<AXElement>(parent);
        if (!next || !*next) return std::nullopt;
        current = *next;
    }
    return std::nullopt;
}

// Fallback for hits whose parent chain leads to no window. It searches only the windows of the
// application that owns the hit, in the order that application reports them, and takes the first
// whose frame contains the point. Windows with an unreadable position or size are skipped.
std::optional<AXElement> WindowAccess::windowContainingPoint(AXElement hit, Point point) {
    int32_t pid = 0;
    if (ax_.getPid(hit, pid) != ax::kSuccess) return std::nullopt;
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(ax_.application(pid), ax::kWindows, value) != ax::kSuccess) return std::nullopt;
    const auto* windows = axValueAs<std::vector<AXElement>>(value);
    if (!windows) return std::nullopt;
    for (const AXElement window : *windows) {
        const auto origin = readPosition(window);
        if (!origin) continue;
        const auto size = readSizeAttribute(ax::kSize, window);
        if (!size) continue;
        if (!Rect(*origin, *size).contains(point)) continue;
        // A minimized window keeps its last frame; it is not what lies under the pointer.
        if (isMinimized(window).value_or(false)) continue;
        return window;
    }
    return std::nullopt;
}

// Asks for the deepest element under the point, climbs from it to its window, and searches the
// owner's window list only if the climb fails. The point is in accessibility coordinates and is
// narrowed to float for the query.
std::optional<AXElement> WindowAccess::windowAtPoint(Point point) {
    AXElement hit;
    const AXError error =
        ax_.copyElementAtPosition(systemWideElement(), static_cast<float>(point.x), static_cast<float>(point.y), hit);
    if (error != ax::kSuccess || !hit) {
        windowLog().debug("AXUIElementCopyElementAtPosition failed with AXError %d.", error);
        return std::nullopt;
    }
    if (const auto window = enclosingWindow(hit)) return window;
    windowLog().debug("Parent walk failed; falling back to window-list lookup.");
    return windowContainingPoint(hit, point);
}

bool WindowAccess::frameWriteAvailable() {
    if (!frameWrite_) frameWrite_ = ax_.hasFrameWrite();
    return *frameWrite_;
}

// Writes a frame by one of three routes: position alone, both halves in a single call where that
// is available, or two separate writes in the requested order. Each half reports its own error,
// and a half that was not attempted keeps the initial value of FrameWrite.
WindowAccess::FrameWrite WindowAccess::writeFrame(AXElement element, const Rect& frame, WriteOrder order,
                                                  bool stopAfterFailure) {
    FrameWrite result;
    if (order == WriteOrder::positionOnly) {
        result.position = writePosition(element, frame.origin);
        return result;
    }
    if (frameWriteAvailable()) {
        const auto origin = window_limits::writableOrigin(frame.origin);
        const auto size = window_limits::writableSize(frame.size);
        if (origin && size) {
            // One call covers both halves, so they share its error, and neither the order nor
            // stopAfterFailure matters on this route.
            const AXError e = ax_.setFrame(element, Rect(*origin, *size));
            return {e, e};
        }
        // A number that went wrong upstream refuses its half; the other half is still written.
    }
    const bool positionFirst = order == WriteOrder::positionThenSize;
    // Refers to the result of whichever half goes first, so one test below serves both orders.
    // With stopAfterFailure set, a failure there, including a refused number, leaves the second
    // half unwritten.
    AXError& first = positionFirst ? result.position : result.size;
    first = positionFirst ? writePosition(element, frame.origin) : writeSize(element, frame.size);
    if (stopAfterFailure && first != ax::kSuccess) return result;
    if (positionFirst) result.size = writeSize(element, frame.size);
    else result.position = writePosition(element, frame.origin);
    return result;
}

namespace {

constexpr uint32_t kOnScreenListOptions =
    windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements;  // 17

// Missing bounds and bounds with a NaN in any of the four values are rejected, so the size
// comparisons and tolerance tests that follow work on real numbers.
bool boundsComplete(const std::optional<Rect>& bounds) {
    if (!bounds) return false;
    const Rect& b = *bounds;
    return !std::isnan(b.origin.x) && !std::isnan(b.origin.y) && !std::isnan(b.size.width) &&
           !std::isnan(b.size.height);
}

// A listed window's attributes, read in one round trip however many there are: the subrole, the frame and,
// for a window the window server's list cannot vouch for, whether it is minimized.
const std::string kSubroleFrameAndMinimized[] = {ax::kSubrole, ax::kPosition, ax::kSize, ax::kMinimized};
// A view of the first three names in the array above, so positions 0, 1 and 2 mean the same in
// both reads. The minimized attribute has to stay last; listStandardWindows reads these attributes
// by index.
const std::span<const std::string> kSubroleAndFrame(kSubroleFrameAndMinimized, 3);

bool isStandard(const AXAttributeValues& read, size_t subroleAt) {
    const auto* subrole = read.as<std::string>(subroleAt);
    return subrole && *subrole == ax::kSubroleStandardWindow;
}

// Each of the four values is compared on its own and the limit is inclusive: with a tolerance of
// 2, an x of 100 matches 102 but not 103. The frames may therefore differ on all four values at
// once.
bool withinTolerance(const Rect& a, const Rect& b, double tolerance) {
    return std::fabs(a.origin.x - b.origin.x) <= tolerance && std::fabs(a.origin.y - b.origin.y) <= tolerance &&
           std::fabs(a.size.width - b.size.width) <= tolerance && std::fabs(a.size.height - b.size.height) <= tolerance;
}

}  // namespace

namespace {

// Keeps on-screen entries on layer 0, the level of ordinary windows, that have an owner and
// complete bounds. Both sides must be strictly larger than the minimum: with 50, a 50 × 400 window
// is dropped and a 51 × 400 one is kept. A failed list query gives an empty result.
std::vector<OwnedFrame> ownedFrames(WindowServer& server, double minimumSide) {
    std::vector<OwnedFrame> out;
    const auto list = server.copyWindowList(kOnScreenListOptions, windowlist::kNullWindowID);
    if (!list) return out;
    for (const WindowInfo& info : *list) {
        if (!info.ownerPID || !info.layer || *info.layer != 0 || !boundsComplete(info.bounds)) continue;
        const Rect& b = *info.bounds;
        if (!(b.size.width > minimumSide) || !(b.size.height > minimumSide)) continue;
        out.push_back({*info.ownerPID, b});
    }
    return out;
}

}  // namespace

std::vector<OwnedFrame> WindowAccess::onScreenAppWindows() { return ownedFrames(windowServer_, 0); }

std::vector<OwnedFrame> WindowAccess::previewWindowFrames() { return ownedFrames(windowServer_, 50); }

// Unlike ownedFrames, this asks for neither an owner nor a particular layer, so panels and menus
// on higher layers are included as well. Entries with an empty side are dropped.
std::vector<Rect> WindowAccess::onScreenWindowList() {
    std::vector<Rect> out;
    const auto list = windowServer_.copyWindowList(kOnScreenListOptions, windowlist::kNullWindowID);
    if (!list) return out;
    for (const WindowInfo& info : *list) {
        if (!boundsComplete(info.bounds)) continue;
        const Rect& b = *info.bounds;
        if (b.size.width > 0 && b.size.height > 0) out.push_back(b);
    }
    return out;
}

// Remembers numbers by element to save a round trip on later listings. Failures are not stored, so
// such a window is asked again next time. When the memory is full it is emptied as a whole before
// the new number goes in, which keeps its size bounded.
std::optional<uint32_t> WindowAccess::knownWindowNumber(AXElement window) {
    if (!windowNumberLookupAvailable()) return std::nullopt;
    if (const auto it = windowNumbers_.find(window); it != windowNumbers_.end()) return it->second;
    uint32_t number = 0;
    if (ax_.windowNumber(window, number) != ax::kSuccess || number == 0) return std::nullopt;
    if (windowNumbers_.size() >= kWindowNumberMemory) windowNumbers_.clear();
    windowNumbers_.emplace(window, number);
    return number;
}

// Without a rectangle everything is admitted. Otherwise the frame is grown by the slack on each
// side and must either touch the rectangle or, with whole set, contain it. For a rectangle
// spanning x 0 to 100, a frame spanning 3 to 100 contains it horizontally with a slack of 4, but
// not with 0.
bool WindowAccess::ListedArea::admits(const Rect& frame, double slack) const {
    if (!rect) return true;
    const Rect grown = frame.insetBy(-slack, -slack);
    if (!whole) return grown.intersects(*rect);
    return grown.minX() <= rect->minX() && grown.maxX() >= rect->maxX() && grown.minY() <= rect->minY() &&
           grown.maxY() >= rect->maxY();
}

std::vector<StandardWindow> WindowAccess::standardWindows(AXElement exclude, const std::optional<Rect>& bounds,
                                                          FrameSource frames) {
    return listStandardWindows(exclude, {bounds, false}, frames);
}

// Admits only windows whose frame contains the entire core, where standardWindows is content with
// an overlap.
std::vector<StandardWindow> WindowAccess::standardWindowsHolding(AXElement exclude, const Rect& core,
                                                                 FrameSource frames) {
    return listStandardWindows(exclude, {core, true}, frames);
}

// Lists standard windows by joining two sources: the window server tells what is on screen, and
// the applications supply the elements. Shown entries are indexed first so that applications and
// windows that cannot qualify cost few or no round trips. Each window then takes one of two
// routes: matched to its entry by window number, or compared by frame when the number cannot
// settle it.
std::vector<StandardWindow> WindowAccess::listStandardWindows(AXElement exclude, const ListedArea& area,
                                                              FrameSource frames) {
    std::vector<StandardWindow> out;

    // One look at the window server decides what is worth a round trip: only what it shows can be listed.
    struct Shown {
        int32_t pid = 0;
        std::optional<uint32_t> number;
        Rect frame;
        bool nearBounds = true;  // could match a window of the area asked for
    };
    std::vector<Shown> shown;
    if (const auto list = windowServer_.copyWindowList(kOnScreenListOptions, windowlist::kNullWindowID)) {
        for (const WindowInfo& info : *list) {
            if (!info.ownerPID || !info.layer || *info.layer != 0 || !boundsComplete(info.bounds)) continue;
            const Rect& b = *info.bounds;
            if (!(b.size.width > 0) || !(b.size.height > 0)) continue;
            // A window matches an entry within the tolerance on each value, so its frame lies inside the
            // entry grown by twice the tolerance.
            const bool near = area.admits(b, 2 * kWindowListMatchTolerance);
            shown.push_back({*info.ownerPID, info.number, b, near});
        }
    }
    // Nothing shown (an empty Space, or no list at all): no window can match.
    if (shown.empty()) return out;

    std::unordered_map<int32_t, bool> appsNearBounds;     // pid → some entry of it lies near the bounds
    // These maps hold pointers into shown, so shown must not grow or be reordered once they are
    // being filled.
    std::unordered_map<uint64_t, const Shown*> byNumber;  // (pid, number) → entry
    std::unordered_map<int32_t, bool> appHasUnnumbered;   // pid → some entry of it came without a number
    std::unordered_map<int32_t, std::vector<const Shown*>> byPid;
    const auto key = [](int32_t pid, uint32_t number) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(pid)) << 32) | number;
    };
    for (const Shown& entry : shown) {
        if (entry.nearBounds) appsNearBounds[entry.pid] = true;
        // An entry without a number, or with 0, cannot be found by key. Its pid is noted because a
        // failed number lookup for that application then no longer proves that a window is off
        // screen.
        if (entry.number && *entry.number != 0) byNumber.emplace(key(entry.pid, *entry.number), &entry);
        else appHasUnnumbered[entry.pid] = true;
        byPid[entry.pid].push_back(&entry);
    }
    // Tries the window's own entry first, then every entry of the same application. The wider
    // search means a frame is accepted if it fits any shown window of that pid, not necessarily
    // its own.
    const auto matchesShownFrame = [&](int32_t pid, const Rect& frame, const Shown* own) {
        if (own && withinTolerance(own->frame, frame, kWindowListMatchTolerance)) return true;
        const auto it = byPid.find(pid);
        if (it == byPid.end()) return false;
        for (const Shown* entry : it->second)
            if (withinTolerance(entry->frame, frame, kWindowListMatchTolerance)) return true;
        return false;
    };

    // If the excluded element yields no identifier, the loop below compares elements directly
    // instead.
    const auto excludedID = windowIdentifier(exclude);

    for (const RunningApplication& app : workspace_.runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular || app.isHidden) continue;
        // An application with no entry near the area is passed over before its window list is
        // requested, which is where the round trips begin.
        if (!appsNearBounds.count(app.pid)) continue;
        std::optional<AXValue> value;
        if (ax_.copyAttributeValue(ax_.application(app.pid), ax::kWindows, value) != ax::kSuccess) continue;
        const auto* windows = axValueAs<std::vector<AXElement>>(value);
        if (!windows) continue;

        for (size_t place = 0; place < windows->size(); ++place) {
            const AXElement window = (*windows)[place];
            const auto number = knownWindowNumber(window);
            // Stays null both when the window has no number and when the server shows no entry for
            // it; the condition below tells these cases apart.
            const Shown* entry = number ? [&]() -> const Shown* {
                const auto it = byNumber.find(key(app.pid, *number));
                return it == byNumber.end() ? nullptr : it->second;
            }()
                : nullptr;

            // A known number with no entry is conclusive only if all shown entries of the
            // application are numbered; the window is then off screen and is skipped without
            // reading its attributes. If the application shows entries 7 and one unnumbered,
            // window 9 might be the unnumbered one, so it takes the frame comparison further down.
            if (entry || (number && !appHasUnnumbered.count(app.pid))) {
                // Identified by its number: the window server's entry answers whether it is shown, and a
                // shown window is not minimized.
                if (excludedID ? (app.pid == excludedID->pid && *number == excludedID->windowID) : window == exclude)
                    continue;
                if (!entry || !entry->nearBounds) continue;
                Rect frame = entry->frame;
                if (frames == FrameSource::accessibility) {
                    const AXAttributeValues read(ax_, window, kSubroleAndFrame);
                    if (!isStandard(read, 0)) continue;
                    const auto origin = unpackGeometric<Point>(read.value(1));
                    const auto size = unpackGeometric<Size>(read.value(2));
                    if (!origin || !size) continue;
                    frame = Rect(*origin, *size);
                    // The frame just read may have moved since the server's list was taken, so it
                    // has to agree with a shown frame before it is reported.
                    if (!matchesShownFrame(app.pid, frame, entry)) continue;
                } else if (!isStandardWindowStrict(window)) {
                    continue;
                }
                // nearBounds was decided with slack to avoid losing candidates; the frame that is
                // actually reported must meet the area exactly.
                if (!area.admits(frame, 0)) continue;
                out.push_back({window, app.pid, frame, *number, place});
                continue;
            }

            // No number to go by: every test on the window itself, the shown frames matched by tolerance.
            if (excludedID) {
                const auto id = windowIdentifier(window);
                if (id && *id == *excludedID) continue;
            } else if (window == exclude) {
                continue;
            }
            const AXAttributeValues read(ax_, window, kSubroleFrameAndMinimized);
            if (!isStandard(read, 0)) continue;
            // An unreadable minimized state does not exclude the window; the comparison with the
            // shown frames still decides.
            if (const bool* minimized = read.as<bool>(3); minimized && *minimized) continue;
            const auto origin = unpackGeometric<Point>(read.value(1));
            const auto size = unpackGeometric<Size>(read.value(2));
            if (!origin || !size) continue;
            const Rect frame(*origin, *size);
            // Only what the window server shows counts: this drops windows of other Spaces.
            if (!matchesShownFrame(app.pid, frame, nullptr)) continue;
            if (!area.admits(frame, 0)) continue;
            // The 0 marks a window without a confirmed number, and place is its index in the
            // application's own list, which sortInListOrder needs.
            out.push_back({window, app.pid, frame, 0, place});
        }
    }
    return out;
}

// Orders windows by the position of their application among the running applications, then by
// place within it. With applications A and B in that order, B's place 0 comes after A's place 3.
// Windows of a pid that is no longer running go last, and equal keys keep their given order.
void WindowAccess::sortInListOrder(std::vector<StandardWindow>& windows) {
    std::unordered_map<int32_t, size_t> rank;
    for (const RunningApplication& app : workspace_.runningApplications()) rank.emplace(app.pid, rank.size());
    const auto rankOf = [&](int32_t pid) {
        const auto it = rank.find(pid);
        return it == rank.end() ? rank.size() : it->second;
    };
    std::stable_sort(windows.begin(), windows.end(), [&](const StandardWindow& a, const StandardWindow& b) {
        const size_t ra = rankOf(a.pid), rb = rankOf(b.pid);
        return ra != rb ? ra < rb : a.place < b.place;
    });
}

// A screen without a display number gives no descriptor, since the number serves as its id. The
// visible frame is converted to accessibility coordinates.
std::optional<ResizeSession::ScreenDescriptor> WindowAccess::screenDescriptor(const ScreenRef& screen) {
    if (!screen || !screen->displayNumber) return std::nullopt;
    ResizeSession::ScreenDescriptor d;
    d.id = *screen->displayNumber;
    d.visibleFrame = accessibilityRect(ScreenRect(screen->visibleFrame)).rect;
    return d;
}

// Prefers the screen sharing the largest area with the frame, then the one containing the fallback
// point, then the first in the list, so a window lying off every display still gets a screen. Null
// comes back when there are no screens. The frame is in screen coordinates while the point is in
// accessibility coordinates and is converted here.
ScreenRef WindowAccess::screenForFrame(const ScreenRect& frame, Point fallbackAXPoint) {
    const auto screens = screens_.screens();
    if (screens.empty()) return nullptr;
    if (ScreenRef best = screenWithLargestOverlap(screens, frame)) return best;
    if (ScreenRef inside = screenContaining(screens, ScreenSpace::of(screens).screenPoint(fallbackAXPoint)))
        return inside;
    return screens.front();
}

ScreenRef WindowAccess::screenForWindow(const Rect& axFrame, Point fallbackAXPoint) {
    return screenForFrame(screenRect(AXRect(axFrame)), fallbackAXPoint);
}

ScreenRef WindowAccess::screenAtPoint(Point axPoint) {
    const auto screens = screens_.screens();
    return screenNearest(screens, ScreenSpace::of(screens).screenPoint(axPoint));
}

// Every frame an action computes reaches other applications through these two, so they are where a
// number that went wrong upstream (a hand-edited file, a broken stored layout) is stopped.
AXError WindowAccess::writePosition(AXElement element, Point origin) {
    const auto usable = window_limits::writableOrigin(origin);
    if (!usable) {
        windowLog().error("Refused to move a window to (%g, %g).", origin.x, origin.y);
        // A refused number is reported like any other write error, so writeFrame's
        // stopAfterFailure responds to it as well.
        return ax::kIllegalArgument;
    }
    const auto value = ax_.createValue(*usable);
    if (!value) return ax::kFailure;
    return ax_.setAttributeValue(element, ax::kPosition, *value);
}

AXError WindowAccess::writeSize(AXElement element, Size size) {
    const auto usable = window_limits::writableSize(size);
    if (!usable) {
        windowLog().error("Refused to size a window to %g × %g.", size.width, size.height);
        return ax::kIllegalArgument;
    }
    const auto value = ax_.createValue(*usable);
    if (!value) return ax::kFailure;
    return ax_.setAttributeValue(element, ax::kSize, *value);
}

// The results are ignored, so each step is attempted even if an earlier one fails. Raising orders
// the window within its application; activating brings that application forward.
void WindowAccess::raiseAndFocus(AXElement window, int32_t pid) {
    ax_.performAction(window, ax::kActionRaise);
    ax_.setAttributeValue(window, ax::kFocused, AXValue(true));
    workspace_.activate(pid);
}

// A context that is already present is returned as it is, with no query and no check against the
// point.
std::optional<WindowContext> WindowAccess::contextOrWindowAt(const std::optional<WindowContext>& context, Point point) {
    if (context) return context;
    const auto window = windowAtPoint(point);
    if (!window) return std::nullopt;
    return makeWindowContext(*window);
}

ScreenRef WindowAccess::screenForDisplayID(uint32_t displayID) {
    for (const ScreenRef& screen : screens_.screens())
        if (screen->displayNumber && *screen->displayNumber == displayID) return screen;
    return nullptr;
}

std::vector<ResizeSession::ScreenDescriptor> WindowAccess::availableScreenDescriptors() {
    std::vector<ResizeSession::ScreenDescriptor> out;
    for (const ScreenRef& screen : screens_.screens())
        if (const auto d = screenDescriptor(screen)) out.push_back(*d);
    return out;
}

// ----- refresh pacing

double WindowAccess::computeMinRefreshInterval() const {
    // Starting from the default makes it an upper limit: if it were 0.016, displays reporting
    // 0.033 and 0.008 would give 0.008, and one reporting only 0.033 would give 0.016.
    double interval = kDefaultRefreshInterval;
    for (const auto& screen : screens_.screens()) {
        // A display that reports no interval (0, negative or not a number) says nothing about its pace;
        // taking it would switch pacing off altogether.
        const double own = screen->minimumRefreshInterval;
        if (!(own > 0)) continue;
        interval = std::min(interval, own);
    }
    return interval;
}

double WindowAccess::minRefreshInterval() {
    if (!minRefreshInterval_) minRefreshInterval_ = computeMinRefreshInterval();
    return *minRefreshInterval_;
}

// Uses the screen's own interval even when it is longer than the shared minimum. A null screen, or
// one reporting no usable interval, gets the cached minimum across all displays.
double WindowAccess::pacingInterval(const ScreenRef& screen) {
    if (screen && screen->minimumRefreshInterval > 0) return screen->minimumRefreshInterval;
    return minRefreshInterval();
}

// Recomputes at once and replaces the cached value. Without this call, minRefreshInterval would go
// on returning what it found on first use after a display is added or removed.
void WindowAccess::displaysChanged() { minRefreshInterval_ = computeMinRefreshInterval(); }

}  // namespace qv
