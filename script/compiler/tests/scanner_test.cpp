/*
 * Checks how the Scanner splits text into tokens and places them, along with the built-in name
 * table and the functions that turn tokens back into text. Most sources are passed as a name
 * starting with '?', whose remainder is scanned as the text itself; others come from a
 * MemorySource or the real file layer. Tokens are compared in written form. Lexical errors do not
 * stop a scan but gather in a shared list, which is drained after the last token has been read.
 */
#include "io/file_not_found_exception.h"
#include "script/compiler/lexical_context.h"
#include "script/compiler/scanner.h"
#include "script/compiler/tests/lexer_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace lexer_test;

namespace {

struct ScanCase {
    const char* source;
    const char* tokens;
    const char* firstError; // the message after "file(line,col):  ", or "" for none
};

// Overwrites errors with what this scan reported. The drain has to follow briefAll(), since errors
// arise while tokens are read.
std::string scan(const std::string& source, DrainedErrors& errors) {
    LexicalContext context;
    Scanner scanner(context, ("?" + source).c_str());
    std::string tokens = briefAll(scanner);
    errors = drainErrors();
    return tokens;
}

// Cuts off everything up to "):  " first and the rest of the message second. In the opposite
// order, a line break inside the source would cut the name short and lose the message. No errors
// give an empty string.
std::string firstMessage(const DrainedErrors& errors) {
    // In-memory sources are their own file names and may hold line breaks.
    std::size_t colon = errors.text.find("):  ");
    if (colon == std::string::npos)
        return errors.text;
    std::string message = errors.text.substr(colon + 4);
    return message.substr(0, message.find('\n'));
}

} // namespace

// A bad suffix costs one character: in 12abc the a is reported and dropped, and bc follows as a
// name. An unclosed string still yields its token with the text read so far, and after a line
// break scanning goes on with cd.
TEST(Scanner, TokensOfSmallSources) {
    // Times are turned into frames at 30 per second: 2s is 60, 1m is 1800, 3f is 3, and 0.5s stays
    // a float, 15. An exponent takes no sign, so 1e-3 is 1.0, a minus and 3. Digits followed by an
    // underscore and a letter form a name, as in 2_ways, but 1.5_x does not. An integer that is
    // too large becomes 2147483647 without an error.
    const ScanCase cases[] = {
        // Comments: ';' and '//' to the end of the line, '/*' to the first '*/'.
        {"a;b", "name a", ""},
        {"a // b\nc", "name a | name c", ""},
        {"a /* b \n */ c /* d", "name a | name c", ""},
        {"a/b", "name a | char / | name b", ""},
        // Numbers, fractions, exponents without sign and the time suffixes.
        {"x.5_y", "name x | char . | name 5_y", ""},
        {"x.5", "name x | float 0.500000", ""},
        {"2_ways", "name 2_ways", ""},
        {"12abc", "int 12 | name bc", "bad suffix 'a'."},
        {"1.5_x", "float 1.500000 | name x", "bad suffix '_'."},
        {"1.5e3", "float 1500.000000", ""},
        {"1e-3", "float 1.000000 | char - | int 3", ""},
        {"2s 0.5s 1m 3f 2S 1M 4F", "int 60 | float 15.000000 | int 1800 | int 3 | int 60 | int 1800 | int 4",
         ""},
        {"3. .5 0", "float 3.000000 | float 0.500000 | int 0", ""},
        {"2sx", "int 60", "bad suffix 'x'."},
        {"99999999999", "int 2147483647", ""},
        // Operators: the longest spelling wins; a lone '<' or '>' is a comparison token.
        {">>> > > >> >= <= << < !=", "op >>> | op > | op > | op >> | op >= | op <= | op << | op < | op !=",
         ""},
        {"a==b&&c||!d++ --e",
         "name a | op == | name b | op && | name c | op || | char ! | name d | op ++ | op -- | name e", ""},
        {"&|+-=~$#", "char & | char | | char + | char - | char = | char ~ | char $ | char #", ""},
        // Names look up the name table: keywords, type names and "return" keep their codes.
        {"while void int quatf return @at _u node5",
         "keyword while | keyword void | type int | type quatf | keyword areturn | name @at | name _u | name "
         "node5",
         ""},
        // Strings take their characters unchanged and end at a line break.
        {"\"a\\nb\" c", "string \"a\\nb\" | name c", ""},
        {"\"ab\ncd", "string \"ab\" | name cd", "end-of-line while parsing string literal."},
        {"\"ab\r\ncd", "string \"ab\" | name cd", "end-of-line while parsing string literal."},
        {"\"ab", "string \"ab\"", "end-of-file while parsing string literal."},
    };
    for (const ScanCase& c : cases) {
        DrainedErrors errors;
        EXPECT_EQ(scan(c.source, errors), c.tokens) << c.source;
        EXPECT_EQ(firstMessage(errors), c.firstError) << c.source;
    }
}

