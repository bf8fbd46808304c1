/*
 * Runs short pieces of script assembly through the interpreter and compares what they print.
 * Tables of cases are spliced into one script fixture, loaded, started and run for a frame or
 * more; the same tables are then run with instruction fusing on and off, which must make no
 * difference. The death tests run code that must end in a fatal report, some of it as raw bytes
 * put in place of the statecode, in a child process whose exit code and error output are matched.
 */
#include "platform/unattended.h"
#include "script/runtime/code/fused_code.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/runtime/interpreter/interpreter.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

// The script every case runs in: its statecode is the case, and what it prints is compared.
// Locals: #0 int, #1 str, #2-#4 vec3f, #5 an int array. Fields: #0 count (5), #1 name ("tee"),
// #2-#4 where, #5 friend (an actor reference). Gadgets: #0 a Float, #1 an eIntArray.
// Functions: twice(int) #0, greet(str) #1, pause() #2, finishes() #3, noReturn() #4, same(int) #5.
// Type table: #0 int, #1 str, #2 vec3f, #3 Actor, #4 Float, #5 actor T.
std::string caseFixture(const std::string& code) {
    // The cases refer to fields, gadgets, functions and types by number, so a new entry must go
    // after the existing ones of its kind or the numbers in the tables shift. The type T comes
    // after the script it names and so gets number 5. In functions, load #-1 reads the last
    // argument.
    return R"(
native eIntArray
type int
type str
type vec3f
type Actor
type Float
script Peer {
    function int triple(int) {
        load #-1
        push_i 3
        imul
        return
    }
}
script T {
    field int count = 5
    field str name = "tee"
    field vec3f where
    field Actor friend
    gadget Float f
    gadget eIntArray ints
    node peer Peer "/g/b"
    function int twice(int) {
        load #-1
        push_i 2
        imul
        return
    }
    function str greet(str) {
        load_t #-1
        return
    }
    function void pause() {
        push_t "a"
        print_t
        yield
        push_t "b"
        print_t
        return
    }
    function int finishes() locals(str) {
        push_t "in"
        store_t #0
        push_t "fin"
        print_t
        print_nl
        end
    }
    function int noReturn() {
        push_t "x"
        print_t
    }
    function int same(int) {
        load #-1
        return
    }
    state Main default {
        statecode locals(int, str, vec3f, int[]) {
)" + code +
           R"(
            print_nl
        }
    }
}
type actor T
scene {
    group g {
        actor a T
        actor b Peer
    }
}
)";
}

// The expected text leaves out the final newline, which runCases() adds. A case that yields needs
// one frame more for each yield.
struct Case {
    const char* name;
    const char* code;
    const char* printed;
    int frames = 1;
};

using Interpreter = RuntimeTest;

// Each case's statecode runs in the first frame (and more when it yields); the cases of one
// table run one after another, and the fixture's counts must balance at the end.
void runCases(RuntimeTest& test, const Case* cases, int count) {
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        std::string fixture = caseFixture(cases[i].code);
        // The newline comes from the print_nl that the fixture puts after the case. The case that
        // ends the run inside finishes() never gets there, which is why that function prints a
        // newline of its own.
        EXPECT_EQ(test.run(fixture.c_str(), cases[i].frames), std::string(cases[i].printed) + "\n");
    }
}

// Prints add no separator, so results run together: "8146" is 8, 14 and 6. Division and remainder
// by zero give 0, and INT_MIN / -1 wraps instead of trapping. Shift counts use their low five
// bits, so 33 shifts by 1. Narrowing keeps the low bits with their sign: 70000 - 65536 = 4464 and
// 200 - 256 = -56. ieq compares words, so -0.0 and 0.0 differ there, while feq finds them equal.
const Case ARITHMETIC[] = {
    {"iadd wraps", "push_i 2147483647\npush_i1\niadd\nprint_i", "-2147483648"},
    {"idiv truncates", "push_i -7\npush_i 2\nidiv\nprint_i", "-3"},
    {"idiv by zero", "push_i 7\npush_0\nidiv\nprint_i", "0"},
    {"INT_MIN / -1", "push_i -2147483648\npush_i -1\nidiv\nprint_i", "-2147483648"},
    {"irem", "push_i -7\npush_i 3\nirem\nprint_i", "-1"},
    {"irem by zero", "push_i 7\npush_0\nirem\nprint_i", "0"},
    {"INT_MIN % -1", "push_i -2147483648\npush_i -1\nirem\nprint_i", "0"},
    {"imul wraps", "push_i 65536\npush_i 65536\nimul\nprint_i", "0"},
    {"isar", "push_i -8\npush_i 1\nisar\nprint_i", "-4"},
    {"ishr is arithmetic too", "push_i -8\npush_i 33\nishr\nprint_i", "-4"},
    {"isal", "push_i 1\npush_i 33\nisal\nprint_i", "2"},
    {"bits",
     "push_i 12\npush_i 10\niand\nprint_i\npush_i 12\npush_i 10\nior\nprint_i\npush_i 12\npush_i "
     "10\nixor\nprint_i",
     "8146"},
    {"ineg, inot, znot",
     "push_i 5\nineg\nprint_i\npush_0\ninot\nprint_i\npush_0\nznot\nprint_i\npush_i 5\nznot\nprint_i",
     "-5-110"},
    {"float arithmetic",
     "push_f 1\npush_f 4\nfdiv\nprint_f\npush_f 7.5\npush_f 2\nfrem\nprint_f\npush_f 3\nfneg\nprint_f",
     "0.251.5-3"},
    {"float comparisons",
     "push_f 1\npush_f 2\nflt\nprint_i\npush_f 2\npush_f 2\nfge\nprint_i\npush_f -0\npush_f 0\nfeq\nprint_i",
     "111"},
    {"word comparison", "push_f -0\npush_f 0\nieq\nprint_i\npush_i 3\npush_i 3\nine\nprint_i", "00"},
    {"integer comparisons", "push_i -1\npush_i 1\nilt\nprint_i\npush_i 2\npush_i 2\nigt\nprint_i", "10"},
    {"conversions",
     "push_i 3\ni2f\nprint_f\npush_f -2.7\nf2i\nprint_i\npush_i 70000\ni2s\nprint_i\npush_i "
     "200\ni2b\nprint_i",
     "3-24464-56"},
    {"f2i saturates", "push_f 3e9\nf2i\nprint_i\npush_f -3e9\nf2i\nprint_i", "2147483647-2147483648"},
};

