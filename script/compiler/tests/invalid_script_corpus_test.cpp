// Scripts that must not compile: each names the stage that fails, the number of errors and the
// first message with its place. The cases compile through the same driver as the script tool.
#include "script/compiler/tag_lookup.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds a table of small broken scripts to the compiler, one test per row, and compares the
// outcome with the row's stage, error count and first message. Each test puts the row's source
// into the in-memory files as Case.def, next to three fixed helper scripts that a row may extend
// or import. A tag lookup that knows a single tag is installed around the compile and taken out
// again at the end. The row's name, made fit for an identifier, becomes the name of the test.
struct InvalidCase {
    // Also the source of the test's name, so it must stay unique after caseName has replaced
    // spaces and punctuation with underscores.
    const char* name;
    // Line breaks and indentation are part of the expectation: adding a space before a token moves
    // the column in firstMessage.
    const char* source; // compiled as scripts/t/Case.def
    // Tells which pass has to stop the script. Go by this field and not by the headings in the
    // table: "final state extended" stands under check 2 but expects "semantic check1".
    const char* stage;
    // The total for the run, which may be higher than the one message compared. "two initial
    // blocks" expects 2 errors while its row spells out just the first.
    int errors;
    // Matched in full, with the path, the position and the two spaces after the colon. Rewording a
    // compiler message means changing its rows here.
    const char* firstMessage;
};

// A base script beside every case, for the cases that extend one.
constexpr const char* BASE_SCRIPT = "actor Base {\n"
                                    "    default state idle {\n"
                                    "        default state inner { }\n"
                                    "    }\n"
                                    "    final void locked() { }\n"
                                    "    void open() { }\n"
                                    "}\n";

// Takes "toggle" from itself and "flip" from switches.
constexpr const char* LAMP_SCRIPT = "actor Lamp {\n"
                                    "    when me.toggle() { }\n"
                                    "    when Switch.flip() { }\n"
                                    "}\n";

