/*
 * Checks the horse as scripts see it: what it declares, where its properties are stored, and what
 * its natives and listeners do when called. Declarations is an enumerator handed to
 * eOde_horse::meta; it records names in order and keeps offsets, defaults, result types and
 * handlers for lookup by name. One test turns recorded offsets into addresses inside a real horse,
 * another calls recorded handlers with messages, and others call natives on a horse started by the
 * HorseTest fixture. The jump natives also work on the obstacle table shared by the process, which
 * is filled first and emptied afterwards.
 */
#include "engine/anim/spline3d.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/world/ode_chassis.h"
#include "gadgets/hero/tests/horse_fixture.h"
#include "lang/msg.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Every declaration of the class, in order; the group brackets appear as "(" and ")".
class Declarations : public eEnumMsg {
public:
    void enumEvent(const char* name, const eTypeInfo*) override { add(name, "event"); }
    void enumBoolProp(const char* name, int, bool) override { add(name, "bool"); }
    void enumFloatProp(const char* name, int offset, float defaultValue) override {
        add(name, "float");
        floats[name] = defaultValue;
        offsets[name] = offset;
    }
    void enumFunction(const char* name, NativeMethod, const eTypeInfo*, NativeAdapter, int,
                      ScriptTypeWord result, const ScriptTypeWord*) override {
        add(name, "native");
        results[name] = result;
    }
    void enumListener(const char* name, ListenerHandler handler, const eTypeInfo*) override {
        add(name, "listener");
        listeners[name] = handler;
    }
    void beginGroup() override { add("(", "group"); }
    void endGroup() override { add(")", "group"); }

    // The first match counts, and a missing name gives -1. In a check such as at(x) == at(y) + 1,
    // a missing y would ask for x at index 0, which the opening bracket holds, so the check still
    // fails.
    int at(const std::string& name) const {
        auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : int(it - names.begin());
    }

    std::vector<std::string> names;
    std::map<std::string, std::string> kinds;
    std::map<std::string, float> floats;
    std::map<std::string, int> offsets;
    std::map<std::string, ScriptTypeWord> results;
    std::map<std::string, ListenerHandler> listeners;

private:
    // A name declared twice gets two places in names, but the maps keep the later entry.
    void add(const char* name, const char* kind) {
        names.push_back(name);
        kinds[name] = kind;
    }
};

Declarations declarations() {
    Declarations d;
    // The class lists itself to the enumerator with null as the other argument, so no horse has to
    // exist.
    eOde_horse::meta(nullptr, &d);
    return d;
}

TEST(HorseScript, DeclarationsKeepTheirOrderAndKinds) {
    Declarations d = declarations();
    // The configurable group holds "isActive" to "succesPercentZone".
    EXPECT_EQ(d.at("("), 0);
    EXPECT_EQ(d.at("isActive"), 1);
    // The bracket right after succesPercentZone closes the group, which makes maxVelocityXY the
    // first declaration outside it.
    EXPECT_EQ(d.at(")"), d.at("succesPercentZone") + 1);
    EXPECT_EQ(d.at("maxVelocityXY"), d.at(")") + 1);
    EXPECT_EQ(d.at("getSpeed"), d.at("farHoofDist") + 1);
    EXPECT_EQ(d.at("hitBoard"), d.at("setColumnRadius") + 1);
    EXPECT_EQ(d.at("brakeDown"), d.at("setupFitJump") + 1);
    EXPECT_EQ(d.at("isWii"), d.at("brakeDown") + 1);
    EXPECT_EQ(d.at("startJump"), d.at("isEnableEasyMode") + 1);
    // Seven places on means six declarations lie between the two; adding or removing one there
    // breaks this check.
    EXPECT_EQ(d.at("hitOpponent"), d.at("startJump") + 7);
    EXPECT_EQ(d.at("motionFromMH"), d.at("setPlot") + 1);
    EXPECT_EQ(d.at("setHorseSpline"), d.at("isAtEndSpline") + 1);
    // The two cut-scene listeners are counted from the end, so they must stay last when something
    // is declared.
    EXPECT_EQ(d.at("rtcStarted"), int(d.names.size()) - 2);
    EXPECT_EQ(d.at("rtcEnded"), int(d.names.size()) - 1);
    // For a missing name operator[] adds an empty kind, which fails the comparison.
    EXPECT_EQ(d.kinds["plot"], "event");
    EXPECT_EQ(d.kinds["canHitTail"], "bool");
    EXPECT_EQ(d.floats["turnSpring"], 0.025f);
    EXPECT_EQ(d.floats["accCoeff"], 0.1f);
    EXPECT_EQ(d.results["getIthObstacleTransform"], ST_ACTOR);
    EXPECT_EQ(d.results["getVelocityPercent"], ST_FLOAT);
    EXPECT_EQ(d.at("setJump"), d.at("getSpeed") + 1);
    EXPECT_EQ(d.at("enterJump"), d.at("setRotate") + 1);
    EXPECT_EQ(d.at("leaveObstacle"), d.at("turnOnVibration") + 1);
    EXPECT_EQ(d.at("checkCorrectGate"), d.at("setStartCompetition") + 1);
    EXPECT_EQ(d.results["checkCorrectGate"], ST_BOOL);
}

