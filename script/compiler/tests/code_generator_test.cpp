/*
 * Compiles small scripts held as text in the fixture's source.files and checks the result in one
 * of two ways. Tests of encoding and size limits look at the bytes of the enter block or at the
 * error report; tests of behaviour put the compiled scripts in a scene, run it and compare the
 * printed text. Sources must be in place before the compile that reads them.
 */
#include "script/compiler/code_generator.h"
#include "script/compiler/script_type.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/opcodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CodeGenerator = CompilerTest;

// Copies the bytes of the enter block; a script without one gives an empty vector, so a comparison
// fails instead of following a null pointer.
std::vector<std::uint8_t> enterCode(Script* script) {
    Fnct* enter = script->codeBlock(BLOCK_ENTER);
    return enter ? std::vector<std::uint8_t>(enter->code.begin(), enter->code.end())
                 : std::vector<std::uint8_t>();
}

TEST_F(CodeGenerator, FunctionPosition130TakesTheTwoByteIndex) {
    std::string text = "actor Many {\n";
    // The bound is inclusive: 131 functions are declared, which puts f130 at position 130, beyond
    // the 127 that fits in a one-byte index. It is encoded as 0x80 0x82, followed by 0 argument
    // cells and the result type.
    for (int i = 0; i <= 130; ++i)
        text += "    void f" + std::to_string(i) + "() { }\n";
    text += "    enter { f130() }\n}\n";
    source.files["scripts/t/Many.def"] = text;
    CompileOutcome outcome = compile("scripts/t/Many.def");
    ASSERT_TRUE(outcome.script) << outcome.report;
    std::vector<std::uint8_t> expected = {OP_GET_OBJ, OP_FN_INVOKE, 0x80, 0x82, 0, ST_VOID};
    EXPECT_EQ(enterCode(outcome.script), expected);
}

TEST_F(CodeGenerator, TypeAtRegistryPosition200TakesTheTwoByteIndex) {
    // The element type float[] made at position 200.
    arrayTypeOf(basicType(ST_CHAR), 200 - typeRegistry().count());
    // The nested char arrays fill the registry up to 200 entries, so the next new type gets
    // position 200. Had float[] been registered earlier, it would have kept a lower position and
    // the test would not reach the two-byte form; this assert guards against that.
    ASSERT_EQ(registryIndex(arrayTypeOf(basicType(ST_FLOAT), 1)), 200);
    source.files["scripts/t/Grid.def"] =
        "actor Grid {\n    float[][] rows\n    enter { rows = new float[][4] }\n}\n";
    CompileOutcome outcome = compile("scripts/t/Grid.def");
    ASSERT_TRUE(outcome.script) << outcome.report;
    // The length 4 is pushed as four bytes, low byte first. The operand of OP_NEW_ARRAY is the
    // element type, float[], not float[][]: position 200 becomes 0x80 0xC8.
    std::vector<std::uint8_t> expected = {OP_PUSH_I,      4, 0, 0, 0, OP_NEW_ARRAY, 0x80, 0xC8, OP_PUSH_ME,
                                          OP_PUT_FIELD_R, 0};
    EXPECT_EQ(enterCode(outcome.script), expected);
}

// A branch cannot grow past 0x7FFF bytes before the code buffer is full: the buffer's limit is
// the one that fires, and nothing is written past it.
TEST_F(CodeGenerator, CodeBeyondTheBufferStopsWithTheOverrunErrorFirst) {
    std::string text = "actor Big {\n    int count\n    enter {\n        if (count == 0) {\n";
    // 4200 * 8 = 33600 bytes, more than both the 16384 of the buffer and the 32767 a branch can
    // span. Either error could therefore apply, and the checks below require the buffer's and rule
    // out the branch's.
    for (int i = 0; i < 4200; ++i) // eight bytes each
        text += "            count = 2\n";
    text += "        }\n    }\n}\n";
    source.files["scripts/t/Big.def"] = text;
    CompileOutcome outcome = compile("scripts/t/Big.def");
    EXPECT_EQ(outcome.script, nullptr);
    EXPECT_NE(outcome.report.find("converToCode: buffer overrun (BUF_SZ=16384)."), std::string::npos)
        << outcome.report;
    EXPECT_EQ(outcome.report.find("stmt too large"), std::string::npos);
}

TEST_F(CodeGenerator, CodeUpToTheBufferSizeCompiles) {
    std::string text = "actor Big {\n    int count\n    enter {\n";
    // 2000 * 8 = 16000 bytes, a little under the limit of 16384. The exact size checked below also
    // shows that nothing is added after the last statement.
    for (int i = 0; i < 2000; ++i)
        text += "        count = 2\n";
    text += "    }\n}\n";
    source.files["scripts/t/Big.def"] = text;
    CompileOutcome outcome = compile("scripts/t/Big.def");
    ASSERT_TRUE(outcome.script) << outcome.report;
    EXPECT_EQ(enterCode(outcome.script).size(), 16000u);
}