TEST_F(Interpreter, ArithmeticAndConversions) {
    runCases(*this, ARITHMETIC, int(std::size(ARITHMETIC)));
}

// top_load counts from the top of the stack, 1 being the top. top_store takes its value off first
// and counts then: with 1, 2, 9 on the stack, #(-)2 overwrites the 1, and the prints give 2 and 9.
// Branches test the whole word, so the sign bit of -0.0 is enough to count as true. The loop needs
// both bt and bk, because bt jumps forward and bk back.
const Case STACK_AND_BRANCHES[] = {
    {"swap, dup, pop", "push_i 1\npush_i 2\nswap\nprint_i\ndup\nprint_i\nprint_i", "122"},
    {"top_load and top_store",
     "push_i 1\npush_i 2\ntop_load #(-)2\nprint_i\npush_i 9\ntop_store #(-)2\nprint_i\nprint_i", "129"},
    {"pop2 to pop4",
     "push_i "
     "7\npush_0\npush_0\npop2\npush_0\npush_0\npush_0\npop3\npush_0\npush_0\npush_0\npush_0\npop4\nprint_i",
     "7"},
    {"-0.0 branches as true",
     "push_f -0\nbt @yes\npush_t \"no\"\nprint_t\nb @done\n@yes:\npush_t \"yes\"\nprint_t\n@done:", "yes"},
    {"bf takes zero", "push_0\nbf @zero\npush_t \"no\"\nprint_t\n@zero:\npush_t \"zero\"\nprint_t", "zero"},
    {"bk with distance 0 goes on", "push_i 1\nbk -0\nprint_i", "1"},
    {"a counted loop",
     "push_0\nstore #0\n@loop:\nload #0\nprint_i\nload #0\npush_i1\niadd\ndup\nstore #0\npush_i 3\nilt\nbt "
     "@again\nb @end\n@again:\nbk @loop\n@end:",
     "012"},
};

TEST_F(Interpreter, StackAndBranches) {
    runCases(*this, STACK_AND_BRANCHES, int(std::size(STACK_AND_BRANCHES)));
}

// Common runs of instructions run as one step: they must give what the instructions give one
// by one. Locals #2-#4 serve as int scratch words here.
// A branch past 200 bytes: its distance takes two bytes.
const std::string FAR_BRANCH = "push_i1\nstore #2\npush_i 2\nstore #3\nload #2\nload #3\nigt\nbf @far\n" +
                               [] {
                                   // The 200 nops stand between the branch and its target. Since 1
                                   // > 2 fails, bf is taken, the 8 is skipped and local #3 prints
                                   // as 2.
                                   std::string body;
                                   for (int i = 0; i < 200; ++i)
                                       body += "nop\n";
                                   return body;
                               }() +
                               "push_i 8\nprint_i\n@far:\nload #3\nprint_i";

