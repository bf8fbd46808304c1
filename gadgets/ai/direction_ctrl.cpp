/*
 * Answers named yes-or-no questions from scripts about where a target lies relative to the owning
 * actor, and how far away it is. status is the entry point: side questions go through classify,
 * which projects the offset to the target on the actor's own axes and returns side bits, while
 * range questions measure positions directly. classify leaves its front and top distances in
 * members that status reads straight afterwards, so the call must come before the read. begin
 * looks up the hurt gadget that last-attacker targeting depends on, and meta announces the names
 * and properties to the script system.
 */
#include "gadgets/ai/direction_ctrl.h"

#include "engine/app/application.h"
#include "engine/scene/core/observer.h"
#include "gadgets/ai/base_ctrl.h"
#include "gadgets/hero/item_services.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eDirectionCtrl, Gadget, eCreate<eDirectionCtrl>, eDirectionCtrl::meta);

namespace {

constexpr ePoint3 FORWARD(0.0f, -1.0f, 0.0f);
constexpr int MAX_PLAYERS = 8;

// The value starts at 0, so 0 is the distance used when numberArgument writes nothing.
float floatArgument(eObject* argument) {
    float value = 0.0f;
    numberArgument(argument, value);
    return value;
}

float distance(const eTransform* a, const eTransform* b) {
    return (a->getWorldSRP().position - b->getWorldSRP().position).length();
}

int players(Actor** out) {
    return heroItemServices().playerHeroes(out, MAX_PLAYERS);
}

} // namespace

// The hurt gadget is looked up once here and kept; target, classify and status test the pointer
// before each use, as it is null without an owner.
Actor* eDirectionCtrl::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _killer = owner ? heroItemServices().hurtGadget(owner) : nullptr;
    return result;
}

void eDirectionCtrl::onStateEnter(State* entered) {
    Gadget::onStateEnter(entered);
    if (useLastAttackerInsteadOfHero && !_killer)
        warningf("eDirectionCtrl::useLastAttackerInsteadOfHero = true needs eZubKiller gadget!");
}

// A null last attacker is returned as it is, so the questions built on this answer false. classify
// differs: it falls back to the current hero when there is no attacker.
Actor* eDirectionCtrl::target() const {
    if (useLastAttackerInsteadOfHero && _killer)
        return heroItemServices().hurtGadgetLastAttacker(_killer);
    return runtimeLink().currentHero();
}

// Each bit comes from the sign of the offset projected on one of the actor's axes. With no
// rotation, the actor at the origin and the target at (3, -4, 2), the projections are 3, -4 and 2,
// giving LEFT, FRONT and TOP, or 0x15. Without a target or owner it returns 0 and leaves all three
// distances untouched.
int eDirectionCtrl::classify(eTransform* target, float& sideDistance) {
    Actor* me = owner();
    if (!target) {
        Actor* attacker = useLastAttackerInsteadOfHero && _killer
                              ? heroItemServices().hurtGadgetLastAttacker(_killer)
                              : nullptr;
        target = attacker ? attacker : runtimeLink().currentHero();
    }
    if (!target || !me)
        return 0;
    const eSRP& mine = useLocalSRP ? me->getLocalSRP() : me->getWorldSRP();
    ePoint3 d = (useLocalSRP ? target->getLocalSRP() : target->getWorldSRP()).position - mine.position;
    int bits = 0;
    float sd = mine.rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f)).dot(d);
    sideDistance = std::fabs(sd);
    // Zero falls to one fixed side on each axis, LEFT here and BACK and BOTTOM below, so one bit
    // of each pair is set whenever there is a target.
    bits |= sd >= 0.0f ? LEFT : RIGHT;
    frontDistance = mine.rotation.rotate(ePoint3(0.0f, 1.0f, 0.0f)).dot(d);
    bits |= frontDistance < 0.0f ? FRONT : BACK;
    topDistance = mine.rotation.rotate(ePoint3(0.0f, 0.0f, 1.0f)).dot(d);
    bits |= topDistance > 0.0f ? TOP : BOTTOM;
    return bits;
}

