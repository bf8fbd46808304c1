// Footprints: the ring of prints and its reuse, the limit on prints laid standing still, the foot
// that must rise before it prints again, the ground kind from the history, the material and the
// terrain layers, water above a foot, the water effect's timing, where a print hangs, and the
// bone that is not there.
#include "data/global_settings.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "particle/effect_containers.h"
#include "particle/foot_prints.h"
#include "particle/particle_emiter.h"
#include "particle/tests/particle_test_classes.h"
#include "particle/tests/sample_effects.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr float HALF = 500.0f;

class CountingEmiter : public ePointEmiter {
public:
    void restartThenPlay() override { ++restarts; }
    int restarts = 0;
};

class CountingFX : public eAddFX {
public:
    void playAtSRP(const eSRP& srp) override { plays.push_back(srp.position); }
    std::vector<ePoint3> plays;
};

// A square at height z across x, y in [-HALF, HALF], facing up; two texture sets, both (0.5, 0.5)
// everywhere, so a layer's texel (0, 0) of a 1 x 1 bitmap is what the tracer's hit samples.
eTriMesh* floorAt(const char* name, eGroup* parent, eMaterial* material, float z) {
    auto* mesh = new eTriMesh(eString(name), parent, material, -HALF, -HALF, z - 1.0f, HALF, HALF, z + 1.0f);
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 6;
    set->points[0] = new e3fXArray(6);
    set->normals[0] = new e3fXArray(6);
    set->numTexCoordArrays = 2;
    for (int k = 0; k < 2; ++k)
        set->texCoords[k] = new eGeoArray<ePoint2>(6);
    const float corners[6][2] = {{-HALF, -HALF}, {HALF, -HALF}, {HALF, HALF},
                                 {-HALF, -HALF}, {HALF, HALF},  {-HALF, HALF}};
    for (int i = 0; i < 6; ++i) {
        (*set->points[0])[i] = ePoint4(corners[i][0], corners[i][1], z, 1.0f);
        (*set->normals[0])[i] = ePoint4(0.0f, 0.0f, 1.0f, 0.0f);
        for (int k = 0; k < 2; ++k)
            (*set->texCoords[k])[i] = ePoint2(0.5f, 0.5f);
    }
    set->buildAABBTree();
    mesh->setGeoSet(set.get());
    return mesh;
}

eBitmap* texel(std::uint32_t colour) {
    auto* bitmap = new eBitmap(1, 1, eBitmap::RGBA8);
    bitmap->setPixel(0, 0, colour);
    return bitmap;
}

// A material with that step surface and five layers; on terrain its shader is "Terrain3+s_RGB"
// and layers 3 and 4 hold the given texels.
eMaterial* groundMaterial(std::uint16_t step, bool terrain = false, std::uint32_t layer3 = 0xFF808080u,
                          std::uint32_t layer4 = 0xFF000000u) {
    auto* material = new eMaterial(texel(0xFFFFFFFFu));
    material->surface.step = step;
    if (terrain) {
        material->setNumTextures(5);
        for (int i = 1; i < 5; ++i)
            material->layers[i] = new eTexture(texel(i == 3 ? layer3 : i == 4 ? layer4 : 0xFFFFFFFFu));
        material->setShaderData(new eShaderData(new eShaderDesc("terrain3+S_rgb")));
    }
    return material;
}