// A tab counts as one column, so cd after a tab and a blank starts at 2. The end column is one
// past the last character, and "\r\n" counts as a single line break.
TEST(Scanner, LocationsCountLinesFromOneAndColumnsFromZero) {
    LexicalContext context;
    Scanner scanner(context, "?ab\n\t cd \"s\"\r\n>>>");
    Token t;
    std::string out;
    while (scanner.nextToken(t) != 0)
        out += describe(t) + "\n";
    EXPECT_EQ(out, "1:0-1:2 name ab\n2:2-2:4 name cd\n2:5-2:8 string \"s\"\n3:0-3:3 op >>>\n");
    EXPECT_EQ(scanner.getLine(), 3);
}

TEST(Scanner, TokenPointsAtItsFirstCharacterAndFile) {
    LexicalContext context;
    Scanner scanner(context, "?  foo(12)");
    Token t;
    scanner.nextToken(t);
    scanner.nextToken(t);
    scanner.nextToken(t);
    ASSERT_EQ(t.kind, TokenCode::I_LTRL);
    // location.text points into the source and is not ended after the token, so the length has to
    // be given.
    EXPECT_EQ(std::string(t.location.text, 2), "12");
    EXPECT_STREQ(t.location.fileName, "?  foo(12)");
}

// The column is that of the bad suffix, 3, not that of the number before it, 2.
TEST(Scanner, ErrorsNameTheFileLineAndColumn) {
    LexicalContext context;
    MemorySource files;
    files.files["dir/a.def"] = "x\n  7q";
    Scanner scanner(context, "dir/a.def");
    briefAll(scanner);
    DrainedErrors errors = drainErrors();
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(errors.text, "dir/a.def(2,3):  bad suffix 'q'.");
}

TEST(Scanner, ReadsTheWholeFileOnceAndRewinds) {
    LexicalContext context;
    MemorySource files;
    files.files["a.def"] = "one\ntwo";
    Scanner scanner(context, "a.def");
    EXPECT_EQ(briefAll(scanner), "name one | name two");
    EXPECT_EQ(scanner.getLine(), 2);
    scanner.rewind();
    EXPECT_EQ(scanner.getLine(), 1);
    EXPECT_EQ(briefAll(scanner), "name one | name two");
    EXPECT_EQ(files.requests.size(), 1u);
}

// The length 7 carries the zero byte and the c behind it into the file, where the scan must stop
// before c. The byte 0x80 has to come back as 128; a signed char would make it negative. Asking
// again after the end keeps giving 0.
TEST(Scanner, EndsAtAZeroByteAndHandsOutHighBytesAsThemselves) {
    LexicalContext context;
    MemorySource files;
    files.files["z.def"] = std::string("a \x80 b\0c", 7);
    Scanner scanner(context, "z.def");
    Token t;
    ASSERT_EQ(scanner.nextToken(t), TokenCode::VAR);
    EXPECT_EQ(scanner.nextToken(t), 0x80);
    EXPECT_EQ(scanner.nextToken(t), TokenCode::VAR);
    EXPECT_EQ(scanner.nextToken(t), 0);
    EXPECT_EQ(scanner.nextToken(t), 0);
}

TEST(Scanner, MissingFileIsFatal) {
    // There is no fixture here to install the thrower, and the constructor already reads the file,
    // so it must be set up before the Scanner is made.
    installErrorfThrower();
    LexicalContext context;
    MemorySource files;
    try {
        Scanner scanner(context, "nowhere.def");
        FAIL() << "no fatal error";
    } catch (const eErrorfException& e) {
        EXPECT_EQ(std::string(e.getMessage().c_str()), "file 'nowhere.def' failed to read");
    }
}

// With no MemorySource in place, a missing file surfaces as the file layer's own exception. The
// second half needs a real cases/scanner/operators.def that starts with a name.
TEST(Scanner, ReadsThroughTheFileLayerByDefault) {
    LexicalContext context;
    try {
        Scanner scanner(context, "cases/no_such_folder/none.def");
        FAIL() << "the missing file was not reported";
    } catch (const eFileNotFoundException& e) {
        EXPECT_STREQ(e.getName().c_str(), "cases/no_such_folder/none.def");
    }
    Scanner scanner(context, "cases/scanner/operators.def");
    Token t;
    EXPECT_EQ(scanner.nextToken(t), TokenCode::VAR);
}

