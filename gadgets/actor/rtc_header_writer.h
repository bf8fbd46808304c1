// Writes a cutscene header from its tables. The sample media's generator and the tests build
// their headers with it, so the layout is written in one place, beside its reader.
#pragma once

#include "gadgets/actor/rtc_header.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct eRtcWrittenObject {
    std::string name;
    // Every field but the name offset, which the writer fills.
    eRtcObjectEntry entry;
};

struct eRtcWrittenActor {
    std::string name;
    std::vector<eRtcWrittenObject> objects;
};

struct eRtcChannelCounts {
    std::uint16_t position, rotation, scale, value;
};

inline std::vector<std::uint8_t> writeRtcHeader(int version, int subpacketSize, int frames,
                                                eRtcChannelCounts counts,
                                                const std::vector<eRtcWrittenActor>& actors) {
    auto put16 = [](std::vector<std::uint8_t>& b, std::size_t at, int v) {
        b[at] = std::uint8_t(v);
        b[at + 1] = std::uint8_t(v >> 8);
    };
    std::size_t objectCount = 0;
    for (const eRtcWrittenActor& a : actors)
        objectCount += a.objects.size();
    // The name table starts with an empty name, so that offset 0 never names anything.
    std::string names(1, '\0');
    auto nameOf = [&names](const std::string& n) {
        const int at = int(names.size());
        names += n;
        names += '\0';
        return at;
    };
    const std::size_t objectsAt = eRtcHeader::FIXED_PART + sizeof(eRtcActorEntry) * actors.size();
    const std::size_t namesAt = objectsAt + sizeof(eRtcObjectEntry) * objectCount;
    std::vector<std::uint8_t> b(namesAt, 0);
    std::memcpy(b.data(), "QRTCHEAD", 8);
    put16(b, 8, version);
    put16(b, 10, subpacketSize);
    put16(b, 12, int(namesAt));
    put16(b, 16, int(actors.size()));
    const auto frameCount = std::uint32_t(frames);
    for (int i = 0; i < 4; ++i)
        b[24 + std::size_t(i)] = std::uint8_t(frameCount >> (8 * i));
    put16(b, 28, counts.position);
    put16(b, 30, counts.rotation);
    put16(b, 32, counts.scale);
    put16(b, 34, counts.value);
    std::size_t object = 0;
    for (std::size_t i = 0; i < actors.size(); ++i) {
        const eRtcActorEntry actor{std::uint16_t(nameOf(actors[i].name)), std::uint16_t(object),
                                   std::uint16_t(actors[i].objects.size()), 0};
        std::memcpy(&b[eRtcHeader::FIXED_PART + sizeof(eRtcActorEntry) * i], &actor, sizeof actor);
        for (const eRtcWrittenObject& o : actors[i].objects) {
            eRtcObjectEntry entry = o.entry;
            entry.nameOffset = std::uint16_t(nameOf(o.name));
            std::memcpy(&b[objectsAt + sizeof(eRtcObjectEntry) * object++], &entry, sizeof entry);
        }
    }
    b.insert(b.end(), names.begin(), names.end());
    return b;
}
