// The cutscene header ".esrtch": which objects a cutscene animates and where their channels lie
// in a frame record. eRtcHeader checks a whole file once (every offset, name and count) and then
// hands out its tables without further checks; it does not own the bytes, which must outlive it.
// Layout (little-endian, offsets from the file start):
//   8 u16 version (3; 1 and 2 warn)   10 u16 subpacket size   12 u16 name table offset
//   16 u16 actor count (at most 16)   24 u32 frame count (30 per second)
//   28, 30, 32, 34 u16 position, rotation, scale and value channel counts
//   48 actor entries (8 bytes), then object entries (40 bytes) up to the name table.
#pragma once

#include "engine/anim/packed_quat.h"
#include "lang/math/point.h"

#include <cstdint>
#include <vector>

struct eRtcActorEntry {
    std::uint16_t nameOffset;
    std::uint16_t firstObject;
    std::uint16_t objectCount;
    std::uint16_t unused;
};
static_assert(sizeof(eRtcActorEntry) == 8);

struct eRtcObjectEntry {
    static constexpr std::uint16_t NO_CHANNEL = 0xFFFF;
    // Byte offsets in the frame record.
    std::uint16_t position;
    std::uint16_t rotation;
    std::uint16_t scale;
    std::uint16_t value;
    std::uint16_t nameOffset;
    std::uint16_t unused;
    ePackedQuat restRotation;
    float restPosition[3];
    float restScale;
    float restValue;
};
static_assert(sizeof(eRtcObjectEntry) == 40);

class eRtcHeader {
public:
    static constexpr int CURRENT_VERSION = 3;
    static constexpr int MAX_ACTORS = 16;
    static constexpr int FIXED_PART = 48;
    static constexpr int SUBPACKET_HEADER = 16;
    static constexpr int RING_FRAMES = 128;

    // Checks the file; any fault is a fatal report naming it. Versions 1 and 2 print a warning.
    eRtcHeader(const std::uint8_t* bytes, int size, const char* fileName);

    int version() const noexcept { return _version; }
    int subpacketSize() const noexcept { return _subpacketSize; }
    int frameCount() const noexcept { return _frameCount; }
    int frameRecordSize() const noexcept { return _frameRecordSize; }
    int actorCount() const noexcept { return _actorCount; }
    int objectCount() const noexcept { return _objectCount; }
    // Entries are copied out aligned, as the file gives no alignment.
    eRtcActorEntry actor(int i) const;
    const eRtcObjectEntry& object(int i) const { return _objects[i]; }
    int objectIndex(const eRtcObjectEntry* entry) const { return int(entry - _objects.data()); }
    const char* actorName(int i) const { return name(actor(i).nameOffset); }
    const char* objectName(int i) const { return name(_objects[i].nameOffset); }
    const char* name(int offset) const { return reinterpret_cast<const char*>(_names + offset); }

    eRtcHeader(const eRtcHeader&) = delete;
    eRtcHeader& operator=(const eRtcHeader&) = delete;

private:
    void checkName(int offset, const char* what, int index) const;

    const char* _fileName;
    const std::uint8_t* _bytes;
    int _size;
    int _version = 0;
    int _subpacketSize = 0;
    int _frameCount = 0;
    int _frameRecordSize = 0;
    int _actorCount = 0;
    int _objectCount = 0;
    const std::uint8_t* _names = nullptr;
    int _namesSize = 0;
    std::vector<eRtcObjectEntry> _objects;
};
