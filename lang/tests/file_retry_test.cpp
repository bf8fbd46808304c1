/*
 * Checks that the questions asked after a failed file open answer false, meaning no retry, and
 * that the unattended one still prints its text.
 */
#include "lang/file_retry.h"
#include "platform/unattended.h"

#include <gtest/gtest.h>

#include <string>

TEST(FileRetry, UnattendedRunsIgnoreAtOnceAndPrintTheQuestion) {
    setUnattended(true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(askRetryFileCreation("save/slot1.bin"));
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        printed.find("Can not open file 'save/slot1.bin' for write...\r\n\r\nDid you forget to check out "
                     "the file?"),
        std::string::npos)
        << printed;

    // The path alone is 3000 characters while the output stays below 1100, so the message is cut
    // to a limit.
    const std::string longPath(3000, 'p');
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(askRetryFileCreation(longPath.c_str()));
    printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Can not open file 'ppp"), std::string::npos);
    EXPECT_LT(printed.size(), 1100u);
    setUnattended(false);

    EXPECT_FALSE(askRetryFileOpen("missing.txt", "rb"));
}
