// Rain: the splash pools and their limits, the lives of both splash kinds, no drop splash below
// full strength, traces that meet nothing, the loop sound's start and its easing volume, and the
// rain's own look and clones.
#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "particle/rain.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "sound/sound.h"
#include "testing/leaks_ignored.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Drives a rain node through a small hand-built world and checks its splash pools, collision box,
// loop sound and look. The fixture saves two splash models as archives, makes a scene current,
// supplies the hero through a runtime link and the observer through the application, and then
// registers the rain, which loads the models. Tests either step whole frames or call splashAt and
// ageSplashes directly to isolate one splash. The current scene, runtime link and model cache
// outlive a test, so they are reset around it. The last tests work without the fixture: one builds
// a full level, the others need no world.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    // Borrowed from the test, which keeps the actor alive; null plays a level that has no hero.
    Actor* hero = nullptr;
};

// A horizontal square of the given half-size at height z, facing up.
eTriMesh* groundAt(eGroup* parent, float z, float half) {
    // The box reaches one unit above and below the flat square, so a ground at -100 has a box from
    // -101 to -99.
    auto* mesh =
        new eTriMesh(eString("ground"), parent, new eMaterial, -half, -half, z - 1.0f, half, half, z + 1.0f);
    eRef<eGeoSet> set(new eGeoSet);
    // Two triangles without an index list, so the corners on the shared diagonal appear twice.
    // Both run counter-clockwise seen from above, which makes the square face up.
    set->numVertices = 6;
    auto* points = new e3fXArray(6);
    const ePoint3 corners[6] = {{-half, -half, z}, {half, -half, z}, {half, half, z},
                                {-half, -half, z}, {half, half, z},  {-half, half, z}};
    for (int i = 0; i < 6; ++i)
        points->data[i] = ePoint4(corners[i].x, corners[i].y, corners[i].z, 0.0f);
    set->points[0] = points;
    // The points must be in place first, because the tree is built from them.
    set->buildAABBTree();
    mesh->setGeoSet(set.get());
    // The parent given at construction keeps the mesh, so callers hold a plain pointer that is
    // good only while the parent lives.
    return mesh;
}

// A rain registered in a current scene with both splash models in the media, an observer and a
// hero at the origin, and a wide ground at height -100 that the rain's box lists as its collider.
class Rain : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerParticleTestClasses();
        installArchiveFileAccess();
    }
    void SetUp() override {
        // Emptied before and after a test, so that a model loaded from one test's media folder
        // does not serve the next.
        theFactory.clear();
        eRef<eTransform> model(new eTransform(eString("drop")));
        model->setWorldSRP(eSRP::identity());
        groundAt(model.get(), 0.0f, 4.0f);
        // The empty file has to come before the save: put afterwards, it would replace the archive
        // with nothing.
        media.put("rainDrop.ar", std::string());
        ASSERT_TRUE(saveObjectToArchive(media.pathOf("rainDrop.ar").c_str(), model.get(), 177, false));
        media.put("particle/fx/deszcz_krople.ar", std::string());
        ASSERT_TRUE(saveObjectToArchive(media.pathOf("particle/fx/deszcz_krople.ar").c_str(),
                                        sampleDust().get(), 177, false));
        // The rain has no parent in this fixture, so the current scene is where its splash group
        // ends up. It must be set before registerObject runs.
        eScene::setCurrent(scene.get());
        frame->setWorldSRP(eSRP::identity());
        ground = groundAt(frame.get(), -100.0f, 5000.0f);
        hero->setWorldSRP(eSRP::identity());
        observer->setWorldSRP(eSRP::identity());
        link.hero = hero.get();
        setRuntimeLink(&link);
        // The rain needs both the observer and the hero to do its work in a frame; with either one
        // null the frame starts no splash and no sound.
        application.observer = observer;
        {
            // The saved drop model's collision box names its scene, and the loaded box and scene
            // hold each other for the rest of the run.
            [[maybe_unused]] LeaksIgnored leaks;
            rain->registerObject();
        }
        ASSERT_NE(rain->getALBox(), nullptr);
        // The ground hangs under a frame that is not part of the scene, so the box is told about
        // it by hand. RainInALevel covers the case where the box finds the ground itself.
        rain->getALBox()->addCollider(ground->getALBox());
    }
    // The link is a member of the fixture and was handed out by address, so it is withdrawn before
    // the fixture is destroyed. The rain's box goes while the scene it collides in still exists.
    void TearDown() override {
        application.observer = nullptr;
        setRuntimeLink(nullptr);
        rain->setALBox(nullptr);
        eScene::setCurrent(nullptr);
        theFactory.clear();
    }
    // Steps the rain n times. The counter passed as the third argument starts again at 0 with each
    // call, while the splashes keep the age they had.
    void frames(int n, float step) {
        for (int i = 0; i < n; ++i)
            rain->updateFrame(nullptr, step, float(i), nullptr, false);
    }

    // Members are destroyed in reverse order, so the rain goes first and the scene, the
    // application and the media folder outlast it. Keep the rain last when adding members.
    MediaFolder media;
    eApplication application;
    HeroLink link;
    eRef<eScene> scene{new eScene};
    eRef<eTransform> frame{new eTransform(eString("frame"))};
    // Owned by the frame above it.
    eTriMesh* ground = nullptr;
    eRef<Actor> hero{new Actor};
    eRef<eObserver> observer{new eObserver};
    eRef<eRain> rain{new eRain};
};

