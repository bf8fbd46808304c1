#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/scene.h"
#include "engine/world/collision_mgr.h"
#include "gadgets/actor/pushable_object.h"
#include "gadgets/actor/tests/collision_fixture.h"
#include "gadgets/hero/item_services.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Two player heroes, each with a pushable list.
class TwoHeroes : public eHeroItemServices {
public:
    int playerHeroes(Actor** out, int max) override {
        int n = 0;
        for (Actor* hero : heroes)
            if (n < max)
                out[n++] = hero;
        return n;
    }
    ePushableList* pushables(Actor* hero) override { return &lists[hero]; }

    std::vector<Actor*> heroes;
    std::map<Actor*, ePushableList> lists;
};

class PushableTest : public CollisionFixture {
protected:
    void TearDown() override {
        if (crate)
            crate->end(actor, nullptr);
        setHeroItemServices(nullptr);
    }
    // The crate actor at the point over everything built so far, its gadget begun.
    ePushableObject& start(const ePoint3& at, float gravity = 0.0f, float radius = 50.0f) {
        actor = addActor("crate", at, 2000);
        collideWithAll(actor);
        crate = new ePushableObject;
        crate->cylinderR = radius;
        crate->gravity = gravity;
        stdoutOf([&] { crate->begin(actor, nullptr); });
        return *crate;
    }
    ePoint3 position() const { return actor->getWorldSRP().position; }
    void update(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            crate->update(nullptr);
    }

    HearingActor* actor = nullptr;
    eRef<ePushableObject> crate;
};

// At rest (no speed, no push sound) the object only follows its floor.
TEST_F(PushableTest, AtRestItOnlyFollowsItsFloor) {
    eTriMesh* floor = addFloor("floor", 0.0f);
    ePushableObject& object = start(ePoint3(10, 20, 0));
    object.previousGround = floor;
    object.previousGroundPosition = ePoint3(0, 0, 0);
    update(3);
    EXPECT_FLOAT_EQ(position().x, 10.0f);
    EXPECT_FLOAT_EQ(position().y, 20.0f);
    EXPECT_FLOAT_EQ(position().z, 0.0f);

    level->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(5, -3, 2)));
    update();
    EXPECT_FLOAT_EQ(position().x, 15.0f);
    EXPECT_FLOAT_EQ(position().y, 17.0f);
    EXPECT_FLOAT_EQ(position().z, 2.0f);
    // The box follows too.
    eBox3 box = actor->getALBox()->getBox();
    EXPECT_FLOAT_EQ((box.minimum.x + box.maximum.x) / 2.0f, 15.0f);
    update();
    EXPECT_FLOAT_EQ(position().x, 15.0f);
}

// Pushed off an edge: nothing within 60 below, so it falls with gravity and an air drag of
// 0.002 v^2 per component, then lands on the floor below and comes to rest there.
TEST_F(PushableTest, OverAnEdgeItFallsWithAirDragAndRestsBelow) {
    addTriangles(
        "ledge",
        {{-2000, -500, 0}, {-80, -500, 0}, {-80, 500, 0}, {-2000, -500, 0}, {-80, 500, 0}, {-2000, 500, 0}});
    addFloor("ground", -500.0f);
    ePushableObject& object = start(ePoint3(0, 0, 0), 2.0f);
    object.velocity = ePoint3(5, 0, 0);
    update();
    EXPECT_TRUE(object.noGround);
    EXPECT_TRUE(object.fallVertical);
    EXPECT_NEAR(object.velocity.x, 5.0f - 0.002f * 25.0f, 1e-5f);
    EXPECT_NEAR(object.velocity.z, -2.0f, 1e-5f);
    EXPECT_NEAR(position().x, 4.95f, 1e-4f);
    EXPECT_NEAR(position().z, -2.0f, 1e-4f);
    update();
    float vx = 4.95f - 0.002f * 4.95f * 4.95f;
    EXPECT_NEAR(object.velocity.x, vx, 1e-4f);
    EXPECT_NEAR(object.velocity.z, -4.0f + 0.002f * 4.0f, 1e-4f);

    update(120);
    EXPECT_NEAR(position().z, -500.0f, 0.5f);
    EXPECT_FALSE(object.noGround);
    EXPECT_FALSE(object.falling);
    float rested = position().x;
    update(10);
    EXPECT_NEAR(position().x, rested, 0.01f);
    EXPECT_NEAR(position().z, -500.0f, 0.5f);
}

