/*
 * Throws a burst of pooled eggs, giving each one its own launch velocity. begin finds the position
 * of the ball physics among the gadgets of the pool's first egg, and throwEnergy reuses that index
 * for the eggs it throws, so they must share one gadget layout. For each egg the thrower shows it
 * at the bone, its physics and scale are set, it is told to activate, and throwCarried lets it go.
 * powerUpThrower and forwardDirection choose between a ring, random directions and a forward fan.
 */
#include "gadgets/items/energy_thrower.h"

#include "engine/scene/core/node.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/multi_target_thrower.h"
#include "gadgets/items/sphere_physics.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

E_TABLE_CLASS_RECORD(eEnergyThrower, Gadget, eCreate<eEnergyThrower>, eEnergyThrower::meta);

namespace {

constexpr float RADIANS_PER_DEGREE = std::numbers::pi_v<float> / 180.0f;

float messageFloat(eMsg* msg) {
    if (msg->isKindOf(&eFloatMsg::typeInfo))
        return static_cast<eFloatMsg*>(msg)->value();
    // A boxed float is accepted as well as a plain one. Anything else reads as 0, which makes
    // throwEnergy throw nothing.
    eRefCounter* value = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    return value && value->isKindOf(&eFloat::typeInfo) ? static_cast<eFloat*>(value)->getValue() : 0.0f;
}

} // namespace

Actor* eEnergyThrower::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!thrower)
        errorf("'prop %s.thrower' not specified.", name().c_str());
    // The thrower's factory stands in when pool() gives null. With no first egg to look at, the
    // index stays 0 and nothing is reported.
    eEggsFactory* pool = thrower->pool() ? thrower->pool() : thrower->factory;
    Actor* first = pool ? pool->getIthEgg(0) : nullptr;
    physicsIndex = first ? Actor::findGadgetOfType(first, &eSphereBasedPhysics::typeInfo) : 0;
    if (physicsIndex < 0)
        errorf("no eSphereBasedPhysics");
    return result;
}

eSphereBasedPhysics* eEnergyThrower::physicsOf(Actor* egg) const {
    // The range and type checks turn an egg with a different gadget layout into null, which
    // throwEnergy reports by name.
    Gadget* gadget = egg && physicsIndex < egg->gadgetCount() ? egg->gadget(physicsIndex) : nullptr;
    return gadget && gadget->isKindOf(&eSphereBasedPhysics::typeInfo)
               ? static_cast<eSphereBasedPhysics*>(gadget)
               : nullptr;
}

// Spaces the eggs evenly on a circle and gives them equal lift. With count 4, baseYaw 0 and power
// 1.5, egg 0 gets (9, 0, 18) and egg 1 gets (0, 9, 18). A single egg ignores baseYaw and leaves on
// the diagonal with (9, 9, 18).
ePoint3 eEnergyThrower::energyVelocity(int i, int count, float baseYaw) const {
    float x = 6.0f, y = 6.0f;
    if (count > 1) {
        const float a = (360.0f / float(count) * float(i) + baseYaw) * RADIANS_PER_DEGREE;
        x = 6.0f * std::cos(a);
        y = 6.0f * std::sin(a);
    }
    return ePoint3(x * power, y * power, 12.0f * power);
}

ePoint3 eEnergyThrower::forwardVelocity(int i, int count, float& spread, float& yaw) const {
    const float half = float(count - 1) / 2.0f;
    // Spreads the eggs from -10 to 10 degrees: for count 5, half is 2 and the angles are -10, -5,
    // 0, 5 and 10. A single egg has a half of 0, so the test also avoids dividing zero by zero.
    spread = count > 1 ? (float(i) - half) * 10.0f / half : 0.0f;
    yaw = spread + randomRange(-3.0f, 3.0f);
    const float pitch = randomRange(minPitch, maxPitch) * RADIANS_PER_DEGREE;
    // Forward is -y; the pitch lifts it, then the yaw turns it about the vertical axis.
    const ePoint3 lifted(0.0f, -power * std::cos(pitch), power * std::sin(pitch));
    // A yaw of 0 keeps the throw along -y, and a positive yaw swings it towards +x.
    const float turn = yaw * RADIANS_PER_DEGREE;
    return ePoint3(lifted.x * std::cos(turn) - lifted.y * std::sin(turn),
                   lifted.x * std::sin(turn) + lifted.y * std::cos(turn), lifted.z);
}