TEST_F(Rain, RegisteringBuildsBothPoolsTheBoxAndTheGroupOnce) {
    EXPECT_EQ(rain->dropSplashes.count(), 61);
    EXPECT_EQ(rain->freeDrops.count(), 61);
    EXPECT_EQ(rain->particleSplashes.count(), 11);
    EXPECT_EQ(rain->freeParticleSplashes.count(), 11);
    EXPECT_STREQ(rain->dropSplashes[60]->getName().c_str(), "rainDrop");
    // A waiting clone is not updated, and at scale 0 it has no visible size.
    EXPECT_FALSE(rain->dropSplashes[60]->hasFlags(eNode::UPDATE));
    EXPECT_EQ(rain->dropSplashes[0]->getLocalSRP().scale, 0.0f) << "clones wait at scale 0";
    ASSERT_EQ(rain->dropSplashes[0]->childCount(), 1);
    EXPECT_TRUE(rain->dropSplashes[0]->child(0)->isKindOf(&eTriMesh::typeInfo));
    EXPECT_STREQ(rain->particleSplashes[10]->getName().c_str(), "rainDropParticles");
    EXPECT_TRUE(rain->particleSplashes[0]->child(0)->isKindOf(&eParticleEmiter::typeInfo));
    ASSERT_TRUE(rain->rainGroup);
    EXPECT_STREQ(rain->rainGroup->getName().c_str(), "Rain group");
    EXPECT_EQ(rain->rainGroup->getParent(), scene.get());
    EXPECT_EQ(scene->child(scene->childCount() - 1), rain->rainGroup.get());
    // At registration the box is off centre: its middle is (-50, 0, -175). The first working frame
    // moves it but keeps its size of 1124 by 1024 by 650.
    const eBox3 box = rain->getALBox()->getBox();
    EXPECT_EQ(box.minimum, ePoint3(-612.0f, -512.0f, -500.0f));
    EXPECT_EQ(box.maximum, ePoint3(512.0f, 512.0f, 150.0f));
    EXPECT_EQ(rain->getNoCollideFlags(), eNode::COLLIDES_WITH_NOTHING);

    // A second registration must reuse what the first one built; the counts would otherwise grow
    // to 122 and 22.
    rain->registerObject();
    EXPECT_EQ(rain->dropSplashes.count(), 61);
    EXPECT_EQ(rain->particleSplashes.count(), 11);
}

TEST_F(Rain, NoMoreThanTheTwoPoolsOfSplashesAtOnce) {
    // A frame asks for one splash of each kind, so 200 frames ask for far more than 61 and 11. The
    // steps add up to an age of only 2, well short of both lifetimes, so nothing returns to a pool
    // meanwhile.
    frames(200, 0.01f);
    EXPECT_EQ(rain->activeDrops.count(), 61);
    EXPECT_EQ(rain->freeDrops.count(), 0);
    EXPECT_EQ(rain->activeParticleSplashes.count(), 11);
    EXPECT_EQ(rain->freeParticleSplashes.count(), 0);
    // Both kinds hang in the same group while active: 61 + 11 = 72.
    EXPECT_EQ(rain->rainGroup->childCount(), 72);
    for (int index : rain->activeDrops) {
        const ePoint3& at = rain->dropSplashes[index]->getLocalSRP().position;
        EXPECT_FLOAT_EQ(at.z, -90.0f) << "ten units over the ground";
    }
}

