#pragma once
// Input facilities: the session event tap (mouse buttons, drags, modifier changes and key downs of every
// application), the program's own event monitors, system-wide hot keys, and the multitouch contact frames
// of trackpads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace qv {

enum class EventType : uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

constexpr uint64_t eventMaskBit(EventType t) { return uint64_t{1} << static_cast<uint32_t>(t); }

// Modifier flags of events.
namespace eventflags {
inline constexpr uint64_t kAlphaShift = 0x10000;  // Caps Lock
inline constexpr uint64_t kShift = 0x20000;
inline constexpr uint64_t kControl = 0x40000;
inline constexpr uint64_t kOption = 0x80000;
inline constexpr uint64_t kCommand = 0x100000;
inline constexpr uint64_t kNumericPad = 0x200000;
inline constexpr uint64_t kHelp = 0x400000;
inline constexpr uint64_t kFunction = 0x800000;
inline constexpr uint64_t kDeviceIndependentMask = 0xFFFF0000;
}  // namespace eventflags

// Integer fields of events.
enum class EventField : uint32_t {
    mouseClickState = 1,
    mouseSubtype = 7,
    keyboardKeycode = 9,
    keyboardAutorepeat = 8,
};
inline constexpr int64_t kMouseSubtypeTouch = 3;

struct Event {
    EventType type = EventType::null;
    Point location;  // global, accessibility coordinates (top-left origin)
    uint64_t flags = 0;
    int64_t clickState = 0;
    int64_t subtype = 0;
    int64_t buttonNumber = 0;  // mouse events: 0 left, 1 right, 2 middle (and further other buttons)
    uint16_t keyCode = 0;
    bool isRepeat = false;
    double timestamp = 0;  // media clock
    std::string charactersIgnoringModifiers;
    // Key downs: the text the key types with its modifiers on the user's keyboard layout, when the host
    // knows it (empty otherwise: a text field then falls back to the key's own character).
    std::string characters;
    uint32_t windowNumber = 0;  // the program's own window the event belongs to, for local monitors

    int64_t integerValue(EventField field) const {
        switch (field) {
            case EventField::mouseClickState: return clickState;
            case EventField::mouseSubtype: return subtype;
            case EventField::keyboardKeycode: return keyCode;
            case EventField::keyboardAutorepeat: return isRepeat ? 1 : 0;
        }
        return 0;
    }
};

enum class TapDisposition { pass, swallow };

// Runs on the main run loop for every tapped event; may adjust the event before passing it on.
using TapCallback = std::function<TapDisposition(EventType type, Event& event)>;

class EventTap {
public:
    virtual ~EventTap() = default;  // removes the tap and its run-loop source
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

class EventTaps {
public:
    virtual ~EventTaps() = default;
    // A session tap at the head, able to swallow events. Nullptr when it cannot be created (the process
    // is not trusted for accessibility).
    virtual std::unique_ptr<EventTap> createTap(uint64_t eventMask, TapCallback callback) = 0;
};

// The program's own event monitors: local monitors see events aimed at the program's windows before
// they are dispatched and may consume them (returning true); global monitors observe events going to
// other applications.
namespace mousebuttons {
inline constexpr uint32_t kLeft = 1u << 0;
inline constexpr uint32_t kRight = 1u << 1;
}  // namespace mousebuttons

class AppEventMonitors {
public:
    virtual ~AppEventMonitors() = default;
    using LocalHandler = std::function<bool(const Event&)>;
    using GlobalHandler = std::function<void(const Event&)>;
    virtual uint64_t addLocalMonitor(uint64_t eventMask, LocalHandler handler) = 0;
    virtual uint64_t addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) = 0;
    virtual void removeMonitor(uint64_t token) = 0;
    // The modifier flags held now.
    virtual uint64_t currentModifierFlags() const = 0;
    // The mouse buttons held now (mousebuttons bits); none when the platform cannot tell.
    virtual std::optional<uint32_t> pressedMouseButtons() const { return std::nullopt; }
    // The system's double-click interval in seconds.
    virtual double doubleClickInterval() const { return 0.5; }
};

