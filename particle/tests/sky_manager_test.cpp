// The sky: where begin puts it (an eDepthless shared by far distance, the scene's front, a second
// begin), the order of its layers, what its meshes become, the identity warning, and how it
// follows the camera.
#include "engine/app/application.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/alternative_projection.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/sky_manager.h"
#include "particle/tests/particle_test_classes.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets sky actors up in a small scene and checks where their gadgets move them, how layers are
// ordered and how the sky keeps up with the camera. addSky only builds the holder, the actor and
// the gadget, so a test can still change settings before beginSky applies them. From then on an
// actor's parent may be a depthless group instead of its holder. The camera is the application's
// observer, and the current scene is global, so the fixture sets both before a sky begins.
std::vector<std::string> childNames(eGroup* group) {
    std::vector<std::string> names;
    for (int i = 0; i < group->childCount(); ++i)
        names.emplace_back(group->child(i)->getName().c_str());
    return names;
}

class SkyManager : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        application.observer = observer;
        eScene::setCurrent(scene.get());
        // Another child already stands in the scene, so a sky found at index 0 must have been
        // moved there.
        new eTransform(eString("ground"), scene.get());
    }
    void TearDown() override {
        // Gadgets end while the scene is still current. Some tests have ended theirs already, so
        // end must also bear a second call.
        for (auto& gadget : gadgets)
            gadget->end(gadget->owner(), nullptr);
        eScene::setCurrent(nullptr);
        FatalReportTest::TearDown();
    }

    // A sky actor under a top transform of that name, with its gadget.
    eSkyManager* addSky(const char* holder, float altDepthFar) {
        // The scene holds the new transform as its child, so the plain pointer is enough here.
        auto* top = new eTransform(eString(holder), scene.get());
        auto* sky = new Actor;
        sky->setName("sky");
        top->attachChild(sky);
        eRef<eSkyManager> gadget(new eSkyManager);
        gadget->altDepthFar = altDepthFar;
        // Both lists grow together; beginSky relies on a gadget and its actor having the same
        // index.
        gadgets.push_back(gadget);
        skies.push_back(sky);
        return gadget.get();
    }
    void beginSky(int i) { gadgets[i]->begin(skies[i], nullptr); }

    eApplication application;
    eRef<eObserver> observer{new eObserver};
    eRef<eScene> scene{new eScene};
    std::vector<eRef<eSkyManager>> gadgets;
    std::vector<Actor*> skies;
};

// Skies A and B agree on 50000 and share a group. C differs with 70000, and D has the same far as
// A but sets flushXRefManager, so each gets its own.
TEST_F(SkyManager, SkiesWithOneFarShareADepthlessGroupAtTheFront) {
    addSky("A_sky", 50000.0f);
    addSky("B_sky", 50000.0f);
    addSky("C_sky", 70000.0f);
    addSky("D_sky", 50000.0f)->flushXRefManager = 1;
    // They begin in the order A to D. Each new group goes to the front, which leaves D's as the
    // scene's first child.
    for (int i = 0; i < 4; ++i)
        beginSky(i);
    ASSERT_TRUE(skies[0]->getParent()->isKindOf(&eDepthless::typeInfo));
    EXPECT_EQ(skies[0]->getParent(), skies[1]->getParent()) << "the same far: one group";
    EXPECT_NE(skies[2]->getParent(), skies[0]->getParent());
    EXPECT_NE(skies[3]->getParent(), skies[0]->getParent()) << "flushXRefManager never shares";
    EXPECT_EQ(static_cast<eDepthless*>(skies[2]->getParent())->zFar, 70000.0f);
    EXPECT_EQ(scene->child(0), skies[3]->getParent()) << "the last group made goes first";
    // Renamed after the holder with the master layer in front; descending names in the group.
    EXPECT_EQ(childNames(skies[0]->getParent()), (std::vector<std::string>{"1B_sky", "1A_sky"}));
}

// Prefixing the name again would give "11A_sky", and regrouping would change the parent or the
// child count; the second begin must do neither.
TEST_F(SkyManager, ASecondBeginKeepsThePlaceAndTheName) {
    addSky("A_sky", 50000.0f);
    beginSky(0);
    eGroup* group = skies[0]->getParent();
    gadgets[0]->end(skies[0], nullptr);
    beginSky(0);
    EXPECT_EQ(skies[0]->getParent(), group);
    EXPECT_STREQ(skies[0]->getName().c_str(), "1A_sky");
    EXPECT_EQ(group->childCount(), 1);
}

TEST_F(SkyManager, WithoutAFarPlaneTheSkyGoesToTheFrontOfTheScene) {
    addSky("A_sky", -1.0f);
    // Directly under the scene, behind another child.
    eRef<Actor> sky(skies[0]);
    // This moves the actor from its holder to the end of the scene's children, while the reference
    // above keeps it alive. From there begin has to bring it to index 0.
    scene->attachChild(sky.get());
    beginSky(0);
    EXPECT_EQ(scene->child(0), skies[0]);
    // The name stays as it was: without a far plane there is no shared group, and no holder name
    // or layer number is taken over.
    EXPECT_STREQ(skies[0]->getName().c_str(), "sky");
}

