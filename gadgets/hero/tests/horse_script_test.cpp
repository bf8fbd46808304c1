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
    void enumFloatProp(const char* name, int, float defaultValue) override {
        add(name, "float");
        floats[name] = defaultValue;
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

    int at(const std::string& name) const {
        auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : int(it - names.begin());
    }

    std::vector<std::string> names;
    std::map<std::string, std::string> kinds;
    std::map<std::string, float> floats;
    std::map<std::string, ScriptTypeWord> results;
    std::map<std::string, ListenerHandler> listeners;

private:
    void add(const char* name, const char* kind) {
        names.push_back(name);
        kinds[name] = kind;
    }
};

Declarations declarations() {
    Declarations d;
    eOde_horse::meta(nullptr, &d);
    return d;
}

TEST(HorseScript, DeclarationsKeepTheirOrderAndKinds) {
    Declarations d = declarations();
    // The configurable group holds "isActive" to "succesPercentZone".
    EXPECT_EQ(d.at("("), 0);
    EXPECT_EQ(d.at("isActive"), 1);
    EXPECT_EQ(d.at(")"), d.at("succesPercentZone") + 1);
    EXPECT_EQ(d.at("maxVelocityXY"), d.at(")") + 1);
    EXPECT_EQ(d.at("getSpeed"), d.at("farHoofDist") + 1);
    EXPECT_EQ(d.at("hitBoard"), d.at("setColumnRadius") + 1);
    EXPECT_EQ(d.at("brakeDown"), d.at("setupFitJump") + 1);
    EXPECT_EQ(d.at("isWii"), d.at("brakeDown") + 1);
    EXPECT_EQ(d.at("startJump"), d.at("isEnableEasyMode") + 1);
    EXPECT_EQ(d.at("hitOpponent"), d.at("startJump") + 7);
    EXPECT_EQ(d.at("motionFromMH"), d.at("setPlot") + 1);
    EXPECT_EQ(d.at("setHorseSpline"), d.at("isAtEndSpline") + 1);
    EXPECT_EQ(d.at("rtcStarted"), int(d.names.size()) - 2);
    EXPECT_EQ(d.at("rtcEnded"), int(d.names.size()) - 1);
    EXPECT_EQ(d.kinds["plot"], "event");
    EXPECT_EQ(d.kinds["canHitTail"], "bool");
    EXPECT_EQ(d.floats["turnSpring"], 0.025f);
    EXPECT_EQ(d.floats["accCoeff"], 0.1f);
    EXPECT_EQ(d.results["getIthObstacleTransform"], ST_ACTOR);
    EXPECT_EQ(d.results["getVelocityPercent"], ST_FLOAT);
}

TEST_F(HorseTest, SetupMaxVelScalesTheAllowedSpeedOnce) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    horse->_maxVelocityXY = 20.0f;
    horse->setupMaxVel(0.5f);
    EXPECT_EQ(horse->_maxVelocityXY, 10.0f);
    EXPECT_EQ(horse->maxVelFactor, 0.5f);
    // A later write of the property by the script is its own value.
    horse->_maxVelocityXY = 14.0f;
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
    const Case cases[] = {
        {0.0f, ePoint3(15, 0, 0), 0.5f},
        {10.0f, ePoint3(0, -150, 40), 0.5f},
        {10.0f, ePoint3(0, -600, 0), 1.0f},
    };
    for (const Case& c : cases) {
        horse->_maxVelocityXY = c.maxVelocity;
        setOdeBodyLinearVelocity(horse->chassisBody(), c.velocity);
        EXPECT_FLOAT_EQ(horse->getVelocityPercent(), c.percent) << c.maxVelocity;
    }
}

// With no obstacle table the obstacle questions answer nothing rather than read past it.
TEST_F(HorseTest, ObstacleQuestionsOutsideTheTableAnswerNothing) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    for (int index : {-1, 0, 3}) {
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
    EXPECT_EQ(d.listeners["rtcStarted"](horse, &started), -1);
    EXPECT_TRUE(horse->rtcRunning);
    eMsg ended("rtcEnded");
    EXPECT_EQ(d.listeners["rtcEnded"](horse, &ended), -1);
    EXPECT_FALSE(horse->rtcRunning);

    auto* node = new eBezierSplineNode(eString("path"), level);
    eRef<eSpline3D> spline(new eSpline3D);
    spline->addKnot(ePoint3(0, 0, 0), ePoint3(0, 0, 0), ePoint3(0, -500, 0), eString(""));
    spline->addKnot(ePoint3(0, -1500, 0), ePoint3(0, -1000, 0), ePoint3(0, -1500, 0), eString(""));
    node->splines().push(spline);
    eRefMsg set(eString("setHorseSpline"), node);
    // Not stepped since the restart: the horse is put onto the spline's start, facing along it.
    EXPECT_EQ(d.listeners["setHorseSpline"](horse, &set), 1);
    EXPECT_TRUE(horse->hasHorseSpline);
    EXPECT_NEAR((horse->getBodyPosition() - ePoint3(0, 0, 100)).length(), 0.0f, 1e-3f);
    EXPECT_LT(horse->getBodyRotation().rotate(ePoint3(0, -1, 0)).y, -0.99f);
    eRefMsg clear(eString("setHorseSpline"), nullptr);
    d.listeners["setHorseSpline"](horse, &clear);
    EXPECT_FALSE(horse->hasHorseSpline);
}

} // namespace
