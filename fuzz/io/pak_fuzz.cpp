// Arbitrary bytes as a level stream "g.PAK" (after a first byte that chooses the language): the
// group opens, "a.ar" is grabbed, "b.bin" tested for existence and "voice.wav" read, in stream
// order, or the damage is reported.
#include "fuzz/io/level_stream_group.h"

#include "io/file_system.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    eFS::enableStreaming();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const char* language = data[0] & 1 ? "fr" : "en";
    fuzzFolder().put("g.PAK", data + 1, size - 1);
    readLevelStreamGroup(language);
    return 0;
}
