// Reading windows, capturing them as contexts, identifying them and finding the window under a point.

#include "windows/window_manager.h"

#include "windows/window_manager_internal.h"

namespace qv {

namespace {

// A point or size attribute: the matching geometric value, zero for a geometric value of another kind,
// nothing for a value that is not geometric at all (only a misbehaving application answers so).
template <typename T>
std::optional<T> unpackGeometric(const std::optional<AXValue>& value) {
    // A read can report success and still carry no value; that counts as nothing too.
    if (!value) return std::nullopt;
    if (const T* v = std::get_if<T>(&*value)) return *v;
    // For example, a Size found where a Point was asked for gives Point{}, not an empty result.
    // Callers that only test for presence, such as validatedWindowContext, therefore accept it as
    // a position of zero.
    if (std::holds_alternative<Point>(*value) || std::holds_alternative<Size>(*value) ||
        std::holds_alternative<Rect>(*value))
        return T{};
    return std::nullopt;
}

}  // namespace

// A failed read and a value that is no string look the same to the caller, so neither can be told
// from an absent attribute.
std::optional<std::string> WindowManager::readString(AXElement element, const char* attribute) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(element, attribute, value) != ax::kSuccess) return std::nullopt;
    if (const auto* s = axValueAs<std::string>(value)) return *s;
    return std::nullopt;
}

std::optional<Point> WindowManager::readPosition(AXElement element) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(element, ax::kPosition, value) != ax::kSuccess) return std::nullopt;
    return unpackGeometric<Point>(value);
}

std::optional<Size> WindowManager::readSizeAttribute(const std::string& attribute, AXElement element) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(element, attribute, value) != ax::kSuccess) return std::nullopt;
    return unpackGeometric<Size>(value);
}

// An empty result means the state is unknown, not false; each caller decides how to treat it.
std::optional<bool> WindowManager::isMinimized(AXElement element) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(element, ax::kMinimized, value) != ax::kSuccess) return std::nullopt;
    if (const bool* b = axValueAs<bool>(value)) return *b;
    return std::nullopt;
}

// Differs from the lenient test only when no subrole can be read: this one rejects such a window,
// the lenient one accepts it.
bool WindowManager::isStandardWindowStrict(AXElement element) {
    const auto subrole = readString(element, ax::kSubrole);
    return subrole && *subrole == ax::kSubroleStandardWindow;
}

bool WindowManager::isStandardWindowLenient(AXElement element) {
    const auto subrole = readString(element, ax::kSubrole);
    return !subrole || *subrole == ax::kSubroleStandardWindow;
}

