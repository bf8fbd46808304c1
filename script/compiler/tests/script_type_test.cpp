// The type model: symbol tables, the type registry and its identities, name lookup, type
// descriptions, completion through the services, and scopes.
#include "lang/type_info.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/scope.h"
#include "script/compiler/script_type.h"
#include "script/compiler/symbol_table.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/tests/front_end_harness.h"
#include "script/compiler/tests/lexer_test_support.h"
#include "script/compiler/tests/type_services_fake.h"
#include "script/compiler/token.h"
#include "script/runtime/actor/gadget.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Looks the class up in the engine's registry at the time of the call, so the class must already
// be registered; the TypeModel tests use the result as the expected pointer.
const eTypeInfo* classNamed(const char* name) {
    return TypeInfo::getTypeInfoByName(name);
}

// Gives each test a type system built from nothing, with fake type services behind it. The
// services and their actorClass are set before the system is released and built again, so the new
// records never meet a missing actorClass.
class TypeModel : public ::testing::Test {
protected:
    void SetUp() override {
        prepareTestClasses();
        services = std::make_unique<FakeTypeServices>();
        services->actorClass = classNamed("Actor");
        releaseTypeSystem();
        initTypeSystem();
        lexer_test::drainErrors();
    }
    void TearDown() override {
        // The release comes while the fake services still exist, because class types hold member
        // lists and script references that came from them. A list still counted afterwards was
        // leaked by a type or dropped without being freed.
        releaseTypeSystem();
        EXPECT_EQ(services->liveFeatureLists, 0);
        services.reset();
        // Releasing leaves basicType returning null, and the plain TEST cases below, such as
        // Scopes, call basicType without this fixture. Building the system again here keeps them
        // working whatever the test order.
        initTypeSystem();
        lexer_test::drainErrors();
    }

    std::unique_ptr<FakeTypeServices> services;
};

TEST(SymbolTable, HashFoldsBytesAsSignedValues) {
    EXPECT_EQ(symbolHash(""), 0u);
    EXPECT_EQ(symbolHash("a"), 97u);
    // Each step multiplies by 31 and adds the next byte: 97 * 31 + 98 = 3105. The value is still
    // below 65536, so nothing is folded back yet.
    EXPECT_EQ(symbolHash("ab"), 97u * 31u + 98u);
    // The byte 0x80 is -128 as a signed char and widens to 0xFFFFFF80; taken as unsigned it would
    // give 0x80 and put the name under another hash.
    EXPECT_EQ(symbolHash("\x80"), 0xFFFFFF80u);
    // The high half is folded back in once the value passes 16 bits.
    std::uint32_t h = 0;
    // After "lon" h is 107339, so the fourth letter is the first step at which h >> 16 adds
    // something, here 1. Shorter names would not exercise the fold.
    for (char c : std::string("longer_name"))
        h = h * 31u + (h >> 16) + static_cast<std::uint32_t>(c);
    EXPECT_EQ(symbolHash("longer_name"), h);
}

TEST(SymbolTable, NewerOfTwoEqualNamesIsFoundAndBothAreKept) {
    SymbolTable table;
    SymbolEntry* first = table.insert("speed", 324);
    // insert makes a new entry even when the name exists. The newer entry shadows the older one in
    // lookup, but both are counted.
    SymbolEntry* second = table.insert("speed", 325, 6);
    EXPECT_NE(first, second);
    EXPECT_EQ(table.lookup("speed"), second);
    EXPECT_EQ(table.count(), 2);
    // A lookup compares whole names, so a prefix of a stored name must miss.
    EXPECT_EQ(table.lookup("spee"), nullptr);
    table.clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.lookup("speed"), nullptr);
}

TEST(SymbolTable, DumpListsEveryBucketNewestFirst) {
    SymbolTable table;
    table.insert("a", 324);
    table.insert("a", 325);
    std::ostringstream out;
    table.dump(out);
    std::string text = out.str();
    // rfind with position 0 can only match at the very start, so this checks that the dump begins
    // with the header and lists empty buckets too.
    EXPECT_EQ(text.rfind("dumping SymbolTable: 2 symbols\n  bucket#000:\n  bucket#001:\n", 0), 0u);
    // The hash of "a" is 97, which puts both entries in bucket 97. The symbol number is the
    // position within the bucket, so the newest entry, token 325, is number 0.
    EXPECT_NE(text.find("  bucket#097:\n      symbol#000 - tk=325 - 'a'\n      symbol#001 - tk=324 - 'a'\n"
                        "  bucket#098:\n"),
              std::string::npos);
    EXPECT_NE(text.find("  bucket#255:\n"), std::string::npos);
}

