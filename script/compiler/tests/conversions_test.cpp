// Conversion costs and the instructions they need, reference and array assignability, and the
// choice among overloads.
#include "lang/type_info.h"
#include "script/compiler/conversions.h"
#include "script/compiler/method_resolution.h"
#include "script/compiler/script_type.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/tests/front_end_harness.h"
#include "script/compiler/tests/lexer_test_support.h"
#include "script/compiler/tests/type_services_fake.h"
#include "script/compiler/token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes down the instructions a conversion asks for as words separated by spaces, such as "f2i
// i2s", so that a test can compare both the choice and the order. The type index is added only for
// a cast, the one operation here that depends on it.
class RecordingEmitter : public ConversionEmitter {
public:
    void emitConversion(ConversionOp op, int typeIndex) override {
        // The operation's number is the index into this table, so the words must stay in the order
        // of the ConversionOp values.
        static const char* NAMES[] = {"i2f", "t2w", "f2i", "i2s", "i2b", "cast"};
        if (!text.empty())
            text += " ";
        text += NAMES[static_cast<int>(op)];
        if (op == ConversionOp::CAST)
            text += " " + std::to_string(typeIndex);
    }
    std::string text;
};

// The caller owns the node and must pass it to freeTree, unless it becomes part of a list that is
// freed as a whole.
SyntaxNode* intLiteral(int value) {
    return newIntNode(SourceLocation{}, value, ST_INT);
}

// Gives each test a type system built on fake services, so scripts can be made up without
// compiling any. Classes are prepared before "Actor" is looked up by name, and the types are
// rebuilt once the services exist. TearDown releases the types before the services they were built
// on, then sets up a new type system for whatever runs next.
class Conversions : public ::testing::Test {
protected:
    void SetUp() override {
        prepareTestClasses();
        services = std::make_unique<FakeTypeServices>();
        services->actorClass = TypeInfo::getTypeInfoByName("Actor");
        releaseTypeSystem();
        initTypeSystem();
        // Drops errors left from earlier work, as some tests compare the exact count and text.
        lexer_test::drainErrors();
    }
    void TearDown() override {
        releaseTypeSystem();
        services.reset();
        initTypeSystem();
        lexer_test::drainErrors();
    }

    // Registers a made-up script under the path and returns its type. With a base given, the
    // script stands below it as if it had an extends clause.
    ScriptType* actorType(const char* path, Script* base = nullptr) {
        Script* script = services->addScript(path, base);
        return typeForScript(services->scriptFeatures(script), script);
    }

    std::unique_ptr<FakeTypeServices> services;
};

// The cost is not the number of instructions. Bool to int costs 1 and emits nothing, while an
// explicit str to wstr costs 0 and emits t2w. Float to short has two steps and costs 2.
TEST_F(Conversions, BasicCostsAndInstructions) {
    constexpr int NO = IMPOSSIBLE_CONVERSION;
    struct Row {
        int from;
        int to;
        bool explicitCast;
        int literal; // an int literal of this value is converted; 0: no literal
        int cost;
        const char* instructions;
    };
    // An int literal is judged by its value. 100 and -128 fit a byte and convert for free without
    // an instruction; 200 does not fit and is refused, unless the cast is explicit, which costs 1
    // and emits i2b. For short the edge lies between 32767 and 32768.
    const Row rows[] = {
        {ST_INT, ST_INT, false, 0, 0, ""},           {ST_BYTE, ST_INT, false, 0, 0, ""},
        {ST_SHORT, ST_INT, false, 0, 0, ""},         {ST_BOOL, ST_INT, false, 0, 1, ""},
        {ST_INT, ST_FLOAT, false, 0, 1, "i2f"},      {ST_BOOL, ST_FLOAT, false, 0, 1, "i2f"},
        {ST_FLOAT, ST_INT, false, 0, NO, ""},        {ST_FLOAT, ST_INT, true, 0, 1, "f2i"},
        {ST_FLOAT, ST_SHORT, true, 0, 2, "f2i i2s"}, {ST_FLOAT, ST_BYTE, true, 0, 2, "f2i i2b"},
        {ST_INT, ST_BYTE, false, 100, 0, ""},        {ST_INT, ST_BYTE, false, -128, 0, ""},
        {ST_INT, ST_BYTE, false, 200, NO, ""},       {ST_INT, ST_BYTE, true, 200, 1, "i2b"},
        {ST_INT, ST_SHORT, false, 32767, 0, ""},     {ST_INT, ST_SHORT, false, 32768, NO, ""},
        {ST_SHORT, ST_BYTE, true, 0, 1, "i2b"},      {ST_SHORT, ST_BYTE, false, 0, NO, ""},
        {ST_BOOL, ST_BYTE, false, 0, 0, ""},         {ST_INT, ST_BOOL, true, 0, NO, ""},
        {ST_STR, ST_WSTR, true, 0, 0, "t2w"},        {ST_STR, ST_WSTR, false, 0, NO, ""},
        {ST_FLOAT, ST_WSTR, true, 0, NO, ""},        {ST_VEC3F, ST_PT3F, false, 0, 0, ""},
        {ST_PT2F, ST_VEC2F, false, 0, 0, ""},        {ST_VEC3F, ST_LINEF, false, 0, NO, ""},
        {ST_VEC3F, ST_LINEF, true, 0, 1, ""},        {ST_QUATF, ST_PLANEF, true, 0, 1, ""},
        {ST_VEC2F, ST_VEC3F, true, 0, NO, ""},       {ST_INT, ST_STR, true, 0, NO, ""},
    };
    for (const Row& row : rows) {
        SyntaxNode* value = row.literal ? intLiteral(row.literal) : nullptr;
        RecordingEmitter emitter;
        int cost = conversionCost(row.from, row.to, value, row.explicitCast, &emitter);
        EXPECT_EQ(cost, row.cost) << scriptTypeNames[row.from] << " -> " << scriptTypeNames[row.to]
                                  << (row.explicitCast ? " explicit" : "");
        // What an emitter holds after a refused conversion is left open, so the instructions are
        // compared only when the conversion is possible.
        if (cost != NO) {
            EXPECT_EQ(emitter.text, row.instructions)
                << scriptTypeNames[row.from] << " -> " << scriptTypeNames[row.to];
        }
        // Asking for the cost alone, with no emitter, must give the same answer, as overloads are
        // compared before any code is emitted.
        EXPECT_EQ(conversionCost(row.from, row.to, value, row.explicitCast, nullptr), row.cost);
        freeTree(value);
    }
}

