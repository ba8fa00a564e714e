/*
 * Converts a favorite layout reference to and from a JSON object of two strings, "kind" and
 * "value". The kind decides how the value is read: as a layout's raw name, as a UUID, or as a mere
 * placeholder for the automatic kind. An unknown kind, layout or UUID throws a `DecodingError`.
 */
#include "foundation/favorite_layout_ref.h"

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"

namespace qv {

const char* rawValue(FavoriteLayoutRef::Kind kind) {
    switch (kind) {
        case FavoriteLayoutRef::Kind::builtin: return "builtin";
        case FavoriteLayoutRef::Kind::custom: return "custom";
        case FavoriteLayoutRef::Kind::automatic: return "auto";
    }
    return "auto";
}

std::optional<FavoriteLayoutRef::Kind> favoriteKindFromRaw(std::string_view raw) {
    // Comparing with `rawValue` keeps both directions in step, but a new kind must also be added
    // to this list or its text will not decode.
    for (auto k :
         {FavoriteLayoutRef::Kind::builtin, FavoriteLayoutRef::Kind::custom, FavoriteLayoutRef::Kind::automatic})
        if (raw == rawValue(k)) return k;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const FavoriteLayoutRef& ref) {
    switch (ref.kind) {
        case FavoriteLayoutRef::Kind::builtin: j = {{"kind", "builtin"}, {"value", rawValue(ref.layout)}}; break;
        case FavoriteLayoutRef::Kind::custom: j = {{"kind", "custom"}, {"value", ref.id.uuidString()}}; break;
        case FavoriteLayoutRef::Kind::automatic: j = {{"kind", "auto"}, {"value", "auto"}}; break;
    }
}

// `ref` is assigned only once kind and value have been read, so a throw leaves it unchanged.
void from_json(const nlohmann::json& j, FavoriteLayoutRef& ref) {
    const std::string kindText = json_coding::asString(json_coding::member(j, "kind"), "kind");
    const auto kind = favoriteKindFromRaw(kindText);
    if (!kind) throw DecodingError("Cannot initialize Kind from invalid String value " + kindText);
    // "value" is required for every kind, the automatic one included.
    const std::string value = json_coding::asString(json_coding::member(j, "value"), "value");
    switch (*kind) {
        case FavoriteLayoutRef::Kind::builtin: {
            auto layout = windowLayoutFromRaw(value);
            if (!layout) throw DecodingError("Unknown WindowLayout rawValue: " + value);
            ref = FavoriteLayoutRef::builtin(*layout);
            return;
        }
        case FavoriteLayoutRef::Kind::custom: {
            auto id = Uuid::parse(value);
            if (!id) throw DecodingError("Invalid UUID string: " + value);
            ref = FavoriteLayoutRef::custom(*id);
            return;
        }
        // The text of the value is not compared: kind "auto" with value "x" also gives the
        // automatic layout.
        case FavoriteLayoutRef::Kind::automatic: ref = FavoriteLayoutRef::automatic(); return;
    }
}

}  // namespace qv
