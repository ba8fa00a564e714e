// The program's entry point: reads the options and starts the run they ask for.
//
//   quorvane                          the program on the simulated desktop, shown in the desktop window
//                                     (main_sim.cpp)
//   quorvane --screenshot FILE        the same; saves a PNG of the desktop window after start-up and quits
//   quorvane --menu-open              opens the status item's context menu once start-up has settled (with
//                                     --screenshot, the PNG shows the open menu)
//   quorvane --headless --script FILE runs a script on the simulated desktop with a virtual clock, without
//                                     any window (see the scripting guide; main_script.cpp)
//   quorvane --script FILE            the same script with the program's windows as real widgets (offscreen
//                                     when there is no display), for `shot`, `ui` and `dump ui` steps
//   quorvane --x11                    the program on the X11 desktop it is started on, managing its windows
//                                     (main_x11.cpp)

#include <iostream>

#include "app/command_line.h"
#include "main_script.h"
#include "main_sim.h"
#include "main_x11.h"

int main(int argc, char** argv) {
    const auto options = qv::app::parseCommandLine(argc, argv, std::cerr);
    if (!options) {
        qv::app::printUsage(std::cerr);
        return qv::app::kUsageError;
    }
    if (options->help) {
        qv::app::printUsage(std::cout);
        return 0;
    }
    if (options->headless) return qv::app::runHeadless(argc, argv, *options);
    if (options->script) return qv::app::runScriptWithViews(argc, argv, *options);
    if (options->x11) return qv::app::runOnX11(argc, argv, *options);
    return qv::app::runOnSimDesktop(argc, argv, *options);
}
