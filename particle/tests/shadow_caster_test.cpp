// Shadow casters: which mesh casts (by quality, by name, the disc), what is reported when none is
// found, where the light is put, which shadows are near and in view, and the manager's "-nosv".
#include "data/global_settings.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/geometry/volume_data.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/boxes.h"
#include "lang/exception.h"
#include "lang/msg.h"
#include "particle/shadow_caster.h"
#include "particle/shadows.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/boxes.h"
#include "testing/fatal_capture.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Checks how a shadow caster picks its mesh and how the shadow manager orders the scene around the
// shadow pass. A test attaches meshes to an actor, names the wanted one and calls begin, which
// builds the volume and lists the caster with the manager; end takes it off again. The geometry
// tests call the free helpers with plain numbers. The preparation tests build a scene with a
// "global_env" group and compare its children before and after prepareScene. Quality and the
// shadow switch are global, so the fixture resets them.
class ShadowCasterTest : public ::testing::Test, private QuietFatalReports {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void TearDown() override {
        // Runs after tests that have already ended the caster themselves, so end has to accept
        // being called twice.
        caster->end(actor.get(), nullptr);
        theGlobalSettings.setQuality(100.0f);
        noShadowVolumes = false;
    }

    // A closed tetrahedron under the actor.
    eTriMesh* addMesh(const char* name) {
        eRef<eTriMesh> mesh(new eTriMesh());
        mesh->setName(name);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = 4;
        set->points[0] = pointArray({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}});
        // Four faces wound outwards, with each edge shared by exactly two of them. That makes the
        // mesh closed.
        set->indices = ushortArray({0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2});
        mesh->setGeoSet(set.get());
        actor->attachChild(mesh.get());
        // The actor holds the mesh once it is attached, so the pointer outlives the local
        // reference but not the actor.
        return mesh.get();
    }

    eRef<Actor> actor{new Actor};
    eRef<eShadowCaster> caster{new eShadowCaster};
};

TEST_F(ShadowCasterTest, QualityChoosesBetweenTheLowAndTheHighMesh) {
    struct Case {
        float quality;
        const char* expected;
    };
    // The switch lies at 50: 49 takes the low mesh, 50 already the high one. The names also show
    // that the leading "+" is optional, since one mesh has it and the other does not.
    for (const Case& c : {Case{49.0f, "+shadow_low"}, Case{50.0f, "shadow_high"}}) {
        // A fresh actor, so that the switched-off meshes of the previous case are not found again.
        actor = new Actor;
        eTriMesh* low = addMesh("+shadow_low");
        eTriMesh* high = addMesh("shadow_high");
        theGlobalSettings.setQuality(c.quality);
        // A base name without "_low" or "_high"; the caster adds the ending that fits the quality.
        caster->mesh = "shadow";
        caster->begin(actor.get(), nullptr);
        ASSERT_TRUE(caster->volume) << c.quality;
        EXPECT_STREQ(caster->volume->meshNode->getName().c_str(), c.expected);
        EXPECT_FALSE(low->isEnabled()) << "both shadow meshes are switched off";
        EXPECT_FALSE(high->isEnabled());
        ASSERT_TRUE(eShadowManager::instance());
        EXPECT_EQ(eShadowManager::instance()->casters.size(), 1u);
        caster->end(actor.get(), nullptr);
        // The manager may disappear with its last caster or stay with an empty list; both are
        // accepted.
        EXPECT_TRUE(!eShadowManager::instance() || eShadowManager::instance()->casters.empty());
    }
}

TEST_F(ShadowCasterTest, WithoutShadowMeshesTheDiscOrNothing) {
    // "silent:" gives the disc without a word.
    caster->mesh = "SILENT:whatever";
    // The prefix is written in capitals, so this also covers that its case does not matter. What
    // follows the colon names no mesh and raises no error.
    caster->begin(actor.get(), nullptr);
    ASSERT_TRUE(caster->volume);
    EXPECT_STREQ(caster->volume->meshNode->getName().c_str(), "$simpleShadow");
    // A strip of n points holds n - 2 triangles, hence 12 - 2 = 10.
    EXPECT_EQ(caster->volume->volumeData.size(), 10u) << "12 disc points in one strip";
    caster->end(actor.get(), nullptr);

    // Any other name is a gadget error.
    actor = new Actor;
    caster->mesh = "shadow";
    // The actor has no meshes, so both the plain name and the two with endings fail, and the
    // message has to list them all.
    const std::string message = fatalMessage([&] { caster->begin(actor.get(), nullptr); });
    EXPECT_NE(
        message.find("Shadow eTriMesh 'shadow'  or  '+shadow_low'/'+shadow_high' not found. Root: '.'."),
        std::string::npos)
        << message;
    // Ending a caster whose begin failed must work too, as the same caster is used again below.
    caster->end(actor.get(), nullptr);

    // A disc of radius 0 is no shadow at all, and the manager does not list the caster.
    actor = new Actor;
    caster->mesh = "";
    // The empty name falls back to the disc without an error, and the radius then decides that
    // there is nothing to draw.
    caster->simpleRadius = 0.0f;
    caster->begin(actor.get(), nullptr);
    EXPECT_FALSE(caster->volume);
    EXPECT_TRUE(!eShadowManager::instance() || eShadowManager::instance()->casters.empty());
}

