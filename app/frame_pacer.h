// Real-time pacing of the fixed-step loop, and the stop request of SIGTERM and SIGINT.
//
// The game always advances in fixed 1/60 s frames; a paced loop waits between them so one frame
// of game time takes one frame of wall time. The wait is computed in one unit (milliseconds) and
// never exceeds a frame, so a late frame, a suspended laptop or a clock jump can only make the
// loop catch up, never sleep for long.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>

namespace qb::app {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(double frameSeconds = 1.0 / 60.0)
        : frame_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds))),
          next_(Clock::now() + frame_) {}

    // How long to sleep before the next frame starts: 0 when the loop is late, at most one frame.
    std::chrono::milliseconds WaitBeforeNextFrame(Clock::time_point now) {
        // More than a few frames behind (a breakpoint, a hidden window): start afresh from now
        // instead of running a burst of frames to catch up.
        if (now - next_ > 4 * frame_) next_ = now;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_ - now);
        if (wait < std::chrono::milliseconds(0)) wait = std::chrono::milliseconds(0);
        auto cap =
            std::chrono::duration_cast<std::chrono::milliseconds>(frame_) + std::chrono::milliseconds(1);
        if (wait > cap) {
            // The clock went backwards: never wait for longer than a frame.
            wait = cap;
            next_ = now + frame_;
        }
        next_ += frame_;
        return wait;
    }

    Clock::duration frame() const { return frame_; }

private:
    Clock::duration frame_;
    Clock::time_point next_;
};

// Set by SIGTERM and SIGINT; the loops end at the next frame and save the profile as on a close.
inline std::atomic<bool>& StopRequested() {
    static std::atomic<bool> stop{false};
    return stop;
}

inline void InstallStopSignals() {
    auto handler = [](int) { StopRequested().store(true); };
    std::signal(SIGTERM, handler);
    std::signal(SIGINT, handler);
}

}  // namespace qb::app
