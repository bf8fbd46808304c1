/*
 * Builds small scene trees in memory, writes them through eSceneDumper into a string stream, and
 * compares the text with expected lines or a golden file. Most tests first pass their nodes
 * through settle, which puts flags and bound into a known state, so that a node's line shows only
 * what the test is about. Trees without a scene at the root go through treeOf, while scene roots
 * are dumped directly to get the header, counts and build history too. Nodes are created with a
 * raw new and belong to their parent, so each test holds its root in an eRef.
 */
#include "engine/build/scene_dumper.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/touch_sensor.h"
#include "engine/scene/nodes/zone.h"
#include "platform/debug_keys.h"
#include "testing/golden_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Draw pass bits as the dump reports them: PASS1 alone adds nothing to a node's line, PASS2 alone
// gives D2, and PASS1 with PASS3 gives D1H.
constexpr std::uint32_t PASS1 = 0x10000000;
constexpr std::uint32_t PASS2 = 0x20000000;
constexpr std::uint32_t PASS3 = 0x40000000;

class SceneDumperTest : public ::testing::Test {
protected:
    // The key count and the current scene live outside the fixture. Resetting them in the
    // destructor covers a test that stops early at a failed ASSERT, so the next test does not
    // inherit them.
    ~SceneDumperTest() override {
        clearDebugKeyCount('v');
        eScene::setCurrent(nullptr);
    }

    // The tree part of a dump of a root that is not a scene.
    static std::string treeOf(eNode* root, bool passDisabled = false) {
        // Each call has its own stream and dumper, so two dumps of one tree, as in the brace test,
        // cannot influence each other.
        std::ostringstream os;
        eSceneDumper dumper(os);
        dumper.passDisabled = passDisabled;
        dumper.dump(root);
        return os.str();
    }

    // Enabled, visible, drawn always in the passes given, not updated, with a unit bound.
    static void settle(eNode* node, std::uint32_t passes = PASS1) {
        // Clearing comes first, because passes is a subset of the bits cleared here; in the other
        // order the wanted passes would be wiped again.
        node->setFlags(PASS1 | PASS2 | PASS3 | 0x400, false);
        node->setFlags(passes | 0x800000 | eNode::ENABLED | eNode::VISIBLE, true);
        node->setBoundSphere(ePoint3(0, 0, 0), 1.0f);
    }
    // With a parent the node is held by the tree. With a null parent nobody holds it yet, so the
    // caller must put the result into an eRef, as the draw pass test does.
    static eNode* plain(const char* name, eGroup* parent, std::uint32_t passes = PASS1) {
        eNode* node = new eNode(eString(name), parent);
        settle(node, passes);
        return node;
    }
};

TEST_F(SceneDumperTest, AnEmptySceneWritesTheHeaderCountsOneNodeAndOneKind) {
    eRef<eScene> scene = new eScene();
    std::ostringstream os;
    eSceneDumper dumper(os);
    // The created line is left out here so that the whole text can be matched against the golden
    // file.
    dumper.writeCreated = false;
    dumper.dump(scene);
    std::string text = os.str();
    EXPECT_NE(text.find("  total:    1 accepted,    0 rejected,    1 total."), std::string::npos) << text;
    EXPECT_TRUE(matchesGolden("golden/empty_scene.esd", text));

    // dumpSceneText is called without options and does write the created line. The leading newline
    // in the search makes sure that it starts a line of its own.
    std::ostringstream stamped;
    dumpSceneText(scene, stamped);
    EXPECT_NE(stamped.str().find("\ncreated: "), std::string::npos);
}

TEST_F(SceneDumperTest, GroupsWriteBracesOnlyAroundSeveralChildrenAndDisabledOnesAsEmpty) {
    eRef<eGroup> root = new eGroup(eString("root"));
    eGroup* single = new eGroup(eString("single"), root);
    plain("only", single);
    eGroup* off = new eGroup(eString("off"), root);
    plain("hidden", off);
    for (eNode* group :
         {static_cast<eNode*>(root.get()), static_cast<eNode*>(single), static_cast<eNode*>(off)})
        settle(group);
    // This has to follow the settle loop, which switches ENABLED and VISIBLE on for all three
    // groups.
    off->setFlags(eNode::ENABLED, false);
    off->setVisible(false);

    // The root has two children and gets a count and braces. The group with one child gets
    // neither, and the child is just indented one step further. The disabled group's child is
    // replaced by an empty pair of braces.
    std::string expected = "eGroup \"root\", 2 children\n"
                           "{\n"
                           "    eGroup \"single\"\n"
                           "        eNode \"only\"\n"
                           "    eGroup \"off\", disabled, invisible\n"
                           "    { }\n"
                           "}\n";
    EXPECT_EQ(treeOf(root), expected);
    // With passDisabled set the walk enters the disabled group as well. Its heading still says
    // disabled, and its single child follows without braces, like that of any group with one
    // child.
    std::string passed = treeOf(root, true);
    EXPECT_NE(passed.find("    eGroup \"off\", disabled, invisible\n        eNode \"hidden\"\n"),
              std::string::npos)
        << passed;
}