void eEnergyThrower::throwEnergy(float n) {
    if (!thrower || !thrower->pool())
        return;
    eEggsFactory* pool = thrower->pool();
    // A request of 5.9 gives 5 eggs, or 3 if only 3 are free; zero or less skips the loop. The
    // angles are worked out from this reduced count, so a short pool still gives a full ring or
    // fan.
    const int count = std::min(int(std::trunc(n)), pool->countFreeEggs());
    // Drawn once per burst, so the ring turns as a whole and its spacing stays even.
    const float baseYaw = randFloat() * 90.0f;
    for (int i = 0; i < count; ++i) {
        if (!pool->hasFreeEgg()) {
            std::printf("no free egg in factory...\n");
            std::fflush(stdout);
            continue;
        }
        thrower->showAtBone();
        Actor* egg = thrower->carried();
        if (!egg)
            continue;
        eSphereBasedPhysics* physics = physicsOf(egg);
        if (!physics)
            errorf("egg '%s' has no eSphereBasedPhysics at gadget %d", egg->getName().c_str(), physicsIndex);
        ePoint3 velocity;
        if (!powerUpThrower) {
            velocity = energyVelocity(i, count, baseYaw);
            physics->gravityFactor = 2.5f;
        } else if (!forwardDirection) {
            // The two angles are independent, so the horizontal speed varies between 0 and about
            // 1.41. Neither power nor the pitch limits affect this mode.
            const float a = randFloat() * 360.0f * RADIANS_PER_DEGREE;
            const float b = randFloat() * 360.0f * RADIANS_PER_DEGREE;
            velocity = ePoint3(std::cos(a), std::sin(b), 6.0f);
            physics->gravityFactor = gravity;
        } else {
            float spread = 0.0f, yaw = 0.0f;
            velocity = forwardVelocity(i, count, spread, yaw);
            std::printf("i=%d, baseYaw = %g, yaw=%g\n", i, spread, yaw);
            std::fflush(stdout);
            physics->gravityFactor = gravity;
        }
        // Eggs come from a pool and are used again, so the motion settings are written afresh for
        // each throw, before activate reaches the egg.
        physics->setVelocity(velocity.x, velocity.y, velocity.z);
        physics->dumpFactor = 0.55f;
        physics->rotationAttenuation = 5.0f;
        egg->setFlags(eNode::INHERIT_SRP, false);
        eSRP srp = egg->getLocalSRP();
        srp.scale = 1.0f;
        egg->setSRP(srp);
        egg->markBoundDirty();
        sendMsg(egg, "activate");
        thrower->throwCarried();
    }
}

int eEnergyThrower::meta(eObject* object, eMsg* msg) {
    using T = eEnergyThrower;
    const eString& name = msg->name();
    // object may be null for an enum request, so self is tested before throwEnergy uses it.
    auto* self = static_cast<eEnergyThrower*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("powerUpThrower", propertyOffset(&T::powerUpThrower), false);
        e->enumBoolProp("forwardDirection", propertyOffset(&T::forwardDirection), false);
        e->enumFloatProp("minPitch", propertyOffset(&T::minPitch), 15.0f);
        e->enumFloatProp("maxPitch", propertyOffset(&T::maxPitch), 20.0f);
        e->enumFloatProp("gravity", propertyOffset(&T::gravity), 2.0f);
        e->enumFloatProp("power", propertyOffset(&T::power), 1.5f);
        e->enumGadgetProp("thrower", propertyOffset(&T::thrower), &eMultiTargetThrower::typeInfo);
        e->enumMessage("throwEnergy", &eFloat::typeInfo);
    } else if (self && name == "throwEnergy") {
        self->throwEnergy(messageFloat(msg));
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
