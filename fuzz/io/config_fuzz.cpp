// Arbitrary text as the configuration file of a run: a final list within the fixed limits, or a
// fatal report (open comment, malformed or cyclic include, overflow), or a missing included file.
#include "fuzz/io/file_fuzz_support.h"

#include "io/config_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFileFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeFuzzFile("fuzz.ini", data, size);
    // The path switches move the common paths; every run starts from the private folder.
    setLocalCommonPath(fuzzFolder().c_str());
    setRemoteCommonPath(fuzzFolder().c_str());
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