// A missing observer arrives in classify as null, which selects the default target there.
int eDirectionCtrl::classifyCamera(float& sideDistance) {
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    return classify(observer, sideDistance);
}

bool eDirectionCtrl::isLeaderInDistant(float r) {
    Actor* hero = runtimeLink().currentHero();
    if (!hero || !owner())
        return false;
    ePoint3 d = owner()->getWorldSRP().position - hero->getLocalSRP().position;
    // Comparing squares saves a square root; it also makes a negative r act like its absolute
    // value.
    return d.dot(d) < r * r;
}

bool eDirectionCtrl::status(const eString& name, eObject* argument) {
    struct Side {
        const char* name;
        int bit;
        bool camera;
    };
    static constexpr Side SIDES[] = {
        {"isLeft", LEFT, false},
        {"isRight", RIGHT, false},
        {"isFront", FRONT, false},
        {"isBack", BACK, false},
        {"isTop", TOP, false},
        {"isBottom", BOTTOM, false},
        {"isCameraOnLeft", LEFT, true},
        {"isCameraOnRight", RIGHT, true},
        {"isCameraOnFront", FRONT, true},
        {"isCameraOnBack", BACK, true},
        {"isCameraOnTop", TOP, true},
        {"isCameraOnBottom", BOTTOM, true},
    };
    float side = 0.0f;
    // classify returns 0 when there is no target, so both questions of a pair, such as isLeft and
    // isRight, are then false.
    for (const Side& s : SIDES)
        if (name == s.name)
            return ((s.camera ? classifyCamera(side) : classify(nullptr, side)) & s.bit) != 0;
    Actor* me = owner();
    if (name == "isLeftOverDistant" || name == "isRightOverDistant" || name == "isCameraOnLeftOverDistant" ||
        name == "isCameraOnRightOverDistant") {
        bool camera = name == "isCameraOnLeftOverDistant" || name == "isCameraOnRightOverDistant";
        int bit = name == "isLeftOverDistant" || name == "isCameraOnLeftOverDistant" ? LEFT : RIGHT;
        int bits = camera ? classifyCamera(side) : classify(nullptr, side);
        // For the side questions the argument is a lower limit: a target 120 to the left passes
        // with 100 and fails with 150.
        return (bits & bit) != 0 && side > floatArgument(argument);
    }
    if (name == "isFrontOverDistant" || name == "isBackOverDistant" || name == "isTopOverDistant") {
        int bit = name == "isFrontOverDistant" ? FRONT : name == "isBackOverDistant" ? BACK : TOP;
        int bits = classify(nullptr, side);
        // Valid only after the classify call above, which refreshes both members. Here the
        // argument is an upper limit, so a target 80 in front passes with 100.
        float along = bit == TOP ? topDistance : frontDistance;
        return (bits & bit) != 0 && std::fabs(along) < floatArgument(argument);
    }
    if (name == "isInDistant" || name == "isVantrelInDistant") {
        if (!me)
            return false;
        float r = floatArgument(argument);
        Actor* heroes[MAX_PLAYERS];
        int count = players(heroes);
        // Cutting the count to one leaves just the first player slot to be tested, while
        // isInDistant accepts any enabled hero in range.
        if (name == "isVantrelInDistant")
            count = count > 0 ? 1 : 0;
        for (int i = 0; i < count; ++i)
            if (heroes[i] && heroes[i]->isEnabled() && distance(heroes[i], me) < r)
                return true;
        return false;
    }
    if (name == "isPlayerMyEnemyAndIsInAttackRange") {
        auto* other = dynamic_cast<Actor*>(argument);
        if (!me || !other || !other->isEnabled() || heroItemServices().arePartners(me, other))
            return false;
        ePoint3 v = other->getWorldSRP().position - me->getWorldSRP().position;
        // The height limit is separate from the 800 range, so an enemy 200 above is refused even
        // when it is otherwise close.
        return std::fabs(v.z) <= 128.0f && v.length() < 800.0f;
    }
    if (name == "trackerIsLastAttacker")
        return _killer && heroItemServices().hurtGadgetLastAttacker(_killer) != runtimeLink().currentHero();
    if (name == "trackerInside") {
        if (!me)
            return false;
        Actor* heroes[MAX_PLAYERS];
        int count = players(heroes);
        // Persistent float 10 selects the slot: 0 means the second player, any other value the
        // first. If that slot is not filled, hero stays null and the answer is false.
        int tracker = runtimeLink().getPersistentFloat(10) == 0.0f ? 1 : 0;
        Actor* hero = tracker < count ? heroes[tracker] : nullptr;
        return hero && distance(hero, me) <= floatArgument(argument);
    }
    const bool targeted = name == "heroUnder" || name == "heroInsight" || name == "meInsight" ||
                          name == "heroInside" || name == "heroAtHeight";
    // Other names go to the base class before the target is looked up, so they don't depend on
    // having one.
    if (!targeted)
        return Gadget::status(name, argument);
    Actor* t = target();
    if (!t || !me)
        return false;
    float x = floatArgument(argument);
    const ePoint3& tw = t->getWorldSRP().position;
    const ePoint3& mw = me->getWorldSRP().position;
    if (name == "heroUnder")
        return tw.z - mw.z < x;
    if (name == "heroInside")
        return (tw - mw).length() <= x;
    if (name == "heroAtHeight")
        return std::fabs(mw.z - tw.z) < x;
    if (name == "heroInsight")
        return inViewCone(me->getLocalSRP().rotation.rotate(FORWARD),
                          t->getLocalSRP().position - me->getLocalSRP().position, x);
    // Only meInsight is left at this point. It is the same cone test with the roles swapped: the
    // target's facing against the offset to the actor.
    return inViewCone(t->getLocalSRP().rotation.rotate(FORWARD),
                      me->getLocalSRP().position - t->getLocalSRP().position, x);
}

