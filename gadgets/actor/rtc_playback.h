// eRtcPlayback: the frame ring and clock of a playing cutscene. Frame records arrive in
// subpackets from the sound stream (eIAnimSubpacketConsumer) into a ring of 128 records; the
// clock advances with the scene's sub-steps once the first subpacket is in and follows the
// stream: it warns when data runs out and jumps forward when it lags more than 125 frames. An
// object's pose is read from the two frames around the current time, never blended across a
// camera cut, and cleaned of impossible values. Corrupt stream data is a fatal report naming the
// stream. The cutscene gadget owns one; the ring's memory belongs to the caller of start.
// Main thread only: the stream and the clock both run there.
#pragma once

#include "gadgets/actor/rtc_header.h"
#include "lang/math/srp.h"
#include "lang/string.h"
#include "sound/music_driver.h"

#include <cstdint>

class eRtcPlayback : public eIAnimSubpacketConsumer {
public:
    static constexpr int RING_FRAMES = eRtcHeader::RING_FRAMES;
    // The clock may trail the newest frame by this much before it is pulled forward.
    static constexpr int MAX_LAG = 125;

    eRtcPlayback() = default;

    // The header stays the caller's and must outlive playback; null before a header is loaded.
    void setHeader(const eRtcHeader* header, const char* streamName);
    const eRtcHeader* header() const noexcept { return _header; }
    // The rig objects whose cuts are never blended; null while the rig is unknown.
    void setCameraRig(const eRtcObjectEntry* camera, const eRtcObjectEntry* target) noexcept {
        cameraObject = camera;
        targetObject = target;
    }

    // Playback from frame 0 into ring (RING_FRAMES frame records, zeroed here).
    void start(std::uint8_t* ring);
    // Ends playback: the ring is forgotten and no data is taken any more.
    void finish();

    int getAnimSubpacketSize() override;
    void consumeAnimSubpacket(const std::uint8_t* subpacket) override;

    // One sub-step of the clock, in frames.
    void advance(float frames);
    void syncToStream();

    eSRP evalObjectSRP(const eRtcObjectEntry* object);
    float evalObjectValue(const eRtcObjectEntry* object);

    float remainingTime() const;

    int frameRecordSize = 0;
    std::uint8_t* ring = nullptr;
    std::uint32_t nextFrameIndex = 0;
    float time = 0.0f;
    const std::uint8_t* frameA = nullptr;
    const std::uint8_t* frameB = nullptr;
    float blend = 0.0f;
    std::uint32_t subpacketCount = 0;
    bool playing = false;
    bool starting = false;
    bool ending = false;
    bool noMoreData = false;
    const eRtcObjectEntry* cameraObject = nullptr;
    const eRtcObjectEntry* targetObject = nullptr;

private:
    bool isCameraCut();

    const eRtcHeader* _header = nullptr;
    eString _streamName;
};