TEST_F(Rain, ADropSplashLivesSixteenFramesAndAParticleSplashFifteen) {
    // Called directly, so exactly one splash of each kind starts and no frame adds another.
    ASSERT_TRUE(rain->splashAt(0.0f, 0.0f, 0.5f));
    ASSERT_EQ(rain->activeDrops.count(), 1);
    ASSERT_EQ(rain->activeParticleSplashes.count(), 1);
    eTransform* drop = rain->dropSplashes[rain->activeDrops[0]].get();
    eTransform* particles = rain->particleSplashes[rain->activeParticleSplashes[0]].get();
    EXPECT_EQ(drop->getLocalSRP().scale, 1.0f);
    EXPECT_FLOAT_EQ(particles->getLocalSRP().scale, 0.95f);
    EXPECT_EQ(drop->getLocalSRP().position, ePoint3(0.0f, 0.0f, -90.0f));
    EXPECT_EQ(drop->getParent(), rain->rainGroup.get());

    // Still above the 0.95 limit but different from 1, so the expected opacity shows that the
    // rain's strength is multiplied in.
    rain->alpha = 0.96f;
    rain->ageSplashes(1.0f);
    // A new drop stands at scale 1 until it is first aged. At age 1 it is 1/15 + 0.25, about
    // 0.317, and its opacity is 14/15 * 0.96 = 0.896.
    EXPECT_FLOAT_EQ(drop->getLocalSRP().scale, 1.0f / 15.0f + 0.25f);
    EXPECT_FLOAT_EQ(drop->getAlpha(), (1.0f - 1.0f / 15.0f) * 0.96f);
    // Starts at 2 because the call above was the first frame, so the counter equals the splash's
    // age. The particle splash is still there at 15 and gone at 16, the drop still there at 16 and
    // gone at 17.
    for (int frame = 2; frame <= 17; ++frame) {
        rain->ageSplashes(1.0f);
        SCOPED_TRACE(frame);
        EXPECT_EQ(rain->activeParticleSplashes.count(), frame <= 15 ? 1 : 0);
        EXPECT_EQ(rain->activeDrops.count(), frame <= 16 ? 1 : 0);
    }
    // A finished drop goes back to scale 0, the state in which unused clones wait.
    EXPECT_EQ(drop->getLocalSRP().scale, 0.0f);
    EXPECT_EQ(rain->freeDrops.count(), 61);
    EXPECT_EQ(rain->freeParticleSplashes.count(), 11);
}

TEST_F(Rain, OnlyAFullStrengthStartsDropSplashesAndOnlyAHitStartsAny) {
    // The limit is exclusive: 0.951 starts a drop and 0.95 does not. Particle splashes ignore the
    // strength and start even at 0, provided the trace hits. The ground ends at x = 5000, so a
    // trace at 6000 meets nothing.
    struct Case {
        const char* what;
        float alpha;
        float x;
        bool hit;
        int drops;
    } cases[] = {
        {"full strength", 1.0f, 0.0f, true, 1},       {"just above", 0.951f, 0.0f, true, 1},
        {"at the limit", 0.95f, 0.0f, true, 0},       {"hidden", 0.0f, 0.0f, true, 0},
        {"past the ground", 1.0f, 6000.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An age of 100 is past both lifetimes, so the splashes of the previous case go back to
        // their pools and the counts below start from zero.
        rain->ageSplashes(100.0f);
        rain->alpha = c.alpha;
        EXPECT_EQ(rain->splashAt(c.x, 0.0f, 0.0f), c.hit);
        EXPECT_EQ(rain->activeDrops.count(), c.drops);
        EXPECT_EQ(rain->activeParticleSplashes.count(), c.hit ? 1 : 0);
    }
}

TEST_F(Rain, NothingHappensWithoutAnObserverOrAHero) {
    struct Case {
        const char* what;
        bool observer;
        bool hero;
        bool runs;
    } cases[] = {
        {"both", true, true, true}, {"no observer", false, true, false}, {"no hero", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings soundStarted back to 0, so that each case sees its own start of the sound.
        // Splashes are aged out separately on the next line.
        rain->restoreInitialState(nullptr);
        rain->ageSplashes(100.0f);
        application.observer = c.observer ? observer.get() : nullptr;
        link.hero = c.hero ? hero.get() : nullptr;
        EXPECT_EQ(rain->soundStarted, 0);
        frames(5, 0.01f);
        EXPECT_EQ(rain->soundStarted, c.runs ? 1 : 0);
        // One particle splash per frame, and five steps of 0.01 are too short for one to end.
        EXPECT_EQ(rain->activeParticleSplashes.count(), c.runs ? 5 : 0);
        // The rain stays in the update list even while it does nothing, so it can begin once an
        // observer and a hero are there.
        EXPECT_TRUE(rain->hasFlags(eNode::UPDATE));
    }
}

TEST_F(Rain, TheBoxSitsHalfwayBetweenObserverAndHeroAndTheSoundFollowsTheStrength) {
    // The two positions differ on all three axes, so the midpoint (100, 200, 50) could not come
    // from either one alone.
    observer->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(200.0f, 0.0f, 100.0f)));
    hero->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 400.0f, 0.0f)));
    rain->alpha = 0.3f;
    frames(1, 1.0f);
    const eBox3 box = rain->getALBox()->getBox();
    EXPECT_EQ((box.minimum + box.maximum) * 0.5f, ePoint3(100.0f, 200.0f, 50.0f));
    ASSERT_TRUE(rain->soundCallback);
    // The strength becomes the volume to aim for; the callback moves the audible volume towards it
    // bit by bit, as RainSound shows.
    EXPECT_EQ(rain->soundCallback->targetVolume, 0.3f);
}

