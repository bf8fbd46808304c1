// What the corpus cannot show: the scripts a unit refers to, the parser stack limit, and input
// that is not a script at all.
#include "script/compiler/compile_context.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/parser.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/syntax_node.h"
#include "script/compiler/tests/front_end_harness.h"
#include "script/compiler/tests/lexer_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// By the time a caller sees this, result.root is null, so tests can check status, the error
// counters and the error text but not the tree.
struct Parsed {
    ParseResult result;
    lexer_test::DrainedErrors errors;
};

// Parses text compiled under path; the tree is freed, the errors drained.
Parsed parse(CompileContext& context, const std::string& path, const std::string& text) {
    lexer_test::MemorySource files;
    files.files[path] = text;
    context.setPath(path.c_str());
    Preprocessor tokens(context, context.keepFileName(path));
    // Errors are drained only after the parse because the tokens are read while it runs, so
    // lexical and syntax errors end up in the same list.
    Parsed parsed{parseTokens(tokens, context), {}};
    parsed.errors = lexer_test::drainErrors();
    freeTree(parsed.result.root);
    // Clearing the pointer keeps a test from walking the freed tree through the returned copy.
    parsed.result.root = nullptr;
    return parsed;
}

class Parser : public ::testing::Test {
protected:
    void SetUp() override {
        prepareTestClasses();
        // The error list is shared by all tests of the process. Messages left by an earlier one
        // would otherwise be counted here.
        lexer_test::drainErrors();
    }
};

// The second import of base.Door, the extends clause and the Helper member add nothing, because
// those scripts are already recorded. The bare name Helper resolves to the folder of the unit,
// scripts/levels/Helper, while the dotted base.Door becomes base/Door. props.Lamp is known from a
// member alone and so has isImport 0.
TEST_F(Parser, RecordsEveryReferencedScriptOnce) {
    CompileContext context;
    Parsed parsed = parse(context, "scripts/levels/Door.def",
                          "import base.Door\n"
                          "import Helper\n"
                          "import base.Door\n"
                          "actor Door extends base.Door {\n"
                          "    actor Helper helper(\"h\")\n"
                          "    actor props.Lamp[] lamps(\"lamp*\")\n"
                          "}\n");
    ASSERT_EQ(parsed.errors.count, 0) << parsed.errors.text;
    const eArray<ReferencedScript>& scripts = context.referencedScripts();
    ASSERT_EQ(scripts.count(), 3);
    EXPECT_STREQ(scripts[0].path.c_str(), "base/Door");
    EXPECT_EQ(scripts[0].isImport, 1);
    EXPECT_STREQ(scripts[1].path.c_str(), "scripts/levels/Helper");
    EXPECT_EQ(scripts[1].isImport, 1);
    EXPECT_STREQ(scripts[2].path.c_str(), "props/Lamp");
    EXPECT_EQ(scripts[2].isImport, 0);
}

// Whether return takes a value depends on the enclosing body: f and h have an int result, while g
// and the when clause end with a bare return.
TEST_F(Parser, ReturnTakesAValueOnlyInFunctionsWithAResult) {
    CompileContext context;
    Parsed parsed = parse(context, "scripts/A.def",
                          "actor A {\n"
                          "    int f() { return 1 }\n"
                          "    void g() { return }\n"
                          "    int h() { if (true) return 2 else return 3 }\n"
                          "    when me.hit() { return }\n"
                          "}\n");
    EXPECT_EQ(parsed.errors.count, 0) << parsed.errors.text;
    EXPECT_EQ(parsed.result.status, 0);
    // The setting stays until the next switch.
    EXPECT_EQ(context.returnToken(), TokenCode::VOID_RETURN_TK);
}

TEST_F(Parser, FullStackGivesUpWithStackOverflow) {
    CompileContext context;
    std::string deep =
        "actor A { void f() { x = " + std::string(12000, '(') + "1" + std::string(12000, ')') + " } }";
    Parsed parsed = parse(context, "scripts/A.def", deep);
    EXPECT_EQ(parsed.result.status, 2);
    EXPECT_NE(parsed.errors.text.find("scripts/A.def(1,"), std::string::npos);
    EXPECT_NE(parsed.errors.text.find("):  parser stack overflow"), std::string::npos) << parsed.errors.text;
}

// Together with the 12000 levels above, this places the limit for nested parentheses between 1000
// and 12000.
TEST_F(Parser, NestingBelowTheLimitParses) {
    CompileContext context;
    std::string deep =
        "actor A { void f() { x = " + std::string(1000, '(') + "1" + std::string(1000, ')') + " } }";
    Parsed parsed = parse(context, "scripts/A.def", deep);
    EXPECT_EQ(parsed.result.status, 0);
    EXPECT_EQ(parsed.errors.count, 0) << parsed.errors.text;
}

TEST_F(Parser, InputThatIsNoScriptEndsInErrorsNotInACrash) {
    // The explicit length 19 keeps the quote and brace behind the zero byte in the string; without
    // it the text would end at that byte.
    const std::vector<std::string> inputs = {
        "",
        "actor",
        "actor A {",
        "}}}}",
        std::string("actor A { x = \"\0\" }", 19),
        "\xff\xfe\x00\x01 actor \x80\x81 {",
        "actor A { /* unterminated",
        "actor A { s = \"unterminated\n }",
        "import import import",
        "actor A { state s { state t { state u { shift",
        "class C { new new new }",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        // A new context for each input keeps names and settings of one broken script from
        // affecting the next.
        CompileContext context;
        Parsed parsed = parse(context, "scripts/X.def", input);
        EXPECT_GT(parsed.errors.count, 0);
    }
}

// Calls parseTokens directly because parse() frees the tree before returning. The test therefore
// owns the root and has to free it itself.
TEST_F(Parser, AnEmptyBodyGivesTheDeclarationAlone) {
    CompileContext context;
    lexer_test::MemorySource files;
    files.files["scripts/A.def"] = "class A { }";
    Preprocessor tokens(context, context.keepFileName("scripts/A.def"));
    ParseResult result = parseTokens(tokens, context);
    ASSERT_NE(result.root, nullptr);
    EXPECT_EQ(result.root->kind, NodeKind::CLASS);
    EXPECT_EQ(result.root->next, nullptr);
    EXPECT_EQ(result.root->child[3], nullptr);
    EXPECT_EQ(result.syntaxErrors, 0);
    freeTree(result.root);
}

} // namespace
