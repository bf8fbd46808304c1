/*
 * Finds loose objects by distance, blends the chosen one into a hand bone and sends it off with a
 * fixed series of launch messages. Scripts fill the shared pool through register and unregister;
 * takeObjectNow picks from it, and the carried pointer it sets gates the rest. update advances the
 * aim clock and the target indicator, while onPostUpdate moves the object with the hand and fires
 * a pending throw, so a throw request only leaves a flag for a later post-update. Aiming and
 * throwing arrive as messages through meta; the queries and the pick-up are declared as native
 * methods.
 */
#include "gadgets/items/object_thrower.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/items/egg_target.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

// The pool's record takes eCreateNothing because its one instance is the static object below; the
// thrower's record passes a creator.
E_TABLE_CLASS_RECORD(eObjectThrowerPool, Gadget, eCreateNothing, eObjectThrowerPool::meta);
E_TABLE_CLASS_RECORD(eObjectThrower, Gadget, eCreate<eObjectThrower>, eObjectThrower::meta);

eObjectThrowerPool theObjectThrowerPool;

namespace {

constexpr float DEGREES_PER_RADIAN = 180.0f / std::numbers::pi_v<float>;

// Null when the message carries no reference or its object is not an actor; add ignores that null
// and remove answers it with its warning.
Actor* actorOf(eMsg* msg) {
    eRefCounter* object = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    return object && object->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(object) : nullptr;
}

// Whether the node and every ancestor are visible and enabled.
bool shown(eNode* node) {
    // A hidden or disabled ancestor hides the whole branch, so the climb goes up to the root. A
    // null node never enters the loop and counts as shown.
    for (eNode* n = node; n; n = n->getParent())
        if (!n->isVisible() || !n->isEnabled())
            return false;
    return true;
}

// Degrees in the ground plane from +y towards +x, between -180 and 180, with z ignored: (0, 1)
// gives 0, (1, 0) gives 90 and (0, -1) gives 180.
float headingOf(const ePoint3& d) {
    return std::atan2(d.x, d.y) * DEGREES_PER_RADIAN;
}

// The message names must match the strings meta compares, or a declared message reaches no branch
// there.
void declareThrower(eEnumMsg* e) {
    using T = eObjectThrower;
    e->enumEvent("timeOut", nullptr);
    e->enumEvent("objectThrowed", nullptr);
    enumNativeMethod<T>(e, "isCarryingThrowable", &T::isCarryingThrowable, ST_BOOL, {});
    enumNativeMethod<T>(e, "isObjectNearHand", &T::isObjectNearHand, ST_BOOL, {});
    enumNativeMethod<T>(e, "isObjectInFront", &T::isObjectInFront, ST_BOOL, {ST_FLOAT});
    enumNativeMethod<T>(e, "takeObjectNow", &T::takeObjectNow, ST_BOOL, {});
    for (const char* message : {"startAim", "throw", "lookAtPartner", "detachObject"})
        e->enumMessage(message, nullptr);
    e->enumMessage("sendMsgToCarriedObject", &eString2::typeInfo);
    e->enumFloatProp("setMaxTime", propertyOffset(&T::maxTime), 2.0f);
    e->enumFloatProp("startFrame", propertyOffset(&T::startFrame), 0.0f);
    // Passes -1 where the float properties pass a field offset; begin fetches the value itself.
    e->enumStringProp("handName", -1, "reka");
    e->enumFloatProp("catchDist", propertyOffset(&T::catchDist), 80.0f);
    e->enumFloatProp("autoAimingAngle", propertyOffset(&T::autoAimingAngle), 15.0f);
}

} // namespace

eObjectThrowerPool::eObjectThrowerPool() {
    setName(eString("theObjectThrowerPool"));
}

void eObjectThrowerPool::end(Actor* owner, State* state) {
    _objects.clear();
    Gadget::end(owner, state);
}

void eObjectThrowerPool::add(Actor* actor) {
    if (!actor)
        return;
    // A second entry for the same actor would outlive one remove and stay in the list after the
    // actor unregistered.
    for (Actor* listed : _objects)
        if (listed == actor)
            return;
    _objects.push(actor);
}