TEST_F(SceneDumperTest, DrawPassesAndDrawAlwaysShowWhenNotPlainPassOne) {
    struct Case {
        std::uint32_t passes;
        bool always;
        const char* line;
    };
    // The always flag is printed only where it departs from what the passes suggest. Without a
    // pass, not always is normal, so {0, false} gives D0 and {0, true} adds DA. With a pass,
    // always is normal, so {PASS2, false} adds !DA and {PASS1, true} prints nothing.
    const Case cases[] = {
        {PASS1, true, "eNode \"n\"\n"},           {PASS1 | PASS3, true, "eNode \"n\", D1H\n"},
        {0, false, "eNode \"n\", D0\n"},          {0, true, "eNode \"n\", D0, DA\n"},
        {PASS2, false, "eNode \"n\", D2, !DA\n"},
    };
    for (const Case& c : cases) {
        eRef<eNode> node = plain("n", nullptr, c.passes);
        // plain has already set this bit through settle, so the call matters for the rows where
        // always is false.
        node->setFlags(0x800000, c.always);
        EXPECT_EQ(treeOf(node), c.line) << c.line;
    }
}

// A forest names its tree count (singular for one), its push height and its collision cylinder
// by the path below the forest; before the collision is built there is no cylinder.
TEST_F(SceneDumperTest, ForestsShowTheirTreesHeightAndCylinder) {
    eRef<eScene> scene = new eScene();
    struct Case {
        int trees;
        bool collision;
    };
    // The first case expects ", 1 tree, height = 0, cylNode = <null>". The second expects ", 3
    // trees, height = 1, cylNode = " followed by the cylinder's path.
    for (const Case& c : {Case{1, false}, Case{3, true}}) {
        eRef<eForest> forest = new eForest();
        forest->setName(eString("grove"));
        forest->setTreeCount(c.trees);
        if (c.collision)
            forest->setupCollision(true);
        // The last part of the path is read from the node itself, so the test fixes the path's
        // form without fixing the cylinder's name.
        std::string cylinder = "<null>";
        if (eCylNode* node = forest->collisionNode())
            cylinder = std::string("#forest collision xform/") + node->getName().c_str();
        std::string text = treeOf(forest);
        std::string part = std::string(c.trees == 1 ? ", 1 tree" : ", 3 trees") +
                           (c.collision ? ", height = 1" : ", height = 0") + ", cylNode = " + cylinder;
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        // Guards the case itself: the cylinder exists exactly when setupCollision was called, so
        // the null text was not expected by accident.
        EXPECT_EQ(c.collision, forest->collisionNode() != nullptr);
    }
}

TEST_F(SceneDumperTest, EnvironmentsWithoutLightsOrFogAreFluffyOnlyWithoutOneAbove) {
    eRef<eGroup> root = new eGroup(eString("root"));
    // Neither environment gets lights or fog, so they differ only in that inner has an environment
    // above it.
    eEnvironment* outer = new eEnvironment(eString("outer"), root);
    eEnvironment* inner = new eEnvironment(eString("inner"), outer);
    for (eNode* node :
         {static_cast<eNode*>(root.get()), static_cast<eNode*>(outer), static_cast<eNode*>(inner)})
        settle(node);
    std::string text = treeOf(root);
    EXPECT_NE(text.find("eEnvironment \"outer\", fluffy\n"), std::string::npos) << text;
    // The newline right after the name is what proves that no ", fluffy" follows.
    EXPECT_NE(text.find("eEnvironment \"inner\"\n"), std::string::npos) << text;
}

TEST_F(SceneDumperTest, TheBuildHistoryIsIndentedOneLinePerRecord) {
    struct Case {
        const char* notes;
        const char* block;
    };
    // The first case has CRLF line ends and a blank line between its records: the blank line is
    // dropped and two indented lines remain. Empty notes still give a block with one empty line,
    // and a last record without a line end is written like the others.
    const Case cases[] = {
        {"first record\r\n\r\nsecond record\r\n", "/*\n    first record\n    second record\n*/\n"},
        {"", "/*\n\n*/\n"},
        {"unended", "/*\n    unended\n*/\n"},
    };
    for (const Case& c : cases) {
        // Notes are appended to what a scene already holds, so each case needs a fresh scene.
        eRef<eScene> scene = new eScene();
        scene->appendBuildNotes(eString(c.notes));
        std::ostringstream os;
        eSceneDumper dumper(os);
        dumper.writeCreated = false;
        dumper.dump(scene);
        EXPECT_NE(os.str().find(c.block), std::string::npos) << os.str();
    }
}