// Pushed over a cliff edge, the object falls down along the cliff's face, whether it rubs the face or
// falls clear of it, and comes to rest on the ground below, not hanging beside the face or above
// the ground. Radii on either side of the 60 the ground trace reaches below the object.
TEST_F(PushableTest, OverACliffItFallsAlongTheFaceToTheGround) {
    struct Case {
        const char* what;
        float radius;
        float x;
        float vx;
    };
    for (const Case& c :
         {Case{"rubbing the face", 30.0f, 20.0f, -2.0f}, Case{"clear of the face", 30.0f, 45.0f, 0.5f},
          Case{"wide, rubbing the face", 50.0f, 40.0f, -2.0f},
          Case{"wide, clear of the face", 50.0f, 70.0f, 0.5f}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        colliders.clear();
        actors.clear();
        // The plateau's top at 0 for x up to 0, its face there down to the ground at -400.
        addTriangles(
            "plateau",
            {{-2000, -500, 0}, {0, -500, 0}, {0, 500, 0}, {-2000, -500, 0}, {0, 500, 0}, {-2000, 500, 0}});
        addWallAtX("face", 0.0f, -400.0f, 0.0f);
        addFloor("ground", -400.0f);
        ePushableObject& object = start(ePoint3(c.x, 0, 0), 1.0f, c.radius);
        object.velocity = ePoint3(c.vx, 0, 0);
        update(200);
        EXPECT_NEAR(position().z, -400.0f, 0.5f);
        // Outside the face: a resting object keeps the little it sank into it.
        EXPECT_GT(position().x, c.radius - 5.0f);
        EXPECT_FALSE(object.noGround);
        EXPECT_FALSE(object.falling);
        ePoint3 rested = position();
        update(10);
        EXPECT_NEAR(position().x, rested.x, 0.01f);
        EXPECT_NEAR(position().z, rested.z, 0.01f);
        crate->end(actor, nullptr);
        crate = nullptr;
    }
}

// On a slope (|n.z| 0.9) the object slides only under gravity.
TEST_F(PushableTest, OnASlopeItSlidesOnlyUnderGravity) {
    for (float gravity : {0.0f, 2.0f}) {
        SCOPED_TRACE(gravity);
        SetUp();
        colliders.clear();
        actors.clear();
        // z = -k x with n.z = 0.9.
        float k = std::sqrt(1.0f / 0.81f - 1.0f);
        addTriangles("slope", {{-2000, -2000, 2000 * k},
                               {2000, -2000, -2000 * k},
                               {2000, 2000, -2000 * k},
                               {-2000, -2000, 2000 * k},
                               {2000, 2000, -2000 * k},
                               {-2000, 2000, 2000 * k}});
        ePushableObject& object = start(ePoint3(0, 0, 0), gravity);
        object.moving = true;
        update(5);
        EXPECT_NEAR(std::fabs(object.groundNormal.z), 0.9f, 1e-4f);
        if (gravity == 0.0f) {
            EXPECT_FLOAT_EQ(position().x, 0.0f);
            EXPECT_FLOAT_EQ(position().z, 0.0f);
        } else {
            EXPECT_GT(position().x, 1.0f);
            EXPECT_LT(position().z, 0.0f);
        }
        crate->end(actor, nullptr);
        crate = nullptr;
    }
}

// The push-out moves the object by at most max(|velocity|, 3) dt.
TEST_F(PushableTest, AMoveLongerThanTheAllowedStepIsShortened) {
    addFloor("floor", 0.0f);
    ePushableObject& object = start(ePoint3(0, 0, 100));
    struct Case {
        float dt;
        ePoint3 velocity;
        float z;
    };
    for (const Case& c : {Case{1.0f, {0, 0, 0}, 0.0f}, Case{0.5f, {0, 0, 0}, -0.5f},
                          Case{0.1f, {0, 0, 10}, -1.0f}, Case{0.1f, {0, 0, 0}, -1.7f}}) {
        ePoint3 at(0, 0, -2), out;
        object.moveWithCollision(out, at, c.dt, c.velocity);
        EXPECT_NEAR(at.z, c.z, 1e-3f) << c.dt;
        EXPECT_NEAR(at.x, 0.0f, 1e-4f);
    }
    // Without ground a downward correction that is too long leaves the object where it was.
    object.noGround = true;
    ePoint3 at(0, 0, 2), out;
    object.moveWithCollision(out, at, 0.1f, ePoint3(0, 0, 0));
    EXPECT_FLOAT_EQ(at.z, 2.0f);
}

TEST_F(PushableTest, PushEventsAndTheSoundFollowTheHero) {
    addFloor("floor", 0.0f);
    ePushableObject& object = start(ePoint3(0, 0, 0));
    object.startPush(nullptr);
    object.startPush(nullptr);
    object.takePose(eSRP(1.0f, eQuat::identity(), ePoint3(5, 0, 0)));
    object.takePose(eSRP(1.0f, eQuat::identity(), ePoint3(10, 0, 0)));
    object.stop();
    object.endPush();
    EXPECT_EQ(theHeard, (std::vector<std::string>{"crate.startPush", "crate.startSnd", "crate.endSnd",
                                                  "crate.endPush"}));
    EXPECT_FLOAT_EQ(position().x, 10.0f);
}

// Once the level's box requests are carried out, a hero (a dynamic box) beside the object still has
// the object among its colliders, so its walk meets the object it is to push; and the object's own
// queries still see the hero and the world.
TEST_F(PushableTest, AfterTheLevelsBoxRequestsTheHeroStillMeetsTheObject) {
    eRef<eScene> scene(new eScene);
    eTriMesh* floor = addFloor("floor", 0.0f);
    HearingActor* hero = addActor("hero", ePoint3(0, 0, 50));
    start(ePoint3(90, 0, 50), 0.0f, 30.0f);
    scene->collisionMgr().processRequests();

    const eALBox* heroBox = hero->getALBox();
    const eALBox* crateBox = actor->getALBox();
    ASSERT_NE(crateBox, nullptr);
    EXPECT_EQ(crateBox->group(), heroBox->group());
    auto has = [](const eALBox* box, const eNode* node) {
        return std::find(box->colliders().begin(), box->colliders().end(), node) != box->colliders().end();
    };
    EXPECT_TRUE(has(heroBox, actor));
    EXPECT_TRUE(has(crateBox, hero));
    EXPECT_TRUE(has(crateBox, floor));
    EXPECT_EQ(scene->collisionMgr().requestCount(), 0);
}

// "register" lists the object once with every player hero; when it goes while listed it leaves
// every list, the last entry taking its place.
TEST_F(PushableTest, RegisteredOnceAndRemovedFromEveryListWhenDestroyed) {
    TwoHeroes services;
    HearingActor* first = addActor("first", ePoint3(0, 0, 0));
    HearingActor* second = addActor("second", ePoint3(0, 0, 0));
    services.heroes = {first, second};
    setHeroItemServices(&services);
    addFloor("floor", 0.0f);
    eRef<ePushableObject> other1(new ePushableObject), other2(new ePushableObject);
    ePushableObject& object = start(ePoint3(0, 0, 0));
    eRef<eMsg> reg(new eMsg("register"));
    object.handleMsg(reg.get());
    object.handleMsg(reg.get());
    for (Actor* hero : services.heroes) {
        services.lists[hero].addPushable(other1.get());
        services.lists[hero].addPushable(other2.get());
        ASSERT_EQ(services.lists[hero].count(), 3);
        EXPECT_EQ(services.lists[hero].at(0), &object);
    }
    crate->end(actor, nullptr);
    crate = nullptr;
    for (Actor* hero : services.heroes) {
        ASSERT_EQ(services.lists[hero].count(), 2);
        EXPECT_EQ(services.lists[hero].at(0), other2.get());
        EXPECT_EQ(services.lists[hero].at(1), other1.get());
    }

    // Destroyed without end: the destructor takes it out as well.
    eRef<ePushableObject> lone(new ePushableObject);
    lone->handleMsg(reg.get());
    EXPECT_EQ(services.lists[first].count(), 3);
    lone = nullptr;
    EXPECT_EQ(services.lists[first].count(), 2);
    EXPECT_EQ(services.lists[second].count(), 2);
}

// A hero that is no longer a player hero when the object goes still loses the object from its list.
TEST_F(PushableTest, LeavesTheListOfAHeroThatIsNoLongerAPlayer) {
    TwoHeroes services;
    HearingActor* first = addActor("first", ePoint3(0, 0, 0));
    HearingActor* second = addActor("second", ePoint3(0, 0, 0));
    services.heroes = {first, second};
    setHeroItemServices(&services);
    eRef<ePushableObject> lone(new ePushableObject);
    eRef<eMsg> reg(new eMsg("register"));
    lone->handleMsg(reg.get());
    services.heroes = {second};
    lone = nullptr;
    EXPECT_EQ(services.lists[first].count(), 0);
    EXPECT_EQ(services.lists[second].count(), 0);
}

// A position curve along x that stops at 100, and an animation keyed as whole transforms.
class SlideCtrl : public eCtrl<ePoint3> {
public:
    ePoint3 evaluate(float frame) override { return ePoint3(std::min(frame, 100.0f), 0.0f, 0.0f); }
};
class WholeSRPCtrl : public eCtrl<eSRP> {
public:
    eSRP evaluate(float) override { return eSRP::identity(); }
};

// The end point is where the actor's animation ends, carried through its parent; the actor keeps
// the animation only when it is to copy it.
TEST_F(PushableTest, TheEndPointIsWhereTheActorsAnimationEnds) {
    level->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 50)));
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        HearingActor* slider = addActor("slider", ePoint3(0, 0, 0));
        level->attachChild(slider);
        slider->setSRPCtrl(new eSRPCombineCtrl(nullptr, nullptr, new SlideCtrl));
        eRef<ePushableObject> object(new ePushableObject);
        object->takeEndPtFromAnim = true;
        object->copyAnimationFromProxy = copy;
        stdoutOf([&] { object->begin(slider, nullptr); });
        EXPECT_TRUE(object->takeEndPtFromAnim);
        EXPECT_NEAR(object->endPoint.x, 100.0f, 1e-4f);
        EXPECT_NEAR(object->endPoint.z, 50.0f, 1e-4f);
        EXPECT_EQ(slider->getSRPCtrl() != nullptr, copy);
        object->end(slider, nullptr);
    }
}

TEST_F(PushableTest, AnAnimationNotCombinedFromCurvesIsFatalAndNoneIsAWarning) {
    QuietFatalReports quiet;
    HearingActor* whole = addActor("whole", ePoint3(0, 0, 0));
    whole->setSRPCtrl(new WholeSRPCtrl);
    eRef<ePushableObject> object(new ePushableObject);
    object->takeEndPtFromAnim = true;
    std::string message = fatalMessage([&] { stdoutOf([&] { object->begin(whole, nullptr); }); });
    EXPECT_NE(message.find("whole: need eSRPCombineCtrl (got "), std::string::npos) << message;

    HearingActor* bare = addActor("bare", ePoint3(0, 0, 0));
    eRef<ePushableObject> still(new ePushableObject);
    still->takeEndPtFromAnim = true;
    std::string out = stdoutOf([&] { still->begin(bare, nullptr); });
    EXPECT_NE(out.find("WARNING: bare: _takeEndPtFromAnim: no animation"), std::string::npos) << out;
    EXPECT_FALSE(still->takeEndPtFromAnim);
    still->end(bare, nullptr);
}

} // namespace
