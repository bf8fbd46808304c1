// The developer scene switches against the scene they change, the eye-space light, the camera
// kept across a reload, and the overlays' text.
#include "engine/app/application.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "game/framework/dev/dev_overlay.h"
#include "game/framework/dev/dev_scene_options.h"
#include "io/image_file.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The minimum lies above the maximum, so the box holds no point and takes its extent from what is
// added. A flat mesh at z 0 gives min(1, 0) = 0 and max(-1, 0) = 0, a height of 0.
eBox3 emptyBox() {
    return eBox3(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(-1.0f, -1.0f, -1.0f));
}

// Keeps each key it is sent, in order, so a test can check both which keys were pressed and how
// often.
class KeyRecorder : public eApplication {
public:
    void onKey(int key) override { keys.push_back(key); }
    std::vector<int> keys;
};

using Flag = bool DevSceneOptions::*;

// Pointers to members let one loop read every listed switch. A flag missing from this table would
// go unnoticed by flagsSet when it is set by mistake.
const Flag ALL_FLAGS[] = {&DevSceneOptions::plane,          &DevSceneOptions::tri,
                          &DevSceneOptions::greyBackground, &DevSceneOptions::blackBackground,
                          &DevSceneOptions::dumpScene,      &DevSceneOptions::dumpKey,
                          &DevSceneOptions::eyeSpaceLight,  &DevSceneOptions::ambientBlack,
                          &DevSceneOptions::ambientGrey,    &DevSceneOptions::saveTextures};

// A result of 1 beside a flag already checked proves that no other flag in ALL_FLAGS was touched.
int flagsSet(const DevSceneOptions& options) {
    int count = 0;
    for (Flag flag : ALL_FLAGS)
        count += options.*flag ? 1 : 0;
    return count;
}

TEST(DevSceneOptionsParse, EachSwitchSetsOnlyItsFlagAndOthersAreLeftForTheArgumentRule) {
    const std::pair<const char*, Flag> taken[] = {
        {"-plane", &DevSceneOptions::plane},        {"-tri", &DevSceneOptions::tri},
        {"-bgg", &DevSceneOptions::greyBackground}, {"-bgb", &DevSceneOptions::blackBackground},
        {"-d", &DevSceneOptions::dumpScene},        {"-dn", &DevSceneOptions::dumpKey},
        {"-esl", &DevSceneOptions::eyeSpaceLight},  {"-ga0", &DevSceneOptions::ambientBlack},
        {"-ga1", &DevSceneOptions::ambientGrey},    {"-savetex", &DevSceneOptions::saveTextures},
    };
    for (const auto& [text, flag] : taken) {
        // A fresh object for each switch, or flags left from the round before would spoil the
        // count of 1.
        DevSceneOptions options;
        EXPECT_TRUE(options.parseDevSceneOption(eString(text))) << text;
        EXPECT_TRUE(options.*flag) << text;
        EXPECT_EQ(flagsSet(options), 1) << text;
    }
    DevSceneOptions options;
    // This switch is accepted but sets none of the listed flags, so the count at the end is still
    // 0.
    EXPECT_TRUE(options.parseDevSceneOption(eString("-fluffy")));
    // Near misses: matching is exact and case-sensitive, so a longer word, a value after '=' or a
    // missing dash is refused and changes nothing.
    for (const char* other : {"-Plane", "-planes", "-d=1", "-D", "plane", "-ga2", ""})
        EXPECT_FALSE(options.parseDevSceneOption(eString(other))) << other;
    EXPECT_EQ(flagsSet(options), 0);
}

