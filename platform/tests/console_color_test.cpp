/*
 * Checks the colour functions and stream manipulators by where the text goes: no escape sequences
 * in a string stream or in redirected output, but ANSI sequences on a terminal. The terminal cases
 * go through onTerminal, which puts a pseudo-terminal in place of standard output, runs one action
 * and hands back the bytes that arrived.
 */
#include "platform/console_color.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Counts flushes so that a test can tell whether a manipulator touched the stream.
class CountingBuffer : public std::stringbuf {
public:
    int syncs = 0;

protected:
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

TEST(ConsoleColor, ManipulatorsLeaveOtherStreamsAlone) {
    CountingBuffer buffer;
    std::ostream os(&buffer);
    os << colorRed << "a" << colorGreen << colorDefault << "b";
    EXPECT_EQ(buffer.str(), "ab");
    // A flush leaves no trace in the text, so the count is what shows that the colour manipulators
    // did not flush this stream; colorEndl below flushes it once.
    EXPECT_EQ(buffer.syncs, 0);

    os << colorEndl;
    EXPECT_EQ(buffer.str(), "ab\n");
    EXPECT_EQ(buffer.syncs, 1);
}

TEST(ConsoleColor, RedirectedStandardOutputStaysPlainText) {
    testing::internal::CaptureStdout();
    std::cout << colorRed << "WARNING: "
              << "text" << colorEndl;
    setConsoleColorYellow();
    setConsoleColorDefault();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: text\n");
}

// Runs `action` with standard output on a fresh terminal and returns what reached it.
template <typename Action>
std::string onTerminal(Action&& action) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return "<no terminal>";
    }
    // Text still buffered belongs to the old output and must leave before the descriptor is
    // switched. The second flush does the same for the action's text before the switch back.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    action();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);

    std::string seen;
    pollfd ready{master, POLLIN, 0};
    char chunk[256];
    // The slave side is fully closed by now, so once the text is drained the poll reports a
    // hang-up without POLLIN and the loop ends; otherwise the 100 ms limit bounds the wait.
    while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        seen.append(chunk, static_cast<std::size_t>(n));
    }
    close(master);
    return seen;
}

TEST(ConsoleColor, TerminalGetsAnsiColoursForConsoleAttributes) {
    const struct {
        void (*set)();
        const char* sequence;
    } cases[] = {
        {setConsoleColorRed, "\x1b[91;49m"},     {setConsoleColorDarkRed, "\x1b[31;49m"},
        {setConsoleColorGreen, "\x1b[92;49m"},   {setConsoleColorDarkGreen, "\x1b[32;49m"},
        {setConsoleColorBlue, "\x1b[94;49m"},    {setConsoleColorDarkBlue, "\x1b[34;49m"},
        {setConsoleColorYellow, "\x1b[93;49m"},  {setConsoleColorDarkYellow, "\x1b[33;49m"},
        {setConsoleColorCyan, "\x1b[96;49m"},    {setConsoleColorDarkCyan, "\x1b[36;49m"},
        {setConsoleColorMagenta, "\x1b[95;49m"}, {setConsoleColorDarkMagenta, "\x1b[35;49m"},
        {setConsoleColorWhite, "\x1b[97;49m"},   {setConsoleColorDefault, "\x1b[0m"},
    };
    for (const auto& c : cases) {
        std::string seen = onTerminal(c.set);
        if (seen == "<no terminal>") {
            GTEST_SKIP() << "no pseudo-terminal available";
        }
        EXPECT_EQ(seen, c.sequence);
    }
    // One byte carries both colours: the low digit E gives bright yellow text, 93, and the high
    // digit 1 a dark blue background, 44.
    EXPECT_EQ(onTerminal([] { setConsoleColor(0x1E); }), "\x1b[93;44m");
}

TEST(ConsoleColor, ManipulatorsColourStandardOutputInTextOrder) {
    std::string seen = onTerminal([] { std::cout << "a" << colorRed << "b" << colorEndl; });
    if (seen == "<no terminal>") {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    // The terminal turns the line feed into a carriage return and line feed.
    EXPECT_EQ(seen, "a\x1b[91;49mb\x1b[0m\r\n");
}

} // namespace