// The last row keeps a pointer into FAR_BRANCH, so that string must be defined above this table,
// as globals of one source file are initialised in order, and must not change afterwards. In the
// row with the branch into a run, the 1 pushed before the jump is the left operand: 1 < 5 prints
// y. 673720360 has the same byte, 0x28, in all four places, so an operand byte read as an
// instruction would look the same wherever reading began.
const Case COMMON_RUNS[] = {
    {"load, load, iadd, store wraps",
     "push_i 2147483647\nstore #2\npush_i1\nstore #3\nload #2\nload #3\niadd\nstore #4\nload #4\nprint_i",
     "-2147483648"},
    {"load, load, isub, store wraps",
     "push_i -2147483648\nstore #2\npush_i1\nstore #3\nload #2\nload #3\nisub\nstore #4\nload #4\nprint_i",
     "2147483647"},
    {"load, push_i1, iadd, store", "push_i 41\nstore #0\nload #0\npush_i1\niadd\nstore #0\nload #0\nprint_i",
     "42"},
    {"load, push_i, iadd, store into another local",
     "push_i 5\nstore #0\nload #0\npush_i -7\niadd\nstore #2\nload #2\nprint_i\nload #0\nprint_i", "-25"},
    {"load, store", "push_i 9\nstore #0\nload #0\nstore #2\nload #2\nprint_i", "9"},
    {"load, load leaves both in order",
     "push_i 3\nstore #0\npush_i 4\nstore #2\nload #0\nload #2\nprint_i\nprint_i", "43"},
    {"a branch into the middle of a run meets the plain instructions",
     "push_i 5\nstore #2\npush_i1\nb @mid\nload #0\n@mid:\nload #2\nilt\nbf @no\npush_t \"y\"\nprint_t\n@no:",
     "y"},
    {"operands that read as instructions stay operands",
     "push_i 673720360\nprint_i\npush_i 673720360\npush_i 673720360\nisub\nprint_i", "6737203600"},
    {"a compare-and-branch run with a two-byte distance", FAR_BRANCH.c_str(), "2"},
};

// Each int comparison followed by bf, on locals and on computed values, for the pairs (-1, 1),
// (1, 1) and (1, -1): "y" where the comparison holds.
std::string comparisonCase(const char* comparison) {
    // The result has two letters for each pair, first with operands straight from locals and then
    // with computed ones. For ile that gives yy for -1 <= 1, yy for 1 <= 1 and nn for 1 <= -1.
    std::string code;
    int label = 0;
    for (auto [a, b] : {std::pair{-1, 1}, {1, 1}, {1, -1}}) {
        for (bool fromLocals : {true, false}) {
            std::string no = "@no" + std::to_string(label);
            // Both labels of a block share one number, and the count goes up here, after its
            // second use, so the six blocks in one statecode do not clash.
            std::string done = "@done" + std::to_string(label++);
            code +=
                "push_i " + std::to_string(a) + "\nstore #2\npush_i " + std::to_string(b) + "\nstore #3\n";
            // Adding 0 leaves the values alone but puts an iadd before the comparison, so the run
            // of two loads and a comparison does not occur.
            code += fromLocals ? "load #2\nload #3\n" : "load #2\npush_0\niadd\nload #3\npush_0\niadd\n";
            code += std::string(comparison) + "\nbf " + no + "\npush_t \"y\"\nprint_t\nb " + done + "\n" +
                    no + ":\npush_t \"n\"\nprint_t\n" + done + ":\n";
        }
    }
    return code;
}

TEST_F(Interpreter, CommonRunsOfInstructionsGiveWhatTheInstructionsGive) {
    runCases(*this, COMMON_RUNS, int(std::size(COMMON_RUNS)));
    const std::pair<const char*, const char*> comparisons[] = {
        {"ilt", "yynnnn"}, {"ile", "yyyynn"}, {"igt", "nnnnyy"},
        {"ige", "nnyyyy"}, {"ine", "yynnyy"}, {"ieq", "nnyynn"},
    };
    for (auto [comparison, printed] : comparisons) {
        SCOPED_TRACE(comparison);
        EXPECT_EQ(run(caseFixture(comparisonCase(comparison)).c_str(), 1), std::string(printed) + "\n");
    }
}

// Texts and objects are counted, so a case must leave nothing unbalanced. The object field case
// ends by storing null, because the actor would otherwise hold a reference to itself. The text
// local case stores "y" last and leaves it for the end of the run to release. A null actor
// swallows a store and reads as 0 or as an empty text.
const Case TEXTS_LOCALS_FIELDS[] = {
    {"a text loaded twice", "push_t \"ab\"\ntop_load_t #(-)1\nprint_t\nprint_t", "abab"},
    {"t2w widens", "push_t \"wide\"\nt2w\nprint_w", "wide"},
    {"locals",
     "push_i 5\nstore #0\nload #0\nprint_i\npush_f 1\npush_f 2\npush_f 3\nstore3 #2\nload3 #2\nprint_v3",
     "5(1, 2, 3)"},
    {"text locals",
     "push_t \"x\"\nstore_t #1\nload_t #1\nprint_t\nunref_local_t #1\nload_t #1\nprint_t\npush_t "
     "\"y\"\nstore_t #1",
     "x"},
    {"fields",
     "push_me\nget_field #0\nprint_i\npush_i 9\npush_me\nput_field #0\npush_me\nget_field #0\nprint_i", "59"},
    {"text fields",
     "push_me\nget_field_t #1\nprint_t\npush_t \"new\"\npush_me\nput_field_t #1\npush_me\nget_field_t "
     "#1\nprint_t",
     "teenew"},
    {"multi-word fields",
     "push_f 1\npush_f 2\npush_f 3\npush_me\nput_field3 #2\npush_me\nget_field3 #2\nprint_v3", "(1, 2, 3)"},
    {"object fields",
     "push_me\npush_me\nput_field_r #5\npush_me\nget_field_r "
     "#5\npush_me\nreq\nprint_i\npush_0\npush_me\nput_field_r #5",
     "1"},
    {"fields of a null actor",
     "push_i 1\npush_0\nput_field #0\npush_0\nget_field #0\nprint_i\npush_0\nget_field_t #1\nprint_t", "0"},
};

