/*
 * Converts the join packet between its struct and its byte form, and parses the text that names a
 * pending game. Writing and reading walk the fields in the same order, so a field added to one
 * side must be added to the other at the same place. Reading fills a scratch packet first, so the
 * caller's packet changes only on success.
 */
#include "game/framework/net/net_join_packet.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Eight single bytes, four words and the 24-byte name make 40 bytes; the eight player entries of
// 32 bytes bring that to 296.
void eJoinPkt::write(eNetWriter& out) const noexcept {
    for (std::uint8_t b : {version, numPlayers, numSlots, slot, playersMask, gameMode, readyMask, zero})
        out.putByte(b);
    for (std::int16_t v : {tl, fl, gt, wt})
        out.putWord(std::uint16_t(v));
    out.put(levelName, NET_LEVEL_NAME_SIZE);
    for (const eNetPlayerEntry& entry : players)
        entry.write(out);
}

eJoinPkt::Result eJoinPkt::read(const std::uint8_t* data, int size) noexcept {
    // The version is tested before the length, so a packet of another version and another size
    // still reports VERSION.
    if (size >= 1 && data[0] != NET_PROTOCOL_VERSION)
        return Result::VERSION;
    if (size != NET_JOIN_PACKET_SIZE)
        return Result::SIZE;
    eNetReader in(data, size);
    eJoinPkt got;
    for (std::uint8_t* b : {&got.version, &got.numPlayers, &got.numSlots, &got.slot, &got.playersMask,
                            &got.gameMode, &got.readyMask, &got.zero})
        *b = in.byte();
    for (std::int16_t* v : {&got.tl, &got.fl, &got.gt, &got.wt})
        *v = std::int16_t(in.word());
    in.get(got.levelName, NET_LEVEL_NAME_SIZE);
    if (got.levelName[0] == 0 || got.levelName[NET_LEVEL_NAME_SIZE - 1] != 0)
        return Result::LEVEL_NAME;
    for (eNetPlayerEntry& entry : got.players)
        entry.read(in);
    if (!in.ok() || got.numPlayers > NET_MAX_PLAYERS || got.numSlots > NET_MAX_PLAYERS ||
        got.gameMode > NET_MODE_FINISHED)
        return Result::MALFORMED;
    *this = got;
    return Result::OK;
}

void parseGameString(const char* text, eNetGameString& game) noexcept {
    const char* p = text;
    int n = 0;
    std::memset(game.levelName, 0, sizeof game.levelName);
    game.junk[0] = 0;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
        if (n < NET_LEVEL_NAME_SIZE - 1)
            game.levelName[n++] = *p;
        // p moves on even when the name is full, so characters past the 23rd are dropped and do
        // not become junk.
        ++p;
    }
    if (*p == '?') {
        ++p;
        for (;;) {
            std::int16_t* value = nullptr;
            if (std::strncmp(p, "tl=", 3) == 0)
                value = &game.tl;
            else if (std::strncmp(p, "fl=", 3) == 0)
                value = &game.fl;
            else if (std::strncmp(p, "gt=", 3) == 0)
                value = &game.gt;
            else if (std::strncmp(p, "wt=", 3) == 0)
                value = &game.wt;
            // strtol would also skip blanks, so "tl= 5" has to be stopped here to end up as junk.
            if (!value || !(std::isdigit(static_cast<unsigned char>(p[3])) || p[3] == '-'))
                break;
            char* end = nullptr;
            long v = std::strtol(p + 3, &end, 10);
            *value = std::int16_t(v);
            p = end;
            if (*p != '&')
                break;
            // With "hill?tl=5&zz=1" the '&' is consumed, tl is 5 and junk becomes "zz=1".
            ++p;
        }
    }
    if (*p) {
        std::strncpy(game.junk, p, sizeof game.junk - 1);
        game.junk[sizeof game.junk - 1] = 0;
    }
}
