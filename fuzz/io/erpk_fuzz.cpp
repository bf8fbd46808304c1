// Arbitrary bytes as "media.erpk": the archive opens or reports the damage, and every entry the seeds
// name is read whole, in pieces and after seeks, or reports its damage. Nothing else may happen.
#include "io/file_system.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().put("media.erpk", data, size);
    try {
        openPackedArchive();
    } catch (const eException&) {
        return 0;
    }
    eFS::beginGroup("static", "en");
    for (const char* name : {"a.txt", "levels\\b.bin", "C.DAT"}) {
        try {
            if (!fileExists(name))
                continue;
            eFileHandle handle = openFile(name);
            int n = getFileSize(handle);
            std::vector<std::uint8_t> buffer(std::size_t(n > 0 ? n : 1));
            readFile(handle, buffer.data(), n / 2);
            readFile(handle, buffer.data(), n - n / 2);
            seekFile(handle, n / 3);
            readFile(handle, buffer.data(), n - n / 3);
            closeFile(handle);
        } catch (const eException&) {
        }
    }
    eFS::endGroup();
    closePackedArchive();
    return 0;
}