TEST_F(Interpreter, TextsLocalsAndFields) {
    runCases(*this, TEXTS_LOCALS_FIELDS, int(std::size(TEXTS_LOCALS_FIELDS)));
}

// Stores take value, index and array in that order, and loads take index and array. An index
// outside the range drops the store and reads as 0 or an empty text, and a negative count makes an
// empty array. Cases that keep an array on the stack finish with pop_r to release it. A cast that
// does not fit gives null, which is why the actor cast to Float equals push_0.
const Case ARRAYS_AND_OBJECTS[] = {
    {"int array",
     "push_i 3\nnew_array #0 int\nstore_r #5\npush_i 7\npush_i 1\nload_r #5\nput_array\npush_i 1\nload_r "
     "#5\nget_array\nprint_i\nload_r #5\narray_length\nprint_i",
     "73"},
    {"out of range",
     "push_i 3\nnew_array #0 int\nstore_r #5\npush_i 7\npush_i 3\nload_r #5\nput_array\npush_i -1\nload_r "
     "#5\nget_array\nprint_i\npush_i 3\nload_r #5\nget_array\nprint_i",
     "00"},
    {"null arrays",
     "push_i 0\npush_0\nget_array\nprint_i\npush_0\narray_length\nprint_i\npush_me\narray_length\nprint_i",
     "001"},
    {"negative count", "push_i -4\nnew_array #0 int\narray_length\nprint_i", "0"},
    {"text array",
     "push_i 2\nnew_array #1 str\npush_t \"s\"\npush_i 0\ntop_load_r #(-)3\nput_array_t\npush_t "
     "\"lost\"\npush_i 5\ntop_load_r #(-)3\nput_array_t\npush_i 0\ntop_load_r "
     "#(-)2\nget_array_t\nprint_t\npush_i 1\ntop_load_r #(-)2\nget_array_t\nprint_t\npush_i 9\ntop_load_r "
     "#(-)2\nget_array_t\nprint_t\npop_r",
     "s"},
    {"object array",
     "push_i 2\nnew_array #3 Actor\npush_me\npush_i 1\ntop_load_r #(-)3\nput_array_r\npush_me\npush_i "
     "7\ntop_load_r #(-)3\nput_array_r\npush_i 1\ntop_load_r "
     "#(-)2\nget_array_r\npush_me\nreq\nprint_i\npop_r",
     "1"},
    {"vector array fields",
     "push_i 2\nnew_array #2 vec3f\npush_f 4\npush_i 1\ntop_load_r #(-)3\nput_array_field.y/3\npush_i "
     "1\ntop_load_r #(-)2\nget_array3\nprint_v3\npop_r",
     "(0, 4, 0)"},
    {"identity tests", "push_me\npush_me\nreq\nprint_i\npush_me\npush_0\nrne\nprint_i", "11"},
    {"casts",
     "push_me\ncast #3 c++ node Actor\npush_me\nreq\nprint_i\npush_me\ncast #4 c++ gadget "
     "Float\npush_0\nreq\nprint_i\npush_me\ncast #5 actor T.def\npush_me\nreq\nprint_i",
     "111"},
    {"new actor", "new #5 actor T.def\nprint_r",
     "T{\n    count = 5\n    name = \"tee\"\n    where = (0, 0, 0)\n    friend = <null>\n}"},
    {"vectors",
     "push_f 1\npush_f 2\npush_f 3\npush_f 1\npush_f 1\npush_f 1\nadd_33\nprint_v3\npush_f 1\npush_f "
     "2\npush_f 3\npush_f 2\nmul_3f\nvec_access3.z\nprint_f\npush_f 1\npush_f 0\npush_f 0\npush_f 0\npush_f "
     "1\npush_f 0\ndot_33\nprint_f",
     "(2, 3, 4)60"},
    {"quaternion rotation",
     "push_f 0\npush_f 0\npush_f 0\npush_f 1\npush_f 1\npush_f 2\npush_f 3\nmul_q3\nprint_v3", "(1, 2, 3)"},
    {"print forms",
     "push_f 1\npush_f 2\nprint_v2\npush_i1\nprint_z\npush_f 0\npush_f 0\npush_f 0\npush_f "
     "1\nprint_q\npush_f 1\npush_f 2\npush_f 3\nprint_ln",
     "(1, 2)true((0, 0, 1), 0)(123)"},
};

