/*
 * Checks how the height of the pointer leads the rider's hand along a stroke path on the hero
 * horse. begin finds the horse's transform and the rider's own by name, setSpline hangs the path
 * in a node under the horse's transform, and update turns the pointer height of pad 0 into a point
 * on it, adds the offset and writes the sum to the constraint on the hand. The names and the
 * runtime link must therefore be set before start, and the path after it. Link and pads are
 * global, so the fixture puts them back.
 */
#include "engine/anim/spline3d.h"
#include "engine/scene/core/constrain_ctrl.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/window/pads.h"
#include "game/rules/horse_stroking.h"
#include "game/rules/tests/gadget_test_support.h"
#include "script/runtime/actor/runtime_link.h"

namespace {

// Names the test's horse as the current hero. The pointer does not own the actor; the fixture's
// ref does.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

// A rider with its IK transforms, a hero horse with the transform "spine" at (1000, 0, 0), and a
// stroke path along x whose point at t lies 300·t from its start.
class Stroking : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        resetPads();
        horse = new Actor;
        horse->setName(eString("horse"));
        scene->attachChild(horse);
        spine = place("spine", 1000.0f, 0.0f, horse);
        link.hero = horse;
        setRuntimeLink(&link);
        script = new Script(eString("avator"));
        int slot = script->declareGadget(script, eString("stroke"), &eHorseStroking::typeInfo);
        rider = makeActor(script, "rider");
        place("ik_target", 0.0f, 0.0f, rider);
        goal = place("hand", 0.0f, 0.0f, rider);
        stroking = static_cast<eHorseStroking*>(rider->gadget(slot));
        // Read by begin, which is why the tests that need a wrong name change it before they call
        // start.
        stroking->horseSplineParentName = eString("spine");
        stroking->ikTargetName = eString("ik_target");
        stroking->ikGoalParentName = eString("hand");
        path = new eSpline3D;
        // Each knot gives its position and then its two handles. With the handles at the thirds
        // the cubic becomes linear: at t = 0.5 x is 37.5 + 75 + 37.5 = 150.
        path->addKnot(ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f), ePoint3(100.0f, 0.0f, 0.0f),
                      eString("a"));
        path->addKnot(ePoint3(300.0f, 0.0f, 0.0f), ePoint3(200.0f, 0.0f, 0.0f), ePoint3(300.0f, 0.0f, 0.0f),
                      eString("b"));
    }
    void TearDown() override {
        if (stroking->owner())
            stroking->end(rider, script);
        // The link is a member of the fixture; left set, the runtime would keep a pointer to a
        // destroyed object.
        setRuntimeLink(nullptr);
        resetPads();
        SceneFixture::TearDown();
    }
    void start() {
        stroking->begin(rider, script);
        stroking->restart();
    }
    // The hand's target after one frame with the pointer at height y.
    ePoint3 handAt(float y) {
        // The pointer is set before the update that reads it. The constraint must exist, so both
        // of the rider's transforms have to be found first.
        getPad(0)->current.pointerY = y;
        stroking->update(frames(1.0f));
        return stroking->goalConstraint()->offset.position;
    }
    // Counts by name among the children of the spine, so an old path node left behind shows up.
    int strokeNodes() {
        int count = 0;
        for (int i = 0; i < spine->childCount(); ++i)
            count += spine->child(i)->getName() == "stroke_mocap_spline" ? 1 : 0;
        return count;
    }

    HeroLink link;
    eRef<Actor> horse;
    eTransform* spine = nullptr;
    eRef<Script> script;
    EventActor* rider = nullptr;
    eTransform* goal = nullptr;
    eHorseStroking* stroking = nullptr;
    eRef<eSpline3D> path;
};

// Height 0 is the end of the path and 1 its start. With s = 1 - y the middle rows follow s · s · 4
// / 3: 0.5 gives 1/3 and 0.25 gives 1/12, while s = 1 gives 1 and not 4/3. Inverted, the two ends
// change places.
TEST_F(Stroking, ThePointerHeightPicksThePointOnThePath) {
    struct Case {
        float y;
        bool invert;
        float t;
    };
    const Case cases[] = {
        {0.0f, false, 1.0f}, {1.0f, false, 0.0f}, {0.5f, false, 1.0f / 3.0f},
        {0.0f, true, 0.0f},  {1.0f, true, 1.0f},  {0.75f, false, 1.0f / 12.0f},
    };
    start();
    stroking->setSpline(path);
    ASSERT_NE(stroking->goalConstraint(), nullptr);
    EXPECT_TRUE(stroking->goalConstraint()->lockPosition);
    EXPECT_FALSE(stroking->goalConstraint()->lockRotation);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << (c.invert ? " inverted" : ""));
        EXPECT_NEAR(eHorseStroking::parameterFor(c.y, c.invert), c.t, 1e-6f);
        stroking->setInvertParameter(c.invert);
        const ePoint3 at = handAt(c.y);
        EXPECT_NEAR(at.x, 1000.0f + 300.0f * c.t, 0.01f);
        EXPECT_NEAR(at.y, 0.0f, 1e-3f);
    }
}

