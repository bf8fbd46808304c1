/*
 * Feeds small scripts held in memory to the Preprocessor and compares the resulting tokens,
 * written out as text, and the reported errors. Most tests go through run(), which makes a new
 * Preprocessor for the text, and then firstError(), which empties the shared error list. Tests
 * that look at locations, limits, tables or a second pass build their own Preprocessor over the
 * fixture's files and context. Reading tokens is what carries out directives and expansions, so
 * errors and tables are checked after the tokens have been pulled.
 */
#include "lang/exception.h"
#include "script/compiler/lexical_context.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/tests/lexer_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace lexer_test;

namespace {

// GoogleTest constructs a new fixture for each test, so the files and the context start afresh,
// whereas the error list is shared and has to be drained on both sides of a test.
class PreprocessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turns a fatal error into an eErrorfException, which the tests of Preprocessor::error
        // catch to read the message.
        installErrorfThrower();
        drainErrors();
    }
    void TearDown() override { drainErrors(); }

    // Tokens of a main file "main.def" with the given text.
    std::string run(const std::string& text) {
        // A further call in the same test replaces main.def and starts a new Preprocessor, so
        // defines and macros from the previous text are gone. The context stays the same.
        files.files["main.def"] = text;
        Preprocessor pp(context, "main.def");
        return briefAll(pp);
    }

    // Drains the whole list but returns just the first line, without its position: "main.def(3,0):
    // bad" gives "bad", since the 4 skips "):  ". Without errors the result is empty. Later errors
    // are lost, so a test that needs the count must call drainErrors() itself.
    std::string firstError() {
        DrainedErrors errors = drainErrors();
        std::string first = errors.text.substr(0, errors.text.find('\n'));
        std::size_t colon = first.find("):  ");
        return colon == std::string::npos ? first : first.substr(colon + 4);
    }

    MemorySource files;
    LexicalContext context;
};

} // namespace

TEST_F(PreprocessorTest, DefineReplacesANameAtItsUse) {
    files.files["main.def"] = "#define SPEED -2.5\n#define NAME Foo\n  x = SPEED NAME";
    Preprocessor pp(context, "main.def");
    Token t;
    pp.nextToken(t);
    pp.nextToken(t);
    pp.nextToken(t);
    ASSERT_EQ(t.kind, TokenCode::F_LTRL);
    EXPECT_EQ(t.value.floatValue, -2.5f);
    EXPECT_EQ(t.location.firstLine, 3);
    EXPECT_EQ(t.location.firstColumn, 6);
    pp.nextToken(t);
    EXPECT_EQ(brief(t), "name Foo");
    EXPECT_EQ(drainErrors().count, 0);
}

TEST_F(PreprocessorTest, TableOfDefinitionsKeepsOrderSignsAndFirstValue) {
    files.files["main.def"] = "#define A 3\n#define B -4\n#define C +1.5\n#define A 9\n#define D \"s\"\n";
    Preprocessor pp(context, "main.def");
    // The table fills while tokens are read, so the whole file has to be run through first.
    briefAll(pp);
    const auto& defines = pp.defines();
    // Five #define lines give four entries: the second A is reported and leaves 3 as the value.
    // The plus sign of C is dropped, while the minus sign of B becomes part of the number.
    ASSERT_EQ(defines.count(), 4);
    EXPECT_STREQ(defines[0].name.c_str(), "A");
    EXPECT_EQ(defines[0].token.kind, TokenCode::I_LTRL);
    EXPECT_EQ(defines[0].token.value.intValue, 3);
    EXPECT_EQ(defines[1].token.value.intValue, -4);
    EXPECT_EQ(defines[2].token.kind, TokenCode::F_LTRL);
    EXPECT_EQ(defines[2].token.value.floatValue, 1.5f);
    EXPECT_EQ(defines[3].token.kind, TokenCode::S_LTRL);
    EXPECT_EQ(firstError(), "duplicated <define> 'A'.");
}

