// The host's run loop with display frames that read the socket first.

#include "platform/x11/x11_run_loop.h"

#include "platform/x11/x11_connection.h"

namespace qv::x11 {

// Whether a link may still tick: the events a frame reads first may stop it, end it or destroy it.
struct X11RunLoop::Ticking {
    bool on = false;
};

// The host's link, counted among the running ones while it runs.
class X11RunLoop::FrameLink final : public DisplayLink {
public:
    FrameLink(std::unique_ptr<DisplayLink> link, std::shared_ptr<Frames> frames, std::shared_ptr<Ticking> ticking)
        : link_(std::move(link)), frames_(std::move(frames)), ticking_(std::move(ticking)) {}
    ~FrameLink() override {
        ticking_->on = false;
        leave();
    }

    void start() override {
        link_->start();
        ticking_->on = link_->isRunning();
        if (!counted_ && link_->isRunning()) {
            counted_ = true;
            ++frames_->running;
        }
    }
    void stop() override {
        link_->stop();
        ticking_->on = false;
        leave();
    }
    bool isRunning() const override { return link_->isRunning(); }
    void setPreferredFrameRateRange(double minimum, double maximum, double preferred) override {
        link_->setPreferredFrameRateRange(minimum, maximum, preferred);
    }
    void moveToDisplay(uint32_t displayNumber) override { link_->moveToDisplay(displayNumber); }
    void invalidate() override {
        link_->invalidate();
        ticking_->on = false;
        leave();
    }

private:
    void leave() {
        if (!counted_) return;
        counted_ = false;
        if (--frames_->running > 0 || !frames_->conn) return;
        // No frame resumes reading any longer: the next turn does (not this one, which may be in a dispatch).
        frames_->host->async([weak = std::weak_ptr<Frames>(frames_)] {
            if (const auto frames = weak.lock(); frames && frames->conn && frames->running == 0)
                frames->conn->resumeReading();
        });
    }

    std::unique_ptr<DisplayLink> link_;
    std::shared_ptr<Frames> frames_;
    std::shared_ptr<Ticking> ticking_;
    bool counted_ = false;
};

X11RunLoop::X11RunLoop(RunLoop& host, X11Connection& conn) : host_(host), frames_(std::make_shared<Frames>()) {
    frames_->host = &host;
    frames_->conn = &conn;
}

X11RunLoop::~X11RunLoop() { frames_->conn = nullptr; }

bool X11RunLoop::framesRunning() const { return frames_->running > 0; }

std::unique_ptr<DisplayLink> X11RunLoop::makeDisplayLink(uint32_t displayNumber,
                                                         std::function<void(double timestamp)> tick) {
    // A link may outlive the backend (its owner is torn down later): it then only ticks.
    auto ticking = std::make_shared<Ticking>();
    auto link = host_.makeDisplayLink(
        displayNumber, [frames = std::weak_ptr<Frames>(frames_), ticking, tick = std::move(tick)](double timestamp) {
            // Held here: the events read first may destroy the link, and this function with it.
            const std::shared_ptr<Ticking> still = ticking;
            if (const auto f = frames.lock(); f && f->conn) f->conn->resumeReading();
            if (still->on) tick(timestamp);
        });
    if (!link) return nullptr;
    return std::make_unique<FrameLink>(std::move(link), frames_, std::move(ticking));
}

}  // namespace qv::x11