// TRefArray takes arrays whose elements are references, so an array of lamps or of int arrays fits
// and a plain int array does not. TStrArray takes both kinds of string array. Any array in the
// table fits object, and null fits arrays and classes, but a plain int does not become an object.
TEST_F(Conversions, ArraysAndReferences) {
    ScriptType* strings = arrayTypeOf(basicType(ST_STR), 1);
    ScriptType* wideStrings = arrayTypeOf(basicType(ST_WSTR), 1);
    ScriptType* ints = arrayTypeOf(basicType(ST_INT), 1);
    ScriptType* lamps = arrayTypeOf(typeByName("TestLamp"), 1);
    ScriptType* refArray = typeByName("TRefArray");
    ScriptType* strArray = typeByName("TStrArray");
    ScriptType* object = basicType(ST_OBJECT);
    struct Row {
        ScriptType* from;
        ScriptType* to;
        bool assignable;
    };
    const Row rows[] = {
        {strings, strArray, true},
        {wideStrings, strArray, true},
        {ints, strArray, false},
        {ints, refArray, false},
        {lamps, refArray, true},
        {arrayTypeOf(ints, 1), refArray, true},
        {ints, object, true},
        {strings, object, true},
        {ints, arrayTypeOf(basicType(ST_INT), 1), true},
        {ints, arrayTypeOf(basicType(ST_SHORT), 1), false},
        {nullType(), ints, true},
        {nullType(), typeByName("TestLamp"), true},
        {ints, basicType(ST_INT), false},
        {basicType(ST_INT), object, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isAssignable(row.from, row.to, false, nullptr), row.assignable)
            << row.from->name << " -> " << row.to->name;
        // For these types an argument has no degrees of fit: the cost is 0 if it can be assigned
        // and impossible otherwise.
        EXPECT_EQ(argumentCost(row.from, row.to, nullptr, false), row.assignable ? 0 : IMPOSSIBLE_CONVERSION);
    }
}

// Going up from timer to gadget needs no instruction. Going down needs an explicit cast and emits
// one, which carries the registry index of the target type. Lamp and timer do not lie on one line
// of descent, so even an explicit cast between them is refused.
TEST_F(Conversions, ClassCastsGoDownOnlyWhenExplicit) {
    ScriptType* gadget = basicType(ST_GADGET);
    ScriptType* timer = typeByName("TestTimer");
    ScriptType* lamp = typeByName("TestLamp");
    RecordingEmitter up;
    EXPECT_TRUE(isAssignable(timer, gadget, false, &up));
    EXPECT_EQ(up.text, "");
    EXPECT_FALSE(isAssignable(gadget, timer, false, nullptr));
    RecordingEmitter down;
    EXPECT_TRUE(isAssignable(gadget, timer, true, &down));
    EXPECT_EQ(down.text, "cast " + std::to_string(registryIndex(timer)));
    EXPECT_FALSE(isAssignable(lamp, timer, true, nullptr));
}

