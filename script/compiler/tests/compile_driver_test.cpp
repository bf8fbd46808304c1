/*
 * Puts whole scripts through the compiler and checks the result: the script objects, the output of
 * a short headless scene, or the text of the error report. Script text usually goes into the
 * fixture's in-memory file map, is compiled by path, and the script's base, states, properties or
 * fields are then examined. Compiled scripts are cached by path, so a case that reuses a path with
 * new text must first empty the cache and rebuild the type system. The last cases cover teardown
 * of types and the exit of a failing compile.
 */
#include "engine/scene/core/node.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/script_type.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/static_pool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using CompileDriver = CompilerTest;

// The scene advances by 1.0 per frame, and the blinker changes after every third update: "off" is
// printed at launch, "on" in frame 3 and "off" again in frame 6. Seven frames are run so that the
// last one shows that nothing is printed between changes. The expected text is compared whole, so
// an extra line or a different order of the two actors' output fails the test.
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

namespace {

// The text between the two question marks is what counts. The tails "123" and "456" differ, yet
// the second compile returns the very same script object, so the tail is neither compiled nor part
// of the name under which the script is cached.
TEST_F(CompileDriver, InMemoryTextIsCutAtItsSecondQuestionMark) {
    CompileOutcome first = compile("?actor X { }?123");
    CompileOutcome second = compile("?actor X { }?456");
    ASSERT_TRUE(first.script) << first.report;
    EXPECT_EQ(first.script, second.script);
}

// The keyword decides the default base: "actor" gets scripts/Actor.def and "class" gets
// scripts/Object.def. Neither base is in the file map, so both are read from the media folder.
// Actor.def itself must end up without a base, or the chain would never end.
TEST_F(CompileDriver, ScriptsWithoutExtendsGetTheirDefaultBase) {
    source.files["scripts/t/Foo.def"] = "actor Foo { }\n";
    source.files["scripts/t/Counter.def"] = "class Counter { }\n";
    CompileOutcome actor = compile("scripts/t/Foo.def");
    CompileOutcome object = compile("scripts/t/Counter.def");
    CompileOutcome root = compile("scripts/Actor.def");
    ASSERT_TRUE(actor.script && object.script && root.script) << actor.report << object.report;
    ASSERT_TRUE(actor.script->baseScript());
    EXPECT_EQ(actor.script->baseScript()->path(), "scripts/Actor.def");
    // Comparing pointers, not just paths, shows that the implicit base and a direct compile of
    // Actor.def give one shared object.
    EXPECT_EQ(actor.script->baseScript(), root.script);
    ASSERT_TRUE(object.script->baseScript());
    EXPECT_EQ(object.script->baseScript()->path(), "scripts/Object.def");
    EXPECT_EQ(root.script->baseScript(), nullptr);
}

// A one-part name is a sibling of the compiled file; a dotted name is taken from the data root
// (so "extends b.Base" in scripts/a/Foo.def names b/Base.def, not scripts/a/b/Base.def).
TEST_F(CompileDriver, ExtendsPathsFollowTheQualifiedNameRule) {
    source.files["scripts/a/Base.def"] = "actor Base { }\n";
    source.files["scripts/a/Foo.def"] = "actor Foo extends Base { }\n";
    source.files["b/Base.def"] = "actor Base { }\n";
    source.files["scripts/a/Bar.def"] = "actor Bar extends b.Base { }\n";
    CompileOutcome sibling = compile("scripts/a/Foo.def");
    CompileOutcome rooted = compile("scripts/a/Bar.def");
    ASSERT_TRUE(sibling.script && rooted.script) << sibling.report << rooted.report;
    EXPECT_EQ(sibling.script->baseScript()->path(), "scripts/a/Base.def");
    EXPECT_EQ(rooted.script->baseScript()->path(), "b/Base.def");
}

// Base is compiled first and on its own, so compiling Derived finds it finished in the cache.
// Derived must link to that same object and still see its members: hello() resolves in the enter
// block, and count is found through Derived at index 0, the place it has as the first field of
// Base.
TEST_F(CompileDriver, CachedBaseEndsTheChainAndIsExtended) {
    source.files["scripts/t/Base.def"] =
        "actor Base {\n    int count\n    void hello() { println(\"base\") }\n}\n";
    source.files["scripts/t/Derived.def"] = "actor Derived extends Base {\n    enter { hello() }\n}\n";
    CompileOutcome base = compile("scripts/t/Base.def");
    CompileOutcome derived = compile("scripts/t/Derived.def");
    ASSERT_TRUE(base.script && derived.script) << derived.report;
    EXPECT_EQ(derived.script->baseScript(), base.script);
    EXPECT_EQ(derived.script->findField("count"), 0);
}

// Only Room is asked for, and its import brings Lamp in. The call lamp.light() can be compiled
// only if Lamp's methods are known by the time Room's code is generated, which is the order this
// case guards.
TEST_F(CompileDriver, ImportedScriptJoinsTheBatchBeforeCodeIsGenerated) {
    source.files["scripts/t/Lamp.def"] = "actor Lamp {\n    void light() { println(\"lamp: on\") }\n}\n";
    source.files["scripts/t/Room.def"] = "import scripts.t.Lamp\n"
                                         "actor Room {\n"
                                         "    actor Lamp lamp(\"../lamp\")\n"
                                         "    enter { lamp.light() }\n"
                                         "}\n";
    CompileOutcome room = compile("scripts/t/Room.def");
    ASSERT_TRUE(room.script) << room.report;
    // Fetches the script that the import has already compiled, as the scene needs an actor for
    // each of the two scripts. The node must be named "lamp" because Room looks it up as
    // "../lamp", a sibling under the same group.
    CompileOutcome lamp = compile("scripts/t/Lamp.def");
    ASSERT_TRUE(lamp.script);
    std::string printed = runScene({{"lamp", lamp.script}, {"room", room.script}}, 1);
    // The line comes before the frame 1 marker, since Room's enter block runs when the scene is
    // launched and not in the first update.
    EXPECT_EQ(printed, "lamp: on\n--- frame 1\n");
}

// R enters A and A enters B by default, but B has a sub-state C that is neither marked default nor
// the target of a shift. The compile must fail and name the state that gets stuck by its full
// path, R::A::B, together with the file.
TEST_F(CompileDriver, SubStatesNobodyReachesAreADeadlock) {
    source.files["scripts/t/R.def"] = "actor R {\n    default state A {\n        default state B {\n         "
                                      "   state C { }\n        }\n    }\n}\n";
    CompileOutcome outcome = compile("scripts/t/R.def");
    EXPECT_EQ(outcome.script, nullptr);
    EXPECT_NE(
        outcome.report.find("Possible deadlock in state 'R::A::B'.\nFile: scripts/t/R.def\n\nUse <default> "
                            "modifier or <shift> keyword to resolve problem."),
        std::string::npos)
        << outcome.report;
}

// C is not marked default here either, but the shift in A names B::C as its target, and that is
// enough. The shift stands outside B, so the check has to gather targets from the whole script
// before it judges any one state.
TEST_F(CompileDriver, ShiftInAnotherStatesWhenMakesASubStateReachable) {
    source.files["scripts/t/R.def"] = "actor R {\n"
                                      "    default state A {\n"
                                      "        when me.go() { shift B::C }\n"
                                      "    }\n"
                                      "    state B {\n"
                                      "        state C { }\n"
                                      "    }\n"
                                      "}\n";
    CompileOutcome outcome = compile("scripts/t/R.def");
    EXPECT_TRUE(outcome.script) << outcome.report;
}

// Builds an actor with the given number of named states: s0, which is the default, then s1 up to
// count - 1. The script's root counts as a state too, so the compiler sees count + 1. For example,
// 3 gives s0, s1 and s2, four states with the root.
std::string manyStates(int count) {
    std::string text = "actor Many {\n    default state s0 { }\n";
    for (int i = 1; i < count; ++i)
        text += "    state s" + std::to_string(i) + " { }\n";
    return text + "}\n";
}

// Tests both sides of the limit: 1023 named states make exactly 1024 with the root and compile,
// while 1024 make 1025 and are refused with both numbers in the message.
TEST_F(CompileDriver, DeadlockCheckTakesAtMostItsStateCount) {
    source.files["scripts/t/Many.def"] = manyStates(1023); // with the root: 1,024 states
    CompileOutcome fits = compile("scripts/t/Many.def");
    EXPECT_TRUE(fits.script) << fits.report;
    // The second text uses the same path as the first. Without emptying the cache, compile would
    // hand back the script that fitted and the new text would not be read.
    releaseCompiledScripts();
    initTypeSystem();
    source.files["scripts/t/Many.def"] = manyStates(1024);
    CompileOutcome over = compile("scripts/t/Many.def");
    EXPECT_EQ(over.script, nullptr);
    EXPECT_NE(over.report.find("scripts/t/Many.def: too many states (1025, max 1024)."), std::string::npos)
        << over.report;
}

} // namespace