// An owner at the origin with four feet; the print mesh and the particle archives in the
// resource cache; the owner's collision box lists the floors the tests lay.
class FootPrints : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        theFactory.clear();
        scene->animation()->setFrameStep(1.0f);
        eScene::setCurrent(scene.get());
        eRef<eGroup> printModel(new eGroup);
        new eTriMesh(eString("print"), printModel.get(), new eMaterial, -8, -8, 0, 8, 8, 1);
        theFactory.add("footPrint.ar", printModel.get(), loadObjectProxy);
        for (const char* name : {"particle/sand.ar", "particle/metal.ar"})
            theFactory.add(name, sampleDust().get(), loadGroupFromFile);
        owner->setName(eString("horse"));
        scene->attachChild(owner.get());
        const float bounds[6] = {-1, -1, -1, 1, 1, 1};
        new eALBox(owner.get(), bounds);
        for (int i = 0; i < eFootPrints::FEET; ++i) {
            const std::string name = "foot" + std::to_string(i + 1);
            feet[i] = new eTransform(eString(name.c_str()), owner.get());
            fp->boneName[i] = eString(name.c_str());
            placeFoot(i, 40.0f);
        }
    }
    void TearDown() override {
        if (fp->owner())
            fp->end(owner.get(), nullptr);
        owner->setALBox(nullptr);
        eScene::setCurrent(nullptr);
        scene->clear();
        theFactory.clear();
        FatalReportTest::TearDown();
    }

    void start() {
        [[maybe_unused]] LeaksIgnored leaks;
        fp->begin(owner.get(), nullptr);
        fp->restart();
    }
    eTriMesh* addFloor(eGroup* parent, eMaterial* material, float z = 0.0f) {
        eTriMesh* mesh = floorAt("floor", parent, material, z);
        owner->getALBox()->addCollider(mesh->getALBox());
        return mesh;
    }
    void placeFoot(int i, float z) {
        const eSRP at(1.0f, eQuat::identity(), ePoint3(10.0f * float(i), 0.0f, z));
        feet[i]->setSRP(at);
        feet[i]->setWorldSRP(at * owner->getWorldSRP());
    }
    void moveOwner(const ePoint3& to) {
        const eSRP at(1.0f, eQuat::identity(), to);
        owner->setSRP(at);
        owner->setWorldSRP(at);
        for (int i = 0; i < eFootPrints::FEET; ++i)
            feet[i]->setWorldSRP(feet[i]->getLocalSRP() * at);
    }
    void addFoot1() {
        eMsg msg("addFoot1");
        EXPECT_EQ(eFootPrints::typeInfo.handler()(fp.get(), &msg), 1);
    }
    int laidPrints() const {
        int n = 0;
        for (const eRef<eTransform>& print : fp->prints)
            n += print->getParent() ? 1 : 0;
        return n;
    }
    CountingEmiter* countOn(int row, int foot) {
        auto* e = new CountingEmiter;
        fp->emitters[row][foot] = e;
        return e;
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> owner{new Actor};
    eTransform* feet[eFootPrints::FEET] = {};
    eRef<eFootPrints> fp{new eFootPrints};
};

TEST_F(FootPrints, BeginBuildsTheRingTheWaterMarksAndTheEmitterRows) {
    fp->numPrints = 3;
    fp->sandParticleName = eString("sand.ar");
    fp->metalParticleName = eString("metal.ar");
    fp->boneName[3] = eString();
    start();
    ASSERT_EQ(fp->prints.count(), 4);
    EXPECT_EQ(laidPrints(), 0);
    EXPECT_STREQ(fp->prints[3]->getName().c_str(), "footprintXform");
    ASSERT_NE(fp->printGroup, nullptr);
    EXPECT_EQ(fp->printGroup, scene->findChild(eString("$footPrintsGroup")));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(fp->emitters[eFootPrints::ROW_SAND][i], nullptr);
        EXPECT_EQ(fp->emitters[eFootPrints::ROW_SAND][i]->getParent(), feet[i]);
        EXPECT_EQ(fp->emitters[eFootPrints::ROW_GRASS][i], nullptr);
    }
    // The foot without a bone has no surface emitters, only the one under its water mark.
    EXPECT_EQ(fp->emitters[eFootPrints::ROW_SAND][3], nullptr);
    for (int i = 0; i < 4; ++i) {
        eTransform* mark = fp->waterMarks[i];
        ASSERT_NE(mark, nullptr);
        EXPECT_STREQ(mark->getParent()->getName().c_str(), "pivot of ");
        EXPECT_EQ(mark->getParent()->getParent(), owner.get());
        ASSERT_NE(fp->emitters[eFootPrints::ROW_METAL][i], nullptr);
        EXPECT_EQ(fp->emitters[eFootPrints::ROW_METAL][i]->getParent(), mark);
    }
    // A second gadget shares the print group.
    eRef<eFootPrints> other(new eFootPrints);
    other->numPrints = -4;
    {
        [[maybe_unused]] LeaksIgnored leaks;
        other->begin(owner.get(), nullptr);
    }
    EXPECT_EQ(other->printGroup, fp->printGroup);
    EXPECT_EQ(other->prints.count(), 1);
    other->end(owner.get(), nullptr);
}

