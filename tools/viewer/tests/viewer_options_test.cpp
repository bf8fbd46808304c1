// The viewer's command line: what each form gives, and each malformed one refused with its reason.
#include "tools/viewer/viewer_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how viewer command lines turn into options, and the exact message given for each one
// refused. Both tests go through this helper, which returns the parser's optional result and
// leaves the reason in error. One test covers accepted lines and their defaults, the other walks a
// table of refused ones.
std::optional<ViewerOptions> parse(std::vector<const char*> arguments, std::string& error) {
    // The parser expects the program name first, as in argv. The vector is a copy, so the caller's
    // list stays unchanged.
    arguments.insert(arguments.begin(), "viewer");
    return parseViewerOptions(int(arguments.size()), arguments.data(), error);
}

TEST(ViewerOptions, ReadsTheLevelTheViewAndPassesUnknownSwitchesOn) {
    std::string error;
    // Switches to be passed on stand both before the level and at the end, to show that they don't
    // disturb finding it and that they keep their order. The eye's negative part must not be taken
    // for a switch.
    auto options = parse({"-w=160", "level.ar", "-eye", "1,-2.5,3", "-target", "0,0,0", "-frames", "7",
                          "-out", "a.tga", "-window", "-h=120"},
                         error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->level, "level.ar");
    EXPECT_TRUE(options->eyeGiven);
    EXPECT_FLOAT_EQ(options->eye.y, -2.5f);
    EXPECT_EQ(options->frames, 7);
    EXPECT_EQ(options->output, "a.tga");
    EXPECT_TRUE(options->window);
    EXPECT_EQ(options->passOn, (std::vector<std::string>{"-w=160", "-h=120"}));

    auto defaults = parse({"level.ar", "-observer", "front"}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->observer, "front");
    EXPECT_FALSE(defaults->eyeGiven);
    EXPECT_EQ(defaults->frames, 5);
    EXPECT_EQ(defaults->output, "viewer.tga");
    EXPECT_FALSE(defaults->window);
    EXPECT_TRUE(defaults->actions.empty());

    // Repeated -run switches add up in the order given, and an action keeps its "=pane" part in
    // the same string.
    auto actions = parse({"level.ar", "-run", "runImageCombiner", "-run", "dumpContentToLog=pane"}, error);
    ASSERT_TRUE(actions) << error;
    EXPECT_EQ(actions->actions, (std::vector<std::string>{"runImageCombiner", "dumpContentToLog=pane"}));
}

TEST(ViewerOptions, MalformedCommandLinesAreRefusedWithTheirReason) {
    struct Case {
        std::vector<const char*> arguments;
        const char* reason;
    };
    // The values sit close to the accepted forms: 0 is just below the lowest count, "3x" starts as
    // a number, and two or four coordinates miss three by one. "nan" would pass as a float but is
    // refused as a coordinate.
    const Case cases[] = {
        {{}, "no level archive"},
        {{"-frames", "3"}, "no level archive"},
        {{"a.ar", "b.ar"}, "a second level 'b.ar'"},
        {{"a.ar", "-frames"}, "-frames needs a value"},
        {{"a.ar", "-frames", "0"}, "-frames: '0' is not a count from 1"},
        {{"a.ar", "-frames", "3x"}, "-frames: '3x' is not a count from 1"},
        {{"a.ar", "-eye", "1,2", "-target", "0,0,0"}, "-eye: '1,2' is not x,y,z"},
        {{"a.ar", "-eye", "1,2,3,4", "-target", "0,0,0"}, "-eye: '1,2,3,4' is not x,y,z"},
        {{"a.ar", "-eye", "1,2,3", "-target", "nan,0,0"}, "-target: 'nan,0,0' is not x,y,z"},
        {{"a.ar", "-eye", "1,2,3"}, "-eye and -target go together"},
        {{"a.ar", "-eye", "1,2,3", "-target", "1,2,3"}, "-eye and -target are the same point"},
        {{"a.ar", "-observer", "o", "-eye", "1,2,3", "-target", "0,0,0"},
         "-observer or -eye/-target, not both"},
        {{"a.ar", "-out", ""}, "-out: no file name"},
        {{"a.ar", "-run"}, "-run needs a value"},
        {{"a.ar", "-run", "totalTextures"}, "-run: 'totalTextures' is not an action"},
        {{"a.ar", "-run", "dumpContentToLog="}, "-run: 'dumpContentToLog=' is not an action"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by the one before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(parse(c.arguments, error)) << c.reason;
        // The whole text has to match, so rewording a message in the parser means changing this
        // table too.
        EXPECT_EQ(error, c.reason);
    }
}

} // namespace
