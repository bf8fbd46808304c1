// The client's packet to its server: acknowledgement, pad input, weapon, view direction, and while
// the server has not echoed the client, its player entry; a text block when commands are queued.
// readClientPacket checks every length against the bytes and returns the reason a packet is
// malformed, else nullptr.
#pragma once

#include "game/framework/net/net_server_frame.h"

#include <cstdint>

constexpr std::uint8_t CL_TOGGLE = 1;
constexpr std::uint8_t CL_ENTRY = 2;
constexpr std::uint8_t CL_TEXT = 4;

// A client's input of one frame: pad buttons (bits 0-5), the stick (x 127) and its observer's
// view direction. The prediction ring keeps these to replay them.
struct eNetInput {
    std::uint8_t buttons = 0;
    std::int8_t analogX = 0;
    std::int8_t analogY = 0;
    float direction[3] = {};
};

struct eClPacket {
    std::int32_t ack = -1;
    std::uint8_t flags = 0;
    eNetInput input;
    std::uint8_t weapon = 0;
    eNetPlayerEntry entry; // with CL_ENTRY
    eNetSpan text;         // with CL_TEXT
};

// Fatal ("cl: cli" text overrun) when the text does not fit.
int buildClientPacket(const eClPacket& packet, eNetWriter& out);
const char* readClientPacket(const std::uint8_t* data, int size, eClPacket& packet);