// System-wide hot keys.
using OSStatus = int32_t;
namespace oserr {
inline constexpr OSStatus kNoErr = 0;
inline constexpr OSStatus kParamErr = -50;
inline constexpr OSStatus kEventNotHandled = -9874;
inline constexpr OSStatus kEventParameterNotFound = -9870;
inline constexpr OSStatus kEventHotKeyExists = -9878;
inline constexpr OSStatus kEventHotKeyInvalid = -9879;
}  // namespace oserr

// Hot-key modifier masks.
namespace hotkeymods {
inline constexpr uint32_t kCommand = 0x100;
inline constexpr uint32_t kShift = 0x200;
inline constexpr uint32_t kAlphaLock = 0x400;
inline constexpr uint32_t kOption = 0x800;
inline constexpr uint32_t kControl = 0x1000;
inline constexpr uint32_t kFunction = 0x20000;
}  // namespace hotkeymods

struct EventHotKeyID {
    uint32_t signature = 0;
    uint32_t id = 0;
    bool operator==(const EventHotKeyID&) const = default;
};

using HotKeyRef = uint64_t;  // 0 = none

// What a hot-key press handler receives; reading its identifier can fail like the platform's
// parameter read.
struct HotKeyEvent {
    std::optional<EventHotKeyID> hotKeyID;
    OSStatus getHotKeyID(EventHotKeyID& out) const {
        if (!hotKeyID) return oserr::kEventParameterNotFound;
        out = *hotKeyID;
        return oserr::kNoErr;
    }
};

class HotKeys {
public:
    virtual ~HotKeys() = default;
    // The handler of hot-key presses on the application target; returning kEventNotHandled passes the
    // press on to the next handler.
    using Handler = std::function<OSStatus(const HotKeyEvent&)>;
    virtual uint64_t installHandler(Handler handler) = 0;
    virtual void removeHandler(uint64_t token) = 0;
    // Status and reference; a status of 0 with no reference counts as a refusal too.
    virtual OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id, HotKeyRef& ref) = 0;
    virtual OSStatus unregisterHotKey(HotKeyRef ref) = 0;
    // Whether this platform logs a refused registration itself, in its own terms and once per combination
    // (X11: the key another client grabs), so that its callers say nothing more of it.
    virtual bool logsRefusals() const { return false; }
    // Whether the system itself holds combinations: its applications' standard commands (Command-Q,
    // Command-Tab, Command with a digit, ...) answer them everywhere, and the texts that name who holds a
    // combination name the system. Where only the desktop's other clients hold keys (X11: a key another
    // client grabs), none is the system's, and those texts name the desktop.
    virtual bool systemHoldsStandardCommands() const { return true; }
};

// Raw trackpad contact frames. Each touch record is 96 bytes: state (int32) at offset 20 (a finger
// touches for states 1…6), normalised x (float) at 32 and y (float, upwards) at 36.
namespace multitouch {
inline constexpr size_t kTouchRecordSize = 96;
inline constexpr size_t kStateOffset = 20;
inline constexpr size_t kXOffset = 32;
inline constexpr size_t kYOffset = 36;
inline constexpr const char* kFrameworkPath =
    "/System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";
}  // namespace multitouch

using MTDeviceRef = uint64_t;
// Called on the multitouch framework's own thread.
using ContactFrameCallback =
    std::function<void(MTDeviceRef device, const void* touches, int32_t count, double timestamp, int32_t frame)>;

class Multitouch {
public:
    virtual ~Multitouch() = default;
    // Loads the framework; false with a reason when it or a required function is missing.
    virtual bool load(std::string& error) = 0;
    // Why this platform has no trackpad touches at all ("… not available on X11"), which is no failure to
    // load; nothing where it may have them.
    virtual std::optional<std::string> unavailable() const { return std::nullopt; }
    virtual bool canUnregister() const = 0;
    virtual std::vector<MTDeviceRef> createDeviceList() = 0;
    virtual void registerContactFrameCallback(MTDeviceRef device, ContactFrameCallback callback) = 0;
    virtual void unregisterContactFrameCallback(MTDeviceRef device) = 0;
    virtual int32_t start(MTDeviceRef device, int32_t mode) = 0;
    virtual void stop(MTDeviceRef device) = 0;
};

}  // namespace qv
