/*
 * Checks the reader of the geoproxy degradation list, a text file whose lines hold a distance and
 * a wildcard pattern, with comments, blank lines and a -VERBOSE switch in between. A test writes
 * the file, loads it and looks at the global list, the printed summary or the fatal message. The
 * list and the verbose flag outlive a load, so the fixture clears both after a test.
 */
#include "data/geoproxy_degradation.h"

#include "engine/scene/nodes/proxy.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GeoproxyDegradationTest : public MediaFolderTest {
protected:
    void TearDown() override {
        clearGeoproxyDegradationList();
        setDegradationVerbose(false);
        MediaFolderTest::TearDown();
    }
};

TEST_F(GeoproxyDegradationTest, ReadsDistancesAndPatternsInFileOrder) {
    put("objects/geoproxy_degradation.TXT", "; distances of the far rocks\n"
                                            "1500 *Rock*   // big ones\n"
                                            "\n"
                                            "-VERBOSE\n"
                                            "700.5 bush_?x\n");
    testing::internal::CaptureStdout();
    loadGeoproxyDegradationList();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(geoproxyDegradationList().size(), 2u);
    // Patterns are stored in lower case, so *Rock* comes back as *rock*.
    EXPECT_EQ(geoproxyDegradationList()[0].pattern, "*rock*");
    EXPECT_EQ(geoproxyDegradationList()[0].distance, 1500.0f);
    EXPECT_EQ(geoproxyDegradationList()[1].pattern, "bush_?x");
    EXPECT_TRUE(degradationVerbose());
    EXPECT_NE(out.find("// degradatioon list:\n  1500 - '*rock*'\n   700 - 'bush_?x'\n"), std::string::npos);
}

// A missing field, or a distance that is no finite number.
TEST_F(GeoproxyDegradationTest, ABadLineIsFatalWithFileAndLine) {
    // 1e40 is well formed but beyond a float's largest value, about 3.4e38, so it is refused like
    // an infinity.
    for (const char* second : {"200", "nan a*", "-inf a*", "1e40 a*"}) {
        put("objects/geoproxy_degradation.TXT", std::string("100 a*\n") + second + "\n");
        std::string message = fatalMessage([] { loadGeoproxyDegradationList(); });
        EXPECT_NE(
            message.find("geoproxy_degradation.TXT(2): parse error. 'dist target_name_wildcard' expected."),
            std::string::npos)
            << second << ": " << message;
        // The good first line may already be in the list when the second one fails.
        clearGeoproxyDegradationList();
    }
}

} // namespace