// A level's scene: "global_env" with one child, an observer, odd starting colours.
class DevSceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        application = std::make_unique<KeyRecorder>();
        scene = application->scene;
        // Three different values, none of them the 0 or 0.5 that the switches set, so an untouched
        // colour can be told from a changed one and swapped channels show up.
        scene->clearColor[0] = 0.1f;
        scene->clearColor[1] = 0.2f;
        scene->clearColor[2] = 0.3f;
        scene->ambientColor = ePoint4(0.2f, 0.3f, 0.4f, 0.5f);
        // The name matters: with the node renamed, the lighting step adds no light, as
        // WithoutGlobalEnvNoLightIsAdded checks.
        environment = new eEnvironment(eString("global_env"), scene.get());
        // With one child already there, a node that a switch appends is found at index 1.
        new eGroup(eString("terrain"), environment.get());
        observer = new eObserver(eString("eye"));
        // Tests call SetUp again between rounds, so flags from the last round must go. The
        // application pointer is set after this, since the assignment would overwrite it.
        options = DevSceneOptions();
        options.application = application.get();
    }
    // Lets go of the nodes and the scene before the application. Tests also call this by hand,
    // each time followed by SetUp, so the framework's own call at the end finds a complete fixture
    // again.
    void TearDown() override {
        observer = nullptr;
        environment = nullptr;
        scene = nullptr;
        application = nullptr;
    }

    // What the level loader does: the compile step, then the lighting after loading.
    void load(const std::vector<const char*>& arguments, bool levelWantsLight = false) {
        // A failed assertion returns from load before the two apply steps, but it does not end the
        // test that called it.
        for (const char* argument : arguments)
            ASSERT_TRUE(options.parseDevSceneOption(eString(argument))) << argument;
        options.applyDevSceneOptions(scene.get());
        options.applyLighting(scene.get(), observer.get(), levelWantsLight);
    }

    ePoint3 background() const {
        return ePoint3(scene->clearColor[0], scene->clearColor[1], scene->clearColor[2]);
    }

    std::unique_ptr<KeyRecorder> application;
    eRef<eScene> scene;
    eRef<eEnvironment> environment;
    eRef<eObserver> observer;
    DevSceneOptions options;
};

