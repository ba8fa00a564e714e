#pragma once
// The panel's controls as a screen reader walks them. The panel lists a control's parts under the control
// (a section's body under its row, a shortcut row's chip under the row), which is what the pointer and the
// focus ring follow; a screen reader that finds a control inside a control reads the outer one's states
// before every inner one and treats a push button as a leaf in its review, so the inner ones are never
// reached. Here each control that holds other controls stands in a group of its name, beside them, as a
// toolkit's expander lays its header and content out; the menus a control opens stay its own. The group is
// a layout-only container ("filler") to a reader, which does not say its name again before the control's.

#include <cstddef>
#include <vector>

#include "platform/panels.h"

namespace qv::panel {

// Whether the role is that of a control (something that acts or holds a value), as opposed to a container,
// a text or an image. A menu and its items are what a control opens, not controls beside it.
bool isReaderControl(const AccessibleNode& node);

// The nodes with every control that holds controls moved into a group (role "filler") of its own name (and
// identity, with a suffix), its content beside it in that group. `expanders` are the indices of controls that stand in
// such a group whether or not they hold anything now (a section's row, closed or open), so that a reader
// that has the focus on one keeps the same object as it opens. Parents stay listed before their children.
std::vector<AccessibleNode> readerTree(std::vector<AccessibleNode> nodes, const std::vector<size_t>& expanders = {});

}  // namespace qv::panel
