#pragma once
// Where a press lands among the controls a view lists for accessibility: the one hit test of every view
// that draws itself and lists its controls, so that a click goes where a screen reader's press goes.

#include <vector>

#include "platform/panels.h"

namespace qv {

// Whether the pointer at `p` meets the node: inside its frame (half-open, as `Rect::contains`), within the
// area its `pointerArea` gives.
bool nodeTakesPointer(const AccessibleNode& node, Point p);

// The front-most node under `p` (nodes listed containers first, so a later one lies in front) that is
// enabled and acts (a `press` or a `pressAt`); none when the press falls on nothing that acts.
const AccessibleNode* pressableNodeAt(const std::vector<AccessibleNode>& nodes, Point p);

// The front-most node under `p`, whether it acts or not (what the pointer hovers); none outside them all.
const AccessibleNode* frontNodeAt(const std::vector<AccessibleNode>& nodes, Point p);

}  // namespace qv
