// Electric arcs and lightning bolts: the arc gadget's phases and pre-delay, its corners, material
// modes and refusals, the hum; the bolt's life, fade, reach and freeing, and the shape of both arcs.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/shaft_link.h"
#include "gadgets/actor/transform_explosion.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "particle/electricity.h"
#include "particle/one_shaft.h"
#include "particle/shaft.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"
#include "sound/snd_emiter.h"
#include "sound/sound_device.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Keeps the name of each message it is sent, in order, before the normal handling. The arc reports
// its phases to its actor, so this list is how the tests see them.
class HearingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        heard.push_back(msg->name().c_str());
        return Actor::handleMsg(msg);
    }
    std::vector<std::string> heard;
};

// Takes the handler from the object's own type information, so the message reaches the handler of
// its actual class though the pointer is to the base.
int sendTo(Gadget* gadget, const char* name) {
    eMsg msg(name);
    return gadget->getTypeInfo()->handler()(gadget, &msg);
}

// Compares the three coordinates only; w is ignored. Nodes and vertices come out of float
// arithmetic, hence the tolerance.
void expectNear(const ePoint4& p, float x, float y, float z, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-3f) << what;
    EXPECT_NEAR(p.y, y, 1e-3f) << what;
    EXPECT_NEAR(p.z, z, 1e-3f) << what;
}

class Electricity : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        // The scene that was current before is put back in TearDown, since the current scene is
        // global.
        previous = eScene::current();
        fresh();
    }
    // A new scene, actor and arc, for each case of a table.
    void fresh() {
        scene = new eScene();
        eScene::setCurrent(scene.get());
        actor = new HearingActor;
        scene->attachChild(actor.get(), -1);
        arc = new eElectricity;
        // Gives the arc a length of 100 along x; tests that need another box change the corners
        // before begin.
        arc->maxX = 100.0f;
    }
    void TearDown() override { eScene::setCurrent(previous); }

    // Fields have to be set before this. The mesh and the modifier that the tests read exist only
    // afterwards, and a refusal raised by either call reaches the tests that expect one.
    void begin() {
        arc->begin(actor.get(), nullptr);
        arc->restart();
    }
    int heardCount(const char* name) const {
        int n = 0;
        for (const std::string& h : actor->heard)
            n += h == name;
        return n;
    }
    // The frame (1-based) in which the actor first hears name, or 0 within frames.
    int firstFrameOf(const char* name, int frames) {
        // Steps one frame at a time and stops in the frame where the name is heard, so a second
        // call counts on from there. The list of heard names is not cleared: a name that was heard
        // before the call would give 1 at once.
        for (int f = 1; f <= frames; ++f) {
            arc->advance(1.0f);
            if (heardCount(name) > 0)
                return f;
        }
        return 0;
    }
    eGeoSet* geometry() const { return arc->mesh->getGeoSet(); }

    eRef<eScene> scene;
    eScene* previous = nullptr;
    eRef<HearingActor> actor;
    eRef<eElectricity> arc;
};

TEST_F(Electricity, ThePhasesAlternateAfterTheirFramesAndWaitOutThePreDelay) {
    struct Case {
        float preDelay;
        int notActiveAt;
    };
    // 90 active frames, so the change comes in frame 91; a pre-delay of 60 moves it to 60 + 91 =
    // 151.
    for (const Case& c : {Case{0.0f, 91}, Case{60.0f, 151}}) {
        fresh();
        arc->preDelay = c.preDelay;
        begin();
        EXPECT_EQ(firstFrameOf("isNotActive", 400), c.notActiveAt) << "preDelay " << c.preDelay;
        EXPECT_TRUE(arc->status(eString("isNotActive"), nullptr));
        EXPECT_EQ(firstFrameOf("isActive", 400), 31) << "30 frames of rest, then active again";
        EXPECT_TRUE(arc->status(eString("isActive"), nullptr));
    }
}

TEST_F(Electricity, AnAlwaysActiveArcNeverChangesPhase) {
    arc->alwaysActive = true;
    begin();
    // An arc with phases and no pre-delay would have reported by frame 91, so 300 frames are
    // ample.
    EXPECT_EQ(firstFrameOf("isNotActive", 300), 0);
}