// The zone and hoof properties are the course's own settings: a script's write lands where the
// course reads it.
TEST(HorseScript, CoursePropertiesWriteTheCourseSettings) {
    Declarations d = declarations();
    eRef<eOde_horse> horse(new eOde_horse);
    // The offsets are counted from the horse's eObject part, so the pointer is converted to that
    // base before it is treated as bytes.
    auto* base = reinterpret_cast<unsigned char*>(static_cast<eObject*>(horse.get()));
    // map::at throws for a name that was not declared, where operator[] would quietly give offset
    // 0.
    auto at = [&](const char* name) { return reinterpret_cast<float*>(base + d.offsets.at(name)); };
    const eHorseZoneSettings& zones = horse->course.zones;
    // Addresses are compared, not values: two separate floats with equal defaults would pass a
    // value check while a script's write missed the course.
    EXPECT_EQ(at("z100"), &zones.z100);
    EXPECT_EQ(at("z120"), &zones.z120);
    EXPECT_EQ(at("z130"), &zones.z130);
    EXPECT_EQ(at("z140"), &zones.z140);
    EXPECT_EQ(at("succesPercentZone"), &zones.succesPercentZone);
    EXPECT_EQ(at("farHoofDist"), &horse->course.farHoofDist);
    EXPECT_EQ(at("maxVelocityXY"), &horse->_maxVelocityXY);
}

TEST_F(HorseTest, SetupMaxVelScalesTheAllowedSpeedOnce) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    horse->_maxVelocityXY = 20.0f;
    horse->setupMaxVel(0.5f);
    // 20 x 0.5 is 10, and the factor is stored next to the product.
    EXPECT_EQ(horse->_maxVelocityXY, 10.0f);
    EXPECT_EQ(horse->maxVelFactor, 0.5f);
    // A later write of the property by the script is its own value.
    horse->_maxVelocityXY = 14.0f;
    // A frame runs with the factor still at 0.5. The speed stays 14, where a second scaling would
    // make it 7.
    frame(horse);
    EXPECT_EQ(horse->_maxVelocityXY, 14.0f);
}

TEST_F(HorseTest, VelocityPercentIsTheShareOfTheAllowedSpeedAtLeastOnePerFrame) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    struct Case {
        float maxVelocity;
        ePoint3 velocity;
        float percent;
    };
    // The share is the horizontal speed over 30 times the allowed speed, which counts as at least
    // 1. So 15 / 30 is 0.5 even with 0 allowed, 150 / 300 is 0.5 with the 40 upward left out, and
    // 600 / 300 is cut to 1.
    const Case cases[] = {
        {0.0f, ePoint3(15, 0, 0), 0.5f},
        {10.0f, ePoint3(0, -150, 40), 0.5f},
        {10.0f, ePoint3(0, -600, 0), 1.0f},
    };
    for (const Case& c : cases) {
        horse->_maxVelocityXY = c.maxVelocity;
        // No step runs between setting the velocity and asking, so the share is taken from exactly
        // this value.
        setOdeBodyLinearVelocity(horse->chassisBody(), c.velocity);
        EXPECT_FLOAT_EQ(horse->getVelocityPercent(), c.percent) << c.maxVelocity;
    }
}

// With no obstacle table the obstacle questions answer nothing rather than read past it.
TEST_F(HorseTest, ObstacleQuestionsOutsideTheTableAnswerNothing) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    for (int index : {-1, 0, 3}) {
        // Both indices are set because the questions do not all read the same one. Index 0 is
        // outside too, as an empty table has no first record, and -1 has none to fall back on.
        horse->course.nextObstacle = index;
        horse->course.currentObstacle = index;
        EXPECT_EQ(horse->getHeightObstacle(), 0);
        EXPECT_EQ(horse->checkIfIsMulti(), 0);
        EXPECT_EQ(horse->getActiveObstacle(), nullptr);
        EXPECT_EQ(horse->getCurrentObstacle(), nullptr);
        EXPECT_EQ(horse->getIthObstacleTransform(index), nullptr);
    }
}