TEST_F(PreprocessorTest, DirectiveErrors) {
    // The tokens column shows where reading resumes after an error. In "#define A - x A" the x is
    // consumed as the bad value and A stays undefined, so the last A comes out as a plain name. A
    // missing comma in "f(a b)" still gives two parameters, and a repeated parameter name takes
    // the first argument.
    const struct {
        const char* text;
        const char* tokens;
        const char* error;
    } cases[] = {
        {"# 5 x", "name x", "identifier expected for preprocessor directive."},
        {"#pragma x", "name x", "invalid preprocessor directive"},
        {"#define 5 x", "name x", "Identifier expected for <define> declaration."},
        {"#define A - x A", "name A", "float or int literal expected after '-'."},
        {"#include foo x", "name x", "string expected after <include>."},
        {"#macro 5 x", "name x", "must be identifier for macro name"},
        {"#macro f(a) { a\n", "", "unexpected <end of file> in definition of macro 'f'."},
        {"#macro f(a, a) { a } f(1, 2)", "int 1", "argname duplicated"},
        {"#macro f a) { a } f(1)", "", "'(' expected"},
        {"#macro f(a b) { a b } f(1, 2)", "int 1 | int 2", "',' expected"},
        {"#macro f(a) a", "", "'{' expected."},
        {"#define X", "", ""},
    };
    for (const auto& c : cases) {
        // run() has to come first, as it produces the errors that firstError() then takes away.
        EXPECT_EQ(run(c.text), c.tokens) << c.text;
        EXPECT_EQ(firstError(), c.error) << c.text;
    }
}

// A macro is found by its name and number of arguments, so f/1 and f/2 live side by side. A call
// that matches neither, here f() with 0 arguments, yields no tokens; the error lists the known
// versions and reading goes on at x.
TEST_F(PreprocessorTest, MacrosAreOverloadedByArgumentCount) {
    EXPECT_EQ(run("#macro f(a) { a }\n#macro f(a, b) { a + b }\nf(1) f(1, 2)"),
              "int 1 | int 1 | char + | int 2");
    EXPECT_EQ(drainErrors().count, 0);
    EXPECT_EQ(run("#macro f(a) { a }\n#macro f(a, b) { a + b }\nf() x"), "name x");
    DrainedErrors errors = drainErrors();
    EXPECT_EQ(errors.text,
              "main.def(3,0):  version of macro 'f'/0 not found.\npossibilities:\nf/1( a )\nf/2( a, b )\n");
}

// Parameter names do not distinguish versions: both definitions are clamp/3. The message shows the
// parameters of the first one, whose body stays in force and gives 1.
TEST_F(PreprocessorTest, RedefinedMacroKeepsTheFirstVersion) {
    EXPECT_EQ(run("#macro clamp(a, lo, hi) { 1 }\n#macro clamp(x, y, z) { 2 }\nclamp(p, q, r)"), "int 1");
    EXPECT_EQ(firstError(), "<macro> 'clamp/3( a, lo, hi )' redefined.");
}

// Each call passes a single argument, because commas within parentheses or braces belong to the
// argument. The brackets in the body mark where the argument begins and ends in the output.
TEST_F(PreprocessorTest, ArgumentsSplitOnlyAtOutermostCommas) {
    EXPECT_EQ(run("#macro one(a) { [a] }\none((x, y)) one({p, q}) one(f(g(1), 2))"),
              "char [ | char ( | name x | char , | name y | char ) | char ] | char [ | char { | name p | "
              "char , | name q | "
              "char } | char ] | char [ | name f | char ( | name g | char ( | int 1 | char ) | char , | int "
              "2 | char ) | "
              "char ]");
    EXPECT_EQ(drainErrors().count, 0);
}

// An argument may be empty: two(, 1) still counts two arguments and matches two/2. Empty
// parentheses count as none, which is why none() finds none/0.
TEST_F(PreprocessorTest, EmptyArgumentsAndEmptyBodies) {
    EXPECT_EQ(run("#macro two(a, b) { <a|b> }\n#macro none() { }\ntwo(, 1) none() two(2,)"),
              "op < | char | | int 1 | op > | op < | int 2 | char | | op >");
    EXPECT_EQ(drainErrors().count, 0);
}

TEST_F(PreprocessorTest, DefinesAndMacrosInsideArgumentsAreReplacedFirst) {
    // N becomes 4, inc(4) becomes 4 + 1, and twice repeats these three tokens.
    EXPECT_EQ(run("#define N 4\n#macro twice(a) { a a }\n#macro inc(a) { a + 1 }\ntwice(inc(N))"),
              "int 4 | char + | int 1 | int 4 | char + | int 1");
}

