// Arbitrary bytes as a cutscene header: either it is accepted, and every actor and object name,
// entry and channel it hands out lies inside the file and the frame record, or a fatal report
// names what is damaged.
#include "gadgets/actor/rtc_header.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536)
        return 0;
    // A copy of exactly the input's size, so that a read past it is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        eRtcHeader header(bytes.data(), int(bytes.size()), "fuzzed.esrtch");
        std::size_t total = 0;
        for (int i = 0; i < header.actorCount(); ++i) {
            total += std::strlen(header.actorName(i));
            const eRtcActorEntry actor = header.actor(i);
            for (int o = actor.firstObject; o < actor.firstObject + actor.objectCount; ++o)
                total += std::strlen(header.objectName(o));
        }
        for (int o = 0; o < header.objectCount(); ++o) {
            const eRtcObjectEntry& object = header.object(o);
            for (std::uint16_t offset : {object.position, object.rotation, object.scale, object.value})
                if (offset != eRtcObjectEntry::NO_CHANNEL && offset + 4 > header.frameRecordSize())
                    std::abort();
        }
        if (header.subpacketSize() < 16 + header.frameRecordSize())
            std::abort();
        (void)total;
    } catch (const eException&) {
    }
    return 0;
}
