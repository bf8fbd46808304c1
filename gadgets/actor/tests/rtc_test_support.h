// Cutscene files built in memory for the tests: a header with a camera rig ("RTC_": "Camera01"
// and "Camera01.Target") and one actor with one node, and subpackets of frame records in which
// every channel is a simple function of the frame index.
#pragma once

#include "gadgets/actor/rtc_header.h"
#include "gadgets/actor/rtc_header_writer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rtc_test {

using Bytes = std::vector<std::uint8_t>;

// Frame record: positions camera 0, target 12, node 24; rotations camera 36, target 44, node 52;
// node scale 60; values camera 64 (field of view), node 68 (visibility).
constexpr int RECORD_SIZE = 72;
constexpr int FRAMES_PER_SUBPACKET = 8;
constexpr int SUBPACKET_SIZE = 16 + FRAMES_PER_SUBPACKET * RECORD_SIZE;

inline void put16(Bytes& b, std::size_t at, int v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
inline void putFloat(Bytes& b, std::size_t at, float v) {
    std::memcpy(&b[at], &v, 4);
}

struct RtcObject {
    std::string name;
    int position, rotation, scale, value;
    float restX = 0.0f;
};

struct RtcActor {
    std::string name;
    std::vector<RtcObject> objects;
};

inline std::vector<RtcActor> standardActors(const std::string& actorName = "Hero",
                                            const std::string& node = "Bip01") {
    return {
        {"RTC_", {{"Camera01", 0, 36, 0xFFFF, 64, 1.0f}, {"Camera01.Target", 12, 44, 0xFFFF, 0xFFFF, 2.0f}}},
        {actorName, {{node, 24, 52, 60, 68, 3.0f}}}};
}

inline Bytes header(int frames, const std::vector<RtcActor>& actors = standardActors(), int version = 3) {
    std::vector<eRtcWrittenActor> written;
    for (const RtcActor& a : actors) {
        eRtcWrittenActor& actor = written.emplace_back(eRtcWrittenActor{a.name, {}});
        for (const RtcObject& o : a.objects) {
            eRtcObjectEntry entry{};
            entry.position = std::uint16_t(o.position);
            entry.rotation = std::uint16_t(o.rotation);
            entry.scale = std::uint16_t(o.scale);
            entry.value = std::uint16_t(o.value);
            entry.restRotation.w = 32767;
            entry.restPosition[0] = o.restX;
            entry.restScale = 1.0f;
            entry.restValue = 0.5f;
            actor.objects.push_back({o.name, entry});
        }
    }
    return writeRtcHeader(version, SUBPACKET_SIZE, frames, {3, 3, 1, 2}, written);
}

// Frame f: every position (f, 0, 0) plus its slot's base (0, 100, 200), identity rotations, node
// scale 1, field of view 1 + f / 100, visibility 1.
inline void frameRecord(std::uint8_t* record, int frame) {
    Bytes r(RECORD_SIZE, 0);
    for (int p = 0; p < 3; ++p) {
        putFloat(r, std::size_t(12 * p), float(frame));
        putFloat(r, std::size_t(12 * p + 4), float(100 * p));
        put16(r, std::size_t(36 + 8 * p + 6), 32767);
    }
    putFloat(r, 60, 1.0f);
    putFloat(r, 64, 1.0f + float(frame) / 100.0f);
    putFloat(r, 68, 1.0f);
    std::memcpy(record, r.data(), RECORD_SIZE);
}

inline Bytes subpacket(int sequence, int frames) {
    Bytes b(SUBPACKET_SIZE, 0);
    std::memcpy(b.data(), "animFrms", 8);
    put32(b, 8, std::uint32_t(sequence));
    put32(b, 12, std::uint32_t(frames));
    for (int i = 0; i < frames && i < FRAMES_PER_SUBPACKET; ++i)
        frameRecord(&b[16 + std::size_t(i) * RECORD_SIZE], sequence + i);
    return b;
}

// The data file: per subpacket a block of silence and the subpacket, all frames in order.
inline Bytes dataFile(int frames) {
    Bytes b;
    for (int first = 0; first < frames; first += FRAMES_PER_SUBPACKET) {
        b.insert(b.end(), 16384, 0);
        const Bytes s = subpacket(first, std::min(FRAMES_PER_SUBPACKET, frames - first));
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

} // namespace rtc_test
