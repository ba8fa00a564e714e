// The one hit test of the views that list their controls: what a press, a hover and a tooltip reach.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/node_hit_test.h"

namespace qv::test {
namespace {

AccessibleNode node(const std::string& key, Rect frame, bool acts, bool enabled = true) {
    AccessibleNode n;
    n.key = key;
    n.frame = frame;
    n.enabled = enabled;
    if (acts) n.press = [] {};
    return n;
}

std::string keyOf(const AccessibleNode* n) { return n ? n->key : std::string("(none)"); }

TEST(NodeHitTest, APressGoesToTheFrontMostEnabledControlThatActs) {
    // Listed back to front: a zone across the page, a button on it, a text and a disabled chip on the button.
    const std::vector<AccessibleNode> nodes{
        node("zone", Rect(0, 0, 200, 100), true),
        node("button", Rect(10, 10, 80, 30), true),
        node("text", Rect(20, 15, 40, 10), false),
        node("chip", Rect(60, 15, 20, 10), true, false),
    };
    struct Case {
        Point at;
        const char* pressed;
        const char* front;
    };
    for (const Case& c : {
             Case{{150, 50}, "zone", "zone"},
             Case{{15, 35}, "button", "button"},
             Case{{25, 18}, "button", "text"},  // a text lets the press through
             Case{{65, 18}, "button", "chip"},  // so does a disabled control
             Case{{90, 40}, "zone", "zone"},    // the frame is half-open: its far edges are outside
             Case{{250, 50}, "(none)", "(none)"},
         }) {
        EXPECT_EQ(keyOf(pressableNodeAt(nodes, c.at)), c.pressed) << c.at.x << "," << c.at.y;
        EXPECT_EQ(keyOf(frontNodeAt(nodes, c.at)), c.front) << c.at.x << "," << c.at.y;
    }
}

TEST(NodeHitTest, ARoundControlTakesThePointerInsideItsEllipseOnly) {
    AccessibleNode knob = node("knob", Rect(0, 0, 20, 10), true);
    knob.pointerArea = AccessibleNode::PointerArea::inscribedEllipse;
    const std::vector<AccessibleNode> nodes{node("track", Rect(0, 0, 100, 10), true), knob};
    EXPECT_EQ(keyOf(pressableNodeAt(nodes, {10, 5})), "knob");
    EXPECT_EQ(keyOf(pressableNodeAt(nodes, {1, 1})), "track") << "the corner lies outside the ellipse";
}

}  // namespace
}  // namespace qv::test
