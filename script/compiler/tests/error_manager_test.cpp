/*
 * Pins down the exact text and counts that the compile error manager builds up. Its messages,
 * count, column offset and pending parse error sit behind free functions and outlive a single
 * test, so the fixture empties them before and after each test. The tests report errors through
 * the plain, token, node and parse entry points, then compare the joined text or the report of a
 * failed stage check.
 */
#include "io/file_system.h"
#include "lang/exception.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/tests/lexer_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace lexer_test;

namespace {

class ErrorManager : public ::testing::Test {
protected:
    void SetUp() override {
        // check() depends on this: it catches the fatal report as an eErrorfException.
        installErrorfThrower();
        drainErrors();
        setCompileLabel("scripts/Foo.def");
    }
    void TearDown() override {
        // The offset test leaves 1 behind; without this reset, later tests would print their
        // columns one too high.
        setColumnOffset(0);
        drainErrors();
    }

    static SourceLocation at(int line, int column) {
        SourceLocation l;
        l.fileName = "a.def";
        l.firstLine = l.lastLine = line;
        l.firstColumn = column;
        l.lastColumn = column + 1;
        return l;
    }

    // The report that checkCompileErrors raises, or "" when it returned.
    static std::string check(const char* stage) {
        try {
            checkCompileErrors(stage);
        } catch (const eErrorfException& e) {
            return e.getMessage().c_str();
        }
        return "";
    }
};

} // namespace

// Errors 20 to 25 are counted but not stored: one marker line stands for them, while the report
// still says 25.
TEST_F(ErrorManager, KeepsNineteenMessagesAndCountsAll) {
    for (int i = 1; i <= 25; ++i)
        addCompileError(("e" + std::to_string(i)).c_str());
    std::string expected;
    for (int i = 1; i <= 19; ++i)
        expected += (i > 1 ? "\n" : "") + ("e" + std::to_string(i));
    expected += "\n  --- more --- ";
    EXPECT_EQ(getCompileErrorText().c_str(), expected);
    EXPECT_EQ(check("parse"), expected + "\n\nparse - 25 error(s)\n\nwhile compiling 'scripts/Foo.def'");
}

TEST_F(ErrorManager, CheckWithoutErrorsReturnsAndAFailedCheckLeavesNothingBehind) {
    EXPECT_EQ(checkCompileErrors("parse"), 0);
    addCompileError("first message line");
    addCompileError("second message line");
    EXPECT_EQ(check("semantic check2"),
              "first message line\nsecond message line\n\nsemantic check2 - 2 error(s)\n\n"
              "while compiling 'scripts/Foo.def'");
    // The failed check emptied both count and text, so the next stage starts from zero and its
    // check returns.
    EXPECT_EQ(getCompileErrorCount(), 0);
    EXPECT_STREQ(getCompileErrorText().c_str(), "");
    EXPECT_EQ(checkCompileErrors("code generator"), 0);
}

TEST_F(ErrorManager, TokenAndNodeErrorFormats) {
    reportTokenError(at(3, 0), "bad suffix '%c'.", 'x');
    reportNodeErrorAt("b.def", 7, 4, "Type '%s' not found.", "Foo");
    EXPECT_STREQ(getCompileErrorText().c_str(),
                 "a.def(3,0):  bad suffix 'x'.\nb.def(7,4):  Type 'Foo' not found.");
}

TEST_F(ErrorManager, ColumnOffsetIsAddedToPrintedColumns) {
    setColumnOffset(1);
    reportTokenError(at(1, 0), "t");
    reportNodeErrorAt("a.def", 1, 0, "n");
    // A parse error is held back at first, so it has to be flushed before its text can be read.
    reportParseError("parse error", at(2, 0));
    flushParseError();
    EXPECT_STREQ(getCompileErrorText().c_str(), "a.def(1,1):  t\na.def(1,1):  n\na.def(2,1):  parse error");
}

TEST_F(ErrorManager, ParseErrorIsReplacedByATokenErrorOnTheSameLine) {
    reportParseError("parse error, expecting `VAR'", at(4, 2));
    EXPECT_TRUE(hasPendingParseError());
    reportTokenError(at(4, 9), "bad suffix 'q'.");
    EXPECT_FALSE(hasPendingParseError());
    flushParseError();
    EXPECT_EQ(getCompileErrorCount(), 1);
    EXPECT_STREQ(getCompileErrorText().c_str(), "a.def(4,9):  bad suffix 'q'.");
}

TEST_F(ErrorManager, ParseErrorOnAnotherLineIsPrintedFirst) {
    reportParseError("parse error", at(4, 2));
    reportTokenError(at(5, 1), "bad suffix 'q'.");
    EXPECT_EQ(getCompileErrorCount(), 2);
    EXPECT_STREQ(getCompileErrorText().c_str(), "a.def(4,2):  parse error\na.def(5,1):  bad suffix 'q'.");
}

TEST_F(ErrorManager, ANewParseErrorFlushesThePendingOne) {
    reportParseError("first", at(1, 0));
    reportParseError("second", at(1, 5));
    EXPECT_EQ(getCompileErrorCount(), 1);
    flushParseError();
    EXPECT_STREQ(getCompileErrorText().c_str(), "a.def(1,0):  first\na.def(1,5):  second");
}

TEST_F(ErrorManager, LocalCommonPathPrefixesEveryLocation) {
    eString previous = getLocalCommonPath();
    setLocalCommonPath("/home/u/.local/share/Quillmere");
    reportTokenError(at(2, 3), "m");
    setLocalCommonPath(previous.c_str());
    // The first message keeps its prefix after the path is restored, so the prefix is applied when
    // an error is reported, not when the text is read.
    reportTokenError(at(2, 3), "m");
    EXPECT_STREQ(getCompileErrorText().c_str(),
                 "/home/u/.local/share/Quillmere/a.def(2,3):  m\na.def(2,3):  m");
}

TEST_F(ErrorManager, OverlongMessagesAreCutNotOverrun) {
    std::string huge(4200, 'x');
    reportTokenError(at(1, 0), "%s", huge.c_str());
    // The limit covers the whole message, location prefix included, not just the 4200 formatted
    // characters.
    EXPECT_EQ(getCompileErrorText().length(), 4095);
}

// EXPECT_EXIT runs the block in a child process, so batch mode does not carry over into the other
// tests.
TEST(ErrorManagerDeathTest, BatchModeExitsWithOneAfterTheCount) {
    EXPECT_EXIT(
        {
            setBatchMode(true);
            addCompileError("x");
            addCompileError("y");
            checkCompileErrors("parse");
        },
        ::testing::ExitedWithCode(1), "");
}