TEST(ShadowCasterGeometry, ShallowLightsAreTurnedToFortyFiveDegrees) {
    // With the target 1000 ahead, the light drops about 577, which is shallower than 45 degrees
    // and has to be corrected.
    const float down30 = std::tan(30.0f * 3.14159265f / 180.0f);
    struct Case {
        const char* what;
        ePoint3 light;
        ePoint3 target;
        ePoint3 expected;
    };
    // Each leg of a 45 degree vector 100000 long, about 70711. The heading is kept: light
    // travelling along +x comes from -x and above.
    const float k = 100000.0f * 0.70710678f;
    const Case cases[] = {
        {"30 degrees down, heading +x", {0, 0, 0}, {1000, 0, -1000 * down30}, {-k, 0, k}},
        {"level, heading -y", {0, 500, 0}, {0, 0, 0}, {0, k, k}},
        // Steep enough: 100000 back from the target along the light.
        {"straight down", {50, 50, 1000}, {50, 50, 0}, {50, 50, 100000}},
    };
    for (const Case& c : cases) {
        const ePoint3 got = shadowLightOffset(c.light, c.target);
        // One unit of tolerance on values near 100000 leaves room for float rounding.
        EXPECT_NEAR(got.x, c.expected.x, 1.0f) << c.what;
        EXPECT_NEAR(got.y, c.expected.y, 1.0f) << c.what;
        EXPECT_NEAR(got.z, c.expected.z, 1.0f) << c.what;
    }
}