namespace {

// A state that changes a gadget property gives its enclosing states the class default, which
// comes back when the state is left; each property is linked to the one it shadows.
TEST_F(CompileDriver, PropertiesSetBelowGetTheirDefaultAboveAndAreLinked) {
    // Only walk sets blendTime, yet the root must gain a property of that name with the value 0.0,
    // so that there is something to go back to when walk is left.
    source.files["scripts/t/Walker.def"] = "actor Walker {\n"
                                           "    default state walk {\n"
                                           "        prop anim.blendTime = 0.5\n"
                                           "    }\n"
                                           "}\n";
    CompileOutcome outcome = compile("scripts/t/Walker.def");
    ASSERT_TRUE(outcome.script) << outcome.report;
    Script* script = outcome.script;
    ASSERT_EQ(script->propertyCount(), 1);
    const Property* root = script->property(0);
    EXPECT_STREQ(root->name(), "blendTime");
    EXPECT_EQ(root->kind(), PK_FLOAT);
    EXPECT_EQ(root->floatValue(nullptr), 0.0f);
    EXPECT_FALSE(root->flag());
    // State 1 is walk. The script itself is the root state, so its own properties are read from
    // the script directly.
    State* walk = script->state(1);
    ASSERT_EQ(walk->propertyCount(), 1);
    EXPECT_EQ(walk->property(0)->floatValue(nullptr), 0.5f);
    // restore() leads from walk's 0.5 to the root's 0.0 property and must be that exact object,
    // not an equal copy.
    EXPECT_EQ(walk->property(0)->restore(), root);
    // Properties no state sets stay out.
    EXPECT_EQ(script->findProperty("startFrame"), nullptr);
}

} // namespace

