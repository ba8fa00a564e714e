#include "x11/x11_hints_recording.h"

#include <xcb/record.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::x11test {
namespace {

// The categories of the record's replies (the extension's protocol names them; its xcb header does not).
constexpr uint8_t kFromClient = 1;
constexpr uint8_t kStartOfData = 4;
constexpr uint8_t kEndOfData = 5;

uint32_t card32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// The steps among the recorded requests, as the client sent them one after another (a big request's length
// is 0 and the next word holds it). MapWindow and UnmapWindow name their window in their first word,
// ChangeProperty its window, property, type, format and length in items ahead of the items.
std::vector<HintsRecording::Step> stepsIn(const std::vector<uint8_t>& requests, std::string& error) {
    using Kind = HintsRecording::Step::Kind;
    std::vector<HintsRecording::Step> out;
    size_t at = 0;
    while (at + 4 <= requests.size()) {
        uint16_t units = 0;
        std::memcpy(&units, requests.data() + at + 2, sizeof units);
        size_t fields = at + 4;  // the first word after the length
        size_t length = size_t{units} * 4;
        if (units == 0) {
            if (at + 8 > requests.size()) break;
            length = size_t{card32(requests, at + 4)} * 4;
            fields += 4;
        }
        const uint8_t opcode = requests[at];
        if (length < fields + 4 - at || at + length > requests.size()) break;
        HintsRecording::Step step;
        step.window = card32(requests, fields);
        if (opcode == XCB_MAP_WINDOW || opcode == XCB_UNMAP_WINDOW) {
            step.kind = opcode == XCB_MAP_WINDOW ? Kind::map : Kind::unmap;
            out.push_back(step);
        } else if (opcode == XCB_SET_INPUT_FOCUS) {
            step.kind = Kind::focus;
            out.push_back(step);
        } else if (opcode == XCB_SEND_EVENT) {
            // The destination and the event mask, then the event itself: a client message names its window
            // and its type in its second and third words.
            const size_t event = fields + 8;
            if (length < event + 32 - at) break;
            if ((requests[event] & 0x7f) == XCB_CLIENT_MESSAGE) {
                step.kind = Kind::message;
                step.window = card32(requests, event + 4);
                step.messageType = card32(requests, event + 8);
                out.push_back(step);
            }
        } else if (opcode == XCB_CHANGE_PROPERTY) {
            if (length < fields + 20 - at) break;
            const uint8_t format = requests[fields + 12];
            const size_t items = card32(requests, fields + 16);
            if (card32(requests, fields + 4) == XCB_ATOM_WM_NORMAL_HINTS) {
                if (requests[at + 1] != XCB_PROP_MODE_REPLACE || format != 32) {
                    error = "WM_NORMAL_HINTS written other than whole, in 32-bit items";
                    return {};
                }
                step.kind = Kind::hints;
                const size_t available = at + length - (fields + 20);
                std::memcpy(&step.hints, requests.data() + fields + 20,
                            std::min({items * 4, sizeof step.hints, available}));
                out.push_back(step);
            }
        }
        at += length;
    }
    if (at != requests.size()) error = "the record ends inside a request";
    return out;
}

}  // namespace

HintsRecording::HintsRecording(const std::string& display, uint32_t client, std::string& error) {
    control_ = xcb_connect(display.c_str(), nullptr);
    data_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(control_) || xcb_connection_has_error(data_)) {
        error = "cannot connect to " + display;
        return;
    }
    const xcb_query_extension_reply_t* record = xcb_get_extension_data(control_, &xcb_record_id);
    if (!record || !record->present) {
        error = "the server has no RECORD extension";
        return;
    }
    std::free(xcb_record_query_version_reply(control_, xcb_record_query_version(control_, 1, 13), nullptr));
    context_ = xcb_generate_id(control_);
    xcb_record_range_t ranges[4] = {};
    ranges[0].core_requests.first = XCB_MAP_WINDOW;
    ranges[0].core_requests.last = XCB_UNMAP_WINDOW;
    ranges[1].core_requests.first = XCB_CHANGE_PROPERTY;
    ranges[1].core_requests.last = XCB_CHANGE_PROPERTY;
    ranges[2].core_requests.first = XCB_SEND_EVENT;
    ranges[2].core_requests.last = XCB_SEND_EVENT;
    ranges[3].core_requests.first = XCB_SET_INPUT_FOCUS;
    ranges[3].core_requests.last = XCB_SET_INPUT_FOCUS;
    const xcb_record_client_spec_t spec = client;
    if (xcb_generic_error_t* e = xcb_request_check(
            control_, xcb_record_create_context_checked(control_, context_, 0, 1, 4, &spec, ranges))) {
        error = "the server refused the record's context (error " + std::to_string(e->error_code) + ")";
        std::free(e);
        context_ = 0;
        return;
    }
    // The server answers the enabling first with the start of the data, once it records.
    enable_ = xcb_record_enable_context(data_, context_).sequence;
    xcb_record_enable_context_reply_t* start =
        xcb_record_enable_context_reply(data_, xcb_record_enable_context_cookie_t{enable_}, nullptr);
    recording_ = start && start->category == kStartOfData;
    std::free(start);
    if (!recording_) error = "the record did not start";
}

HintsRecording::~HintsRecording() {
    if (recording_) {
        std::string ignored;
        finish(ignored);
    }
    if (context_) std::free(xcb_request_check(control_, xcb_record_free_context_checked(control_, context_)));
    if (control_) xcb_disconnect(control_);
    if (data_) xcb_disconnect(data_);
}

std::vector<HintsRecording::Step> HintsRecording::finish(std::string& error) {
    if (!recording_) {
        error = "nothing was recorded";
        return {};
    }
    recording_ = false;
    // The server sends what it holds of the record, then the end of the data.
    std::free(xcb_request_check(control_, xcb_record_disable_context_checked(control_, context_)));
    std::vector<uint8_t> requests;
    for (;;) {
        xcb_record_enable_context_reply_t* r =
            xcb_record_enable_context_reply(data_, xcb_record_enable_context_cookie_t{enable_}, nullptr);
        if (!r) {
            error = "the record broke off";
            return {};
        }
        const uint8_t category = r->category;
        const bool swapped = r->client_swapped;
        if (category == kFromClient && !swapped) {
            const uint8_t* bytes = xcb_record_enable_context_data(r);
            requests.insert(requests.end(), bytes, bytes + xcb_record_enable_context_data_length(r));
        }
        std::free(r);
        if (swapped) {
            error = "the client's bytes are in the other order";
            return {};
        }
        if (category == kEndOfData) break;
    }
    return stepsIn(requests, error);
}

}  // namespace qv::x11test
