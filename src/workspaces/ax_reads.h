#pragma once
// The few accessibility reads the workspaces make of other applications' windows. A read that fails or
// yields a value of another kind gives nothing.

#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"

namespace qv::workspaces::ax_reads {

// The application's "AXWindows", empty when unreadable.
std::vector<AXElement> appWindows(Accessibility& ax, int32_t pid);
// A text attribute that is present and not empty.
std::optional<std::string> nonEmptyText(Accessibility& ax, AXElement element, const char* attribute);
// "AXPosition" and "AXSize" together.
std::optional<Rect> frame(Accessibility& ax, AXElement window);
// The same on the answers of one batched read, by the positions of the attributes in it; and whether the
// subrole is the standard window's, and "AXMinimized" reads true (anything else counts as not minimized).
std::optional<std::string> nonEmptyText(const AXAttributeValues& read, size_t at);
bool isStandardWindow(const AXAttributeValues& read, size_t subroleAt);
bool isMinimized(const AXAttributeValues& read, size_t minimizedAt);
std::optional<Rect> frame(const AXAttributeValues& read, size_t positionAt, size_t sizeAt);
// Some rectangle of `bounds` within `tolerance` of the frame on x, y, width and height.
bool matchesSomeBounds(const Rect& frame, const std::vector<Rect>& bounds, double tolerance = 2.0);

}  // namespace qv::workspaces::ax_reads
