#include "panel/reader_tree.h"

#include <algorithm>

namespace qv::panel {

namespace {

bool isReaderMenuNode(const AccessibleNode& n) { return n.role == "menu" || n.role == "menuItem"; }
bool hasFrame(const Rect& r) { return r.width() > 0 || r.height() > 0; }

}  // namespace

bool isReaderControl(const AccessibleNode& n) {
    static const char* const kControls[] = {"button",      "switch",    "checkBox", "slider",
                                            "popUpButton", "textField", "tab"};
    return std::any_of(std::begin(kControls), std::end(kControls), [&n](const char* role) { return n.role == role; });
}

std::vector<AccessibleNode> readerTree(std::vector<AccessibleNode> nodes, const std::vector<size_t>& expanders) {
    const size_t count = nodes.size();
    std::vector<bool> wrap(count, false);
    for (size_t i : expanders)
        if (i < count && isReaderControl(nodes[i])) wrap[i] = true;
    for (size_t i = 0; i < count; ++i) {
        const int p = nodes[i].parent;
        if (p < 0 || static_cast<size_t>(p) >= i || isReaderMenuNode(nodes[i])) continue;
        if (isReaderControl(nodes[static_cast<size_t>(p)])) wrap[static_cast<size_t>(p)] = true;
    }
    std::vector<int> placed(count, -1), group(count, -1);
    std::vector<AccessibleNode> out;
    std::vector<bool> made;  // by index into out: a group made here
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        AccessibleNode node = std::move(nodes[i]);
        const int p = node.parent;
        if (p >= 0 && static_cast<size_t>(p) < i) {
            const auto up = static_cast<size_t>(p);
            node.parent = wrap[up] && !isReaderMenuNode(node) ? group[up] : placed[up];
        } else {
            node.parent = -1;
        }
        if (wrap[i]) {
            // Named as the control for a script's path and a reader's review, as a layout-only container
            // (a filler) that a reader passes over as the focus comes in, so the name is not said twice
            // ("Gaps panel. Gaps switch").
            AccessibleNode g;
            g.role = "filler";
            g.name = node.name;
            if (!node.key.empty()) g.key = node.key + "/group";
            g.frame = node.frame;
            g.parent = node.parent;
            group[i] = static_cast<int>(out.size());
            out.push_back(std::move(g));
            made.push_back(true);
            node.parent = group[i];
        }
        placed[i] = static_cast<int>(out.size());
        out.push_back(std::move(node));
        made.push_back(false);
    }
    // A group spans its header and everything beside it that shows.
    for (size_t i = 0; i < out.size(); ++i) {
        if (!hasFrame(out[i].frame)) continue;
        for (int up = out[i].parent; up >= 0; up = out[static_cast<size_t>(up)].parent) {
            if (!made[static_cast<size_t>(up)]) continue;
            AccessibleNode& holder = out[static_cast<size_t>(up)];
            holder.frame = hasFrame(holder.frame) ? holder.frame.unionWith(out[i].frame) : out[i].frame;
        }
    }
    return out;
}

}  // namespace qv::panel
