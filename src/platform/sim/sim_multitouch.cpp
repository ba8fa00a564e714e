// Simulated trackpads: a device list that can change, the framework's load failures, and contact frames
// delivered on a thread of their own, like the platform's multitouch callbacks.

#include <cstring>

#include "platform/sim/sim_state.h"

namespace qv::sim {

// Destroying a std::thread that is still joinable ends the process, so the worker is stopped and
// joined first.
SimMultitouch::~SimMultitouch() { shutdown(); }

// Sets the flag under the lock, so the worker cannot miss it between testing its condition and
// going to sleep. The join happens with the lock released, because the worker needs the lock to
// leave run(). Frames still queued stay undelivered. A second call finds nothing to join. Call it
// from outside a callback: a thread cannot join itself.
void SimMultitouch::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool SimMultitouch::load(std::string& error) {
    std::lock_guard lock(mutex_);
    // Failed attempts count too.
    ++counts_.loads;
    switch (mode_) {
        case MultitouchLoadMode::missingFramework:
            error = std::string("dlopen(") + multitouch::kFrameworkPath + ", 0x0001): image not found";
            return false;
        case MultitouchLoadMode::missingSymbol:
            error = "dlsym(MultitouchSupport, MTRegisterContactFrameCallback): symbol not found";
            return false;
        case MultitouchLoadMode::available:
        // Loading succeeds without the unregister function; callers learn of its absence from
        // canUnregister().
        case MultitouchLoadMode::missingUnregister: error.clear(); return true;
    }
    return false;
}

bool SimMultitouch::canUnregister() const {
    std::lock_guard lock(mutex_);
    return mode_ != MultitouchLoadMode::missingUnregister;
}

std::vector<MTDeviceRef> SimMultitouch::createDeviceList() {
    std::lock_guard lock(mutex_);
    ++counts_.deviceLists;
    std::vector<MTDeviceRef> out;
    for (auto& [ref, d] : devices_) out.push_back(ref);
    return out;
}

void SimMultitouch::registerContactFrameCallback(MTDeviceRef device, ContactFrameCallback callback) {
    std::lock_guard lock(mutex_);
    ++counts_.registrations;
    auto it = devices_.find(device);
    if (it == devices_.end()) return;
    // Held by shared pointer so that run() can keep the callback alive through a call while
    // another thread replaces or clears it here.
    it->second.callback = std::make_shared<ContactFrameCallback>(std::move(callback));
}

void SimMultitouch::unregisterContactFrameCallback(MTDeviceRef device) {
    {
        std::lock_guard lock(mutex_);
        ++counts_.unregistrations;
        auto it = devices_.find(device);
        if (it != devices_.end()) it->second.callback.reset();
    }
    // Waits with mutex_ released, so a callback still running can call back into this object and
    // finish.
    waitForDelivery();
}

// Once this returns no contact-frame callback is running, so its owner may go away. From inside a
// callback there is nothing to wait for.
void SimMultitouch::waitForDelivery() {
    {
        std::lock_guard lock(mutex_);
        // On the worker, deliveryMutex_ is already held around the callback, and locking it again
        // would deadlock.
        if (std::this_thread::get_id() == workerId_) return;
    }
    // Taken and dropped at once: getting it proves that the callback that was running has
    // returned.
    std::lock_guard wait(deliveryMutex_);
}

int32_t SimMultitouch::start(MTDeviceRef device, int32_t) {
    std::lock_guard lock(mutex_);
    ++counts_.starts;
    auto it = devices_.find(device);
    if (it == devices_.end()) return -1;
    it->second.started = true;
    // The first start creates the one worker that serves the devices; later starts reuse it.
    // mutex_ is held here, so run() blocks at its first lock until workerId_ is set, and
    // waitForDelivery() can rely on that id inside a callback.
    if (!thread_.joinable()) {
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
        workerId_ = thread_.get_id();
    }
    return 0;
}

void SimMultitouch::stop(MTDeviceRef device) {
    {
        std::lock_guard lock(mutex_);
        ++counts_.stops;
        auto it = devices_.find(device);
        // The worker and the registration stay. Frames already queued for this device are dropped
        // when run() takes them, unless it is started again by then.
        if (it != devices_.end()) it->second.started = false;
    }
    waitForDelivery();
}

void SimMultitouch::setLoadMode(MultitouchLoadMode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

MTDeviceRef SimMultitouch::addDevice() {
    std::lock_guard lock(mutex_);
    const MTDeviceRef ref = nextDevice_++;
    devices_[ref] = Device{};
    return ref;
}

void SimMultitouch::send(MTDeviceRef device, const std::vector<Touch>& touches) {
    // The time of sending, not of delivery, so a slow callback does not shift the timestamps.
    const double timestamp = loop_.mediaTime();
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(device);
        if (it == devices_.end()) return;
        // Queued even when the device is not started; run() decides that at delivery. Frame
        // numbers count up per device.
        queue_.push_back(Frame{device, SimDesktop::buildContactFrame(touches), static_cast<int32_t>(touches.size()),
                               timestamp, ++it->second.frame});
    }
    wake_.notify_all();
}

void SimMultitouch::flush() {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
        queue_.clear();  // nothing started: frames have nowhere to go
        return;
    }
    // An empty queue is not enough, as the last frame may still be inside its callback; inFlight_
    // covers that. Calling this from a callback would wait for itself. The stopping_ test frees
    // the waiter on shutdown.
    idle_.wait(lock, [&] { return (queue_.empty() && inFlight_ == 0) || stopping_; });
}

