#pragma once
// The window service's log category and how its lines name an application; for the windows folder only.

#include <optional>
#include <string>

#include "platform/accessibility.h"
#include "platform/log.h"

namespace qv {

// The window service's log category.
inline const Logger& windowLog() {
    static const Logger logger("window");
    return logger;
}

// The bundle identifier as the log lines show it.
inline const char* bundleText(const std::optional<std::string>& bundleID) {
    return bundleID ? bundleID->c_str() : "<unknown>";
}

}  // namespace qv
