// Arbitrary bytes as a server's frame packet received by a client on a fixture level of five
// actors, two bodies and three net-data buffers: read, then applied to the client's copy of the
// world and its text commands split. Nothing may read outside the packet or write outside the copy.
#include "game/framework/net/net_join_packet.h"
#include "game/framework/net/net_server_frame.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const std::uint8_t netDataSizes[] = {4, 1, 16};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > NET_MAX_PACKET_SIZE)
        return 0;
    static eNetFrameRecord mirror;
    if (mirror.actors.empty())
        mirror.clear(5, 2);
    std::uint8_t netData[3][16];
    eNetTables tables{5, 2, 3, netDataSizes};
    eSvFrame frame;
    if (readServerFrame(data, int(size), tables, frame))
        return 0;
    for (const eNetActorEntry& entry : frame.actors)
        applyActorEntry(entry, mirror.actors[std::size_t(entry.index)]);
    for (int i = 0; i < frame.bodyCount; ++i)
        mirror.bodies[std::size_t(frame.bodies[i].index)] = frame.bodies[i].record;
    for (int i = 0; i < frame.netDataCount; ++i)
        std::memcpy(netData[frame.netDataIndex[i]], frame.netData[i].data,
                    std::size_t(frame.netData[i].size));
    std::size_t length = 0;
    forEachTextCommand(frame.text.data, frame.text.size,
                       [&](const char* command) { length += std::strlen(command); });
    // Walk the replicator frames the way the replay does: each length inside the block.
    int at = 0;
    for (int i = 0; i < frame.rplCount; ++i)
        at += frame.rpl.data[at] | frame.rpl.data[at + 1] << 8;
    if (at != frame.rpl.size)
        __builtin_trap();
    return 0;
}
