/*
 * Checks a cutscene header in one pass in the constructor, from the fixed part through the actor
 * entries to the object entries, and reports a fault through eErrorf. Sizes and counts are settled
 * first, because the later bounds tests on tables, names and channels are measured against them.
 * Afterwards actor entries and names are read from the caller's bytes on demand, while object
 * entries come from an aligned copy.
 */
#include "gadgets/actor/rtc_header.h"

#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/memory.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

std::uint16_t u16(const std::uint8_t* at) {
    return std::uint16_t(at[0] | at[1] << 8);
}

std::uint32_t u32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

} // namespace

eRtcHeader::eRtcHeader(const std::uint8_t* bytes, int size, const char* fileName)
    : _fileName(fileName), _bytes(bytes), _size(size) {
    if (size < FIXED_PART)
        eErrorf("%s: %i bytes are too few for a cutscene header of %i.", fileName, size, FIXED_PART);
    _version = u16(bytes + 8);
    if (_version == 1 || _version == 2) {
        std::cout << colorYellow;
        std::printf("WARNING: %s: Version %i is deprecated. Please rebuild.\n", fileName, _version);
        std::cout << colorDefault;
    } else if (_version != CURRENT_VERSION) {
        eErrorf("%s: Wrong version. (got v%i, required v%i).", fileName, _version, CURRENT_VERSION);
    }
    _actorCount = u16(bytes + 16);
    if (_actorCount > MAX_ACTORS)
        eErrorf("%s: Too many actors %i. Max %i.", fileName, _actorCount, MAX_ACTORS);
    const std::uint32_t frames = u32(bytes + 24);
    // The player holds frame count - 1 at the end, so there must be at least one frame; the upper
    // limit keeps the cast to int positive.
    if (frames == 0 || frames > 0x7FFFFFFFu / 2)
        eErrorf("%s: a cutscene of %u frames cannot be played.", fileName, frames);
    _frameCount = int(frames);
    // A position takes three 4-byte words, a packed rotation two, a scale or a value one: 2
    // positions, 2 rotations and 1 value make (6 + 4 + 1) * 4 = 44 bytes.
    _frameRecordSize = (u16(bytes + 28) * 3 + u16(bytes + 30) * 2 + u16(bytes + 32) + u16(bytes + 34)) * 4;
    _subpacketSize = u16(bytes + 10);
    if (_subpacketSize < SUBPACKET_HEADER + _frameRecordSize)
        eErrorf("%s: anim subpacket of %i bytes cannot hold its %i-byte header and one frame record of %i.",
                fileName, _subpacketSize, SUBPACKET_HEADER, _frameRecordSize);
    if (std::size_t(_frameRecordSize) * RING_FRAMES > TEMP_AREA_SIZE / 2)
        eErrorf("%s: frame records of %i bytes are too large for the frame ring.", fileName,
                _frameRecordSize);

    const int namesAt = u16(bytes + 12);
    const int objectsAt = FIXED_PART + 8 * _actorCount;
    if (namesAt < objectsAt || namesAt > size)
        eErrorf("%s: name table offset %i lies outside [%i, %i].", fileName, namesAt, objectsAt, size);
    // The object count is not stored but follows from this gap: with 2 actors the objects start at
    // 48 + 16 = 64, so a name table at 144 leaves 80 bytes, which is 2 objects.
    if ((namesAt - objectsAt) % int(sizeof(eRtcObjectEntry)) != 0)
        eErrorf("%s: %i bytes between the actor entries and the name table are no whole object entries.",
                fileName, namesAt - objectsAt);
    _names = bytes + namesAt;
    _namesSize = size - namesAt;
    _objectCount = (namesAt - objectsAt) / int(sizeof(eRtcObjectEntry));

    for (int i = 0; i < _actorCount; ++i) {
        const eRtcActorEntry entry = actor(i);
        checkName(entry.nameOffset, "actor", i);
        // The 16-bit fields are added as int, so a large sum cannot wrap round and pass.
        if (entry.firstObject + entry.objectCount > _objectCount)
            eErrorf("%s: actor %i names objects %i to %i of %i.", fileName, i, entry.firstObject,
                    entry.firstObject + entry.objectCount - 1, _objectCount);
    }
    _objects.resize(std::size_t(_objectCount));
    if (_objectCount > 0)
        std::memcpy(_objects.data(), bytes + objectsAt, std::size_t(_objectCount) * sizeof(eRtcObjectEntry));
    struct Channel {
        std::uint16_t eRtcObjectEntry::*offset;
        int size;
        const char* what;
    };
    static constexpr Channel CHANNELS[] = {{&eRtcObjectEntry::position, 12, "position"},
                                           {&eRtcObjectEntry::rotation, 8, "rotation"},
                                           {&eRtcObjectEntry::scale, 4, "scale"},
                                           {&eRtcObjectEntry::value, 4, "value"}};
    for (int i = 0; i < _objectCount; ++i) {
        checkName(_objects[i].nameOffset, "object", i);
        for (const Channel& channel : CHANNELS) {
            // A channel has to end inside the record: in one of 44 bytes an 8-byte rotation may
            // start at 36 at the latest.
            const int offset = _objects[i].*channel.offset;
            if (offset != eRtcObjectEntry::NO_CHANNEL && offset + channel.size > _frameRecordSize)
                eErrorf("%s: object %i has its %s channel at %i, beyond the frame record of %i bytes.",
                        fileName, i, channel.what, offset, _frameRecordSize);
        }
    }
}

eRtcActorEntry eRtcHeader::actor(int i) const {
    eRtcActorEntry entry;
    std::memcpy(&entry, _bytes + FIXED_PART + 8 * i, sizeof entry);
    return entry;
}

void eRtcHeader::checkName(int offset, const char* what, int index) const {
    // The offset test comes first so that the search length stays positive. An offset on a final
    // zero byte passes as an empty name.
    if (offset >= _namesSize || !std::memchr(_names + offset, 0, std::size_t(_namesSize - offset)))
        eErrorf("%s: the name of %s %i at %i is not a terminated string of the name table.", _fileName, what,
                index, offset);
}