TEST_F(Interpreter, ArraysObjectsAndVectors) {
    runCases(*this, ARRAYS_AND_OBJECTS, int(std::size(ARRAYS_AND_OBJECTS)));
}

// For fn_invoke the receiver lies below the arguments, as it does for send and status, but
// invoke_stack_member takes it from the top, after them. A null receiver still takes its arguments
// off the stack and gives the return type's default. The pause case needs two frames: "a" prints
// in the first, then "b" and "c" after the yield.
const Case CALLS[] = {
    {"script function", "push_me\npush_i 21\nfn_invoke twice #0 (1 cells, retType=int)\nprint_i", "42"},
    {"function of another actor",
     "get_node #0\npush_i 5\nfn_invoke triple #0 (1 cells, retType=int)\nprint_i", "15"},
    {"text through a function", "push_me\npush_t \"hi\"\nfn_invoke greet #1 (1 cells, retType=str)\nprint_t",
     "hi"},
    {"null receiver gives the default and releases the arguments",
     "push_0\npush_t \"lost\"\nfn_invoke greet #1 (1 cells, retType=str)\nprint_t\npush_0\npush_i "
     "4\nfn_invoke twice #0 (1 cells, retType=int)\nprint_i",
     "0"},
    {"a yield resumes in the called function",
     "push_me\nfn_invoke pause #2 (0 cells, retType=void)\npush_t \"c\"\nprint_t", "abc", 2},
    {"end in a called function ends the run",
     "push_me\nfn_invoke finishes #3 (0 cells, retType=int)\npush_t \"after\"\nprint_t", "fin"},
    {"running off a function's end returns the default",
     "push_me\nfn_invoke noReturn #4 (0 cells, retType=int)\nprint_i", "x0"},
    {"natives",
     "push_i 2\npush_i 9\nget_gadget #1\ninvoke_stack_member set\npush_i 2\nget_gadget "
     "#1\ninvoke_stack_member get\nprint_i",
     "9"},
    {"native on null", "push_i 2\npush_0\ninvoke_stack_member get\nprint_i", "0"},
    {"built-ins",
     "push_f 16\ninvoke sqrtf\nprint_f\npush_f -2\ninvoke absf\nprint_f\npush_t \"t\"\ninvoke PTAG\nprint_w",
     "42PTAG(t)"},
    {"statuses and sends",
     "get_gadget #0\npush_f 2.5\nsend set(n)\nget_gadget #0\npush_f 2.5\nstatus "
     "eq(n)\nprint_i\npush_0\npush_f 1\nstatus eq(n)\nprint_i\nget_gadget #0\npush_t \"ignored\"\nsend "
     "add(ag)",
     "10"},
    {"the frame step", "get_special #0\nprint_f", "1"},
};

TEST_F(Interpreter, CallsNativesAndMessages) {
    runCases(*this, CALLS, int(std::size(CALLS)));
}

// Calls on the running actor and loops whose back branch meets their test, as compiled code has
// them. Locals #2-#4 serve as int scratch words.
std::string countedLoop(const char* comparison, int from) {
    // The loop prints local #2 through same() while the comparison with 3 holds, and bk jumps back
    // onto the two loads of the test, not into its middle. The second test, against 6, ends loops
    // whose comparison would go on holding: ige from 3 prints 3, 4 and 5.
    return "push_i " + std::to_string(from) + "\nstore #2\npush_i 3\nstore #3\n@test:\nload #2\nload #3\n" +
           comparison +
           "\nbf @end\nget_obj\nload #2\nfn_invoke same #5 (1 cells, retType=int)\nprint_i\nload "
           "#2\npush_i1\niadd\nstore #2\nload #2\npush_i 6\nilt\nbf @end\nbk @test\n@end:";
}

// In the last case the jump skips the second get_obj, so the receiver pushed before the jump must
// serve the call, and the 4 in local #0 comes back.
const Case CALLS_AND_LOOPS[] = {
    {"a call with a local",
     "push_i 8\nstore #0\nget_obj\nload #0\nfn_invoke same #5 (1 cells, retType=int)\nprint_i", "8"},
    {"a call without arguments that runs off its end",
     "get_obj\nfn_invoke noReturn #4 (0 cells, retType=int)\nprint_i", "x0"},
    {"a branch past the receiver meets the plain instructions",
     "push_i 4\nstore #0\nget_obj\nb @mid\nget_obj\n@mid:\nload #0\nfn_invoke same #5 (1 cells, "
     "retType=int)\nprint_i",
     "4"},
};