TEST_F(FootPrints, AMissingBoneIsFatal) {
    fp->boneName[2] = eString("hoof");
    EXPECT_EQ(fatalMessage([&] { start(); }), "eFootPrints: actor horse: node \"hoof\" not found.");
}

TEST_F(FootPrints, TheRingReusesTheOldestPrint) {
    struct Case {
        int numPrints;
        int ring;
    };
    addFloor(scene.get(), groundMaterial(eSurfaceMaterial::SAND));
    for (const Case& c : {Case{0, 1}, Case{20, 21}}) {
        SCOPED_TRACE(c.numPrints);
        fp = new eFootPrints;
        for (int i = 0; i < eFootPrints::FEET; ++i)
            fp->boneName[i] = feet[i]->getName();
        fp->numPrints = c.numPrints;
        start();
        ASSERT_EQ(fp->prints.count(), c.ring);
        placeFoot(0, 4.0f);
        eTransform* first = nullptr;
        for (int k = 0; k <= c.ring; ++k) {
            moveOwner(ePoint3(20.0f * float(k), 0.0f, 0.0f));
            addFoot1();
            if (k == 0)
                first = fp->prints[0].get();
        }
        // The print after a full turn is the first one again, moved to the newest place.
        EXPECT_EQ(laidPrints(), c.ring);
        EXPECT_NEAR(first->getLocalSRP().position.x, 20.0f * float(c.ring), 0.01f);
        EXPECT_NEAR(first->getLocalSRP().position.z, 4.0f, 0.01f);
        fp->end(owner.get(), nullptr);
    }
}

TEST_F(FootPrints, StandingStillLaysThreeClosePrintsUntilTheOwnerMoves16) {
    fp->numPrints = 10;
    addFloor(scene.get(), groundMaterial(eSurfaceMaterial::SAND));
    start();
    placeFoot(0, 4.0f);
    // The first print is far from the last (there is none); three more start close to it.
    for (int k = 0; k < 6; ++k)
        addFoot1();
    EXPECT_EQ(fp->nextPrint, 4);
    moveOwner(ePoint3(15.9f, 0.0f, 0.0f));
    addFoot1();
    EXPECT_EQ(fp->nextPrint, 4);
    moveOwner(ePoint3(16.0f, 0.0f, 0.0f));
    addFoot1();
    addFoot1();
    EXPECT_EQ(fp->nextPrint, 6);
}

TEST_F(FootPrints, AFootMustRiseToFiveBeforeItPrintsAgain) {
    addFloor(scene.get(), groundMaterial(eSurfaceMaterial::SAND));
    start();
    struct Step {
        float height;
        int printsAfter;
    };
    // From restart the previous height is -100: the foot starts down and must rise first.
    const Step steps[] = {{4.0f, 0}, {6.0f, 0}, {4.9f, 1}, {1.0f, 1}, {4.99f, 1}, {5.0f, 1}, {0.0f, 2}};
    float x = 0.0f;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.height);
        // Far enough between steps that the close-print limit stays out of the way.
        x += 40.0f;
        moveOwner(ePoint3(x, 0.0f, 0.0f));
        placeFoot(0, s.height);
        fp->update(nullptr);
        EXPECT_EQ(fp->nextPrint, s.printsAfter);
    }
}