namespace {

// Searches only the properties the state itself holds, without climbing to enclosing states or
// base scripts, and returns null if there is none of that name. A Script can be passed as well,
// because it is a State; this then gives the root's own properties.
const Property* propertyNamed(const State* state, const char* name) {
    for (int i = 0; i < state->propertyCount(); ++i)
        if (std::strcmp(state->property(i)->name(), name) == 0)
            return state->property(i);
    return nullptr;
}

// Base script for the sharing test. The root sets desc itself and also receives a default
// blendTime because walk sets one, so there are two root properties and one in walk to compare
// with a derived script.
constexpr const char* PROPERTY_BASE = "actor Walker {\n"
                                      "    prop misc.desc = \"walker\"\n"
                                      "    default state walk {\n"
                                      "        prop anim.blendTime = 0.5\n"
                                      "    }\n"
                                      "}\n";

// A gadget's int property takes a constant of its class by name. A float property refuses an
// int constant, and a name that is both a field and a constant is refused as ambiguous.
TEST_F(CompileDriver, GadgetPropertiesTakeTheConstantsOfTheirClass) {
    source.files["scripts/t/Looper.def"] = "actor Looper {\n"
                                           "    default state run {\n"
                                           "        prop anim.loopType = REPEAT\n"
                                           "    }\n"
                                           "}\n";
    CompileOutcome looper = compile("scripts/t/Looper.def");
    ASSERT_TRUE(looper.script) << looper.report;
    const Property* loop = propertyNamed(looper.script->state(1), "loopType");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->kind(), PK_INT);
    // REPEAT was replaced by its value at compile time, so the property holds the plain int 1.
    EXPECT_EQ(loop->intValue(nullptr), 1);

