// The net game's fixed records: a player entry of the join table (32 bytes), an actor's state
// (72 bytes) and a rigid body's state (52 bytes), with their byte forms, and a frame of the
// server's history. Rotations travel as x, y, z of a unit quaternion with w >= 0 (16-bit each);
// layer weights as one byte each. Readers check what a byte form can get wrong: names end
// inside their field, at most 4 animation layers.
#pragma once

#include "game/framework/net/net_bytes.h"
#include "script/runtime/actor/replicator.h"

#include <cstdint>
#include <vector>

constexpr int NET_MAX_PLAYERS = 8;
constexpr int NET_PLAYER_ENTRY_SIZE = 32;
constexpr int NET_ACTOR_RECORD_SIZE = 72;
constexpr int NET_BODY_RECORD_SIZE = 52;
constexpr int NET_MAX_LAYERS = 4;
constexpr int NET_NAME_LENGTH = 13;
constexpr std::uint8_t NET_SLOT_FREE = 255;

struct eNetPlayerEntry {
    std::uint8_t model = NET_SLOT_FREE;
    std::uint8_t colour = 0;
    std::uint8_t avatar = NET_SLOT_FREE;
    std::uint8_t zero = 0;
    char16_t name[NET_NAME_LENGTH + 1] = {};

    bool inUse() const noexcept { return model != NET_SLOT_FREE && avatar != NET_SLOT_FREE; }
    // Model 255, avatar 255, the rest zero.
    void clear() noexcept { *this = eNetPlayerEntry(); }
    // At most 13 characters; 8-bit text widened.
    void setName(const char* text) noexcept;
    void setName(const char16_t* text) noexcept;
    bool operator==(const eNetPlayerEntry&) const = default;

    void write(eNetWriter& out) const noexcept;
    // False (reader bad) when the name has no terminator in its field or a byte is out of range.
    bool read(eNetReader& in) noexcept;
};
static_assert(sizeof(eNetPlayerEntry) == NET_PLAYER_ENTRY_SIZE);

// Bits of the state word.
constexpr std::uint16_t NET_STATE_LAYERS = 0x0007;
constexpr std::uint16_t NET_STATE_NODE_1000 = 0x0008;
constexpr std::uint16_t NET_STATE_INDEX = 0x1FF0;
constexpr std::uint16_t NET_STATE_NODE_400 = 0x2000;
constexpr std::uint16_t NET_STATE_VISIBLE = 0x4000;
constexpr std::uint16_t NET_STATE_ENABLED = 0x8000;
constexpr std::int16_t NET_NO_HOLDER = -2;

struct eNetActorRecord {
    std::uint16_t state = 0;
    std::int16_t holder = 0;
    std::uint32_t nodeRefMask = 0;
    float scale = 0;
    float position[3] = {};
    std::int16_t rotation[3] = {};
    std::uint16_t zero = 0;
    float velocity[3] = {};
    std::uint16_t modelFlags = 0;
    std::uint8_t tracks[6] = {};
    float times[NET_MAX_LAYERS] = {};
    std::uint8_t weights[4] = {}; // layers 2 to 4; the last byte is unused

    int layerCount() const noexcept { return state & NET_STATE_LAYERS; }

    void write(eNetWriter& out) const noexcept;
    // False (reader bad) with more than 4 layers.
    bool read(eNetReader& in) noexcept;
};
static_assert(sizeof(eNetActorRecord) == NET_ACTOR_RECORD_SIZE);

struct eNetBodyRecord {
    float position[3] = {};
    float orientation[4] = {};
    float linearVelocity[3] = {};
    float angularVelocity[3] = {};

    void write(eNetWriter& out) const noexcept;
    void read(eNetReader& in) noexcept;
};
static_assert(sizeof(eNetBodyRecord) == NET_BODY_RECORD_SIZE);

// q is x, y, z, w; a negative w sends the negated quaternion (the same orientation).
void quantiseRotation(const float q[4], std::int16_t out[3]) noexcept;
// w is rebuilt non-negative.
void rebuildRotation(const std::int16_t in[3], float q[4]) noexcept;
// 0 for a negative weight, else 1 + weight x 2 truncated, at most 255; back: (b - 1) x 0.5, 0 is -1.
std::uint8_t encodeLayerWeight(float weight) noexcept;
float decodeLayerWeight(std::uint8_t byte) noexcept;

// The server's record of one frame: what the script sent in it, the players' weapons and mask,
// and the state of every actor and body (sized when the level starts).
struct eNetFrameRecord {
    eRplBuffer rpl;
    std::uint8_t weapons[NET_MAX_PLAYERS] = {};
    std::uint8_t playersMask = 0;
    std::vector<eNetActorRecord> actors;
    std::vector<eNetBodyRecord> bodies;
    // What changed since the frame before (actor entry bits, -1 none): a client may hold any
    // frame after the one it acknowledged, so a change that was undone must still be resent.
    std::vector<std::int32_t> changes;
    std::uint8_t weaponChanges = 0;
    bool maskChanged = false;

    // A replicator frame of length 2 (nothing sent), zeroed states.
    void clear(int actorCount, int bodyCount);
    void copyFrom(const eNetFrameRecord& other);
};
