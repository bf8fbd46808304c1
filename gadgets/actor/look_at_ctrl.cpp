#include "gadgets/actor/look_at_ctrl.h"

#include "engine/model/model.h"
#include "engine/model/model_set.h"
#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "lang/math/matrix4.h"
#include "lang/math/rotation.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eLookAtCtrl, Gadget, eCreate<eLookAtCtrl>, eLookAtCtrl::meta);
E_TABLE_CLASS_RECORD(eLookAtMeZub, Gadget, eCreate<eLookAtMeZub>, eLookAtMeZub::meta);

// The bone's chain of xform operations when the owner's skinned models have a bone so named.
eModelCache* skeletonWithBone(Actor* owner, const eString& name) {
    eModelCache* cache = owner ? owner->modelCache() : nullptr;
    eModelSet* set = cache ? getActorModelSet(owner) : nullptr;
    if (!set || set->modelCount() == 0)
        return nullptr;
    for (int i = 0; i < set->modelCount(); ++i)
        if (set->models[i]->findXformIndex(name) < 0)
            return nullptr;
    return cache;
}

std::int32_t degreesTo16(float degrees) {
    return std::int32_t(degrees * 182.04445f);
}

std::int32_t radiansTo16(float radians) {
    return std::int32_t(radians * 10430.378f);
}

// eQuat::fromAxisAngle16 written out where the compiler can inline it, with the same arithmetic
// (so the same bits): the look-at gadgets build one or two of these per bone and frame.
eQuat axisRotation16(int axis, std::int32_t angle16) {
    constexpr float ANGLE16_UNIT = 6.28318530717959f / 65536.0f;
    const ePoint3 unit(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
    const std::uint32_t units = (static_cast<std::uint32_t>(angle16) & 0xFFFFu) >> 1;
    const float half = static_cast<float>(units) * ANGLE16_UNIT;
    const float s = std::sin(half);
    return eQuat(s * unit.x, s * unit.y, s * unit.z, std::cos(half));
}

std::int32_t headingAngle16(const eQuat& rotation) {
    const eRotation r = eRotation::fromQuat(rotation);
    return r.axis.z < 0.0f ? -r.angle : r.angle;
}

namespace {

// The property as the declaring state gives it; without a state or script, the value held.
eString gadgetProperty(Actor* owner, State* state, const Gadget* gadget, const char* name,
                       const char* fallback, const eString& held) {
    const State* declaring = state ? state : (owner ? owner->script() : nullptr);
    return declaring ? declaring->getGadgetProperty(owner, gadget, name, eString(fallback)) : held;
}

} // namespace

eLookAtCtrl::eLookAtCtrl() = default;

// An actor destroyed without ending the state must leave neither wrapper nor operation behind.
eLookAtCtrl::~eLookAtCtrl() {
    uninstall();
}

float eLookAtCtrl::frameStepOf(eAnimate* animation) const {
    if (animation)
        return animation->frameStep();
    return owner() ? owner()->animation()->frameStep() : 1.0f;
}

Actor* eLookAtCtrl::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    uninstall();
    boneName = gadgetProperty(owner, state, this, "boneName", "Dummy01", boneName);
    boneNode = owner ? findNode(owner, boneName) : nullptr;
    if (boneNode && boneNode->isKindOf(&eTransform::typeInfo)) {
        if (boneNode == owner)
            errorf("_neckBone==getActor(): cylcle eRef.");
        auto* bone = static_cast<eTransform*>(boneNode);
        eCtrl<eSRP>* current = bone->getSRPCtrl();
        if (current && current->isKindOf(&eExtraRotMultiCtrl::typeInfo)) {
            eCtrl<eSRP>* inner = static_cast<eExtraRotMultiCtrl*>(current)->inner();
            rotCtrl = inner ? new eExtraRotMultiCtrl(inner) : new eExtraRotMultiCtrl(bone->getLocalSRP());
        } else if (current) {
            rotCtrl = new eExtraRotMultiCtrl(current);
        } else {
            rotCtrl = new eExtraRotMultiCtrl(bone->getLocalSRP());
        }
        bone->setSRPCtrl(rotCtrl);
        _boneHold = boneNode;
        rotCtrl->setCancelWorld(zub3);
        if (applyInWorld) {
            rotCtrl->setApplyInWorld(true);
            rotCtrl->setWorldNode(bone->getParentTransform());
        }
        rotCtrl->setPostRotated(pitchPostRotated);
    } else if (eModelCache* cache = skeletonWithBone(owner, boneName)) {
        boneNode = nullptr;
        cache->registerXformOp(this, boneName, owner);
        _cache = cache;
    } else {
        errorf("no bone named: '%s'", boneName.c_str());
    }
    return result;
}