void eObjectThrowerPool::remove(Actor* actor) {
    for (int i = 0; i < _objects.count(); ++i)
        if (_objects[i] == actor) {
            // Also right when the match is the last entry: it is copied onto itself and then
            // dropped.
            _objects[i] = _objects[_objects.count() - 1];
            _objects.removeAt(_objects.count() - 1);
            return;
        }
    std::printf("WARNING: unregister: object '%s' not found in pool.\n",
                actor ? actor->getName().c_str() : "");
    std::fflush(stdout);
}

int eObjectThrowerPool::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eObjectThrowerPool*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("register", &Actor::typeInfo);
        e->enumMessage("unregister", &Actor::typeInfo);
    } else if (self && name == "register") {
        self->add(actorOf(msg));
        return 1;
    } else if (self && name == "unregister") {
        self->remove(actorOf(msg));
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

eObjectThrower::eObjectThrower() : handName("reka") {}

Actor* eObjectThrower::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The flag keeps a repeated begin from adding the callback twice, and lets end remove only
    // what was added.
    if (theApplication && !_registered) {
        theApplication->addPostUpdateCallback(this);
        _registered = true;
    }
    // Without a state the property is looked up in the owner's script, which is itself a State.
    const State* declaring = state ? state : (owner ? static_cast<const State*>(owner->script()) : nullptr);
    if (declaring && owner)
        handName = declaring->getGadgetProperty(owner, this, "handName", eString("reka"));
    eNode* node = owner ? findNodeByNameAndType(owner, handName, &eTransform::typeInfo) : nullptr;
    if (!node)
        errorf("no hand node named: '%s'", handName.c_str());
    _hand = static_cast<eTransform*>(node);
    aiming = throwRequested = 0;
    return result;
}

void eObjectThrower::end(Actor* owner, State* state) {
    if (_registered && theApplication)
        theApplication->removePostUpdateCallback(this);
    _registered = false;
    _hand = nullptr;
    Gadget::end(owner, state);
}

void eObjectThrower::restart() {
    carryTime = -1.0f;
    carried = nullptr;
    throwRequested = 0;
    powerL = powerZ = 0.0f;
    aiming = 0;
    indicatorTarget = nullptr;
}

// Compares squared distances, so catchDist is squared too. With catchDist 80, an object 50 away on
// the ground and 300 higher scores 2500 + 60 * 60 = 6100, under 6400, and is in reach.
Actor* eObjectThrower::nearestObject(const ePoint3& p) const {
    Actor* best = nullptr;
    float bestValue = catchDist * catchDist;
    for (Actor* object : theObjectThrowerPool.objects()) {
        const ePoint3 d = object->getWorldSRP().position - p;
        const float value = d.x * d.x + d.y * d.y + (d.z / 5.0f) * (d.z / 5.0f);
        // An object exactly at catchDist still counts, and of two equally near ones the later in
        // the pool wins.
        if (value <= bestValue) {
            bestValue = value;
            best = object;
        }
    }
    return best;
}

bool eObjectThrower::isCarryingThrowable() {
    return carried != nullptr;
}

bool eObjectThrower::isObjectNearHand() {
    return _hand && nearestObject(_hand->getWorldSRP().position);
}

bool eObjectThrower::isObjectInFront(float x) {
    Actor* me = owner();
    return me && nearestObject(me->getWorldSRP().transformPoint(ePoint3(0.0f, -x, 0.0f)));
}

bool eObjectThrower::takeObjectNow() {
    if (!_hand)
        return false;
    Actor* q = nearestObject(_hand->getWorldSRP().position);
    if (!q)
        return false;
    // The object may refuse: unless it answers 1, nothing here changes and the hand stays empty.
    eRefMsg carrying(eString("start_carrying"), _hand);
    if (send(q, &carrying) != 1)
        return false;
    carried = q;
    carryTime = 0.0f;
    // Drops a request made with empty hands, which would otherwise throw the new object at once.
    throwRequested = 0;
    pickPosition = q->getLocalSRP().position;
    pickRotation = q->getLocalSRP().rotation;
    return true;
}

