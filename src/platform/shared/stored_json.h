#pragma once
// How every store writes a JSON document out (the settings file, the stores' data values, crash reports,
// backups).

#include <string>

#include <nlohmann/json.hpp>

namespace qv {

// The text of a stored document: compact (or indented by `indent`), keys as the document holds them. A
// string that is not UTF-8 is written with U+FFFD in place of what cannot be decoded instead of failing
// the whole document: text from outside is decoded where it enters, and this is the last guard, so that one
// string never makes a store unsavable.
inline std::string storedText(const nlohmann::json& document, int indent = -1) {
    return document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv
