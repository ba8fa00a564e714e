// The keyboard's mapping as it stood at each key press.
//
// The server tells every client of a change of the mapping, but not what the mapping became: a client asks,
// and its answer is the mapping as it stands when the server reads the question, which may be after further
// changes. Yet the answer comes in the stream of events in its place, and every event carries the number of
// the last request the server had read from this client when it made the event. So for a press of a key,
// the answer to a question asked after it gives the key's mapping at the press unless a notice of a change
// of that key lies between the press and the answer, a notice made before the question was read. Such a
// press is lost rather than read with a mapping it never had.
//
// A typing tool unbinds its key a few milliseconds after the press, so the question is asked the moment a
// change is told: on a thread of its own, which does nothing but wait on this connection, not in turn with
// the toolkit's events and painting on the main thread. Everything the two share is behind one lock.

#include "platform/x11/x11_key_mapping_history.h"

#include <xcb/xinput.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qv::x11 {

namespace {

constexpr size_t kPressesKept = 64;

bool coversKey(const xcb_generic_event_t* event, uint8_t keycode) {
    if ((event->response_type & 0x7F) != XCB_MAPPING_NOTIFY) return false;
    const auto* m = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
    return m->request == XCB_MAPPING_KEYBOARD && keycode >= m->first_keycode && keycode - m->first_keycode < m->count;
}

}  // namespace

std::unique_ptr<X11KeyMappingHistory> X11KeyMappingHistory::open(const char* display, Reading reading) {
    std::unique_ptr<X11KeyMappingHistory> history(new X11KeyMappingHistory());
    int screen = 0;
    history->c_ = xcb_connect(display, &screen);
    if (xcb_connection_has_error(history->c_)) return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(history->c_);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return nullptr;
    history->root_ = it.data->root;
    history->minKeycode_ = setup->min_keycode;
    history->maxKeycode_ = setup->max_keycode;
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(history->c_, &xcb_input_id);
    if (!xi || !xi->present) return nullptr;
    xcb_input_xi_query_version_reply_t* version =
        xcb_input_xi_query_version_reply(history->c_, xcb_input_xi_query_version(history->c_, 2, 2), nullptr);
    // Raw events reach a client other than a grab's only from XInput 2.1 on.
    const bool raw =
        version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!raw) return nullptr;
    history->xinput_ = xi->major_opcode;
    const size_t keys = static_cast<size_t>(history->maxKeycode_ - history->minKeycode_ + 1);
    history->symbols_.assign(keys, Symbols{});
    history->fetchedAt_.assign(keys, 0);
    history->changed_.assign(keys, false);
    history->reading_ = reading;
    if (reading == Reading::onItsOwnThread) {
        if (::pipe2(history->stop_, O_CLOEXEC) != 0) return nullptr;
        history->reader_ = std::thread([h = history.get()] { h->readWhileOpen(); });
    }
    return history;
}

X11KeyMappingHistory::~X11KeyMappingHistory() {
    if (reader_.joinable()) {
        const char stop = 0;
        while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        reader_.join();
    }
    for (int fd : stop_)
        if (fd >= 0) ::close(fd);
    for (xcb_generic_event_t* e : unread_) std::free(e);
    if (c_) xcb_disconnect(c_);
}

void X11KeyMappingHistory::readWhileOpen() {
    for (;;) {
        // Waits on the connection alone: it stays quiet unless a key is pressed while a field takes text or
        // the mapping changes.
        std::array<pollfd, 2> fds{pollfd{xcb_get_file_descriptor(c_), POLLIN, 0}, pollfd{stop_[0], POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const std::lock_guard lock(mutex_);
        if (xcb_connection_has_error(c_)) return;
        readHeardLocked();
    }
}

void X11KeyMappingHistory::follow(bool on) {
    const std::lock_guard lock(mutex_);
    if (on == following_) return;
    following_ = on;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.mask = on ? XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS : 0;
    xcb_input_xi_select_events(c_, root_, 1, &mask.head);
    // What came while it was not followed is in the mapping asked now.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
    for (xcb_generic_event_t* e : unread_) std::free(e);
    unread_.clear();
    presses_.clear();
    if (on) {
        fetchAll();
        readAll(false);
    }
    xcb_flush(c_);
}

std::optional<std::string> X11KeyMappingHistory::textAsPressed(uint32_t keycode, uint32_t time, bool shift) {
    const std::lock_guard lock(mutex_);
    if (!following_ || keycode > 255 || !known(static_cast<uint8_t>(keycode))) return std::nullopt;
    const auto key = static_cast<uint8_t>(keycode);
    readAll(false);
    std::optional<Press> press = takePress(key, time);
    // The press reached the toolkit's connection first: it is on this one by the end of a round trip.
    if (!press) {
        readAll(true);
        press = takePress(key, time);
    }
    if (!press || !press->changed) return std::nullopt;
    if (!press->symbols) return std::string();
    xcb_keysym_t symbol = (*press->symbols)[shift ? 1 : 0];
    if (symbol == 0) symbol = (*press->symbols)[0];
    if (symbol == 0) return std::string();  // the key was bound to nothing then
    char text[16] = {};
    // A key of no character (an arrow, a function key) is the toolkit's to read.
    if (xkb_keysym_to_utf8(symbol, text, sizeof text) <= 1) return std::nullopt;
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x20 || first == 0x7F) return std::nullopt;
    return std::string(text);
}

void X11KeyMappingHistory::readHeard() {
    const std::lock_guard lock(mutex_);
    readHeardLocked();
}

void X11KeyMappingHistory::readHeardLocked() {
    if (following_) {
        readAll(reading_ == Reading::whenAsked);
        return;
    }
    // Not followed: nothing to keep (the whole mapping is asked when it is followed again), but read, or the
    // connection would stay readable.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
}

void X11KeyMappingHistory::readAll(bool roundTrip) {
    if (roundTrip) std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) unread_.push_back(e);
    while (!unread_.empty()) {
        xcb_generic_event_t* e = unread_.front();
        unread_.pop_front();
        take(e);
        std::free(e);
    }
}

