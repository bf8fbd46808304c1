#include "lang/frame_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(FrameTimer, CountsThirtiethsOfASecondAndOneFrameAfterAReset) {
    auto before = std::chrono::steady_clock::now();
    eFrameTimer timer;
    EXPECT_EQ(timer.elapsedFrames(), 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    float frames = timer.elapsedFrames();
    // However long a loaded machine oversleeps, the count stays within the time that went by.
    float most = std::chrono::duration<float>(std::chrono::steady_clock::now() - before).count() * 30.0f;
    EXPECT_GE(frames, 2.9f);
    EXPECT_LE(frames, most + 0.01f);
    timer.reset();
    EXPECT_EQ(timer.elapsedFrames(), 1.0f);
}
