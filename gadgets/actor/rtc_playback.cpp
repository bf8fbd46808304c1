/*
 * Plays a cutscene's animation from a stream, keeping a frame clock in step with the data that
 * arrives. Subpackets are copied record by record into a ring, the clock picks two neighbouring
 * records and a blend factor, and the evaluation methods interpolate an object's channels between
 * them. The header has to be set before start, which sizes the ring by its record size. Until the
 * first subpacket arrives the clock stands still and objects keep their rest values.
 */
#include "gadgets/actor/rtc_playback.h"

#include "gadgets/actor/rapid_camera_change.h"
#include "platform/fatal_error.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Each bad-value warning is printed once per program run.
struct OnceWarnings {
    bool posNan = false, rotNan = false, sclNan = false, posRange = false, rotRange = false, sclRange = false;
};
OnceWarnings theWarned;

void warnOnce(bool& warned, const char* text) {
    if (!warned)
        std::printf("%s", text);
    warned = true;
}

// Copied bytewise because the header check puts no alignment on channel offsets.
std::uint32_t readU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

float readFloat(const std::uint8_t* at) {
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

ePoint3 readPoint(const std::uint8_t* at) {
    return ePoint3(readFloat(at), readFloat(at + 4), readFloat(at + 8));
}

eQuat readRotation(const std::uint8_t* at) {
    ePackedQuat packed;
    std::memcpy(&packed, at, sizeof packed);
    return packed.unpack();
}

float lerpFloat(float a, float b, float t) {
    return a + (b - a) * t;
}

} // namespace

void eRtcPlayback::setHeader(const eRtcHeader* header, const char* streamName) {
    _header = header;
    _streamName = streamName;
    frameRecordSize = header ? header->frameRecordSize() : 0;
}

// The caller supplies the ring and must provide frameRecordSize * RING_FRAMES bytes, for example
// 44 * 128 = 5632.
void eRtcPlayback::start(std::uint8_t* ringMemory) {
    ring = ringMemory;
    std::memset(ring, 0, std::size_t(frameRecordSize) * RING_FRAMES);
    time = 0.0f;
    playing = starting = true;
    ending = noMoreData = false;
    subpacketCount = 0;
    nextFrameIndex = 0;
    frameA = frameB = nullptr;
    blend = 0.0f;
}

// With the ring gone, late subpackets are ignored and objects evaluate to their rest values; the
// clock keeps its last time.
void eRtcPlayback::finish() {
    playing = starting = false;
    ending = noMoreData = true;
    ring = nullptr;
    frameA = frameB = nullptr;
}

int eRtcPlayback::getAnimSubpacketSize() {
    return _header ? _header->subpacketSize() : eRtcHeader::SUBPACKET_HEADER;
}