// A restart fits a geometry's box to its own bounds; the rain has none, and its box keeps the size
// in which the splashes are placed.
TEST_F(Rain, ARestartKeepsTheBoxsSize) {
    rain->restoreInitialState(nullptr);
    frames(1, 1.0f);
    const eBox3 box = rain->getALBox()->getBox();
    // The size at registration: 612 + 512, 512 + 512 and 500 + 150.
    EXPECT_EQ(box.maximum - box.minimum, ePoint3(1124.0f, 1024.0f, 650.0f));
}

// A level as it loads: the rain hangs in a scene whose ground lies in that scene's collision lists,
// and its splash models are archived scenes, each made current while it loads. Whichever scene is
// current when the rain registers, its box lists the level's ground by itself and splashes land.
TEST(RainInALevel, TheBoxJoinsTheLevelsCollisionAndTheCurrentSceneIsKept) {
    registerParticleTestClasses();
    installArchiveFileAccess();
    MediaFolder media;
    theFactory.clear();
    {
        // The drop model is wrapped in a scene here, unlike in the fixture, so that loading it can
        // disturb the current scene.
        eRef<eScene> modelScene(new eScene);
        eRef<eTransform> model(new eTransform(eString("drop")));
        groundAt(model.get(), 0.0f, 4.0f);
        modelScene->attachChild(model.get());
        media.put("rainDrop.ar", std::string());
        ASSERT_TRUE(saveObjectToArchive(media.pathOf("rainDrop.ar").c_str(), modelScene.get(), 177, false));
        media.put("particle/fx/deszcz_krople.ar", std::string());
        ASSERT_TRUE(saveObjectToArchive(media.pathOf("particle/fx/deszcz_krople.ar").c_str(),
                                        sampleDust().get(), 177, false));
    }
    // Both passes expect the same result: the rain has to find its level through its parents and
    // not through the current scene.
    for (bool levelCurrent : {true, false}) {
        SCOPED_TRACE(levelCurrent ? "the level's scene current" : "another scene current");
        eApplication application;
        eRef<eScene> other(new eScene);
        eRef<eScene> level(new eScene);
        eRef<eEnvironment> environment(new eEnvironment(eString("UntitledEnvironment")));
        level->attachChild(environment.get());
        eTriMesh* ground = groundAt(environment.get(), -100.0f, 5000.0f);
        // A precondition: the ground must already be in the level's collision before the rain's
        // box can pick it up.
        ASSERT_EQ(ground->getALBox()->manager(), &level->collisionMgr());
        eRef<eRain> rain(new eRain);
        environment->attachChild(rain.get());
        eRef<Actor> hero(new Actor);
        eRef<eObserver> observer(new eObserver);
        hero->setWorldSRP(eSRP::identity());
        observer->setWorldSRP(eSRP::identity());
        HeroLink link;
        link.hero = hero.get();
        setRuntimeLink(&link);
        application.observer = observer;

        // Remembered so that the check after registration can tell whether loading the archived
        // models left another scene current.
        eScene* const current = levelCurrent ? level.get() : other.get();
        eScene::setCurrent(current);
        {
            [[maybe_unused]] LeaksIgnored leaks;
            rain->registerObject();
        }
        EXPECT_EQ(eScene::current(), current);
        ASSERT_NE(rain->getALBox(), nullptr);
        EXPECT_EQ(rain->getALBox()->manager(), &level->collisionMgr());
        EXPECT_EQ(rain->rainGroup->getParent(), level.get());
        rain->alpha = 1.0f;
        // Three frames start three splashes of each kind, and the oldest is far too young to end.
        // No collider was added by hand, so the hits prove that the box found the ground.
        for (int i = 0; i < 3; ++i)
            rain->updateFrame(nullptr, 1.0f, float(i), nullptr, false);
        EXPECT_EQ(rain->activeDrops.count(), 3);
        EXPECT_EQ(rain->activeParticleSplashes.count(), 3);

        // Everything handed out here belongs to this pass of the loop and is withdrawn before it
        // ends.
        application.observer = nullptr;
        setRuntimeLink(nullptr);
        rain->setALBox(nullptr);
        eScene::setCurrent(nullptr);
        theFactory.clear();
    }
}