// Just foo and bar are new, as while is already in the table and the second foo finds the first
// entry. Equal names can thus be compared by their symbol.
TEST(Scanner, EachNameIsEnteredOnce) {
    LexicalContext context;
    int before = context.names().count();
    Scanner scanner(context, "?foo bar foo while");
    Token a, b, c, d;
    scanner.nextToken(a);
    scanner.nextToken(b);
    scanner.nextToken(c);
    scanner.nextToken(d);
    EXPECT_EQ(a.value.symbol, c.value.symbol);
    EXPECT_EQ(context.names().count(), before + 2);
}

// The name of an in-memory source is its text, so the expected output contains the line break
// between a and b; the 2 is the line reached.
TEST(Scanner, DumpContext) {
    LexicalContext context;
    Scanner scanner(context, "?a\nb");
    Token t;
    scanner.nextToken(t);
    scanner.nextToken(t);
    std::ostringstream out;
    scanner.dumpContext(out);
    std::string line = " // " + std::string(75, '-') + "\n";
    EXPECT_EQ(out.str(), line + "Scanner: file: ?a\nb(2).\n" + line);
}

TEST(NameTable, KeywordsTypeNamesAndReturn) {
    LexicalContext context;
    SymbolTable& names = context.names();
    // Adding or removing a built-in name changes this total.
    EXPECT_EQ(names.count(), 22 + 1 + 48);
    // "void" is entered as a type name and again as a keyword; the keyword is found.
    EXPECT_EQ(names.lookup("void")->token, TokenCode::VOID_TK);
    EXPECT_EQ(names.lookup("int")->token, TokenCode::TYPE);
    EXPECT_EQ(names.lookup("int")->value, 5);
    EXPECT_EQ(names.lookup("quatf")->value, 22);
    EXPECT_EQ(names.lookup("return")->token, TokenCode::ARG_RETURN_TK);
    EXPECT_EQ(names.lookup("restartSession")->token, TokenCode::RESTART_TK);
    // Directive words are not built in, so the scanner treats define like any other name.
    EXPECT_EQ(names.lookup("define"), nullptr);
}

// Operators and keywords are written from their code alone. For the other kinds, the value field
// that belongs to the kind is set right before the call.
TEST(TokenText, EveryKindOfToken) {
    LexicalContext context;
    TokenValue v{};
    EXPECT_STREQ(tokenText(TokenCode::SHR_TK, v).c_str(), ">>>");
    EXPECT_STREQ(tokenText(TokenCode::INCR_TK, v).c_str(), "++");
    EXPECT_STREQ(tokenText(TokenCode::VOID_RETURN_TK, v).c_str(), "vreturn");
    EXPECT_STREQ(tokenText(TokenCode::ARG_RETURN_TK, v).c_str(), "areturn");
    EXPECT_STREQ(tokenText(TokenCode::MODEL_NODE_TK, v).c_str(), "model_node");
    EXPECT_STREQ(tokenText('{', v).c_str(), "{");
    v.intValue = -7;
    EXPECT_STREQ(tokenText(TokenCode::I_LTRL, v).c_str(), "-7");
    v.floatValue = 2.5f;
    EXPECT_STREQ(tokenText(TokenCode::F_LTRL, v).c_str(), "2.500000");
    v.symbol = context.internName("abc");
    EXPECT_STREQ(tokenText(TokenCode::VAR, v).c_str(), "abc");
    v.text = context.internLiteral("s t");
    EXPECT_STREQ(tokenText(TokenCode::S_LTRL, v).c_str(), "s t");
}

// Unlike tokenText, this gives the spelling and not the value: 2s stays 2s instead of 60, and
// strings keep their quotes. The unclosed string has just its opening quote.
TEST(TokenText, SourceTextIsTheTokenAsWritten) {
    LexicalContext context;
    Scanner scanner(context, "?1e5 2s -5 3. \"a b\" name\n\"open");
    std::string out;
    Token t;
    while (scanner.nextToken(t) != 0)
        out += std::string(tokenSourceText(t).c_str()) + "|";
    // The unclosed string leaves an error behind, which would otherwise turn up in the next test
    // that drains the list.
    drainErrors();
    EXPECT_EQ(out, "1e5|2s|-|5|3.|\"a b\"|name|\"open|");
}
