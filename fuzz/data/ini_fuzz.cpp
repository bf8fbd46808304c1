// Arbitrary text as an INI file and as a level's misc.ini, read through the script
// preprocessor, then every value asked for as an int, a float, a bool and a point. The input
// is cut at lines "#file" into the file itself and files it may include ("inc1.ini", ...).
// Bad input must end in the readers' fatal report or the file layer's exception: no crash,
// no hang.
#include "data/ini_file.h"
#include "data/misc_ini.h"
#include "data/script_file_source.h"
#include "fuzz/script_compiler/segment_source.h"

#include "io/file_system.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "script/compiler/error_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string root;

void setUp() {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setNoErrorDialog();
    std::cout.rdbuf(nullptr); // readers print on the console; nobody reads it here
    setPreprocessedFileExpansionBudget(4000);
    char pattern[] = "/tmp/quill-ini-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    root = pattern;
    setLocalCommonPath(root.c_str());
    setRemoteCommonPath(root.c_str());
    std::filesystem::create_directories(root + "/level");
}

// Plain writes: the file layer's own writer syncs every file to disk, too slow for fuzzing.
// The names are the same in every run, so the file layer's cached folder listings stay right.
void write(const std::string& name, const std::string& bytes) {
    std::ofstream out(root + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialised = (setUp(), true);
    (void)initialised;

    std::vector<std::string> files = splitFiles(std::string(reinterpret_cast<const char*>(data), size));
    for (std::size_t i = 1; i < 4; ++i)
        write("inc" + std::to_string(i) + ".ini", i < files.size() ? files[i] : std::string());
    write("fuzz.ini", files[0]);
    write("level/misc.ini", files[0]);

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