TEST_F(Stroking, TheOffsetTurnsWithTheHorse) {
    spine->placeAt(ePoint3(1000.0f, 0.0f, 0.0f), turn(degrees(90.0f)));
    start();
    stroking->setSpline(path);
    stroking->setOffset(ePoint3(10.0f, 0.0f, 5.0f));
    // Height 1 is t = 0, where the path adds nothing to the spine's position and only the offset
    // is left.
    const ePoint3 at = handAt(1.0f);
    // The path's start is at the spine; the offset turns a quarter with it.
    const ePoint3 turned = spine->getWorldSRP().rotation.rotate(ePoint3(10.0f, 0.0f, 5.0f));
    // Makes sure that the quarter turn really moved the 10 from x to y; its sign depends on how
    // turn counts.
    ASSERT_NEAR(std::fabs(turned.y), 10.0f, 1e-3f);
    EXPECT_NEAR(at.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(at.y, turned.y, 1e-3f);
    EXPECT_NEAR(at.z, 5.0f, 1e-3f);
    stroking->restart();
    EXPECT_NEAR(handAt(1.0f).y, 0.0f, 1e-3f) << "restart clears the offset";
}

TEST_F(Stroking, DeactivateLeavesTheHandAndActivateResumes) {
    start();
    stroking->setSpline(path);
    const ePoint3 before = handAt(1.0f);
    stroking->deactivate();
    EXPECT_FALSE(stroking->goalConstraint()->lockPosition) << "the animation places the hand";
    // Height 0 would lead to the path's end at 1300; an inactive gadget leaves the target where it
    // was.
    EXPECT_EQ(handAt(0.0f), before);
    stroking->activate();
    EXPECT_NEAR(handAt(0.0f).x, 1300.0f, 0.01f);
    // restart takes the active state from this field, which undoes the activate above.
    stroking->isInitialActive = false;
    stroking->restart();
    EXPECT_FALSE(stroking->goalConstraint()->lockPosition);
}

// Each setSpline makes a node of its own, so the one before has to leave the horse, or the nodes
// would pile up.
TEST_F(Stroking, ANewPathReplacesTheOldNode) {
    start();
    stroking->setSpline(path);
    stroking->setSpline(path);
    EXPECT_EQ(strokeNodes(), 1);
    EXPECT_EQ(stroking->pathNode()->getParent(), spine);
}

TEST_F(Stroking, WithoutTheHorseTransformThePathWaitsForAParent) {
    stroking->horseSplineParentName = eString("no such bone");
    start();
    stroking->setSpline(path);
    EXPECT_EQ(stroking->pathNode(), nullptr);
    stroking->setSplineParent(spine);
    stroking->setSpline(path);
    EXPECT_EQ(strokeNodes(), 1);
    // A parent set by hand lasts only until restart; here begin found none, so null comes back.
    stroking->restart();
    EXPECT_EQ(stroking->splineParent(), nullptr) << "restart goes back to begin's parent";
}

// A missing transform is reported under the name of its own field, and the one that was found is
// not mentioned. Without the goal there is no constraint, and setSpline and update must still run
// through without putting a controller on the hand.
TEST_F(Stroking, MissingRiderTransformsAreReportedAndTheHandStaysFree) {
    stroking->ikGoalParentName = eString("paw");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    start();
    std::string said = testing::internal::GetCapturedStdout();
    said += testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Transform stroke._ikGoalParentName = \"paw\" not found in 'avator'."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("_ikTargetName"), std::string::npos);
    EXPECT_EQ(stroking->goalConstraint(), nullptr);
    stroking->setSpline(path);
    getPad(0)->current.pointerY = 0.5f;
    stroking->update(frames(1.0f));
    EXPECT_EQ(goal->getSRPCtrl(), nullptr);
}

} // namespace
