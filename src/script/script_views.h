#pragma once
// The program's own windows during a script run on the Qt host: what the `shot`, `ui` and `dump ui` steps
// act on. A headless run has none, and those steps stop it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "script/script_model.h"
#include "platform/environment.h"

namespace qv::app {

struct ScriptWorld;
class ProgramHost;

class ScriptViews {
public:
    virtual ~ScriptViews() = default;
    // Puts the host's own services (its panels) in place before the program is made from them.
    virtual void install(PlatformServices& services) = 0;
    // The program has started: views that paint its managers' state attach to them.
    virtual void attach(ProgramHost& program) { (void)program; }
    // The program is about to go: nothing of the views may reach it from here on.
    virtual void detach() {}
    // Saves a PNG of the whole desktop as it looks now; a message when it cannot be written.
    virtual std::optional<std::string> shot(const std::string& file) = 0;
    // Acts on the control the path names; a message naming the first path element that matched no
    // control or more than one, or why the act does not apply to it.
    virtual std::optional<std::string> ui(const step::Ui& ui) = 0;
    // The accessibility tree of every shown program window: {"ui": [...]}.
    virtual nlohmann::ordered_json dumpUi() = 0;
};

using ViewsFactory = std::function<std::unique_ptr<ScriptViews>(ScriptWorld& world)>;

inline constexpr const char* kNeedsViewsMessage = "needs the program's windows: run without --headless";

}  // namespace qv::app
