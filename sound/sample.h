// A loaded sound sample: the converted data of one wave file in one buffer that every voice
// duplicates, its loop points and, for speech, a coarse amplitude envelope (one peak per window
// of 367 samples) that the speaking gadget reads. Shared through the sample cache. A two-channel
// file keeps both channels, interleaved, so that its format and its data agree. Without a
// device no buffer is made and no sample data are kept. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"
#include "sound/sound_buffer.h"
#include "sound/waves.h"

#include <cstdint>
#include <memory>
#include <vector>

class eSample : public eRefCounter {
public:
    // Takes format, data and loop points from the wave and frees its channel data.
    eSample(eWave& wave, bool computeEnvelope, bool withoutBuffer);
    ~eSample() override;

    const eString& name() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    const WaveFormat& format() const noexcept { return _format; }
    std::uint32_t size() const noexcept { return _size; }
    std::uint32_t loopStart() const noexcept { return _loopStart; }
    std::uint32_t loopEnd() const noexcept { return _loopEnd; }
    bool isLooped() const noexcept { return _loopStart != _loopEnd; }
    const std::vector<std::int16_t>& envelope() const noexcept { return _envelope; }
    std::int32_t envelopeCount() const noexcept { return _envelopeCount; }
    // The whole converted data (interleaved for two channels), or null without a buffer.
    const SoundBuffer* buffer() const noexcept { return _buffer.get(); }
    // A voice over the sample's data; null without a buffer.
    std::unique_ptr<SoundBuffer> duplicateBuffer() const;

    static constexpr int ENVELOPE_WINDOW = 367;

private:
    eString _name;
    WaveFormat _format;
    std::uint32_t _size = 0;
    std::uint32_t _loopStart = 0;
    std::uint32_t _loopEnd = 0;
    std::vector<std::int16_t> _envelope;
    std::int32_t _envelopeCount = 0;
    std::unique_ptr<SoundBuffer> _buffer;
};
