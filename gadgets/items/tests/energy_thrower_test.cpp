/*
 * Checks the burst that throws several eggs at once. The burst gadget draws its eggs from the pool
 * of a separate thrower, gives each egg's physics gadget a velocity and its flight settings, and
 * lets it go. Directions come either from an even fan around the full circle or from a narrow
 * forward fan with random jitter. The thrower must be set before the burst begins, and the eggs
 * must have their physics by the time it throws.
 */
#include "gadgets/items/energy_thrower.h"
#include "gadgets/items/tests/thrower_fixture.h"
#include "lang/math/geometry.h"
#include "lang/random.h"
#include "testing/output_capture.h"

#include <cmath>
#include <string>

namespace {

constexpr float DEGREES_PER_RADIAN = 180.0f / 3.14159265f;

// Joins a burst gadget to a thrower with a filled pool, and offers ways to read the velocities the
// eggs were given.
class EnergyThrower : public ThrowerTest {
protected:
    // The order counts: the eggs get their physics and the burst gets its thrower before begin(),
    // which needs the thrower and records the slot where the physics sits. The zero wait lets a
    // throw happen at once.
    eEnergyThrower* makeEnergy(int eggs) {
        thrower = makeThrower(eggs);
        thrower->waitToThrowTime = 0.0f;
        givePhysics(thrower->pool());
        auto* energy = keep(new eEnergyThrower);
        energy->thrower = thrower;
        energy->begin(cannon.get(), nullptr);
        return energy;
    }
    // Valid after makeEnergy() and for an index inside the pool; the cast relies on givePhysics()
    // having filled this slot.
    eSphereBasedPhysics* physics(int i) const {
        return static_cast<eSphereBasedPhysics*>(thrower->pool()->getIthEgg(i)->gadget(physicsSlot));
    }
    // Angle in the x-y plane in degrees, from -180 to 180 and counted from +x, so forward (-y) is
    // -90.
    static float headingOf(const ePoint3& v) { return std::atan2(v.y, v.x) * DEGREES_PER_RADIAN; }