SimDesktop::MultitouchCounts SimMultitouch::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void SimMultitouch::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Stopping wins over frames still queued.
        if (stopping_) break;
        Frame frame = std::move(queue_.front());
        queue_.pop_front();
        std::shared_ptr<ContactFrameCallback> callback;
        // Looked up at delivery, so a device stopped or unregistered since the send gets no call.
        if (auto it = devices_.find(frame.device); it != devices_.end() && it->second.started)
            callback = it->second.callback;
        ++inFlight_;
        // Taken before the device lock is released: whoever unregisters after this point waits for the
        // callback to return.
        std::unique_lock delivering(deliveryMutex_);
        lock.unlock();
        if (callback) (*callback)(frame.device, frame.bytes.data(), frame.count, frame.timestamp, frame.frame);
        // Released before mutex_ is taken again. Elsewhere in this loop mutex_ comes first and
        // deliveryMutex_ second; the opposite order could deadlock.
        delivering.unlock();
        lock.lock();
        --inFlight_;
        if (callback) ++counts_.framesDelivered;
        if (queue_.empty() && inFlight_ == 0) idle_.notify_all();
    }
    idle_.notify_all();
}

// ---------------------------------------------------------------------------------------------------

std::vector<uint8_t> SimDesktop::buildContactFrame(const std::vector<Touch>& touches) {
    // One zero-filled record per touch, back to back; no touches give an empty buffer. The third
    // touch (i = 2) starts at 2 * kTouchRecordSize and gets identifier 3. Fields are copied with
    // memcpy because a byte buffer promises no alignment for them.
    std::vector<uint8_t> bytes(touches.size() * multitouch::kTouchRecordSize, 0);
    for (size_t i = 0; i < touches.size(); ++i) {
        uint8_t* record = bytes.data() + i * multitouch::kTouchRecordSize;
        const int32_t identifier = static_cast<int32_t>(i + 1);
        std::memcpy(record + 16, &identifier, sizeof identifier);
        std::memcpy(record + multitouch::kStateOffset, &touches[i].state, sizeof(int32_t));
        std::memcpy(record + multitouch::kXOffset, &touches[i].x, sizeof(float));
        std::memcpy(record + multitouch::kYOffset, &touches[i].y, sizeof(float));
    }
    return bytes;
}

void SimDesktop::setMultitouchLoadMode(MultitouchLoadMode mode) { s_->multitouch.setLoadMode(mode); }
MTDeviceRef SimDesktop::addTrackpad() { return s_->multitouch.addDevice(); }
void SimDesktop::sendTouches(MTDeviceRef device, const std::vector<Touch>& touches) {
    s_->multitouch.send(device, touches);
}
void SimDesktop::flushTouches() { s_->multitouch.flush(); }
SimDesktop::MultitouchCounts SimDesktop::multitouchCounts() const { return s_->multitouch.counts(); }

}  // namespace qv::sim