void eLookAtCtrl::uninstall() {
    if (rotCtrl && _boneHold && _boneHold->isKindOf(&eTransform::typeInfo)) {
        auto* bone = static_cast<eTransform*>(_boneHold.get());
        eCtrl<eSRP>* current = bone->getSRPCtrl();
        if (current == rotCtrl.get()) {
            bone->setSRPCtrl(rotCtrl->inner());
        } else if (current && current->isKindOf(&eExtraPosMultiCtrl::typeInfo)) {
            auto* position = static_cast<eExtraPosMultiCtrl*>(current);
            if (position->inner() == rotCtrl.get())
                position->setInner(rotCtrl->inner());
        }
    }
    rotCtrl = nullptr;
    _boneHold = nullptr;
    boneNode = nullptr;
    if (_cache) {
        _cache->unregisterXformOp(this, boneName, owner());
        _cache = nullptr;
    }
}

void eLookAtCtrl::end(Actor* owner, State* state) {
    // A position wrapper above the rotation wrapper that no longer wraps it is someone else's.
    if (rotCtrl && _boneHold && _boneHold->isKindOf(&eTransform::typeInfo)) {
        eCtrl<eSRP>* current = static_cast<eTransform*>(_boneHold.get())->getSRPCtrl();
        if (current && current != rotCtrl.get() && current->isKindOf(&eExtraPosMultiCtrl::typeInfo) &&
            static_cast<eExtraPosMultiCtrl*>(current)->inner() != rotCtrl.get()) {
            uninstall();
            errorf("problems");
        }
    }
    uninstall();
    Gadget::end(owner, state);
}

void eLookAtCtrl::onStateEnter(State* entered) {
    Gadget::onStateEnter(entered);
    setFactor(interpolationFactor);
}

void eLookAtCtrl::update(eAnimate* animation) {
    Gadget::update(animation);
    if (enabled)
        return;
    if (rotCtrl)
        rotCtrl->setTarget(eQuat::identity());
    else
        opTarget = eQuat::identity();
}

void eLookAtCtrl::restart() {
    Gadget::restart();
    opTarget = opCurrent = eQuat::identity();
    opFactor = 1.0f;
    if (rotCtrl)
        rotCtrl->resetRotation();
}

void eLookAtCtrl::applyXformOp(eMatrix4& matrix) {
    opCurrent = quatNlerp(opCurrent, opTarget, opFactor);
    matrix = matrix * eMatrix4::fromQuat(opCurrent);
    if (nextOp)
        nextOp->applyXformOp(matrix);
}

void eLookAtCtrl::setRotation(const eQuat& rotation) {
    if (!enabled)
        return;
    if (rotCtrl)
        rotCtrl->setTarget(rotation);
    else
        opTarget = rotation;
}

void eLookAtCtrl::rotateAroundPitchAxis(std::int32_t angle16) {
    setRotation(axisRotation16(pitchAxis, angle16));
}

void eLookAtCtrl::setFactor(float factor) {
    if (rotCtrl)
        rotCtrl->setFactor(factor);
    else
        opFactor = factor;
}

int eLookAtCtrl::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumBoolProp("enabled", propertyOffset(&eLookAtCtrl::enabled), false);
        visitor->enumBoolProp("pitchPostRotated", propertyOffset(&eLookAtCtrl::pitchPostRotated), false);
        visitor->enumIntProp("pitchAxis", propertyOffset(&eLookAtCtrl::pitchAxis), 1);
        visitor->enumStringProp("boneName", -1, "Dummy01");
        visitor->enumFloatProp("interpolationFactor", propertyOffset(&eLookAtCtrl::interpolationFactor),
                               0.2f);
        visitor->enumBoolProp("applyInWorld", propertyOffset(&eLookAtCtrl::applyInWorld), false);
        visitor->enumBoolProp("zub3", propertyOffset(&eLookAtCtrl::zub3), false);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eLookAtMeZub::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    targetNode = owner;
    if (!boneName.isEmpty()) {
        targetNode = owner ? findNode(owner, boneName) : nullptr;
        if (!targetNode)
            errorf("no bone named : '%s'", boneName.c_str());
    }
    return result;
}

ePoint3 eLookAtMeZub::targetPoint() const {
    if (!targetNode || !targetNode->isKindOf(&eTransform::typeInfo))
        return ePoint3(x, y, z);
    const eSRP& world = static_cast<eTransform*>(targetNode)->getWorldSRP();
    return world.position + world.rotation.rotate(ePoint3(x, y, z));
}

void eLookAtMeZub::relay(const char* name) {
    if (Actor* hero = runtimeLink().currentHero())
        sendMsg(hero, name, this);
}

int eLookAtMeZub::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = object && object->isKindOf(&typeInfo) ? static_cast<eLookAtMeZub*>(object) : nullptr;
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumStringProp("boneName", propertyOffset(&eLookAtMeZub::boneName), "");
        visitor->enumMessage("lookAtMePlease", nullptr);
        visitor->enumMessage("lookAtMe", nullptr);
        visitor->enumMessage("stopLooking", nullptr);
        visitor->enumFloatProp("x", propertyOffset(&eLookAtMeZub::x), 0.0f);
        visitor->enumFloatProp("y", propertyOffset(&eLookAtMeZub::y), 0.0f);
        visitor->enumFloatProp("z", propertyOffset(&eLookAtMeZub::z), 0.0f);
    } else if (self && (name == "lookAtMePlease" || name == "lookAtMe" || name == "stopLooking")) {
        self->relay(name.c_str());
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
