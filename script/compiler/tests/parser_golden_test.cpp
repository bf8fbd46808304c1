// The front-end corpus: every tests/cases/<set>/<name>.def is compiled as "scripts/<name>.def"
// through the parser and the stand-in semantic passes (the examples set only through the parser); the stage
// that failed, the error count, the first message, and for sources that pass the syntax tree and the resolved
// calls, are compared with <name>.expected beside it. QUILL_UPDATE_GOLDEN=1 rewrites the expected files.
#include "script/compiler/error_manager.h"
#include "script/compiler/tests/front_end_harness.h"
#include "testing/golden_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string describeRun(const FrontEndRun& run) {
    std::string out = "stage: " + (run.stage.empty() ? std::string("none") : run.stage) + "\n";
    out += "errors: " + std::to_string(run.errors) + "\n";
    if (!run.firstMessage.empty())
        out += "first: " + run.firstMessage + "\n";
    if (!run.tree.empty())
        out += "tree:\n" + run.tree;
    if (!run.calls.empty())
        out += "calls:\n" + run.calls;
    return out;
}

void runCorpus(const std::string& set, bool parseOnly = false) {
    prepareTestClasses();
    for (const fs::path& source : goldenCases("cases/" + set, ".def")) {
        SCOPED_TRACE(source.string());
        std::string path = "scripts/" + source.filename().string();
        setCompileLabel(path.c_str());
        FrontEndRun run = runFrontEnd(path, readWholeFile(source), parseOnly);
        setCompileLabel("");
        if (!run.stage.empty()) {
            // The fatal report closes with the stage's summary and the compile label.
            std::string summary = "\n\n" + run.stage + " - " + std::to_string(run.errors) + " error(s)\n\n" +
                                  "while compiling '" + path + "'";
            EXPECT_NE(run.report.find(summary), std::string::npos) << run.report;
        }
        EXPECT_TRUE(matchesGolden(fs::path(source).replace_extension(".expected"), describeRun(run)));
    }
}

} // namespace

TEST(ParserCorpus, LanguageExamplesParse) {
    runCorpus("examples", true);
}

TEST(ParserCorpus, ValidSourcesGiveTheirTrees) {
    runCorpus("parser");
}

TEST(ParserCorpus, SyntaxErrorsAndRecovery) {
    runCorpus("syntax_errors");
}

TEST(ParserCorpus, TypeAndSymbolErrors) {
    runCorpus("types");
}

TEST(ParserCorpus, ConversionsAndOverloads) {
    runCorpus("resolution");
}
