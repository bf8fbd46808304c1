#include "lang/frame_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(FrameTimer, CountsThirtiethsOfASecondAndOneFrameAfterAReset) {
    eFrameTimer timer;
    EXPECT_EQ(timer.elapsedFrames(), 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    float frames = timer.elapsedFrames();
    EXPECT_GE(frames, 2.9f);
    EXPECT_LT(frames, 60.0f); // generous: a loaded machine may oversleep
    timer.reset();
    EXPECT_EQ(timer.elapsedFrames(), 1.0f);
}