TEST_F(Electricity, CornersGivenTheWrongWayRoundAreSwapped) {
    // Only the x pair is reversed. The modifier's corners are checked too, as the arc is drawn
    // from them and not from the box.
    arc->minX = 10.0f;
    arc->maxX = 0.0f;
    begin();
    EXPECT_EQ(arc->boxMin.x, 0.0f);
    EXPECT_EQ(arc->boxMax.x, 10.0f);
    expectNear(arc->modifier->minCorner, 0, 0, 0, "the arc starts at the lower corner");
    expectNear(arc->modifier->maxCorner, 10, 0, 0, "and runs towards the upper one");
}

TEST_F(Electricity, ACornerThatIsNotANumberAndAnArcWithoutSegmentsAreRefused) {
    // Each comparison with a value that is not a number is false, so swapping cannot bring this
    // pair into order and it has to be refused.
    arc->maxY = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(fatalMessage([&] { begin(); }).find("Electricity: min > max !"), 0u);
    // The first arc stopped halfway through its start, so the second case gets a new one with
    // valid corners.
    fresh();
    arc->numSegments = 0;
    EXPECT_NE(fatalMessage([&] { begin(); }).find("numSegments"), std::string::npos);
}

TEST_F(Electricity, TheBlendModeChoosesTheMaterialsTransparency) {
    struct Case {
        int blendMode;
        int mode;
    };
    for (const Case& c :
         {Case{0, eMaterial::TM_OPAQUE}, Case{1, eMaterial::TM_BLEND}, Case{2, eMaterial::TM_ADDITIVE}}) {
        fresh();
        arc->blendMode = c.blendMode;
        begin();
        eMaterial* material = arc->mesh->getMaterial();
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->getTranspMode(), c.mode) << "blendMode " << c.blendMode;
        // Holds in each of the three modes.
        EXPECT_TRUE(material->flags & eMaterial::TWO_SIDED);
    }
}

TEST_F(Electricity, OneSegmentIsAStraightThinRibbonPairToTheMiddleOfTheDiagonal) {
    arc->numSegments = 1;
    arc->maxY = 40.0f;
    begin();
    EXPECT_EQ(arc->mesh->getParent(), actor.get());
    eGeoSet* set = geometry();
    ASSERT_NE(set, nullptr);
    // Four strips of one segment, two vertices each.
    ASSERT_EQ(set->numVertices, 8);
    arc->modifier->apply(set);
    // The set keeps more than one copy of its points, and the modifier writes to the current one;
    // reading another would show old places.
    const e3fXArray& v = *set->points[set->currentCopy];
    // Strips 0 and 1 have this half width. Strips 2 and 3 have 0.8 of it and sit at half the
    // diagonal from (0, 0) to (100, 40), which is (50, 20).
    const float a = 0.3f * arc->width;
    expectNear(v[0], 0, a, 0, "strip 0 starts at the first corner");
    expectNear(v[1], 0, -a, 0, "strip 0");
    expectNear(v[2], a, 0, 0, "strip 1");
    expectNear(v[4], 50, 20 + 0.8f * a, 0, "strip 2 reaches the middle of the diagonal");
    expectNear(v[7], 50 - 0.8f * a, 20, 0, "strip 3");
}

TEST_F(Electricity, InnerPointsShakeWithinTheRadiusAndTheEndsStayOnTheLine) {
    arc->numSegments = 8;
    begin();
    eGeoSet* set = geometry();
    arc->modifier->apply(set);
    const e3fXArray& v = *set->points[set->currentCopy];
    // Eight segments with two vertices each. Strip 1 therefore starts at index 16.
    const int perStrip = 16;
    expectNear(v[perStrip], 0.3f * arc->width, 0, 0, "the first segment stays at the corner");
    bool shaken = false;
    for (int k = 1; k < 7; ++k) {
        // Strip 1 spreads along x, so the mean of the pair's x values is its centre, while y is
        // the same for both vertices.
        const ePoint4 mid((v[perStrip + 2 * k].x + v[perStrip + 2 * k + 1].x) / 2, v[perStrip + 2 * k].y, 0,
                          1);
        // The points of the line are 1 / 9 of the length apart: 11.1 for segment 1 and 66.7 for
        // segment 6. The loop leaves out the first and the last segment, which do not shake.
        const float line = 100.0f * float(k) / 9.0f;
        EXPECT_LE(std::fabs(mid.x - line), 0.5f * arc->radius * 3.0f) << "segment " << k;
        // One displaced point is enough. Without this check a perfectly straight arc would pass
        // the limit above.
        shaken = shaken || std::fabs(mid.x - line) > 1e-3f || std::fabs(mid.y) > 1e-3f;
    }
    EXPECT_TRUE(shaken);
}

