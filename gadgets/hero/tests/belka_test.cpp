#include "engine/scene/core/scene.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/belka.h"
#include "gadgets/hero/horse.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A horse whose chassis is any body of the world: the test sets its pose and velocity.
class FakeHorse : public eOde_horse {
public:
    void setChassis(dxBody* body) { _horseChassisBody = body; }
};

// Counts the messages the bar's actor hears.
class Heard : public Gadget {
public:
    Heard(Actor* actor, std::vector<std::string>& log) : _log(log) {
        Gadget::begin(actor, nullptr);
        actor->addListener(this, &Heard::record, nullptr, nullptr);
    }

private:
    static int record(eObject* gadget, eMsg* msg) {
        static_cast<Heard*>(gadget)->_log.push_back(msg->name().c_str());
        return -1;
    }
    std::vector<std::string>& _log;
};

// A scene holding the obstacle's transform with the bar actor 100 above flat ground, and, when
// asked, the "$hero" actor with a fake horse. The world's users must all leave by the end.
class BelkaTest : public FatalReportTest {
protected:
    void SetUp() override {
        scene = new eScene;
        eScene::setCurrent(scene.get());
        obstacle = new eTransform(eString("g_obstacle_120_400_30"));
        scene->attachChild(obstacle, -1);
        bar = scripted("+belka01");
        bar->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 100.0f)));
        obstacle->attachChild(bar.get(), -1);
        heard = new Heard(bar.get(), log);
    }
    void TearDown() override {
        if (belka && belka->owner())
            belka->end(bar.get(), nullptr);
        eScene::setCurrent(nullptr);
        EXPECT_EQ(theOdeWorld().userCount(), 0) << "a test left a user behind";
    }

    eRef<Actor> scripted(const char* name) {
        eRef<Actor> made(new Actor);
        made->setName(eString(name));
        // Listeners hear messages only on an actor that runs a script.
        eRef<Script> script(new Script(eString(name)));
        made->setScript(script.get());
        return made;
    }

    // The bar begun and rested on flat solid ground at height 0.
    void beginBar() {
        belka = new eBelka;
        belka->begin(bar.get(), nullptr);
        belka->restart();
        eOdeWorld& world = theOdeWorld();
        ASSERT_EQ(world.addLevelMesh(ground, 4, {0, 1, 2, 0, 2, 3}, ODE_SOLID, nullptr, nullptr, "ground"),
                  0);
    }

    // The hero with a horse whose chassis stands at position and moves at velocity (per second).
    void addHorse(const ePoint3& position, const ePoint3& velocity) {
        eRef<Script> script(new Script(eString("horse")));
        int slot = script->declareGadget(script.get(), eString("horse"), &eOde_horse::typeInfo);
        hero = new Actor;
        hero->setName(eString("$hero"));
        hero->setScript(script.get());
        horse = new FakeHorse;
        hero->setGadget(slot, horse.get());
        scene->attachChild(hero.get(), -1);
        chassis = createOdeBody(theOdeWorld());
        setOdeBodyGravity(chassis, false);
        horse->setChassis(chassis);
        moveHorse(position, velocity);
    }
    void moveHorse(const ePoint3& position, const ePoint3& velocity) {
        setOdeBodyPosition(chassis, position);
        setOdeBodyLinearVelocity(chassis, velocity);
    }

    // Frames at 30 a second, each two sub-steps of half a frame.
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            invokeOdeWorldStep(1.0f / 30.0f);
    }
    float capsuleRadius() {
        float radius = 0.0f;
        float length = 0.0f;
        getOdeCapsuleSize(belka->capsule(), radius, length);
        return radius;
    }
    int hitGroundCount() const {
        int count = 0;
        for (const std::string& name : log)
            count += name == "hitGround";
        return count;
    }

    const ePoint4 ground[4] = {ePoint4(-5000, -5000, 0, 0), ePoint4(5000, -5000, 0, 0),
                               ePoint4(5000, 5000, 0, 0), ePoint4(-5000, 5000, 0, 0)};
    eRef<eScene> scene;
    eTransform* obstacle = nullptr;
    eRef<Actor> bar;
    eRef<Actor> hero;
    eRef<FakeHorse> horse;
    dxBody* chassis = nullptr;
    eRef<eBelka> belka;
    eRef<Heard> heard;
    std::vector<std::string> log;
};

