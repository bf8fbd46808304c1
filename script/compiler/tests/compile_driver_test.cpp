#include "script/compiler/compile_driver.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/script.h"

#include <gtest/gtest.h>

namespace {

using CompileDriver = CompilerTest;

TEST_F(CompileDriver, BlinkerRunsInTheHeadlessScene) {
    CompileOutcome blinker = compile("scripts/test/Blinker.def");
    ASSERT_TRUE(blinker.script) << blinker.report;
    CompileOutcome listener = compile("scripts/test/Listener.def");
    ASSERT_TRUE(listener.script) << listener.report;
    std::string printed = runScene({{"blinker", blinker.script}, {"listener", listener.script}}, 7);
    // The same run as the runtime harness's assembled blinker and listener.
    EXPECT_EQ(printed, "blinker: off\n--- frame 1\n--- frame 2\n--- frame 3\nblinker: on\n"
                       "handleSignal 'ready': scene/level/listener/0: 1 of 1\n"
                       "listener: the blinker is ready\n--- frame 4\n--- frame 5\n--- frame 6\n"
                       "blinker: off\n--- frame 7\n");
}

} // namespace