TEST_F(Electricity, TheNoiseTableHoldsTheFractalNoiseAtWholeNumbers) {
    begin();
    // The hash at 0: 1 - ((-771171059) AND 0x7fffffff) / 2^30, in 32-bit arithmetic.
    EXPECT_NEAR(eElectricityModyfier::latticeNoise(0), 1.0f - 1376312589.0f / 1073741824.0f, 1e-6f);
    // Compared exactly, because an entry is the function's own result and not an approximation of
    // it.
    for (int v : {0, 1, 77, 255})
        EXPECT_EQ(eElectricityModyfier::noiseTable()[v], eElectricityModyfier::fractalNoise(float(v)));
    // The table has 256 entries and the index wraps: 256.5 is cut to 256 and gives entry 0, and -1
    // gives entry 255.
    EXPECT_EQ(eElectricityModyfier::tableNoise(256.5f), eElectricityModyfier::noiseTable()[0]);
    EXPECT_EQ(eElectricityModyfier::tableNoise(-1.0f), eElectricityModyfier::noiseTable()[255]);
}

TEST_F(Electricity, TheHumPlaysOnlyWithEmitSoundAndOnlyAfterEnabling) {
    // Without a device every play gives the silent stand-in sound, which shows that one started.
    const bool hadNoDevice = noSoundDevice();
    // This switch is global, so its former value is put back at the end.
    setNoSoundDevice(true);
    begin();
    EXPECT_EQ(arc->soundEmitter, nullptr);
    sendTo(arc.get(), "enableElectricity");
    EXPECT_EQ(arc->sound.get(), nullptr) << "no hum without emitSound";
    // Enabling shows the arc whether or not it has a hum.
    EXPECT_TRUE(arc->mesh->isVisible());

    fresh();
    arc->emitSound = true;
    begin();
    ASSERT_NE(arc->soundEmitter, nullptr);
    EXPECT_EQ(arc->soundEmitter->getName(), eString("electr sound emiter"));
    EXPECT_EQ(arc->sound.get(), nullptr) << "silent until enabled";
    sendTo(arc.get(), "enableElectricity");
    EXPECT_NE(arc->sound.get(), nullptr);
    sendTo(arc.get(), "disableElectricity");
    EXPECT_EQ(arc->sound.get(), nullptr);
    EXPECT_FALSE(arc->mesh->isVisible());
    setNoSoundDevice(hadNoDevice);
}

// ---- bolts ----

class Bolt : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        previous = eScene::current();
        scene = new eScene();
        eScene::setCurrent(scene.get());
        // The nodes are held by the scene they are made under; the fixture keeps plain pointers,
        // valid as long as the scene lives.
        group = new eGroup(eString("shaftsGroup"), scene.get());
        start = new eTransform(eString("start"), scene.get());
        end = new eTransform(eString("end"), scene.get());
        bolt = new eOneShaft;
        // Twelve segments and no end effect; the vertex counts below follow from the 12.
        bolt->setUp(new eMaterial, nullptr, 12, group);
    }
    void TearDown() override {
        // The bolt is let go while its scene is still the current one.
        bolt = nullptr;
        eScene::setCurrent(previous);
    }
    // Sets the world placement as well, because the bolt is updated here without a scene update
    // that would derive it.
    void place(eTransform* node, const ePoint3& at) {
        const eSRP srp(1.0f, eQuat::identity(), at);
        node->setSRP(srp);
        node->setWorldSRP(srp);
    }

    eRef<eScene> scene;
    eScene* previous = nullptr;
    eGroup* group = nullptr;
    eTransform* start = nullptr;
    eTransform* end = nullptr;
    eRef<eOneShaft> bolt;
};