TEST_F(HorseTest, ListenersStopTheBodyForCutScenesAndSnapOntoAHorseSpline) {
    addGround(0.0f);
    eOde_horse* horse = startHorse("$hero", ePoint3(400, 400, 0));
    Declarations d = declarations();
    eMsg started("rtcStarted");
    // The handler comes from the recorded declarations and is called with the horse as its target.
    // The cut-scene pair answers -1, while setHorseSpline answers 1.
    EXPECT_EQ(d.listeners["rtcStarted"](horse, &started), -1);
    EXPECT_TRUE(horse->rtcRunning);
    eMsg ended("rtcEnded");
    EXPECT_EQ(d.listeners["rtcEnded"](horse, &ended), -1);
    EXPECT_FALSE(horse->rtcRunning);

    auto* node = new eBezierSplineNode(eString("path"), level);
    eRef<eSpline3D> spline(new eSpline3D);
    // The control points are evenly spaced from y 0 to -1500, so the path is a straight line along
    // -y that begins at the origin.
    spline->addKnot(ePoint3(0, 0, 0), ePoint3(0, 0, 0), ePoint3(0, -500, 0), eString(""));
    spline->addKnot(ePoint3(0, -1500, 0), ePoint3(0, -1000, 0), ePoint3(0, -1500, 0), eString(""));
    node->splines().push(spline);
    eRefMsg set(eString("setHorseSpline"), node);
    // Not stepped since the restart: the horse is put onto the spline's start, facing along it.
    EXPECT_EQ(d.listeners["setHorseSpline"](horse, &set), 1);
    EXPECT_TRUE(horse->hasHorseSpline);
    // The body goes 100 above the spline's first point, wherever the horse stood before, here
    // (400, 400).
    EXPECT_NEAR((horse->getBodyPosition() - ePoint3(0, 0, 100)).length(), 0.0f, 1e-3f);
    EXPECT_LT(horse->getBodyRotation().rotate(ePoint3(0, -1, 0)).y, -0.99f);
    // The same message with no node takes the spline away again.
    eRefMsg clear(eString("setHorseSpline"), nullptr);
    d.listeners["setHorseSpline"](horse, &clear);
    EXPECT_FALSE(horse->hasHorseSpline);
}

} // namespace

namespace {

// The course natives run on the shared table and hand the drive state back to the horse.
TEST_F(HorseTest, JumpNativesChangeTheHorseAndTheSharedTable) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    std::vector<eRef<Actor>> obstacles;
    std::vector<eObstacleSource> sources;
    // No course is given to build, and the indices below follow this order: 0 is the obstacle at
    // -600, 1 the one at -2000.
    for (float y : {-600.0f, -2000.0f}) {
        eRef<Actor> o(new Actor);
        o->setName(eString("gpobjects\\obstacle_120_200_30"));
        o->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, y, 0)));
        o->setVisible(true);
        sources.push_back({o.get(), o->getName(), o->getName()});
        obstacles.push_back(o);
    }
    eHorseObstacleTable& table = theHorseObstacles();
    table.build(sources, nullptr, horse->course.zones, false, "course01");
    ASSERT_EQ(table.count(), 2);
    // The course restarts on the table just built, so the jump below begins with obstacle 0.
    horse->course.restart(table);

    horse->enterJump();
    EXPECT_TRUE(horse->jumping);
    EXPECT_TRUE(horse->jumpHolding);
    EXPECT_EQ(horse->course.currentObstacle, 0);
    EXPECT_EQ(horse->getCurrentObstacle(), obstacles[0].get());
    EXPECT_GE(horse->_maxVelocityXY, 19.0f) << "the take-off sets the jump speed";
    horse->setJump(false);
    EXPECT_FALSE(horse->jumping);

    // The index is put back by hand, so leaveObstacle closes obstacle 0 whatever the jump did to
    // it. Leaving marks the shared record as passed and makes the second obstacle the active one.
    horse->course.nextObstacle = 0;
    horse->leaveObstacle();
    EXPECT_TRUE(table[0].passed);
    EXPECT_EQ(horse->getNumPassedObstacles(), 1);
    EXPECT_EQ(horse->getActiveObstacle(), obstacles[1].get());
    horse->setStartCompetition();
    EXPECT_TRUE(horse->course.competitionStarted);
    EXPECT_TRUE(horse->checkCorrectGate()) << "no gates actor: any way is right";
    // The actors are released when this function returns, while the table lives on, so it is
    // emptied first.
    table.clear();
}

} // namespace
