// The join packet: the server's table of players and the pending game, sent to each client as it
// connects and whenever the table changes. 296 bytes in its byte form; read() refuses any other
// length, a wrong protocol version, a level name that is empty or not terminated in its field, a
// count above 8 and a player entry that is not well formed, naming what was wrong.
#pragma once

#include "game/framework/net/net_records.h"

#include <cstdint>

constexpr int NET_PROTOCOL_VERSION = 35;
constexpr int NET_JOIN_PACKET_SIZE = 296;
constexpr int NET_LEVEL_NAME_SIZE = 24;

enum eNetGameMode : std::uint8_t {
    NET_MODE_INITIAL,
    NET_MODE_WARMUP,
    NET_MODE_READY_STEADY_GO,
    NET_MODE_GAME,
    NET_MODE_FINISHED
};

struct eJoinPkt {
    std::uint8_t version = NET_PROTOCOL_VERSION;
    std::uint8_t numPlayers = 0;
    std::uint8_t numSlots = 0;
    std::uint8_t slot = 0;
    std::uint8_t playersMask = 0;
    std::uint8_t gameMode = NET_MODE_INITIAL;
    std::uint8_t readyMask = 0;
    std::uint8_t zero = 0;
    std::int16_t tl = 0, fl = 0, gt = 0, wt = 0;
    char levelName[NET_LEVEL_NAME_SIZE] = {};
    eNetPlayerEntry players[NET_MAX_PLAYERS];

    void write(eNetWriter& out) const noexcept;
    enum class Result { OK, SIZE, VERSION, LEVEL_NAME, MALFORMED };
    // The packet as received (size bytes); on anything but OK this packet is unchanged.
    Result read(const std::uint8_t* data, int size) noexcept;
};
static_assert(sizeof(eJoinPkt) == NET_JOIN_PACKET_SIZE);

// A pending game: level name and the four values, as "/l name?tl=1&gt=3" gives them.
struct eNetGameString {
    char levelName[NET_LEVEL_NAME_SIZE] = {};
    std::int16_t tl = 0, fl = 0, gt = 0, wt = 0;
    // Text after the recognised part that was ignored, empty when none.
    char junk[64] = {};
};

// The level name is the leading run of letters, digits and '_' (at most 23 kept); after an
// optional '?' come "key=value" pairs joined by '&' for the keys tl, fl, gt, wt. Parsing stops at
// anything else, which lands in junk. Values not given keep those the result started with.
void parseGameString(const char* text, eNetGameString& game) noexcept;

// Text blocks hold commands separated by the byte 1. Calls visit for each non-empty command
// (zero-terminated copy, at most 255 bytes).
template <class Visit>
void forEachTextCommand(const std::uint8_t* text, int length, Visit&& visit) {
    char command[256];
    int n = 0;
    for (int i = 0; i <= length; ++i) {
        if (i == length || text[i] == 1) {
            command[n] = 0;
            if (n > 0)
                visit(static_cast<const char*>(command));
            n = 0;
        } else if (n < 255 && text[i] != 0) {
            command[n++] = char(text[i]);
        }
    }
}
