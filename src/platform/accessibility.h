#pragma once
// The accessibility facility through which the program reads and changes other applications' windows.
// Calls return the platform's numeric error codes; values come back typed, and a read can succeed with
// no value or with a value of an unexpected type, which callers must tell apart.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/geometry.h"

namespace qv {

using AXError = int32_t;
namespace ax {
inline constexpr AXError kSuccess = 0;
inline constexpr AXError kFailure = -25200;
inline constexpr AXError kIllegalArgument = -25201;
inline constexpr AXError kInvalidUIElement = -25202;
inline constexpr AXError kInvalidUIElementObserver = -25203;
inline constexpr AXError kCannotComplete = -25204;
inline constexpr AXError kAttributeUnsupported = -25205;
inline constexpr AXError kActionUnsupported = -25206;
inline constexpr AXError kNotificationUnsupported = -25207;
inline constexpr AXError kNotImplemented = -25208;
inline constexpr AXError kNotificationAlreadyRegistered = -25209;
inline constexpr AXError kNotificationNotRegistered = -25210;
inline constexpr AXError kAPIDisabled = -25211;
inline constexpr AXError kNoValue = -25212;
inline constexpr AXError kParameterizedAttributeUnsupported = -25213;
inline constexpr AXError kNotEnoughPrecision = -25214;

// Attribute, action and notification names used by the program.
inline constexpr const char* kPosition = "AXPosition";
inline constexpr const char* kSize = "AXSize";
inline constexpr const char* kMinimumSize = "AXMinimumSize";
inline constexpr const char* kMaximumSize = "AXMaximumSize";
inline constexpr const char* kMinimized = "AXMinimized";
inline constexpr const char* kFullScreen = "AXFullScreen";
inline constexpr const char* kTitle = "AXTitle";
inline constexpr const char* kIdentifier = "AXIdentifier";
inline constexpr const char* kRole = "AXRole";
inline constexpr const char* kSubrole = "AXSubrole";
inline constexpr const char* kParent = "AXParent";
inline constexpr const char* kWindow = "AXWindow";
inline constexpr const char* kWindows = "AXWindows";
inline constexpr const char* kChildren = "AXChildren";
inline constexpr const char* kFocusedWindow = "AXFocusedWindow";
inline constexpr const char* kMainWindow = "AXMainWindow";
inline constexpr const char* kFocusedApplication = "AXFocusedApplication";
inline constexpr const char* kFocused = "AXFocused";
inline constexpr const char* kMain = "AXMain";
inline constexpr const char* kEnabled = "AXEnabled";
inline constexpr const char* kCloseButton = "AXCloseButton";
inline constexpr const char* kMenuBar = "AXMenuBar";
inline constexpr const char* kMenuItemCmdChar = "AXMenuItemCmdChar";
inline constexpr const char* kMenuItemCmdModifiers = "AXMenuItemCmdModifiers";
inline constexpr const char* kEnhancedUserInterface = "AXEnhancedUserInterface";
inline constexpr const char* kFrontmost = "AXFrontmost";
inline constexpr const char* kHidden = "AXHidden";
// A window's, true while it is where a window manager taking it over from another (a restart, a
// replacement, a start after a crash) put it, refusing the frame it had: no one moved it.
inline constexpr const char* kPlacedOnHandOver = "QVPlacedOnHandOver";
// A window's, true while it stands where the system put it when the display it was on went away: no one
// moved it.
inline constexpr const char* kPlacedFromDisplayGone = "QVPlacedFromDisplayGone";

inline constexpr const char* kRoleWindow = "AXWindow";
inline constexpr const char* kRoleApplication = "AXApplication";
inline constexpr const char* kRoleButton = "AXButton";
inline constexpr const char* kRoleMenuBar = "AXMenuBar";
inline constexpr const char* kRoleMenuBarItem = "AXMenuBarItem";
inline constexpr const char* kRoleMenu = "AXMenu";
inline constexpr const char* kRoleMenuItem = "AXMenuItem";
inline constexpr const char* kRoleGroup = "AXGroup";
inline constexpr const char* kSubroleStandardWindow = "AXStandardWindow";
inline constexpr const char* kSubroleDialog = "AXDialog";
inline constexpr const char* kSubroleFloatingWindow = "AXFloatingWindow";
inline constexpr const char* kSubroleSystemDialog = "AXSystemDialog";
inline constexpr const char* kSubroleCloseButton = "AXCloseButton";

inline constexpr const char* kActionRaise = "AXRaise";
inline constexpr const char* kActionPress = "AXPress";

inline constexpr const char* kWindowMoved = "AXWindowMoved";
inline constexpr const char* kWindowResized = "AXWindowResized";
inline constexpr const char* kWindowMiniaturized = "AXWindowMiniaturized";
inline constexpr const char* kWindowDeminiaturized = "AXWindowDeminiaturized";
inline constexpr const char* kWindowCreated = "AXWindowCreated";
inline constexpr const char* kUIElementDestroyed = "AXUIElementDestroyed";
inline constexpr const char* kFocusedWindowChanged = "AXFocusedWindowChanged";
inline constexpr const char* kMainWindowChanged = "AXMainWindowChanged";
inline constexpr const char* kTitleChanged = "AXTitleChanged";
inline constexpr const char* kApplicationActivated = "AXApplicationActivated";

// Modifier bits of "AXMenuItemCmdModifiers": 0 means Command alone.
inline constexpr int kMenuItemModifierShift = 1 << 0;
inline constexpr int kMenuItemModifierOption = 1 << 1;
inline constexpr int kMenuItemModifierControl = 1 << 2;
inline constexpr int kMenuItemModifierNoCommand = 1 << 3;
}  // namespace ax

// An accessibility element: an opaque reference compared by identity (the same window read twice is
// the same element). The null element (id 0) refers to nothing.
struct AXElement {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const AXElement&) const = default;
};