// Scripts follow the same rules along their extends chain, which continues into the built-in actor
// and node types. Other shares no script base with Base, so an explicit cast does not help.
TEST_F(Conversions, ActorScriptsConvertAlongTheirExtendsChain) {
    ScriptType* base = actorType("scripts/Base.def");
    ScriptType* derived = actorType("scripts/Derived.def", base->script);
    ScriptType* other = actorType("scripts/Other.def");
    ScriptType* actor = basicType(ST_ACTOR);
    ScriptType* node = basicType(ST_NODE);

    EXPECT_TRUE(isAssignable(derived, base, false, nullptr));
    EXPECT_TRUE(isAssignable(derived, actor, false, nullptr));
    EXPECT_TRUE(isAssignable(derived, node, false, nullptr));
    EXPECT_FALSE(isAssignable(base, derived, false, nullptr));
    EXPECT_FALSE(isAssignable(other, base, true, nullptr));

    RecordingEmitter down;
    EXPECT_TRUE(isAssignable(base, derived, true, &down));
    EXPECT_EQ(down.text, "cast " + std::to_string(registryIndex(derived)));
    // A plain actor can be cast down to a script type directly, and the index in the instruction
    // is that of the script type, not of the general actor type.
    RecordingEmitter fromActor;
    EXPECT_TRUE(isAssignable(actor, derived, true, &fromActor));
    EXPECT_EQ(fromActor.text, "cast " + std::to_string(registryIndex(derived)));
    EXPECT_FALSE(isAssignable(actor, derived, false, nullptr));
}

// A refused conversion adds the hint only if an explicit cast would work. Float to int gives two
// lines, the message and the hint. Float to wstr gives one, since a cast cannot do it either. An
// ST_ERROR source passes silently, so a value that is already in error causes no further messages.
// That makes three in all.
TEST_F(Conversions, FailedConversionsAreReportedWithTheCastHint) {
    lexer_test::drainErrors();
    SourceLocation at{};
    at.fileName = "scripts/A.def";
    at.firstLine = 7;
    at.firstColumn = 12;
    SyntaxNode* value = newFloatNode(at, 2.5f);
    EXPECT_FALSE(convertChecked(basicType(ST_FLOAT), basicType(ST_INT), value, "assign", false, nullptr));
    EXPECT_FALSE(convertChecked(basicType(ST_FLOAT), basicType(ST_WSTR), value, "cast", true, nullptr));
    EXPECT_TRUE(convertChecked(basicType(ST_ERROR), basicType(ST_WSTR), value, "assign", false, nullptr));
    lexer_test::DrainedErrors errors = lexer_test::drainErrors();
    EXPECT_EQ(errors.count, 3);
    EXPECT_EQ(errors.text,
              "scripts/A.def(7,12):  can't [auto]convert from 'float' to 'int' (assign).\n"
              "scripts/A.def(7,12):   -- this conversion is possible, but requires explicit cast.\n"
              "scripts/A.def(7,12):  can't cast from 'float' to 'wstr' (cast).");
    freeTree(value);
}

