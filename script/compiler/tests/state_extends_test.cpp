// A state that extends another state of its script runs a copy of it: the copied sub-states, the
// shared code and Whens, the fields of the state it extends, and shifts that stay inside the copy.
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

namespace {

using StateExtends = CompilerTest;

// The tests rely on this layout: X is sub-state 0 and Y is sub-state 1, in A as well as in its
// copy B. B is the script's default state, so a scene starts in B and not in A.
constexpr const char* DOOR = "actor Door {\n"
                             "    state A {\n"
                             "        int opened\n"
                             "        enter {\n"
                             "            opened = opened + 1\n"
                             "            println(\"A enter\")\n"
                             "        }\n"
                             "        void hello() { println(\"A hello\") }\n"
                             "        default state X {\n"
                             "            enter {\n"
                             "                println(\"X\")\n"
                             "                hello()\n"
                             "            }\n"
                             "            shift Y\n"
                             "        }\n"
                             "        state Y {\n"
                             "            enter { println(\"A's Y\") }\n"
                             "        }\n"
                             "    }\n"
                             "    default state B extends A {\n"
                             "        overridden void hello() {\n"
                             "            println(\"B hello\")\n"
                             "            println(opened)\n"
                             "        }\n"
                             "        overridden state Y {\n"
                             "            enter { println(\"B's Y\") }\n"
                             "        }\n"
                             "    }\n"
                             "}\n";

TEST_F(StateExtends, CopyRunsInheritedCodeAndShiftsWithinTheCopy) {
    source.files["scripts/t/Door.def"] = DOOR;
    CompileOutcome door = compile("scripts/t/Door.def");
    ASSERT_TRUE(door.script) << door.report;
    Script* script = door.script;
    State* a = script->findSubState(eString("A"));
    State* b = script->findSubState(eString("B"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->baseState(), a);
    // B declares only Y itself; the second sub-state is the X copied from A. The copy keeps A's
    // order, so equal indexes mean matching states, and X is still the default.
    ASSERT_EQ(b->subStateCount(), 2);
    EXPECT_EQ(b->subState(0)->baseState(), a->subState(0));
    EXPECT_TRUE(b->subState(0)->isDefault());
    // B has no enter of its own and shares A's block by pointer instead of getting a duplicate,
    // while the Y it overrides has a block of its own.
    EXPECT_EQ(b->codeBlock(BLOCK_ENTER), a->codeBlock(BLOCK_ENTER));
    EXPECT_NE(b->subState(1)->codeBlock(BLOCK_ENTER), a->subState(1)->codeBlock(BLOCK_ENTER));
    // X's "shift Y" in the copy goes to B's Y, which B overrides; the shared enter of X calls
    // the hello that B overrides.
    std::string printed = runScene({{"door", script}}, 1);
    // B runs A's enter, which raises opened from 0 to 1, and then enters its X. That prints "X"
    // and calls B's hello, which prints the 1. The shift out of X is taken in frame 1 and reaches
    // B's Y.
    EXPECT_EQ(printed, "A enter\nX\nB hello\n1\n--- frame 1\nB's Y\n");
}

TEST_F(StateExtends, CopiedShiftTargetsMapIntoTheCopy) {
    source.files["scripts/t/Door.def"] = DOOR;
    CompileOutcome door = compile("scripts/t/Door.def");
    ASSERT_TRUE(door.script) << door.report;
    State* a = door.script->findSubState(eString("A"));
    State* b = door.script->findSubState(eString("B"));
    const State* ax = a->subState(0);
    const State* bx = b->subState(0);
    ASSERT_EQ(ax->shiftTargetCount(), 1);
    ASSERT_EQ(bx->shiftTargetCount(), 1);
    // A shift stores state indexes: the state to go to, and in upTo the state that encloses both
    // ends of it. In the copy both must be B's, or X would leave B and continue in A.
    EXPECT_EQ(ax->shiftTarget(0).target, a->subState(1)->stateIndex());
    EXPECT_EQ(ax->shiftTarget(0).upTo, a->stateIndex());
    EXPECT_EQ(bx->shiftTarget(0).target, b->subState(1)->stateIndex());
    EXPECT_EQ(bx->shiftTarget(0).upTo, b->stateIndex());
}

// A Door extending the script's states from a base script: the copy is made of the clone.
TEST_F(StateExtends, StateOfABaseScriptCanBeExtended) {
    source.files["scripts/t/Door.def"] = DOOR;
    // Only Gate is compiled by name; Door is found among the sources as its base script. Gate adds
    // C, which copies A directly, and overrides the Y inside the B it inherits.
    source.files["scripts/t/Gate.def"] = "actor Gate extends Door {\n"
                                         "    state C extends A {\n"
                                         "        enter { println(\"C enter\") }\n"
                                         "    }\n"
                                         "    default overridden state B {\n"
                                         "        overridden state Y {\n"
                                         "            enter { shift C }\n"
                                         "        }\n"
                                         "    }\n"
                                         "}\n";
    CompileOutcome gate = compile("scripts/t/Gate.def");
    ASSERT_TRUE(gate.script) << gate.report;
    std::string printed = runScene({{"gate", gate.script}}, 2);
    // The first part is Door's B unchanged. In frame 1 X shifts to the new Y, which prints nothing
    // and shifts on to C at once. C replaces A's enter, so opened is not touched, and its copied X
    // calls A's hello because C extends A and not B. Frame 2 reaches the Y copied from A.
    EXPECT_EQ(printed, "A enter\nX\nB hello\n1\n--- frame 1\nC enter\nX\nA hello\n--- frame 2\nA's Y\n");
}

} // namespace