void eRtcPlayback::consumeAnimSubpacket(const std::uint8_t* subpacket) {
    if (!ring || !_header)
        return;
    const char* stream = _streamName.c_str();
    if (std::memcmp(subpacket, "animFrms", 8) != 0)
        eErrorf("%s: Wrong eRtcdAnimSubpacketHeader.magic. seq=%i", stream, int(nextFrameIndex));
    const std::uint32_t sequence = readU32(subpacket + 8);
    const std::uint32_t frames = readU32(subpacket + 12);
    // A restarted stream is recognised before the sequence test below, which would otherwise make
    // it fatal. The very first subpacket is not mistaken for one, since the frame count is never
    // zero.
    if (sequence == 0 && nextFrameIndex == std::uint32_t(_header->frameCount())) {
        std::printf("Looping of rtc not supported.\n");
        noMoreData = true;
    }
    if (noMoreData)
        return;
    // The sequence number is the index of the subpacket's first frame: after two subpackets of 4
    // frames the next must carry 8.
    if (sequence != nextFrameIndex)
        eErrorf("%s: Wrong sequence: player.seq=%i, stream.seq=%i", stream, int(nextFrameIndex),
                int(sequence));
    if (frames > std::uint32_t(RING_FRAMES))
        eErrorf("%s: Wrong numFrames=%i; max=%i", stream, int(frames), RING_FRAMES);
    // A 240-byte subpacket has 224 bytes after its header, so it holds at most five records of 44
    // bytes.
    if (std::int64_t(frames) * frameRecordSize > _header->subpacketSize() - eRtcHeader::SUBPACKET_HEADER)
        eErrorf("%s: Anim subframes can't fit into constant subpacket. (?)", stream);
    const std::uint8_t* record = subpacket + eRtcHeader::SUBPACKET_HEADER;
    for (std::uint32_t i = 0; i < frames; ++i, record += frameRecordSize) {
        // Frames reuse slots in turn: in a ring of 128, frame 130 goes to slot 2 and replaces
        // frame 2.
        std::memcpy(ring + std::size_t(nextFrameIndex % RING_FRAMES) * frameRecordSize, record,
                    std::size_t(frameRecordSize));
        ++nextFrameIndex;
    }
    ++subpacketCount;
    if (starting) {
        // Cleared before the sync, because evalObjectSRP returns rest poses while it is set and
        // the camera cut test would then compare two equal poses.
        starting = false;
        syncToStream();
    }
}

void eRtcPlayback::advance(float frames) {
    if (playing && !starting) {
        time += frames;
        syncToStream();
    }
}

void eRtcPlayback::syncToStream() {
    if (!ring || !_header)
        return;
    // Each subpacket counts as 30 * 16384 / 128000 = 3.84 frames, so ten give 38.4. The result is
    // only printed in the warnings and does not move the clock.
    const float soundTime = float(subpacketCount) * 30.0f * 16384.0f / 128000.0f;
    const float next = float(nextFrameIndex);
    // Blending needs the frame after the current one too: with 8 frames received, time 6.9 can use
    // frames 6 and 7, but 7.0 warns. The negated test also catches a NaN clock.
    if (!(time + 1.0f < next))
        std::printf("WARNING: RTC playback: sound stream faster than animation - no data to playback: "
                    "_time=%.2f, _nextAnimFrameIdx=%i, sndTime=%.2f, dist=%.2f\n",
                    double(time), int(nextFrameIndex), double(soundTime), double(std::fabs(time - next)));
    if (next - float(MAX_LAG) > time) {
        std::printf("WARNING: RTC playback: animacja jest z tyłu za dźwiękiem: _time=%.2f, "
                    "_nextAnimFrameIdx=%i, sndTime=%.2f, dist=%.2f\n",
                    double(time), int(nextFrameIndex), double(soundTime), double(std::fabs(time - next)));
        // The clock jumps forward because the ring keeps only the latest RING_FRAMES frames, and
        // one too far behind would read slots already overwritten.
        time = next - float(MAX_LAG);
    }
    const int frameCount = _header->frameCount();
    int first, second;
    if (time >= float(frameCount)) {
        ending = true;
        time = float(frameCount);
        // Both ends are the last frame, so the final pose is held whatever the blend.
        first = second = frameCount - 1;
        blend = 1.0f;
    } else {
        // A clock that was never advanced past a NaN stays at the first frame.
        const float whole = time >= 0.0f ? std::floor(time) : 0.0f;
        first = int(whole);
        // Time 12.25 blends frames 12 and 13 by 0.25; in the last frame both indices are the same,
        // so nothing beyond the end is read.
        second = first + 1 < frameCount ? first + 1 : frameCount - 1;
        blend = time - whole;
    }
    frameA = ring + std::size_t(std::uint32_t(first) % RING_FRAMES) * frameRecordSize;
    frameB = ring + std::size_t(std::uint32_t(second) % RING_FRAMES) * frameRecordSize;
    // Interpolating across a cut would show the camera between two shots, so the nearer frame is
    // taken: 0.25 becomes 0 and 0.5 becomes 1. The blend is shared, so the actors snap with the
    // camera.
    if (isCameraCut())
        blend = blend < 0.5f ? 0.0f : 1.0f;
}

