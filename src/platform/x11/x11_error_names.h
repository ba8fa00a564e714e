#pragma once
// What a failed request is called in the log: X's own names for the core requests and errors, and for those
// of the extensions the backend speaks (RANDR, XInputExtension, MIT-SHM, XFIXES, SHAPE) the extension's name
// with the request's or error's. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::x11 {

class X11ErrorNames {
public:
    // Asks for the extensions' numbers without waiting for them: the opening's first wait brings them.
    static void prefetch(xcb_connection_t* c);
    // Takes the numbers the server gave the extensions (xcb keeps the answers: no request when prefetched).
    void learn(xcb_connection_t* c);

    // "BadWindow on ConfigureWindow (0x1a00003)", "RANDR:BadOutput on RANDR:GetOutputInfo (0x2a)": the
    // error, the request, and the value the server refused; a number stands for what has no name here.
    std::string describe(const xcb_generic_error_t& error) const;
    // The request of a major and minor opcode: "GetGeometry", "RANDR:GetMonitors", "SHAPE:7".
    std::string requestName(uint8_t major, uint16_t minor) const;
    // The error of a code: "BadWindow", "RANDR:BadOutput", "error 170".
    std::string errorName(uint8_t code) const;

    // Whether an error is routine: a window gone before a request about it arrived (BadWindow, BadDrawable),
    // as happens whenever another client closes one. Anything else the server refuses is a fault of a
    // request, the program's or the server's.
    static bool isRoutine(const xcb_generic_error_t& error);
    // Tells an error of connection `c` in the log by its names, naming the connection: routine ones at debug
    // level, the rest at error level, where a user sees them. Learns the extensions' numbers of `c` first
    // where it never did: a wait, on an error's way only.
    void tell(xcb_connection_t* c, const xcb_generic_error_t& error, const char* connection);

    // A request's or error's number within its extension, and its name.
    struct Named {
        uint16_t code;
        const char* name;
    };

private:
    struct Extension {
        const char* name;
        uint8_t major = 0;
        uint8_t firstError = 0;
        const std::vector<Named>* requests;
        const std::vector<Named>* errors;
    };
    std::vector<Extension> extensions_;
    bool learned_ = false;
};

}  // namespace qv::x11
