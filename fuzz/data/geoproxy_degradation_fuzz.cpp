// Arbitrary bytes as "objects/geoproxy_degradation.TXT", loaded as the level loader does, then
// the list applied to proxies of a few targets (long ones included, as level folders give). A bad
// line must end in the reader's fatal report naming the file; no crash, no hang.
#include "data/geoproxy_degradation.h"

#include "engine/scene/nodes/proxy.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().put("objects/geoproxy_degradation.TXT", data, size);
    clearGeoproxyDegradationList();
    try {
        loadGeoproxyDegradationList();
    } catch (const eException&) {
        return 0;
    }
    eRef<eProxy> proxy(new eProxy());
    proxy->setCategory(eProxy::GEOPROXY);
    for (const char* target : {"objects\\geoproxy\\tree_01.ar", "", "a",
                               "levels\\meadow\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.ar",
                               "objects\\geoproxy\\fence_long_section_with_gate_and_posts_and_rails_2.ar"}) {
        proxy->setTarget(eString(target));
        setupDegradation(proxy);
    }
    clearGeoproxyDegradationList();
    return 0;
}