TEST_F(PreprocessorTest, TokenPasting) {
    // The left part decides the kind of the result. A name takes on digits or another name, so
    // name ## 3 is name3, and a string takes the text of the right part, so "a" ## 12 is "a12". An
    // integer on the left, or a string to the right of a name, cannot be joined: the left token
    // stays, the right one is dropped and an error is reported. Chains work from left to right, a
    // ## b ## 7 giving ab7.
    const struct {
        const char* text;
        const char* tokens;
        const char* error;
    } cases[] = {
        {"#macro m(x) { name ## x }\nm(3)", "name name3", ""},
        {"#macro m(x) { name ## x }\nm(b)", "name nameb", ""},
        {"#macro m(x) { name ## x }\nm(\"s\")", "name name", "unable to concatenate."},
        {"#macro m(x, y) { x ## y }\nm(\"a\", 12)", "string \"a12\"", ""},
        {"#macro m(x, y) { x ## y }\nm(\"a\", \"b\")", "string \"ab\"", ""},
        {"#macro m(x, y) { x ## y }\nm(\"a\", b)", "string \"ab\"", ""},
        {"#macro m(x, y) { x ## y }\nm(3, b)", "int 3", "unable to concatenate."},
        {"#macro m(x, y, z) { x ## y ## z }\nm(a, b, 7)", "name ab7", ""},
        // The time suffix is part of the written literal.
        {"#macro m(x) { t ## x }\nm(2s)", "name t2s", ""},
        // Only the last token of an argument is pasted.
        {"#macro m(x) { x ## z }\nm(a b)", "name a | name bz", ""},
        // The result is a name like any other: a define of that name replaces it.
        {"#define ab 5\n#macro m(x, y) { x ## y }\nm(a, b)", "int 5", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.text), c.tokens) << c.text;
        EXPECT_EQ(firstError(), c.error) << c.text;
    }
}

TEST_F(PreprocessorTest, PastedTokenSpansBothParts) {
    files.files["main.def"] = "#macro m(x) { x ## tail }\n  m(head)";
    Preprocessor pp(context, "main.def");
    Token t;
    pp.nextToken(t);
    EXPECT_EQ(brief(t), "name headtail");
    EXPECT_EQ(t.location.firstLine, 2);
    EXPECT_EQ(t.location.firstColumn, 4);
    EXPECT_EQ(t.location.lastLine, 1);
    EXPECT_EQ(t.location.lastColumn, 23);
}

// The "# define" has no name behind it, yet reports nothing, because a body is merely collected at
// its definition. The brace after it still closes the body.
TEST_F(PreprocessorTest, DirectivesInAMacroBodyAreStoredAsTokens) {
    EXPECT_EQ(run("#macro m() { # define }\nx"), "name x");
    EXPECT_EQ(drainErrors().count, 0);
}

// m(1) expands to a and another m(1). The inner call has the same arguments as the one being
// expanded, so it is dropped and reading continues at z.
TEST_F(PreprocessorTest, RecursiveCallWithEqualArgumentsIsReported) {
    EXPECT_EQ(run("#macro m(x) { a m(x) }\nm(1) z"), "name a | name z");
    EXPECT_EQ(firstError(), "infinity recursion calling 'm/1(  )'.");
}

// p(1, 2) leads to q(1, 2) and back to p(1, 2), so the check has to look at all open calls and not
// just at the innermost one.
TEST_F(PreprocessorTest, MutualRecursionIsReported) {
    EXPECT_EQ(run("#macro p(x, y) { q(x, y) }\n#macro q(x, y) { p(x, y) }\np(1, 2) z"), "name z");
    EXPECT_EQ(firstError(), "infinity recursion calling 'p/2( ,  )'.");
}

// The argument grows by a token per level, 1, then 1 1, then 1 1 1, so no call equals an earlier
// one and the depth limit has to stop it. The last 8 characters of the output are "name end",
// showing that the text behind the call is still read.
TEST_F(PreprocessorTest, GrowingRecursionStopsAtTheDepthLimit) {
    std::string tokens = run("#macro m(x) { m(x 1) }\nm(1) end");
    EXPECT_EQ(tokens.substr(tokens.size() - 8), "name end");
    EXPECT_EQ(firstError(), "macro 'm' nested deeper than 256 calls.");
}

