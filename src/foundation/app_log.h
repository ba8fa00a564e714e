#pragma once
// The program's loggers: one subsystem for the whole program (the bundle identifier, or the fixed
// fallback when the bundle has none) and one logger per area, usable from every layer above the platform.

#include <optional>
#include <string>

#include "platform/shared/bundle.h"
#include "platform/log.h"
#include "platform/environment.h"
#include "platform/services.h"

namespace qv {

class AppLog {
public:
    static constexpr const char* kFallbackSubsystem = "Dalun.Quorvane";

    // The subsystem a bundle stands for: its identifier, or the fallback when there is none (a bare
    // executable) or it is empty.
    static std::string subsystemFor(const Bundle* bundle) {
        if (bundle) {
            if (std::optional<std::string> id = bundle->identifier(); id && !id->empty()) return *id;
        }
        return kFallbackSubsystem;
    }

    // Computed once, from the installed main bundle, on the first use of any logger; it is also stamped on
    // every record the process writes.
    static const std::string& subsystem() {
        static const std::string value = [] {
            std::string s = subsystemFor(platform().bundle);
            Log::setSubsystem(s);
            return s;
        }();
        return value;
    }

    // A logger of the program's subsystem with the given category.
    static Logger make(std::string category) {
        (void)subsystem();
        return Logger(std::move(category));
    }

    static const Logger& app() {
        static const Logger logger = make("app");
        return logger;
    }
    static const Logger& input() {
        static const Logger logger = make("input");
        return logger;
    }
    static const Logger& settings() {
        static const Logger logger = make("settings");
        return logger;
    }
    static const Logger& window() {
        static const Logger logger = make("window");
        return logger;
    }
};

}  // namespace qv
