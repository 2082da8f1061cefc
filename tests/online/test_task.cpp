// An operation whose next step can never come (its reply was dropped because the online layer
// closed its loop, or the loop's world went away) must not keep its frame, and the frames of
// the operations awaiting it, alive forever.
#include <gtest/gtest.h>

#include <memory>

#include "engine/world.h"
#include "online/task.h"

namespace qb::online {
namespace {

// Sets a flag when the frame that holds it is destroyed.
struct FrameGone {
    bool* gone;
    ~FrameGone() { *gone = true; }
};

Task<void> AwaitReply(Task<int> reply, bool* gone, bool* resumed) {
    FrameGone guard{gone};
    co_await reply;
    *resumed = true;
}

Task<void> AwaitNextFrames(const MainLoop& loop, bool* gone, bool* resumed) {
    FrameGone guard{gone};
    co_await WaitUntil(loop, [] { return false; });
    *resumed = true;
}

TEST(Task, AReplyDroppedUnsentEndsTheFramesAwaitingIt) {
    bool gone = false, resumed = false;
    Task<void> outer;
    {
        TaskCompletion<int> reply;
        auto copy = reply;  // the reply travels in copies, as a posted callback holds it
        outer = AwaitReply(reply.GetTask(), &gone, &resumed);
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(outer.Done());
}

TEST(Task, AReplyThatArrivesResumesAndIsNotDestroyedTwice) {
    bool gone = false, resumed = false;
    {
        TaskCompletion<int> reply;
        Task<void> outer = AwaitReply(reply.GetTask(), &gone, &resumed);
        reply.SetResult(3);
        EXPECT_TRUE(resumed);
        EXPECT_TRUE(gone);
        EXPECT_TRUE(outer.Done());
    }
}

TEST(Task, AWaitCutShortByAClosedLoopEndsItsFrames) {
    bool gone = false, resumed = false;
    engine::World world;
    MainLoop loop(world);
    Task<void> task = AwaitNextFrames(loop, &gone, &resumed);
    world.Step(1.0 / 60);
    world.Step(1.0 / 60);
    EXPECT_FALSE(gone);
    loop.Close();
    world.Step(1.0 / 60);  // the queued next-frame step is dropped, not run
    EXPECT_TRUE(gone);
    EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace qb::online