int eDirectionCtrl::meta(eObject* object, eMsg* msg) {
    // These names must match the strings compared in status, and the defaults must match the
    // initialisers in the class. The message then goes on to the Gadget handler in either case, so
    // that the base class can add its own entries.
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        for (const char* plain : {"isLeft", "isRight", "isFront", "isBack", "isTop", "isBottom"})
            e->enumStatus(plain, nullptr);
        for (const char* measured : {"isLeftOverDistant", "isRightOverDistant", "isInDistant",
                                     "isVantrelInDistant", "isFrontOverDistant", "isTopOverDistant",
                                     "heroUnder", "isBackOverDistant", "heroInsight", "meInsight"})
            e->enumStatus(measured, &eFloat::typeInfo);
        e->enumBoolProp("useLocalSRP", propertyOffset(&eDirectionCtrl::useLocalSRP), true);
        e->enumBoolProp("useLastAttackerInsteadOfHero",
                        propertyOffset(&eDirectionCtrl::useLastAttackerInsteadOfHero), false);
        for (const char* measured : {"heroInside", "trackerInside", "heroAtHeight"})
            e->enumStatus(measured, &eFloat::typeInfo);
        for (const char* camera : {"isCameraOnLeft", "isCameraOnRight", "isCameraOnFront", "isCameraOnBack",
                                   "isCameraOnTop", "isCameraOnBottom"})
            e->enumStatus(camera, nullptr);
        e->enumStatus("isCameraOnLeftOverDistant", &eFloat::typeInfo);
        e->enumStatus("isCameraOnRightOverDistant", &eFloat::typeInfo);
        e->enumStatus("isPlayerMyEnemyAndIsInAttackRange", &Actor::typeInfo);
        e->enumStatus("trackerIsLastAttacker", nullptr);
        enumNativeMethod<eDirectionCtrl>(e, "isLeaderInDistant", &eDirectionCtrl::isLeaderInDistant, ST_BOOL,
                                         {ST_FLOAT});
    }
    return Gadget::typeInfo.handler()(object, msg);
}
