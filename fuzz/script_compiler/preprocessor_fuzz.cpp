// Arbitrary text through the script preprocessor. The input is cut at lines "#file" into a main
// file and further files; an include of any name is served one of them, chosen by the name, so
// includes, nested includes and include cycles are reached without touching the disk. Every
// input must end in tokens or compile errors: no crash, no hang, no fatal error.
#include "fuzz/script_compiler/segment_source.h"

#include "lang/exception.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/lexical_context.h"
#include "script/compiler/preprocessor.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

void drainErrors() {
    flushParseError();
    try {
        checkCompileErrors("fuzz");
    } catch (const eErrorfException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> segments = splitFuzzInput(data, size);
    SegmentSource source(segments);
    ScriptSource* previous = setScriptSource(&source);
    {
        LexicalContext context;
        Preprocessor pp(context, "main.def");
        // Bounds far below the compiler's keep every run short; the fuzzer reaches them all the
        // more easily.
        pp.setExpansionBudget(2000);
        pp.setPassLimits(100, 8);
        Token t;
        std::size_t textLength = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 5000 && pp.nextToken(t) != 0; ++i)
                textLength += static_cast<std::size_t>(tokenText(t).length());
            std::ostringstream dump;
            pp.dumpContext(dump);
            pp.reset();
        }
        (void)textLength;
    }
    setScriptSource(previous);
    drainErrors();
    return 0;
}