TEST_F(SceneDumperTest, LightsShowTheirColoursTargetsAndTheEnvironmentsUsingThem) {
    eRef<eGroup> root = new eGroup(eString("root"));
    eEnvironment* env = new eEnvironment(eString("env"), root);
    eGroup* room = new eGroup(eString("room"), env);
    eTransform* lamp = new eTransform(eString("lamp"), env);
    // The sun lies one group deeper than the lamp it aims at, so its target is written with a step
    // upwards, "../lamp". The environment lists the same light by the path below itself,
    // "room/sun".
    eDirectionalLight* sun = new eDirectionalLight(eString("sun"), room);
    sun->ambient = ePoint4(0, 0, 0, 0);
    sun->diffuse = ePoint4(1, 0.5f, 0.5f, 1);
    sun->specular = ePoint4(0, 0, 0, 0);
    sun->setTarget(lamp);
    // The moon has no target, so its line shows the direction in place of one. Its ambient and
    // diffuse differ and are both non-zero, so both are printed, while the zero specular is left
    // out.
    eDirectionalLight* moon = new eDirectionalLight(eString("moon"), env);
    moon->ambient = ePoint4(0.5f, 0.5f, 0.5f, 1);
    moon->diffuse = ePoint4(0.25f, 0.5f, 0.5f, 1);
    moon->specular = ePoint4(0, 0, 0, 0);
    moon->direction = ePoint3(0, 0, -1);
    // The order matters: the sun is added first and is therefore expected under [1] in the
    // environment's list. The list also refers to lights that already have a parent, and the dump
    // shows rc = 2 for both.
    env->addLight(sun);
    env->addLight(moon);
    for (eNode* node : {static_cast<eNode*>(root.get()), static_cast<eNode*>(env), static_cast<eNode*>(room),
                        static_cast<eNode*>(lamp), static_cast<eNode*>(sun), static_cast<eNode*>(moon)})
        settle(node);
    std::string text = treeOf(root);
    // One colour: its name alone; unequal colours each on their own.
    EXPECT_NE(text.find("            [1]eDirectionalLight  \"room/sun\", dfs = (1, 0.5, 0.5)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("eDirectionalLight \"sun\", rc = 2, target: \"../lamp\", dfs = (1, 0.5, 0.5)\n"
                        "                    [1]  ../env\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("eDirectionalLight \"moon\", rc = 2, dir: (0, 0, -1), amb = (0.5, 0.5, 0.5), dfs = "
                        "(0.25, 0.5, 0.5)\n"),
              std::string::npos)
        << text;
}

TEST_F(SceneDumperTest, ZonesAndTouchSensorsListTheirActionsWithTheirTargets) {
    eRef<eGroup> root = new eGroup(eString("root"));
    eNode* door = plain("door", root);
    eTouchSensor* sensor = new eTouchSensor();
    sensor->setName(eString("plate"));
    root->attachChild(sensor);
    // The three actions cover the three ways a target is written. A node gives its path from the
    // root, a null target gives null-ref, and a target name gives "meta $hero" although the node
    // pointer is null. The delay appears only for the action where it is not zero.
    sensor->actions(0).add(eAction(door, eString("open"), nullptr, 0.0f, false));
    sensor->actions(0).add(eAction(nullptr, eString("cheer"), nullptr, 1.5f, false));
    eAction hero(nullptr, eString("stop"), nullptr, 0.0f, false);
    hero.setTargetName(eString("$hero"));
    sensor->actions(3).add(hero);
    // The zone gets no name, box or actor class here, so the lines expected for it show the
    // defaults.
    eZone* zone = new eBoxZone();
    root->attachChild(zone);
    for (eNode* node :
         {static_cast<eNode*>(root.get()), static_cast<eNode*>(sensor), static_cast<eNode*>(zone)})
        settle(node);
    std::string text = treeOf(root);
    // List 0 appears under [touch] and list 3 under [merek_stepped_out]. Numbering starts again at
    // (1) in each list, and the search text is unbroken, so no heading of an empty list may stand
    // between the two.
    EXPECT_NE(text.find("    eTouchSensor \"plate\"\n"
                        "            [touch]\n"
                        "                    (1):                 open to            root/door\n"
                        "                    (2):                cheer to             null-ref delay(1.5)\n"
                        "            [merek_stepped_out]\n"
                        "                    (1):                 stop to           meta $hero\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    eBoxZone \"Zone\", alBox-detached\n"), std::string::npos) << text;
    EXPECT_NE(text.find("            actor class: 'Hero'\n"), std::string::npos) << text;
}

} // namespace
