// Arbitrary text as an image list: entries with counts of at least 1, or the overflow report.
#include "io/image_list.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto entries = parseIflText("fuzz.ifl", "./fuzz.ifl", reinterpret_cast<const char*>(data), int(size));
        for (const IflEntry& entry : entries)
            if (entry.count < 1)
                std::abort();
    } catch (const eErrorfException&) {
    }
    return 0;
}
