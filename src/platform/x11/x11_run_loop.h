#pragma once
// The run loop the X11 backend hands the program: the host's, whose display frames first take in what the
// server sent while reading paused between a drag's frames (x11_run_loop.cpp). Private to
// src/platform/x11.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/run_loop.h"

namespace qv::x11 {

class X11Connection;

class X11RunLoop final : public RunLoop {
public:
    X11RunLoop(RunLoop& host, X11Connection& conn);
    ~X11RunLoop() override;
    X11RunLoop(const X11RunLoop&) = delete;
    X11RunLoop& operator=(const X11RunLoop&) = delete;

    double mediaTime() const override { return host_.mediaTime(); }
    double absoluteTime() const override { return host_.absoluteTime(); }
    void async(std::function<void()> work) override { host_.async(std::move(work)); }
    void runOffMain(std::function<std::function<void()>()> work) override { host_.runOffMain(std::move(work)); }
    WorkItemHandle asyncAfter(double delay, std::function<void()> work) override {
        return host_.asyncAfter(delay, std::move(work));
    }
    std::unique_ptr<Timer> scheduleRepeating(double interval, RunLoopMode mode, std::function<void()> tick) override {
        return host_.scheduleRepeating(interval, mode, std::move(tick));
    }
    std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> readable) override {
        return host_.watchReadable(fd, std::move(readable));
    }
    // A resize writes on these frames, and its write pauses reading: each frame first resumes it, so
    // that the frame is drawn from the pointer's latest motion and the window manager's answers to the last
    // write, read in one go. When the last running link stops, a pause it would have ended ends on the next
    // turn.
    std::unique_ptr<DisplayLink> makeDisplayLink(uint32_t displayNumber,
                                                 std::function<void(double timestamp)> tick) override;
    void setTracking(bool tracking) override { host_.setTracking(tracking); }
    bool isTracking() const override { return host_.isTracking(); }

    // Whether a display link made here is running: its frames resume reading.
    bool framesRunning() const;

private:
    class FrameLink;
    struct Ticking;
    // What the links share with the loop, which they may outlive: the connection is gone with it.
    struct Frames {
        RunLoop* host = nullptr;
        X11Connection* conn = nullptr;
        int running = 0;
    };

    RunLoop& host_;
    std::shared_ptr<Frames> frames_;
};

}  // namespace qv::x11
