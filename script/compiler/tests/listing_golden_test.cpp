// Golden listings and structure dumps of compiled scripts: every tests/cases/listing/<name>.def is compiled
// and the code of each state's blocks, When bodies and functions is listed beside <name>.lst, the structure
// dump beside <name>.dump. Each listing must assemble back into the same instructions; only the offsets may
// move, since the generator patches every forward branch in its two-byte form where the assembler takes the
// shortest. Run with
// QUILL_UPDATE_GOLDEN=1 to rewrite the expected files after a deliberate change.
#include "script/compiler/script_dump.h"
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/interpreter/assembler.h"
#include "testing/golden_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const BLOCK_NAMES[BLOCK_KIND_COUNT] = {
    "<enter>", "<update>", "<leave>", "<beginSession>", "<endSession>", "<restartSession>", "<statecode>"};

// A listing without its offsets ("| 0x01A: ") and branch targets (" [0x01A]").
std::string withoutOffsets(const std::string& listing) {
    std::string out;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| 0x", 0) == 0 && line.find(": ") != std::string::npos)
            line.erase(0, line.find(": ") + 2);
        std::size_t target = line.find(" [0x");
        if (target != std::string::npos && line.find(']', target) != std::string::npos)
            line.erase(target, line.find(']', target) - target + 1);
        out += line + "\n";
    }
    return out;
}

class ListingGolden : public CompilerTest {
protected:
    // The listing of one code array, checked to assemble back into the same bytes.
    std::string list(const char* title, const Fnct* fnct, Script* script, State* state) {
        AssemblyContext context{script, state, title, 1};
        eString text = listCode(fnct->code, context);
        eArray<std::uint8_t> again = assembleCode(text.c_str(), context);
        EXPECT_EQ(withoutOffsets(listCode(again, context).c_str()), withoutOffsets(text.c_str())) << title;
        return std::string("  ") + title + "\n" + text.c_str();
    }

    std::string listScript(Script* script) {
        std::string out;
        for (int i = 0; i < script->stateCount(); ++i) {
            State* state = script->state(i);
            out += "state " + std::string(state->getFullName(script).c_str()) + "\n";
            for (int kind = 0; kind < BLOCK_KIND_COUNT; ++kind)
                if (Fnct* block = state->codeBlock(kind); block && block->codeLength())
                    out += list(BLOCK_NAMES[kind], block, script, state);
            for (int w = 0; w < state->whenCount(); ++w)
                out += list("<when>", state->when(w)->code(), script, state);
        }
        for (int f = 0; f < script->functionCount(); ++f)
            if (Fnct* fnct = script->function(f); fnct->isFunction())
                out += list(fnct->describe().c_str(), fnct, script, script);
        return out;
    }
};

TEST_F(ListingGolden, Cases) {
    for (const fs::path& path : goldenCases("cases/listing", ".def")) {
        SCOPED_TRACE(path.string());
        std::string name = "scripts/listing/" + path.filename().string();
        source.files[name] = readWholeFile(path);
        CompileOutcome outcome = compile(name);
        ASSERT_TRUE(outcome.script) << outcome.report;
        EXPECT_TRUE(matchesGolden(fs::path(path).replace_extension(".lst"), listScript(outcome.script)));
        std::ostringstream dump;
        dumpScriptStructure(outcome.script, dump);
        EXPECT_TRUE(matchesGolden(fs::path(path).replace_extension(".dump"), dump.str()));
    }
}

} // namespace
