#pragma once
// Which layout is meant: a built-in layout, a custom layout by identifier (which need not exist any more),
// or the automatic layout. What the picker offers, the favourites show and layout application receives.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/window_layout.h"
#include "platform/geometry.h"
#include "foundation/favorite_layout_ref.h"
#include "foundation/uuid.h"

namespace qv {

class CustomLayoutStore;

struct LayoutReference {
    // `automatic` is the automatic layout.
    enum class Kind { builtin, custom, automatic };

    Kind kind = Kind::automatic;
    WindowLayout layout = WindowLayout::twoHorizontal;  // meaningful for `builtin` only
    Uuid id;                                            // meaningful for `custom` only

    static LayoutReference builtin(WindowLayout l) { return {Kind::builtin, l, Uuid()}; }
    static LayoutReference custom(const Uuid& i) { return {Kind::custom, WindowLayout::twoHorizontal, i}; }
    static LayoutReference automatic() { return {}; }

    friend bool operator==(const LayoutReference& a, const LayoutReference& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::builtin) return a.layout == b.layout;
        if (a.kind == Kind::custom) return a.id == b.id;
        return true;
    }

    // The full name: a built-in layout's action title, a custom layout's name (the "Custom Layout" text when
    // it is gone), or "Auto"; all localized.
    std::string displayName(const CustomLayoutStore& store) const;
    // The name without the "Layout:" prefix of built-in names.
    std::string shortDisplayName(const CustomLayoutStore& store) const;
    std::string shortDisplayName() const;
    // The slots in slot order; nothing for the automatic layout and for a custom layout that is gone.
    std::optional<std::vector<Rect>> slots(const CustomLayoutStore& store) const;
    std::optional<std::vector<Rect>> slots() const;
    // The order in which a repeated application rotates windows through the slots; nothing exactly when
    // `slots` is nothing.
    std::optional<std::vector<int>> slotOrder(const CustomLayoutStore& store) const;
};

// A built-in layout's name without its prefix: the text after the first colon (":" or the full-width "："),
// without spaces and tabs at either end; the whole name when there is no colon or nothing follows it.
std::string shortenedLayoutName(const std::string& name);

// The rotation order of a built-in layout: clockwise from the top-left slot.
std::vector<int> builtinSlotOrder(WindowLayout layout);

// The favourites store the same three cases.
LayoutReference toLayoutReference(const FavoriteLayoutRef& favorite);
FavoriteLayoutRef toFavoriteLayoutRef(const LayoutReference& reference);

}  // namespace qv

template <>
struct std::hash<qv::LayoutReference> {
    size_t operator()(const qv::LayoutReference& r) const noexcept {
        size_t h = static_cast<size_t>(r.kind) * 0x9E3779B97F4A7C15ull;
        if (r.kind == qv::LayoutReference::Kind::builtin) h ^= std::hash<std::string>()(qv::rawValue(r.layout));
        if (r.kind == qv::LayoutReference::Kind::custom) h ^= std::hash<qv::Uuid>()(r.id);
        return h;
    }
};
