// eLookAtCtrl: the base of the gadgets that turn one bone or sub-node of their actor on top of
// its animation. At begin it finds the node by "boneName" and installs an eExtraRotMultiCtrl on
// it, or, for a bone of the actor's skinned model, hooks itself into that bone's chain of xform
// operations; subclasses only compute a target rotation. At end (or when the gadget dies first)
// the node gets back the controller the wrapper replaced and the operation leaves its chain, so
// nothing the gadget installed outlives it. eLookAtMeZub marks an actor (or one of its bones)
// that wants to be looked at and relays its requests to the hero. Main thread only.
#pragma once

#include "engine/model/model_cache.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eExtraRotMultiCtrl;
class eModelCache;
class eNode;

class eLookAtCtrl : public Gadget, public eXformOp {
    E_CLASS(eLookAtCtrl)

    eLookAtCtrl();
    ~eLookAtCtrl() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    // While disabled the target goes back to the identity.
    void update(eAnimate* animation) override;
    void restart() override;
    void applyXformOp(eMatrix4& matrix) override;

    // Nothing unless enabled.
    void setRotation(const eQuat& rotation);
    void rotateAroundPitchAxis(std::int32_t angle16);
    void setFactor(float factor);
    bool operationMode() const noexcept { return _cache != nullptr; }

    static int meta(eObject* object, eMsg* msg);

    eNode* boneNode = nullptr;
    eString boneName{"Dummy01"};
    eRef<eExtraRotMultiCtrl> rotCtrl;
    int pitchAxis = 1;
    bool pitchPostRotated = false;
    bool enabled = false;
    bool applyInWorld = false;
    float interpolationFactor = 0.2f;
    bool zub3 = false;
    eQuat opTarget = eQuat::identity();
    eQuat opCurrent = eQuat::identity();
    float opFactor = 1.0f;

protected:
    // Frames advanced by this update: the given animation part's, else the owner's.
    float frameStepOf(eAnimate* animation) const;
    // Takes the wrapper off the bone and the operation out of its chain; safe to repeat.
    void uninstall();

private:
    // Held while the wrapper is installed, so that a bone outliving its actor is never read freed.
    eRef<eNode> _boneHold;
    // The cache whose chain holds the operation, held while it is registered.
    eRef<eModelCache> _cache;
};

class eLookAtMeZub : public Gadget {
    E_CLASS(eLookAtMeZub)

    Actor* begin(Actor* owner, State* state) override;
    // targetNode's world position plus its world rotation applied to (x, y, z).
    ePoint3 targetPoint() const;
    // Sends the hero a reference message of that name naming this gadget; nothing without a hero.
    void relay(const char* name);

    static int meta(eObject* object, eMsg* msg);

    float x = 0.0f, y = 0.0f, z = 0.0f;
    eString boneName;
    eNode* targetNode = nullptr;
};

// The model cache whose bones take xform operations, when every skinned model of the owner has a bone
// so named; null otherwise.
eModelCache* skeletonWithBone(Actor* owner, const eString& name);
// The 16-bit angle units (65536ths of a turn) of degrees and of radians, truncated.
std::int32_t degreesTo16(float degrees);
std::int32_t radiansTo16(float radians);
// The rotation about coordinate axis 0 (x), 1 (y) or 2 (z) by a 16-bit angle.
eQuat axisRotation16(int axis, std::int32_t angle16);
// The 16-bit angle of a node's world rotation as an axis and angle, negated when the axis points
// down: the heading of an upright node.
std::int32_t headingAngle16(const eQuat& rotation);
