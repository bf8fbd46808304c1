// The direction arrow: its heading step (910 units at most, the short way, 16-bit wrap), where it
// wants to point (target in the owner's frame, pi without a target or looking forward), the
// rotating node's final turn, and the model's camera.
#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera.h"
#include "game/screens/direction_arrow.h"
#include "game/screens/tests/screen_fixture.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks how eUIDirectionArrow turns and what it takes from its model. turnStep is first tested
// alone as arithmetic on angles; the fixture then drives a whole arrow with an owner and a target.
// useModel supplies the rotating node and the camera, and each onPostUpdate moves the angle one
// step toward desiredHeading. setTarget has to follow restart, because restart drops the target.
constexpr float PI = 3.14159265358979f;
// A full turn is 65536 units, so a radian is about 10430 units and the 910-unit limit is close to
// 5 degrees.
constexpr float UNIT = 2.0f * PI / 65536.0f;

TEST(DirectionArrow, TurnsAtMost910UnitsTheShortWay) {
    // From 3.0 to -3.0 is about 62582 units backward but only 2954 forward across the wrap, so the
    // step goes up: 31291 + 910 = 32201. PI is 32768 units, which wraps to -32768 in 16 bits, so
    // from 0 the arrow turns backward.
    const struct {
        const char* what;
        float from;
        float to;
        float result;
    } cases[] = {
        {"close: snaps", 0.0f, 500.0f * UNIT, 500.0f * UNIT},
        {"far ahead", 0.0f, 1.0f, 910.0f * UNIT},
        {"far behind", 0.0f, -1.0f, -910.0f * UNIT},
        {"across the wrap: the short way", 3.0f, -3.0f,
         float(std::int16_t(std::int32_t(3.0f * 10430.378f) + 910)) * UNIT},
        {"half a turn from 0", 0.0f, PI, -910.0f * UNIT},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(eUIDirectionArrow::turnStep(c.from, c.to), c.result, 1e-4f) << c.what;

    // Behind, from heading 0: 910 units a step until it arrives.
    float angle = 0.0f;
    int steps = 0;
    // The angle runs down toward -PI, and remainder folds that onto PI so that arrival is noticed.
    // The cap of 100 ends the loop if the heading never settles.
    while (std::fabs(std::remainder(angle - PI, 2.0f * PI)) > 1e-3f && steps < 100) {
        const float next = eUIDirectionArrow::turnStep(angle, PI);
        // Thirty steps cover 27300 of the 32768 units, so the shorter arriving step is not among
        // them.
        if (steps < 30) {
            EXPECT_NEAR(std::fabs(std::remainder(next - angle, 2.0f * PI)), 910.0f * UNIT, 1e-4f) << steps;
        }
        angle = next;
        ++steps;
    }
    EXPECT_EQ(steps, 37) << "32768 / 910, rounded up";
}

class DirectionArrowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerScreenClassTable(); }
    void SetUp() override {
        owner = new Actor;
        target = new Actor;
        arrow = new eUIDirectionArrow;
        model = new eGroup(eString("arrow"));
        rot = new eTransform(eString("+rot"), model.get());
    }
    void place(Actor* actor, const ePoint3& at, float heading) {
        actor->setWorldSRP(eSRP(1.0f, eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, heading), at));
    }
    float rotationAboutZ() const {
        const eQuat q = rot->getLocalSRP().rotation;
        // This gives the full angle only while the node turns purely about Z. A half turn can come
        // out as PI or -PI, so the test compares its absolute value.
        return 2.0f * std::atan2(q.z, q.w);
    }

    eRef<Actor> owner;
    eRef<Actor> target;
    eRef<eUIDirectionArrow> arrow;
    eRef<eGroup> model;
    eRef<eTransform> rot;
};

