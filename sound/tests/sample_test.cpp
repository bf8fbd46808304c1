/*
 * Checks the way of a sound from wave bytes to a playing object: makeWave builds a file image,
 * readWaveImage or readWave turns it into an eWave, an eSample is made from that, loadSample
 * caches samples by normalised name, and footsteps and eSound work on the cached samples. Expected
 * results come from hand calculation, from libsndfile, or from reading the same bytes by the other
 * route. The initialised, no-device and loading states and the sample cache are shared by the
 * whole process, so the SoundFiles fixture sets them up before each of its tests and resets them
 * afterwards. A name not yet cached can be loaded only between soundLoadingBegins and
 * soundLoadingEnds.
 */
#include "lang/archive.h"
#include "sound/footstep_table.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"
#include "sound/sound.h"
#include "sound/sound_device.h"
#include "sound/tests/wave_bytes.h"
#include "sound/voices.h"
#include "sound/waves.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sndfile.h>
#include <string>

namespace {

// The image is read from memory; the name is passed along because fatal messages quote it.
eWave readBytes(const WaveBytes& bytes, bool limitRate = true) {
    eWave wave;
    readWaveImage(wave, "test.wav", bytes.data(), bytes.size(), limitRate);
    return wave;
}

// Reinterprets little-endian bytes as samples, which holds on a little-endian host. An odd last
// byte is dropped.
std::vector<std::int16_t> samplesOf(const WaveBytes& data) {
    std::vector<std::int16_t> samples(data.size() / 2);
    std::memcpy(samples.data(), data.data(), samples.size() * 2);
    return samples;
}

class SoundFiles : public MediaFolderTest {
protected:
    // Without the initialised flag loadSample returns null, and without a running level load a new
    // name is fatal, so both are set before a test body starts.
    SoundFiles() {
        setSoundInitialised(true);
        setNoSoundDevice(false);
        soundLoadingBegins();
    }
    ~SoundFiles() override {
        // Samples cached by one test must not answer another test's request for the same name,
        // such as a.wav.
        clearSampleCache();
        soundLoadingEnds();
        setSoundInitialised(false);
        setNoSoundDevice(false);
    }
    void putWave(const std::string& name, const WaveSpec& spec) { put(name, makeWave(spec)); }
};

TEST(WaveReader, ConvertsAsSpecified) {
    // 44100 Hz mono becomes 22050 Hz with its loop points halved.
    WaveSpec high{
        .rate = 44100, .data = toneData16(4410, 44100, 441), .loops = 1, .loopStart = 1000, .loopEnd = 3000};
    eWave wave = readBytes(makeWave(high));
    EXPECT_EQ(wave.format.samplesPerSecond, 22050u);
    // Half of the 4410 samples remain, and the loop points 1000 and 3000 go to 500 and 1500 with
    // them.
    EXPECT_EQ(wave.channel.size(), 2205u);
    EXPECT_EQ(wave.sampler.loopStart, 500u);
    EXPECT_EQ(wave.sampler.loopEnd, 1500u);
    // The period is in whole nanoseconds for the new rate: 1000000000 / 22050 = 45351.47, cut to
    // 45351.
    EXPECT_EQ(wave.sampler.samplePeriod, 45351u);
    // Without the limit, 11025 Hz becomes 22050 Hz as well; with it the rate stays.
    WaveSpec low{.rate = 11025, .data = toneData16(1000, 11025, 100)};
    EXPECT_EQ(readBytes(makeWave(low), false).channel.size(), 2000u);
    EXPECT_EQ(readBytes(makeWave(low), true).format.samplesPerSecond, 11025u);

    // 22050 Hz 16-bit is copied byte for byte.
    WaveSpec same{.data = toneData16(999, 22050, 300)};
    EXPECT_EQ(readBytes(makeWave(same)).channel, samplesOf(same.data));

    // 8-bit samples become 16-bit ones.
    WaveSpec eight{.rate = 22050, .bits = 8, .data = {128, 255, 0, 128}};
    // Each byte becomes (value - 128) * 256: 128 gives 0, 255 gives 127 * 256 = 32512, and 0 gives
    // -32768.
    EXPECT_EQ(readBytes(makeWave(eight)).channel, (std::vector<std::int16_t>{0, 32512, -32768, 0}));
    EXPECT_EQ(readBytes(makeWave(eight)).format.bitsPerSample, 16);

    // Two channels stay two channels at their own rate.
    WaveSpec stereo{.channels = 2, .rate = 44100, .data = {1, 0, 2, 0, 3, 0, 4, 0}};
    eWave pair = readBytes(makeWave(stereo));
    // The bytes are the 16-bit samples 1, 2, 3, 4, interleaved: the left channel takes the first
    // and third, the right one the others.
    EXPECT_EQ(pair.channel, (std::vector<std::int16_t>{1, 3}));
    EXPECT_EQ(pair.secondChannel, (std::vector<std::int16_t>{2, 4}));
    EXPECT_EQ(pair.format.samplesPerSecond, 44100u);
    // Two channels of two bytes each. The 44100 Hz above is kept, although a mono file of that
    // rate is halved.
    EXPECT_EQ(pair.format.blockAlign, 4);
}

TEST(WaveReader, TakesTheFirstFmtAnywhereInTheFile) {
    // The data hold a "fmt " of 11025 Hz before the real one of 22050 Hz: the first one wins.
    WaveBytes inner;
    inner.insert(inner.end(), {'f', 'm', 't', ' '});
    for (std::uint32_t word : {16u})
        putLe(inner, word, 4);
    // The fields of a complete format chunk in order: PCM tag 1, one channel, 11025 Hz, 22050
    // bytes per second, a block align of 2 and 16 bits.
    putLe(inner, 1, 2);
    putLe(inner, 1, 2);
    putLe(inner, 11025, 4);
    putLe(inner, 22050, 4);
    putLe(inner, 2, 2);
    putLe(inner, 16, 2);
    WaveBytes body{'W', 'A', 'V', 'E'};
    // This chunk goes in ahead of the real format chunk, so a reader that stepped from chunk to
    // chunk would skip the inner one and report 22050 Hz.
    putChunk(body, "data", inner, std::uint32_t(inner.size()));
    WaveBytes fmt;
    for (auto [value, bytes] : {std::pair{1u, 2}, {1u, 2}, {22050u, 4}, {44100u, 4}, {2u, 2}, {16u, 2}})
        putLe(fmt, value, bytes);
    putChunk(body, "fmt ", fmt, 16);
    WaveBytes file;
    putChunk(file, "RIFF", body, std::uint32_t(body.size()));
    // The rate limit must be on here: without it 11025 Hz is converted to 22050 Hz, and the two
    // format chunks could not be told apart.
    eWave wave = readBytes(file, true);
    EXPECT_EQ(wave.format.samplesPerSecond, 11025u);
}

class WaveFaults : public FatalReportTest {};

// Messages are compared whole, so their spacing, punctuation and trailing newlines count. Each row
// starts from a 200-byte tone or a bare fragment and breaks one thing, for example a block align
// of 3 where two 16-bit channels need 4.
TEST_F(WaveFaults, AreFatalAndNameTheFile) {
    WaveBytes tone = toneData16(100, 22050, 100);
    struct Case {
        const char* what;
        WaveBytes bytes;
        std::string message;
    } cases[] = {
        {"two loops", makeWave({.data = tone, .loops = 2}), "Not supported smpl chunk in file test.wav"},
        {"not PCM", makeWave({.tag = 3, .data = tone}), "Only PCM waves are supported  !. File test.wav \n"},
        {"three channels", makeWave({.channels = 3, .data = tone}),
         "Only mono and partially stereo waves are supported !. File test.wav \n"},
        {"12 bits", makeWave({.bits = 12, .blockAlign = 2, .data = tone}),
         "Only 8 and 16 bits sample are supported!. File test.wav \n"},
        {"no fmt", makeWave({.data = tone, .noFmt = true}), "Chunk fmt , not found inf file test.wav"},
        {"data past the end", makeWave({.data = tone, .dataSizeLie = 100000}),
         "Chunk data of 100000 bytes runs past the end of file test.wav"},
        {"too short", WaveBytes{'R', 'I', 'F', 'F', 0, 0},
         "File test.wav of 6 bytes is too short for a wave file"},
        {"no channels", makeWave({.channels = 0, .blockAlign = 2, .data = tone}),
         "File test.wav has 0 channels, a rate of 22050 Hz and a block align of 2"},
        {"rate 0", makeWave({.rate = 0, .data = tone}),
         "File test.wav has 1 channels, a rate of 0 Hz and a block align of 2"},
        {"block align too small", makeWave({.channels = 2, .bits = 16, .blockAlign = 3, .data = tone}),
         "File test.wav has a block align of 3, too small for two channels of 16 bits"},
        {"block align 0", makeWave({.channels = 2, .blockAlign = 0, .data = tone}), ""},
    };
    // A two-channel file whose block align is 0 (makeWave fills a 0 in, so patch it).
    WaveBytes& zeroAlign = cases[10].bytes;
    // The block align sits at bytes 32 and 33: 12 bytes of RIFF header, 8 of chunk id and size,
    // then 12 into the format fields. This relies on makeWave putting the format chunk first, and
    // the index 10 above on this row staying the eleventh.
    zeroAlign[12 + 8 + 12] = 0;
    zeroAlign[12 + 8 + 13] = 0;
    cases[10].message = "File test.wav has 2 channels, a rate of 22050 Hz and a block align of 0";
    for (const Case& c : cases)
        EXPECT_EQ(fatalMessage([&] { readBytes(c.bytes); }), c.message) << c.what;
}

TEST(WaveEnvelope, HoldsOnePeakPerWholeWindow) {
    // The flag must be set before the sample is made, as its absence of a buffer and the emptied
    // wave below depend on it.
    setNoSoundDevice(true);
    eWave wave = readBytes(makeWave({.data = toneData16(1000, 22050, 441, 10000)}));
    eSample* sample = new eSample(wave, true, false);
    sample->addRef();
    // A window is 367 samples, so 1000 samples hold two whole windows and 266 samples over. The
    // count is 3 all the same, and the array has at least 3 + 128 entries.
    EXPECT_EQ(sample->envelopeCount(), 3);
    ASSERT_GE(sample->envelope().size(), 131u);
    // A 441 Hz tone at 22050 Hz has samples 7.2 degrees apart, so one lies within 3.6 degrees of
    // each crest and reaches at least 9980 of 10000. Hence the tolerance of 30.
    EXPECT_NEAR(sample->envelope()[0], 10000, 30);
    EXPECT_NEAR(sample->envelope()[1], 10000, 30);
    EXPECT_EQ(sample->envelope()[2], 0) << "the partial last window is not stored";
    EXPECT_EQ(sample->buffer(), nullptr);
    EXPECT_TRUE(wave.channel.empty()) << "no data are kept without a device";
    sample->release();
    setNoSoundDevice(false);
}

TEST(WaveEnvelope, HasRoomForEveryWindowOfALongSample) {
    // Above about 69.6 MB there are more windows than count + 128 entries.
    setNoSoundDevice(true);
    eWave wave;
    wave.channel.assign(36'000'000, 1000);
    // The wave is filled by hand instead of by the reader, so its byte size has to be set to
    // match: 36000000 samples of two bytes.
    wave.dataSize = 72'000'000;
    eSample* sample = new eSample(wave, true, false);
    sample->addRef();
    // Reset before the assertions, because a failing ASSERT leaves the test at once and the flag
    // would stay on for later tests.
    setNoSoundDevice(false);
    // 98092 whole windows, with 236 samples over.
    std::size_t windows = 36'000'000 / 367;
    // Makes sure the input is long enough to pass count + 128 entries; on a shorter one the checks
    // below would prove nothing.
    ASSERT_GT(windows, std::size_t(sample->envelopeCount()) + 128);
    ASSERT_GE(sample->envelope().size(), windows);
    EXPECT_EQ(sample->envelope()[windows - 1], 1000);
    sample->release();
}

// libsndfile writes the files; every one that needs no rate change reads back the same samples.
TEST_F(SoundFiles, AgreeWithAnIndependentReader) {
    struct Case {
        int format, channels, rate;
    } cases[] = {{SF_FORMAT_PCM_16, 1, 22050},
                 {SF_FORMAT_PCM_U8, 1, 11025},
                 {SF_FORMAT_PCM_16, 2, 44100},
                 {SF_FORMAT_PCM_U8, 2, 22050},
                 {SF_FORMAT_PCM_16, 1, 8000}};
    // The odd 3001 frames make the 8-bit mono data an odd number of bytes, so the end of an
    // unaligned data chunk is covered too.
    for (const Case& c : cases) {
        std::string path = pathOf("oracle.wav");
        SF_INFO info{};
        info.samplerate = c.rate;
        info.channels = c.channels;
        info.format = SF_FORMAT_WAV | c.format;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        std::vector<short> written(std::size_t(3001 * c.channels));
        for (std::size_t i = 0; i < written.size(); ++i)
            written[i] = short(std::lround(20000 * std::sin(double(i) * 0.01 * double(1 + i % 3))));
        sf_writef_short(out, written.data(), 3001);
        sf_close(out);

        SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(in, nullptr);
        // The expected samples are read back from the file, not taken from written, since an 8-bit
        // file has lost their low bits. Opening for reading has filled info with the file's own
        // frame and channel counts.
        std::vector<short> expected(std::size_t(info.frames * info.channels));
        sf_readf_short(in, expected.data(), info.frames);
        sf_close(in);

        eWave wave;
        // readWave finds the file by its name in the media folder, whereas libsndfile needed the
        // full path.
        readWave(wave, "oracle.wav", true);
        std::vector<short> got;
        // libsndfile gives the channels interleaved and eWave keeps them apart, so they are woven
        // together again before comparing.
        for (std::size_t i = 0; i < wave.channel.size(); ++i) {
            got.push_back(wave.channel[i]);
            if (c.channels == 2)
                got.push_back(wave.secondChannel[i]);
        }
        EXPECT_EQ(got, expected) << c.format << " " << c.channels << " " << c.rate;
    }
}

// What readWave gives from a file, whose samples it reads straight into their array when the
// headers come first, or whose image it reads whole otherwise, as a string to compare.
std::string outcomeOf(const std::function<void(eWave&)>& read) {
    installErrorfThrower();
    // With this on a fatal error arrives as an exception, and its text becomes the outcome, so
    // that a refused file can be compared like an accepted one.
    setErrorfThrows(true);
    eWave wave;
    try {
        read(wave);
    } catch (const eErrorfException& e) {
        return std::string("fatal: ") + e.getMessage().c_str();
    }
    std::string out = std::to_string(wave.format.samplesPerSecond) + " Hz, " +
                      std::to_string(wave.format.channels) + " ch, loop " +
                      std::to_string(wave.sampler.loopStart) + "-" + std::to_string(wave.sampler.loopEnd) +
                      ", " + std::to_string(wave.dataSize) + " bytes:";
    for (std::int16_t sample : wave.channel)
        out += " " + std::to_string(sample);
    return out;
}

TEST_F(SoundFiles, AFileReadsAsItsImage) {
    // Puts a LIST chunk right behind the 12-byte RIFF header, which pushes all other chunks back
    // by its size plus 8. With 4096 - 44 = 4052 bytes the format chunk ends at byte 12 + 8 + 4052
    // + 24 = 4096, and the data chunk's header starts there.
    auto withChunkFirst = [](WaveBytes file, std::size_t bytes) {
        WaveBytes junk;
        putChunk(junk, "LIST", WaveBytes(bytes, 'x'), std::uint32_t(bytes));
        file.insert(file.begin() + 12, junk.begin(), junk.end());
        return file;
    };
    // "smpl" starting in the data chunk's size word: the id straddles where the samples begin, and
    // its size is refused before the data chunk's is.
    WaveBytes straddling{'l'};
    // In the file, the size word set by dataSizeLie holds the bytes x, s, m, p, and the first data
    // byte is the l that completes the id. The next four bytes then read as a chunk size of 61,
    // where the well-formed chunk in the next case has 60.
    putLe(straddling, 61, 4);
    straddling.resize(80, 7);
    WaveBytes smplInData = toneData16(300, 22050, 441);
    const WaveBytes fake{'s', 'm', 'p', 'l', 60, 0, 0, 0};
    // Placed 100 bytes into the samples, ahead of the genuine loop chunk behind them. Both routes
    // must take this first one, so its loop is whatever the tone's bytes spell.
    smplInData.insert(smplInData.begin() + 100, fake.begin(), fake.end());
    const WaveBytes tone = toneData16(3000, 22050, 441);
    struct Case {
        const char* what;
        WaveBytes file;
        bool limitRate;
    } cases[] = {
        {"samples read in place, loop after them",
         makeWave({.data = tone, .loops = 1, .loopStart = 10, .loopEnd = 900}), true},
        {"without the limit", makeWave({.data = tone}), false},
        {"headers beyond the first read", withChunkFirst(makeWave({.data = tone}), 5000), true},
        {"headers ending at the first read's edge", withChunkFirst(makeWave({.data = tone}), 4096 - 44),
         true},
        {"first smpl among the samples",
         makeWave({.data = smplInData, .loops = 1, .loopStart = 1, .loopEnd = 2}), true},
        {"smpl across the samples' start",
         makeWave({.data = straddling, .dataSizeLie = 'x' | 's' << 8 | 'm' << 16 | 'p' << 24}), true},
        {"converted rate", makeWave({.rate = 44100, .data = tone}), true},
        {"8 bits", makeWave({.bits = 8, .data = WaveBytes(999, 200)}), true},
        {"two channels", makeWave({.channels = 2, .data = tone}), true},
        {"data past the end", makeWave({.data = tone, .dataSizeLie = 1 << 20}), true},
    };
    for (const Case& c : cases) {
        put("case.wav", c.file);
        const std::string fromFile = outcomeOf([&](eWave& wave) { readWave(wave, "case.wav", c.limitRate); });
        const std::string fromImage = outcomeOf(
            [&](eWave& wave) { readWaveImage(wave, "case.wav", c.file.data(), c.file.size(), c.limitRate); });
        EXPECT_EQ(fromFile, fromImage) << c.what;
        // Equal strings alone would also pass if both were empty or nearly so; a real outcome is
        // longer than this.
        EXPECT_GT(fromFile.size(), 20u) << c.what;
    }
}

TEST_F(SoundFiles, CacheReadsEachFileOnce) {
    putWave("sounds/Tone.wav", {.data = toneData16(500, 22050, 441)});
    eSample* first = loadSample("Sounds/TONE.wav");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "sounds\\tone.wav");
    // With the file gone, only the cache can answer the next request, which also differs in case
    // and slash.
    std::filesystem::remove(pathOf("sounds/Tone.wav"));
    EXPECT_EQ(loadSample("sounds\\tone.WAV"), first) << "the second request reads nothing";
    EXPECT_EQ(cachedSampleCount(), 1);

