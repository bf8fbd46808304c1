// The console colour a script picks: each code's escape sequence on a terminal, nothing for codes
// outside the table, nothing at all when standard output is redirected, and the default colour on
// restart.
#include "game/screens/tests/screen_test_classes.h"
#include "game/screens/text_color.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/type_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

// Runs `action` with standard output on a fresh terminal and returns what reached it.
template <typename Action>
std::string onTerminal(Action&& action) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return "<no terminal>";
    // Both the C++ and the C buffers are emptied before the switch, so earlier output still goes
    // to the old standard output and not into the result.
    std::cout.flush();
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    action();
    // Flushed again while the terminal is still in place; otherwise buffered text would come out
    // after the switch back and be missing from the result.
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(slave);

    std::string seen;
    pollfd ready{master, POLLIN, 0};
    char chunk[256];
    // Reading starts once the action is done, so its output has to fit the terminal's buffer. The
    // loop ends after 100 ms without data, or when the closed far side leaves nothing to read.
    while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        seen.append(chunk, static_cast<std::size_t>(n));
    }
    close(master);
    return seen;
}

TEST(TextColor, CodesBecomeTerminalColours) {
    const struct {
        int code;
        const char* sequence;
    } cases[] = {
        {0, "\x1b[0m"},      {1, "\x1b[92;49m"},  {2, "\x1b[32;49m"}, {3, "\x1b[91;49m"}, {4, "\x1b[31;49m"},
        {5, "\x1b[93;49m"},  {6, "\x1b[33;49m"},  {7, "\x1b[36;49m"}, {8, "\x1b[95;49m"}, {9, "\x1b[97;49m"},
        {10, "\x1b[94;49m"}, {11, "\x1b[34;49m"}, {12, ""},           {-1, ""},           {1000, ""},
    };
    eRef<eTextColor> color = new eTextColor;
    // Each code gets a fresh terminal, so one sequence cannot run into the next.
    for (const auto& c : cases)
        EXPECT_EQ(onTerminal([&] { color->setColor(c.code); }), c.sequence) << "code " << c.code;
}

TEST(TextColor, LogTextBeforeTheSwitchKeepsItsColour) {
    eRef<eTextColor> color = new eTextColor;
    // The order matters here: "before" must reach the terminal ahead of the colour sequence.
    // restart() sends the same sequence as code 0.
    EXPECT_EQ(onTerminal([&] {
                  std::cout << "before";
                  color->setColor(3);
                  std::cout << "after";
                  color->restart();
              }),
              "before\x1b[91;49mafter\x1b[0m");
}

TEST(TextColor, RedirectedOutputStaysPlain) {
    eRef<eTextColor> color = new eTextColor;
    // Capturing sends standard output to a file, which is not a terminal, so even the reset from
    // restart() must be missing.
    testing::internal::CaptureStdout();
    color->setColor(5);
    std::cout << "text";
    color->restart();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "text");
}

TEST(TextColor, InputHelperIsCreatedByTheClassTable) {
    // Returns at once if the table is already registered, so this test can run alone or after
    // others.
    registerScreenClassTable();
    const eTypeInfo* record = TypeInfo::getTypeInfoByName("eInputHelper");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->classId(), 0x09031112u);
    eObject* made = record->create();
    // The kind is checked before the cast below, which does no check itself.
    ASSERT_TRUE(made && made->isKindOf(&eInputHelper::typeInfo));
    eRef<eInputHelper> helper = static_cast<eInputHelper*>(made);
}

} // namespace
