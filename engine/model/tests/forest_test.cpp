#include "engine/material/material.h"
#include "engine/model/forest_helper.h"
#include "engine/model/tests/model_test_support.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/procedural_quads.h"
#include "engine/scene/nodes/recording_draw.h"
#include "lang/math/geometry.h"
#include "script/runtime/actor/actor.h"

#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

TEST(ForestGust, FollowsTheGustCurve) {
    struct Case {
        float time;
        float gust;
    } cases[] = {
        {0.0f, 0.0f},
        // a = pi/2: the dip of the cosine term takes 0.5 off the sine's 0.7.
        {25.0f * PI, 0.06f},
        // a = pi/6 and 5pi/6 lie outside the dip.
        {50.0f * PI / 6.0f, 0.3f * 0.35f},
        {50.0f * 3.0f * PI / 2.0f, -0.21f},
        // One full period later it repeats.
        {25.0f * PI + 100.0f * PI, 0.06f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(forestGust(c.time), c.gust, 1e-4f) << "time " << c.time;
}

class ForestFixture : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        scene = new eScene;
        scene->animation()->setFrameStep(1.0f);
        // A 20 x 20 leaf standing for the tree model.
        eRef<eGeoSet> leaf = createQuadGeoSet(20.0f, 20.0f, ePoint4(-10.0f, -10.0f, 0.0f, 0.0f), false);
        forest = new eForest;
        forest->setName(eString("grove"));
        forest->attachChild(createQuadMesh(new eMaterial, "leaf", leaf));
        forest->setTreeCount(2);
        forest->getTree(1).srp = eSRP(2.0f, eQuat::identity(), ePoint3(500.0f, 0.0f, 0.0f));
        scene->attachChild(forest);
        forest->restoreInitialState(nullptr);
    }

    // One draw of the forest in frame `frame` at scene time `time`.
    void drawAt(int frame, float time, std::int32_t passes = eNode::DRAW_PASS_1) {
        scene->time = time;
        draw.frameNumber = frame;
        draw.time = time;
        draw.drawPassMask = passes;
        forest->draw(draw);
    }

    eRef<eScene> scene;
    eRef<eForest> forest;
    eRecordingDraw draw;
};

TEST_F(ForestFixture, ATreeAtRestInASteadyWindStaysAtRest) {
    // The wind at time 0 is zero; near a = pi/2 it barely changes over a frame.
    const float t = 25.0f * PI;
    drawAt(10, t);
    const eForestTree& tree = forest->tree(0);
    EXPECT_NEAR(tree.bendTheta, 0.06f, 1e-4f);
    EXPECT_NEAR(tree.bendYaw, PI / 2.0f, 1e-4f);
    EXPECT_NEAR(tree._velY, 0.0f, 1e-5f);
    drawAt(11, t);
    EXPECT_NEAR(tree._velY, 0.0f, 1e-5f);
    EXPECT_NEAR(tree.bendTheta, 0.06f, 1e-4f);
}

TEST_F(ForestFixture, SwayCarriesOverOnlyBetweenConsecutiveFrames) {
    drawAt(10, 25.0f * PI);
    // The wind drops: the trees swing towards it and keep their velocity from frame to frame.
    drawAt(11, 75.0f * PI);
    float velocity = forest->tree(0)._velY;
    EXPECT_LT(velocity, 0.0f);
    drawAt(12, 75.0f * PI);
    EXPECT_LT(forest->tree(0)._velY, velocity);
    // A forest missed for a frame starts again from the rest bend of the wind.
    drawAt(14, 75.0f * PI);
    EXPECT_FLOAT_EQ(forest->tree(0)._velY, 0.0f);
    EXPECT_NEAR(forest->tree(0).bendTheta, 0.21f, 1e-4f);
    EXPECT_EQ(forest->lastFrame(), 14);
}

TEST_F(ForestFixture, APushIsTakenOncePerTenFramesAndOnlyOnTheTrunk) {
    struct Case {
        const char* what;
        float time;
        ePoint3 point;
        bool taken;
    } cases[] = {
        {"a first push", 100.0f, ePoint3(500.0f, 1.0f, 1.0f), true},
        {"ten frames later", 110.0f, ePoint3(500.0f, 1.0f, 1.0f), false},
        {"below the tree's origin", 200.0f, ePoint3(500.0f, 1.0f, -0.1f), false},
        // The tree has scale 2: local height 1 is world height 2.
        {"at local height 1", 200.0f, ePoint3(500.0f, 1.0f, 2.0f), false},
        {"just above ten frames", 110.001f, ePoint3(500.0f, 1.0f, 1.9f), true},
    };
    forest->setupCollision(true);
    for (const Case& c : cases) {
        float before = forest->lastPushTime();
        scene->time = c.time;
        forest->pushTree(1, c.point);
        EXPECT_EQ(forest->lastPushTime() != before, c.taken) << c.what;
        EXPECT_EQ(forest->pushedTree(), c.taken ? 1 : forest->pushedTree()) << c.what;
    }
    // A restart forgets the last push, so the next one is taken at once.
    forest->restoreInitialState(nullptr);
    EXPECT_EQ(forest->pushedTree(), -1);
    scene->time = 111.0f;
    forest->pushTree(1, ePoint3(500.0f, 1.0f, 1.0f));
    EXPECT_EQ(forest->pushedTree(), 1);
}

