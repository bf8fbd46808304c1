// The game run on a copy of the sample media with "-stream -usezstr": a level loads from the
// compressed twins of its streams as it does from the plain ones, and a damaged twin ends the run
// naming the file.
#include "app/tests/run_process.h"
#include "io/save_game.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace {

using namespace e2e;

// Timings and addresses vary from run to run, and the echo of the command line names the switch;
// everything else a run prints must not differ.
std::string withoutFigures(const std::string& text) {
    std::string plain = text;
    const std::string echoedSwitch = " -usezstr";
    for (std::size_t at = plain.find(echoedSwitch); at != std::string::npos;
         at = plain.find(echoedSwitch, at))
        plain.erase(at, echoedSwitch.size());
    auto digit = [&](std::size_t i) {
        return i < plain.size() && std::isdigit(static_cast<unsigned char>(plain[i]));
    };
    auto hex = [&](std::size_t i) {
        return i < plain.size() && std::isxdigit(static_cast<unsigned char>(plain[i]));
    };
    std::string masked;
    for (std::size_t i = 0; i < plain.size();) {
        if (plain[i] == '0' && i + 1 < plain.size() && plain[i + 1] == 'x' && hex(i + 2)) {
            for (i += 2; hex(i); ++i) {
            }
            masked += '#';
        } else if (digit(i)) {
            while (digit(i))
                ++i;
            if (i < plain.size() && plain[i] == '.' && digit(i + 1))
                for (++i; digit(i); ++i) {
                }
            masked += '#';
        } else {
            masked += plain[i++];
        }
    }
    return masked;
}

// A save with the fields that depend on the wall clock zeroed: the play time (the first field of
// the progress after the level count and the last visited level) and the checksum over it; the
// play time must be a plausible run's.
std::string withoutPlayTime(std::string save) {
    constexpr std::size_t playTimeOffset = eSaveGame::HEADER_SIZE + 8;
    if (save.size() < playTimeOffset + 4)
        return save;
    float playTime = 0;
    std::memcpy(&playTime, save.data() + playTimeOffset, 4);
    EXPECT_TRUE(playTime > 0.0f && playTime < 60.0f) << playTime;
    save.replace(playTimeOffset, 4, 4, '\0');
    save.replace(eSaveGame::CHECKSUM_OFFSET, 4, 4, '\0');
    return save;
}

class CompressedStreamRun : public ::testing::Test {
protected:
    // The program beside its own copy of the media, so that streams can be taken away or damaged.
    CompressedStreamRun() {
        fs::create_directories(_copy);
        fs::copy(fs::path(PROGRAM_PATH).parent_path() / "media", _copy / "media",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::copy_file(PROGRAM_PATH, _copy / "tembrall2");
    }

    // Each run has a fresh save folder of its own, so that no run loads another's save.
    Outcome run(const std::vector<std::string>& arguments, const std::string& home) {
        fs::create_directories(_folder / home);
        std::vector<std::string> variables = {"XDG_DATA_HOME=" + (_folder / home).string(),
                                              "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                              "QUILL_UNATTENDED=1", "ASAN_OPTIONS=detect_leaks=0"};
        Process process((_copy / "tembrall2").c_str(), arguments, variables, _folder.path(), home);
        return process.wait(std::chrono::seconds(120));
    }

    fs::path slotFile(const std::string& home) const {
        return _folder / home / "Quillmere" / "savegames" / "savegame0.VurirIvuzo";
    }

    // Every stream file of the media copy with the given ending.
    std::vector<fs::path> streams(const std::string& ending) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(_copy / "media"))
            if (entry.is_regular_file() && entry.path().extension() == ending)
                found.push_back(entry.path());
        return found;
    }

    TemporaryFolder _folder{"quill-zstr"};
    fs::path _copy = _folder / "program";
};

TEST_F(CompressedStreamRun, ALevelLoadsFromTheCompressedTwinsAsFromThePlainStreams) {
    Outcome plain = run({"-nopcf", "-automatic", "-stream", "test01", "-quit"}, "plain");
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;

    // With the plain streams gone, only the compressed twins can serve the level.
    ASSERT_FALSE(streams(".PAKz").empty());
    for (const fs::path& stream : streams(".PAK"))
        fs::remove(stream);
    Outcome compressed =
        run({"-nopcf", "-automatic", "-stream", "-usezstr", "test01", "-quit"}, "compressed");
    ASSERT_EQ(compressed.exitCode, 0) << compressed.out << compressed.err;

    EXPECT_EQ(withoutFigures(compressed.out), withoutFigures(plain.out));
    EXPECT_EQ(withoutFigures(compressed.err), withoutFigures(plain.err));
    EXPECT_NE(plain.out.find("rider: saved\n"), std::string::npos) << plain.out;
    ASSERT_TRUE(fs::exists(slotFile("plain")));
    EXPECT_TRUE(withoutPlayTime(readFile(slotFile("compressed"))) ==
                withoutPlayTime(readFile(slotFile("plain"))));

    // Without "-usezstr" the plain streams are wanted, and they are gone.
    Outcome withoutSwitch = run({"-nopcf", "-automatic", "-stream", "test01", "-quit"}, "without");
    EXPECT_NE(withoutSwitch.exitCode, 0);
    EXPECT_NE(withoutSwitch.out.find("static.PAK"), std::string::npos) << withoutSwitch.out;
}

TEST_F(CompressedStreamRun, ADamagedCompressedStreamEndsTheRunNamingTheFile) {
    const fs::path level = _copy / "media" / "levels" / "test01.PAKz";
    const std::string good = readFile(level);
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "levels/test01.PAKz: file truncated"},
        {"bad magic", "zst2" + good.substr(4), "levels/test01.PAKz: file corrupted (invalid magic)."},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        std::ofstream(level, std::ios::binary | std::ios::trunc) << damage.bytes;
        Outcome outcome = run({"-nopcf", "-automatic", "-stream", "-usezstr", "test01", "-quit"},
                              std::string(damage.name) == "truncated" ? "truncated" : "magic");
        EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
        EXPECT_NE((outcome.out + outcome.err).find(damage.message), std::string::npos)
            << outcome.out << outcome.err;
    }
}

} // namespace