    // One faulty actor body and a part of the message it must produce. The three bodies cover a
    // constant of the wrong type, a name that fits both a field and a constant, and a name that
    // fits neither.
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"    prop anim.blendTime = REPEAT\n",
         "float property 'blendTime' requires -float- const (got 'int')."},
        {"    int REPEAT\n    prop anim.loopType = REPEAT\n", "symbol 'REPEAT' is ambiguous."},
        {"    prop anim.loopType = ENDLESS\n", "field/const 'ENDLESS' not found."},
    };
    for (const Case& c : cases) {
        // Every case is compiled under the same path, so each round begins with no cached scripts
        // and a new set of types.
        releaseCompiledScripts();
        initTypeSystem();
        source.files["scripts/t/Bad.def"] = std::string("actor Bad {\n") + c.body + "}\n";
        CompileOutcome bad = compile("scripts/t/Bad.def");
        EXPECT_EQ(bad.script, nullptr) << c.body;
        EXPECT_NE(bad.report.find(c.message), std::string::npos) << c.body << bad.report;
    }
}

// Type names are resolved wherever they sit in a body (call arguments, operands, an else without
// a block, a for's step, a local's value, nested blocks, a when's code), each reported at its own
// place and in source order.
TEST_F(CompileDriver, TypeNamesDeepInsideExpressionsAreResolved) {
    // The digits in the made-up type names give their order in the source, and each name sits in a
    // different kind of place. take returns void but is also used as an operand and as the value
    // of an int local.
    source.files["scripts/t/Deep.def"] =
        "actor Deep {\n"
        "    int n = 0\n"
        "    void take(object o, int i) { }\n"
        "    void run(int a) {\n"
        "        take(new Arg1(), a + (a * 2))\n"
        "        if (a > 1) n = n + 1 else take(null, new Else2())\n"
        "        for (int i = 0, i < a, take(new Step3(), i)) { }\n"
        "        while (a > 0) a = a - take(new Loop4(), n + take(new Index5(), 1))\n"
        "        int y = take(new Init6(), 2)\n"
        "        if (a) { if (a) { Local7 deep } }\n"
        "    }\n"
        "    default state s {\n"
        "        when me.hit() { take(new When8(), 1) }\n"
        "    }\n"
        "}\n";
    CompileOutcome deep = compile("scripts/t/Deep.def");
    EXPECT_EQ(deep.script, nullptr);
    std::size_t from = 0;
    for (const char* name : {"Arg1", "Else2", "Step3", "Loop4", "Index5", "Init6", "Local7", "When8"}) {
        // Each search starts where the previous name was found, so a message that is present but
        // out of source order fails the assertion.
        std::size_t at = deep.report.find(std::string("Type '") + name + "' not found", from);
        ASSERT_NE(at, std::string::npos) << name << "\n" << deep.report;
        from = at;
    }
    // Exactly one error per missing type. The void results used as values add none of their own,
    // so the run stops at the unresolved names before such uses are reported.
    EXPECT_EQ(deep.errors, 8) << deep.report;
}

