/*
 * Runs a small script through the test fixture and compares its whole printed output.
 */
#include "script/runtime/tests/runtime_test_support.h"

namespace {

using ScriptRun = RuntimeTest;

TEST_F(ScriptRun, PrintsFromEnterAndStatecode) {
    std::string out = run(R"(
script Hello {
    field int count = 2
    state Main default {
        enter {
            push_t "hello "
            print_t
            push_me
            get_field #0
            print_i
            print_nl
        }
        statecode {
            push_t "tick"
            print_t
            print_nl
            yield
            push_t "tock"
            print_t
            print_nl
        }
    }
}
scene {
    actor a Hello
}
)",
                          3);
    // The 2 is the field's initial value, read by get_field; "tock" shows that statecode resumes
    // after its yield instead of starting over.
    EXPECT_EQ(out, "hello 2\ntick\ntock\n");
}

} // namespace
