/*
 * Answers the scripts' questions about where the hero is and moves or turns the owning actor. The
 * three controls build on each other: eEmptyCtrl adds a forward step to eBaseCtrl, and eTargeting
 * runs that step before it turns with turnToward. Messages and status names that a class does not
 * know go on to its base. Changes to an actor are written with setSRP followed by markBoundDirty.
 */
#include "gadgets/ai/base_ctrl.h"

#include "engine/anim/animate.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <cstdint>

E_TABLE_CLASS_RECORD(eBaseCtrl, Gadget, eCreate<eBaseCtrl>, eBaseCtrl::meta);
E_TABLE_CLASS_RECORD(eEmptyCtrl, eBaseCtrl, eCreate<eEmptyCtrl>, eEmptyCtrl::meta);
E_TABLE_CLASS_RECORD(eTargeting, eEmptyCtrl, eCreate<eTargeting>, eTargeting::meta);

namespace {

constexpr float DEGREES_PER_RADIAN = 57.295776f;
constexpr ePoint3 FORWARD(0.0f, -1.0f, 0.0f);
constexpr ePoint3 UP(0.0f, 0.0f, 1.0f);

// The value starts at 0, so an argument from which no number is taken counts as 0.
float floatArgument(eObject* argument) {
    float value = 0.0f;
    numberArgument(argument, value);
    return value;
}

} // namespace

// Headings of 170 and -170 degrees differ by 340 here though they are 20 apart; for a half angle
// of 30 the second test, 330 < 340, catches that. Both tests are strict, so a half angle of 0 sees
// nothing, not even straight ahead.
bool inViewCone(const ePoint3& forward, const ePoint3& v, float halfAngle) {
    float a1 = std::atan2(v.y, v.x) * DEGREES_PER_RADIAN;
    float a2 = std::atan2(forward.y, forward.x) * DEGREES_PER_RADIAN;
    float d = std::fabs(a1 - a2);
    return halfAngle > d || 360.0f - halfAngle < d;
}

Actor* eBaseCtrl::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (owner)
        owner->setFlags(eNode::CTRL_RELATIVE, false);
    return result;
}

// Scripts have to send setEyeSource again after a restart; until then the actor itself serves as
// the eye.
void eBaseCtrl::restart() {
    _eye = nullptr;
}

bool eBaseCtrl::status(const eString& name, eObject* argument) {
    Actor* me = owner();
    Actor* hero = runtimeLink().currentHero();
    // The names are sorted out before the hero is looked at, so that without a hero these queries
    // are false while other names still reach Gadget.
    const bool query = name == "heroInside" || name == "heroInsight" || name == "meInsight" ||
                       name == "heroAtHeight" || name == "heroBelow" || name == "heroInside2D";
    if (!query)
        return Gadget::status(name, argument);
    if (!hero || !me)
        return false;
    float x = floatArgument(argument);
    const ePoint3& heroWorld = hero->getWorldSRP().position;
    const ePoint3& meWorld = me->getWorldSRP().position;
    // This radius includes its edge, the other distance tests do not: at a distance of exactly
    // 100, heroInside 100 is true and heroInside2D 100 is false for a hero on the same level.
    if (name == "heroInside")
        return (heroWorld - meWorld).length() <= x;
    if (name == "heroInside2D")
        return length2D(heroWorld - meWorld) < x;
    if (name == "heroAtHeight")
        return std::fabs(meWorld.z - heroWorld.z) < x;
    // Signed, unlike heroAtHeight: with the actor at z 100 and the hero at z 130, an argument of
    // 50 is still true, as is any hero further down.
    if (name == "heroBelow")
        return heroWorld.z - meWorld.z < x;
    eTransform* eye = _eye.get();
    if (name == "heroInsight") {
        ePoint3 f =
            eye ? eye->getWorldSRP().rotation.rotate(FORWARD) : me->getLocalSRP().rotation.rotate(FORWARD);
        ePoint3 at = eye ? eye->getWorldSRP().position : me->getLocalSRP().position;
        return inViewCone(f, hero->getLocalSRP().position - at, x);
    }
    // meInsight
    ePoint3 f = hero->getLocalSRP().rotation.rotate(FORWARD);
    ePoint3 at = eye ? eye->getLocalSRP().position : me->getLocalSRP().position;
    // The roles are swapped against heroInsight: the cone is the hero's, and the vector runs from
    // the hero to the eye or actor.
    return inViewCone(f, at - hero->getLocalSRP().position, x);
}

// For v = (0, 1, 0) the heading is 0, which leaves the actor facing its own (0, -1, 0), away from
// v. To face a point, pass the vector from that point to the actor, as eTargeting does.
eQuat eBaseCtrl::turnToward(const ePoint3& v, float factor) const {
    float h = std::atan2(v.x, v.y);
    float limit = maxTurnAngle * factor;
    // A limit of 179 degrees or more takes the heading at once. Below that the turn goes the
    // shorter way round and is cut: with a limit of 32, a heading 90 degrees off moves the yaw by
    // 32.
    if (limit < 179.0f && owner()) {
        float y0 = quatYaw(owner()->getLocalSRP().rotation);
        float t = wrapAngle(h - y0);
        float c = limit * 0.017453292f;
        t = std::fmin(std::fmax(t, -c), c);
        h = y0 + t;
    }
    return eQuat::fromAxisAngle(UP, h);
}