// Compares channel by channel, so a failure shows which one differs; the text tells which round of
// a loop it came from.
void expectPoint(const ePoint4& actual, const ePoint4& expected, const std::string& what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

TEST_F(DevSceneFixture, ColourSwitchesApplyInTheirFixedOrderWhateverTheCommandLineOrder) {
    struct Case {
        std::vector<const char*> arguments;
        float background; // < 0: unchanged
        ePoint4 ambient;
    };
    // Must stay equal to the ambient colour that SetUp gives the scene.
    const ePoint4 untouched(0.2f, 0.3f, 0.4f, 0.5f);
    // The paired cases name the later switch as the loser: "-bgb" then "-bgg" still ends black
    // (0.0), and "-ga1" then "-ga0" still ends grey (0.5). Background and ambient are both checked
    // in each case, so a switch that spills over into the other colour fails.
    const Case cases[] = {
        {{}, -1.0f, untouched},
        {{"-bgg"}, 0.5f, untouched},
        {{"-bgb"}, 0.0f, untouched},
        {{"-bgb", "-bgg"}, 0.0f, untouched},
        {{"-ga0"}, -1.0f, ePoint4(0.0f, 0.0f, 0.0f, 1.0f)},
        {{"-ga1"}, -1.0f, ePoint4(0.5f, 0.5f, 0.5f, 1.0f)},
        {{"-ga1", "-ga0"}, -1.0f, ePoint4(0.5f, 0.5f, 0.5f, 1.0f)},
        {{"-fluffy"}, -1.0f, untouched},
    };
    for (const Case& c : cases) {
        // Each case needs the starting colours back. The framework has already run SetUp once, so
        // the round begins by taking that fixture down.
        TearDown();
        SetUp();
        load(c.arguments);
        std::string what = std::to_string(c.arguments.size()) + " switches, first " +
                           (c.arguments.empty() ? "none" : c.arguments[0]);
        // A negative value stands for the colours of SetUp; any other fills all three channels, so
        // 0.5 expects (0.5, 0.5, 0.5).
        ePoint3 expected = c.background < 0.0f ? ePoint3(0.1f, 0.2f, 0.3f)
                                               : ePoint3(c.background, c.background, c.background);
        expectPoint(ePoint4(background().x, background().y, background().z, 1.0f),
                    ePoint4(expected.x, expected.y, expected.z, 1.0f), what);
        expectPoint(scene->ambientColor, c.ambient, what);
        // Colour switches add no node, light or key press: the one child is the "terrain" group.
        EXPECT_EQ(environment->childCount(), 1) << what;
        EXPECT_EQ(environment->lightCount(), 0) << what;
        EXPECT_TRUE(application->keys.empty()) << what;
    }
}

TEST_F(DevSceneFixture, ThePlaneIsACheckerboardGroundInTheGlobalEnvironment) {
    load({"-plane"});
    ASSERT_EQ(environment->childCount(), 2);
    eNode* plane = environment->child(1);
    EXPECT_EQ(plane->getName(), "Plane01");
    // static_cast checks nothing itself, so the type is asserted first and a wrong node ends the
    // test here.
    ASSERT_TRUE(plane->isKindOf(&eTriMesh::typeInfo));
    eMaterial* material = static_cast<eTriMesh*>(plane)->getMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->materialState.get(), nullptr);
    eBitmap* board = material->layers[0]->bitmap.get();
    EXPECT_EQ(board->getWidth(), 32);
    EXPECT_EQ(board->getHeight(), 32);
    EXPECT_EQ(board->getFormat(), eBitmap::PAL8_RGBX8);
    // Cells of four texels: white, then black to the right and below, white diagonally.
    const std::uint8_t* pixels = board->getPixels();
    // One byte per texel and 32 texels to a row make the index y * 32 + x. So 5 * 32 + 5 = 165 is
    // texel (5, 5), one cell to the right and one down, where the first colour comes back.
    EXPECT_EQ(pixels[0], pixels[5 * 32 + 5]);
    // Texel 4 is the first of the next cell to the right, and 4 * 32 = 128 the first of the cell
    // below.
    EXPECT_NE(pixels[0], pixels[4]);
    EXPECT_NE(pixels[0], pixels[4 * 32]);
    // Texels (3, 0) and (0, 3) still lie in the first cell, at its far edges, so a cell narrower
    // than four on one axis would fail.
    EXPECT_EQ(pixels[3], pixels[3 * 32]);
    eBox3 box = emptyBox();
    static_cast<eTriMesh*>(plane)->computeLocalBox();
    static_cast<eTriMesh*>(plane)->addLocalBoxTo(box);
    EXPECT_FLOAT_EQ(box.maximum.x - box.minimum.x, 1024.0f);
    EXPECT_FLOAT_EQ(box.maximum.y - box.minimum.y, 1024.0f);
    EXPECT_FLOAT_EQ(box.maximum.z - box.minimum.z, 0.0f) << "flat on the ground";
}

TEST_F(DevSceneFixture, TheBoxHangsUnderItsOwnTransformWithATwoSidedBoard) {
    load({"-tri"});
    ASSERT_EQ(environment->childCount(), 2);
    eNode* holder = environment->child(1);
    ASSERT_TRUE(holder->isKindOf(&eTransform::typeInfo));
    EXPECT_EQ(holder->getName(), "Tri01Transform");
    const ePoint3& at = static_cast<eTransform*>(holder)->getLocalSRP().position;
    EXPECT_FLOAT_EQ(at.x, 0.0f);
    EXPECT_FLOAT_EQ(at.y, -40.0f);
    EXPECT_FLOAT_EQ(at.z, 0.0f);
    eNode* box = findNodeByNameAndType(holder, eString("Tri01"), &eTriMesh::typeInfo);
    ASSERT_NE(box, nullptr);
    eMaterial* material = static_cast<eTriMesh*>(box)->getMaterial();
    EXPECT_TRUE(material->flags & eMaterial::TWO_SIDED);
    EXPECT_EQ(material->layers[0]->bitmap->getFormat(), eBitmap::RGBX8);
    eBox3 extent = emptyBox();
    static_cast<eTriMesh*>(box)->computeLocalBox();
    static_cast<eTriMesh*>(box)->addLocalBoxTo(extent);
    // The box is not centred, with y reaching 1000 one way and 10 the other, so single bounds are
    // checked here and not widths as for the plane.
    EXPECT_FLOAT_EQ(extent.minimum.y, -1000.0f);
    EXPECT_FLOAT_EQ(extent.maximum.y, 10.0f);
    EXPECT_FLOAT_EQ(extent.maximum.z, 20000.0f);
}

