#pragma once
// A script run on the simulated desktop (`--script FILE`, with or without `--headless`).

#include "app/command_line.h"

namespace qv::app {

// Runs the script with a virtual clock and no window; its exit status.
int runHeadless(int argc, char** argv, const CommandLineOptions& options);
// The same script with the program's windows as real widgets (offscreen when there is no display).
int runScriptWithViews(int argc, char** argv, const CommandLineOptions& options);

}  // namespace qv::app
