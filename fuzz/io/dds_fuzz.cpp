// Arbitrary bytes through the DDS reader: a kept file image whose first level is inside the file, or
// a fatal report naming the file.
#include "io/image_file.h"
#include "io/input_stream.h"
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
        InputStream in("fuzz.dds", data, int(size));
        ImageData image = ddsLoad(in, true);
        if (image.fileImageSize != int(size))
            std::abort();
    } catch (const eErrorfException&) {
    }
    return 0;
}