// The literal 3 costs 0 as int and 1 as float, so f(int) wins. 0.5 cannot become an int without a
// cast, so f(float) is the only choice. The bool costs 1 either way, and the tie gives -1 with
// ambiguous set. Both orders of the list are tried because a search that keeps the first of two
// equals would depend on order.
TEST_F(Conversions, CheapestOverloadWinsAndEqualTotalsAreAmbiguousInAnyOrder) {
    ScriptType* intType = basicType(ST_INT);
    ScriptType* floatType = basicType(ST_FLOAT);
    ScriptType* voidType = basicType(ST_VOID);
    ScriptType* intParams[] = {intType};
    ScriptType* floatParams[] = {floatType};
    MethodSignature fInt{"f", voidType, intParams};
    MethodSignature fFloat{"f", voidType, floatParams};
    MethodSignature other{"g", voidType, intParams};
    SourceLocation at{};
    SyntaxNode* three = intLiteral(3);
    SyntaxNode* yes = newIntNode(at, 1, ST_BOOL);
    SyntaxNode* half = newFloatNode(at, 0.5f);

    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "float first" : "int first");
        // The list begins with a method of another name and an empty slot. Results are positions
        // in this full list, so the two f methods are at 2 and 3 and the empty slot must be
        // stepped over, not dropped.
        std::vector<const MethodSignature*> list = {&other, nullptr, reversed ? &fFloat : &fInt,
                                                    reversed ? &fInt : &fFloat};
        CandidateList candidates(list);
        ResolutionRecord record{};
        int intPosition = reversed ? 3 : 2;
        int floatPosition = reversed ? 2 : 3;
        EXPECT_EQ(resolveMethod(record, &candidates, "f", three, nullptr, false, nullptr), intPosition);
        EXPECT_EQ(record.bestCost, 0);
        EXPECT_EQ(resolveMethod(record, &candidates, "f", half, nullptr, false, nullptr), floatPosition);
        EXPECT_EQ(resolveMethod(record, &candidates, "f", yes, nullptr, false, nullptr), -1);
        EXPECT_EQ(record.ambiguous, 1);
        EXPECT_EQ(record.bestCost, 1);
        EXPECT_EQ(record.nameFound, 1);
        EXPECT_EQ(record.countMatched, 1);
        // Given only the positions of the name, the silent pass chooses alike.
        const std::uint32_t named[] = {2, 3};
        EXPECT_EQ(resolveMethodAt(record, candidates, named, three), intPosition);
        EXPECT_EQ(resolveMethodAt(record, candidates, named, half), floatPosition);
        EXPECT_EQ(resolveMethodAt(record, candidates, named, yes), -1);
        EXPECT_EQ(record.ambiguous, 1);
        EXPECT_EQ(record.bestCost, 1);
        // The record still holds the previous answer here, so a nameFound of 0 shows that each
        // call starts it afresh.
        EXPECT_EQ(resolveMethodAt(record, candidates, {}, three), -1);
        EXPECT_EQ(record.nameFound, 0);
    }
    ResolutionRecord record{};
    // A missing candidate list counts as one in which the name was not found.
    EXPECT_EQ(resolveMethod(record, nullptr, "f", three, nullptr, false, nullptr), -1);
    EXPECT_EQ(record.nameFound, 0);
    for (SyntaxNode* node : {three, yes, half})
        freeTree(node);
}

// Follows failed calls into the reporting pass. When the number of arguments is right, the message
// names the argument that cannot be converted and may add the cast hint; when it is wrong, the
// message gives the number expected. The first call yields three lines and the second two, which
// makes the five counted at the end.
TEST_F(Conversions, ReportingPassExplainsTheFailure) {
    lexer_test::drainErrors();
    ScriptType* voidType = basicType(ST_VOID);
    ScriptType* byteParams[] = {basicType(ST_BYTE)};
    MethodSignature fByte{"f", voidType, byteParams};
    std::vector<const MethodSignature*> list = {&fByte};
    CandidateList candidates(list);
    SourceLocation at{};
    at.fileName = "scripts/A.def";
    at.firstLine = 2;
    SyntaxNode* call = newNameNode(at, NodeKind::FN_INVOKE, "f");
    // 1000 is outside the range of a byte, so it is refused as an implicit conversion, but an
    // explicit cast would be allowed and the hint appears.
    SyntaxNode* big = intLiteral(1000);
    SyntaxNode* two = appendNode(intLiteral(1), intLiteral(2));
    SyntaxNode* five = intLiteral(5);

    EXPECT_EQ(resolveCall(&candidates, "f", big, call, nullptr), -1);
    EXPECT_EQ(resolveCall(&candidates, "f", two, call, nullptr), -1);
    // Without arguments and without a function of that name nothing is explained.
    EXPECT_EQ(resolveCall(&candidates, "g", nullptr, call, typeByName("TestTimer")), -1);
    // 5 fits a byte, so the same method is chosen at position 0 and the successful call adds
    // nothing to the errors.
    EXPECT_EQ(resolveCall(&candidates, "f", five, call, nullptr), 0);
    lexer_test::DrainedErrors errors = lexer_test::drainErrors();
    EXPECT_EQ(errors.text,
              "scripts/A.def(2,0):  method 'f' with 1 argument(s) found, but:\n"
              "scripts/A.def(2,0):   -- can't [auto]convert arg 1 from 'int' to 'byte' - method: 'void f( "
              "byte )'.\n"
              "scripts/A.def(2,0):   -- this conversion is possible, but requires explicit cast.\n"
              "scripts/A.def(2,0):  method 'f' does not take 2 argument(s):\n"
              "scripts/A.def(2,0):   -- expected 1 parameter(s) - method: 'void f( byte )'.");
    EXPECT_EQ(errors.count, 5);
    for (SyntaxNode* node : {call, big, two, five})
        freeTree(node);
}

} // namespace
