// The hose's particle stream: the nodes it builds in the scene (pools, nozzle transform, geometry,
// one shared splash group), the fatal reports for a scene without the horse's collision box or
// mesh, water that flies, falls and washes the dirt where it meets the horse (with the region
// event, the splash ring and the effect on the horse), particles that end, and a restart.
#include "data/global_settings.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "game/rules/water_stream_effect.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "particle/managed_particle_container.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "particle/water_stream.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int SIDE = 64;
constexpr float WALL_Y = 100.0f;
constexpr float HALF = 50.0f;

class EventActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        events.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    std::vector<std::string> events;
};

// A square facing -y at y = WALL_Y across x, z in [-HALF, HALF]; texture u follows x, v follows z.
eTriMesh* wall(const char* name, eGroup* parent, eBitmap* skin) {
    // The tracer reads texture coordinates only where the material has a texture layer.
    auto* mesh = new eTriMesh(eString(name), parent, new eMaterial(skin), -HALF, WALL_Y - 1.0f, -HALF, HALF,
                              WALL_Y + 1.0f, HALF);
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 6;
    set->points[0] = new e3fXArray(6);
    set->normals[0] = new e3fXArray(6);
    set->texCoords[0] = new eGeoArray<ePoint2>(6);
    set->numTexCoordArrays = 1;
    const float corners[6][2] = {{-HALF, -HALF}, {HALF, -HALF}, {HALF, HALF},
                                 {-HALF, -HALF}, {HALF, HALF},  {-HALF, HALF}};
    for (int i = 0; i < 6; ++i) {
        const float x = corners[i][0], z = corners[i][1];
        (*set->points[0])[i] = ePoint4(x, WALL_Y, z, 1.0f);
        (*set->normals[0])[i] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
        (*set->texCoords[0])[i] = ePoint2((x + HALF) / (2.0f * HALF), (z + HALF) / (2.0f * HALF));
    }
    set->buildAABBTree();
    mesh->setGeoSet(set.get());
    return mesh;
}

int alphaAt(eBitmap* bitmap, int x, int y) {
    return int(bitmap->getPixel(x, y, false, false) >> 24);
}

// A scene with the horse's collision mesh (the wall) listed by the box of "+washingAlbox", a
// washer actor holding the hose and a nozzle "+sikawka" at the origin pointing along +y at the
// wall's centre; the effects, the ring model and the stream's texture in the media.
class Hose : public FatalReportTest {
protected:
    static void SetUpTestSuite() {
        registerParticleTestClasses();
        installArchiveFileAccess();
    }
    void SetUp() override {
        FatalReportTest::SetUp();
        theFactory.clear();
        for (const char* name : {"particle/characters/waterTest.ar", "particle/characters/waterOnHorse.ar",
                                 "particle/characters/dirtOnHorse.ar"}) {
            media.put(name, std::string());
            ASSERT_TRUE(saveObjectToArchive(media.pathOf(name).c_str(), sampleDust().get(), 177, false));
        }
        eRef<eTransform> ring(new eTransform(eString("ring")));
        new eTransform(eString("ripple"), ring.get());
        media.put("rainDrop.ar", std::string());
        ASSERT_TRUE(saveObjectToArchive(media.pathOf("rainDrop.ar").c_str(), ring.get(), 177, false));
        texture = new eBitmap(4, 4, eBitmap::RGBA8);
        theFactory.add("particle\\textures\\szlauf_woda_01.tga", texture.get(), eBitmap::factoryLoad);

        scene->animation()->setFrameStep(1.0f);
        eScene::setCurrent(scene.get());
        mesh = wall("+kolizja / 13 - Default", scene.get(), texture.get());
        boxOwner = new Actor;
        boxOwner->setName(eString("+washingAlbox"));
        scene->attachChild(boxOwner.get());
        const float bounds[6] = {-1, -1, -1, 1, 1, 1};
        new eALBox(boxOwner.get(), bounds);
        boxOwner->getALBox()->addCollider(mesh->getALBox());

        script = new Script(eString("washer"));
        slot = script->declareGadget(script, eString("hose"), &eWaterStreamEffect::typeInfo);
        washer = new EventActor;
        washer->setName(eString("washer"));
        washer->setScript(script.get());
        scene->attachChild(washer.get());
        new eTransform(eString("+sikawka"), washer.get());
        effect = static_cast<eWaterStreamEffect*>(washer->gadget(slot));
        dirt = new eBitmap(SIDE, SIDE, eBitmap::RGBA8);
        dirt->clear(0xFF406080);
        savedQuality = theGlobalSettings.quality;
        // Three particles a frame, with fractions 0, 1/3 and 2/3.
        theGlobalSettings.quality = 0.0f;
        installWaterStream();
    }
    void TearDown() override {
        if (effect->owner())
            effect->end(washer.get(), script.get());
        setWaterStreamFactory(nullptr);
        theGlobalSettings.quality = savedQuality;
        boxOwner->setALBox(nullptr);
        eScene::setCurrent(nullptr);
        scene->clear();
        theFactory.clear();
        FatalReportTest::TearDown();
    }
    eParticleWaterStream& start() {
        {
            // The loaded effects and ring model keep their scenes for the rest of the run.
            [[maybe_unused]] LeaksIgnored leaks;
            effect->begin(washer.get(), script.get());
        }
        effect->restart();
        effect->setModifiedBitmap(dirt.get());
        return *static_cast<eParticleWaterStream*>(effect->stream());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            scene->time += 1.0f;
            effect->update(nullptr);
        }
    }

    MediaFolder media;
    float savedQuality = 100.0f;
    eRef<eBitmap> texture;
    eRef<eBitmap> dirt;
    eRef<eScene> scene{new eScene};
    eTriMesh* mesh = nullptr;
    eRef<Actor> boxOwner;
    eRef<Script> script;
    int slot = 0;
    eRef<EventActor> washer;
    eWaterStreamEffect* effect = nullptr;
};

