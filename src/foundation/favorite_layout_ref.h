#pragma once
// A favourite of the layout picker and the status menu: a built-in layout, a custom layout by identifier,
// or the automatic layout. Stored as {"kind": "builtin" | "custom" | "auto", "value": string}.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "foundation/window_layout.h"
#include "foundation/uuid.h"

namespace qv {

struct FavoriteLayoutRef {
    // `automatic` is the case whose stored kind is "auto".
    enum class Kind { builtin, custom, automatic };

    Kind kind = Kind::automatic;
    WindowLayout layout = WindowLayout::twoHorizontal;  // meaningful for `builtin` only
    Uuid id;                                            // meaningful for `custom` only

    static FavoriteLayoutRef builtin(WindowLayout l) { return {Kind::builtin, l, Uuid()}; }
    static FavoriteLayoutRef custom(const Uuid& i) { return {Kind::custom, WindowLayout::twoHorizontal, i}; }
    static FavoriteLayoutRef automatic() { return {}; }

    // The same case with equal payloads.
    friend bool operator==(const FavoriteLayoutRef& a, const FavoriteLayoutRef& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::builtin) return a.layout == b.layout;
        if (a.kind == Kind::custom) return a.id == b.id;
        return true;
    }
};

const char* rawValue(FavoriteLayoutRef::Kind kind);
std::optional<FavoriteLayoutRef::Kind> favoriteKindFromRaw(std::string_view raw);

// Decoding throws `DecodingError`: for an unknown layout "Unknown WindowLayout rawValue: <value>", for a
// malformed identifier "Invalid UUID string: <value>".
void to_json(nlohmann::json& j, const FavoriteLayoutRef& ref);
void from_json(const nlohmann::json& j, FavoriteLayoutRef& ref);

}  // namespace qv

template <>
struct std::hash<qv::FavoriteLayoutRef> {
    size_t operator()(const qv::FavoriteLayoutRef& r) const noexcept {
        size_t h = static_cast<size_t>(r.kind) * 0x9E3779B97F4A7C15ull;
        if (r.kind == qv::FavoriteLayoutRef::Kind::builtin) h ^= static_cast<size_t>(r.layout) + 1;
        if (r.kind == qv::FavoriteLayoutRef::Kind::custom) h ^= std::hash<qv::Uuid>()(r.id);
        return h;
    }
};