    // Outside a level load a new name is fatal, a cached one is still given.
    soundLoadingEnds();
    // The lookup in the cache comes before the check for a running load, so known names work at
    // any time.
    EXPECT_EQ(loadSample("SOUNDS/tone.wav"), first);
    EXPECT_EQ(fatalMessage([&] { loadSample("sounds/Other.wav"); }),
              " Loading wave sounds\\other.wav in runtime !");
    soundLoadingBegins();

    // After clearing, the file is read again.
    putWave("sounds/tone.wav", {.data = toneData16(300, 22050, 441)});
    clearSampleCache();
    eSample* again = loadSample("sounds/tone.wav");
    EXPECT_EQ(again->size(), 600u);

    setSoundInitialised(false);
    // The name is still cached at this point, yet the answer is null: the initialised state
    // decides first.
    EXPECT_EQ(loadSample("sounds/tone.wav"), nullptr);
}

TEST_F(SoundFiles, NamesAreCutTo255Characters) {
    std::string name = "A/" + std::string(298, 'b');
    eString key = normaliseSampleName(name.c_str());
    // The name has 2 + 298 = 300 characters; 255 of them leave the folder, the slash turned into a
    // backslash, and 253 letters.
    EXPECT_EQ(key.length(), 255);
    EXPECT_EQ(std::string(key.c_str()), "a\\" + std::string(253, 'b'));
}