TEST_F(Bolt, ABoltFadesWithItsLifeAndIsFreeFiveFramesAfterItEnds) {
    EXPECT_EQ(bolt->mesh->getName(), eString("Shaft"));
    EXPECT_EQ(bolt->mesh->getParent(), group);
    bolt->reset();
    EXPECT_TRUE(bolt->isFree());
    place(start, {0, 0, 0});
    place(end, {300, 0, 0});
    bolt->setStart(start);
    bolt->endAtNode(end);
    EXPECT_EQ(bolt->endXform->getParent(), end);
    EXPECT_FLOAT_EQ(bolt->endXform->getLocalSRP().scale, 0.4f);
    bolt->setLife(10.0f);
    bolt->update(1.0f);
    EXPECT_TRUE(bolt->mesh->isVisible());
    // One frame of ten has passed, so 0.9 of the life remains: 0.9 squared plus 0.1 = 0.91.
    EXPECT_NEAR(bolt->modifier->intensity, 0.9f * 0.9f + 0.1f, 1e-5f);
    expectNear(bolt->modifier->minCorner, 0, 0, 0, "the arc starts at the start node");
    expectNear(bolt->modifier->maxCorner, 300, 0, 0, "and ends at the end node");
    // The box reaches 64 beyond the end at 300, which leaves room for the arc's shaking.
    EXPECT_FLOAT_EQ(bolt->mesh->localBox.maximum.x, 364.0f);

    // Nine more frames bring the life to exactly 0. The next one takes it to -1 and hides the
    // mesh, four more reach -5, which is not yet free, and the one after, at -6, frees the bolt.
    for (int i = 0; i < 9; ++i)
        bolt->update(1.0f);
    EXPECT_EQ(bolt->life, 0.0f);
    bolt->update(1.0f);
    EXPECT_FALSE(bolt->mesh->isVisible());
    EXPECT_TRUE(bolt->endXform->isVisible()) << "the end effect stays a little longer";
    for (int i = 0; i < 4; ++i)
        bolt->update(1.0f);
    EXPECT_FALSE(bolt->isFree()) << "free only below -5";
    bolt->update(1.0f);
    EXPECT_TRUE(bolt->isFree());
    EXPECT_FALSE(bolt->endXform->isVisible());
}

TEST_F(Bolt, ABoltBeyondItsReachOrWithoutAStartIsNotDrawn) {
    place(start, {0, 0, 0});
    bolt->setStart(start);
    // Half a unit beyond the reach of 2000. An end given as a point has no node to hang under, so
    // the end effect goes to the bolts' group, with scale 0.1 instead of 0.4.
    bolt->endAtPoint({2000.5f, 0, 0});
    EXPECT_EQ(bolt->endXform->getParent(), group);
    EXPECT_FLOAT_EQ(bolt->endXform->getLocalSRP().scale, 0.1f);
    // The three updates below use up 3 of these 10 frames, so a hidden mesh is never due to the
    // end of the life.
    bolt->setLife(10.0f);
    bolt->update(1.0f);
    EXPECT_FALSE(bolt->mesh->isVisible());
    // Both corners at the start leave no stale arc from an earlier end in the modifier.
    expectNear(bolt->modifier->maxCorner, 0, 0, 0, "the arc collapses to its start");

    bolt->endAtPoint({2000.0f, 0, 0});
    bolt->update(1.0f);
    EXPECT_TRUE(bolt->mesh->isVisible()) << "2000 is still within reach";

    bolt->setStart(nullptr);
    bolt->update(1.0f);
    EXPECT_FALSE(bolt->mesh->isVisible());
}

