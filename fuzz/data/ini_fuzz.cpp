// Arbitrary text as an INI file and as a level's misc.ini, read through the script
// preprocessor, then every value asked for as an int, a float, a bool and a point. The input
// is cut at lines "#file" into the file itself and files it may include ("inc1.ini", ...).
// Bad input must end in the readers' fatal report or the file layer's exception: no crash,
// no hang.
#include "data/ini_file.h"
#include "data/misc_ini.h"
#include "data/script_file_source.h"
#include "fuzz/script_compiler/segment_source.h"

#include "lang/exception.h"
#include "script/compiler/error_manager.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs one reader step; its fatal report or a missing include ends only that step.
template <class Step>
void guarded(Step&& step) {
    try {
        step();
    } catch (const eException&) {
    }
}

void drainErrors() {
    flushParseError();
    guarded([] { checkCompileErrors("fuzz"); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    setPreprocessedFileExpansionBudget(4000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> files = splitFuzzInput(data, size);
    for (std::size_t i = 1; i < 4; ++i)
        fuzzFolder().put("inc" + std::to_string(i) + ".ini", i < files.size() ? files[i] : std::string());
    fuzzFolder().put("fuzz.ini", files[0]);
    fuzzFolder().put("level/misc.ini", files[0]);

    eIniFile ini;
    guarded([&] { ini.parse("fuzz.ini"); });
    for (const eRef<eIniSection>& section : ini.sections()) {
        for (const eIniEntry& entry : section->entries()) {
            guarded([&] { section->getInt(entry.key.c_str(), 0); });
            guarded([&] { section->getFloat(entry.key.c_str(), 0.0f); });
        }
    }
    drainErrors();

    guarded([] { theMiscINI.load("level"); });
    for (const eMiscIniEntry& entry : theMiscINI.entries()) {
        guarded([&] { theMiscINI.getBool(entry.key.c_str(), false); });
        theMiscINI.getFloat(entry.key.c_str(), 0.0f);
        theMiscINI.getPoint3(entry.key.c_str(), "[0,0,0]");
    }
    theMiscINI.warnUnreferenced();
    theMiscINI.clear();
    drainErrors();
    return 0;
}