TEST_F(SoundFiles, WithoutADeviceSamplesCacheWithoutBuffers) {
    setNoSoundDevice(true);
    putWave("a.wav", {.data = toneData16(4096, 22050, 441)});
    putWave("b.wav", {.data = toneData16(1024, 22050, 441)});
    eSample* a = loadSample("a.wav");
    EXPECT_EQ(a->buffer(), nullptr);
    EXPECT_EQ(loadSample("b.wav")->size(), 2048u);
    EXPECT_EQ(loadSample("A.WAV"), a);
    std::uint64_t total = 0;
    // Sizes count 16-bit samples even though no buffer exists: 4096 samples are 8192 bytes or 8.0
    // kb, 1024 are 2.0 kb, and together they make the 10240 returned.
    EXPECT_EQ(stdoutOf([&] { total = reportSampleMemory(); }),
              " * * * * * * * \n[   8.0 kb] a.wav\n[   2.0 kb] b.wav\n * * * * * * * \n\n");
    EXPECT_EQ(total, 10240u);
}

TEST_F(SoundFiles, FootstepBasesLoadTheirVariants) {
    // Three families of six files: two step sounds and one landing sound, each with a soft base.
    // The metal landing lies one folder deeper than the rest, which the expected name below
    // repeats.
    const char* files[] = {"stepSoft1",   "stepSoft2",   "stepSnow1",       "stepSnow2",   "stepWood1",
                           "stepWood2",   "stepStone1",  "stepStone2",      "stepSand1",   "stepSand2",
                           "stepMetal1",  "stepMetal2",  "landingSoft",     "landingWood", "landingStone",
                           "landingSnow", "landingSand", "zub/landingMetal"};
    int tone = 0;
    for (const char* file : files)
        putWave(std::string("characters/zub/_sound/zub/") + file + ".wav",
                {.data = toneData16(100, 22050, 100 + 50 * tone++)});
    putWave("other.wav", {.data = toneData16(100, 22050, 441)});

    eSample* step = loadSample("Characters/Zub/_sound/zub/stepSoft1.wav");
    EXPECT_EQ(cachedSampleCount(), 6) << "the base and its five variants";
    EXPECT_EQ(translateFootstep(step, 0), step);
    EXPECT_EQ(translateFootstep(step, 0x4000)->name(), "characters\\zub\\_sound\\zub\\stepstone1.wav");
    // A second base brings its own six files in. The stepSoft2 family is never asked for, so the
    // cache stops at 12 of the 18.
    eSample* landing = loadSample("characters/zub/_sound/zub/landingsoft.wav");
    EXPECT_EQ(cachedSampleCount(), 12);
    EXPECT_EQ(translateFootstep(landing, 0x2000)->name(),
              "characters\\zub\\_sound\\zub\\zub\\landingmetal.wav");
    EXPECT_EQ(translateFootstep(landing, 0x0001)->name(), "characters\\zub\\_sound\\zub\\landingsand.wav");

    // A sample that is no footstep base comes back unchanged for each surface, even for 0x0800,
    // which is fatal for a base: the sample is looked up before the surface is judged.
    eSample* other = loadSample("other.wav");
    for (std::uint16_t surface : {0x0000, 0x1000, 0x2000, 0x4000, 0x8000, 0x0001, 0x0800})
        EXPECT_EQ(translateFootstep(other, surface), other) << surface;
    EXPECT_EQ(fatalMessage([&] { translateFootstep(step, 0x0800); }), "Unrecognized material type !!! 2048 ");
    EXPECT_EQ(footstepTable().itemCount(), 15);
}