TEST_F(DevSceneFixture, TheDumpSwitchesDumpTheSceneAndPressTheDumpKeyOnce) {
    // "-d" is given before "-plane", so finding the plane in the text shows that the command line
    // order does not decide when the dump runs.
    std::string dumped = stderrOf([&] { load({"-d", "-plane"}); });
    // The dump comes after the plane was added.
    EXPECT_NE(dumped.find("global_env"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("Plane01"), std::string::npos) << dumped;
    EXPECT_TRUE(application->keys.empty());
    TearDown();
    SetUp();
    load({"-dn"});
    // Comparing the whole vector checks the count as well as the code: a second press would give
    // {85, 85}.
    EXPECT_EQ(application->keys, std::vector<int>{85});
}

TEST_F(DevSceneFixture, TheEyeSpaceLightFollowsTheCameraWhenTheSwitchOrTheLevelAsks) {
    // The switch and the level's wish are tried one at a time, and either alone must give the same
    // light.
    for (bool bySwitch : {true, false}) {
        TearDown();
        SetUp();
        if (bySwitch)
            load({"-esl"});
        else
            load({}, true);
        ASSERT_EQ(environment->lightCount(), 1) << bySwitch;
        auto* light = static_cast<eDirectionalLight*>(environment->light(0));
        EXPECT_EQ(light->getName(), "eyespace light");
        // The environment lists the light while the observer is its parent in the tree, so both
        // links have to be made.
        EXPECT_EQ(light->getParent(), observer.get()) << "moves with the camera";
        EXPECT_TRUE(light->hasFlags(eDirectionalLight::CAMERA_SPACE));
        EXPECT_FLOAT_EQ(light->direction.y, 0.2f);
        EXPECT_FLOAT_EQ(light->direction.z, 1.0f);
        expectPoint(light->diffuse, ePoint4(0.5f, 0.5f, 0.5f, 1.0f), "diffuse");
        expectPoint(light->ambient, ePoint4(0.0f, 0.0f, 0.0f, 1.0f), "second colour");
        expectPoint(environment->emissiveColor, ePoint4(0.5f, 0.5f, 0.5f, 1.0f), "environment");
    }
}

TEST_F(DevSceneFixture, WithoutGlobalEnvNoLightIsAdded) {
    // An environment still exists, so it is the name alone that keeps the light away, even with
    // the switch and the level both asking.
    environment->setName(eString("other_env"));
    load({"-esl"}, true);
    EXPECT_EQ(environment->lightCount(), 0);
    // The light would hang under the observer, so one attached there without being listed in the
    // environment is caught too.
    EXPECT_EQ(observer->childCount(), 0);
}

TEST(CameraKeepTest, AReloadKeepsTheCameraOnlyWhileStarWasPressed) {
    struct Case {
        int starsAtSave;
        int starsAtRestore;
        bool kept;
        int starsAfter;
    };
    // In {0, 3} the star is pressed only after the save: the level's camera stays and the count
    // goes back to the 0 it had at the save. With 1 or 2 stars at the save, the camera and the
    // count both survive.
    const Case cases[] = {{0, 0, false, 0}, {0, 3, false, 0}, {1, 1, true, 1}, {2, 2, true, 2}};
    for (const Case& c : cases) {
        setDebugKeyCount('*', c.starsAtSave);
        eRef<eObserver> observer(new eObserver(eString("eye")));
        observer->setPosition(ePoint3(1.0f, 2.0f, 3.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
        CameraKeep keep;
        keep.saveCamera(observer.get());
        // The reload puts the camera where the level says.
        observer->setPosition(ePoint3(50.0f, 60.0f, 70.0f));
        observer->setViewDir(ePoint3(1.0f, 0.0f, 0.0f));
        setDebugKeyCount('*', c.starsAtRestore);
        keep.restoreCamera(observer.get());
        EXPECT_FLOAT_EQ(observer->getPosition().x, c.kept ? 1.0f : 50.0f) << c.starsAtSave;
        EXPECT_FLOAT_EQ(observer->getForward().y, c.kept ? 1.0f : 0.0f) << c.starsAtSave;
        // The stored count is used up by the restore, whether or not the camera was kept.
        EXPECT_EQ(keep.starCount, 0) << c.starsAtSave;
        EXPECT_EQ(getDebugKeyCount('*'), c.starsAfter) << c.starsAtSave;
    }
    // The key count outlives this test, so it is cleared for those that run later.
    setDebugKeyCount('*', 0);
}

TEST(FontChart, GlyphsFlowInRowsUpToTheTerminatorAndTheCodesArePrintedOnce) {
    eArray<eGlyphInfo> glyphs;
    // Wide enough that the third glyph passes x 580: 40 + 2 * 1000 * 0.28 = 600.
    glyphs.push(eGlyphInfo{'A', 1000.0f, 100.0f, 1.0f, 1.0f});
    // The fourth number scales the width: 500 * 2 takes as much room as the 1000 * 1 of A, 280
    // each after the factor 0.28.
    glyphs.push(eGlyphInfo{'B', 500.0f, 100.0f, 2.0f, 1.0f});
    glyphs.push(eGlyphInfo{'C', 10.0f, 100.0f, 1.0f, 0.5f});
    glyphs.push(eGlyphInfo{0, 10.0f, 10.0f, 1.0f, 1.0f});
    // Lies behind the terminator and must not be drawn: the four texts expected below are A, B, C
    // and the font's name.
    glyphs.push(eGlyphInfo{'D', 10.0f, 10.0f, 1.0f, 1.0f});
    FontChartOverlay chart;
    std::vector<eOverlayText> drawn;
    auto sink = [&](const eOverlayText& text) { drawn.push_back(text); };
    chart.printCodes = true;

    // printCodes is already on, yet this call with the chart off must not use up the single
    // printing that is captured below.
    chart.drawFontChart(glyphs, eString("debug"), sink);
    EXPECT_TRUE(drawn.empty()) << "the chart is off until \"-debugfont\"";

    chart.chart = true;
    std::string printed = stdoutOf([&] { chart.drawFontChart(glyphs, eString("debug"), sink); });
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].text, "A");
    EXPECT_FLOAT_EQ(drawn[0].x, 40.0f);
    EXPECT_FLOAT_EQ(drawn[0].y, 40.0f);
    EXPECT_FLOAT_EQ(drawn[0].scale, 0.5f);
    // A starts at 40 and takes 1000 * 0.28 = 280, which puts B at 320.
    EXPECT_FLOAT_EQ(drawn[1].x, 320.0f);
    EXPECT_EQ(drawn[2].text, "C");
    EXPECT_FLOAT_EQ(drawn[2].x, 40.0f) << "a new row after B";
    // The row moves down by the glyph height, 100 * 0.28 = 28, from 40 to 68.
    EXPECT_FLOAT_EQ(drawn[2].y, 68.0f);
    EXPECT_EQ(drawn[3].text, "debug");
    EXPECT_FLOAT_EQ(drawn[3].x, 40.0f);
    EXPECT_FLOAT_EQ(drawn[3].y, 350.0f);
    const std::string rule(75, '=');
    // The printout breaks its line where the chart starts a new row, so C's code stands alone on
    // the second line.
    EXPECT_EQ(printed, rule + "\n0x41 0x42 \n0x43 \n" + rule + "\n");

    drawn.clear();
    printed = stdoutOf([&] { chart.drawFontChart(glyphs, eString("debug"), sink); });
    EXPECT_EQ(drawn.size(), 4u);
    EXPECT_EQ(printed, "");
}

TEST(FontChart, TheDebugFontTableEndsWithItsTerminator) {
    const eArray<eGlyphInfo>& glyphs = debugFontGlyphs();
    // Codes 32 to 126 make 95 glyphs, each expected at index code - 32 (126 at 94), and the
    // terminator is the 96th entry.
    ASSERT_EQ(glyphs.count(), 96);
    EXPECT_EQ(glyphs[0].code, 32u);
    EXPECT_EQ(glyphs[94].code, 126u);
    EXPECT_EQ(glyphs[95].code, 0u);
}

TEST(DevPrintouts, TheFpsLineGivesEachTimeAsAShareOfTheFrameBudget) {
    eFrameTimes times;
    // At 60 frames per second a share is seconds * 60 * 100: 0.002 gives 12%, 0.004 gives 24% and
    // 0.005 gives 30%. The load is the sum of these three, 66%; animation, k and c are not added
    // on top, which would make it 76.5%.
    times.gpuWait = 0.002f;
    times.update = 0.004f;
    times.draw = 0.005f;
    times.animation = 0.001f;
    times.k = 0.0005f;
    times.c = 0.00025f;
    EXPECT_EQ(
        std::string(formatFpsInfo("levels/test01", 57.4f, 60.0f, times).c_str()),
        "FPSINFO:                  levels/test01: load:  66% | gpu_bound:  12% | average-fps:  57 (desired "
        "60.0) | d: 30% | u(w a+k+c): 24%, a(w k):  6%, k:3.0%, c:1.5%\n");
}

TEST(DevPrintouts, TheInstanceTableCountsLiveObjects) {
    // The table is taken before and after, so the test need not know how many groups are alive
    // already.
    std::string before = stdoutOf([] { printInstanceCounts(); });
    eRef<eGroup> group(new eGroup(eString("counted")));
    std::string after = stdoutOf([] { printInstanceCounts(); });
    // Names are right-aligned in 20 columns, so "eGroup" is looked for behind 14 spaces, which
    // keeps longer names with the same ending from matching. A name must not exceed 20 characters,
    // or the unsigned subtraction wraps. A missing row gives an empty string.
    auto rowOf = [](const std::string& table, const std::string& name) {
        std::size_t at = table.find(std::string(20 - name.size(), ' ') + name + ": ");
        return at == std::string::npos ? std::string() : table.substr(at, table.find('\n', at) - at);
    };
    // Counts line ends over the whole printout, so a row added to the table changes this number.
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 22);
    std::string groups = rowOf(after, "eGroup");
    ASSERT_FALSE(groups.empty()) << after;
    EXPECT_NE(groups, rowOf(before, "eGroup"));
    // The size is right-aligned in ten columns and taken from the type itself, so the check
    // follows any change to eGroup.
    EXPECT_NE(groups.find(", sizeof=" + std::string(10 - std::to_string(sizeof(eGroup)).size(), ' ') +
                          std::to_string(sizeof(eGroup))),
              std::string::npos)
        << groups;
}

TEST(DevOverlayText, TheHeroPositionIsTruncatedAndNothingShowsWithoutAHero) {
    eDevOverlay overlay;
    std::vector<eOverlayText> drawn;
    auto sink = [&](const eOverlayText& text) { drawn.push_back(text); };
    overlay.drawHeroPosition(nullptr, eString("levels/test01"), sink);
    EXPECT_TRUE(drawn.empty());
    eRef<Actor> hero(new Actor());
    eSRP srp = eSRP::identity();
    // Truncation goes toward zero: 12.9 shows as 12 and -3.7 as -3, where rounding would give 13
    // and -4.
    srp.position = ePoint3(12.9f, -3.7f, 7.0f);
    hero->setWorldSRP(srp);
    overlay.drawHeroPosition(hero.get(), eString("levels/test01"), sink);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "Hero at 12, -3, 7   levels/test01");
    EXPECT_FLOAT_EQ(drawn[0].x, 80.0f);
    EXPECT_FLOAT_EQ(drawn[0].y, 5.0f);
    EXPECT_FLOAT_EQ(drawn[0].scale, 0.6f);
    EXPECT_FLOAT_EQ(drawn[0].screenHeight, 480.0f);
}

} // namespace
