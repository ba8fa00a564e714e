#pragma once
// Stored data that cannot be read is kept for the user before anything is written over it. A second,
// different corruption must not overwrite the first copy, so each distinct copy gets its own key.

#include <string>

#include "platform/shared/user_defaults.h"

namespace qv {

// Keeps `data` under `baseKey`, or "<baseKey>.2", ".3", … when an earlier copy holds other bytes; a copy
// already holding the same bytes is reused. Returns the key that holds the data, empty when every key up to
// the limit is taken by other copies.
std::string preserveUnreadableData(UserDefaults& defaults, const std::string& baseKey, const Data& data);

}  // namespace qv