TEST_F(ForestFixture, AWholePushAddsHalfItsDirectionWithinOneFrame) {
    forest->setupCollision(true);
    // Both trees in the same wind; only tree 1 is pushed, from +x towards -x.
    forest->getTree(0).srp.position = ePoint3(-500.0f, 0.0f, 0.0f);
    forest->getTree(0).srp.scale = 2.0f;
    drawAt(1, 100.0f);
    scene->time = 100.0f;
    forest->pushTree(1, ePoint3(501.0f, 0.0f, 1.0f));
    // Half a frame: half the push; the rest in the next frame, then the push is over.
    drawAt(2, 100.5f);
    EXPECT_EQ(forest->pushedTree(), 1);
    drawAt(3, 101.5f);
    EXPECT_EQ(forest->pushedTree(), -1);
    // Each half is damped with the step it arrives in, and the first once more; the bend the
    // first half made pulls back a tenth of it in the second step.
    const float d = std::exp(-0.1f);
    EXPECT_NEAR(forest->tree(1)._velX - forest->tree(0)._velX, -0.25f * d * d - 0.25f * d + 0.025f * d,
                1e-5f);
    EXPECT_NEAR(forest->tree(1)._velY - forest->tree(0)._velY, 0.0f, 1e-5f);
}

TEST_F(ForestFixture, PassThreeNeitherPushesNorDrawsTheCylinderAway) {
    forest->setupCollision(true);
    scene->time = 50.0f;
    forest->pushTree(0, ePoint3(0.5f, 0.0f, 0.5f));
    drawAt(1, 51.0f, eNode::DRAW_PASS_3);
    EXPECT_EQ(forest->pushedTree(), 0);
    EXPECT_FLOAT_EQ(forest->pushProgress(), 0.0f);
}

TEST_F(ForestFixture, TheBoundCoversEveryTreeAndTheCollisionOneCylinder) {
    forest->setupCollision(true);
    const eSphere& bound = forest->getBound();
    const eSphere proto = forest->protoSphere();
    ASSERT_GE(proto.radius, 0.0f);
    for (int i = 0; i < forest->getTreeCount(); ++i) {
        eSphere tree = forest->tree(i).srp.transformSphere(proto);
        EXPECT_LE((tree.centre - bound.centre).length() + tree.radius, bound.radius * 1.0001f) << i;
    }
    eCylNode* cylinder = forest->collisionNode();
    ASSERT_NE(cylinder, nullptr);
    EXPECT_FLOAT_EQ(cylinder->radius(), 0.1f);
    EXPECT_FLOAT_EQ(cylinder->height(), 1.0f);
    EXPECT_EQ(cylinder->getParent()->getName(), "#forest collision xform");
    EXPECT_EQ(cylinder->getNoCollideFlags(), 0);
    EXPECT_FLOAT_EQ(forest->collisionScale(), 1.0f);
    ASSERT_NE(forest->getALBox(), nullptr);
    // Built again, the forest keeps its one cylinder.
    forest->setupCollision(true);
    EXPECT_EQ(forest->collisionNode(), cylinder);
    EXPECT_EQ(forest->childCount(), 2);
}

TEST_F(ForestFixture, BuildingTheCollisionTakesTheFirstActorOutOfTheModel) {
    eRef<Actor> rider(new Actor);
    eRef<eGroup> saddle(new eGroup);
    saddle->attachChild(rider);
    forest->attachChild(saddle);
    forest->setupCollision(true);
    EXPECT_EQ(rider->getParent(), saddle.get());
    forest->setupCollision(false);
    EXPECT_EQ(rider->getParent(), nullptr);
    EXPECT_EQ(saddle->getParent(), forest.get());
}

TEST_F(ForestFixture, TreeCountsAndIndicesOutsideTheForestAreRefused) {
    EXPECT_EQ(fatalMessage([&] { forest->setTreeCount(101); }),
              "eForest 'grove': 101 trees asked for, but a forest holds 0 to 100.");
    EXPECT_EQ(forest->getTreeCount(), 2);
    EXPECT_EQ(fatalMessage([&] { forest->pushTree(2, ePoint3(0, 0, 0)); }),
              "eForest 'grove': tree 2 pushed, but the forest has 2.");
    forest->setTreeCount(100);
    EXPECT_EQ(forest->getTreeCount(), 100);
    // Tree addresses of neighbouring forests stay apart.
    EXPECT_EQ(forestTreeAddress(1, 99), 227);
    EXPECT_LT(forestTreeAddress(0, 99), forestTreeAddress(1, 0));
}