// The plain code (no runs fused) gives what the fused code gives, case for case.
TEST_F(Interpreter, FusedAndPlainCodeGiveTheSameResults) {
    struct Restore {
        // Fusing is a global switch; the destructor puts it back on however the test is left, so
        // that later tests do not run plain code by accident.
        ~Restore() { FusedCode::setFusing(true); }
    } restore;
    const std::pair<const Case*, int> tables[] = {
        {ARITHMETIC, int(std::size(ARITHMETIC))},
        {STACK_AND_BRANCHES, int(std::size(STACK_AND_BRANCHES))},
        {COMMON_RUNS, int(std::size(COMMON_RUNS))},
        {TEXTS_LOCALS_FIELDS, int(std::size(TEXTS_LOCALS_FIELDS))},
        {ARRAYS_AND_OBJECTS, int(std::size(ARRAYS_AND_OBJECTS))},
        {CALLS, int(std::size(CALLS))},
        {CALLS_AND_LOOPS, int(std::size(CALLS_AND_LOOPS))},
    };
    // Each comparison as a loop's test from 0 and from 3 up to 3 (the body stops at 6).
    struct Loop {
        const char* comparison;
        const char* fromZero;
        const char* fromThree;
    };
    // For example ile from 0 prints 0 to 3, since 3 <= 3 still holds, while igt prints nothing
    // from either start because neither 0 nor 3 is greater than 3.
    const Loop loops[] = {
        {"ilt", "012", ""}, {"ile", "0123", "3"}, {"igt", "", ""},
        {"ige", "", "345"}, {"ine", "012", ""},   {"ieq", "", "3"},
    };
    for (bool fusing : {true, false}) {
        SCOPED_TRACE(fusing ? "fused" : "plain");
        // The switch is set before the cases run, and run() gets the whole fixture text again each
        // time, so both rounds start from the source.
        FusedCode::setFusing(fusing);
        for (auto [cases, count] : tables)
            runCases(*this, cases, count);
        for (const Loop& loop : loops)
            for (int from : {0, 3}) {
                SCOPED_TRACE(std::string(loop.comparison) + " from " + std::to_string(from));
                EXPECT_EQ(run(caseFixture(countedLoop(loop.comparison, from)).c_str(), 1),
                          std::string(from == 0 ? loop.fromZero : loop.fromThree) + "\n");
            }
    }
}

TEST_F(Interpreter, BuiltinLinesAndTheLogSwitch) {
    std::string out = run(caseFixture("push_i 7\ninvoke printi\npush_t \"z\"\ninvoke prints").c_str(), 1);
    // The built-ins write "** " and a newline of their own; the empty line at the end is the
    // fixture's print_nl.
    EXPECT_EQ(out, "** 7\n** z\n\n");

    struct Quiet final : eRuntimeLink {
        bool isLogOn() override { return false; }
    };
    // Static, because setRuntimeLink() is given its address and the object must outlive this body.
    // With the log off, even the fixture's print_nl writes nothing.
    static Quiet quiet;
    setRuntimeLink(&quiet);
    out = run(caseFixture("push_i 7\nprint_i\npush_me\nprint_r\ninvoke printi").c_str(), 1);
    EXPECT_EQ(out, "");
}

// A fixture whose statecode is replaced by raw bytes, run until the fatal report ends the process.
void runRawStatecode(const std::vector<std::uint8_t>& bytes) {
    setUnattended(true);
    // With throwing off, a fatal report ends the process with code 1, which the death tests
    // expect. A caller must therefore run this in a child process.
    setErrorfThrows(false);
    registerRuntimeTestClasses();
    Fixture fixture;
    loadFixture(fixture, caseFixture("nop").c_str(), "test");
    Script* script = fixture.script("T");
    // State 1 is Main. Its code is replaced after loading and before the scene starts, so the
    // bytes bypass the script parser and the first frame runs them.
    Fnct* statecode = script->state(1)->codeBlock(BLOCK_STATECODE);
    statecode->code.clear();
    for (std::uint8_t byte : bytes)
        statecode->code.push(byte);
    startScene(fixture.scene());
    runFrames(fixture.scene(), 1);
}

using InterpreterDeathTest = RuntimeTest;

TEST_F(InterpreterDeathTest, OpcodesThatCannotRunAreFatal) {
    struct Fatal {
        // The list refers to an array that lives as long as the cases table, since it is
        // initialised there in place; a copy of the struct would not keep that array alive.
        std::initializer_list<std::uint8_t> code;
        const char* report;
    };
    // The reports are regular expressions, hence the escaped brackets. For sends and statuses the
    // parameter type is the distance from the base opcode, so OP_STATUS + 6 is reported as type 6.
    const Fatal cases[] = {
        {{0x00}, "Error\\[Fnct_exec\\(844\\)\\]: unknown op 0x00"},
        {{62}, "unknown op 0x3E"},
        {{OP_PUT_CLASS_FIELD4}, "unknown op 0x46"},
        {{OP_PAD4, 0}, "unknown op 0xA4"},
        {{184}, "unknown op 0xB8"},
        {{33, 33, OP_STATUS + 6, 0}, "Error\\[Fnct_exec\\(776\\)\\]: Unknown param type \\(6\\)."},
        {{33, OP_SEND + 7, 0}, "Unknown param type \\(7\\)."},
    };
    for (const Fatal& fatal : cases)
        EXPECT_EXIT(runRawStatecode(fatal.code), ::testing::ExitedWithCode(1), fatal.report);
}