// Evaluates camera and target purely at frameA and purely at frameB by setting the shared blend to
// 0 and 1, then restores it. Both frame pointers must already be chosen.
bool eRtcPlayback::isCameraCut() {
    if (!cameraObject || !targetObject)
        return false;
    const float kept = blend;
    blend = 0.0f;
    const eSRP cameraA = evalObjectSRP(cameraObject), targetA = evalObjectSRP(targetObject);
    blend = 1.0f;
    const eSRP cameraB = evalObjectSRP(cameraObject), targetB = evalObjectSRP(targetObject);
    blend = kept;
    return eFixRapidCameraChanges::isRapidChange(cameraA, cameraB) ||
           eFixRapidCameraChanges::isRapidChange(targetA, targetB);
}

eSRP eRtcPlayback::evalObjectSRP(const eRtcObjectEntry* object) {
    // The rest pose is the base, and each channel the object has replaces its part of it. The
    // checks below therefore cover rest values as well as streamed ones.
    const bool rest = starting || !frameA || !frameB;
    eSRP srp(object->restScale, object->restRotation.unpack(),
             ePoint3(object->restPosition[0], object->restPosition[1], object->restPosition[2]));
    if (!rest && object->position != eRtcObjectEntry::NO_CHANNEL)
        srp.position =
            lerp(readPoint(frameA + object->position), readPoint(frameB + object->position), blend);
    if (!rest && object->rotation != eRtcObjectEntry::NO_CHANNEL)
        srp.rotation = quatSlerp(readRotation(frameA + object->rotation),
                                 readRotation(frameB + object->rotation), blend);
    if (!rest && object->scale != eRtcObjectEntry::NO_CHANNEL)
        srp.scale = lerpFloat(readFloat(frameA + object->scale), readFloat(frameB + object->scale), blend);

    ePoint3& p = srp.position;
    eQuat& q = srp.rotation;
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) {
        warnOnce(theWarned.posNan, "WARNING: rtc: pos.nan\n");
        p = ePoint3(0.0f, 0.0f, 0.0f);
    }
    if (std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w)) {
        warnOnce(theWarned.rotNan, "WARNING: rtc: rot.nan\n");
        q = eQuat::identity();
    }
    if (std::isnan(srp.scale)) {
        warnOnce(theWarned.sclNan, "WARNING: rtc: scl.nan\n");
        srp.scale = 1.0f;
    }
    // The range tests are negated so that a value which compares false with everything is replaced
    // too; an infinite length also fails.
    if (!(std::sqrt(p.dot(p)) <= 200000.0f)) {
        warnOnce(theWarned.posRange, "WARNING: rtc: pos.range\n");
        p = ePoint3(0.0f, 0.0f, 0.0f);
    }
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length >= 0.9f && length <= 1.1f)) {
        warnOnce(theWarned.rotRange, "WARNING: rtc: rot.range\n");
        q = eQuat::identity();
    }
    // The size is tested without its sign, so a scale of -2 passes, while 0 is replaced by 1.
    if (!(std::fabs(srp.scale) >= 0.0001f && std::fabs(srp.scale) <= 1000.0f)) {
        warnOnce(theWarned.sclRange, "WARNING: rtc: scl.range\n");
        srp.scale = 1.0f;
    }
    return srp;
}

float eRtcPlayback::evalObjectValue(const eRtcObjectEntry* object) {
    if (starting || !frameA || !frameB || object->value == eRtcObjectEntry::NO_CHANNEL)
        return object->restValue;
    return lerpFloat(readFloat(frameA + object->value), readFloat(frameB + object->value), blend);
}

// Counted in frames, not seconds: 300 frames at time 120 leave 180. syncToStream holds the clock
// at the frame count, so the end gives 0.
float eRtcPlayback::remainingTime() const {
    return _header ? float(_header->frameCount()) - time : 0.0f;
}
