// eNetPlayerData: a player's data beyond its actor's record (a serializer the player's gadgets
// attach to the net manager per slot). The server writes it into every packet for that player's
// own client; the client reads it back into its local player's serializer. Not owned by the net
// manager; the attacher detaches it before it goes away. Main thread only.
#pragma once

#include <cstdint>

constexpr int NET_MAX_PLAYER_DATA = 255;

class eNetPlayerData {
public:
    virtual ~eNetPlayerData() = default;
    // Writes at most NET_MAX_PLAYER_DATA bytes into out; returns the count.
    virtual int write(std::uint8_t* out) = 0;
    // The bytes as they arrived from the server (their count already checked against the
    // packet); false when they are not what write gives, and nothing was changed.
    virtual bool read(const std::uint8_t* data, int size) = 0;
};
