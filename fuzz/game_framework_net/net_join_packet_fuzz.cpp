// Arbitrary bytes as a join packet (the first 296 bytes) followed by a text block of commands:
// the packet is read and checked, each command split off, and each "/l" command's game string
// parsed. Nothing may read outside the input or leave a name unterminated.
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
    int packetSize = size < NET_JOIN_PACKET_SIZE ? int(size) : NET_JOIN_PACKET_SIZE;
    eJoinPkt packet;
    if (packet.read(data, packetSize) == eJoinPkt::Result::OK) {
        if (std::strlen(packet.levelName) >= NET_LEVEL_NAME_SIZE)
            __builtin_trap();
        for (const eNetPlayerEntry& entry : packet.players)
            if (entry.name[NET_NAME_LENGTH] != 0)
                __builtin_trap();
    }
    const std::uint8_t* text = data + packetSize;
    int textSize = int(size) - packetSize;
    if (textSize > 255)
        textSize = 255;
    forEachTextCommand(text, textSize, [&](const char* command) {
        if (std::strncmp(command, "/l ", 3) != 0)
            return;
        eNetGameString game;
        parseGameString(command + 3, game);
        if (std::strlen(game.levelName) >= NET_LEVEL_NAME_SIZE)
            __builtin_trap();
    });
    return 0;
}
