/*
 * Checks that formatted debug output reaches standard error alone, that the standard log stream
 * holds its text until a flush, and how the log file path is cut and defaulted. The tests read
 * output back through googletest's captures. The stream buffer and the path are shared by the
 * whole process, so a test that writes to the stream also has to flush it, or its text would turn
 * up in a later capture.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

TEST(DebugLog, ELogfWritesToTheDebuggerOutputOnly) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    eLogf("frame %d took %.1f ms\n", 12, 2.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "frame 12 took 2.5 ms\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DebugLog, ELogfCutsTextsLongerThanItsBuffer) {
    // Twice the buffer's size forces a cut. One character less than the buffer is expected back,
    // as the terminator takes the last place.
    const std::string longText(2 * LOG_BUFFER_SIZE, 'q');
    testing::internal::CaptureStderr();
    eLogf("%s", longText.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), longText.substr(0, LOG_BUFFER_SIZE - 1));
}

TEST(DebugLog, StandardLogStreamHoldsTextUntilItIsFlushed) {
    ASSERT_EQ(std::clog.rdbuf(), &eDebugStreambuf::instance());
    testing::internal::CaptureStderr();
    std::clog << "held " << 42;
    // Reading a capture also ends it, so the flush below needs a capture of its own.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    std::clog << std::endl;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "held 42\n");
}

TEST(DebugLog, StandardLogStreamPassesOnWritesOfAnyLength) {
    // The second case puts 10 single characters and then a block of CAPACITY - 10, which makes
    // exactly CAPACITY; the third goes one past the buffer with single characters alone.
    const struct {
        const char* name;
        std::size_t before;
        std::size_t length;
    } cases[] = {
        {"one write three buffers long", 0, 3 * eDebugStreambuf::CAPACITY + 17},
        {"a write that fills the rest exactly", 10, eDebugStreambuf::CAPACITY - 10},
        {"single characters up to a full buffer", eDebugStreambuf::CAPACITY + 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        testing::internal::CaptureStderr();
        for (std::size_t i = 0; i < c.before; ++i) {
            char ch = static_cast<char>('a' + i % 26);
            std::clog.put(ch);
            expected += ch;
        }
        const std::string block(c.length, 'w');
        std::clog << block << std::flush;
        expected += block;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    }
}

TEST(DebugLog, ReadingTheLogStreamFindsItsEnd) {
    std::istream reader(&eDebugStreambuf::instance());
    EXPECT_EQ(reader.get(), std::char_traits<char>::eof());
}

TEST(DebugLog, LogFilePathKeepsAtMost127CharactersAndGetsItsDefaultOnlyWhenEmpty) {
    setLogFilePath("");
    eLogf_Init();
    EXPECT_STREQ(getLogFilePath(), "c:/brenmoor.log");

    const std::string longPath(300, 'p');
    setLogFilePath(longPath.c_str());
    EXPECT_EQ(getLogFilePath(), longPath.substr(0, 127));

    setLogFilePath("my.log");
    eLogf_Init();
    EXPECT_STREQ(getLogFilePath(), "my.log");
}

} // namespace
