// Arbitrary bytes as a client's packet received by the server: read, its input given to a pad
// (the slot taken from the acknowledgement, so slots without a pad come too), then its text block
// split into commands. Nothing may read outside the packet or write outside the pads.
#include "engine/window/pad_net_state.h"
#include "game/framework/net/net_client_packet.h"
#include "game/framework/net/net_join_packet.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > NET_MAX_PACKET_SIZE)
        return 0;
    eClPacket packet;
    if (readClientPacket(data, int(size), packet))
        return 0;
    const eNetInput& in = packet.input;
    applyPadNetState(int(packet.ack % 16) - 1, ePadNetState{in.buttons, in.analogX, in.analogY});
    std::size_t length = 0;
    forEachTextCommand(packet.text.data, packet.text.size,
                       [&](const char* command) { length += std::strlen(command); });
    return 0;
}