// Six words of locals and 57 pushes make 63, so the instruction that meets the full stack is the
// bk at offset 1, and that is the one reported.
TEST_F(InterpreterDeathTest, TheStackOverflowsAtSixtyThreeWords) {
    EXPECT_EXIT(
        {
            setUnattended(true);
            setErrorfThrows(false);
            Fixture fixture;
            loadFixture(fixture, caseFixture("@push:\npush_0\nbk @push").c_str(), "test");
            startScene(fixture.scene());
            runFrames(fixture.scene(), 1);
        },
        ::testing::ExitedWithCode(1),
        "Error\\[Fnct_exec\\(1078\\)\\]:\nstack overflow in '<statecode>'/6 at 1.\nin actor a\nin state "
        "T::Main\nin script T\n");
}

// A loop that lost its yield would freeze the frame for ever; past the bound of processor time it
// is a fatal report naming the actor, the function and the offset, the state and the script. The
// loops: a plain back branch, a back branch onto a compare-and-branch run as one step, and a loop
// whose every round calls a function.
TEST_F(InterpreterDeathTest, ALoopWithoutYieldIsStoppedWithAReport) {
    // In the second loop a local always equals itself, so bf is never taken. The third pops each
    // result, since otherwise the stack would overflow before the time bound is reached. The bound
    // may be noticed in the caller or in twice(), so the expected report allows both names and any
    // offset.
    const char* loops[] = {
        "@spin:\nbk @spin", "@spin:\nload #0\nload #0\nieq\nbf @out\nbk @spin\n@out:",
        "@spin:\npush_me\npush_i 1\nfn_invoke twice #0 (1 cells, retType=int)\npop\nbk @spin"};
    for (const char* loop : loops)
        EXPECT_EXIT(
            {
                setUnattended(true);
                setErrorfThrows(false);
                setScriptStepBound(0.2);
                Fixture fixture;
                loadFixture(fixture, caseFixture(loop).c_str(), "test");
                startScene(fixture.scene());
                runFrames(fixture.scene(), 1);
            },
            ::testing::ExitedWithCode(1),
            "Error\\[Fnct_exec\\(0\\)\\]:\nscript step of actor a ran 0.2 s without yielding \\(a loop "
            "without 'yield'\\?\\) in '(<statecode>'/6|twice'/7) at [0-9]+.\nin state T::Main\nin script T\n")
            << loop;
}

// Steps that yield are timed one by one: many short steps whose sum passes the bound go on.
TEST_F(Interpreter, StepsThatYieldAreNotStoppedWhateverTheirSum) {
    // This test runs in the process itself, so the small bound also holds for whatever runs next
    // until it is raised again below.
    setScriptStepBound(0.02);
    Fixture fixture;
    loadFixture(
        fixture,
        caseFixture("@round:\npush_0\nstore #0\n@spin:\nload #0\npush_i1\niadd\ndup\nstore #0\npush_i "
                    "20000\nilt\nbf @rest\nbk @spin\n@rest:\nyield\nbk @round")
            .c_str(),
        "test");
    startScene(fixture.scene());
    std::clock_t start = std::clock();
    int frames = 0;
    // Runs for 0.1 s of processor time, five times the bound, with a cap on the frames so that the
    // loop ends even if the clock hardly moves.
    while (std::clock() - start < CLOCKS_PER_SEC / 10 && frames < 100000) {
        runFrames(fixture.scene(), 1);
        ++frames;
    }
    setScriptStepBound(10.0);
    // Fails if the cap was reached first, because then the sum of the steps never passed the bound
    // and nothing was shown.
    EXPECT_GE(std::clock() - start, CLOCKS_PER_SEC / 10) << frames << " frames";
}