// A typed attribute value. Arrays of elements are the only arrays attributes hold here.
using AXValue = std::variant<bool, int64_t, double, std::string, Point, Size, Rect, AXElement, std::vector<AXElement>>;

template <typename T>
const T* axValueAs(const std::optional<AXValue>& v) {
    return v ? std::get_if<T>(&*v) : nullptr;
}

// One attribute's answer within a batched read: the error and value a read of that attribute alone
// would have given.
struct AXAttributeResult {
    AXError error = ax::kSuccess;
    std::optional<AXValue> value;
};

class AXObserver {
public:
    virtual ~AXObserver() = default;  // destroying the observer stops its deliveries
    virtual AXError addNotification(AXElement element, const std::string& notification) = 0;
    virtual AXError removeNotification(AXElement element, const std::string& notification) = 0;
};

// Called on the main run loop (common modes) with the element the notification concerns.
using AXObserverCallback = std::function<void(AXElement element, const std::string& notification)>;

class Accessibility {
public:
    virtual ~Accessibility() = default;

    virtual AXElement systemWide() = 0;
    virtual AXElement application(int32_t pid) = 0;

    // `out` empty with kSuccess means the attribute exists but holds no value.
    virtual AXError copyAttributeValue(AXElement element, const std::string& attribute,
                                       std::optional<AXValue>& out) = 0;
    // Several attributes of one element in one round trip: `out` gets one answer per attribute, in the
    // order asked. An error of the call itself (the element is gone, its application does not answer in
    // time, no permission) is returned with `out` empty; an attribute the element lacks is only that
    // attribute's error.
    virtual AXError copyMultipleAttributeValues(AXElement element, std::span<const std::string> attributes,
                                                std::vector<AXAttributeResult>& out) = 0;
    virtual AXError setAttributeValue(AXElement element, const std::string& attribute, const AXValue& value) = 0;
    virtual AXError isAttributeSettable(AXElement element, const std::string& attribute, bool& settable) = 0;
    virtual AXError performAction(AXElement element, const std::string& action) = 0;
    // The deepest element at a point in accessibility (top-left) coordinates; asked of the system-wide
    // element or of an application element.
    virtual AXError copyElementAtPosition(AXElement root, float x, float y, AXElement& out) = 0;
    virtual AXError getPid(AXElement element, int32_t& pid) = 0;
    // 0 restores the default timeout.
    virtual AXError setMessagingTimeout(AXElement element, float seconds) = 0;

    // Packing a point or size into a value can fail on the platform; nothing then.
    virtual std::optional<AXValue> createValue(Point point) = 0;
    virtual std::optional<AXValue> createValue(Size size) = 0;

    // The private element → window-number lookup. Absent on some systems: then windowNumber is never
    // called. A window number of 0 means none.
    virtual bool hasWindowNumberLookup() const = 0;
    virtual AXError windowNumber(AXElement element, uint32_t& number) = 0;

    // A window's position and size written as one change, where the platform has such a write: a window
    // manager that keeps windows on screen then never holds the new position against the old size. Absent
    // on some systems: then setFrame is never called, and "AXPosition" and "AXSize" are written in turn.
    virtual bool hasFrameWrite() const { return false; }
    virtual AXError setFrame(AXElement, const Rect&) { return ax::kNotImplemented; }

    // Whether this process may use accessibility. The program never asks the system to prompt.
    virtual bool isProcessTrusted(bool prompt) = 0;
    // Whether that trust is the user's to grant and take back. Where it is not, every process has it, and
    // there is no permission to ask for.
    virtual bool isTrustGrantedByUser() const { return true; }

    virtual AXError createObserver(int32_t pid, AXObserverCallback callback, std::unique_ptr<AXObserver>& out) = 0;
};

// The answers of one batched read, by the position of the attribute asked for. An attribute whose read
// failed, alone or with the whole call, has no value.
class AXAttributeValues {
public:
    AXAttributeValues() = default;
    AXAttributeValues(Accessibility& ax, AXElement element, std::span<const std::string> attributes) {
        error_ = ax.copyMultipleAttributeValues(element, attributes, results_);
    }

    AXError callError() const { return error_; }
    // The attribute's own error, or the call's when the call failed.
    AXError error(size_t index) const {
        if (error_ != ax::kSuccess) return error_;
        return index < results_.size() ? results_[index].error : ax::kFailure;
    }
    bool succeeded(size_t index) const { return error(index) == ax::kSuccess; }
    // The value of a read that succeeded (which may still be none).
    const std::optional<AXValue>& value(size_t index) const {
        static const std::optional<AXValue> none;
        return succeeded(index) ? results_[index].value : none;
    }
    template <typename T>
    const T* as(size_t index) const {
        return axValueAs<T>(value(index));
    }

private:
    std::vector<AXAttributeResult> results_;
    AXError error_ = ax::kFailure;
};

}  // namespace qv

template <>
struct std::hash<qv::AXElement> {
    size_t operator()(const qv::AXElement& e) const noexcept { return std::hash<uint64_t>{}(e.id); }
};
