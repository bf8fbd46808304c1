/*
 * Works out a time scale at every post-update call and hands it to the application. begin
 * registers the object for that call and end takes it out again; in between, script calls set the
 * factor, the tracked enemy and the death flag, which computeTimeScale reads at the next update.
 * The factor, the distance term and the death decay are multiplied together.
 */
#include "gadgets/actor/slow_motion_ctrl.h"

#include "engine/scene/core/scene.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eSlowMotionCtrl, Gadget, eCreateNothing, eSlowMotionCtrl::meta);

eSlowMotionCtrl theSlowMotionCtrl;

eSlowMotionCtrl::eSlowMotionCtrl() {
    setName(eString("theSlowMotionCtrl"));
}

Actor* eSlowMotionCtrl::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The flag keeps a repeated begin from registering twice, and is set only when there was an
    // application to register with.
    if (theApplication && !_callbackAdded) {
        theApplication->addPostUpdateCallback(this);
        _callbackAdded = true;
    }
    return result;
}

void eSlowMotionCtrl::end(Actor* owner, State* state) {
    if (theApplication && _callbackAdded)
        theApplication->removePostUpdateCallback(this);
    _callbackAdded = false;
    _enemy.clear();
    Gadget::end(owner, state);
}

// Resets the slow-down state but leaves the callback registration alone, which belongs to begin
// and end.
void eSlowMotionCtrl::restart() {
    _factor = 1.0f;
    _enemy.clear();
    _leaderDied = false;
    _sinceLeaderDied = 0.0f;
}

void eSlowMotionCtrl::showDeadFrames(int frames) {
    if (theApplication)
        theApplication->setDeadFrameCount(frames);
}

float eSlowMotionCtrl::distanceFactor(float d) {
    // The negated test also sends a NaN distance to 1. Below the limit, 350 gives 0.7, and 200 or
    // less gives 0.4.
    if (!(d < NEAR_DISTANCE))
        return 1.0f;
    return std::max(d, CLOSEST_DISTANCE) / NEAR_DISTANCE;
}

// Each call adds dt to the time since the death, so it must run once a step. With factor 1, the
// hero 200 away and 30 frames since the death, the scale is 0.4 * 0.368, about 0.147.
float eSlowMotionCtrl::computeTimeScale(float dt) {
    float k = 1.0f;
    if (Actor* enemy = _enemy.get()) {
        const eSRP& srp = enemy->getLocalSRP();
        // The offset turns with the enemy: upright it drops out of the XY distance, lying flat it
        // moves the measured point 170 sideways.
        ePoint3 head = srp.position + srp.rotation.rotate(ePoint3(0.0f, 0.0f, ENEMY_HEAD_HEIGHT));
        if (Actor* hero = runtimeLink().currentHero()) {
            const ePoint3& at = hero->getLocalSRP().position;
            k = distanceFactor(std::hypot(at.x - head.x, at.y - head.y));
        }
    }
    if (_leaderDied) {
        _sinceLeaderDied += dt;
        k *= std::exp(-_sinceLeaderDied / DEATH_DECAY_FRAMES);
    }
    float scale = _factor * k;
    // A script's negative or non-finite factor must not reach the frame step: a negative or NaN
    // scale runs time backwards or poisons every clock, an infinite one has no sub-step count.
    if (!std::isfinite(scale) || scale < 0.0f)
        return 0.0f;
    return scale;
}

void eSlowMotionCtrl::onPostUpdate() {
    eScene* scene = eScene::current();
    float dt = scene ? scene->animation()->frameStep() : 0.0f;
    float scale = computeTimeScale(dt);
    if (theApplication)
        theApplication->setTimeScale(scale);
}

int eSlowMotionCtrl::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("startTrackingEnemy", &Actor::typeInfo);
        enumNativeMethod<eSlowMotionCtrl>(e, "stopTrackingEnemy", &eSlowMotionCtrl::stopTrackingEnemy,
                                          ST_VOID, {});
        enumNativeMethod<eSlowMotionCtrl>(e, "isTrackingEnemy", &eSlowMotionCtrl::isTrackingEnemy, ST_BOOL,
                                          {});
        enumNativeMethod<eSlowMotionCtrl>(e, "setSlowDownFactor", &eSlowMotionCtrl::setSlowDownFactor,
                                          ST_VOID, {ST_FLOAT});
        enumNativeMethod<eSlowMotionCtrl>(e, "leaderDied", &eSlowMotionCtrl::leaderDied, ST_VOID, {});
        enumNativeMethod<eSlowMotionCtrl>(e, "showDeadFrames", &eSlowMotionCtrl::showDeadFrames, ST_VOID,
                                          {ST_INT});
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (object && object->isKindOf(&eSlowMotionCtrl::typeInfo) && name == "startTrackingEnemy") {
        // A message without an object, or with one that is not an Actor, becomes null and so ends
        // the tracking.
        eRefCounter* target =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        static_cast<eSlowMotionCtrl*>(object)->startTrackingEnemy(
            target && target->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(target) : nullptr);
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
