// The offscreen mixer against a mixer built from SDL2 alone: 128 voices of 22050 Hz mono, their
// pitch and pan changing every tenth of a second, mixed into 10 s of 44100 Hz stereo. The peer
// converts each voice through an SDL_AudioStream (22050 mono to 44100 stereo, made again when the
// pitch changes) and sums them with SDL_MixAudioFormat at the voice's volume; it has no pan.
#include "bench/support/paired_runs.h"

#include "sound/sound_buffer.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Both sides pull the same tones from voices() and the same pitches from rateAt, and write the
// same number of output frames into one buffer that Mix owns. Each side walks the output in blocks
// of 1024 frames and changes pitch at every fourth block, 4096 / 44100 = 0.093 s apart. Only the
// block loops are timed: oursSeconds fills its buffers beforehand, while the peer's stream
// creation falls inside its timing. Mix runs the two as pairs into mixVsSdl, which main prints.
constexpr int VOICES = 128;
constexpr std::uint32_t BLOCK = 1024;
constexpr std::uint32_t VOICE_FRAMES = 22050;

double outputSeconds() {
    return bench::isSmokeRun() ? 0.5 : 10.0;
}

// The tone has a whole number of cycles in its 22050 samples (voice 3: 221), so the data can loop
// from its end to its start without a jump.
std::vector<std::int16_t> voiceData(int voice) {
    std::vector<std::int16_t> data(VOICE_FRAMES);
    for (std::uint32_t i = 0; i < VOICE_FRAMES; ++i)
        data[i] =
            std::int16_t(std::lround(3000.0 * std::sin(2.0 * M_PI * (200.0 + 7.0 * voice) * i / 22050.0)));
    return data;
}

// The table is built on the first call and kept. oursSeconds makes that call before its timed
// part, so it has to run before peerSeconds, which reads the table while timed.
const std::vector<std::vector<std::int16_t>>& voices() {
    static const std::vector<std::vector<std::int16_t>> all = [] {
        std::vector<std::vector<std::int16_t>> made;
        for (int v = 0; v < VOICES; ++v)
            made.push_back(voiceData(v));
        return made;
    }();
    return all;
}

// The pitch of a voice at a change (every 4 blocks, about a tenth of a second).
std::uint32_t rateAt(int voice, std::uint32_t change) {
    // The percentage runs from 80 to 139, giving rates of 17640 to 30649. Voice 3 at change 2 has
    // 21 + 26 = 47, so 127 % and a rate of 28003. Multiplying before dividing keeps the precision,
    // and the product stays far below 32 bits.
    return 22050 * (80 + (voice * 7 + change * 13) % 60) / 100;
}

double oursSeconds(std::vector<std::int16_t>& out) {
    std::vector<std::unique_ptr<SoundBuffer>> buffers;
    for (int v = 0; v < VOICES; ++v) {
        buffers.push_back(std::make_unique<SoundBuffer>(1, 22050, VOICE_FRAMES * 2));
        buffers.back()->write(0, voices()[std::size_t(v)].data(), VOICE_FRAMES * 2);
        buffers.back()->setVolume(-600);
        buffers.back()->play(true);
    }
    auto frames = std::uint32_t(outputSeconds() * 44100);
    return bench::timed([&] {
        // 441000 frames make 430 full blocks and a last one of 680, so the final call must be cut
        // short.
        for (std::uint32_t at = 0, block = 0; at < frames; at += BLOCK, ++block) {
            if (block % 4 == 0)
                for (int v = 0; v < VOICES; ++v) {
                    buffers[std::size_t(v)]->setFrequency(rateAt(v, block / 4));
                    // The remainder is unsigned and becomes signed before 2000 is taken off, so
                    // the pan can go below zero, from -2000 to 2000: voice 127 at block 4 gives
                    // 742 - 2000 = -1258.
                    buffers[std::size_t(v)]->setPan(std::int32_t((v * 37 + block * 11) % 4001) - 2000);
                }
            mixSoundBuffers(out.data() + 2 * std::size_t(at), std::min(BLOCK, frames - at));
        }
        benchmark::DoNotOptimize(out.data());
    });
}

double peerSeconds(std::vector<std::int16_t>& out) {
    std::vector<SDL_AudioStream*> streams(VOICES, nullptr);
    std::vector<std::uint32_t> cursor(VOICES, 0);
    std::vector<std::int16_t> input;
    std::vector<std::int16_t> converted(2 * BLOCK);
    auto frames = std::uint32_t(outputSeconds() * 44100);
    double seconds = bench::timed([&] {
        for (std::uint32_t at = 0, block = 0; at < frames; at += BLOCK, ++block) {
            std::uint32_t n = std::min(BLOCK, frames - at);
            auto* target = reinterpret_cast<Uint8*>(out.data() + 2 * std::size_t(at));
            // SDL_MixAudioFormat adds to what the target holds, so the previous run's sound must
            // be cleared first. A stereo 16-bit frame has 4 bytes.
            std::memset(target, 0, n * 4);
            for (int v = 0; v < VOICES; ++v) {
                std::uint32_t rate = rateAt(v, block / 4);
                if (block % 4 == 0) {
                    if (streams[std::size_t(v)])
                        SDL_FreeAudioStream(streams[std::size_t(v)]);
                    streams[std::size_t(v)] =
                        SDL_NewAudioStream(AUDIO_S16SYS, 1, int(rate), AUDIO_S16SYS, 2, 44100);
                }
                SDL_AudioStream* stream = streams[std::size_t(v)];
                const std::vector<std::int16_t>& data = voices()[std::size_t(v)];
                // Feeds the stream until a whole block of output is ready, since the Get below may
                // otherwise return less. At rate 17640 a full block asks for 409 + 16 = 425 input
                // samples; the extra 16 cover the rounding down.
                while (SDL_AudioStreamAvailable(stream) < int(n * 4)) {
                    std::uint32_t want = n * rate / 44100 + 16;
                    input.resize(want);
                    for (std::uint32_t i = 0; i < want; ++i)
                        input[i] = data[(cursor[std::size_t(v)] + i) % VOICE_FRAMES];
                    // The cursor outlives the stream, so after a pitch change the voice reads on
                    // from here instead of starting again.
                    cursor[std::size_t(v)] = (cursor[std::size_t(v)] + want) % VOICE_FRAMES;
                    SDL_AudioStreamPut(stream, input.data(), int(want * 2));
                }
                SDL_AudioStreamGet(stream, converted.data(), int(n * 4));
                SDL_MixAudioFormat(target, reinterpret_cast<const Uint8*>(converted.data()), AUDIO_S16SYS,
                                   n * 4, 64);
            }
        }
        benchmark::DoNotOptimize(out.data());
    });
    for (SDL_AudioStream* stream : streams)
        SDL_FreeAudioStream(stream);
    return seconds;
}

bench::PairedFigure mixVsSdl("128 voices mixed offscreen vs SDL2 audio streams", "offscreen mixer",
                             "SDL2 streams", bench::RatioKind::TIME, 1.2);

void Mix(benchmark::State& state) {
    std::vector<std::int16_t> out(2 * std::size_t(outputSeconds() * 44100 + BLOCK));
    mixVsSdl.clear();
    // One discarded run of each side builds the tone table and warms the caches before the first
    // pair.
    oursSeconds(out);
    peerSeconds(out);
    for (auto _ : state)
        mixVsSdl.runPair([&] { return oursSeconds(out); }, [&] { return peerSeconds(out); });
    mixVsSdl.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("Mix", bench::isSmokeRun() ? 2 : 11, Mix);
    return bench::runAndPrint(argc, argv, {&mixVsSdl});
}