void eBaseCtrl::rotate(float degrees) {
    Actor* me = owner();
    if (!me)
        return;
    // fromAxisAngle16 counts 65536 units to a full turn, so 90 degrees become 16384. Going through
    // 64 bits matters for huge angles: converting a float straight to a 32-bit integer it does not
    // fit is undefined, while dropping the upper bits only removes whole turns.
    auto turns = std::int32_t(std::int64_t(degrees * 182.04445f));
    eQuat q = eQuat::fromAxisAngle16(UP, turns);
    eSRP srp = me->getLocalSRP();
    srp.rotation = q * srp.rotation;
    me->setSRP(srp);
    me->markBoundDirty();
    // The world rotation is set here too, so that code reading it afterwards, such as the walk in
    // eEmptyCtrl::update, already goes the new way.
    eSRP world = me->getWorldSRP();
    world.rotation = srp.rotation;
    me->setWorldSRP(world);
}

// Takes position and rotation from the initial transform; the present scale stays.
void eBaseCtrl::restartPosition() {
    Actor* me = owner();
    if (!me)
        return;
    eSRP srp = me->getLocalSRP();
    srp.position = me->getInitialSRP().position;
    me->setSRP(srp);
    me->markBoundDirty();
    srp.rotation = me->getInitialSRP().rotation;
    me->setSRP(srp);
    me->markBoundDirty();
}

int eBaseCtrl::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStatus("heroInside", &eFloat::typeInfo);
        e->enumStatus("heroInsight", &eFloat::typeInfo);
        e->enumStatus("meInsight", &eFloat::typeInfo);
        e->enumStatus("heroAtHeight", &eFloat::typeInfo);
        e->enumStatus("heroBelow", &eFloat::typeInfo);
        e->enumStatus("heroInside2D", &eFloat::typeInfo);
        e->enumFloatProp("maxTurnAngle", propertyOffset(&eBaseCtrl::maxTurnAngle), 32.0f);
        e->enumMessage("rotate", &eFloat::typeInfo);
        e->enumMessage("setEyeSource", &eTransform::typeInfo);
        e->enumMessage("restartPosition", nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    // Handled messages return 1 and do not reach Gadget. The type test guards the cast below it.
    if (object && object->isKindOf(&eBaseCtrl::typeInfo)) {
        auto* self = static_cast<eBaseCtrl*>(object);
        if (name == "rotate") {
            self->rotate(floatArgument(messageObject(msg)));
            return 1;
        }
        if (name == "setEyeSource") {
            eRefCounter* node = messageObject(msg);
            // A null or an object that is no transform clears the eye, which brings back the
            // actor's own view.
            self->setEyeSource(node && node->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(node)
                                                                             : nullptr);
            return 1;
        }
        if (name == "restartPosition") {
            self->restartPosition();
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

void eEmptyCtrl::update(eAnimate* animation) {
    Actor* me = owner();
    // Written as a negation so that a NaN speed also stops here, along with zero and negative
    // ones.
    if (!me || !(speed > 0.0f))
        return;
    float step = animation ? animation->frameStep() : 0.0f;
    eSRP srp = me->getLocalSRP();
    srp.position += me->getWorldSRP().rotation.rotate(FORWARD) * (step * speed);
    me->setSRP(srp);
    me->markBoundDirty();
}

int eEmptyCtrl::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum")
        static_cast<eEnumMsg*>(msg)->enumFloatProp("speed", propertyOffset(&eEmptyCtrl::speed), 0.0f);
    return eBaseCtrl::typeInfo.handler()(object, msg);
}

void eTargeting::update(eAnimate* animation) {
    eEmptyCtrl::update(animation);
    Actor* me = owner();
    Actor* hero = runtimeLink().currentHero();
    if (!me || !hero)
        return;
    float step = animation ? animation->frameStep() : 0.0f;
    const ePoint3& heroAt = hero->getLocalSRP().position;
    // The frame step scales the turn limit: with maxTurnAngle 32, a step of 0.5 allows 16 degrees.
    // fabs keeps the limit positive when the animation runs backwards.
    eQuat q = turnToward(me->getWorldSRP().position - heroAt, std::fabs(step));
    if (pitchInterpolationFactor > 0.0f) {
        ePoint3 u = heroAt - me->getLocalSRP().position;
        float length = u.length();
        if (length > 0.0f) {
            u = u * (1.0f / length);
            float m = std::sqrt(u.x * u.x + u.y * u.y);
            // With the hero almost straight above or below, the horizontal part is too small to
            // give a direction, so the pitch is left out.
            if (m > 0.005f) {
                ePoint3 axis = q.rotate(ePoint3(1.0f, 0.0f, 0.0f));
                float axisLength = axis.length();
                if (axisLength > 0.0f)
                    axis = axis * (1.0f / axisLength);
                // A level hero gives atan2(-1, 0) plus a quarter turn, which is no pitch. One 45
                // degrees up gives about 0.785 radians, or some 8192 units of 65536 to the turn.
                auto turns = std::int32_t((std::atan2(-m, u.z) + 1.570795f) * 10430.378f);
                eQuat p = eQuat::fromAxisAngle16(axis, turns);
                q = quatSlerp(q, q * p, pitchInterpolationFactor);
            }
        }
    }
    eSRP srp = me->getLocalSRP();
    // Goes only half the way to the wanted rotation in one update, which softens the motion: a
    // permitted turn of 32 degrees becomes about 16.
    srp.rotation = quatNlerp(me->getWorldSRP().rotation, q, 0.5f);
    me->setSRP(srp);
    me->markBoundDirty();
}

// Passes straight to eBaseCtrl's handler: "speed" is no part of the interface, and stays 0.
int eTargeting::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum")
        static_cast<eEnumMsg*>(msg)->enumFloatProp(
            "pitchInterpolationFactor", propertyOffset(&eTargeting::pitchInterpolationFactor), 0.0f);
    return eBaseCtrl::typeInfo.handler()(object, msg);
}