TEST(BelkaNames, TheBarLengthIsTheSecondNumberOfTheObstacleName) {
    struct Case {
        const char* name;
        bool parsed;
        float length;
    };
    const Case cases[] = {{"g_obstacle_120_400_30", true, 400.0f}, {"g_obstacle_100_200_30", true, 200.0f},
                          {"g_obstacle_120_400", false, 0.0f},     {"obstacle_120_400_30", false, 0.0f},
                          {"g_obstacle_a_400_30", false, 0.0f},    {"", false, 0.0f}};
    for (const Case& c : cases) {
        float length = -1.0f;
        EXPECT_EQ(eBelka::parseBarLength(eString(c.name), length), c.parsed) << c.name;
        if (c.parsed) {
            EXPECT_EQ(length, c.length) << c.name;
        }
    }
}

TEST_F(BelkaTest, ABarOf400RestsAsACapsuleOf390ThatMeetsNoOtherBar) {
    beginBar();
    EXPECT_EQ(belka->barLength(), 400.0f);
    float radius = 0.0f;
    float length = 0.0f;
    getOdeCapsuleSize(belka->capsule(), radius, length);
    EXPECT_EQ(radius, 15.0f);
    EXPECT_EQ(length, 390.0f);
    dxGeom* geom = belka->capsule();
    EXPECT_EQ(odeGeomGetId(geom), BELKA);
    EXPECT_EQ(odeGeomGetFlags(geom), ODE_NO_RESPONSE);
    EXPECT_EQ(getOdeGeomCategory(geom), 2u);
    EXPECT_EQ(getOdeGeomCollide(geom), ~2u);
    const eOdeWorld& world = theOdeWorld();
    EXPECT_EQ(world.geomEntry(world.geomCount() - 1).name, "geomBelka");
    EXPECT_FALSE(isOdeBodyEnabled(belka->body()));
    EXPECT_FALSE(isOdeGeomEnabled(geom));

    // Nothing holds it up, yet it stays where it was put until it is hit.
    run(30);
    EXPECT_EQ(bar->getLocalSRP().position, ePoint3(0.0f, 0.0f, 100.0f));
    EXPECT_TRUE(log.empty());
}

TEST_F(BelkaTest, ABarInAMovedAndTurnedObstacleRestsAndFallsWhereItsActorStands) {
    // The obstacle stands at (1000, 2000, 0) turned a quarter about z: the bar runs along world y.
    const eQuat quarter = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, 3.14159265f / 2.0f);
    obstacle->setSRP(eSRP(1.0f, quarter, ePoint3(1000.0f, 2000.0f, 0.0f)));
    beginBar();
    ePoint3 rest = getOdeBodyPosition(belka->body());
    EXPECT_NEAR((rest - ePoint3(1000.0f, 2000.0f, 100.0f)).length(), 0.0f, 1e-3f);
    ePoint3 along = getOdeBodyRotation(belka->body()).rotate(ePoint3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(std::abs(along.y), 1.0f, 1e-5f);
    run(3);
    EXPECT_NEAR((bar->getLocalSRP().position - ePoint3(0.0f, 0.0f, 100.0f)).length(), 0.0f, 1e-3f)
        << "the actor keeps its place in the obstacle";

    addHorse(ePoint3(1000.0f, 2000.0f - 100.0f, 100.0f), ePoint3(600.0f, 0.0f, 0.0f));
    belka->enterHit();
    run(60);
    EXPECT_EQ(hitGroundCount(), 1);
    ePoint3 lying = getOdeBodyPosition(belka->body());
    EXPECT_GT(lying.x, 1050.0f) << "knocked along world x";
    EXPECT_NEAR((bar->getWorldSRP().position - lying).length(), 0.0f, 1e-3f);
}

TEST_F(BelkaTest, AParentThatNamesNoLengthIsAnErrorNamingIt) {
    for (const char* name : {"fence", "g_obstacle_120_10_30"}) {
        obstacle->setName(eString(name));
        belka = new eBelka;
        std::string message = fatalMessage([&] { belka->begin(bar.get(), nullptr); });
        EXPECT_NE(message.find(std::string("'") + name + "'"), std::string::npos) << message;
        belka->end(bar.get(), nullptr);
    }
}

