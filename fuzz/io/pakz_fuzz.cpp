// A level stream in compressed mode, "g.PAKz", read through the level stream as a level group
// does. The first byte chooses the language (bit 0) and the form of the rest (bit 1): the
// compressed file as it is, or a plain stream compressed here (so that damaged streams reach the
// stream's checks through the compressed reader's windows). The group opens, "a.ar" is grabbed,
// "b.bin" tested for existence and "voice.wav" read (level_stream_group.h).
#include "fuzz/io/level_stream_group.h"

#include "io/compressed_file.h"
#include "io/file_system.h"
#include "io/zst1_writer.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    eFS::enableStreaming();
    setStreamCompression(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const char* language = data[0] & 1 ? "fr" : "en";
    if (data[0] & 2)
        fuzzFolder().put("g.PAKz", makeZst1(data + 1, size - 1, 1));
    else
        fuzzFolder().put("g.PAKz", data + 1, size - 1);
    readLevelStreamGroup(language);
    return 0;
}
