// sound_gen MEDIA: writes the sample media's sounds under the media folder: test tones in
// "sound/tests/", the footstep sounds in "characters/zub/_sound/zub/" (each a tone of its own),
// the countdown's words in "_sound/rsg/", the sound sample level's waves in "scripts/sound/_sound/",
// the horse figure's hoof beat in "figures/horse/_sound/", the contest's ambient loop in
// "scripts/contest/_sound/", the sample sparks' crackle in "_sound/fx/", the screens' select and accept
// sounds in "ui/_sound/menu/", the dressage figures' answers in "ui/_sound/figures/", the rain's loop in
// "ambients/" and, in "sound/tests/broken/", files the WAVE reader must refuse.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

void chunk(Bytes& out, const char* id, const Bytes& payload, std::int64_t size = -1) {
    out.insert(out.end(), id, id + 4);
    put(out, size >= 0 ? std::uint32_t(size) : std::uint32_t(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2)
        out.push_back(0);
}

struct Format {
    std::uint16_t tag = 1, channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    std::int32_t align = -1;
};

Bytes fmtPayload(const Format& f) {
    Bytes fmt;
    auto align = std::uint16_t(f.align >= 0 ? f.align : f.channels * f.bits / 8);
    put(fmt, f.tag, 2);
    put(fmt, f.channels, 2);
    put(fmt, f.rate, 4);
    put(fmt, f.rate * align, 4);
    put(fmt, align, 2);
    put(fmt, f.bits, 2);
    return fmt;
}

Bytes smplPayload(std::uint32_t loops, std::uint32_t start, std::uint32_t end, std::uint32_t rate) {
    Bytes smpl;
    for (std::uint32_t word : {0u, 0u, 1000000000u / rate, 60u, 0u, 0u, 0u, loops, 0u})
        put(smpl, word, 4);
    for (std::uint32_t i = 0; i < loops; ++i)
        for (std::uint32_t word : {i, 0u, start, end, 0u, 0u})
            put(smpl, word, 4);
    return smpl;
}

Bytes riff(const Bytes& body) {
    Bytes file;
    Bytes wave{'W', 'A', 'V', 'E'};
    wave.insert(wave.end(), body.begin(), body.end());
    chunk(file, "RIFF", wave);
    return file;
}

// A tone of frames frames; the channels get different frequencies.
Bytes tone(const Format& f, double hz, std::uint32_t frames) {
    Bytes data;
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < f.channels; ++c) {
            double v = 0.5 * std::sin(2.0 * M_PI * hz * (1 + c) * i / f.rate);
            if (f.bits == 8)
                put(data, std::uint32_t(std::lround(128 + 127 * v)), 1);
            else
                put(data, std::uint16_t(std::int16_t(std::lround(32767 * v))), 2);
        }
    return data;
}

// Rain: a hiss of noise from a fixed generator, smoothed once and slowly swelling, 16-bit mono. The
// swell runs a whole number of times over the frames and the smoothing restarts from silence, so
// the loop seam has no click worth hearing.
Bytes rain(std::uint32_t frames) {
    Bytes data;
    std::uint32_t state = 0x2545F491u;
    double smoothed = 0.0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        double noise = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
        smoothed = 0.6 * smoothed + 0.4 * noise;
        double swell = 0.75 + 0.25 * std::sin(2.0 * M_PI * 2.0 * i / frames);
        put(data, std::uint16_t(std::int16_t(std::lround(12000.0 * swell * smoothed))), 2);
    }
    return data;
}

Bytes wave(const Format& f, const Bytes& data, const Bytes& smpl = {}) {
    Bytes body;
    chunk(body, "fmt ", fmtPayload(f));
    chunk(body, "data", data);
    if (!smpl.empty())
        chunk(body, "smpl", smpl);
    return riff(body);
}