TEST_F(BelkaTest, AKnockedBarFallsReportsTheGroundOnceThinsAndComesToRest) {
    beginBar();
    addHorse(ePoint3(0.0f, -100.0f, 100.0f), ePoint3(0.0f, 600.0f, 0.0f));
    belka->enterHit();
    run(1);
    // The kick gives the bar the horse's velocity, less a little drag.
    ePoint3 v = getOdeBodyVelocity(belka->body());
    EXPECT_NEAR(v.y, 600.0f, 40.0f);
    EXPECT_GT(bar->getLocalSRP().position.y, 5.0f) << "the actor follows the body";
    EXPECT_EQ(odeGeomGetFlags(belka->capsule()), ODE_WATER);

    bool bounced = false;
    bool fell = false;
    for (int frame = 2; frame <= 300; ++frame) {
        run(1);
        float vz = getOdeBodyVelocity(belka->body()).z;
        fell = fell || vz < -50.0f;
        bounced = bounced || (fell && vz > 20.0f);
        if (frame == 30) {
            EXPECT_EQ(capsuleRadius(), 15.0f) << "still thick at frame 30";
        } else if (frame == 31) {
            EXPECT_EQ(capsuleRadius(), 5.0f) << "thin after 30 frames";
        }
    }
    EXPECT_TRUE(bounced) << "the bar bounces on the ground";
    EXPECT_EQ(hitGroundCount(), 1) << "one report per fall however often it bounces";
    EXPECT_TRUE(belka->isHit());
    EXPECT_TRUE(isOdeBodyEnabled(belka->body()));

    run(1);
    EXPECT_FALSE(belka->isHit());
    EXPECT_FALSE(isOdeBodyEnabled(belka->body()));
    const ePoint3 lying = bar->getLocalSRP().position;
    EXPECT_LT(lying.z, 30.0f);
    run(30);
    EXPECT_EQ(bar->getLocalSRP().position, lying) << "at rest where it lies";
    EXPECT_EQ(hitGroundCount(), 1);

    // Back on its supports (the actor's own restart puts it back first), and the next fall
    // reports again.
    bar->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 100.0f)));
    belka->restart();
    run(1);
    EXPECT_EQ(bar->getLocalSRP().position, ePoint3(0.0f, 0.0f, 100.0f));
    EXPECT_EQ(capsuleRadius(), 15.0f);
    EXPECT_EQ(odeGeomGetFlags(belka->capsule()), ODE_NO_RESPONSE);
    belka->enterHit();
    run(60);
    EXPECT_EQ(hitGroundCount(), 2);
}

TEST_F(BelkaTest, ASecondHitDuringTheFallKicksWithTheHorsesCurrentVelocity) {
    beginBar();
    addHorse(ePoint3(0.0f, -100.0f, 100.0f), ePoint3(0.0f, 600.0f, 0.0f));
    belka->enterHit();
    run(5);
    EXPECT_NEAR(belka->fallFrames(), 5.0f, 1e-4f);
    moveHorse(ePoint3(0.0f, 200.0f, 100.0f), ePoint3(0.0f, -900.0f, 0.0f));
    belka->enterHit();
    run(1);
    ePoint3 v = getOdeBodyVelocity(belka->body());
    EXPECT_NEAR(v.y, -900.0f, 60.0f) << "the earlier motion is dropped before the kick";
    EXPECT_NEAR(belka->fallFrames(), 1.0f, 1e-4f) << "the fall is timed from the new kick";
}

TEST_F(BelkaTest, AHitNearAnEndTurnsTheBarAndAHitAtTheCentreDoesNot) {
    struct Case {
        float horseX;
        bool turns;
    };
    const Case cases[] = {{0.0f, false}, {180.0f, true}, {-180.0f, true}};
    for (const Case& c : cases) {
        beginBar();
        addHorse(ePoint3(c.horseX, -100.0f, 100.0f), ePoint3(0.0f, 600.0f, 0.0f));
        belka->enterHit();
        run(1);
        float spin = getOdeBodyAngularVelocity(belka->body()).z;
        if (c.turns) {
            EXPECT_GT(std::abs(spin), 0.2f) << c.horseX;
            // Pushed along +y at +x, the bar turns anticlockwise about z.
            EXPECT_EQ(spin > 0.0f, c.horseX > 0.0f) << c.horseX;
        } else {
            EXPECT_NEAR(spin, 0.0f, 1e-3f) << c.horseX;
        }
        belka->end(bar.get(), nullptr);
        hero->detach();
    }
}

TEST_F(BelkaTest, AHitWithoutAHeroHorseLeavesTheBarOnItsSupports) {
    beginBar();
    belka->enterHit();
    run(30);
    EXPECT_FALSE(belka->isHit());
    EXPECT_FALSE(isOdeBodyEnabled(belka->body()));
    EXPECT_EQ(bar->getLocalSRP().position, ePoint3(0.0f, 0.0f, 100.0f));
    EXPECT_TRUE(log.empty());

    // A hero that arrives after the bar began is found at the next hit.
    addHorse(ePoint3(0.0f, -100.0f, 100.0f), ePoint3(0.0f, 600.0f, 0.0f));
    belka->enterHit();
    run(60);
    EXPECT_EQ(hitGroundCount(), 1);
}

} // namespace
