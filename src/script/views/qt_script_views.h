#pragma once
// Scripts with the program's windows: the desktop window over the script's simulated desktop, the
// program's panels as its Qt panels, and the `shot`, `ui` and `dump ui` steps on them. Without a display
// the window renders offscreen; it is never painted by the wall clock, only rendered when a step asks.

#include <memory>

#include "script/script_runner.h"
#include "script/script_views.h"

namespace qv::app {

// Needs a QApplication. The desktop is drawn at one point per pixel.
std::unique_ptr<ScriptViews> makeQtScriptViews(ScriptWorld& world);

}  // namespace qv::app