TEST_F(Bolt, TheArcRunsFromTheEndToTheStartWidestAtTheStart) {
    place(start, {0, 0, 0});
    bolt->setStart(start);
    // Twelve points have 11 gaps, so this length puts them 100 apart.
    bolt->endAtPoint({0, 1100, 0});
    bolt->setLife(4.0f);
    bolt->update(1.0f);
    eGeoSet* set = bolt->mesh->getGeoSet();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->numVertices, 48) << "two ribbons of 2 x 12 vertices";
    bolt->modifier->apply(set);
    const e3fXArray& v = *set->points[set->currentCopy];
    const float w = bolt->modifier->width;
    // The width factor grows by 0.7 / 11 with each point and already has one step at point 0: 0.3
    // + 0.064 = 0.364 at the end, and 0.3 + 0.7 x 12 / 11 = 1.064 at the start, slightly above the
    // full width.
    expectNear(v[0], 0, 1100, w * (0.3f + 0.7f / 11.0f), "point 0 lies at the end, thin");
    expectNear(v[22], 0, 0, w * (0.3f + 0.7f * 12.0f / 11.0f), "the last point lies at the start");
    // Ribbon 1 begins after the 24 vertices of ribbon 0. The two spread along x and z, across an
    // arc that runs along y.
    expectNear(v[24 + 1], -w * (0.3f + 0.7f / 11.0f), 1100, 0, "ribbon 1 spreads along x");
    const eGeoArray<ePoint4>& colors = *set->colors;
    // The fade reaches the picture through the alpha of the vertex colours.
    EXPECT_NEAR(colors[0].w, bolt->modifier->intensity, 1e-6f);
}

TEST_F(Bolt, TheInstalledLinkMakesBoltsForTheActorGadgets) {
    // Null brings back the default link, so shaftLink can still be called and simply makes no
    // strip.
    setShaftLink(nullptr);
    EXPECT_EQ(shaftLink().makeShaft(nullptr, nullptr, 20, group).get(), nullptr);
    installShaftLink();
    eRef<eShaftStrip> strip = shaftLink().makeShaft(nullptr, nullptr, 20, group);
    ASSERT_NE(strip.get(), nullptr);
    // The cast is valid because the link installed above makes bolts of this class.
    auto* made = static_cast<eOneShaft*>(strip.get());
    EXPECT_EQ(made->modifier->segments, 20);
    strip->setArcValue(42.0f);
    EXPECT_EQ(made->modifier->radius, 42.0f);
    setShaftLink(nullptr);
}

TEST_F(Bolt, TheExplosionsLinkMakesItsStripsWithTheElectricityEffect) {
    eRef<eBitmap> bitmap(new eBitmap(4, 4, eBitmap::RGBA8));
    // Both resources are put in the cache under the names and loaders with which the link asks for
    // them, so no file is read.
    theFactory.add("misc/shaft.bmp", bitmap.get(), eBitmap::factoryLoad);
    eRef<eGroup> effect(new eGroup(eString("electricity")));
    theFactory.add(eShaft::MODEL, effect.get(), loadGroupFromFile);

    setExplosionShaftLink(nullptr);
    installExplosionShaftLink();
    ASSERT_NE(explosionShaftLink(), nullptr);
    eArray<eRef<eExplosionShaft>> strips;
    explosionShaftLink()->buildShafts(group, 16, strips);
    ASSERT_EQ(strips.count(), 16);
    for (int i = 0; i < strips.count(); ++i) {
        EXPECT_NE(strips[i]->effectTransform(), nullptr) << "strip " << i << " carries the effect";
    }
    EXPECT_EQ(eScene::current(), scene.get()) << "the effect's archive leaves the level's scene current";

    place(start, ePoint3(0.0f, 0.0f, 0.0f));
    place(end, ePoint3(100.0f, 0.0f, 0.0f));
    strips[0]->setSource(start);
    strips[0]->setTarget(end);
    strips[0]->setLifeTime(10.0f);
    // The cast brings the pointer to the type getParent returns, so that the two can be compared.
    EXPECT_EQ(strips[0]->effectTransform()->getParent(), static_cast<eGroup*>(end))
        << "the end effect hangs under the target";
    // The link and the cache are global and this fixture's TearDown touches neither, so the test
    // clears them itself.
    setExplosionShaftLink(nullptr);
    theFactory.clear();
}

} // namespace
