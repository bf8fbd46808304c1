/*
 * Checks the tools that write, build, resample and scale waves. Waves come either from file images
 * made in memory or from raw samples through createIndirectSample, and results are compared as
 * sample vectors and header fields. Written files are read back by the program's own reader and,
 * in the round-trip test, by libsndfile too, so that an error shared by writer and reader would
 * still show. Refusals are checked by capturing the text of the fatal report.
 */
#include "io/raw_file.h"
#include "sound/tests/wave_bytes.h"
#include "sound/waves.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <string>

namespace {

class WaveWriter : public MediaFolderTest {};

// Parses a file image straight from memory, so the name is only a label and no such file has to
// exist.
eWave fromBytes(const WaveBytes& bytes) {
    eWave wave;
    readWaveImage(wave, "in.wav", bytes.data(), bytes.size(), true);
    return wave;
}

TEST_F(WaveWriter, WritesWhatTheReaderReadsBack) {
    // 1001 samples are 2002 bytes. In the two-channel case that is 500 frames of 4 bytes with 2
    // bytes left over, so the reader also meets data that ends within a frame.
    const WaveBytes tone = toneData16(1001, 22050, 300);
    struct Case {
        const char* what;
        WaveBytes file;
        const char* copyright;
        const char* title;
    } cases[] = {
        {"mono", makeWave({.data = tone}), nullptr, nullptr},
        {"looped, with texts", makeWave({.data = tone, .loops = 1, .loopStart = 10, .loopEnd = 900}),
         "(c) us", "Tone"},
        {"two channels at 44100", makeWave({.channels = 2, .rate = 44100, .data = tone}), "x", "odd"},
    };
    for (const Case& c : cases) {
        eWave original = fromBytes(c.file);
        writeWave(original, pathOf("out.wav").c_str(), c.copyright, c.title);
        eWave back;
        // The writer is given a full path, the reader just the name within the test's media
        // folder.
        readWave(back, "out.wav", true);
        EXPECT_EQ(back.channel, original.channel) << c.what;
        EXPECT_EQ(back.secondChannel, original.secondChannel) << c.what;
        EXPECT_EQ(back.format.channels, original.format.channels) << c.what;
        EXPECT_EQ(back.format.samplesPerSecond, original.format.samplesPerSecond) << c.what;
        EXPECT_EQ(back.sampler.loopStart, original.sampler.loopStart) << c.what;
        EXPECT_EQ(back.sampler.loopEnd, original.sampler.loopEnd) << c.what;

        // An independent reader agrees on the layout, the samples and the texts.
        SF_INFO info{};
        SNDFILE* in = sf_open(pathOf("out.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(in, nullptr) << c.what << ": " << sf_strerror(nullptr);
        EXPECT_EQ(info.channels, original.format.channels) << c.what;
        std::vector<short> samples(std::size_t(info.frames * info.channels));
        sf_readf_short(in, samples.data(), info.frames);
        std::vector<short> expected;
        // libsndfile returns the channels interleaved, whereas eWave keeps one vector for each, so
        // they are woven together here: first, second, first, second.
        for (std::size_t i = 0; i < original.channel.size(); ++i) {
            expected.push_back(original.channel[i]);
            if (!original.secondChannel.empty())
                expected.push_back(original.secondChannel[i]);
        }
        EXPECT_EQ(samples, expected) << c.what;
        const char* copyright = sf_get_string(in, SF_STR_COPYRIGHT);
        const char* title = sf_get_string(in, SF_STR_TITLE);
        // A missing text becomes "-" on both sides, since a std::string must not be made from a
        // null pointer. An absent text thus stays distinct from an empty one.
        EXPECT_EQ(std::string(copyright ? copyright : "-"), std::string(c.copyright ? c.copyright : "-"))
            << c.what;
        EXPECT_EQ(std::string(title ? title : "-"), std::string(c.title ? c.title : "-")) << c.what;
        sf_close(in);
    }
}

TEST_F(WaveWriter, KeepsAnEightBitIndirectSample) {
    // Three 8-bit bytes are held as four: the size is rounded up to even.
    const std::uint8_t bytes[] = {128, 255, 0};
    eWave wave;
    createIndirectSample(wave, bytes,
                         {.formatTag = 1,
                          .channels = 1,
                          .samplesPerSecond = 22050,
                          .bytesPerSecond = 22050,
                          .blockAlign = 1,
                          .bitsPerSample = 8},
                         3, 1, 2);
    EXPECT_EQ(wave.name, eString("createIndirectSample"));
    EXPECT_EQ(wave.dataSize, 4u);
    EXPECT_EQ(wave.sampler.unityNote, 67u);
    EXPECT_EQ(wave.sampler.loopCount, 1u);
    // The period is in nanoseconds, cut to a whole number: 1e9 / 22050 = 45351.47.
    EXPECT_EQ(wave.sampler.samplePeriod, 45351u);
    writeWave(wave, pathOf("odd.wav").c_str(), nullptr, nullptr);
    eWave back;
    readWave(back, "odd.wav", true);
    // Unsigned bytes are centred on 128 and scaled by 256: 128 gives 0, 255 gives 127 x 256 =
    // 32512 and 0 gives -32768. The last sample comes from the added fourth byte and is not
    // silence.
    EXPECT_EQ(back.channel, (std::vector<std::int16_t>{0, 32512, -32768, -32768}));
    EXPECT_EQ(back.sampler.loopStart, 1u);
    EXPECT_EQ(back.sampler.loopEnd, 2u);
}

TEST_F(WaveWriter, AFailedWriteIsFatalAndKeepsTheOldFile) {
    eWave wave = fromBytes(makeWave({.data = toneData16(100, 22050, 300)}));
    const std::string path = pathOf("keep.wav");
    // A complete file has to be in place first, as the test is about what a later failed write
    // leaves behind.
    writeWave(wave, path.c_str(), nullptr, nullptr);
    const std::string before = contentOf("keep.wav");
    RawFS::failWritesAfter(10);
    std::string message;
    const std::string warning =
        stderrOf([&] { message = fatalMessage([&] { writeWave(wave, path.c_str(), "a", "b"); }); });
    EXPECT_EQ(message, "Cannot create file: '" + path + "'");
    EXPECT_NE(warning.find("Can't write"), std::string::npos) << warning;
    // Turns the forced failure off again. The checks before it are EXPECT and not ASSERT, so a
    // mismatch there cannot skip this line and leave writing broken for later tests.
    RawFS::failWritesAfter(-1);
    EXPECT_EQ(contentOf("keep.wav"), before);
}

class IndirectSamples : public FatalReportTest {};

TEST_F(IndirectSamples, RefuseWhatTheyCannotHold) {
    // Each case changes one field of the default format, which is otherwise accepted, so the
    // message can only come from that field.
    struct Case {
        WaveFormat format;
        std::string message;
    } cases[] = {
        {{.formatTag = 3}, "Only PCM waves are supported  !. "},
        {{.channels = 2}, "Only mono waves are supported !. "},
        {{.bitsPerSample = 24}, "Only 8 and 16 bits sample are supported!"},
    };
    const std::int16_t data[2] = {1, 2};
    for (const Case& c : cases) {
        eWave wave;
        EXPECT_EQ(fatalMessage([&] { createIndirectSample(wave, data, c.format, 4, 0, 0); }), c.message);
    }
    // Without distinct loop points there is no loop.
    eWave wave;
    // Both loop points lie beyond the two samples, but as they are equal they are dropped and the
    // wave is accepted.
    createIndirectSample(wave, data, {}, 4, 5, 5);
    EXPECT_FALSE(wave.isLooped());
    EXPECT_EQ(wave.channel, (std::vector<std::int16_t>{1, 2}));
}

class WaveEditing : public FatalReportTest {};

// Builds a wave in the default format, 16-bit mono at 22050 Hz. The size is passed in bytes, hence
// two for each sample.
eWave ramp(std::vector<std::int16_t> samples, std::uint32_t loopStart, std::uint32_t loopEnd) {
    eWave wave;
    createIndirectSample(wave, samples.data(), {}, std::uint32_t(samples.size() * 2), loopStart, loopEnd);
    return wave;
}

// Output sample i is read at input position i x old length / new length. Going from 4 to 8
// samples, sample 1 is at 0.5 and gives 50; sample 7 is at 3.5, has no right neighbour and repeats
// 300. Loop points scale by the inverse ratio and are cut to whole samples, so when halving, 2
// becomes 1 and 3 becomes 1 as well.
TEST_F(WaveEditing, ResamplesByLinearInterpolation) {
    struct Case {
        const char* what;
        std::vector<std::int16_t> in;
        bool byRate;
        std::uint32_t target; // bytes, or Hz from 22050
        std::vector<std::int16_t> out;
        std::uint32_t loopStart, loopEnd;
    } cases[] = {
        {"twice as long", {0, 100, 200, 300}, false, 16, {0, 50, 100, 150, 200, 250, 300, 300}, 4, 6},
        {"half as long", {0, 100, 200, 300}, false, 4, {0, 200}, 1, 1},
        {"to 44100 Hz",
         {0, -100, -200, -300},
         true,
         44100,
         {0, -50, -100, -150, -200, -250, -300, -300},
         4,
         6},
        {"to 11025 Hz", {0, 100, 200, 300}, true, 11025, {0, 200}, 1, 1},
    };
    for (const Case& c : cases) {
        eWave wave = ramp(c.in, 2, 3);
        const std::string printed = stdoutOf([&] {
            if (c.byRate)
                resampleToRate(wave, c.target);
            else
                resampleToLength(wave, c.target);
        });
        EXPECT_EQ(wave.channel, c.out) << c.what;
        EXPECT_EQ(wave.dataSize, c.out.size() * 2) << c.what;
        EXPECT_EQ(wave.sampler.loopStart, c.loopStart) << c.what;
        EXPECT_EQ(wave.sampler.loopEnd, c.loopEnd) << c.what;
        if (c.byRate) {
            EXPECT_EQ(wave.format.samplesPerSecond, c.target) << c.what;
            EXPECT_EQ(wave.format.bytesPerSecond, c.target * 2) << c.what;
            EXPECT_EQ(wave.sampler.samplePeriod, std::uint32_t(1e9 / c.target)) << c.what;
        } else {
            // The lengths in this report are bytes, so the four input samples appear as 8, while
            // the loop end is a sample index.
            EXPECT_EQ(printed, "Resampling. Old length = 8, new length = " + std::to_string(c.target) +
                                   " \nLoop end = " + std::to_string(c.loopEnd) + " \n")
                << c.what;
        }
    }
    // Both channels of a two-channel wave keep the same length.
    eWave pair = fromBytes(makeWave({.channels = 2, .data = toneData16(8, 22050, 300)}));
    // Eight samples over two channels are 4 frames, and doubling the rate makes 8 in each vector.
    resampleToRate(pair, 44100);
    EXPECT_EQ(pair.channel.size(), 8u);
    EXPECT_EQ(pair.secondChannel.size(), 8u);
}

TEST_F(WaveEditing, RefusesWhatItCannotResample) {
    const std::uint8_t bytes[] = {1, 2};
    eWave eight;
    createIndirectSample(eight, bytes, {.bitsPerSample = 8}, 2, 0, 0);
    EXPECT_EQ(fatalMessage([&] { resampleToRate(eight, 44100); }), "Only 16 bits sample supported !");
    EXPECT_EQ(fatalMessage([&] { resampleToLength(eight, 4); }), "Only 16 bits sample supported !");
    eWave wave = ramp({1, 2}, 0, 0);
    // The wave name in the message is the one createIndirectSample gives to what it builds.
    EXPECT_EQ(fatalMessage([&] { resampleToRate(wave, 0); }),
              "Cannot resample wave createIndirectSample from 22050 Hz to 0 Hz");
    // Nothing to interpolate from gives silence, never a read before the data.
    eWave empty = ramp({}, 0, 0);
    // The target of 6 bytes asks for three samples. The capture only keeps the printed report out
    // of the test's output.
    stdoutOf([&] { resampleToLength(empty, 6); });
    EXPECT_EQ(empty.channel, (std::vector<std::int16_t>{0, 0, 0}));
}

TEST_F(WaveEditing, ScalesVolumeWithClipping) {
    eWave wave = fromBytes(makeWave({.channels = 2, .data = toneData16(2, 22050, 0)}));
    // The vectors are replaced directly, so they hold more samples than the parsed data did, and
    // all five must still be scaled.
    wave.channel = {1000, -1000, 20000, -20000, 32767};
    wave.secondChannel = {-3, 3, 0, 16350, -32768};
    scaleVolume(wave, 2.0f);
    // The limit is 32700 on both sides, not the full 16-bit range: 20000 x 2 = 40000 is cut to
    // 32700, and 16350 x 2 reaches it exactly.
    EXPECT_EQ(wave.channel, (std::vector<std::int16_t>{2000, -2000, 32700, -32700, 32700}));
    EXPECT_EQ(wave.secondChannel, (std::vector<std::int16_t>{-6, 6, 0, 32700, -32700}));
    scaleVolume(wave, 0.5f);
    // Clipping is not undone by the inverse factor: the sample that began as 20000 comes back as
    // 16350.
    EXPECT_EQ(wave.channel, (std::vector<std::int16_t>{1000, -1000, 16350, -16350, 16350}));
}

} // namespace
