/*
 * Tests the comparison of text with golden files, the environment switch that rewrites them and
 * the listing of cases, on files in a MediaFolder. The fixture removes QUILL_UPDATE_GOLDEN after
 * each test, so that rewriting does not carry over into the next one.
 */
#include "testing/golden_file.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class GoldenFile : public ::testing::Test {
protected:
    ~GoldenFile() override { unsetenv("QUILL_UPDATE_GOLDEN"); }
    MediaFolder folder;
};

TEST_F(GoldenFile, AMismatchNamesTheFirstDifferentLine) {
    folder.put("case.expected", "one\ntwo\nthree\n");
    EXPECT_TRUE(matchesGolden(folder.pathOf("case.expected"), "one\ntwo\nthree\n"));
    ::testing::AssertionResult result = matchesGolden(folder.pathOf("case.expected"), "one\n2\nthree\n");
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message())
                  .find("case.expected differs from line 2:\n  golden: two\n  actual: 2\n"),
              std::string::npos)
        << result.message();
    // A text that ends a line early fails, and so does a missing golden, even against an empty
    // text.
    EXPECT_FALSE(matchesGolden(folder.pathOf("case.expected"), "one\ntwo\n"));
    EXPECT_FALSE(matchesGolden(folder.pathOf("absent.expected"), ""));
}

TEST_F(GoldenFile, TheSwitchRewritesTheGoldens) {
    folder.put("case.expected", "old\n");
    for (const char* value : {"1", "yes"}) {
        setenv("QUILL_UPDATE_GOLDEN", value, 1);
        EXPECT_TRUE(matchesGolden(folder.pathOf("case.expected"), std::string("new ") + value));
        // The first round creates this file, the second finds it there.
        EXPECT_TRUE(matchesGolden(folder.pathOf("made.expected"), "made"));
    }
    // With "0" the goldens are compared again. The last rewrite came from "yes", so "old\n" must
    // now fail.
    setenv("QUILL_UPDATE_GOLDEN", "0", 1);
    EXPECT_EQ(folder.contentOf("case.expected"), "new yes");
    EXPECT_TRUE(matchesGolden(folder.pathOf("made.expected"), "made"));
    EXPECT_FALSE(matchesGolden(folder.pathOf("case.expected"), "old\n"));
}

TEST_F(GoldenFile, CasesAreTheFilesWithTheSuffixInNameOrder) {
    // Put in the wrong order to show the sorting; "c.def.txt" has the suffix only in its middle.
    for (const char* name : {"b.def", "a.def", "a.expected", "c.def.txt"})
        folder.put(std::string("cases/") + name, "");
    std::vector<std::filesystem::path> cases = goldenCases(folder.pathOf("cases"), ".def");
    ASSERT_EQ(cases.size(), 2u);
    EXPECT_EQ(cases[0].filename(), "a.def");
    EXPECT_EQ(cases[1].filename(), "b.def");
}

} // namespace
