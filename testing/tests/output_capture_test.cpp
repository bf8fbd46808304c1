/*
 * Tests that OutputCapture gathers stdio, stream and log writes in order, that nested captures
 * split the output, and that a second finish returns nothing.
 */
#include "platform/log.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

namespace {

TEST(OutputCapture, TakesEveryKindOfWriteInOrder) {
    std::string out = stdoutOf([] {
        // By default std::cout stays in step with stdio, so the three writes keep their order
        // without a flush between them.
        std::printf("printf ");
        std::cout << "stream ";
        std::fputs("fputs\n", stdout);
    });
    EXPECT_EQ(out, "printf stream fputs\n");
    // The debug log's stream holds its text until flushed: the capture flushes it before it ends.
    std::string err = stderrOf([] {
        eLogf("log %d ", 1);
        std::cerr << "cerr ";
        std::clog << "clog";
    });
    EXPECT_EQ(err, "log 1 cerr clog");
}

TEST(OutputCapture, NestedCapturesSplitTheOutput) {
    std::string inner;
    std::string outer = stdoutOf([&] {
        std::printf("before ");
        // "before " may still sit in stdio's buffer when the inner capture starts, yet it must
        // reach the outer one.
        inner = stdoutOf([] { std::printf("inside"); });
        std::printf("after");
    });
    EXPECT_EQ(inner, "inside");
    EXPECT_EQ(outer, "before after");
}

TEST(OutputCapture, FinishingTwiceGivesNothingMore) {
    OutputCapture capture(1);
    std::printf("once");
    EXPECT_EQ(capture.finish(), "once");
    EXPECT_EQ(capture.finish(), "");
}

} // namespace