// Distance is measured in all three axes, but the cone tests headings only, so a target high above
// still counts when its heading fits. The character's own targets are skipped, and at equal
// distance the earlier registered one stays.
eEggTarget* eObjectThrower::bestTarget() const {
    Actor* me = owner();
    if (!me)
        return nullptr;
    const eSRP& srp = me->getWorldSRP();
    const float forward = headingOf(srp.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f)));
    eEggTarget* best = nullptr;
    float bestDistance = 1000000.0f;
    for (eEggTarget* target : eEggTarget::registry()) {
        if (!target->enabled || target->owner() == me ||
            !shown(target->node() ? target->node() : target->owner()))
            continue;
        const ePoint3 d = target->getAimPoint() - srp.position;
        const float distance = d.length();
        if (distance >= bestDistance)
            continue;
        // Headings jump at 180, so a small angle across the jump shows up as a large difference.
        // Facing 175 with a target at -175 gives 350, above 360 - 15, and is accepted as the 10
        // degrees it really is.
        const float difference = std::fabs(headingOf(d) - forward);
        if (difference <= autoAimingAngle || difference > 360.0f - autoAimingAngle) {
            bestDistance = distance;
            best = target;
        }
    }
    return best;
}

void eObjectThrower::update(eAnimate* animation) {
    advance(animation ? animation->frameStep() : 1.0f);
}

void eObjectThrower::advance(float dt) {
    Actor* me = owner();
    // Runs even with empty hands and outside aiming; startAim sets it back to zero.
    aimTime += dt;
    if (!carried || !me)
        return;
    if (aiming) {
        aimElapsed = aimTime;
        // Sent on each update past the limit for as long as aiming stays set.
        if (aimTime >= maxTime)
            sendMsg(me, "timeOut");
    }
    eEggTarget* best = bestTarget();
    // The indicator messages go out only when the choice changes, the old target's hide before the
    // new one's show.
    if (best != indicatorTarget) {
        if (indicatorTarget && indicatorTarget->owner())
            sendMsg(indicatorTarget->owner(), "hideTargetIndicator");
        if (best && best->owner())
            sendMsg(best->owner(), "showTargetIndicator");
        indicatorTarget = best;
    }
}

void eObjectThrower::onPostUpdate() {
    eScene* scene = eScene::current();
    postUpdate(scene ? scene->step : 1.0f);
}

// Carrying comes first, so a launch starts from the object's placement for this step. A throw
// requested early waits: with startFrame 5 and a request at aimTime 3, it leaves once aimTime
// reaches 5.
void eObjectThrower::postUpdate(float dt) {
    carry(dt);
    if (throwRequested && carried && aimTime >= startFrame)
        launch();
}

// Writes the hand's world placement as the object's local one, which agrees only while the
// object's parent adds no transform of its own.
void eObjectThrower::carry(float dt) {
    if (!carried || !_hand)
        return;
    // The first call after a pick-up finds carryTime at 0 and only advances it. With dt 1 the next
    // calls blend by 1/3 and 2/3, and from 3 frames on the object sits exactly in the hand.
    if (carryTime > 0.0f) {
        const float x = carryTime / BLEND_FRAMES;
        const eSRP& handSRP = _hand->getWorldSRP();
        eSRP srp = carried->getLocalSRP();
        if (x >= 1.0f) {
            srp.position = handSRP.position;
            srp.rotation = handSRP.rotation;
        } else {
            srp.position = pickPosition + (handSRP.position - pickPosition) * x;
            srp.rotation = quatSlerp(pickRotation, handSRP.rotation, x);
        }
        carried->setSRP(srp);
        carried->markBoundDirty();
    }
    carryTime += dt;
}

