#pragma once
// Every WM_NORMAL_HINTS value one client writes, each map and unmap of its windows, each client message it
// sends (a window manager's requests, such as _NET_ACTIVE_WINDOW) and each focus it sets, in the order the X
// server takes them, from
// the recording's start to its end (the server's RECORD extension): a value a manager may have read for a
// moment before a later one replaced it is seen as surely as the last, which reading the property can never
// promise.

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::x11test {

class HintsRecording {
public:
    struct Step {
        enum class Kind { hints, map, unmap, message, focus };
        Kind kind = Kind::hints;
        uint32_t window = 0;       // for `message`, the window the message is about; for `focus`, the one focused
        xcb_size_hints_t hints{};  // the value written, for `hints`
        uint32_t messageType = 0;  // the message's type (an atom), for `message`
    };

    // Records what the client holding `client` (any resource of its, such as its connection's first id)
    // sends to `display`, from before the constructor returns. `error` is empty on success.
    HintsRecording(const std::string& display, uint32_t client, std::string& error);
    ~HintsRecording();
    HintsRecording(const HintsRecording&) = delete;
    HintsRecording& operator=(const HintsRecording&) = delete;

    // Ends the recording and gives every step, in the order the server took them: those of every request
    // the client sent before a round trip of its that ended before this call. Empty, with `error` set, where
    // the server's record is not whole.
    std::vector<Step> finish(std::string& error);

private:
    xcb_connection_t* control_ = nullptr;
    xcb_connection_t* data_ = nullptr;  // the recorded data arrives on a connection of its own
    uint32_t context_ = 0;
    unsigned int enable_ = 0;  // the sequence of the request whose replies carry the data
    bool recording_ = false;
};

}  // namespace qv::x11test