TEST_F(Hose, BeginBuildsTheStreamsNodesAndOneSharedSplashGroup) {
    eParticleWaterStream& stream = start();
    ASSERT_EQ(stream.particleGroup()->getParent(), scene.get());
    EXPECT_STREQ(stream.particleGroup()->getName().c_str(), "eWaterStreamEffectPrtGroup");
    const int pools[3] = {20, 5, 5};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stream.container(i)->count(), pools[i]) << i;

    eTransform* nozzle = stream.nozzleTransform();
    EXPECT_STREQ(nozzle->getParent()->getName().c_str(), "+sikawka");
    EXPECT_EQ(std::string(nozzle->getName().c_str()),
              std::string("eFireFlamerTransform") + washer->getFullName().c_str());
    eWaterStreamEffectGeometry* geometry = stream.geometry();
    EXPECT_EQ(geometry->getParent(), nozzle);
    EXPECT_STREQ(geometry->getName().c_str(), "waterGeometry1");
    EXPECT_EQ(geometry->getCapacity(), eParticleWaterStream::CAPACITY);
    ASSERT_NE(geometry->getMaterial(), nullptr);
    EXPECT_EQ(geometry->getLocalBox().maximum, ePoint3(1024.0f, 1024.0f, 1024.0f));

    eGroup* splashes = stream.splashGroup();
    EXPECT_STREQ(splashes->getName().c_str(), "streamWaterCirclesGroup");
    EXPECT_EQ(scene->child(scene->childCount() - 1), splashes);
    EXPECT_EQ(stream.rings().count(), 16);
    // A restart hides the rings until the script enables the dirt.
    EXPECT_FALSE(splashes->isEnabled());
    effect->enableDirt();
    EXPECT_TRUE(splashes->isEnabled());
    effect->disableDirt();
    EXPECT_FALSE(splashes->hasFlags(eNode::ENABLED) || splashes->hasFlags(eNode::RESTART_ENABLED));

    // A second hose in the scene takes the same splash group.
    eRef<eWaterStreamEffect> second(new eWaterStreamEffect);
    {
        [[maybe_unused]] LeaksIgnored leaks;
        second->begin(washer.get(), script.get());
    }
    EXPECT_EQ(static_cast<eParticleWaterStream*>(second->stream())->splashGroup(), splashes);
    second->end(washer.get(), script.get());
}