// startFly goes last, after the thrower, hand, target and both powers have been handed over. The
// target may be null, and aim_to is sent even then.
void eObjectThrower::launch() {
    Actor* me = owner();
    Actor* object = carried;
    eEggTarget* target = bestTarget();
    sendMsg(object, "prepareToFly");
    sendMsg(object, "eagle", static_cast<eRefCounter*>(me));
    sendMsg(object, "position", static_cast<eRefCounter*>(_hand));
    sendMsg(object, "aim_to", static_cast<eRefCounter*>(target));
    sendMsg(object, "powerL", powerL);
    sendMsg(object, "powerZ", powerZ);
    sendMsg(object, "startFly");
    // The powers serve one throw; without another lookAtPartner the next launch sends zeros.
    powerL = powerZ = 0.0f;
    carried = nullptr;
    throwRequested = 0;
    if (indicatorTarget && indicatorTarget->owner())
        sendMsg(indicatorTarget->owner(), "delayedHideTargetIndicator");
    indicatorTarget = nullptr;
    // Sent after the carry state is cleared, so a pick-up made in response is not wiped by this
    // launch.
    if (me)
        sendMsg(me, "objectThrowed");
}

void eObjectThrower::startAim() {
    aimTime = 0.0f;
    if (!carried) {
        std::printf("WARNING: startAim() called, but no _throwableObject present.\n");
        std::fflush(stdout);
        return;
    }
    eRefMsg aim(eString("start_aiming"), this);
    send(carried, &aim);
    throwRequested = 0;
    aiming = 1;
}

// Ending the aim also stops the timeOut messages; postUpdate does the actual launch.
void eObjectThrower::requestThrow() {
    aiming = 0;
    throwRequested = 1;
}

void eObjectThrower::detachObject() {
    if (carried)
        sendMsg(carried, "crash");
    carried = nullptr;
    throwRequested = 0;
    aiming = 0;
}

// Turns the character to its partner and derives the throw powers from the hand's offset to a
// point 200 above the partner.
void eObjectThrower::lookAtPartner() {
    Actor* me = owner();
    Actor* players[2] = {};
    const int count = heroItemServices().playerHeroes(players, 2);
    // With no partner to measure, a fixed forward power and no lift are used, and the character
    // does not turn.
    if (count < 2 || !me) {
        powerL = 200.0f;
        powerZ = 0.0f;
        return;
    }
    Actor* partner = me == players[0] ? players[1] : players[0];
    eSRP srp = me->getLocalSRP();
    const ePoint3 toPartner = partner->getWorldSRP().position - me->getWorldSRP().position;
    srp.rotation = eQuat::fromHeading(ePoint3(-toPartner.x, -toPartner.y, 0.0f));
    // The turn moves the hand, so the world placement is refreshed before the hand is measured.
    // The second rotation then aims along the line from the hand.
    me->setSRP(srp);
    me->updateWorldSRP();
    const ePoint3 handAt = _hand ? (_hand->updateWorldSRP(), _hand->getWorldSRP().position) : srp.position;
    const ePoint3 d = partner->getWorldSRP().position + ePoint3(0.0f, 0.0f, 200.0f) - handAt;
    srp.rotation = eQuat::fromHeading(ePoint3(-d.x, -d.y, 0.0f));
    me->setSRP(srp);
    me->setWorldSRP(srp);
    // At least 60 even at close range: an offset of (30, 40) has length 50 and yields 60.
    powerL = std::max(60.0f, std::hypot(d.x, d.y));
    powerZ = d.z;
}

int eObjectThrower::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eObjectThrower*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declareThrower(static_cast<eEnumMsg*>(msg));
    } else if (self) {
        if (name == "startAim") {
            self->startAim();
            return 1;
        }
        if (name == "throw") {
            self->requestThrow();
            return 1;
        }
        if (name == "lookAtPartner") {
            self->lookAtPartner();
            return 1;
        }
        if (name == "detachObject") {
            self->detachObject();
            return 1;
        }
        if (name == "sendMsgToCarriedObject") {
            eRefCounter* text =
                msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
            // Text sent with empty hands is dropped, yet the message still counts as handled.
            if (self->carried && text && text->isKindOf(&eString2::typeInfo))
                self->sendMsg(self->carried, static_cast<eString2*>(text)->getValue().c_str());
            return 1;
        }
    }
    // The enum message also ends here, so the base gadget's handler sees it too.
    return Gadget::typeInfo.handler()(object, msg);
}
