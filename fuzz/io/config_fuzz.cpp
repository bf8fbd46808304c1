// Arbitrary text as the configuration file of a run: a final list within the fixed limits, or a
// fatal report (open comment, malformed or cyclic include, overflow), or a missing included file.
#include "io/config_file.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().put("fuzz.ini", data, size);
    // The path switches move the common paths; every run starts from the private folder.
    setLocalCommonPath(fuzzFolder().root.c_str());
    setRemoteCommonPath(fuzzFolder().root.c_str());
    char program[] = "quill";
    char option[] = "-x";
    char* arguments[] = {program, option, nullptr};
    int argc = 2;
    char** argv = arguments;
    try {
        buildArgv(argc, argv, "fuzz.ini");
        if (argc < 2 || argc > MAX_PTRS || std::strcmp(argv[0], "quill") != 0 ||
            std::strcmp(argv[argc - 1], "-x") != 0)
            std::abort();
    } catch (const eException&) {
    }
    return 0;
}