// Properties a derived script sets to the base script's values end up as the base's objects,
// and the properties that shadow them follow; a different value keeps its own object.
TEST_F(CompileDriver, PropertiesEqualToTheBaseScriptsAreShared) {
    // Same repeats the base's values and Other changes both. The two derive from one Walker, so
    // the objects of each can be compared with the same base properties.
    source.files["scripts/t/Walker.def"] = PROPERTY_BASE;
    source.files["scripts/t/Same.def"] = "actor Same extends Walker {\n"
                                         "    prop misc.desc = \"walker\"\n"
                                         "    overridden default state walk {\n"
                                         "        prop anim.blendTime = 0.5\n"
                                         "    }\n"
                                         "}\n";
    source.files["scripts/t/Other.def"] = "actor Other extends Walker {\n"
                                          "    prop misc.desc = \"runner\"\n"
                                          "    overridden default state walk {\n"
                                          "        prop anim.blendTime = 0.7\n"
                                          "    }\n"
                                          "}\n";
    CompileOutcome same = compile("scripts/t/Same.def");
    ASSERT_TRUE(same.script) << same.report;
    CompileOutcome other = compile("scripts/t/Other.def");
    ASSERT_TRUE(other.script) << other.report;
    Script* base = same.script->baseScript();
    ASSERT_TRUE(base);
    const Property* baseDesc = base->findProperty("desc");
    const Property* baseBlend = propertyNamed(base, "blendTime");
    ASSERT_TRUE(baseDesc && baseBlend);
    // Equal values must end in pointer equality: desc and the default blendTime in the root, and
    // the 0.5 in walk, are all the base's own objects.
    EXPECT_EQ(same.script->findProperty("desc"), baseDesc);
    EXPECT_EQ(propertyNamed(same.script, "blendTime"), baseBlend);
    EXPECT_EQ(same.script->state(1)->property(0), base->state(1)->property(0));

    const Property* otherDesc = other.script->findProperty("desc");
    EXPECT_NE(otherDesc, baseDesc);
    // A root property has no enclosing state to shadow, so there is nothing to restore, even
    // though the base script has a desc with another value.
    EXPECT_EQ(otherDesc->restore(), nullptr);
    // The root's default is the base's object; walk's own 0.7 shadows it.
    EXPECT_EQ(propertyNamed(other.script, "blendTime"), baseBlend);
    const Property* walk = other.script->state(1)->property(0);
    EXPECT_NE(walk, base->state(1)->property(0));
    EXPECT_EQ(walk->floatValue(nullptr), 0.7f);
    // The link must follow the sharing. After the root's default has been replaced by the base's
    // object, walk's 0.7 has to point at that object and not at the one it replaced.
    EXPECT_EQ(walk->restore(), baseBlend);
}

} // namespace

namespace {

// The pool is given the address of this pointer, so it must outlive the test; a local variable
// would leave the pool's entry with a dangling address.
eNode* poolTestNode = nullptr;

// Types die with the type system: the pool's static nodes must not keep theirs.
TEST_F(CompileDriver, ReleasingTheTypeSystemClearsThePoolsNodeTypes) {
    // The static local makes addNode run once per process, so repeating the test does not add a
    // second entry. The type is set outside of it on each run, because the release below clears
    // it.
    static const int slot = theStaticPool.addNode("poolTestNode", &eNode::typeInfo, nullptr, &poolTestNode);
    theStaticPool.setNodeType(slot, typeFor(&eNode::typeInfo, nullptr, 0));
    ASSERT_NE(theStaticPool.nodeEntry(slot).type, nullptr);
    // The fixture's TearDown builds the type system again, so later tests are not left without
    // one.
    releaseTypeSystem();
    EXPECT_EQ(theStaticPool.nodeEntry(slot).type, nullptr);
}

} // namespace

namespace {

using CompileDriverDeathTest = CompilerTest;

// A compile that fails ends the process with the type records made so far released, so that a
// leak check at exit (the sanitizer builds) finds none of them; both ways a failure ends a run.
TEST_F(CompileDriverDeathTest, AFailedCompileEndsWithItsTypesReleased) {
    // EXPECT_EXIT runs its block in a child process, so the modes set there do not reach other
    // tests. Throwing must be switched off, since the fixture's compile would otherwise catch the
    // error and return an outcome instead of letting the process end with code 1.
    source.files["scripts/t/Bad.def"] = "actor Bad {\n  int x;\n  state Main {\n    x = nosuch;\n  }\n}\n";
    for (bool batch : {false, true})
        EXPECT_EXIT(
            {
                setUnattended(true);
                setErrorfThrows(false);
                setBatchMode(batch);
                compile("scripts/t/Bad.def");
            },
            ::testing::ExitedWithCode(1), "")
            << (batch ? "batch" : "report");
}

} // namespace
