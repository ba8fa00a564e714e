#pragma once
// The program's windows as a screen reader sees them, through Qt's accessibility interfaces: elements with
// a role, a name, a value, enabled and checked states and a frame, and the acts a screen reader performs
// on them (press, set a value, type, send a key). Scripts find controls by a path of names and read the
// same tree.
//
// Unnamed plain containers (panes, groupings without a name) are not elements of their own: their
// children count as children of the element around them. Hidden elements are left out.

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qv::qt {

// The role's name in dumps ("button", "checkBox", "slider", "textField", "row", "window"…).
const char* accessibleRoleName(QAccessible::Role role);

// The elements shown as the direct children of `element` (see above).
std::vector<QAccessibleInterface*> accessibleChildren(QAccessibleInterface* element);
// Every element below `element`, depth first, in order.
void accessibleDescendants(QAccessibleInterface* element, std::vector<QAccessibleInterface*>& out);
bool isShownElement(QAccessibleInterface* element);
std::string accessibleName(QAccessibleInterface* element);

// An element whose text its layout shows elided: a drawn control answers "true" to this text, a widget
// carries this property.
inline constexpr QAccessible::Text kTruncatedText = QAccessible::UserText;
inline constexpr const char* kTruncatedProperty = "qvTruncated";
bool isTruncated(QAccessibleInterface* element);

// One element and its subtree as a dump entry; `frameOf` turns the element's global rectangle into the
// dump's coordinates.
nlohmann::ordered_json describeElement(QAccessibleInterface* element,
                                       const std::function<nlohmann::ordered_json(const QRect&)>& frameOf);

// The elements a path of names picks out. Its first name matches any of `roots` or their descendants, each
// further name the descendants of what the name before matched. On failure `failed` is the index of the
// first name that matched nothing, or of the last when the path ends on more than one element.
struct PathMatch {
    std::vector<QAccessibleInterface*> elements;
    std::optional<size_t> failed;
};
PathMatch findByPath(const std::vector<QAccessibleInterface*>& roots, const std::vector<std::string>& path);

// The acts. Each returns a message when the element cannot take it.
std::optional<std::string> pressElement(QAccessibleInterface* element);
std::optional<std::string> setElementValue(QAccessibleInterface* element, const nlohmann::json& value);
std::optional<std::string> typeIntoElement(QAccessibleInterface* element, const QString& text);
std::optional<std::string> sendKeyToElement(QAccessibleInterface* element, int qtKey, Qt::KeyboardModifiers modifiers);

// The Qt key of a platform key code; nothing when no Qt key has it.
std::optional<int> qtKeyForKeyCode(uint16_t keyCode);
// Qt keyboard modifiers of event flags.
Qt::KeyboardModifiers modifiersForEventFlags(uint64_t flags);

}  // namespace qv::qt
