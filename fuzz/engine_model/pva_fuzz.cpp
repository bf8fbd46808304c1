// Arbitrary text as a motion description (".pva"): it is read whole, or a fatal report names the
// file and the line at fault.
#include "engine/model/motion_description.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().put("anims/#pva/fuzzed.pva", data, size);
    try {
        eMotionDescription description;
        parsePvaFile(description, "anims\\#pva\\fuzzed.pva");
    } catch (const eException&) {
    }
    return 0;
}