TEST_F(ForestFixture, TheLightAnimationTurnsEachEnabledLight) {
    eRef<eForestHelper> helper(new eForestHelper);
    EXPECT_EQ(helper->name(), "wind");
    helper->forest = forest;
    helper->light1 = false;
    helper->setLight(0, 0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(forest->lightSetup.diffuse[0].x, 1.0f);
    EXPECT_FLOAT_EQ(forest->lightSetup.diffuse[0].w, 1.0f);
    EXPECT_FLOAT_EQ(forest->lightSetup.direction[0].x, 1.0f);
    EXPECT_FLOAT_EQ(forest->lightSetup.direction[0].z, 0.5f);
    // Light 1 is still the default.
    EXPECT_FLOAT_EQ(forest->lightSetup.direction[1].y, 1.0f);
    EXPECT_FLOAT_EQ(forest->lightSetup.diffuse[1].y, 0.0f);
}

} // namespace

#if defined(SAMPLE_MEDIA_FOLDER)
#include "lang/random.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

namespace {

// The wind gadget of an actor standing at (-3100, -3000) in a level whose content sits under
// "global_env", planting the sample pony.
class WindForest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        saved = eScene::current();
        eScene::setCurrent(scene);
        scene->attachChild(env);
        env->attachChild(actor);
        actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(-3100.0f, -3000.0f, 0.0f)));
        wind->mesh = eString("pony");
    }
    void TearDown() override {
        eScene::setCurrent(saved);
        ModelTest::TearDown();
    }
    // Begins the gadget with the shared sequence at a known place.
    void plant(int n) {
        wind->n = n;
        randomSeed = 18;
        printed = stdoutOf([&] { wind->begin(actor.get(), nullptr); });
    }

    ScopedCommonPaths media{SAMPLE_MEDIA_FOLDER, SAMPLE_MEDIA_FOLDER};
    eScene* saved = nullptr;
    eRef<eScene> scene{new eScene};
    eRef<eGroup> env{new eGroup(eString("global_env"))};
    eRef<Actor> actor{new Actor};
    eRef<eForestHelper> wind{new eForestHelper};
    std::string printed;
};

TEST_F(WindForest, TreesStandAroundTheActorAsTheSharedSequenceGives) {
    plant(3);
    ASSERT_NE(wind->forest, nullptr);
    EXPECT_EQ(wind->forest->getParent(), env.get());
    ASSERT_EQ(wind->forest->childCount(), 2) << "the model and the collision transform";
    ASSERT_EQ(wind->forest->getTreeCount(), 3);
    // Each tree takes five draws: x, y, yaw, scale and the yaw's jitter.
    randomSeed = 18;
    for (int i = 0; i < 3; ++i) {
        const float x = -3100.0f + 100.0f + 900.0f * (2.0f * randFloat() - 1.0f);
        const float y = -3000.0f + 1000.0f * (2.0f * randFloat() - 1.0f);
        const float yaw = 6.2831855f * randFloat();
        const float scale = 0.5f + 0.5f * randFloat();
        randFloat();
        const eForestTree& tree = wind->forest->tree(i);
        EXPECT_NEAR(tree.srp.position.x, x, 1e-2f) << "tree " << i;
        EXPECT_NEAR(tree.srp.position.y, y, 1e-2f) << "tree " << i;
        EXPECT_EQ(tree.srp.position.z, 0.0f) << "tree " << i;
        EXPECT_FLOAT_EQ(tree.srp.scale, scale) << "tree " << i;
        EXPECT_NEAR(tree.baseYaw, yaw, 0.25f * 0.017453292f + 1e-5f) << "tree " << i;
    }
    EXPECT_NE(printed.find("sizeof(eForestTree) = 64"), std::string::npos) << printed;
    EXPECT_NE(printed.find("atan2f( 0.f, 0.f ) = 0"), std::string::npos) << printed;
}

TEST_F(WindForest, OneTreeStandsJustSouthOfTheActorAndANegativeCountPlantsNone) {
    plant(1);
    ASSERT_NE(wind->forest, nullptr);
    ASSERT_EQ(wind->forest->getTreeCount(), 1);
    EXPECT_EQ(wind->forest->tree(0).srp.position, ePoint3(-3100.0f, -3100.0f, 0.0f));
    EXPECT_EQ(wind->forest->tree(0).srp.scale, 1.0f);
    EXPECT_NE(printed.find("tree at (-3100, -3100, 0)"), std::string::npos) << printed;

    eRef<eForestHelper> none(new eForestHelper);
    none->n = -1;
    none->begin(actor.get(), nullptr);
    EXPECT_EQ(none->forest, nullptr);
    EXPECT_EQ(env->childCount(), 2) << "only the actor and the first forest";
}

TEST_F(WindForest, MoreThanAHundredTreesIsAnErrorNamingTheGadget) {
    wind->n = 150;
    std::string message = fatalMessage([&] { wind->begin(actor.get(), nullptr); });
    EXPECT_NE(message.find("\"n\" is 150, but a forest holds at most 100 trees."), std::string::npos)
        << message;
    EXPECT_EQ(env->childCount(), 1);
}

} // namespace
#endif