    eMultiTargetThrower* thrower = nullptr;
};

TEST_F(EnergyThrower, ABurstThrowsNoMoreThanTheFreeEggs) {
    eEnergyThrower* energy = makeEnergy(3);
    EXPECT_EQ(energy->physicsIndex, physicsSlot);
    // Five are asked for and three exist, so the burst has to stop at three without failing.
    eFloatMsg five(eString("throwEnergy"), 5.0f);
    eEnergyThrower::meta(energy, &five);
    for (int i = 0; i < 3; ++i) {
        ListeningEgg* egg = asEgg(thrower->pool()->getIthEgg(i));
        EXPECT_EQ(egg->count("activate"), 1) << i;
        EXPECT_EQ(egg->count("startFly"), 1) << i;
        EXPECT_FLOAT_EQ(physics(i)->dumpFactor, 0.55f);
        EXPECT_FLOAT_EQ(physics(i)->rotationAttenuation, 5.0f);
        EXPECT_FLOAT_EQ(physics(i)->gravityFactor, 2.5f);
        // Without this flag the egg no longer takes its placement from a parent, so it flies free
        // of the cannon.
        EXPECT_FALSE(egg->hasFlags(eNode::INHERIT_SRP));
    }
    EXPECT_FALSE(thrower->pool()->hasFreeEgg());
    EXPECT_EQ(thrower->carried(), nullptr);
}

TEST_F(EnergyThrower, TheEnergyFanSpreadsEvenlyAndASingleEggGoesAlongTheDiagonal) {
    eEnergyThrower* energy = makeEnergy(5);
    energy->power = 2.0f;
    energy->throwEnergy(4.0f);
    const float first = headingOf(physics(0)->velocity);
    // Four eggs share the circle, 360 / 4 = 90 degrees apart, all with the same horizontal speed
    // of 12 and the same rise of 24.
    for (int i = 0; i < 4; ++i) {
        const ePoint3 v = physics(i)->velocity;
        EXPECT_NEAR(std::hypot(v.x, v.y), 12.0f, 1e-4f) << i;
        EXPECT_FLOAT_EQ(v.z, 24.0f) << i;
        // Adding 720 keeps the value positive before fmod, so a fan that crosses the jump from 180
        // to -180 still gives 0, 90, 180 and 270.
        float step = std::fmod(headingOf(v) - first + 720.0f, 360.0f);
        EXPECT_NEAR(step, 90.0f * float(i), 1e-3f) << i;
    }
    EXPECT_GE(first, 0.0f) << "the base yaw is a draw in 0..90 degrees";
    EXPECT_LT(first, 90.0f);

    for (std::uint32_t seed : {1u, 77u}) {
        randomSeed = seed;
        // A single egg ignores the drawn yaw, hence the same result for both seeds. Its horizontal
        // speed is about 17, the length of (12, 12), not the 12 of a fan.
        const ePoint3 single = energy->energyVelocity(0, 1, randFloat() * 90.0f);
        EXPECT_EQ(single, ePoint3(12, 12, 24)) << seed;
    }
}

TEST_F(EnergyThrower, AForwardFanSpreadsTenDegreesEitherSideBeforeTheJitter) {
    eEnergyThrower* energy = makeEnergy(3);
    energy->powerUpThrower = true;
    energy->forwardDirection = true;
    energy->gravity = 3.0f;
    // Three eggs cover -10 to 10 degrees, which puts the middle one at 0.
    const float spreads[] = {-10.0f, 0.0f, 10.0f};
    for (int i = 0; i < 3; ++i) {
        float spread = 0.0f, yaw = 0.0f;
        const ePoint3 v = energy->forwardVelocity(i, 3, spread, yaw);
        EXPECT_FLOAT_EQ(spread, spreads[i]);
        // The jitter adds at most 3 degrees to either side of the spread, so the outer egg stays
        // between 7 and 13 degrees.
        EXPECT_LE(std::fabs(yaw - spread), 3.0f);
        EXPECT_NEAR(v.length(), energy->power, 1e-4f);
        const float pitch = std::asin(v.z / v.length()) * DEGREES_PER_RADIAN;
        EXPECT_GE(pitch, 15.0f - 1e-3f);
        EXPECT_LE(pitch, 20.0f + 1e-3f);
        EXPECT_NEAR(headingOf(v), -90.0f + yaw, 1e-3f) << "turned from forward (-y)";
    }
    // Starts at 1 so that the 0 below can come only from the call.
    float spread = 1.0f, yaw = 0.0f;
    energy->forwardVelocity(0, 1, spread, yaw);
    EXPECT_EQ(spread, 0.0f) << "a single egg goes straight";

    const std::string out = stdoutOf([&] { energy->throwEnergy(3.0f); });
    EXPECT_NE(out.find("i=2, baseYaw = 10, yaw="), std::string::npos) << out;
    // In forward mode the burst's own gravity value reaches the egg, in place of the 2.5 seen in
    // the first burst.
    EXPECT_FLOAT_EQ(physics(1)->gravityFactor, 3.0f);
}

TEST_F(EnergyThrower, MissingPartsAreFatal) {
    // Has no thrower set, and begin() stops with a message that names the gadget and the property.
    eRef<eEnergyThrower> lonely(new eEnergyThrower);
    lonely->setName(eString("burst"));
    std::string message = fatalMessage([&] { lonely->begin(cannon.get(), nullptr); });
    EXPECT_NE(message.find("'prop burst.thrower' not specified."), std::string::npos) << message;
    lonely->end(cannon.get(), nullptr);

    eEnergyThrower* energy = makeEnergy(2);
    Actor* egg = thrower->pool()->getIthEgg(0);
    // Emptied after begin(), so the gap is found at the throw, and the message tells which egg
    // lacks its physics.
    egg->setGadget(physicsSlot, nullptr);
    message = fatalMessage([&] { energy->throwEnergy(1.0f); });
    EXPECT_NE(message.find("egg 0"), std::string::npos) << message;
}

} // namespace
