#pragma once

#include "platform/log.h"

namespace qv::x11 {

// The one "input" category the input parts log under.
inline Logger& inputLog() {
    static Logger logger("input");
    return logger;
}

}  // namespace qv::x11