TEST(SymbolTable, NameTableKnowsTypeNamesKeywordsAndReturn) {
    CompileContext context;
    SymbolTable& names = context.names();
    EXPECT_EQ(names.lookup("vec3f")->token, TokenCode::TYPE);
    // For a type name the entry's value carries the type word that the rest of the compiler works
    // with.
    EXPECT_EQ(names.lookup("vec3f")->value, ST_VEC3F);
    // "void" is a type name and a keyword; the keyword was entered last and wins.
    EXPECT_EQ(names.lookup("void")->token, TokenCode::VOID_TK);
    EXPECT_EQ(names.lookup("gadget")->token, TokenCode::GADGET_TK);
    EXPECT_EQ(names.lookup("return")->token, TokenCode::ARG_RETURN_TK);
    // The total is 71, with "void" in it twice, since the keyword entry hides the type name
    // without replacing it. A new type name or keyword changes this sum.
    EXPECT_EQ(names.count(), 22 + 1 + 48);
}

// Array types are shared records: asking again for the same element type and depth gives the same
// pointer, so types can be compared by address. Depth 0 is the element type itself.
TEST_F(TypeModel, ArrayTypesAreOneRecordPerElement) {
    ScriptType* intType = basicType(ST_INT);
    ScriptType* twice = arrayTypeOf(intType, 2);
    EXPECT_EQ(arrayTypeOf(intType, 2), twice);
    EXPECT_EQ(arrayTypeOf(intType, 0), intType);
    EXPECT_STREQ(twice->name.c_str(), "int[][]");
    EXPECT_EQ(twice->code, ST_ARRAY);
    // Each record strips one dimension: int[][] leads to int[], which leads to int.
    EXPECT_EQ(twice->elementType, arrayTypeOf(intType, 1));
    EXPECT_EQ(twice->elementType->elementType, intType);
    EXPECT_STREQ(describeType(twice->elementType).c_str(), "int[]");
}

TEST_F(TypeModel, TypeWordsGiveBasicRecordsClassTypesAndTheNullType) {
    EXPECT_EQ(typeFromWord(ST_INT), basicType(ST_INT));
    EXPECT_EQ(typeFromWord(ST_INT)->code, ST_INT);
    ScriptType* actor = typeFromWord(ST_ACTOR);
    // The word for Actor does not give a record with its own code: it gives a reference type whose
    // class is Actor. The bare reference word names no class and so stands for the null type.
    EXPECT_EQ(actor->code, ST_REF);
    EXPECT_EQ(actor->typeInfo, classNamed("Actor"));
    EXPECT_EQ(typeFromWord(ST_REF), nullType());
    // A class is turned into a type word and back. The word leads to one shared record, and that
    // record is already resolved, unlike the one typeForClass makes in
    // ImportedScriptIsObtainedWhenFirstResolved.
    ScriptType* lamp = typeFromWord(scriptTypeWord(classNamed("TestLamp")));
    EXPECT_STREQ(lamp->name.c_str(), "TestLamp");
    EXPECT_TRUE(lamp->isResolved());
    EXPECT_EQ(typeFromWord(scriptTypeWord(classNamed("TestLamp"))), lamp);
}

TEST_F(TypeModel, BasicTableHoldsTheFourClassTypesAndTheRegistryOrder) {
    EXPECT_EQ(basicType(ST_GADGET)->typeInfo, &Gadget::typeInfo);
    EXPECT_EQ(basicType(ST_NODE)->typeInfo, classNamed("eNode"));
    EXPECT_EQ(basicType(ST_OBJECT)->typeInfo, &eRefCounter::typeInfo);
    // Their member lists are read when a check first looks into them.
    EXPECT_FALSE(basicType(ST_GADGET)->isResolved());
    // Resolving is a separate step, so code that reads the members of a basic class type has to
    // resolve it first.
    resolveType(basicType(ST_GADGET));
    EXPECT_TRUE(basicType(ST_GADGET)->isResolved());
    // The class types come first, then every basic record once.
    ASSERT_EQ(typeRegistry().count(), 4 + 19);
    EXPECT_EQ(registryIndex(basicType(ST_NODE)), 0);
    EXPECT_EQ(registryIndex(basicType(ST_OBJECT)), 3);
    EXPECT_EQ(registryIndex(basicType(ST_ERROR)), 4);
    // The null type is kept outside the registry, and -1 is the answer for a type that has no
    // position.
    EXPECT_EQ(registryIndex(nullType()), -1);
    EXPECT_STREQ(nullType()->name.c_str(), "<null>");
}