// The statecode starts with its six words of locals; these runs reach the limit inside a run of
// instructions that otherwise goes as one step, and the report names the plain instruction.
TEST_F(InterpreterDeathTest, AnOverflowInsideACommonRunIsReportedAtItsInstruction) {
    struct Overflow {
        const char* name;
        int pushes;
        std::initializer_list<std::uint8_t> tail;
        const char* report;
    };
    // The check comes before an instruction runs and fails once 63 words are in use, even if that
    // instruction would take words off. In the second case 6 locals, 55 pushes and two loads make
    // 63. The pushes fill offsets 0 to 54 and each load takes two bytes, so the comparison stands
    // at 59 and is the one named.
    const Overflow cases[] = {
        {"the second of two loads",
         56,
         {OP_LOAD, 16, OP_LOAD, 16},
         "stack overflow in '<statecode>'/6 at 58."},
        {"the comparison after two loads",
         55,
         {OP_LOAD, 16, OP_LOAD, 16, OP_ILT, OP_BF, 0},
         "stack overflow in '<statecode>'/6 at 59."},
        {"the iadd after a load and a constant",
         55,
         {OP_LOAD, 16, OP_PUSH_I1, OP_IADD, OP_STORE, 16},
         "stack overflow in '<statecode>'/6 at 58."},
    };
    for (const Overflow& overflow : cases) {
        SCOPED_TRACE(overflow.name);
        // Parentheses matter here: they ask for that many copies of the opcode, where braces would
        // make a vector of two elements.
        std::vector<std::uint8_t> bytes(std::size_t(overflow.pushes), OP_PUSH_0);
        bytes.insert(bytes.end(), overflow.tail);
        EXPECT_EXIT(runRawStatecode(bytes), ::testing::ExitedWithCode(1), overflow.report);
    }
}

TEST_F(InterpreterDeathTest, BranchesPastTheEndEndTheCode) {
    // Every one of these branches is taken: the tests before bf come out false, as 0 == 1 and a
    // local unequal to itself do, and bt sees a 1. Leaving the code this way ends it quietly, so
    // the child reaches exit(0), while a fatal report would give code 1.
    const std::initializer_list<std::uint8_t> cases[] = {
        {OP_PUSH_0, OP_BF, 100},
        {OP_PUSH_I1, OP_BT, 0x80, 0xFF},
        {OP_B, 100},
        {OP_PUSH_0, OP_PUSH_I1, OP_IEQ, OP_BF, 100},
        {OP_LOAD, 16, OP_LOAD, 16, OP_INE, OP_BF, 100},
    };
    for (auto code : cases)
        EXPECT_EXIT(
            {
                runRawStatecode(code);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
}

// down() calls itself without end, and the frames run out. Offset 1 is the fn_invoke, which
// follows the one-byte push_me.
TEST_F(InterpreterDeathTest, CallsDeeperThanTheFrameStackAreFatal) {
    EXPECT_EXIT(
        {
            setUnattended(true);
            setErrorfThrows(false);
            Fixture fixture;
            loadFixture(fixture, R"(
script Deep {
    function void down() {
        push_me
        fn_invoke down #0 (0 cells, retType=void)
        return
    }
    statecode {
        push_me
        fn_invoke down #0 (0 cells, retType=void)
    }
}
scene {
    actor a Deep
}
)",
                        "test");
            startScene(fixture.scene());
            runFrames(fixture.scene(), 1);
        },
        ::testing::ExitedWithCode(1), "frame stack overflow in 'down'/7 at 1.");
}

} // namespace

namespace {

// A body the event system runs later may not shift or yield: it has no state machine step to
// hand the result to.
TEST_F(InterpreterDeathTest, ShiftsAndYieldsInAfterBodiesAreFatal) {
    // The body between after and @skip is run later, and the delay of 0 makes it due within the
    // single frame that is run. Reports are matched to fixtures by index, so both arrays must keep
    // the same order.
    const char* const fixtures[] = {
        R"(
script Later {
    state A default {
        statecode {
            push_f 0
            after @skip
            shift Later::B(using Later)
            @skip:
        }
    }
    state B {
    }
}
scene {
    actor later Later
}
)",
        R"(
script Later {
    statecode {
        push_f 0
        after @skip
        yield
        end
        @skip:
    }
}
scene {
    actor later Later
}
)"};
    const char* const reports[] = {
        "Error\\[Fnct_exec\\(2883\\)\\]: later: 'shift' with 'after' is not supported.",
        "Error\\[Fnct_exec\\(2885\\)\\]: later: 'yield' with 'after' is not supported."};
    for (int i = 0; i < 2; ++i)
        EXPECT_EXIT(
            {
                setUnattended(true);
                setErrorfThrows(false);
                Fixture fixture;
                loadFixture(fixture, fixtures[i], "test");
                startScene(fixture.scene());
                runFrames(fixture.scene(), 1);
            },
            ::testing::ExitedWithCode(1), reports[i]);
}

// The enter block runs while the scene starts, so the report comes from startScene() and no frame
// is needed.
TEST_F(InterpreterDeathTest, YieldInAnEnterBlockIsFatal) {
    EXPECT_EXIT(
        {
            setUnattended(true);
            setErrorfThrows(false);
            Fixture fixture;
            loadFixture(fixture, R"(
script Eager {
    state Main default {
        enter {
            yield
        }
    }
}
scene {
    actor a Eager
}
)",
                        "test");
            startScene(fixture.scene());
        },
        ::testing::ExitedWithCode(1),
        "Error\\[State\\(367\\)\\]:\nCan't yield obj inside <enter> block.\nState: 'Eager::Main'.");
}

} // namespace
