// Arbitrary bytes as the scatter's colour key: the pieces between "#file" lines are the key
// image (any format the bitmap loader tries by the ".tga" name) and the model list; the first
// byte of the input picks the grass line. Each input ends in a loaded key or a fatal report
// naming the file; no pixel outside the image is read. Leaks after a fatal report are not looked
// for.
#include "lang/exception.h"
#include "particle/grass_scatter.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    if (size < 1)
        return 0;
    const std::vector<std::string> pieces = splitFuzzInput(data + 1, size - 1);
    fuzzFolder().put("objects/px_scatter.tga", pieces[0]);
    fuzzFolder().put("objects/px_scatter.TXT", pieces.size() > 1 ? pieces[1] : std::string());
    eRef<eGrassScatter> scatter(new eGrassScatter());
    scatter->grassChoice = data[0] % 4;
    try {
        scatter->loadScatterConfig();
        for (float hue : {0.0f, 59.5f, 180.0f, 359.9f})
            scatter->chooseInstance(hue, false);
    } catch (const eException&) {
    }
    return 0;
}