TEST(RainSound, TheVolumeEasesByATenthOfWhatIsLeft) {
    registerParticleTestClasses();
    eRef<eRainSoundCallback> callback(new eRainSoundCallback);
    EXPECT_EQ(callback->targetVolume, 1.0f);
    EXPECT_EQ(callback->currentVolume, 0.0f);
    // A sound shared by whoever asks for it, which is why its volume is put back to 1 at the end.
    eSound& sound = eSound::nullSound();
    callback->currentVolume = 1.0f;
    callback->targetVolume = 0.0f;
    // A call closes a tenth of the gap to the target: 1 - 0.1 = 0.9, then 0.9 - 0.09 = 0.81, then
    // 0.81 - 0.081 = 0.729.
    const float expected[] = {0.9f, 0.81f, 0.729f};
    for (float want : expected) {
        EXPECT_TRUE(callback->onUpdate(&sound, nullptr, 1.0f, 45.0f));
        EXPECT_FLOAT_EQ(callback->currentVolume, want);
        // The time of 45 gives an angle of 90 degrees, where the sine is 1. The first call
        // therefore sets 0.99 * 0.9 = 0.891.
        EXPECT_FLOAT_EQ(sound.volume(), (0.79f + 0.2f) * want) << "sin of 90 degrees";
    }
    callback->currentVolume = callback->targetVolume = 0.5f;
    // An arbitrary mark: if the callback wrote a volume although current and target agree, this
    // value would be lost.
    sound.setVolume(0.123f);
    EXPECT_TRUE(callback->onUpdate(&sound, nullptr, 1.0f, 0.0f));
    EXPECT_EQ(sound.volume(), 0.123f) << "a settled volume is left alone";
    sound.setVolume(1.0f);
}

TEST(RainLook, GreySlantedStreaksAndClonesThatStayRain) {
    registerParticleTestClasses();
    eRef<eRain> rain(new eRain);
    rain->initSystem(0);
    EXPECT_EQ(rain->numFlakes, 500);
    EXPECT_EQ(rain->groupSize, 200);
    EXPECT_EQ(rain->period, 60.0f);
    EXPECT_EQ(rain->boxSize, 1300.0f);
    EXPECT_EQ(rain->getGroupOffset(0.0f, 0), ePoint3(16.0f, 8.0f, 0.0f));
    // A different time and group give the same offset, so all streaks slant alike.
    EXPECT_EQ(rain->getGroupOffset(37.5f, 9), ePoint3(16.0f, 8.0f, 0.0f));
    const int n = rain->getCapacity();
    ASSERT_EQ(n, 2000);
    // The first two and the last particle, enough to catch a fill that stops early or repeats the
    // first value.
    for (int i : {0, 1, n - 1}) {
        const ePoint4& c = (*rain->particleColors)[i];
        EXPECT_GE(c.x, 0.8f);
        EXPECT_LE(c.x, 1.0f);
        // Equal red, green and blue make a grey, whose brightness differs between particles within
        // 0.8 to 1.
        EXPECT_EQ(c.y, c.x);
        EXPECT_EQ(c.z, c.x);
        EXPECT_EQ((*rain->particleOrientations)[i], ePoint4(0.0f, 0.0f, 0.0f, 1.0f));
        // The fourth component climbs evenly from 12 towards 14: 12.001 for particle 1 and 13.999
        // for particle 1999.
        EXPECT_FLOAT_EQ((*rain->particlePositions)[i].w, 12.0f + 2.0f * float(i) / float(n));
    }

    // Changed to a value that is not the default, to show that the clone does not take it over.
    rain->numFlakes = 40;
    eCloner cloner;
    eRef<eRain> copy(static_cast<eRain*>(cloner.clone(rain.get())));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getTypeInfo(), &eRain::typeInfo);
    EXPECT_EQ(copy->numFlakes, 500) << "a clone takes the rain's defaults";
    EXPECT_EQ(copy->getCapacity(), 2000);
    // The splash group belongs to registration, which neither the source nor the clone has gone
    // through.
    EXPECT_FALSE(copy->rainGroup);
}

} // namespace