void X11KeyMappingHistory::take(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* m = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        if (m->request == XCB_MAPPING_KEYBOARD) mappingChanged(m->first_keycode, m->count, event->full_sequence);
        return;
    }
    if (type != XCB_GE_GENERIC) return;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (ge->extension != xinput_ || ge->event_type != XCB_INPUT_RAW_KEY_PRESS) return;
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
    if (raw->detail <= 255) pressed(static_cast<uint8_t>(raw->detail), raw->time);
}

void X11KeyMappingHistory::mappingChanged(uint8_t first, uint8_t count, uint32_t sequence) {
    const int last = std::min<int>(first + count - 1, maxKeycode_);
    bool unanswered = false;
    for (int k = std::max<int>(first, minKeycode_); k <= last; ++k) {
        const size_t s = slot(static_cast<uint8_t>(k));
        changed_[s] = true;
        // Made before the last answer was asked for: that answer has it.
        if (sequence >= fetchedAt_[s]) unanswered = true;
    }
    // Asked at once, while a tool's binding may still hold: asked at the press, the answer may come after
    // the tool has unbound the key again.
    if (unanswered && first <= last) fetch(first, static_cast<uint8_t>(last - first + 1));
}

void X11KeyMappingHistory::pressed(uint8_t keycode, uint32_t time) {
    if (!known(keycode)) return;
    const size_t s = slot(keycode);
    Press press{time, keycode, changed_[s], symbols_[s]};
    // A change of the key made after the press and before the answer was asked for: the answer is not the
    // mapping of the press, and nothing else tells what that was.
    const uint32_t answered = fetchedAt_[s];
    if (std::any_of(unread_.begin(), unread_.end(),
                    [&](const xcb_generic_event_t* e) { return coversKey(e, keycode) && e->full_sequence < answered; }))
        press.symbols.reset();
    changed_[s] = false;
    presses_.push_back(press);
    if (presses_.size() > kPressesKept) presses_.pop_front();
}

void X11KeyMappingHistory::fetch(uint8_t first, uint8_t count) {
    const xcb_get_keyboard_mapping_cookie_t asked = xcb_get_keyboard_mapping(c_, first, count);
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(c_, asked, nullptr);
    if (reply) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        const int per = reply->keysyms_per_keycode;
        for (int k = 0; k < count && per > 0; ++k) {
            const int at = k * per;
            symbols_[slot(static_cast<uint8_t>(first + k))] =
                Symbols{at < length ? symbols[at] : 0u, per > 1 && at + 1 < length ? symbols[at + 1] : 0u};
        }
        std::free(reply);
    }
    for (int k = 0; k < count; ++k) fetchedAt_[slot(static_cast<uint8_t>(first + k))] = asked.sequence;
    // Whatever the server sent before its answer is read by now: kept for its turn.
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) unread_.push_back(e);
}

void X11KeyMappingHistory::fetchAll() {
    std::fill(symbols_.begin(), symbols_.end(), Symbols{});
    std::fill(changed_.begin(), changed_.end(), false);
    fetch(minKeycode_, static_cast<uint8_t>(maxKeycode_ - minKeycode_ + 1));
}

std::optional<X11KeyMappingHistory::Press> X11KeyMappingHistory::takePress(uint8_t keycode, uint32_t time) {
    const auto at = std::find_if(presses_.begin(), presses_.end(),
                                 [&](const Press& p) { return p.keycode == keycode && p.time == time; });
    if (at == presses_.end()) return std::nullopt;
    const Press press = *at;
    presses_.erase(presses_.begin(), at + 1);
    return press;
}

}  // namespace qv::x11