TEST_F(FootPrints, TheHistoryGroundChoosesTheEmitterAndOnlySandAndSnowPrint) {
    eTriMesh* floor = addFloor(scene.get(), groundMaterial(eSurfaceMaterial::GRASS));
    start();
    eRef<eHistory> history(new eHistory);
    fp->history = history.get();
    placeFoot(0, 4.0f);
    CountingEmiter* grass = countOn(eFootPrints::ROW_GRASS, 0);
    CountingEmiter* sand = countOn(eFootPrints::ROW_SAND, 0);

    // In the air: nothing at all.
    addFoot1();
    EXPECT_EQ(grass->restarts + sand->restarts, 0);

    history->setGroundNode(floor);
    eSurfaceMaterial ground;
    ground.step = eSurfaceMaterial::GRASS;
    history->groundMaterial = &ground;
    addFoot1();
    EXPECT_EQ(grass->restarts, 1);
    EXPECT_EQ(fp->nextPrint, 0);

    ground.step = eSurfaceMaterial::SAND;
    addFoot1();
    EXPECT_EQ(sand->restarts, 1);
    EXPECT_EQ(fp->nextPrint, 1);
    // The traced floor's own material then plays its emitter a second time.
    EXPECT_EQ(grass->restarts, 2);
}

TEST_F(FootPrints, TerrainLayersAndSpeedChooseTheSurface) {
    // Colours as the sampler packs them: the first channel (red) in the low byte.
    constexpr std::uint32_t DARK = 0xFFFF0A0Au;   // red and green 10: dark
    constexpr std::uint32_t GREEN = 0xFF0020FFu;  // red 255: not dark
    constexpr std::uint32_t BRIGHT = 0xFF400041u; // red 65: bright
    constexpr std::uint32_t DIM = 0xFF404040u;    // every channel 64: not bright
    struct Case {
        std::uint32_t layer3, layer4;
        float speed;
        int row;
    };
    const Case cases[] = {
        {DARK, DIM, 20.0f, eFootPrints::ROW_GRASS},
        {DARK, DIM, 16.0f, -1},
        {DARK, DIM, 10.0f, -1},
        {GREEN, BRIGHT, 20.0f, eFootPrints::ROW_SAND},
        {GREEN, BRIGHT, 24.5f, eFootPrints::ROW_SNOW},
        {DARK, BRIGHT, 25.0f, eFootPrints::ROW_SNOW},
        {GREEN, DIM, 30.0f, eFootPrints::ROW_SAND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(eFootPrints::terrainRow(c.layer4, c.layer3, c.speed, false), c.row);
        EXPECT_EQ(eFootPrints::terrainRow(c.layer4, c.layer3, c.speed, true), eFootPrints::ROW_METAL);
    }

    // The same rule through a traced terrain whose layer 3 is dark, at speed 20.
    addFloor(scene.get(), groundMaterial(eSurfaceMaterial::STONE, true, DARK, DIM));
    start();
    placeFoot(0, 4.0f);
    CountingEmiter* grass = countOn(eFootPrints::ROW_GRASS, 0);
    CountingEmiter* stone = countOn(eFootPrints::ROW_STONE, 0);
    owner->motionVector = ePoint3(12.0f, 16.0f, 0.0f);
    // The choice is a console line while the information messages are on.
    infoMessagesEnabled = true;
    testing::internal::CaptureStdout();
    addFoot1();
    const std::string console = testing::internal::GetCapturedStdout();
    infoMessagesEnabled = false;
    EXPECT_EQ(console, "emitParticles: SST_GRASS\n");
    EXPECT_EQ(grass->restarts, 1);
    EXPECT_EQ(stone->restarts, 0);
    EXPECT_EQ(fp->nextPrint, 1);
}

TEST_F(FootPrints, WaterAboveAFootMarksItAndPlaysTheMetalRowOnTerrain) {
    addFloor(scene.get(), groundMaterial(eSurfaceMaterial::SAND, true));
    auto* water = groundMaterial(eSurfaceMaterial::GRASS);
    water->surface.kind = eSurfaceMaterial::WATER;
    addFloor(scene.get(), water, 104.0f);
    start();
    placeFoot(0, 4.0f);
    CountingEmiter* metal = countOn(eFootPrints::ROW_METAL, 0);
    CountingEmiter* sand = countOn(eFootPrints::ROW_SAND, 0);
    addFoot1();
    EXPECT_EQ(fp->underWater[0], 1);
    EXPECT_EQ(metal->restarts, 1);
    EXPECT_EQ(sand->restarts, 0);
    EXPECT_NEAR(fp->waterMarks[0]->getLocalSRP().position.z, 104.0f, 0.01f);
    // At rest s is 0.5: the fade takes it, the scale is held to 0.8.
    EXPECT_FLOAT_EQ(fp->waterMarks[0]->getLocalSRP().scale, 0.8f);
    int count = -1;
    eMsg msg("addFoot2");
    eFootPrints::typeInfo.handler()(fp.get(), &msg);
    count = fp->getUnderWaterCount();
    EXPECT_EQ(count, 2);
    fp->restart();
    EXPECT_EQ(fp->getUnderWaterCount(), 0);
}

TEST_F(FootPrints, TheWaterEffectPlaysOnTheThirdUpdateInWaterThenEverySecond) {
    addFloor(scene.get(), groundMaterial(eSurfaceMaterial::SAND));
    auto* water = groundMaterial(eSurfaceMaterial::GRASS);
    water->surface.kind = eSurfaceMaterial::WATER;
    eTriMesh* surface = addFloor(scene.get(), water, 50.0f);
    eRef<CountingFX> fx(new CountingFX);
    fp->waterFX = fx.get();
    start();
    std::vector<int> playedAt;
    for (int update = 1; update <= 7; ++update) {
        const std::size_t before = fx->plays.size();
        fp->updateWaterFX();
        if (fx->plays.size() > before)
            playedAt.push_back(update);
    }
    EXPECT_EQ(playedAt, (std::vector<int>{3, 5, 7}));
    ASSERT_FALSE(fx->plays.empty());
    EXPECT_FLOAT_EQ(fx->plays.back().z, 50.0f);
    // Out of the water the timer starts again.
    owner->getALBox()->removeCollider(surface->getALBox());
    fp->updateWaterFX();
    EXPECT_EQ(fp->waterTimer, 0.0f);
}

TEST_F(FootPrints, APrintOnAPlatformMovesWithItAndOtherPrintsGoToTheSharedGroup) {
    eRef<eTransform> platform(new eTransform(eString("platform")));
    scene->attachChild(platform.get());
    const eSRP raised(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 2.0f));
    platform->setSRP(raised);
    platform->setWorldSRP(raised);
    eTriMesh* deck = floorAt("deck", platform.get(), groundMaterial(eSurfaceMaterial::WOOD), 0.0f);
    owner->getALBox()->addCollider(deck->getALBox());
    start();
    placeFoot(0, 4.0f);
    addFoot1();
    eTransform* print = fp->prints[0].get();
    EXPECT_EQ(print->getParent(), platform.get());
    // Relative to the platform: 2 above its floor, at the hit plus 4.
    EXPECT_NEAR(print->getLocalSRP().position.z, 4.0f, 0.01f);
    EXPECT_EQ(print->getFlags() & eNode::UPDATE, 0u);

    owner->getALBox()->removeCollider(deck->getALBox());
    addFloor(scene.get(), groundMaterial(eSurfaceMaterial::SAND));
    moveOwner(ePoint3(200.0f, 0.0f, 0.0f));
    addFoot1();
    EXPECT_EQ(fp->prints[1]->getParent(), fp->printGroup);
}

} // namespace