// Positions are (line,column), with lines counted from 1 and columns from 0. In "second default
// state" the third line has four spaces, "default" in columns 4 to 10 and a space, so "state"
// starts at 12 and the message says (3,12). Limits are tried just past the edge: six vec3f
// parameters take 6 * 3 = 18 cells against a maximum of 16. In the nesting row the error falls on
// state l, the twelfth one nested, so the actor itself uses up one of the 12 levels.
const InvalidCase CASES[] = {
    // Declarations and check 1.
    {"state override needs its modifier", "actor Case extends Base {\n    state idle { }\n}\n",
     "semantic check1", 1,
     "scripts/t/Case.def(2,4):  overriding state 'idle' requires explicit <overridden> modifier."},
    {"overridden state that is not inherited", "actor Case {\n    overridden state walk { }\n}\n",
     "semantic check1", 1,
     "scripts/t/Case.def(2,15):  state 'walk' has <overridden> modifier, but not found in super context."},
    {"second default state", "actor Case {\n    default state a { }\n    default state b { }\n}\n",
     "semantic check1", 1, "scripts/t/Case.def(3,12):  <default> state already present."},
    {"states nested too deep",
     "actor Case {\n default state a { default state b { default state c { default state d { default state e "
     "{\n"
     " default state f { default state g { default state h { default state i { default state j {\n"
     " default state k { default state l { } } } } } } } } } } } }\n}\n",
     "semantic check1", 1, "scripts/t/Case.def(4,27):  actor too deep: max 12 levels."},
    {"unknown gadget class", "actor Case {\n    gadget Nope n\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(2,11):  Class 'Nope' is not registered."},
    {"gadget name used twice", "actor Case {\n    gadget Timer timer\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(2,17):  Gadget name 'timer' already used."},
    {"unknown gadget property", "actor Case {\n    prop timer.nope = 1\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(2,4):  unknown prop 'timer.nope'."},
    {"misc bool property given 2", "actor Case {\n    prop misc.light = 2\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(2,22):  prop 'misc.light' requires -bool- value."},
    {"when on an event the gadget does not send", "actor Case {\n    when timer.nope() { }\n}\n",
     "semantic check1", 1,
     "scripts/t/Case.def(2,15):  event 'nope' not exported by [c++ gadget Timer] 'timer'."},
    {"when on a name that is no gadget", "actor Case {\n    when lamp.on() { }\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(2,9):  gadget 'lamp' not found."},
    {"two initial blocks", "actor Case {\n    int x\n    initial { x = 1 }\n    initial { x = 2 }\n}\n",
     "semantic check1", 2, "scripts/t/Case.def(4,4):  <initial> block already declared elsewhere."},
    {"initial value of the wrong kind", "actor Case {\n    str s\n    initial { s = 1 }\n}\n",
     "semantic check1", 1,
     "scripts/t/Case.def(3,18):  Field 'str s' must be initialized using -str constant-."},
    {"editable field below the root",
     "actor Case {\n    default state a {\n        editable int x\n    }\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(3,8):  editable field can be placed only in topmost state (field 'x')."},
    {"persistent text field", "actor Case {\n    persistent str s\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(2,4):  persistent <str> not supported (field 's')."},
    {"two enter blocks", "actor Case {\n    enter { }\n    enter { }\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(3,4):  multiple <enter> blocks."},
    {"function declared twice", "actor Case {\n    void f() { }\n    void f() { }\n}\n", "semantic check1", 1,
     "scripts/t/Case.def(3,9):  function 'f' already declared elsewhere."},
    {"final function overridden", "actor Case extends Base {\n    overridden void locked() { }\n}\n",
     "semantic check1", 1,
     "scripts/t/Case.def(2,20):  function 'locked' marked as <final> and can't be overridden."},
    {"function override needs its modifier", "actor Case extends Base {\n    void open() { }\n}\n",
     "semantic check1", 1,
     "scripts/t/Case.def(2,9):  overriding function 'open' requires explicit <overridden> modifier."},
    // Check 2.
    {"local beside a field of that name",
     "actor Case {\n    int x\n    enter {\n        int x\n        x = 1\n    }\n}\n", "semantic check2", 1,
     "scripts/t/Case.def(5,8):  Variable 'x' is ambiguous."},
    {"parameters beyond sixteen cells",
     "actor Case {\n    void f(vec3f a, vec3f b, vec3f c, vec3f d, vec3f e, vec3f g) { }\n}\n",
     "semantic check2", 1,
     "scripts/t/Case.def(2,9):  18 is too many formal params' cells, maximum 16 cells."},
    {"bool on the left of plus", "actor Case {\n    int x\n    enter { x = true + 1 }\n}\n",
     "semantic check2", 1,
     "scripts/t/Case.def(3,21):  1st arg for binary '+' must be float/int/short/byte, got 'bool'."},
    {"bool compared with an int", "actor Case {\n    bool b\n    enter { b = true == 1 }\n}\n",
     "semantic check2", 1,
     "scripts/t/Case.def(3,21):  2nd arg for this binary '==' must be bool (unsafe mix of bool type)."},
    {"yield in a plain function", "actor Case {\n    void f() {\n        yield\n    }\n}\n",
     "semantic check2", 1,
     "scripts/t/Case.def(3,8):  <yield> can be placed only inside stateCode or inside <latent> functions."},
    {"super in a state that extends nothing",
     "actor Case {\n    default state a {\n        enter { super }\n    }\n}\n", "semantic check2", 1,
     "scripts/t/Case.def(3,16):  super context not found for <super>."},
    {"unknown variable", "actor Case {\n    enter { y = 1 }\n}\n", "semantic check2", 1,
     "scripts/t/Case.def(2,12):  variable 'y' not found."},
    {"vector built from too few parts", "actor Case {\n    vec3f v\n    enter { v = vec3f(1, 2) }\n}\n",
     "semantic check2", 1, "scripts/t/Case.def(3,16):  ctor 'vec3f' takes 3 argument(s)."},
    {"component a vector does not have", "actor Case {\n    vec2f v\n    float f\n    enter { f = v.z }\n}\n",
     "semantic check2", 1, "scripts/t/Case.def(4,16):  field 'z' not found in 'vec2f'."},
    {"message the gadget does not take", "actor Case {\n    enter { timer.nope() }\n}\n", "semantic check2",
     1, "scripts/t/Case.def(2,17):  method 'nope' not found in 'c++ gadget Timer'."},
    {"shift to a state that does not exist", "actor Case {\n    shift nowhere\n}\n", "semantic check2", 1,
     "scripts/t/Case.def(2,10):  state 'nowhere' cannot be found."},
    {"final state extended", "actor Case {\n    final state a { }\n    default state b extends a { }\n}\n",
     "semantic check1", 1, "scripts/t/Case.def(3,12):  state 'a' marked as <final> and can't be overridden."},
    {"extends a state that does not exist", "actor Case {\n    default state b extends nowhere { }\n}\n",
     "semantic check1", 1, "scripts/t/Case.def(2,28):  state 'nowhere' cannot be found."},
    {"inherited state extended again", "actor Case extends Base {\n    state idle extends idle { }\n}\n",
     "semantic check1", 2,
     "scripts/t/Case.def(2,4):  state 'idle' already exists in super context and cannot be extended."},
    {"state extends the state around it",
     "actor Case {\n    default state a {\n        default state b extends a { }\n    }\n}\n",
     "semantic check1", 1, "scripts/t/Case.def(3,32):  state 'b' cannot extend a state that encloses it."},
    {"super in a function with a result",
     "actor Case extends Base {\n    int count() {\n        super\n        return 1\n    }\n}\n",
     "semantic check2", 2,
     "scripts/t/Case.def(3,8):  <super> supported only for simple functions ('void fnct()' - no return type, "
     "no args) or <enter>/<leave>/<update>/<statecode>."},
    {"super in a function with parameters",
     "actor Case extends Base {\n    void set(int a, float b) {\n        super\n    }\n}\n",
     "semantic check2", 1,
     "scripts/t/Case.def(3,8):  <super> supported only for 'void fnct_()_' or <enter>/<leave>/<update>/"
     "<statecode>. Got '2' argument(s)."},
    {"TAG of a variable", "actor Case {\n    str s\n    enter { println(TAG(s)) }\n}\n", "semantic check2", 1,
     "scripts/t/Case.def(3,20):  function 'TAG' requires str literal."},
    {"TAG the localisation does not know", "actor Case {\n    enter { println(TAG(\"NOPE\")) }\n}\n",
     "semantic check2", 1, "scripts/t/Case.def(2,24):  TAG 'NOPE' not found."},
    {"message its When takes from other senders only",
     "import scripts.t.Lamp\nactor Case {\n    actor Lamp lamp(\"../lamp\")\n    enter { lamp.toggle() "
     "}\n}\n",
     "semantic check2", 1, "scripts/t/Case.def(4,16):  message 'toggle()' found, but is not acceptable."},
    // Code generator.
    {"int condition", "actor Case {\n    int x\n    enter { if (x) x = 2 }\n}\n", "code generator", 1,
     "scripts/t/Case.def(3,16):  can't [auto]convert from 'int' to 'bool' (if/cond)."},
    {"text assigned to an int", "actor Case {\n    int x\n    enter { x = \"a\" }\n}\n", "code generator", 1,
     "scripts/t/Case.def(3,16):  can't [auto]convert from 'str' to 'int' (assign)."},
    {"owner outside update", "actor Case {\n    enter { owner }\n}\n", "code generator", 1,
     "scripts/t/Case.def(2,12):  <owner> keyword outside <update> block not allowed."},
    {"owner in the root update", "actor Case {\n    update { owner }\n}\n", "code generator", 1,
     "scripts/t/Case.def(2,13):  <owner> in root update is not allowed."},
    {"shift ease beyond fifty", "actor Case {\n    default state a {\n        shift a [1, 60]\n    }\n}\n",
     "code generator", 1, "scripts/t/Case.def(3,20):  blend ease arg out of range [0..50]."},
    {"postfix on a vector", "actor Case {\n    vec3f v\n    enter { v++ }\n}\n", "code generator", 1,
     "scripts/t/Case.def(3,12):  vector types not supported for postfix operations"},
    {"logical and on ints", "actor Case {\n    int a\n    bool b\n    enter { b = a && a }\n}\n",
     "code generator", 2,
     "scripts/t/Case.def(4,16):  can't [auto]convert from 'int' to 'bool' (binOp-arg1)."},
    {"return value in a function without a value",
     "actor Case {\n    int f() {\n        return 1\n    }\n    int g() {\n        int x = f()\n    }\n}\n",
     "", 0, ""},
    {"field initialised twice by new",
     "class Case {\n    int v\n    void f() {\n        Case c = new Case{v = 1, v = 2}\n    }\n}\n",
     "code generator", 1, "scripts/t/Case.def(4,33):  Field 'v' initialized multiple times."},
    {"constructor arguments for a native class", "actor Case {\n    enter { Gadget g = new Timer(1) }\n}\n",
     "code generator", 1,
     "scripts/t/Case.def(2,23):  constructor parameters not allowed for 'c++ gadget Timer'."},
    // Driver.
    {"scripts that extend each other", "actor Case extends Other { }\n", "buildDependencyChain", 1,
     "scripts/t/Other.def(1,20):  Circular extends (infinity recursion)."},
};

