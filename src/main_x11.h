#pragma once
// The program on the real X11 desktop (`quorvane --x11`).

#include "app/command_line.h"

namespace qv::app {

// Runs until the program quits; exits early with kStartError and one line on standard error where there is
// no X display, no EWMH window manager (after a line saying it waits for one, and the wait), or only a
// Wayland session.
int runOnX11(int argc, char** argv, const CommandLineOptions& options);

}  // namespace qv::app
