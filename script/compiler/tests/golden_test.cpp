// Golden files of the lexical phases: every tests/cases/<phase>/<name>.def is read by that
// phase and its token listing and errors are compared with <name>.expected beside it.
// Run with QUILL_UPDATE_GOLDEN=1 to rewrite the expected files after a deliberate change.
#include "script/compiler/lexical_context.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/scanner.h"
#include "script/compiler/tests/lexer_test_support.h"
#include "testing/golden_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace lexer_test;
namespace fs = std::filesystem;

namespace {

std::string listing(Tokenizer& tokenizer) {
    std::string out;
    Token t;
    for (int i = 0; i < 100000 && tokenizer.nextToken(t) != 0; ++i)
        out += describe(t) + "\n";
    DrainedErrors errors = drainErrors();
    out += "errors: " + std::to_string(errors.count) + "\n";
    if (!errors.text.empty())
        out += errors.text + "\n";
    return out;
}

void runPhase(const std::string& phase) {
    installErrorfThrower();
    drainErrors();
    for (const fs::path& source : goldenCases("cases/" + phase, ".def")) {
        SCOPED_TRACE(source.string());
        LexicalContext context;
        std::string actual;
        if (phase == "scanner") {
            Scanner scanner(context, source.generic_string().c_str());
            actual = listing(scanner);
        } else {
            Preprocessor pp(context, source.generic_string().c_str());
            actual = listing(pp);
        }
        EXPECT_TRUE(matchesGolden(fs::path(source).replace_extension(".expected"), actual));
    }
}

} // namespace

TEST(GoldenScanner, Cases) {
    runPhase("scanner");
}

TEST(GoldenPreprocessor, Cases) {
    runPhase("preprocessor");
}