TEST_F(CodeGenerator, ReferenceLocalsAreReleasedBeforeTextLocals) {
    source.files["scripts/t/Locals.def"] = "actor Locals {\n"
                                           "    enter {\n"
                                           "        str text\n"
                                           "        Gadget g\n"
                                           "    }\n"
                                           "}\n";
    CompileOutcome outcome = compile("scripts/t/Locals.def");
    ASSERT_TRUE(outcome.script) << outcome.report;
    // The declarations put text in local 16 and g in local 17. At the end g is released first, by
    // storing null in 17, and only then text, by OP_STORE_T0 on 16, although text was declared
    // first. The OP_NOP bytes are part of the expected code, so any change in their number fails
    // the test.
    std::vector<std::uint8_t> expected = {OP_NOP,      OP_NOP, OP_NOP, OP_PUSH_0, OP_STORE_R, 17,
                                          OP_NOP,      OP_NOP, OP_NOP, OP_NOP,    OP_NOP,     OP_NOP,
                                          OP_STORE_T0, 16,     OP_NOP, OP_NOP,    OP_NOP};
    EXPECT_EQ(enterCode(outcome.script), expected);
}

} // namespace

namespace {

TEST_F(CodeGenerator, ArraysRunAsWritten) {
    source.files["scripts/t/Arrays.def"] = "actor Arrays {\n"
                                           "    int[] list\n"
                                           "    vec3f[] points\n"
                                           "    enter {\n"
                                           "        list = new int[3]\n"
                                           "        list[1] = 5\n"
                                           "        points = new vec3f[2]\n"
                                           "        points[0].y = list[1]\n"
                                           "        list = {1, 2, 3}\n"
                                           "        println($list, \" \", list[2], \" \", points[0].y)\n"
                                           "    }\n"
                                           "}\n";
    CompileOutcome outcome = compile("scripts/t/Arrays.def");
    ASSERT_TRUE(outcome.script) << outcome.report;
    std::string printed = runScene({{"arrays", outcome.script}}, 0);
    // The 5 went from list[1] into points[0].y before list was replaced, so it must survive the
    // new array. list[2] is 3 only because the initializer {1, 2, 3} took the place of the first
    // array.
    EXPECT_EQ(printed, "3 3 5\n");
}

} // namespace

namespace {

TEST_F(CodeGenerator, CallOnAnArrayOfActorsCallsEachAndKeepsTheLastResult) {
    source.files["scripts/t/Lamp.def"] = "actor Lamp {\n"
                                         "    int calls\n"
                                         "    int report(int base) {\n"
                                         "        calls = calls + 1\n"
                                         "        println(\"lamp \", base + calls)\n"
                                         "        return base + calls + 1\n"
                                         "    }\n"
                                         "}\n";
    source.files["scripts/t/Lister.def"] = "actor Lister {\n"
                                           "    actor Lamp[] lamps(\"../lamp*\")\n"
                                           "    enter {\n"
                                           "        int last = lamps.report(10)\n"
                                           "        println(\"last \", last)\n"
                                           "    }\n"
                                           "}\n";
    CompileOutcome lister = compile("scripts/t/Lister.def");
    ASSERT_TRUE(lister.script) << lister.report;
    CompileOutcome lamp = compile("scripts/t/Lamp.def");
    // The names matter: "../lamp*" in Lister has to match lamp1, lamp2 and lamp3, which share one
    // script but are separate actors.
    std::string printed = runScene(
        {{"lamp1", lamp.script}, {"lamp2", lamp.script}, {"lamp3", lamp.script}, {"lister", lister.script}},
        0);
    // Each lamp raises its own calls from 0 to 1, so each prints 10 + 1 = 11 and returns 12. A
    // counter shared through the script would print 11, 12, 13.
    EXPECT_EQ(printed, "lamp 11\nlamp 11\nlamp 11\nlast 12\n");
}

} // namespace

namespace {

TEST_F(CodeGenerator, NewRunsTheConstructorOrTheFieldInitialisers) {
    source.files["scripts/t/Counter.def"] = "class Counter {\n"
                                            "    int value\n"
                                            "    int step\n"
                                            "    constructor(int a) { value = a  step = 1 }\n"
                                            "    constructor{} { value = value + 100 }\n"
                                            "    int next() { value = value + step  return value }\n"
                                            "}\n";
    source.files["scripts/t/User.def"] = "import scripts.t.Counter\n"
                                         "actor User {\n"
                                         "    enter {\n"
                                         "        Counter a = new Counter(5)\n"
                                         "        Counter b = new Counter{value = 1, step = 10}\n"
                                         "        println(a.next(), \" \", b.next())\n"
                                         "    }\n"
                                         "}\n";
    CompileOutcome user = compile("scripts/t/User.def");
    ASSERT_TRUE(user.script) << user.report;
    std::string printed = runScene({{"user", user.script}}, 0);
    // For a, the constructor sets value 5 and step 1, so next() gives 6. For b, the braces set
    // value 1 and step 10, then constructor{} adds 100, and next() gives 101 + 10 = 111. If
    // constructor{} ran before the field values were stored, b would give 11; if it also ran for
    // a, a would give 106.
    EXPECT_EQ(printed, "6 111\n");
}

} // namespace