TEST_F(TypeModel, RegistryPositionsRestartAfterRelease) {
    ScriptType* lamp = typeByName("TestLamp");
    int position = registryIndex(lamp);
    // The 4 class types and 19 basic records take positions 0 to 22, so the first type added by a
    // test gets 23.
    EXPECT_EQ(position, 23);
    releaseTypeSystem();
    EXPECT_EQ(typeRegistry().count(), 0);
    EXPECT_EQ(basicType(ST_INT), nullptr);
    CompileContext context;
    // No initTypeSystem call follows the release, yet TestTimer lands on 23 again. The new context
    // and the lookup are therefore enough to bring the 23 starting records back before a class is
    // added.
    EXPECT_EQ(registryIndex(typeByName("TestTimer")), position);
}

TEST_F(TypeModel, RegisteredClassHidesAnImportedTypeOfTheSameName) {
    CompileContext context;
    // typeByName looks at registered classes first and then at the imports of the current context,
    // so the context must be made current for Helper to be found.
    CompileContext* previous = setCurrentCompileContext(&context);
    ScriptType* imported = typeForClass(nullptr, "scripts/TestLamp", nullptr);
    ScriptType* helper = typeForClass(nullptr, "scripts/Helper", nullptr);
    context.addImportedType("scripts/TestLamp", "TestLamp", imported);
    context.addImportedType("scripts/Helper", "Helper", helper);
    EXPECT_EQ(typeByName("TestLamp")->typeInfo, classNamed("TestLamp"));
    EXPECT_EQ(typeByName("Helper"), helper);
    EXPECT_EQ(typeByName("Nowhere"), nullptr);
    // The context is a local, so the previous one has to be put back before it goes. With it no
    // longer current, its imports are out of reach and Helper is unknown again.
    setCurrentCompileContext(previous);
    EXPECT_EQ(typeByName("Helper"), nullptr);
}

