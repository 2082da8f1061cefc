// The paced loop's wait: one frame when on time, nothing when late, never more than a frame.
#include <gtest/gtest.h>

#include "app/frame_pacer.h"

namespace {

using qb::app::FramePacer;
using namespace std::chrono_literals;

TEST(FramePacer, WaitsAboutOneFrameWhenOnTimeAndNeverLonger) {
    FramePacer pacer(1.0 / 60.0);
    auto t = FramePacer::Clock::now();
    auto w = pacer.WaitBeforeNextFrame(t);
    EXPECT_GE(w, 15ms);
    EXPECT_LE(w, 17ms);
    // A frame whose work took 10 ms waits for the rest of it.
    w = pacer.WaitBeforeNextFrame(t + 16ms + 10ms);
    EXPECT_GE(w, 5ms);
    EXPECT_LE(w, 8ms);
}

TEST(FramePacer, ALateOrJumpingClockNeverSleepsForLong) {
    struct Case {
        const char* what;
        std::chrono::milliseconds offset;
    };
    for (const Case& c : {Case{"a frame late", 40ms}, Case{"an hour late", 3600000ms},
                          Case{"the clock went back an hour", -3600000ms}}) {
        FramePacer pacer(1.0 / 60.0);
        auto t = FramePacer::Clock::now() + c.offset;
        auto w = pacer.WaitBeforeNextFrame(t);
        EXPECT_LE(w, 18ms) << c.what;
        // And the frame after it is paced normally again.
        auto next = pacer.WaitBeforeNextFrame(t + w);
        EXPECT_LE(next, 18ms) << c.what;
    }
}

}  // namespace