// Only a failed process lookup yields no context. A title that cannot be read becomes an empty
// string, and bundle identifier, origin and size may stay unset, so callers that need geometry
// must check for it.
std::optional<WindowManager::WindowContext> WindowManager::makeWindowContext(AXElement element) {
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

std::optional<WindowManager::WindowContext> WindowManager::focusedWindowContext(int32_t pid) {
    std::optional<AXValue> value;
    if (ax_.copyAttributeValue(ax_.application(pid), ax::kFocusedWindow, value) != ax::kSuccess) return std::nullopt;
    // The attribute may hold a value of another kind or a null element; both count as no focused
    // window.
    const AXElement* window = axValueAs<AXElement>(value);
    if (!window || !*window) return std::nullopt;
    if (!isStandardWindowLenient(*window)) return std::nullopt;
    return makeWindowContext(*window);
}

// Checks that an element captured earlier still belongs to the expected running application before
// it is used again. The process is compared first, which avoids the further reads on a mismatch.
std::optional<WindowManager::WindowContext> WindowManager::validatedWindowContext(
    AXElement element, int32_t expectedPID, const std::optional<std::string>& expectedBundleID) {
    int32_t pid = 0;
    if (ax_.getPid(element, pid) != ax::kSuccess || pid != expectedPID) return std::nullopt;
    const auto app = workspace_.application(pid);
    if (!app || app->isTerminated) return std::nullopt;
    // Without an expected identifier this check is skipped. With one, an application that has no
    // bundle identifier fails it, since an empty optional never equals a filled one.
    if (expectedBundleID && app->bundleIdentifier != expectedBundleID) return std::nullopt;
    if (!isStandardWindowLenient(element)) return std::nullopt;
    auto context = makeWindowContext(element);
    // Stricter than makeWindowContext: a window that lacks either position or size is refused, so
    // a returned context has both.
    if (!context || !context->origin || !context->size) return std::nullopt;
    return context;
}

bool WindowManager::windowNumberLookupAvailable() {
    // Asked once and kept, so the error is logged at most once however often windows are
    // identified.
    if (!windowNumberLookup_) {
        windowNumberLookup_ = ax_.hasWindowNumberLookup();
        if (!*windowNumberLookup_) windowLog().error("_AXUIElementGetWindow unavailable — window identity disabled.");
    }
    return *windowNumberLookup_;
}

std::optional<WindowManager::WindowIdentifier> WindowManager::windowIdentifier(AXElement element) {
    int32_t pid = 0;
    if (ax_.getPid(element, pid) != ax::kSuccess) return std::nullopt;
    if (!windowNumberLookupAvailable()) return std::nullopt;
    uint32_t number = 0;
    // Zero is treated as no window number even when the call succeeds; otherwise several windows
    // of one process could share an identity.
    if (ax_.windowNumber(element, number) != ax::kSuccess || number == 0) return std::nullopt;
    return WindowIdentifier{pid, number};
}

// Created on first use and kept, so the timeout is set once rather than before every query.
AXElement WindowManager::systemWideElement() {
    if (!systemWideElement_) {
        systemWideElement_ = ax_.systemWide();
        ax_.setMessagingTimeout(*systemWideElement_, kElementAtPointTimeout);
    }
    return *systemWideElement_;
}

// Built once and not replaced afterwards, so the returned reference stays good for as long as the
// manager lives.
const WindowManager::WindowContext& WindowManager::systemWideContext() {
    if (!systemWideContext_) {
        WindowContext context;
        // The bare element: the timeout belongs to the element-at-point query alone.
        context.element = ax_.systemWide();
        systemWideContext_ = context;
    }
    return *systemWideContext_;
}

// Climbs from the hit element, which may itself be the window, through its parents. The limit
// bounds the number of elements examined and so also ends a parent chain that loops.
std::optional<AXElement> WindowManager::enclosingWindow(AXElement element) {
    AXElement current = element;
    for (int examined = 1; examined <= kParentWalkLimit; ++examined) {
        const auto role = readString(current, ax::kRole);
        if (role && *role == ax::kRoleWindow) return current;
        // Stops before fetching a parent that would not be examined: with a limit of 3, three
        // elements are tested but only two parents are read.
        if (examined == kParentWalkLimit) break;
        std::optional<AXValue> parent;
        if (ax_.copyAttributeValue(current, ax::kParent, parent) != ax::kSuccess) return std::nullopt;
        const AXElement* next = axValueAs<AXElement>(parent);
        if (!next || !*next) return std::nullopt;
        current = *next;
    }
    return std::nullopt;
}

// Fallback for when the parents lead to no window: searches the windows of the application that
// owns the hit element and takes the first in its list that contains the point. A window whose
// position or size cannot be read is passed over without ending the search.
std::optional<AXElement> WindowManager::windowContainingPoint(AXElement hit, Point point) {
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

std::optional<AXElement> WindowManager::windowAtPoint(Point point) {
    AXElement hit;
    const AXError error =
        ax_.copyElementAtPosition(systemWideElement(), static_cast<float>(point.x), static_cast<float>(point.y), hit);
    // A success that delivers a null element is handled as a miss as well, since there would be
    // nothing to climb from.
    if (error != ax::kSuccess || !hit) {
        windowLog().debug("AXUIElementCopyElementAtPosition failed with AXError %d.", error);
        return std::nullopt;
    }
    if (const auto window = enclosingWindow(hit)) return window;
    windowLog().debug("Parent walk failed; falling back to window-list lookup.");
    return windowContainingPoint(hit, point);
}

// Writes the position before the size and returns nothing, so the caller does not learn whether
// either write succeeded.
void WindowManager::writeFrame(AXElement element, const Rect& frame) {
    writePosition(element, frame.origin);
    writeSize(element, frame.size);
}

}  // namespace qv