// d0 doubles its argument and each further macro calls the previous one twice, so d39(1) would
// give 2 to the power of 40 tokens. Calls nest just 40 deep and never repeat, so neither the
// recursion check nor the depth limit applies.
TEST_F(PreprocessorTest, ExponentialExpansionStopsAtTheBudget) {
    std::string text;
    text += "#macro d0(x) { x x }\n";
    for (int i = 1; i < 40; ++i)
        text += "#macro d" + std::to_string(i) + "(x) { d" + std::to_string(i - 1) + "(x) d" +
                std::to_string(i - 1) + "(x) }\n";
    text += "d39(1) end";
    files.files["main.def"] = text;
    Preprocessor pp(context, "main.def");
    pp.setExpansionBudget(10000);
    Token t;
    std::string last;
    int count = 0;
    while (pp.nextToken(t) != 0) {
        last = brief(t);
        ++count;
    }
    // A loose bound: it shows that expansion stopped near the budget without fixing the exact
    // count of tokens handed out.
    EXPECT_LT(count, 20000);
    EXPECT_EQ(last, "name end");
    EXPECT_EQ(firstError(), "macro expansion too long: more than 10000 tokens.");
}

// A macro name without parentheses is dropped with an error and the tokens after it are kept. When
// the file ends within the arguments, the unfinished call gives no tokens.
TEST_F(PreprocessorTest, MissingArgumentListAndEndOfFileInArguments) {
    EXPECT_EQ(run("#macro m(x) { x }\nm + 1"), "char + | int 1");
    EXPECT_EQ(firstError(), "'(' expected");
    EXPECT_EQ(run("#macro m(x) { x }\nm(1, "), "");
    EXPECT_EQ(firstError(), "<end of file> while parsing macro args.");
}

TEST_F(PreprocessorTest, IncludesResolveAgainstTheIncludingFile) {
    files.files["scripts/a/Foo.def"] =
        "#include \"base.inc\"\n#include \"x/y.inc\"\n#include \"c:\\\\z.inc\" end";
    files.files["scripts/a/base.inc"] = "fromBase #include \"deeper.inc\" afterDeeper";
    files.files["scripts/a/deeper.inc"] = "fromDeeper";
    files.files["x/y.inc"] = "fromXY";
    files.files["c:\\\\z.inc"] = "fromZ";
    Preprocessor pp(context, "scripts/a/Foo.def");
    EXPECT_EQ(briefAll(pp),
              "name fromBase | name fromDeeper | name afterDeeper | name fromXY | name fromZ | name end");
    EXPECT_EQ(drainErrors().count, 0);
    ASSERT_EQ(context.includedFiles().count(), 4);
    // Files are listed in the order they are opened, so the nested deeper.inc comes before
    // x/y.inc.
    EXPECT_STREQ(context.includedFiles()[0].c_str(), "scripts/a/base.inc");
    EXPECT_STREQ(context.includedFiles()[1].c_str(), "scripts/a/deeper.inc");
    EXPECT_STREQ(context.includedFiles()[2].c_str(), "x/y.inc");
}

TEST_F(PreprocessorTest, IncludedFileNamesItsTokensAndErrors) {
    files.files["main.def"] = "#include \"inc.def\"\nb";
    files.files["inc.def"] = "\n 1q";
    Preprocessor pp(context, "main.def");
    Token t;
    pp.nextToken(t);
    EXPECT_STREQ(t.location.fileName, "inc.def");
    EXPECT_STREQ(pp.getFileName().c_str(), "inc.def");
    EXPECT_EQ(pp.getLine(), 2);
    pp.nextToken(t);
    EXPECT_STREQ(t.location.fileName, "main.def");
    EXPECT_STREQ(pp.getFileName().c_str(), "main.def");
    EXPECT_EQ(drainErrors().text, "inc.def(2,2):  bad suffix 'q'.");
}

