// Arbitrary bytes as a level stream "g.PAK" (after a first byte that chooses the language): the
// group opens, "a.ar" is grabbed, "b.bin" tested for existence and "voice.wav" read, in stream
// order, or the damage is reported.
#include "io/file_system.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    try {
        eFS::beginGroup("g", language);
        for (const char* name : {"a.ar", "b.bin", "voice.wav"}) {
            if (name[0] == 'b') {
                fileExists(name);
                continue;
            }
            eFileHandle handle = openFile(name);
            int n = getFileSize(handle);
            std::vector<std::uint8_t> buffer(std::size_t(n > 0 ? n : 1));
            if (name[0] == 'a') {
                for (int left = n; left > 0;) {
                    const std::uint8_t* grabbed = nullptr;
                    int count = left;
                    eFS::grabData(handle, &grabbed, &count);
                    if (count <= 0)
                        break;
                    left -= count;
                }
            } else {
                readFile(handle, buffer.data(), n);
            }
            closeFile(handle);
        }
        eFS::finishGroup();
        eFS::endGroup();
    } catch (const eException&) {
        while (eFS::isStreamOpen())
            eFS::endGroup();
    }
    return 0;
}