// CompilerTest already brings the gtest base class, so the parameter comes from
// WithParamInterface. TestWithParam would add a second ::testing::Test base.
class InvalidScripts : public CompilerTest, public ::testing::WithParamInterface<InvalidCase> {};

// The order matters: the files and the tag lookup have to be in place before compile, and the
// lookup has to be put back before the local object behind it goes away.
TEST_P(InvalidScripts, FailAtTheirStageWithTheirFirstMessage) {
    const InvalidCase& c = GetParam();
    // Gives the override rows something to clash with. "locked" is final, so overriding it fails
    // even with the modifier, while "open" may be overridden and fails just for lacking it.
    source.files["scripts/t/Base.def"] = BASE_SCRIPT;
    // Closes the loop for the last row: Case extends Other and Other extends Case. The error is
    // reported in Other.def at (1,20), where the name Case begins, so changing this text moves
    // that position.
    source.files["scripts/t/Other.def"] = "actor Other extends Case { }\n";
    // Serves the row that imports scripts.t.Lamp. Lamp takes "toggle" from "me", so when Case
    // sends lamp.toggle() the message is found but refused, and the error points at the dot in
    // column 16.
    source.files["scripts/t/Lamp.def"] = LAMP_SCRIPT;
    // Written under the same path for each row, which is why the expected messages can all start
    // from fixed file names.
    source.files["scripts/t/Case.def"] = c.source;
    // Stands in for the localisation, so that the TAG rows don't depend on which texts happen to
    // be loaded.
    struct OneTag final : eTagLookupLink {
        // Knows "MENU_OK" and nothing else, so TAG("NOPE") must end in "TAG 'NOPE' not found.".
        bool hasTag(const char* tag) override { return std::strcmp(tag, "MENU_OK") == 0; }
    } oneTag;
    // The link is a global setting that now points at an object on this test's stack. The earlier
    // link is kept so it can be restored below.
    eTagLookupLink* previous = setTagLookupLink(&oneTag);
    CompileOutcome outcome = compile("scripts/t/Case.def");
    // These are EXPECT and not ASSERT on purpose of flow: a failed ASSERT would return at once and
    // skip the restoring call below. Going on also shows all three differences in one run, each
    // with the full report.
    EXPECT_EQ(outcome.stage, c.stage) << outcome.report;
    EXPECT_EQ(outcome.errors, c.errors) << outcome.report;
    EXPECT_EQ(outcome.firstMessage, c.firstMessage) << outcome.report;
    // Has to come after the last use of the compiler here and before oneTag is destroyed, or later
    // compiles would call through a dangling pointer.
    setTagLookupLink(previous);
}

// Turns a row's description into a name gtest accepts, which means letters, digits and
// underscores. "shift ease beyond fifty" becomes "shift_ease_beyond_fifty". Two descriptions that
// differ just in punctuation would come out the same, and gtest refuses duplicate names.
std::string caseName(const ::testing::TestParamInfo<InvalidCase>& info) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, InvalidScripts, ::testing::ValuesIn(CASES), caseName);

} // namespace
