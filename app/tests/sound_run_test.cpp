// The sound sample level run headless with its mix captured to a file instead of a device: two
// runs mix the same samples (the capture's CRC-32, pinned) while the listener walks its path, the
// script hears its bell finish, the bird pair sounds only on the left in its first second and only
// on the right in its second, and the trotter's hoof beats, keyed to its looping track, come from
// the listener's right, which the path never takes the listener past. The level's music is switched
// off here ("-nomusic"): it would cover the emitters these runs listen to (the music has runs of its
// own).
#include "app/tests/run_process.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace e2e;

// The capture of the reviewed run; a change in the mixer, the emitters, the sound gadgets, the
// level's samples or the listener's path moves it.
constexpr const char* GOLDEN_CRC = "CRC-32 80C13F51";

struct SoundRun {
    Outcome outcome;
    std::string crc;
    std::vector<std::int16_t> samples;
    std::uint32_t rate = 0;
};

// The 16-bit stereo frames of the capture's "data" chunk.
bool readCapture(const fs::path& path, std::vector<std::int16_t>& samples, std::uint32_t& rate) {
    std::string bytes = readFile(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16)
            std::memcpy(&rate, bytes.data() + at + 12, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            size = std::uint32_t(std::min<std::size_t>(size, bytes.size() - at - 8));
            samples.resize(size / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return rate != 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

SoundRun runSoundLevel(const TemporaryFolder& folder, const std::string& tag) {
    const fs::path capture = folder.path() / (tag + ".wav");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 300);
    variables.push_back("QUILL_AUDIO_CAPTURE=" + capture.string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\sound01", "-fdt=1", "-nomusic"},
                    variables, folder.path(), tag);
    SoundRun run;
    run.outcome = process.wait(std::chrono::seconds(240));
    const std::size_t at = run.outcome.out.find("CRC-32 ");
    if (at != std::string::npos)
        run.crc = run.outcome.out.substr(at, 15);
    readCapture(capture, run.samples, run.rate);
    return run;
}

// The root mean square of one channel (0 left, 1 right) between two times in seconds.
double rms(const SoundRun& run, int channel, double from, double to) {
    const std::size_t first = std::size_t(from * run.rate), last = std::size_t(to * run.rate);
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t frame = first; frame < last && 2 * frame + 1 < run.samples.size(); ++frame, ++n)
        sum += double(run.samples[2 * frame + channel]) * run.samples[2 * frame + channel];
    return n ? std::sqrt(sum / double(n)) : -1.0;
}

TEST(SoundLevel, TheCaptureRepeatsExactlyAndThePairSoundsLeftThenRight) {
    TemporaryFolder folder("quill-sound01");
    SoundRun first = runSoundLevel(folder, "first");
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.out << first.outcome.err;
    EXPECT_EQ(first.crc, GOLDEN_CRC) << first.outcome.out;
    const std::string& out = first.outcome.out;
    EXPECT_NE(out.find("sound: frame 45 bell\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bell finished"), std::string::npos) << out;
    EXPECT_NE(out.find(" fadeInVolume * _volume "), std::string::npos) << out;
    const std::size_t wood = out.find("walker: wood\n"), stone = out.find("walker: stone\n");
    EXPECT_TRUE(wood < stone && stone < out.find("walker: soft\n")) << out;
    EXPECT_EQ(out.find("Error["), std::string::npos) << out;

    // The level loads before its frames count: the script's frame 180 starts the pair about six
    // seconds into the capture. Both windows lie inside the pair's two seconds, when only the
    // trotter's soft hoof beats, on the listener's right, play beside it.
    ASSERT_GT(first.samples.size(), 0u);
    struct Window {
        double from, to;
        bool left, right;
    };
    for (const Window& w :
         {Window{6.1, 6.9, true, false}, Window{7.1, 7.9, false, true}, Window{5.2, 5.9, false, false}}) {
        EXPECT_EQ(rms(first, 0, w.from, w.to) > 5000.0, w.left) << w.from << "-" << w.to << " s, left";
        EXPECT_EQ(rms(first, 1, w.from, w.to) > 5000.0, w.right) << w.from << "-" << w.to << " s, right";
    }
    EXPECT_GT(rms(first, 1, 5.2, 5.9), 4.0 * rms(first, 0, 5.2, 5.9)) << "the hoof beats come from the right";
    EXPECT_GT(rms(first, 1, 5.2, 5.9), 100.0);

    SoundRun second = runSoundLevel(folder, "second");
    ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.out;
    EXPECT_EQ(second.crc, first.crc);
    EXPECT_TRUE(second.samples == first.samples);
}

} // namespace

namespace {

// The same level through SDL's own output, a file driver: in the windowed test run it opens a real
// window as well. The device opens, mixes and closes without a warning.
TEST(SoundLevel, PlaysThroughTheFileDriverWithoutError) {
    TemporaryFolder folder("quill-sound01-disk");
    const fs::path output = folder.path() / "disk.raw";
    std::vector<std::string> variables = {"XDG_DATA_HOME=" + folder.string(),
                                          "XDG_CONFIG_HOME=" + folder.string(),
                                          "HOME=" + folder.string(),
                                          "SDL_AUDIODRIVER=disk",
                                          "SDL_DISKAUDIOFILE=" + output.string(),
                                          "QUILL_UNATTENDED=1",
                                          "QUILL_QUIT_AFTER_FRAMES=120",
                                          "ASAN_OPTIONS=detect_leaks=0"};
    if (!std::getenv("QUILL_E2E_WINDOWED"))
        variables.push_back("SDL_VIDEODRIVER=offscreen");
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\sound01", "-fdt=1"}, variables,
                    folder.path(), "disk");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out.find("WARNING: sound device"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Error["), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("sound: hello"), std::string::npos) << outcome.out;
    std::error_code error;
    EXPECT_GT(fs::file_size(output, error), 0u) << "the driver wrote the mix";
}

} // namespace
