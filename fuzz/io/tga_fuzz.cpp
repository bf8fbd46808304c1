// Arbitrary bytes through the TGA reader: a picture or a fatal report naming the file, nothing else.
#include "io/image_file.h"
#include "io/input_stream.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        InputStream in("fuzz.tga", data, int(size));
        ImageData image = tgaLoad(in);
    } catch (const eErrorfException&) {
    }
    return 0;
}
