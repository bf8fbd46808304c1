// Arbitrary bytes as an effect container: read, laid out (parameters, initial values, the pass
// programs and techniques) and every program's GLSL assembled, all that comes before a device.
// Every input must end in a layout or in an error that names the file: no crash, no hang, no
// store of unbounded size.
#include "engine/render/effects/fx_container.h"
#include "engine/render/effects/fx_layout.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* name = "fuzz.fxobj";
    std::string error;
    eFxContainer container;
    eFxLayout layout;
    if (!container.read(name, data, int(size), &error) || !layout.build(name, container, &error)) {
        if (error.rfind("fuzz.fxobj: ", 0) != 0)
            std::abort();
        return 0;
    }
    static std::string source;
    for (const eFxLayout::ProgramSource& program : layout.programs)
        for (bool fragment : {false, true}) {
            layout.stageSource(container, program, fragment, source);
            if (source.empty())
                std::abort();
        }
    if (layout.values.size() > std::size_t(eFxLayout::MAX_VALUES))
        std::abort();
    return 0;
}
