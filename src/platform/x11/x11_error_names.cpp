// The names of failed requests and their errors, for the log.

#include "platform/x11/x11_error_names.h"

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb_event.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdio>

#include "platform/log.h"

namespace qv::x11 {

namespace {

// The requests the backend sends of each extension, by the names the protocol gives them.
const std::vector<X11ErrorNames::Named> kRandrRequests = {
    {XCB_RANDR_QUERY_VERSION, "QueryVersion"},
    {XCB_RANDR_SELECT_INPUT, "SelectInput"},
    {XCB_RANDR_GET_OUTPUT_INFO, "GetOutputInfo"},
    {XCB_RANDR_GET_CRTC_INFO, "GetCrtcInfo"},
    {XCB_RANDR_GET_SCREEN_RESOURCES_CURRENT, "GetScreenResourcesCurrent"},
    {XCB_RANDR_GET_OUTPUT_PRIMARY, "GetOutputPrimary"},
    {XCB_RANDR_GET_MONITORS, "GetMonitors"},
};
// Error numbers here are offsets from the extension's first error, which the server assigns, and
// not the codes that arrive in an error. errorName does the subtraction.
const std::vector<X11ErrorNames::Named> kRandrErrors = {
    {XCB_RANDR_BAD_OUTPUT, "BadOutput"},
    {XCB_RANDR_BAD_CRTC, "BadCrtc"},
    {XCB_RANDR_BAD_MODE, "BadMode"},
    {XCB_RANDR_BAD_PROVIDER, "BadProvider"},
};
// Request tables hold minor opcodes. One missing here is still logged, as its number, so a newly
// sent request needs an entry to be named.
const std::vector<X11ErrorNames::Named> kInputRequests = {
    {XCB_INPUT_XI_QUERY_VERSION, "XIQueryVersion"},
    {XCB_INPUT_XI_SELECT_EVENTS, "XISelectEvents"},
};
const std::vector<X11ErrorNames::Named> kInputErrors = {
    {XCB_INPUT_DEVICE, "Device"},          {XCB_INPUT_EVENT, "Event"}, {XCB_INPUT_MODE, "Mode"},
    {XCB_INPUT_DEVICE_BUSY, "DeviceBusy"}, {XCB_INPUT_CLASS, "Class"},
};
const std::vector<X11ErrorNames::Named> kShmRequests = {
    {XCB_SHM_QUERY_VERSION, "QueryVersion"},
    {XCB_SHM_DETACH, "Detach"},
    {XCB_SHM_PUT_IMAGE, "PutImage"},
    {XCB_SHM_ATTACH_FD, "AttachFd"},
};
const std::vector<X11ErrorNames::Named> kShmErrors = {{XCB_SHM_BAD_SEG, "BadSeg"}};
const std::vector<X11ErrorNames::Named> kXfixesRequests = {
    {XCB_XFIXES_QUERY_VERSION, "QueryVersion"},
    {XCB_XFIXES_SELECT_SELECTION_INPUT, "SelectSelectionInput"},
};
const std::vector<X11ErrorNames::Named> kXfixesErrors = {{XCB_XFIXES_BAD_REGION, "BadRegion"}};
const std::vector<X11ErrorNames::Named> kShapeRequests = {
    {XCB_SHAPE_RECTANGLES, "Rectangles"},
    {XCB_SHAPE_GET_RECTANGLES, "GetRectangles"},
};
// SHAPE defines no errors; an empty table lets errorName search every extension without a null
// check.
const std::vector<X11ErrorNames::Named> kNoErrors;

// Ties xcb's handle of an extension to its name tables. Extension entries keep these table
// pointers, so the tables must outlive every X11ErrorNames, as they do at namespace scope.
struct Known {
    xcb_extension_t* id;
    const std::vector<X11ErrorNames::Named>* requests;
    const std::vector<X11ErrorNames::Named>* errors;
};
const Known kExtensions[] = {
    {&xcb_randr_id, &kRandrRequests, &kRandrErrors}, {&xcb_input_id, &kInputRequests, &kInputErrors},
    {&xcb_shm_id, &kShmRequests, &kShmErrors},       {&xcb_xfixes_id, &kXfixesRequests, &kXfixesErrors},
    {&xcb_shape_id, &kShapeRequests, &kNoErrors},
};

// Null means the code has no entry: requestName then prints the number, while errorName goes on to
// the next extension.
const char* find(const std::vector<X11ErrorNames::Named>& names, uint16_t code) {
    for (const X11ErrorNames::Named& n : names)
        if (n.code == code) return n.name;
    return nullptr;
}

}  // namespace

void X11ErrorNames::prefetch(xcb_connection_t* c) {
    for (const Known& k : kExtensions) xcb_prefetch_extension_data(c, k.id);
}

void X11ErrorNames::learn(xcb_connection_t* c) {
    // Set even if no extension turns out to be present, so that tell does not ask again at each
    // error.
    learned_ = true;
    // Learning again replaces the entries instead of adding duplicates.
    extensions_.clear();
    for (const Known& k : kExtensions) {
        // Waits for the answer if it has not arrived yet. The reply belongs to xcb's cache and
        // must not be freed here.
        const xcb_query_extension_reply_t* r = xcb_get_extension_data(c, k.id);
        // An extension the server lacks has no numbers to match; its codes could not arrive from
        // this server.
        if (!r || !r->present) continue;
        extensions_.push_back({k.id->name, r->major_opcode, r->first_error, k.requests, k.errors});
    }
}

// A major opcode belongs to one extension, so the first match settles it and only the minor can
// lack a name.
std::string X11ErrorNames::requestName(uint8_t major, uint16_t minor) const {
    for (const Extension& e : extensions_) {
        if (e.major != major) continue;
        const char* name = find(*e.requests, minor);
        return std::string(e.name) + ':' + (name ? std::string(name) : std::to_string(minor));
    }
    // Every core request has a name; a major opcode above them is an extension the backend never asked about.
    if (const char* name = major < 128 ? xcb_event_get_request_label(major) : nullptr) return name;
    return "request " + std::to_string(major) + ':' + std::to_string(minor);
}

// The server tells where an extension's errors begin but not where they end, so a code counts as
// an extension's only if its offset is in the table; otherwise the search goes on. With RANDR's
// first error at 147, code 149 gives offset 2, "RANDR:BadMode".
std::string X11ErrorNames::errorName(uint8_t code) const {
    for (const Extension& e : extensions_) {
        // A first error of 0 means the extension has none; counting from it would let core codes
        // match table offsets. The second test keeps the subtraction from going negative.
        if (!e.firstError || code < e.firstError) continue;
        if (const char* name = find(*e.errors, static_cast<uint16_t>(code - e.firstError)))
            return std::string(e.name) + ':' + name;
    }
    // Core errors lie below 128, extension errors from there up.
    if (const char* name = code < 128 ? xcb_event_get_error_label(code) : nullptr) return name;
    return "error " + std::to_string(code);
}

// Compares core codes, which are fixed by the protocol, so it works before learn has run.
bool X11ErrorNames::isRoutine(const xcb_generic_error_t& error) {
    return error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE;
}

void X11ErrorNames::tell(xcb_connection_t* c, const xcb_generic_error_t& error, const char* connection) {
    // The flag is the object's, not the connection's: a server gives all its clients the same
    // extension numbers, so those learned once serve its other connections too.
    if (!learned_) learn(c);
    static const Logger log("x11");
    if (isRoutine(error)) log.debug("X error on %s: %s", connection, describe(error).c_str());
    else log.error("X error on %s: %s", connection, describe(error).c_str());
}

// Needs learn to have run for extension names; before that, their requests and errors come out as
// plain numbers.
std::string X11ErrorNames::describe(const xcb_generic_error_t& error) const {
    // The value is 32 bits: "0x", at most eight digits and the terminator take 11 of the 16 bytes.
    char value[16];
    std::snprintf(value, sizeof value, "0x%x", error.resource_id);
    return errorName(error.error_code) + " on " + requestName(error.major_code, error.minor_code) + " (" + value + ")";
}

}  // namespace qv::x11
