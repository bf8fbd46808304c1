// Arbitrary bytes as a "zst1" file: its content is read in pieces, or the damage is reported.
#include "io/compressed_file.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    setStreamCompression(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().put("f.PAKz", data, size);
    eFileHandle handle = NO_FILE;
    try {
        handle = zstOpen("f.PAK", true);
        int total = zstSize(handle);
        // The content is read up to 4 MB, in pieces that do not match the input buffers.
        std::vector<std::uint8_t> piece(50000);
        for (int done = 0; done < total && done < (4 << 20); done += int(piece.size())) {
            int n = total - done < int(piece.size()) ? total - done : int(piece.size());
            zstRead(handle, piece.data(), n);
            zstSync(handle);
        }
    } catch (const eException&) {
    }
    if (handle != NO_FILE)
        zstClose(handle);
    return 0;
}