TEST_F(PreprocessorTest, SelfIncludeStopsAtTheDepthLimit) {
    files.files["self.def"] = "x #include \"self.def\"";
    Preprocessor pp(context, "self.def");
    Token t;
    int count = 0;
    while (pp.nextToken(t) != 0)
        ++count;
    // The main file gives one x and each of the 64 nested includes another, so 65 tokens arrive
    // before the next include is refused.
    EXPECT_EQ(count, Preprocessor::MAX_INCLUDE_DEPTH + 1);
    EXPECT_EQ(firstError(), "includes nested deeper than 64 files.");
}

// With both limits at 2, the third include is refused and #bad is the second error. The notice
// that the rest is skipped makes the count 3, and the final name is never handed out.
TEST_F(PreprocessorTest, LoweredPassLimitsRefuseIncludesAndEndThePassEarly) {
    files.files["main.def"] = "#include \"i.inc\" #include \"i.inc\" #include \"i.inc\" #bad #worse after";
    files.files["i.inc"] = "x";
    Preprocessor pp(context, "main.def");
    pp.setPassLimits(2, 2);
    EXPECT_EQ(briefAll(pp), "name x | name x");
    DrainedErrors errors = drainErrors();
    EXPECT_EQ(errors.count, 3);
    EXPECT_NE(errors.text.find("more than 2 includes.\n"), std::string::npos) << errors.text;
    EXPECT_NE(errors.text.find("too many errors: the rest of the input is skipped."), std::string::npos)
        << errors.text;
}

// reset() empties the tables, so reading K and m again reports no duplicates. The two requests are
// main.def and i.inc, read once each although the text is passed over twice.
TEST_F(PreprocessorTest, ResetReadsAgainWithTheIncludesAlreadyOpened) {
    files.files["main.def"] = "#define K 1\n#include \"i.inc\" K";
    files.files["i.inc"] = "#macro m() { mm } m()";
    Preprocessor pp(context, "main.def");
    EXPECT_EQ(briefAll(pp), "name mm | int 1");
    pp.reset();
    EXPECT_EQ(pp.defines().count(), 0);
    EXPECT_EQ(briefAll(pp), "name mm | int 1");
    EXPECT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(drainErrors().count, 0);
}

TEST_F(PreprocessorTest, ErrorIsFatalWithFileLineAndToken) {
    files.files["main.def"] = "a\nb c";
    Preprocessor pp(context, "main.def");
    Token a, b;
    pp.nextToken(a);
    pp.nextToken(b);
    // Returns the text of the fatal error, or "returned" if error() came back, so that a call that
    // does not throw fails the comparison.
    auto message = [&](const SourceLocation* where) -> std::string {
        try {
            pp.error("bad value", where);
        } catch (const eErrorfException& e) {
            return e.getMessage().c_str();
        }
        return "returned";
    };
    EXPECT_EQ(message(nullptr), "Preprocessor error:\nmain.def(2): bad value");
    EXPECT_EQ(message(&b.location), "Preprocessor error:\nmain.def(2): bad value\ntoken:\nmain.def(2,0).");
}

TEST_F(PreprocessorTest, ErrorInsideAnExpansionNamesIt) {
    files.files["main.def"] = "#macro m() { a b }\nm()";
    Preprocessor pp(context, "main.def");
    Token a;
    pp.nextToken(a);
    try {
        pp.error("bad", &a.location);
        FAIL();
    } catch (const eErrorfException& e) {
        EXPECT_STREQ(e.getMessage().c_str(),
                     "Preprocessor error:\nmain.def(2): bad\nwhile expanding macro: \n     -   "
                     "TODO\ntoken:\nmain.def(1,13).\n");
    }
}

// One token is read and i.inc has another left, so the include is still open and appears in the
// list with its current line.
TEST_F(PreprocessorTest, DumpContextShowsOpenIncludes) {
    files.files["main.def"] = "#include \"i.inc\"";
    files.files["i.inc"] = "a\nb";
    Preprocessor pp(context, "main.def");
    Token t;
    pp.nextToken(t);
    std::ostringstream out;
    pp.dumpContext(out);
    std::string line = " // " + std::string(75, '-') + "\n";
    EXPECT_EQ(out.str(),
              line + "Preprocessor: file: main.def(1).\n\ninclude files context: \n#0: i.inc(1)\n" + line);
}