TEST_F(Hose, ASceneWithoutTheHorsesCollisionBoxOrMeshIsFatal) {
    struct Case {
        eNode* node;
        const char* message;
    };
    const Case cases[] = {
        {boxOwner.get(), "Actor +washingAlbox used for collision not found !"},
        {mesh, "There should be +kolizja / 13 - Default collsion mesh in horse !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const eString kept = c.node->getName();
        c.node->setName(eString("renamed"));
        [[maybe_unused]] LeaksIgnored leaks;
        EXPECT_NE(fatalMessage([&] { effect->begin(washer.get(), script.get()); }).find(c.message),
                  std::string::npos);
        c.node->setName(kept);
    }
}

// The ring model as the media hold it, a scene of its own: loading it makes that scene current,
// and a level left with it would read a clock that never runs, so the stream would emit nothing.
TEST_F(Hose, ARingModelArchivedAsASceneLeavesTheLevelsSceneCurrent) {
    {
        eRef<eScene> model(new eScene);
        new eTransform(eString("ripple"), model.get());
        eScene::setCurrent(scene.get());
        ASSERT_TRUE(saveObjectToArchive(media.pathOf("rainDrop.ar").c_str(), model.get(), 177, false));
    }
    eParticleWaterStream& stream = start();
    EXPECT_EQ(eScene::current(), scene.get());
    EXPECT_EQ(stream.rings().count(), 16);
    effect->startFlame();
    frames(2);
    EXPECT_EQ(stream.liveParticles(), 6);
}

// Water flies along the nozzle, falls a little and meets the wall near its centre: the dirt
// there goes, the hit region raises its event each frame, a ring starts where the water lands and
// the effect on the horse is the dirt one while the coat is thick.
TEST_F(Hose, FlowingWaterWashesWhereItMeetsTheHorse) {
    eParticleWaterStream& stream = start();
    effect->enableDirt();
    // Two regions around the wall's centre, the second smaller; one far away.
    effect->addCollisionEvent(ePoint3(0.5f, 0.5f, 0.3f));
    effect->addCollisionEvent(ePoint3(0.5f, 0.5f, 0.2f));
    effect->addCollisionEvent(ePoint3(0.05f, 0.05f, 0.01f));
    effect->startFlame();
    frames(2);
    EXPECT_EQ(stream.liveParticles(), 6);
    // The oldest particle: one step along the nozzle, and falling.
    const ePoint4 oldest = stream.geometry()->particlePositions->data[0];
    EXPECT_FLOAT_EQ(oldest.y, eParticleWaterStream::SPEED);
    EXPECT_LT(oldest.z, 0.0f);
    EXPECT_FALSE(effect->wasAnyCollision());

    // Twelve units a frame from 0, 4 and 8: the first water reaches the wall in the ninth frame.
    frames(6);
    EXPECT_FALSE(effect->wasAnyCollision());
    EXPECT_TRUE(washer->events.empty());
    frames(1);
    ASSERT_TRUE(effect->wasAnyCollision());
    EXPECT_NEAR(effect->getStreamCollisionPoint().y, WALL_Y, 1e-3f);
    EXPECT_EQ(effect->getCollisionEvent(), 1);
    EXPECT_EQ(washer->events, (std::vector<std::string>{"wasCollisionEvent"}));
    EXPECT_NE(stream.container(2)->next, 0) << "a thick coat throws dirt";
    EXPECT_EQ(stream.container(1)->next, 0);
    // The next frame starts the ring where the water landed.
    auto rings = [&] {
        int shown = 0;
        for (int i = 0; i < stream.rings().count(); ++i)
            shown += stream.rings().ring(i)->isEnabled() ? 1 : 0;
        return shown;
    };
    EXPECT_EQ(rings(), 0);
    frames(1);
    EXPECT_EQ(rings(), 1);
    EXPECT_EQ(washer->events.size(), 2u);

    // The hit lies a little below the centre (the fall): the texel there lost dirt, a far corner
    // none.
    const ePoint3 hit = effect->getStreamCollisionPoint();
    const int hx = int((hit.x + HALF) / (2.0f * HALF) * SIDE);
    const int hy = int((hit.z + HALF) / (2.0f * HALF) * SIDE);
    EXPECT_LT(alphaAt(dirt.get(), hx, hy), 255);
    EXPECT_EQ(alphaAt(dirt.get(), 0, 0), 255);
    EXPECT_LT(effect->getLeftSideAlphaPercent() + effect->getRigthSideAlphaPercent(), 2.0f * 961.0f);
}

// Water aimed away from the horse meets nothing and ends with its life; a restart drops what is in
// the air and stops the flow.
TEST_F(Hose, WaterThatMeetsNothingEndsAndARestartDropsIt) {
    eParticleWaterStream& stream = start();
    stream.nozzleTransform()->setSRP(
        eSRP(1.0f, eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, 3.14159265f), ePoint3(0.0f, 0.0f, 0.0f)));
    effect->startFlame();
    frames(2);
    EXPECT_LT(stream.geometry()->particlePositions->data[0].y, -1.0f);
    // Three a frame living 40 frames would be 120: the stream holds its capacity.
    frames(100);
    EXPECT_EQ(stream.liveParticles(), eParticleWaterStream::CAPACITY);
    EXPECT_FALSE(effect->wasAnyCollision());
    EXPECT_EQ(effect->getCollisionEvent(), -1);
    effect->stopFlame();
    frames(int(eParticleWaterStream::LIFE));
    EXPECT_EQ(stream.liveParticles(), 0);
    EXPECT_EQ(alphaAt(dirt.get(), SIDE / 2, SIDE / 2), 255);

    effect->startFlame();
    frames(3);
    ASSERT_GT(stream.liveParticles(), 0);
    effect->restart();
    EXPECT_EQ(stream.liveParticles(), 0);
    EXPECT_FALSE(stream.isEmitting());
    frames(1);
    EXPECT_EQ(stream.liveParticles(), 0);
}

} // namespace
