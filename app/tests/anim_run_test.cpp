// The animation test level as the program runs it headless for 120 frames: the windmill turning,
// the lamp on its path, the face blinking and the leg on its goal, at frames 0, 30 and 100 against
// reviewed values (QUILL_UPDATE_GOLDEN=1 rewrites them), and frame 100 against a reviewed picture.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace e2e;

Picture readTarga(const fs::path& path) {
    ImageData image = tgaLoad(path.c_str());
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    std::memcpy(picture.rgba.data(), image.pixels.get(), picture.rgba.size());
    return picture;
}

TEST(AnimationLevel, RunsItsControllersAsReviewed) {
    TemporaryFolder folder("quill-anim01");
    const std::vector<std::string> variables = {"XDG_DATA_HOME=" + folder.string(),
                                                "XDG_CONFIG_HOME=" + folder.string(),
                                                "HOME=" + folder.string(),
                                                "SDL_VIDEODRIVER=offscreen",
                                                "SDL_AUDIODRIVER=dummy",
                                                "QUILL_UNATTENDED=1",
                                                "QUILL_QUIT_AFTER_FRAMES=120",
                                                "ASAN_OPTIONS=detect_leaks=0"};
    Process process(ANIM_PROBE_PATH, {"-nopcf", "-automatic", "levels\\anim01"}, variables, folder.path(),
                    "anim01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    const std::size_t probed = outcome.out.find("frame 0\n");
    ASSERT_NE(probed, std::string::npos) << outcome.out;
    std::string values = outcome.out.substr(probed);
    values = values.substr(0, values.find("the End."));
    EXPECT_TRUE(matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/anim01_frames.txt", values));

    std::vector<fs::path> shots;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.path().extension() == ".tga")
            shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u) << outcome.out;
    EXPECT_TRUE(matchesReference("anim01_frame100", readTarga(shots[0])));
}

} // namespace
