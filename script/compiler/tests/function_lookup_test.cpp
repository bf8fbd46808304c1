// Which function a call in a state reaches: the innermost declaration on the state's enclosing
// chain, whatever order the states and functions were declared in.
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using FunctionLookup = CompilerTest;

// The default states form the chain A, B, C, D, E, so starting the script ends in E, whose enter
// block prints f, g and k. Each function tests one case: f is declared at the root and again in B,
// g follows all the states that use it, k follows the sub-state D inside C, and h exists only in
// Z, off the chain.
constexpr const char* NEST = "actor Nest {\n"
                             "    int f() { return 1 }\n"
                             "    default state A {\n"
                             "        default state B {\n"
                             "            overridden int f() { return 2 }\n"
                             "            default state C {\n"
                             "                default state D {\n"
                             "                    default state E {\n"
                             "                        enter {\n"
                             "                            println(f())\n"
                             "                            println(g())\n"
                             "                            println(k())\n"
                             "                        }\n"
                             "                    }\n"
                             "                }\n"
                             "                int k() { return 5 }\n"
                             "            }\n"
                             "        }\n"
                             "        state B2 {\n"
                             "            enter { println(f()) }\n"
                             "        }\n"
                             "    }\n"
                             "    int g() { return 3 }\n"
                             "    state Z {\n"
                             "        int h() { return 4 }\n"
                             "    }\n"
                             "}\n";

// The function of that name in the state's map, or null.
const Fnct* lookUp(const Script* script, const State* state, const char* name) {
    // A slot of the state's map holds an index into the script's functions or NO_FUNCTION, which
    // has to be ruled out before script->function is asked. Only the name is compared, which is
    // enough here because no state declares two functions of the same name.
    for (int slot = 0; slot < state->functionSlotCount(); ++slot) {
        int entry = state->functionSlot(slot);
        const Fnct* fnct = entry == State::NO_FUNCTION ? nullptr : script->function(entry);
        if (fnct && std::strcmp(fnct->name.c_str(), name) == 0)
            return fnct;
    }
    return nullptr;
}

TEST_F(FunctionLookup, DeepNestShadowingAndLateDeclarationsReachTheInnermostFunction) {
    source.files["scripts/t/Nest.def"] = NEST;
    CompileOutcome nest = compile("scripts/t/Nest.def");
    ASSERT_TRUE(nest.script) << nest.report;
    Script* script = nest.script;
    State* a = script->findSubState(eString("A"));
    ASSERT_TRUE(a);
    State* b = a->findSubState(eString("B"));
    State* b2 = a->findSubState(eString("B2"));
    State* z = script->findSubState(eString("Z"));
    ASSERT_TRUE(b && b2 && z);
    State* c = b->findSubState(eString("C"));
    ASSERT_TRUE(c);
    State* e = c->findSubState(eString("D"))->findSubState(eString("E"));
    ASSERT_TRUE(e);

    // The script is passed twice because it is also the root state, with a function map of its
    // own.
    const Fnct* rootF = lookUp(script, script, "f");
    const Fnct* shadowF = lookUp(script, b, "f");
    ASSERT_TRUE(rootF && shadowF);
    EXPECT_NE(rootF, shadowF);
    // E declares no f and gets B's through D and C, while B2, a sibling of B, still reaches the
    // root's.
    EXPECT_EQ(lookUp(script, e, "f"), shadowF);
    EXPECT_EQ(lookUp(script, b2, "f"), rootF);
    // g comes after every state, k after C's sub-state: both still reach the states below.
    EXPECT_EQ(lookUp(script, e, "g"), lookUp(script, script, "g"));
    EXPECT_EQ(lookUp(script, e, "k"), lookUp(script, c, "k"));
    // Lookup goes outwards only: k belongs to C, so the enclosing B does not see it.
    EXPECT_EQ(lookUp(script, b, "k"), nullptr);
    // A state's own function is not its enclosing states' or its siblings'.
    EXPECT_TRUE(lookUp(script, z, "h"));
    EXPECT_EQ(lookUp(script, script, "h"), nullptr);
    EXPECT_EQ(lookUp(script, a, "h"), nullptr);
    // Every state's map has the same length.
    for (int i = 0; i < script->stateCount(); ++i)
        EXPECT_EQ(script->state(i)->functionSlotCount(), script->functionSlotCount()) << i;

    // E's enter block runs before the first frame: f gives 2 from B, g gives 3 from the root and k
    // gives 5 from C. B2 is not a default state, so its enter block adds no further line.
    EXPECT_EQ(runScene({{"nest", script}}, 1), "2\n3\n5\n--- frame 1\n");
}

TEST_F(FunctionLookup, AFunctionOfASiblingStateIsNotFound) {
    // Z does declare h, but it is a sibling of A and not on A's enclosing chain, so the call in
    // A's enter block has nothing to reach.
    source.files["scripts/t/Nest.def"] = "actor Nest {\n"
                                         "    default state A {\n"
                                         "        enter { h() }\n"
                                         "    }\n"
                                         "    state Z {\n"
                                         "        void h() { }\n"
                                         "    }\n"
                                         "}\n";
    CompileOutcome nest = compile("scripts/t/Nest.def");
    // A failed compile leaves the script null, and the first message has to quote the missing
    // name.
    EXPECT_FALSE(nest.script);
    EXPECT_NE(nest.firstMessage.find("'h'"), std::string::npos) << nest.report;
}

} // namespace