TEST_F(TypeModel, DescriptionsNameTheKindOfClass) {
    Script* door = services->addScript("scripts/Door.def");
    ScriptType* doorType = typeForScript(services->scriptFeatures(door), door);
    struct Row {
        const ScriptType* type;
        const char* text;
    };
    // The prefix follows the base class: gadget for Gadget and what derives from it, node for node
    // classes, class for other native classes, and actor with the file path for a script. Arrays
    // add one pair of brackets per dimension to their element's text. The null type is described
    // by its class, not by its name "<null>".
    const Row rows[] = {
        {basicType(ST_INT), "int"},
        {basicType(ST_VEC3F), "vec3f"},
        {arrayTypeOf(basicType(ST_STR), 1), "str[]"},
        {typeByName("TestTimer"), "c++ gadget TestTimer"},
        {basicType(ST_GADGET), "c++ gadget Gadget"},
        {typeByName("TestLamp"), "c++ node TestLamp"},
        {basicType(ST_ACTOR), "c++ node Actor"},
        {basicType(ST_OBJECT), "c++ class eRefCounter"},
        {nullType(), "c++ class eObject"},
        {arrayTypeOf(typeByName("TestLamp"), 2), "c++ node TestLamp[][]"},
        {doorType, "actor scripts/Door.def"},
        {typeForClass(nullptr, "scripts/Unresolved", nullptr), ""},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(describeType(row.type).c_str(), row.text) << row.type->name;
}

TEST_F(TypeModel, ScriptTypesAreNamedByPathAndBoundOnce) {
    Script* door = services->addScript("scripts\\levels\\Door.def");
    ScriptType* declared = typeForClass(nullptr, "scripts/levels/Door", nullptr);
    ScriptType* bound = typeForScript(services->scriptFeatures(door), door);
    // The script's file path uses backslashes and an extension, the declared name neither. Both
    // must lead to one record, or a type imported before its script is compiled would differ from
    // the type the script gets.
    EXPECT_EQ(bound, declared);
    EXPECT_EQ(bound->script, door);
    EXPECT_EQ(bound->typeInfo, classNamed("Actor"));
    EXPECT_TRUE(bound->isResolved());
    // The bound type holds exactly one reference to its script, which the release at the end of
    // this test gives back.
    EXPECT_EQ(FakeTypeServices::fake(door)->references, 1);
    // Binding again keeps the first binding and drops the new member list.
    EXPECT_EQ(typeForScript(services->scriptFeatures(door), door), bound);
    EXPECT_EQ(FakeTypeServices::fake(door)->references, 1);
    EXPECT_EQ(findActorTypeByScript("scripts/levels/Door"), bound);
    EXPECT_EQ(typeFor(classNamed("Actor"), door, 1), arrayTypeOf(bound, 1));
    releaseTypeSystem();
    EXPECT_EQ(FakeTypeServices::fake(door)->references, 0);
}

TEST_F(TypeModel, ImportedScriptIsObtainedWhenFirstResolved) {
    Script* lamp = services->addScript("props/Lamp.def");
    // A type made from a path alone has neither class nor script. Resolving it appends ".def" to
    // the path and asks the services for that file, which then supplies both.
    ScriptType* imported = typeForClass(nullptr, "props/Lamp", nullptr);
    ScriptType* native = typeForClass(nullptr, "TestLamp", classNamed("TestLamp"));
    EXPECT_FALSE(imported->isResolved());
    resolveAllTypes();
    EXPECT_TRUE(imported->isResolved());
    // A native class costs nothing until a check looks into it.
    EXPECT_FALSE(native->isResolved());
    EXPECT_EQ(imported->script, lamp);
    EXPECT_EQ(imported->typeInfo, classNamed("Actor"));
    ASSERT_EQ(services->obtained.size(), 1u);
    EXPECT_EQ(services->obtained[0], "props/Lamp.def");
    // Resolving a resolved type must do nothing, or each use would ask for the script again.
    resolveType(imported);
    EXPECT_EQ(services->obtained.size(), 1u);
}

TEST_F(TypeModel, ResolvingTypeNamesOfDeclarations) {
    lexer_test::drainErrors();
    SourceLocation at{};
    at.fileName = "scripts/A.def";
    at.firstLine = 3;
    at.firstColumn = 4;
    SyntaxNode* lampName = newNameNode(at, NodeKind::IDENTIFIER, "TestLamp");
    SyntaxNode* field = new SyntaxNode(at, NodeKind::FIELD, ST_ERROR, lampName);
    field->setDims(2);
    // The name is looked up first and the two dimensions are then wrapped around the result,
    // giving TestLamp[][].
    resolveTypeName(field, field->child[0]);
    EXPECT_EQ(field->type, arrayTypeOf(typeByName("TestLamp"), 2));

    SyntaxNode* floats = new SyntaxNode(at, NodeKind::LOCAL, ST_FLOAT);
    floats->setDims(1);
    // Without a name node the element type is the word the node was built with. The dimensions
    // move into the type and the node's own count goes back to 0.
    resolveTypeName(floats, nullptr);
    EXPECT_EQ(floats->type, arrayTypeOf(basicType(ST_FLOAT), 1));
    EXPECT_EQ(floats->dims, 0);

    SyntaxNode* unknownName = newNameNode(at, NodeKind::IDENTIFIER, "Nope");
    SyntaxNode* unknown = new SyntaxNode(at, NodeKind::PARAM, ST_ERROR, unknownName);
    resolveTypeName(unknown, unknown->child[0]);
    // An unknown name still leaves the node with a type, the error type, so later checks never
    // find a null there.
    EXPECT_EQ(unknown->type, basicType(ST_ERROR));

    // In this mode the dimensions are not applied: the node was given one but keeps plain int. The
    // switch is not tied to a context, so it is turned off again below to keep later tests from
    // inheriting it.
    setInterfaceOnly(true);
    SyntaxNode* skipped = new SyntaxNode(at, NodeKind::LOCAL, ST_INT);
    skipped->setDims(1);
    resolveTypeName(skipped, nullptr);
    EXPECT_EQ(skipped->type, basicType(ST_INT));
    setInterfaceOnly(false);

    lexer_test::DrainedErrors errors = lexer_test::drainErrors();
    // Only "Nope" may be reported; the other three nodes must resolve silently.
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(errors.text,
              "scripts/A.def(3,4):  Type 'Nope' not found - must be c++ class, imported, this class "
              "or one of its superclasses.");
    // Nodes made outside a parse are on the heap, and freeTree on each root also frees the name
    // nodes hanging below it.
    for (SyntaxNode* node : {field, floats, unknown, skipped})
        freeTree(node);
}

TEST_F(TypeModel, ClassChecksForGadgetDeclarations) {
    lexer_test::drainErrors();
    SourceLocation at{};
    at.fileName = "scripts/A.def";
    at.firstLine = 1;
    SyntaxNode* node = newNameNode(at, NodeKind::IDENTIFIER, "x");
    EXPECT_EQ(findClassChecked("TestTimer", node, &Gadget::typeInfo), classNamed("TestTimer"));
    // The required base class itself passes the check, not only the classes derived from it.
    EXPECT_EQ(findClassChecked("Gadget", node, &Gadget::typeInfo), &Gadget::typeInfo);
    EXPECT_EQ(lexer_test::drainErrors().count, 0);
    // A class of the wrong base is reported but still returned, so the caller can go on with it.
    // Only an unregistered name gives null, which callers have to handle.
    EXPECT_EQ(findClassChecked("TestLamp", node, &Gadget::typeInfo), classNamed("TestLamp"));
    EXPECT_EQ(findClassChecked("Missing", node, &Gadget::typeInfo), nullptr);
    checkInstantiable(node, classNamed("TestShape"));
    checkInstantiable(node, classNamed("TestTimer"));
    lexer_test::DrainedErrors errors = lexer_test::drainErrors();
    EXPECT_EQ(errors.count, 3);
    // Messages come out in the order of the calls, joined by line breaks. The column is 0 because
    // only the line was set in the location.
    EXPECT_EQ(errors.text, "scripts/A.def(1,0):  Class 'TestLamp' not derived from 'Gadget'.\n"
                           "scripts/A.def(1,0):  Class 'Missing' is not registered.\n"
                           "scripts/A.def(1,0):  unable to instantiate abstract native class 'TestShape'.");
    freeTree(node);
}

TEST(Scopes, InnerScopesHideOuterNamesAndTheEarliestEntryWins) {
    CompileContext context;
    ScriptType* intType = basicType(ST_INT);
    context.pushScope(nullptr);
    context.declare(FeatureKind::GLOBAL_GADGET, intType, "timer", 0);
    context.declare(FeatureKind::FIELD, intType, "speed", 4);
    context.pushScope(nullptr);
    ScopeEntry* inner = context.declare(FeatureKind::GADGET, intType, "timer", 1);
    // A second entry of the same name in one scope does not replace the first, the reverse of
    // SymbolTable, where the newest entry is found.
    context.declare(FeatureKind::GADGET, intType, "timer", 2);
    EXPECT_EQ(context.findName("timer"), inner);
    EXPECT_EQ(inner->declaredHere, 1);
    EXPECT_EQ(inner->overridden, 0);
    EXPECT_EQ(context.findField("speed"), 4);
    // findField answers with the field's value, here 4 for "speed", or -1 when the name is not a
    // field; both kinds of "timer" are gadgets.
    EXPECT_EQ(context.findField("timer"), -1);
    context.popScope();
    EXPECT_EQ(context.findName("timer")->kind, FeatureKind::GLOBAL_GADGET);
    context.popScope();
    // With every scope popped a lookup must still return null instead of reading a current scope
    // that is not there.
    EXPECT_EQ(context.findName("timer"), nullptr);
    EXPECT_EQ(context.currentScope(), nullptr);
}

// A state's scope holds every field of a large script: past a few entries it finds names through
// an index, which must give the same answers as the scan, whether a name came before or after it.
TEST(Scopes, ALargeScopeFindsTheEarliestEntryOfANameAndOfAKind) {
    ScriptType* intType = basicType(ST_INT);
    // With no filler the scope holds 4 entries and is scanned; with 100 it holds 104, so "door" is
    // first added before the index exists and again after.
    for (int filler : {0, 100}) {
        SCOPED_TRACE(filler);
        eRef<Scope> scope(new Scope);
        ScopeEntry* early = scope->add(FeatureKind::NODE, intType, "door", 0);
        for (int i = 0; i < filler; ++i)
            scope->add(FeatureKind::FIELD, intType, eString(("field" + std::to_string(i)).c_str()), i);
        ScopeEntry* field = scope->add(FeatureKind::FIELD, intType, "door", 1);
        ScopeEntry* late = scope->add(FeatureKind::GADGET, intType, "lamp", 2);
        scope->add(FeatureKind::GADGET, intType, "lamp", 3);
        EXPECT_EQ(scope->find("door"), early);
        // Without a kind the earliest entry of the name is found, whatever its kind. With a kind,
        // earlier entries of other kinds are skipped, and null means that no entry of that kind
        // has the name.
        EXPECT_EQ(scope->find("door", FeatureKind::FIELD), field);
        EXPECT_EQ(scope->find("door", FeatureKind::GADGET), nullptr);
        EXPECT_EQ(scope->find("lamp"), late);
        EXPECT_EQ(scope->find("lam"), nullptr);
        if (filler) {
            ScopeEntry* last = scope->find("field99", FeatureKind::FIELD);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->value, 99);
        }
    }
}

