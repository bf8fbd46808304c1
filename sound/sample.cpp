/*
 * Turns one wave into a shared sample: the constructor copies the format and loop points,
 * interleaves a second channel if there is one, fills the sound buffer and, on request, measures
 * envelope peaks. It empties the wave's channels at the end, so a wave can serve one sample only.
 * Voices come from duplicateBuffer afterwards.
 */
#include "sound/sample.h"

#include "sound/sound_device.h"

#include <algorithm>

namespace {

// The first channel's length bounds the loop, so the second must be at least as long.
std::vector<std::int16_t> interleaved(const eWave& wave) {
    std::vector<std::int16_t> frames(2 * wave.channel.size());
    for (std::size_t i = 0; i < wave.channel.size(); ++i) {
        frames[2 * i] = wave.channel[i];
        frames[2 * i + 1] = wave.secondChannel[i];
    }
    return frames;
}

} // namespace

eSample::eSample(eWave& wave, bool computeEnvelope, bool withoutBuffer)
    : _name(wave.name) {
    _format.channels = wave.format.channels;
    _format.samplesPerSecond = wave.format.samplesPerSecond;
    _format.bitsPerSample = wave.format.bitsPerSample;
    _format.blockAlign = std::uint16_t(_format.bitsPerSample / 8 * _format.channels);
    _format.bytesPerSecond = _format.blockAlign * _format.samplesPerSecond;
    std::vector<std::int16_t> frames;
    if (_format.channels == 2)
        frames = interleaved(wave);
    const std::vector<std::int16_t>& data = _format.channels == 2 ? frames : wave.channel;
    _size = std::uint32_t(std::min<std::uint64_t>(data.size() * 2, 0xFFFFFFFEu));
    _loopStart = wave.sampler.loopStart;
    _loopEnd = wave.sampler.loopEnd;
    if (!withoutBuffer && !noSoundDevice()) {
        _buffer = std::make_unique<SoundBuffer>(_format.channels, _format.samplesPerSecond, _size);
        _buffer->write(0, data.data(), _size);
    }
    if (!withoutBuffer && computeEnvelope) {
        _envelopeCount = std::int32_t(_size / 735 + 1);
        std::uint32_t samples = _size / 2;
        std::uint32_t windows = samples / ENVELOPE_WINDOW;
        // Room for count + 128 entries as the readers expect, but never fewer than the windows.
        _envelope.assign(std::max<std::size_t>(std::size_t(_envelopeCount) + 128, windows), 0);
        // Only whole windows get a peak: 7340 bytes are 3670 samples, hence 10 windows; a shorter
        // tail is left out.
        for (std::uint32_t w = 0; w < windows; ++w) {
            std::int32_t low = 32000, high = -32000;
            for (std::uint32_t i = w * ENVELOPE_WINDOW; i < (w + 1) * ENVELOPE_WINDOW; ++i) {
                low = std::min<std::int32_t>(low, data[i]);
                high = std::max<std::int32_t>(high, data[i]);
            }
            // A low of -32768 negates to 32768, which the clamp lowers to 32767 to fit 16 bits.
            _envelope[w] = std::int16_t(std::min(32767, std::max(-low, high)));
        }
    }
    // With one channel, data refers to wave.channel itself, so this must follow the last read of
    // data.
    wave.channel = {};
    wave.secondChannel = {};
}

eSample::~eSample() = default;

std::unique_ptr<SoundBuffer> eSample::duplicateBuffer() const {
    return _buffer ? _buffer->duplicate() : nullptr;
}
