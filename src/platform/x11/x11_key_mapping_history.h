#pragma once
// The keyboard's mapping as it stood at each key press (own_window_system.h), told on a connection of its own:
// the presses as XInput 2 raw events and the mapping's changes as the server's notices, in the order the
// server made them. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/own_window_system.h"

namespace qv::x11 {

class X11KeyMappingHistory final : public KeyMappingHistory {
public:
    enum class Reading {
        onItsOwnThread,  // the connection is read as soon as the server writes to it
        whenAsked,       // only in the calls below: for a caller that orders the reads itself
    };
    // None without a connection to the display or without XInput 2.
    static std::unique_ptr<X11KeyMappingHistory> open(const char* display, Reading reading = Reading::onItsOwnThread);
    ~X11KeyMappingHistory() override;
    X11KeyMappingHistory(const X11KeyMappingHistory&) = delete;
    X11KeyMappingHistory& operator=(const X11KeyMappingHistory&) = delete;

    void follow(bool on) override;
    std::optional<std::string> textAsPressed(uint32_t keycode, uint32_t time, bool shift) override;
    // Takes what the server has told: each press with the key's mapping as it was known then, and each
    // change with the changed keys' mapping asked at once. Read `whenAsked`, everything the server did
    // before the call is among it; on its own thread, what has come so far.
    void readHeard();

private:
    X11KeyMappingHistory() = default;
    // The reading thread's loop, until the history is destroyed.
    void readWhileOpen();
    void readHeardLocked();
    // A key's first two symbols (unshifted, shifted).
    using Symbols = std::array<xcb_keysym_t, 2>;
    struct Press {
        uint32_t time = 0;
        uint8_t keycode = 0;
        // Its mapping changed since the key's press before.
        bool changed = false;
        // Its symbols as they stood; none when they can no longer be known.
        std::optional<Symbols> symbols;
    };
    // What the server has sent so far, taken in order; `roundTrip`: everything it did before now is among it.
    void readAll(bool roundTrip);
    void take(const xcb_generic_event_t* event);
    void mappingChanged(uint8_t first, uint8_t count, uint32_t sequence);
    void pressed(uint8_t keycode, uint32_t time);
    // Asks the keys' mapping now, and keeps what the server sent before its answer for its turn.
    void fetch(uint8_t first, uint8_t count);
    // The whole mapping, as it stands now.
    void fetchAll();
    std::optional<Press> takePress(uint8_t keycode, uint32_t time);
    size_t slot(uint8_t keycode) const { return static_cast<size_t>(keycode - minKeycode_); }
    bool known(uint8_t keycode) const { return keycode >= minKeycode_ && keycode <= maxKeycode_; }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t xinput_ = 0;
    uint8_t minKeycode_ = 8, maxKeycode_ = 255;
    bool following_ = false;
    // Per key code from the lowest: its symbols as of the events taken so far, the request whose answer they
    // are (a notice of a change the server made before it is in them already), and whether a change came
    // since the key's last press.
    std::vector<Symbols> symbols_;
    std::vector<uint32_t> fetchedAt_;
    std::vector<bool> changed_;
    // Read from the connection, not taken yet.
    std::deque<xcb_generic_event_t*> unread_;
    std::deque<Press> presses_;
    // Everything above, shared by the reading thread and the caller.
    std::mutex mutex_;
    std::thread reader_;
    Reading reading_ = Reading::onItsOwnThread;
    int stop_[2] = {-1, -1};  // written once to end the reading thread
};

}  // namespace qv::x11
