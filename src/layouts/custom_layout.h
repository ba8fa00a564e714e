#pragma once
// A layout the user drew in the editor: its slots are unit rectangles of a visible frame (origin top-left,
// y downwards), like the built-in ones. Stored as JSON by the custom-layout store and carried whole by
// the settings backup, which writes its dates in its own form.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/geometry.h"
#include "platform/shared/user_defaults.h"
#include "foundation/key_combo.h"
#include "foundation/uuid.h"

namespace qv {

struct CustomLayout {
    Uuid id;
    std::string name;
    std::vector<Rect> slots;
    bool isFavorite = false;
    std::optional<KeyCombo> hotkey;
    Date createdAt;
    Date updatedAt;

    // All seven fields equal; dates exactly.
    friend bool operator==(const CustomLayout&, const CustomLayout&) = default;

    // The slot indices in clockwise order around the slots' mean centre, starting at the left; the identity
    // for fewer than three slots.
    std::vector<int> slotOrder() const;
};

// The narrowest a stored slot may be, as a fraction of the visible frame.
inline constexpr double kMinimumStoredSlotExtent = 0.01;

// A slot read back from storage, made fit to place a window: held inside the unit square and at least
// kMinimumStoredSlotExtent on each side; none when one of its numbers is not finite. The editor only ever
// draws slots like that; anything else was written by hand or by a broken writer.
std::optional<Rect> usableStoredSlot(const Rect& slot);

// How a record's two dates are written and read: the store uses seconds since 2001-01-01; the backup
// passes its own form. A reader throws `DecodingError` for a date it cannot read.
using DateEncoder = std::function<nlohmann::json(const Date&)>;
using DateDecoder = std::function<Date(const nlohmann::json&)>;
nlohmann::json referenceDateToJson(const Date& date);
Date referenceDateFromJson(const nlohmann::json& value);

// {"id", "name", "slots": [[[x, y], [w, h]], …], "isFavorite", "hotkey"?, "createdAt", "updatedAt"}. The
// writer leaves "hotkey" out when there is none and throws `EncodingError` for a number that is not finite;
// the reader requires every key but "hotkey" (absent or null: none), ignores unknown keys, passes each
// slot through usableStoredSlot (dropping the unusable ones, with a log line) and throws `DecodingError`.
// Without a coder, the dates are the store's.
nlohmann::json customLayoutToJson(const CustomLayout& layout, const DateEncoder& encodeDate);
nlohmann::json customLayoutToJson(const CustomLayout& layout);
CustomLayout customLayoutFromJson(const nlohmann::json& value, const DateDecoder& decodeDate);
CustomLayout customLayoutFromJson(const nlohmann::json& value);

}  // namespace qv