TEST_F(SoundFiles, SoundArchiveRoundTrip) {
    putWave("loop.wav", {.data = toneData16(500, 22050, 441), .loops = 1, .loopStart = 0, .loopEnd = 400});
    eSample* sample = loadSample("loop.wav");
    eRef<eSound> sound(new eSound(sample, static_cast<eSndEmiter*>(nullptr), nullptr));
    // Each field gets a value of its own, so that two fields swapped between writing and reading
    // would show. All the fractions are exact in binary, which allows comparing with ==.
    sound->pan = 0.25f;
    sound->gain = 0.5f;
    sound->thirdValue = 1.0f;
    sound->setVolume(0.75f);
    sound->setPitch(1.5f);
    sound->setPanOffset(-0.5f);
    sound->spare = 0x12345678;
    // Started before writing, so that the checks at the end show that a running voice is not
    // carried over into the copy.
    sound->startVoice();
    Archive out;
    out.beginWrite(177, false);
    sound->serialize(out);
    out.endWrite();
    std::vector<std::uint8_t> bytes(out.data(), out.data() + out.size());

    // Built without a sample, so the one it has after reading must come from the archive.
    eRef<eSound> copy(new eSound(nullptr, static_cast<eSndEmiter*>(nullptr), nullptr));
    Archive in;
    in.openRead(bytes.data(), int(bytes.size()));
    // Reading begins with the same 177 and false that writing began with.
    in.beginRead(1, 177, false);
    copy->serialize(in);
    in.endRead();
    // The same object, not merely an equal one: the sample is still cached from the load above.
    EXPECT_EQ(copy->sample(), sample);
    EXPECT_EQ(copy->pan, 0.25f);
    EXPECT_EQ(copy->gain, 0.5f);
    EXPECT_EQ(copy->thirdValue, 1.0f);
    EXPECT_EQ(copy->volume(), 0.75f);
    EXPECT_EQ(copy->pitch(), 1.5f);
    EXPECT_EQ(copy->panOffset(), -0.5f);
    EXPECT_EQ(copy->spare, 0x12345678u);
    EXPECT_FALSE(copy->started());
    EXPECT_EQ(copy->voice()->sample(), sample) << "a fresh voice over the sample read";
    EXPECT_FALSE(copy->voice()->isActive());
}

} // namespace
