// The camera deflector: its ease, the invisible faces it takes out of the camera query, the list it
// joins and leaves, and the follow camera's step that caps the camera below its roof.
#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "gadgets/camera/camera_deflector.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CameraDeflector : public ::testing::Test, private QuietFatalReports {
protected:
    // The actor stands at the origin below a parent that holds the invisible faces.
    void SetUp() override {
        parent = new eGroup(eString("parent"));
        faces = new eGroup(eString("!invisibleface"), parent);
        wood = new eNode(eString("!invisibleface_wood"), faces);
        plain = new eNode(eString("!invisibleface"), faces);
        owner = new Actor();
        parent->attachChild(owner);
        owner->setWorldSRP(eSRP::identity());
        deflector = new eCameraDeflector();
        deflector->begin(owner, nullptr);
        deflector->restart();
    }
    void TearDown() override {
        if (deflector)
            deflector->end(owner, nullptr);
    }

    eRef<eGroup> parent;
    eGroup* faces = nullptr;
    eNode* wood = nullptr;
    eNode* plain = nullptr;
    eRef<Actor> owner;
    eRef<eCameraDeflector> deflector;
};

TEST_F(CameraDeflector, EasesTheDeflectionOutOverFifteenFramesPlusATenthOfTheStrength) {
    struct Case {
        float strength, easeTime;
    };
    // 600 reaches the 30-frame cap: 45; 50 gives 5 + 15.
    for (const Case& c : {Case{600.0f, 45.0f}, Case{50.0f, 20.0f}}) {
        deflector->restart();
        deflector->startDeflection(0.0f, c.strength);
        EXPECT_FLOAT_EQ(deflector->getEaseTime(), c.easeTime);
        EXPECT_FLOAT_EQ(deflector->getDeflection(), c.strength);
        deflector->startDeflection(c.easeTime / 2.0f, 1.0f);
        EXPECT_NEAR(deflector->getDeflection(), c.strength / 2.0f, 1e-3f) << "half-way; the strength kept";
        deflector->startDeflection(c.easeTime / 4.0f, 1.0f);
        EXPECT_NEAR(deflector->getDeflection(), c.strength * 0.125f, 1e-3f);
        deflector->startDeflection(c.easeTime / 4.0f, 1.0f);
        EXPECT_EQ(deflector->getDeflection(), 0.0f);
    }
    deflector->stopDeflection(true);
    EXPECT_FALSE(deflector->isActive());
    EXPECT_EQ(deflector->getDeflection(), 0.0f);
}

TEST_F(CameraDeflector, TakesItsFacesOutOfTheCameraQueryWhileActive) {
    ASSERT_EQ(deflector->face(0), wood);
    ASSERT_EQ(deflector->face(1), plain);
    wood->setNoCollideFlags(0x40);
    plain->setNoCollideFlags(0);
    deflector->startDeflection(1.0f, 100.0f);
    EXPECT_EQ(wood->getNoCollideFlags(), 0x48);
    EXPECT_EQ(plain->getNoCollideFlags(), 0x08);
    deflector->stopDeflection(false);
    EXPECT_EQ(plain->getNoCollideFlags(), 0x08) << "kept unless asked to restore";
    deflector->startDeflection(1.0f, 100.0f);
    deflector->stopDeflection(true);
    EXPECT_EQ(wood->getNoCollideFlags(), 0x40);
    EXPECT_EQ(plain->getNoCollideFlags(), 0x00);
}

TEST_F(CameraDeflector, LeavesItsListWhenItsGadgetEndsOrTheListGoesFirst) {
    eCameraDeflectorList list;
    list.add(deflector.get());
    ASSERT_EQ(list.count(), 1);
    deflector->end(owner, nullptr);
    EXPECT_EQ(list.count(), 0);
    {
        eCameraDeflectorList shortLived;
        shortLived.add(deflector.get());
    }
    // The deflector forgot the list that went: ending again touches nothing.
    deflector->end(owner, nullptr);
    list.add(deflector.get());
    deflector = nullptr;
    EXPECT_EQ(list.count(), 0);
}

TEST_F(CameraDeflector, CapsTheCameraBelowItsRoofAndLetsGoOutsideItsRange) {
    eCameraDeflectorList list;
    list.add(deflector.get());
    // The target stands 300 from the deflector; the camera beyond it on the far side, high up.
    const ePoint3 s(300, 0, 0);
    const ePoint3 p(600, 0, 400);
    ePoint3 out = applyCameraDeflectors(list, s, 100.0f, p, 1.0f);
    ASSERT_TRUE(deflector->isActive());
    // Strength: how far the camera is above the outer roof (h1 + h12 - 29 = 121); at first the
    // deflection lifts the cap above the camera, which comes down as it eases out.
    EXPECT_FLOAT_EQ(deflector->strength, 400.0f - 121.0f);
    EXPECT_EQ(out, p) << "the camera is not on the deflector's side: no swing, and no cap yet";
    // 600 from the deflector: between r1 and r2 the roof drops from h1 toward h1 + h12.
    const float roof = 180.0f - 30.0f * (600.0f - 470.0f) / (750.0f - 470.0f);
    for (int frame = 0; frame < 30; ++frame)
        out = applyCameraDeflectors(list, s, 100.0f, p, 1.0f);
    EXPECT_LT(out.z, 400.0f);
    EXPECT_GT(out.z, -29.0f + roof + 1.0f) << "still easing";
    for (int frame = 0; frame < 15; ++frame)
        out = applyCameraDeflectors(list, s, 100.0f, p, 1.0f);
    EXPECT_NEAR(out.z, -29.0f + roof, 1e-3f);

    // On the deflector's side the camera swings round it by at most 29 / 3.
    const ePoint3 near(100, 0, 100);
    out = applyCameraDeflectors(list, s, 100.0f, near, 1.0f);
    EXPECT_NEAR((ePoint3(out.x, out.y, 0) - ePoint3(near.x, near.y, 0)).length(), 29.0f / 3.0f, 1e-3f);

    // Far away the deflector stops; the camera is left alone.
    const ePoint3 far(2000, 0, 0);
    out = applyCameraDeflectors(list, far, 100.0f, far + ePoint3(300, 0, 400), 1.0f);
    EXPECT_FALSE(deflector->isActive());
    EXPECT_EQ(out, far + ePoint3(300, 0, 400));
}

} // namespace
