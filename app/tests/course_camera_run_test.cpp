// The course sample level seen through its riding camera: the camera probe reports where the view
// stands every tenth frame while the horse canters down the course (along -y), and the horse reports
// where it is every 60 frames. The view keeps behind the horse at the chase height and looks along
// the course the whole ride. A picture of the ride shows the row of arrows on the course under the
// horse, fading in at the row's start.
#include "app/tests/run_process.h"
#include "lang/math/point.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

struct Sample {
    int frame = 0;
    ePoint3 eye{0.0f, 0.0f, 0.0f};
    ePoint3 forward{0.0f, 0.0f, 0.0f};
    // The horse's last reported place before this view, and whether there was one.
    ePoint3 horse{0.0f, 0.0f, 0.0f};
    bool hasHorse = false;
};

TEST(CourseCamera, TheRidingCameraKeepsBehindTheHorseAndLooksAlongTheCourse) {
    TemporaryFolder folder("quill-course01-camera");
    Process process(CAMERA_PROBE_PATH, {"-nopcf", "-automatic", "course01", "-fdt=1"},
                    levelRunVariables(folder.string(), 460), folder.path(), "course01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_EQ(outcome.out.find("using makeCut()"), std::string::npos) << outcome.out;

    std::vector<Sample> samples;
    ePoint3 horse;
    bool seen = false;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        if (std::sscanf(line.c_str(), "horse: at (%f, %f, %f)", &horse.x, &horse.y, &horse.z) == 3) {
            seen = true;
            continue;
        }
        Sample s;
        if (std::sscanf(line.c_str(), "camera: frame %d eye (%f, %f, %f) forward (%f, %f, %f)", &s.frame,
                        &s.eye.x, &s.eye.y, &s.eye.z, &s.forward.x, &s.forward.y, &s.forward.z) == 7) {
            s.horse = horse;
            s.hasHorse = seen;
            seen = false;
            samples.push_back(s);
        }
    }
    ASSERT_GE(samples.size(), 30u) << outcome.out;
    int paired = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        SCOPED_TRACE(s.frame);
        EXPECT_NEAR(s.eye.x, 0.0f, 5.0f);
        EXPECT_NEAR(s.eye.z, 250.0f, 15.0f) << "the chase height";
        EXPECT_LT(s.forward.y, -0.9f) << "looking along the course";
        // The horse stands while its rider walks up and mounts, and canters off at frame 84.
        if (i > 0 && s.frame > 100) {
            EXPECT_LT(s.eye.y, samples[i - 1].eye.y) << "following the ride";
        }
        if (s.hasHorse) {
            // Reported within the last ten frames, at most 120 units further on.
            const float behind = s.eye.y - s.horse.y;
            EXPECT_GT(behind, 100.0f);
            EXPECT_LT(behind, 700.0f);
            ++paired;
        }
    }
    EXPECT_GE(paired, 4);
    EXPECT_LT(samples.back().eye.y, samples.front().eye.y - 4000.0f) << "the whole ride";
}

TEST(CourseCamera, TheArrowsRunAlongTheCourseUnderTheRiddenHorseAsReviewed) {
    TemporaryFolder folder("quill-course01-arrows");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 160);
    // Paced up to the picture, so that the loading screen has gone.
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=150", "QUILL_PROBE_PACED=151"});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "course01"}, variables, folder.path(),
                    "course01-arrows");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exitedCleanly(outcome));
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 1u) << outcome.out;
    EXPECT_TRUE(matchesReference("course01_arrows_frame150", readTarga(shots[0].string())));
}

} // namespace