// The order is that of text, not of numbers: as numbers 10 would come before 5 and 2.
TEST_F(SkyManager, LayersDrawInDescendingNameOrder) {
    eRef<eGroup> sky(new eGroup(eString("sky")));
    new eTransform(eString("10sun"), sky.get());
    // The group's child must be added before sorting, since the group is renamed after it and
    // sorted by that name.
    auto* named = new eGroup(eString("#layer"), sky.get());
    new eTransform(eString("5stars"), named);
    new eTransform(eString("2clouds"), sky.get());
    sortSkyLayers(sky.get());
    // "2" sorts above "1" byte by byte; the '#' group takes its first child's name.
    EXPECT_EQ(childNames(sky.get()), (std::vector<std::string>{"5stars", "2clouds", "10sun"}));
}

TEST_F(SkyManager, SkyMeshesAreUnboundedAndInTheFirstPass) {
    eRef<eGroup> sky(new eGroup(eString("sky")));
    auto* mesh = new eTriMesh();
    mesh->setName("dome");
    eRef<eGeoSet> set(new eGeoSet());
    mesh->setGeoSet(set.get());
    // Starting in the second pass makes both flag checks depend on prepareSkyMeshes: it has to set
    // the first pass and clear the second.
    mesh->setDrawPassFlags(eNode::DRAW_PASS_2);
    sky->attachChild(mesh);
    prepareSkyMeshes(sky.get());
    EXPECT_TRUE(mesh->hasFlags(eNode::DRAW_PASS_1));
    EXPECT_FALSE(mesh->hasFlags(eNode::DRAW_PASS_2));
    EXPECT_EQ(mesh->getBound().radius, 1000000000.0f);
    EXPECT_TRUE(mesh->hasFlags(0x20 | 0x80000000u | eNode::STATIC_BOUND));
    // The geometry set is marked as well as the mesh; the local reference lets the test read it
    // afterwards.
    EXPECT_TRUE(set->flags & 0x8000);
}

// The holder is moved 10 units along x, which gives the sky an offset it should not have. That is
// reported but does not stop the set-up.
TEST_F(SkyManager, ASkyAwayFromTheOriginIsReportedAndSetUp) {
    addSky("A_sky", 50000.0f);
    eSRP moved = eSRP::identity();
    moved.position = ePoint3(10.0f, 0.0f, 0.0f);
    static_cast<eTransform*>(skies[0]->getParent())->setSRP(moved);
    // No frame runs in this test, so the world transform is brought up to date by hand before
    // begin looks at it.
    static_cast<eTransform*>(skies[0]->getParent())->updateWorldSRP();
    // The inner capture swallows stderr, the outer one returns stdout, where the warning is
    // expected.
    const std::string out = stdoutOf([&] { stderrOf([&] { beginSky(0); }); });
    EXPECT_TRUE(contains(out, "Parent transform is not identity.")) << out;
    EXPECT_TRUE(skies[0]->getParent()->isKindOf(&eDepthless::typeInfo)) << "set up all the same";

    // Skipped when asked.
    addSky("B_sky", 50000.0f)->ignoreNonIdentityXform = 1;
    static_cast<eTransform*>(skies[1]->getParent())->setSRP(moved);
    static_cast<eTransform*>(skies[1]->getParent())->updateWorldSRP();
    EXPECT_FALSE(contains(stdoutOf([&] { beginSky(1); }), "not identity"));
}

// The camera stands at (100, 200, 300) and looks along y. Without z movement the sky keeps its
// starting height of 5; with an offset of 10 it lies that far ahead, at y = 200 + 10 = 210.
TEST_F(SkyManager, TheSkyFollowsTheCamera) {
    struct Case {
        const char* what;
        bool allowZ;
        float offset;
        ePoint3 expected;
    };
    const Case cases[] = {
        {"everywhere", true, 0.0f, {100.0f, 200.0f, 300.0f}},
        {"only horizontally", false, 0.0f, {100.0f, 200.0f, 5.0f}},
        {"shifted along the view", true, 10.0f, {100.0f, 210.0f, 300.0f}},
    };
    observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
    for (const Case& c : cases) {
        eSkyManager* gadget = addSky("A_sky", -1.0f);
        // Each case adds a sky to the same fixture, so the newest one is last.
        const int i = int(gadgets.size()) - 1;
        gadget->allowZMovement = c.allowZ;
        gadget->offset = c.offset;
        eSRP start = eSRP::identity();
        start.position = ePoint3(0.0f, 0.0f, 5.0f);
        skies[i]->setSRP(start);
        beginSky(i);
        EXPECT_TRUE(gadget->following);
        // The sky is taken out of the normal update and is placed by onPostUpdate instead.
        EXPECT_FALSE(skies[i]->hasFlags(eNode::UPDATE));
        // The camera moves after begin, so the new position can reach the sky only through
        // onPostUpdate.
        observer->setPosition(ePoint3(100.0f, 200.0f, 300.0f));
        gadget->onPostUpdate();
        const ePoint3 expected = c.expected;
        const ePoint3 at = skies[i]->getLocalSRP().position;
        EXPECT_FLOAT_EQ(at.x, expected.x) << c.what;
        EXPECT_FLOAT_EQ(at.y, expected.y) << c.what;
        EXPECT_FLOAT_EQ(at.z, expected.z) << c.what;
        // The world position must be right without a further update pass, as the sky no longer
        // gets one of its own.
        EXPECT_FLOAT_EQ(skies[i]->getWorldSRP().position.x, expected.x) << "updated at once";
        gadget->end(skies[i], nullptr);
        EXPECT_FALSE(gadget->following);
    }
}

} // namespace
