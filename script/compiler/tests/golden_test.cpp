// Golden files of the lexical phases: every tests/cases/<phase>/<name>.def is read by that
// phase and its token listing and errors are compared with <name>.expected beside it.
// Run with QUILL_UPDATE_GOLDEN=1 to rewrite the expected files after a deliberate change.
#include "script/compiler/lexical_context.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/scanner.h"
#include "script/compiler/tests/lexer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator("cases/" + phase))
        if (entry.path().extension() == ".def")
            sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    ASSERT_FALSE(sources.empty());
    const bool update = std::getenv("QUILL_UPDATE_GOLDEN") != nullptr;
    for (const fs::path& source : sources) {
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
        fs::path expectedPath = fs::path(source).replace_extension(".expected");
        if (update) {
            std::ofstream(expectedPath, std::ios::binary) << actual;
            continue;
        }
        std::ifstream in(expectedPath, std::ios::binary);
        ASSERT_TRUE(in) << "missing " << expectedPath;
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(actual, expected.str());
    }
}

} // namespace

TEST(GoldenScanner, Cases) {
    runPhase("scanner");
}

TEST(GoldenPreprocessor, Cases) {
    runPhase("preprocessor");
}