// The index grows while names of several entries are in it, and a reused scope keeps its storage:
// neither may lose an entry of a name nor keep one of the scope's earlier life.
TEST(Scopes, AScopeThatGrowsOrIsReusedKeepsEveryEntryOfANameOnce) {
    ScriptType* intType = basicType(ST_INT);
    eRef<Scope> scope(new Scope);
    // The first life uses names a0 to a299 and the second b0 to b299, so an entry left over from
    // the first can be told from a new one.
    for (int life = 0; life < 2; ++life) {
        SCOPED_TRACE(life);
        scope->reuse(nullptr);
        std::string prefix = life ? "b" : "a";
        auto name = [&](int i) { return eString((prefix + std::to_string(i)).c_str()); };
        for (int i = 0; i < 20; ++i)
            scope->add(FeatureKind::NODE, intType, name(i), i);
        // This second entry of the name is added at 20 entries and the third at 301, so the link
        // between them has to survive every growth in between.
        ScopeEntry* second = scope->add(FeatureKind::FIELD, intType, name(3), 100);
        for (int i = 20; i < 300; ++i)
            scope->add(FeatureKind::NODE, intType, name(i), i);
        ScopeEntry* third = scope->add(FeatureKind::GADGET, intType, name(3), 200);
        EXPECT_EQ(scope->find(name(3).c_str())->value, 3);
        EXPECT_EQ(scope->find(name(3).c_str(), FeatureKind::FIELD), second);
        EXPECT_EQ(scope->find(name(3).c_str(), FeatureKind::GADGET), third);
        // The newest entry ends the chain of its name. A link left in reused storage would lead
        // from here into the previous life.
        EXPECT_EQ(third->nextOfName, nullptr);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(scope->find(name(i).c_str(), FeatureKind::NODE)->value, i);
        EXPECT_EQ(scope->find(life ? "a3" : "b3"), nullptr);
        EXPECT_EQ(scope->count(), 302);
    }
    scope->reuse(nullptr);
    // The previous life had a "b3" with value 3, so finding 7 shows that the new entry is the one
    // found.
    scope->add(FeatureKind::NODE, intType, "b3", 7);
    EXPECT_EQ(scope->find("b3")->value, 7);
    EXPECT_EQ(scope->find("b4"), nullptr);
}