TEST(ShadowCasterGeometry, TheDiscStripCoversTheDiscFromBothEnds) {
    // Four points at radius 10 and height 5 lie a quarter turn apart, point 0 at (10, 0) and point
    // 1 at (0, 10), so the strip order can be read from the coordinates.
    eRef<eGeoSet> disc(makeSimpleShadowDisc(4, 10.0f, 5.0f));
    ASSERT_EQ(disc->numVertices, 4);
    // Points 3, 0, 2, 1 of the circle.
    const ePoint3 expected[4] = {{0, -10, 5}, {10, 0, 5}, {-10, 0, 5}, {0, 10, 5}};
    for (int i = 0; i < 4; ++i) {
        const ePoint3 p = pointAt(disc->points[0], i);
        EXPECT_NEAR(p.x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(p.y, expected[i].y, 1e-4f) << i;
        EXPECT_EQ(p.z, 5.0f);
    }
    // One point is asked for and three come back, the fewest that make a triangle.
    eRef<eGeoSet> least(makeSimpleShadowDisc(1, 10.0f, 0.0f));
    EXPECT_EQ(least->numVertices, 3) << "never fewer than three points";
    // The strip's triangles all face the same way: a flat closed fan of neighbours.
    const std::vector<eVolumeTri> tris = buildVolumeData(disc.get(), false, "disc");
    ASSERT_EQ(tris.size(), 2u);
    // The second triangle of a strip reuses the last two points of the first. That shared edge is
    // edge 1 of triangle 0, so its neighbour there is triangle 1.
    EXPECT_EQ(tris[0].neighbour[1], 1);
}

TEST(ShadowCasterGeometry, FarOrOutOfViewShadowsAreSkipped) {
    // A box of camera space: |x|, |y| <= 1000 and 1 <= z <= 10000.
    const ePlane frustum[6] = {
        ePlane(ePoint3(1, 0, 0), 1000),  ePlane(ePoint3(-1, 0, 0), 1000), ePlane(ePoint3(0, 1, 0), 1000),
        ePlane(ePoint3(0, -1, 0), 1000), ePlane(ePoint3(0, 0, 1), -1),    ePlane(ePoint3(0, 0, -1), 10000),
    };
    const ePoint3 light(0, 100000, 0);
    struct Case {
        const char* what;
        ePoint3 centre;
        bool expected;
    };
    // The side case lies at x = 5000, where 1000 - 5000 = -4000 is far outside. The one above lies
    // 300 outside the top plane, more than the 200 passed as its size, so only its shadow can make
    // it visible.
    const Case cases[] = {
        {"ahead", {0, 0, 500}, true},
        {"2,000,000 away", {0, 0, 2000000}, false},
        {"off to the side, its shadow too", {5000, 0, 500}, false},
        // Above the view, but the light throws its shadow down into it.
        {"above the view", {0, 1300, 500}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            isShadowInView(c.centre, light, c.centre.dot(c.centre), 200.0f, 200.0f, 1000000.0f, frustum),
            c.expected)
            << c.what;
}

TEST_F(ShadowCasterTest, NoShadowVolumesKeepsCastersButDrawsNothing) {
    // Made before begin, so that the caster joins this manager and the list can be read from it.
    eRef<eShadowManager> manager(new eShadowManager());
    EXPECT_STREQ(manager->getName().c_str(), "$ShadowManager");
    caster->mesh = "silent:";
    caster->begin(actor.get(), nullptr);
    EXPECT_EQ(manager->casters.size(), 1u);
    // The command line option reaches the manager as a message, and the returned 1 says that it
    // was taken.
    eRef<eRefMsg> option(new eRefMsg(eString("parseOption"), new eString2(eString("-nosv"))));
    EXPECT_EQ(manager->handleMsg(option.get()), 1);
    EXPECT_TRUE(noShadowVolumes);
    eRef<eRecordingDraw> draw(new eRecordingDraw());
    manager->draw(*draw);
    // The switch stops the drawing and not the bookkeeping: the caster was listed before, yet draw
    // returns without building its markers.
    EXPECT_FALSE(manager->beginMarker) << "the pass never opened";
}

TEST_F(ShadowCasterTest, PreparationPutsCastersBehindTheirShadows) {
    eRef<eScene> scene(new eScene);
    eGroup* globalEnv = new eGroup(eString("global_env"), scene.get());
    eGroup* holder = new eGroup(eString("VS-riders"), globalEnv);
    // The holder and the ground start in the same pass with the holder first, so the expected
    // order can only come from prepareScene moving it.
    holder->setFlags(eNode::DRAW_PASS_1, true);
    holder->attachChild(actor.get());
    eGroup* ground = new eGroup(eString("ground"), globalEnv);
    ground->setFlags(eNode::DRAW_PASS_1, true);
    eGroup* sky = new eGroup(eString("sky"), globalEnv);
    sky->setFlags(eNode::DRAW_PASS_2, true);
    caster->mesh = "silent:";
    caster->begin(actor.get(), nullptr);

    eShadowManager::prepareScene(scene.get());
    eShadowManager* manager = eShadowManager::instance();
    ASSERT_TRUE(manager);
    // The three groups plus the manager, which puts itself between the ground and the group with
    // the caster. The ground is thus drawn before the shadows and the actor after them; the sky of
    // the second pass stays last.
    ASSERT_EQ(globalEnv->childCount(), 4);
    EXPECT_EQ(globalEnv->child(0), ground);
    EXPECT_EQ(globalEnv->child(1), manager);
    EXPECT_EQ(globalEnv->child(2), holder);
    EXPECT_EQ(globalEnv->child(3), sky);
    // The child of "global_env" that contains the caster, not the actor itself.
    EXPECT_EQ(caster->visSet, holder);
    EXPECT_TRUE(manager->beginMarker && manager->endMarker);
    manager->detach();

    // A caster beside "global_env" cannot be sorted behind its shadow.
    eRef<Actor> outsider(new Actor);
    outsider->setName("outsider");
    // Attached to the scene directly, so no child of "global_env" contains this actor and there is
    // nothing to move behind the pass.
    scene->attachChild(outsider.get());
    eRef<eShadowCaster> stray(new eShadowCaster);
    stray->mesh = "silent:";
    stray->begin(outsider.get(), nullptr);
    const std::string message = fatalMessage([&] { eShadowManager::prepareScene(scene.get()); });
    EXPECT_NE(message.find("$ShadowManager: shadow caster <"), std::string::npos) << message;
    EXPECT_NE(message.find("> located outside hierarchy <"), std::string::npos) << message;
    stray->end(outsider.get(), nullptr);
    // Whether a manager is left after the fatal error is not certain, so it is looked up again
    // before it is detached.
    if (eShadowManager::instance())
        eShadowManager::instance()->detach();
}

// The caster's actor sits in a transform beside a wall: the wall goes to a copy of the transform
// left in place, and the transform with the caster moves behind the shadow pass.
TEST_F(ShadowCasterTest, PreparationSplitsTheCastersPathFromItsNeighbours) {
    eRef<eScene> scene(new eScene);
    eGroup* globalEnv = new eGroup(eString("global_env"), scene.get());
    eTransform* yard = new eTransform();
    yard->setName("yard");
    eSRP placed = eSRP::identity();
    // Three different values that are not zero, so a copy left at the origin would be noticed.
    placed.position = ePoint3(10.0f, 20.0f, 30.0f);
    yard->setSRP(placed);
    globalEnv->attachChild(yard);
    yard->attachChild(actor.get());
    // The neighbour that forces the split. If the whole yard moved, the wall would be drawn after
    // the shadows and could not receive them.
    eGroup* wall = new eGroup(eString("wall"), yard);
    wall->setFlags(eNode::DRAW_PASS_1, true);
    eGroup* ground = new eGroup(eString("ground"), globalEnv);
    ground->setFlags(eNode::DRAW_PASS_1, true);
    caster->mesh = "silent:";
    caster->begin(actor.get(), nullptr);

    eShadowManager::prepareScene(scene.get());
    eShadowManager* manager = eShadowManager::instance();
    ASSERT_TRUE(manager);
    ASSERT_EQ(globalEnv->childCount(), 4);
    // The copy takes the original's old place at index 0, and the original moves to the end with
    // the actor.
    eNode* copy = globalEnv->child(0);
    EXPECT_EQ(copy->getTypeInfo(), &eTransform::typeInfo);
    EXPECT_STREQ(copy->getName().c_str(), "yard");
    // The copy needs the same placement, or the wall would jump when it changes parents.
    EXPECT_EQ(static_cast<eTransform*>(copy)->getLocalSRP().position.y, 20.0f) << "placed as the original";
    EXPECT_EQ(wall->getParent(), copy);
    EXPECT_EQ(globalEnv->child(1), ground);
    EXPECT_EQ(globalEnv->child(2), manager);
    EXPECT_EQ(globalEnv->child(3), yard);
    ASSERT_EQ(yard->childCount(), 1) << "only the actor stays";
    EXPECT_EQ(yard->child(0), actor.get());
    manager->detach();
}

// A parent the split cannot copy stops the level, after the dead log names it and dumps the scene.
TEST_F(ShadowCasterTest, AParentTheSplitCannotCopyIsFatalAfterTheDeadLog) {
    TemporaryFolder home("quill-sv-dead");
    // Points the per-user data folder at a temporary one for this test, so the log is not written
    // among the user's real files.
    ScopedEnvironment dataHome("XDG_DATA_HOME", home.string());
    std::filesystem::create_directories(home / "Quillmere");
    eRef<eScene> scene(new eScene);
    eGroup* globalEnv = new eGroup(eString("global_env"), scene.get());
    // A pivot in place of the plain transform of the previous test; this is the type the split
    // refuses.
    ePivot* rig = new ePivot();
    rig->setName("rig");
    globalEnv->attachChild(rig);
    actor->setName("rider");
    rig->attachChild(actor.get());
    // Without a neighbour there would be nothing to separate; a holder with the actor alone moves
    // as a whole.
    eGroup* saddle = new eGroup(eString("saddle"), rig);
    saddle->setFlags(eNode::DRAW_PASS_1, true);
    caster->mesh = "silent:";
    caster->begin(actor.get(), nullptr);

    const std::string message = fatalMessage([&] { eShadowManager::prepareScene(scene.get()); });
    // Built from the full names of both nodes, since the same text has to appear in the message
    // and in the log.
    const std::string expected =
        "self shadowing problem. actor: " + std::string(actor->getFullName().c_str()) + " (node: ePivot " +
        rig->getFullName().c_str() + ").";
    EXPECT_NE(message.find(expected), std::string::npos) << message;
    std::ifstream log(home / "Quillmere" / "sv_dead_log.esd", std::ios::binary);
    ASSERT_TRUE(log) << "the dead log is in the per-user folder";
    std::stringstream text;
    text << log.rdbuf();
    // A search that may match only at position 0: the log must begin with the message and its line
    // break.
    EXPECT_EQ(text.str().rfind(expected + "\n", 0), 0u) << text.str();
    EXPECT_NE(text.str().find("saddle"), std::string::npos) << "followed by the scene's dump";
    // The refusal comes before any node is moved, so the scene that is dumped is the one that was
    // loaded.
    EXPECT_EQ(saddle->getParent(), rig) << "nothing moved";
    if (eShadowManager::instance())
        eShadowManager::instance()->detach();
}

} // namespace
