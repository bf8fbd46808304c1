// The server's frame packet for one client: header, then the optional parts in a fixed order
// (level check value, queued blocks, players mask, weapons, the client's own player), the actors
// that differ from the client's base frame, every body, and the replicator frames the client has
// not acknowledged. buildServerFrame raises the fatal overrun error of each part that would not fit
// its buffer. readServerFrame checks every count, index and length against the bytes and the
// receiver's tables and returns the reason a packet is malformed (nothing is applied), else nullptr.
#pragma once

#include "game/framework/net/net_records.h"

#include <cstdint>
#include <cstdio>
#include <vector>

constexpr int NET_MIN_FRAME_PACKET = 24;
constexpr int NET_HISTORY_FRAMES = 64;
constexpr int NET_MAX_ACTORS = 450;
constexpr int NET_MAX_BODIES = 32;
constexpr int NET_MAX_NET_DATA_BUFS = 33;
constexpr int NET_MAX_NET_DATA_SIZE = 128;
constexpr int NET_TEXT_SIZE = 256;

// Header flags.
constexpr std::uint16_t SV_ACTOR_COUNT = 0x03FF;
constexpr std::uint16_t SV_PLAYERS_MASK = 0x0400;
constexpr std::uint16_t SV_OWN_PLAYER = 0x0800;
constexpr std::uint16_t SV_WEAPONS = 0x1000;
constexpr std::uint16_t SV_TOGGLE = 0x2000;
constexpr std::uint16_t SV_CRC = 0x4000;
constexpr std::uint16_t SV_BLOCKS = 0x8000;
// Block flags (also the pending flags of a peer): bits 0-7 player entries.
constexpr std::uint16_t BLOCK_ENTRIES = 0x00FF;
constexpr std::uint16_t BLOCK_CLIENT_TEXT = 0x0004;
constexpr std::uint16_t BLOCK_TEXT = 0x0200;
constexpr std::uint16_t BLOCK_NET_DATA = 0x0400;
// Actor entry bits beside the 9-bit index.
constexpr std::uint16_t ACTOR_INDEX = 0x01FF;
constexpr std::uint16_t ACTOR_MODEL_FLAGS = 0x0200;
constexpr std::uint16_t ACTOR_HOLDER = 0x0400;
constexpr std::uint16_t ACTOR_NODE_REFS = 0x0800;
constexpr std::uint16_t ACTOR_MOTION = 0x1000;
constexpr std::uint16_t ACTOR_ROTATION = 0x2000;
constexpr std::uint16_t ACTOR_SCALE = 0x4000;
constexpr std::uint16_t ACTOR_LAYERS = 0x8000;

struct eNetSpan {
    const std::uint8_t* data = nullptr;
    int size = 0;
};

// Which fields of an actor's record differ from its base, as entry bits; -1 when the record is
// not sent at all. advance is the time added to the base's layer times before they are compared.
int actorEntryBits(const eNetActorRecord& record, const eNetActorRecord& base, float advance) noexcept;
int actorEntrySize(int bits, int layers) noexcept;
void writeActorEntry(eNetWriter& out, int index, int bits, const eNetActorRecord& record) noexcept;

struct eSvFrameSource {
    std::uint32_t echo = 0;
    std::uint64_t stamp = 0;
    float sceneTime = 0;
    bool toggle = false;
    bool sendCrc = false;
    std::uint32_t crc = 0;
    // Blocks (0: none): entries for bits 0-7, text, a net-data block already formed.
    std::uint16_t blockFlags = 0;
    const eNetPlayerEntry* entries = nullptr;
    eNetSpan text;
    eNetSpan netData;
    int clientSlot = -1;
    const eNetFrameRecord* current = nullptr;
    const eNetFrameRecord* base = nullptr;
    // Per actor: replicated (bit 0) and layer times advance (bit 1); nullptr: all replicated.
    const std::uint8_t* actorMode = nullptr;
    float elapsed = 0;
    // The client's own player (its actor's record), when it has an avatar and a serializer.
    const eNetActorRecord* ownRecord = nullptr;
    float frameStep = 0;
    eNetSpan ownData;
    // The frames after the base up to the current one, whose changes are resent too.
    const eNetFrameRecord* const* window = nullptr;
    int windowCount = 0;
    // Replicator frames, oldest first.
    const eNetFrameRecord* const* rplFrames = nullptr;
    int rplCount = 0;
    // Each actor entry is described here when given (the packet log).
    std::FILE* log = nullptr;
};

struct eSvFrameStats {
    int actorEntries = 0;
    int actorBytes = 0;
};
constexpr std::uint8_t NET_ACTOR_REPLICATED = 1;
constexpr std::uint8_t NET_ACTOR_ADVANCES = 2;

// Fills the record's changes against the frame before it.
void noteChanges(eNetFrameRecord& record, const eNetFrameRecord& previous, const std::uint8_t* actorMode,
                 float step);
// Returns the packet's size; what went into the actor block is counted in stats when given.
int buildServerFrame(const eSvFrameSource& source, eNetWriter& out, eSvFrameStats* stats = nullptr);

struct eNetActorEntry {
    int index = 0;
    std::uint16_t bits = 0;
    eNetActorRecord record; // only the fields the bits name, and the state word
};

struct eNetTables {
    int actors = 0;
    int bodies = 0;
    int netDataBuffers = 0;
    const std::uint8_t* netDataSizes = nullptr;
};

struct eSvFrame {
    std::uint32_t echo = 0;
    std::uint64_t stamp = 0;
    float sceneTime = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint16_t blockFlags = 0;
    eNetPlayerEntry entries[NET_MAX_PLAYERS];
    eNetSpan text;
    // Net-data buffers: index and bytes (sized by the tables).
    int netDataCount = 0;
    std::uint8_t netDataIndex[NET_MAX_NET_DATA_BUFS] = {};
    eNetSpan netData[NET_MAX_NET_DATA_BUFS];
    std::uint8_t playersMask = 0;
    std::uint8_t weaponMask = 0;
    std::uint8_t weapons[NET_MAX_PLAYERS] = {};
    float frameStep = 0;
    eNetActorRecord own;
    eNetSpan ownData;
    std::vector<eNetActorEntry> actors;
    struct Body {
        int index;
        eNetBodyRecord record;
    } bodies[NET_MAX_BODIES];
    int bodyCount = 0;
    int rplCount = 0;
    eNetSpan rpl; // the frames one after another
};

const char* readServerFrame(const std::uint8_t* data, int size, const eNetTables& tables, eSvFrame& frame);
// Reads a text block (length byte, bytes) or a net-data block into the frame; shared with the
// client packet. False (reader bad) when it does not fit the bytes or the tables.
bool readTextBlock(eNetReader& in, eNetSpan& text) noexcept;
bool readNetDataBlock(eNetReader& in, const eNetTables& tables, eSvFrame& frame) noexcept;
// Overwrites the fields of record that the entry carries.
void applyActorEntry(const eNetActorEntry& entry, eNetActorRecord& record) noexcept;