TEST(ScriptPaths, QualifiedNamesResolveBesideTheCurrentFile) {
    struct Row {
        std::vector<const char*> parts;
        const char* current;
        const char* expected;
    };
    // A single part is placed beside the current file: everything before the last slash or
    // backslash, then "/" and the name. Without a directory that leaves "/Base". Two parts form a
    // path of their own and ignore the current file, and a name starting with "?" is taken as it
    // stands.
    const Row rows[] = {
        {{"Base"}, "scripts/a/Foo.def", "scripts/a/Base"},    {{"b", "Base"}, "scripts/a/Foo.def", "b/Base"},
        {{"Base"}, "scripts\\a\\Foo.def", "scripts\\a/Base"}, {{"Base"}, "Foo.def", "/Base"},
        {{"?inline"}, "scripts/a/Foo.def", "?inline"},
    };
    for (const Row& row : rows) {
        SourceLocation at{};
        SyntaxNode* list = nullptr;
        // appendNode starts a list when given null and returns its head, which freeTree later
        // frees together with every part.
        for (const char* part : row.parts)
            list = appendNode(list, newNameNode(at, NodeKind::IDENTIFIER, part));
        EXPECT_STREQ(qualifiedScriptPath(list, row.current).c_str(), row.expected) << row.current;
        freeTree(list);
    }
}

} // namespace
