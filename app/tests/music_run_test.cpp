// The sound sample level's music, run headless with the mix captured: two runs capture the same
// bytes (the CRC-32, pinned); the music, the difference from a run with "-nomusic", rises over the
// level's first seconds and shows its track's loop, whose third block carries no right channel;
// "-nomusic" starts no stream thread; and a focus loss silences the capture until the focus
// returns.
#include "app/tests/run_process.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace e2e;

// The capture of the reviewed run; the music, the stream, the level's sounds or its path move it.
constexpr const char* GOLDEN_CRC = "CRC-32 F8FB23C7";
constexpr int FRAMES = 600;
constexpr std::uint32_t RATE = 44100;
const fs::path FOCUS_SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/sound01_focus.txt";

struct MusicRun {
    Outcome outcome;
    std::string crc;
    std::vector<std::int16_t> samples; // interleaved stereo at RATE
    // The most threads seen at once, all of them and those named as the program is.
    int threads = 0;
    int programThreads = 0;
};

// The 16-bit frames of the capture's "data" chunk.
std::vector<std::int16_t> captureSamples(const fs::path& path) {
    std::string bytes = readFile(path);
    std::vector<std::int16_t> samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            size = std::uint32_t(std::min<std::size_t>(size, bytes.size() - at - 8));
            samples.resize(size / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Threads of the process now: all of them, and those that kept the program's own name.
std::pair<int, int> countThreads(pid_t pid) {
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    std::string name = readFile(fs::path("/proc") / std::to_string(pid) / "comm");
    int all = 0, named = 0;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
        ++all;
        named += readFile(task.path() / "comm") == name;
    }
    return {all, named};
}

MusicRun runLevel(const TemporaryFolder& folder, const std::string& tag, std::vector<std::string> arguments,
                  int frames, bool capture, const std::vector<std::string>& extra = {}) {
    const fs::path wave = folder.path() / (tag + ".wav");
    std::vector<std::string> variables = levelRunVariables(folder.string(), frames);
    if (capture)
        variables.push_back("QUILL_AUDIO_CAPTURE=" + wave.string());
    variables.insert(variables.end(), extra.begin(), extra.end());
    std::vector<std::string> all = {"-nopcf", "-automatic", "levels\\sound01", "-fdt=1"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    Process process(PROGRAM_PATH, all, variables, folder.path(), tag);
    MusicRun run;
    // Counted once the level has loaded, when only the threads that live through the level remain.
    bool loaded = false;
    while (process.running()) {
        if (!loaded && !(loaded = process.outputSoFar().find("TIMEINFO: ") != std::string::npos)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        auto [threads, named] = countThreads(process.pid());
        run.threads = std::max(run.threads, threads);
        run.programThreads = std::max(run.programThreads, named);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.outcome = process.wait(std::chrono::seconds(240));
    const std::size_t at = run.outcome.out.find("CRC-32 ");
    if (at != std::string::npos)
        run.crc = run.outcome.out.substr(at, 15);
    if (capture)
        run.samples = captureSamples(wave);
    return run;
}

// The music alone: a run's capture less the same run's without music (the level's own sounds are
// the same in both).
std::vector<std::int32_t> musicOf(const MusicRun& withMusic, const MusicRun& without) {
    std::vector<std::int32_t> music(std::min(withMusic.samples.size(), without.samples.size()));
    for (std::size_t i = 0; i < music.size(); ++i)
        music[i] = std::int32_t(withMusic.samples[i]) - without.samples[i];
    return music;
}

// Root mean square of one channel (0 left, 1 right) between two times in seconds.
template <class Sample>
double rms(const std::vector<Sample>& samples, int channel, double from, double to) {
    const std::size_t first = std::size_t(from * RATE), last = std::size_t(to * RATE);
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t frame = first; frame < last && 2 * frame + 1 < samples.size(); ++frame, ++n)
        sum += double(samples[2 * frame + channel]) * double(samples[2 * frame + channel]);
    return n ? std::sqrt(sum / double(n)) : -1.0;
}

// The quiet stretches of one channel between two times, as {start, length} in seconds, from
// 2 ms windows without a sample above the threshold.
std::vector<std::pair<double, double>> quietStretches(const std::vector<std::int32_t>& music, int channel,
                                                      double from, double to, int threshold) {
    constexpr std::size_t WINDOW = RATE / 500;
    std::vector<std::pair<double, double>> stretches;
    double start = -1.0;
    for (std::size_t frame = std::size_t(from * RATE); frame + WINDOW <= std::size_t(to * RATE);
         frame += WINDOW) {
        bool quiet = true;
        for (std::size_t k = frame; k < frame + WINDOW && quiet && 2 * k + 1 < music.size(); ++k)
            quiet = std::abs(music[2 * k + channel]) <= threshold;
        const double t = double(frame) / RATE;
        if (quiet && start < 0.0)
            start = t;
        if (!quiet && start >= 0.0) {
            stretches.push_back({start, t - start});
            start = -1.0;
        }
    }
    return stretches;
}

TEST(MusicLevel, TheMusicRepeatsExactlyRisesAndLoopsAtItsBlocks) {
    TemporaryFolder folder("quill-music");
    MusicRun first = runLevel(folder, "first", {}, FRAMES, true);
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.out << first.outcome.err;
    EXPECT_EQ(first.crc, GOLDEN_CRC) << first.outcome.out;
    EXPECT_NE(first.outcome.out.find("music/wii/test_a.raw"), std::string::npos) << first.outcome.out;
    EXPECT_EQ(first.outcome.out.find("Error["), std::string::npos) << first.outcome.out;
    MusicRun second = runLevel(folder, "second", {}, FRAMES, true);
    ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.out;
    EXPECT_EQ(second.crc, first.crc);
    EXPECT_TRUE(second.samples == first.samples);

    MusicRun silent = runLevel(folder, "nomusic", {"-nomusic"}, FRAMES, true);
    ASSERT_EQ(silent.outcome.exitCode, 0) << silent.outcome.out;
    const std::vector<std::int32_t> music = musicOf(first, silent);
    ASSERT_GT(music.size(), std::size_t(2 * RATE * 18));

    // The mixer's fade takes ten seconds and the level's fade fourteen: every second louder.
    double last = 0.0;
    for (int second = 2; second <= 14; second += 2) {
        const double level = rms(music, 0, second - 1.0, second);
        EXPECT_GT(level, last * 1.05) << second << " s";
        last = level;
    }
    EXPECT_GT(last, 500.0);

    // Two full blocks and a short third, whose right channel is silent: the right channel pauses
    // for one block (0.128 s) of every three (0.384 s).
    auto quiet = quietStretches(music, 1, 15.0, 18.0, 0);
    ASSERT_GE(quiet.size(), 5u);
    for (std::size_t i = 1; i + 1 < quiet.size(); ++i) {
        EXPECT_NEAR(quiet[i].second, 0.128, 0.01) << "stretch at " << quiet[i].first;
        EXPECT_NEAR(quiet[i + 1].first - quiet[i].first, 0.384, 0.01) << "stretch at " << quiet[i].first;
    }
}

TEST(MusicLevel, WithoutMusicNoStreamThreadStarts) {
    TemporaryFolder folder("quill-music-threads");
    MusicRun off = runLevel(folder, "off", {"-nomusic", "-quit"}, 400, false);
    ASSERT_EQ(off.outcome.exitCode, 0) << off.outcome.out << off.outcome.err;
    MusicRun on = runLevel(folder, "on", {"-quit"}, 400, false);
    ASSERT_EQ(on.outcome.exitCode, 0) << on.outcome.out << on.outcome.err;
    // The renderer's and the audio device's threads are the same in both runs; the music adds its
    // refill thread, which keeps the program's name.
    EXPECT_NE(on.outcome.out.find("INFO: eMusicDriver::play(): music/wii/test_a.raw"), std::string::npos);
    EXPECT_EQ(off.outcome.out.find("INFO: eMusicDriver::play()"), std::string::npos);
    EXPECT_EQ(on.threads, off.threads + 1);
    EXPECT_EQ(on.programThreads, off.programThreads + 1);
}

TEST(MusicLevel, AFocusLossSilencesTheCaptureUntilTheFocusReturns) {
    TemporaryFolder folder("quill-music-focus");
    MusicRun run =
        runLevel(folder, "focus", {}, FRAMES, true, {"QUILL_INPUT_SCRIPT=" + FOCUS_SCRIPT.string()});
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.out << run.outcome.err;
    // The level launches a frame or two into the capture; the focus goes at its frame 300 (10 s)
    // and comes back at 450 (15 s). The paused voices and the muted music are silent; both come
    // back, the music fading in again.
    for (int channel : {0, 1}) {
        EXPECT_GT(rms(run.samples, channel, 8.0, 10.0), 100.0) << channel;
        EXPECT_EQ(rms(run.samples, channel, 10.3, 14.9), 0.0) << channel;
        EXPECT_GT(rms(run.samples, channel, 17.0, 19.5), 100.0) << channel;
    }
}

} // namespace