TEST_F(DirectionArrowTest, PointsAtTheTargetInTheOwnersFrame) {
    arrow->useModel(model.get());
    ASSERT_EQ(arrow->rotatingNode(), rot.get());
    arrow->begin(owner.get(), nullptr);
    arrow->restart();
    EXPECT_NEAR(arrow->desiredHeading(), PI, 1e-6f) << "no target";

    place(owner.get(), ePoint3(100.0f, 100.0f, 0.0f), 0.0f);
    place(target.get(), ePoint3(100.0f, 600.0f, 0.0f), 0.0f);
    arrow->setTarget(target.get());
    EXPECT_NEAR(arrow->desiredHeading(), 0.0f, 1e-5f) << "straight along +Y";
    // restart left the angle at PI. Half a turn takes 37 steps, so 40 are enough to arrive at 0.
    for (int i = 0; i < 40; ++i)
        arrow->onPostUpdate();
    EXPECT_NEAR(arrow->angle(), 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(rotationAboutZ()), PI, 1e-3f) << "a half turn on top of the heading";

    // The owner turned a quarter: the target (world +Y) lies along the owner's +X or -X.
    place(owner.get(), ePoint3(100.0f, 100.0f, 0.0f), PI / 2.0f);
    // The sign is taken from the owner's own rotated X axis, so the check holds whichever way a
    // positive heading turns: if that axis now points along world +Y, the target lies on it and
    // the heading is PI / 2.
    const ePoint3 ownersX = owner->getWorldSRP().rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(arrow->desiredHeading(), ownersX.y > 0.0f ? PI / 2.0f : -PI / 2.0f, 1e-4f);

    arrow->lookForward = true;
    EXPECT_NEAR(arrow->desiredHeading(), PI, 1e-6f);
    arrow->lookForward = false;

    arrow->hide();
    EXPECT_FALSE(arrow->isShown());
    // The angle is near 0 and the wanted heading a quarter turn away, so a single update must
    // change it.
    const float before = arrow->angle();
    arrow->onPostUpdate();
    EXPECT_NE(arrow->angle(), before) << "hidden, it still follows";

    arrow->restart();
    EXPECT_TRUE(arrow->isShown());
    // restart sets the angle to PI at once instead of stepping there.
    EXPECT_NEAR(arrow->angle(), PI, 1e-6f);
    EXPECT_NEAR(arrow->desiredHeading(), PI, 1e-6f) << "restart forgets the target";
    arrow->end(owner.get(), nullptr);
}

TEST_F(DirectionArrowTest, TakesTheModelsCameraOrADefaultOne) {
    arrow->useModel(model.get());
    EXPECT_EQ(arrow->cameraEye(), ePoint3(0.0f, -1000.0f, 300.0f));
    EXPECT_EQ(arrow->cameraTarget(), ePoint3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(arrow->cameraFov(), 60.0f);
    EXPECT_STREQ(model->getName().c_str(), "eUIDirectionArrow.root");

    eRef<eGroup> withCamera = new eGroup(eString("arrow"));
    new eTransform(eString("+rot"), withCamera.get());
    // These references keep the camera and its target alive once useModel has taken them out of
    // the group, so their parents can still be checked below.
    eRef<eCamera> camera = new eCamera(eString("Camera01"));
    eRef<eTransform> aim = new eTransform(eString("Camera01.Target"), withCamera.get());
    camera->attachTo(withCamera.get());
    camera->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, -500.0f, 100.0f)));
    aim->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 50.0f)));
    camera->setCameraTarget(aim.get());
    camera->setFovX(0.5f);
    arrow->useModel(withCamera.get());
    EXPECT_EQ(arrow->cameraEye(), ePoint3(0.0f, -500.0f, 100.0f));
    EXPECT_EQ(arrow->cameraTarget(), ePoint3(0.0f, 0.0f, 50.0f));
    // setFovX takes radians while cameraFov gives degrees: 0.5 becomes about 28.65.
    EXPECT_FLOAT_EQ(arrow->cameraFov(), 0.5f * 57.2957763671875f);
    EXPECT_EQ(camera->getParent(), nullptr) << "a childless camera and target leave the model";
    EXPECT_EQ(aim->getParent(), nullptr);
}

TEST_F(DirectionArrowTest, AModelWithoutItsRotatingNodeWarnsAndDoesNotTurn) {
    eRef<eGroup> bare = new eGroup(eString("arrow"));
    const std::string out = consoleOf([&] { arrow->useModel(bare.get()); });
    EXPECT_NE(out.find("eTransform '+rot' not found."), std::string::npos) << out;
    EXPECT_EQ(arrow->rotatingNode(), nullptr);
    arrow->restart();
    arrow->onPostUpdate();
    // Without a node the angle is still stepped. PI may come back as -PI through the 16-bit wrap,
    // so the difference is folded before comparing.
    EXPECT_NEAR(std::remainder(arrow->angle() - PI, 2.0f * PI), 0.0f, 1e-5f);
}

} // namespace
