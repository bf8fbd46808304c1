/*
 * Swings a set of bones on an actor with two damped angles driven by the motion of a root bone and
 * a tip bone. begin finds the bones and stores their rest poses, which restartForeTop puts back
 * and swing turns from. update calls swing only while the observer is near enough. swing derives
 * velocities and accelerations from the bones' current and previous world positions, integrates
 * both angles in sub-steps, and keeps the velocities for the next call.
 */
#include "gadgets/hero/fore_top.h"

#include "engine/app/application.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/ode_tri_meshes.h"
#include "engine/world/physics_world.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstdio>

namespace {

// Makes restartForeTop callable from scripts; the message then still goes to the Gadget handler.
int foreTopMeta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        enumNativeMethod<eForeTop>(static_cast<eEnumMsg*>(msg), "restartForeTop", &eForeTop::restartForeTop,
                                   ST_VOID, {});
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(eForeTop, Gadget, eCreate<eForeTop>, foreTopMeta);

namespace {

// A name's place in this list is the bone's index in _bones and in the rest pose arrays, so the
// order must agree with the index constants that swing uses.
constexpr const char* BONE_NAMES[eForeTop::BONES] = {"Bone04", "Bone03", "Bone05", "Bone06",
                                                     "Bone10", "Bone11", "Bone01", "Bone08",
                                                     "Bone07", "Bone09", "Bone02"};
constexpr float PI = 3.1415927f;

// The turn is applied to the rest rotation, not to the current one, so the angle is absolute and
// repeated calls do not add up.
void turnBone(eTransform* bone, const eQuat& turn, const eQuat& initial) {
    eSRP srp = bone->getLocalSRP();
    srp.rotation = turn * initial;
    bone->setSRP(srp);
}

} // namespace

Actor* eForeTop::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    for (int i = 0; i < BONES; ++i) {
        eNode* node = findNodeByNameAndType(owner, eString(BONE_NAMES[i]), &eTransform::typeInfo);
        if (!node)
            errorf("xform '%s' not found.", BONE_NAMES[i]);
        _bones[i] = static_cast<eTransform*>(node);
        // The bone's controller is removed so that it cannot overwrite the rotations that swing
        // sets.
        _bones[i]->setSRPCtrl(nullptr);
        _initialRotations[i] = _bones[i]->getLocalSRP().rotation;
        _initialPositions[i] = _bones[i]->getLocalSRP().position;
    }
    return result;
}

void eForeTop::restart() {
    Gadget::restart();
    restartForeTop();
}

void eForeTop::restartForeTop() {
    // The previous velocities are cleared along with the angles, so no motion from before the
    // restart enters the next acceleration.
    _w1 = _angle1 = _w2 = _angle2 = 0.0f;
    _rootVelocity = _tipVelocity = _previousRootVelocity = _previousTipVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < BONES; ++i) {
        if (!_bones[i])
            continue;
        eSRP srp = _bones[i]->getLocalSRP();
        srp.rotation = _initialRotations[i];
        srp.position = _initialPositions[i];
        _bones[i]->setSRP(srp);
    }
    if (isOdeVerbose())
        std::printf("void eForeTop::restartForeTop()\n");
}

void eForeTop::update(eAnimate* animation) {
    Gadget::update(animation);
    if (!owner() || !_bones[B03])
        return;
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (!observer || (observer->getPosition() - owner()->getLocalSRP().position).length() > 3000.0f)
        return;
    eScene* scene = eScene::current();
    // A missing scene or a step of zero falls back to 1, because swing divides by the step.
    swing(scene && scene->step > 0.0f ? scene->step : 1.0f);
}

void eForeTop::swing(float step) {
    int n = odeSubStepCount(step / 30.0f);
    _lastSubSteps = n;
    eTransform* root = _bones[B03];
    eTransform* tip = _bones[B11];
    _rootVelocity = (root->getWorldSRP().position - root->getPrevWorldSRP().position) / step;
    _tipVelocity = (tip->getWorldSRP().position - tip->getPrevWorldSRP().position) / step;
    ePoint3 a1 = (_rootVelocity - _previousRootVelocity) / step;
    ePoint3 u = (_tipVelocity - _previousTipVelocity) / step;
    float tipSpeed = _tipVelocity.length();
    ePoint3 tipDirection = tipSpeed > 0.0f ? _tipVelocity / tipSpeed : ePoint3(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < n; ++k) {
        // The vertical part is taken before u is changed. In the first sub-step it is the tip's
        // acceleration, in later ones the force carried over from the sub-step before.
        float s = u.z;
        u = (u - a1) * 0.2f;
        // The drag grows with the square of the speed: a tip speed of 20 gives 0.0005 * 400 = 0.2
        // against the direction of motion.
        float q = 0.0005f * tipSpeed * tipSpeed;
        ePoint3 force = u - tipDirection * q + ePoint3(0.0f, 0.0f, -1.0f);
        ePoint3 r = tip->getWorldSRP().position - root->getWorldSRP().position;
        // The torque is turned into the root bone's own frame, so that its z part acts about the
        // axis used for the first angle.
        ePoint3 torque = root->getWorldSRP().rotation.inverse().rotate(r.cross(force));
        float tau = torque.z / -100.0f;
        // Spring 1 has no stiffness: it only damps and integrates the torque.
        if (std::fabs(_w1) > 0.6981317f)
            _w1 = 0.0f;
        // A torque outside the range is dropped, not limited: 0.6 becomes 0, so a sudden jump in
        // position gives no kick.
        if (std::fabs(tau) > 0.5f)
            tau = 0.0f;
        // The speed is updated first and the angle then uses the new speed. With step 1, n = 2,
        // tau 0.4 and everything at rest, _w1 becomes 0.05 and _angle1 0.025.
        _w1 += (0.25f * tau - 0.0f * _angle1 - 0.175f * _w1) * step / float(n);
        _angle1 += step * _w1 / float(n);
        if (std::fabs(_angle1) > PI)
            _angle1 = _w1 = 0.0f;
        eQuat q1 = eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), _angle1);
        for (int b : {B03, B04, B05})
            turnBone(_bones[b], q1, _initialRotations[b]);
        if (std::fabs(s) > 10.0f)
            s = 0.0f;
        // This angle has a real spring that pulls it back to 0, and it advances at half its speed:
        // s = 3 with step 1 and n = 1 gives _w2 = 0.1 and _angle2 = 0.05.
        _w2 += (s / 30.0f - 0.05f * _angle2 - 0.1f * _w2) * step / float(n);
        _angle2 += step * _w2 / (2.0f * float(n));
        // The second angle only opens to one side, from 0 to 180 degrees; leaving that range puts
        // angle and speed back to rest.
        if (_angle2 < 0.0f || _angle2 * 57.295776f > 180.0f)
            _angle2 = _w2 = 0.0f;
        // The two groups of bones turn by the same angle about opposite axes, so they spread apart
        // and close together.
        eQuat up = eQuat::fromAxisAngle(ePoint3(0.0f, 1.0f, 0.0f), _angle2);
        eQuat down = eQuat::fromAxisAngle(ePoint3(0.0f, -1.0f, 0.0f), _angle2);
        for (int b : {B06, B01, B07})
            turnBone(_bones[b], up, _initialRotations[b]);
        for (int b : {B10, B09, B08})
            turnBone(_bones[b], down, _initialRotations[b]);
        // The force becomes the input of the next sub-step, so the sub-steps are not independent
        // of each other.
        u = force;
    }
    _previousRootVelocity = _rootVelocity;
    _previousTipVelocity = _tipVelocity;
}