bool write(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    FILE* file = std::fopen(path.string().c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file)
        ok = std::fclose(file) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "sound_gen: cannot write %s\n", path.string().c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sound_gen MEDIA\n");
        return 2;
    }
    std::filesystem::path media = argv[1];
    std::filesystem::path tests = media / "sound" / "tests";
    bool ok = true;
    Format mono22{}, mono44{.rate = 44100}, mono8{.rate = 11025, .bits = 8}, stereo{.channels = 2};
    ok &= write(tests / "tone22050.wav", wave(mono22, tone(mono22, 441, 22050)));
    ok &= write(tests / "tone44100_loop.wav",
                wave(mono44, tone(mono44, 441, 44100), smplPayload(1, 4410, 39690, 44100)));
    ok &= write(tests / "tone11025_8bit.wav", wave(mono8, tone(mono8, 441, 11025)));
    ok &= write(tests / "stereo.wav", wave(stereo, tone(stereo, 441, 22050)));
    ok &= write(tests / "short1000.wav", wave(mono22, tone(mono22, 441, 1000)));

    const char* steps[] = {"stepSoft1",   "stepSoft2",   "stepSnow1",       "stepSnow2",   "stepWood1",
                           "stepWood2",   "stepStone1",  "stepStone2",      "stepSand1",   "stepSand2",
                           "stepMetal1",  "stepMetal2",  "landingSoft",     "landingWood", "landingStone",
                           "landingSnow", "landingSand", "zub/landingMetal"};
    int index = 0;
    for (const char* step : steps)
        ok &= write(media / "characters" / "zub" / "_sound" / "zub" / (std::string(step) + ".wav"),
                    wave(mono22, tone(mono22, 150.0 + 40.0 * index++, 4410)));

    // The race countdown's words, rising by a fifth each.
    double pitch = 440.0;
    for (const char* word : {"ready", "steady", "go"}) {
        ok &= write(media / "_sound" / "rsg" / (std::string(word) + ".wav"),
                    wave(mono22, tone(mono22, pitch, 11025)));
        pitch *= 1.5;
    }

    std::filesystem::path broken = tests / "broken";
    Bytes short16 = tone(mono22, 441, 100);
    ok &= write(broken / "two_loops.wav", wave(mono22, short16, smplPayload(2, 0, 50, 22050)));
    ok &= write(broken / "not_pcm.wav", wave({.tag = 3}, short16));
    ok &= write(broken / "three_channels.wav", wave({.channels = 3}, short16));
    ok &= write(broken / "twelve_bits.wav", wave({.bits = 12, .align = 2}, short16));
    ok &= write(broken / "no_channels.wav", wave({.channels = 0, .align = 2}, short16));
    ok &= write(broken / "rate_zero.wav", wave({.rate = 0}, short16));
    ok &= write(broken / "block_align_zero.wav", wave({.channels = 2, .align = 0}, short16));
    Bytes past = wave(mono22, short16);
    past.resize(past.size() - 100);
    ok &= write(broken / "data_past_end.wav", past);
    ok &= write(broken / "too_short.wav", Bytes{'R', 'I', 'F', 'F', 4, 0});
    // "fmt " bytes of 11025 Hz inside the data, before the real chunk: the first match wins.
    Bytes inner;
    chunk(inner, "fmt ", fmtPayload({.rate = 11025}));
    Bytes body;
    chunk(body, "data", inner);
    chunk(body, "fmt ", fmtPayload(mono22));
    ok &= write(broken / "fmt_in_data.wav", riff(body));

    // The sound sample level's waves: loops for the wind, the tone and the hum; a bell and a
    // spoken word that play once; the bird pair, whose left file sounds in the first second of its
    // two and the right file in the second, so each channel can be told apart in a capture.
    std::filesystem::path level = media / "scripts" / "sound" / "_sound";
    auto looping = [&](double hz, std::uint32_t frames) {
        return wave(mono22, tone(mono22, hz, frames), smplPayload(1, 0, frames - 1, 22050));
    };
    ok &= write(level / "wind.wav", looping(110.0, 22050));
    ok &= write(level / "tone.wav", looping(330.0, 22050));
    ok &= write(level / "hum.wav", looping(220.0, 22050));
    ok &= write(level / "bell.wav", wave(mono22, tone(mono22, 880.0, 11025)));
    for (const char* language : {"en", "de"})
        ok &= write(level / "voices" / language / "hello.wav",
                    wave(mono22, tone(mono22, std::string(language) == "en" ? 550.0 : 495.0, 11025)));
    Bytes half = tone(mono22, 660.0, 22050);
    Bytes quiet(half.size(), 0);
    Bytes left = half, right = quiet;
    left.insert(left.end(), quiet.begin(), quiet.end());
    right.insert(right.end(), half.begin(), half.end());
    ok &= write(level / "birdsL.wav", wave(mono22, left, smplPayload(1, 0, 44099, 22050)));
    ok &= write(level / "birdsR.wav", wave(mono22, right, smplPayload(1, 0, 44099, 22050)));
    // The trotter's hoof beat, which its emitter's sound track names under the media's "_sound/".
    ok &= write(media / "_sound" / "hoof.wav", wave(mono22, tone(mono22, 180.0, 1100)));
    // The screens' select and accept sounds: two short blips, the accept one higher.
    std::filesystem::path menu = media / "ui" / "_sound" / "menu";
    ok &= write(menu / "select2.wav", wave(mono22, tone(mono22, 520.0, 1500)));
    ok &= write(menu / "accept2.wav", wave(mono22, tone(mono22, 780.0, 2200)));
    // The dressage figures' answers: a bright blip for a figure made, a low one for a miss.
    std::filesystem::path figures = media / "ui" / "_sound" / "figures";
    ok &= write(figures / "ok.wav", wave(mono22, tone(mono22, 990.0, 3300)));
    ok &= write(figures / "wrong.wav", wave(mono22, tone(mono22, 165.0, 4400)));
    // The horse figure's canter beats, in the figure's own "_sound/".
    ok &= write(media / "figures" / "horse" / "_sound" / "hoof.wav", wave(mono22, tone(mono22, 140.0, 1650)));
    // The splash of a fall into water: a burst of the rain's noise, under the media's "zub/".
    ok &= write(media / "zub" / "splash.wav", wave(mono22, rain(22050 / 2)));
    // The contest's ambient loop: a low murmur of the crowd.
    ok &= write(media / "scripts" / "contest" / "_sound" / "crowd.wav", looping(98.0, 44100));
    // The sample sparks' crackle, which their effect plays at each start.
    ok &= write(media / "_sound" / "fx" / "spark.wav", wave(mono22, tone(mono22, 1320.0, 2000)));
    // The electric arc's hum, a low buzz looped while the arc is on.
    ok &= write(media / "_sound" / "objects" / "electricity" / "electr.wav", looping(100.0, 22050));
    // The rain's ambient loop.
    ok &= write(media / "ambients" / "rain.wav",
                wave(mono22, rain(22050 * 2), smplPayload(1, 0, 22050 * 2 - 1, 22050)));
    // The story level's voices: 2 s of tone bursts (a fifth of a second on, a tenth off), then a
    // second of silence, so that a jaw opens and closes with them and rests at the end.
    auto voice = [&](double hz) {
        Bytes data;
        for (std::uint32_t i = 0; i < 22050 * 3; ++i) {
            const bool on = i < 22050 * 2 && i % 6615 < 4410;
            double v = on ? 0.5 * std::sin(2.0 * M_PI * hz * i / 22050.0) : 0.0;
            put(data, std::uint16_t(std::int16_t(std::lround(32767 * v))), 2);
        }
        return wave(mono22, data);
    };
    ok &= write(media / "voices_en" / "0042.wav", voice(300.0));
    ok &= write(media / "voices_de" / "0042.wav", voice(270.0));
    ok &= write(media / "voices_en" / "12345.wav", voice(240.0));
    return ok ? 0 : 1;
}
