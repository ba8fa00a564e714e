#pragma once
// The program on the simulated desktop, shown in the desktop window (`quorvane`, and `--screenshot`).

#include "app/command_line.h"

namespace qv::app {

// Runs until the program quits; exits early with kStartError and what the program needs on standard error
// where no display can be opened, or where another copy of the program runs. With `--screenshot`, saves a
// picture of the desktop window once start-up has settled and quits.
int runOnSimDesktop(int argc, char** argv, const CommandLineOptions& options);

}  // namespace qv::app
