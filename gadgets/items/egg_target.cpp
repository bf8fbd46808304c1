/*
 * Keeps the list of points that throwers can aim at and the selection state of each one. begin()
 * registers the gadget and resolves the node to aim at; end() or the destructor takes it off the
 * list again. Throwers mark a target through setCurrentTarget() and setAimedAt(), update() lets
 * the current mark run out, and scripts read both marks through status(). Disabling a target drops
 * both marks.
 */
#include "gadgets/items/egg_target.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

#include <iostream>

E_TABLE_CLASS_RECORD(eEggTarget, Gadget, eCreate<eEggTarget>, eEggTarget::meta);
E_TABLE_CLASS_RECORD(eWaterTarget, eEggTarget, eCreate<eWaterTarget>, eWaterTarget::meta);
E_TABLE_CLASS_RECORD(eGloveTarget, eEggTarget, eCreate<eGloveTarget>, eGloveTarget::meta);

namespace {

// A function-local static is built on first use, so the list exists before the first target joins
// it.
eArray<eEggTarget*>& theTargets() {
    static eArray<eEggTarget*> targets;
    return targets;
}

void declare(eEnumMsg* e) {
    using T = eEggTarget;
    e->enumMessage("setEnabled", nullptr);
    e->enumMessage("setDisabled", nullptr);
    e->enumMessage("setInvisible", nullptr);
    e->enumStatus("isEggTarget", nullptr);
    e->enumStatus("isCurrentTarget", nullptr);
    // The three properties write straight into the point, which relies on its x, y and z being
    // consecutive 4-byte floats.
    const int offset = propertyOffset(&T::offset);
    e->enumFloatProp("xOffset", offset, 0.0f);
    e->enumFloatProp("yOffset", offset + 4, 0.0f);
    e->enumFloatProp("zOffset", offset + 8, 0.0f);
    e->enumStringProp("boneName", propertyOffset(&T::boneName), "");
    e->enumBoolProp("targetHorizontaly", propertyOffset(&T::targetHorizontaly), true);
}

} // namespace

eEggTarget::eEggTarget() = default;

eEggTarget::~eEggTarget() {
    // Covers a target destroyed without end(); otherwise the list would keep a dangling pointer.
    // After end() the flag is already false and nothing is searched.
    if (_registered) {
        eArray<eEggTarget*>& targets = theTargets();
        for (int i = 0; i < targets.count(); ++i)
            if (targets[i] == this) {
                targets.removeAt(i);
                break;
            }
    }
}

const eArray<eEggTarget*>& eEggTarget::registry() {
    return theTargets();
}

Actor* eEggTarget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The flag keeps a second begin() from listing the same target twice.
    if (!_registered) {
        theTargets().push(this);
        _registered = true;
    }
    _node = owner;
    if (owner && !boneName.isEmpty()) {
        _node = owner->findNode(boneName);
        // With an unknown bone _node stays null, and getAimPoint() falls back to the owner itself.
        if (!_node) {
            owner->dump(std::clog, 0);
            errorf("no bone was found : '%s'. actor was dumped to log.", boneName.c_str());
        }
    }
    // These three values are not declared as properties above, so they are read by name from the
    // given state or, without one, from the owner's script. If there is neither, the members keep
    // their present values. offsetInLocal is read as a number, with nonzero meaning true.
    const State* declaring = state ? state : (owner ? static_cast<const State*>(owner->script()) : nullptr);
    if (declaring && owner) {
        maxCurrentTime = declaring->getGadgetFloatProperty(owner, this, "maxCurrentTime", 5.0f);
        offsetInLocal = declaring->getGadgetFloatProperty(owner, this, "offsetInLocal", 0.0f) != 0.0f;
        priority = declaring->getGadgetFloatProperty(owner, this, "priority", 1.0f);
    }
    return result;
}

void eEggTarget::end(Actor* owner, State* state) {
    if (_registered) {
        eArray<eEggTarget*>& targets = theTargets();
        for (int i = 0; i < targets.count(); ++i)
            if (targets[i] == this) {
                targets.removeAt(i);
                break;
            }
        _registered = false;
    }
    // The node belongs to the owner's tree, so it is not kept past the end of the gadget's use.
    _node = nullptr;
    Gadget::end(owner, state);
}

void eEggTarget::update(eAnimate* animation) {
    advance(animation ? animation->frameStep() : 1.0f);
}

// The clock runs whether or not the target is current; setCurrentTarget(true) sets it back to 0.
// With maxCurrentTime 5 and dt 1 the fifth update after the choice clears the mark, unless the
// target is chosen again meanwhile.
void eEggTarget::advance(float dt) {
    currentTime += dt;
    if (isCurrent && currentTime >= maxCurrentTime)
        isCurrent = 0;
}

void eEggTarget::restart() {
    setEnabled(false);
    if (Actor* me = owner()) {
        // Undoes setInvisible(), so a target hidden during play can be seen and hit again.
        me->setVisible(true);
        me->setNoCollideFlags(0);
    }
    currentTime = 0.0f;
}

void eEggTarget::setCurrentTarget(bool on) {
    isCurrent = on;
    if (on)
        currentTime = 0.0f;
}

void eEggTarget::setAimedAt(bool on) {
    isAimedAt = on;
}

// The base target ignores the egg; eGloveTarget overrides this to remember it.
void eEggTarget::onEggThrown(Actor*) {}

Actor* eEggTarget::getThrownEgg() {
    return nullptr;
}

// Gives the node's world position plus the offset, which is turned with the node only when
// offsetInLocal is set. A node at (100, 0, 0) with offset (0, 0, 50) and offsetInLocal off gives
// (100, 0, 50). Without a transform to measure from, the bare offset is returned.
ePoint3 eEggTarget::getAimPoint() {
    eNode* at = _node ? _node : owner();
    if (!at || !at->isKindOf(&eTransform::typeInfo))
        return offset;
    const eSRP& world = static_cast<eTransform*>(at)->getWorldSRP();
    return world.position + (offsetInLocal ? world.rotation.rotate(offset) : offset);
}

void eEggTarget::setEnabled(bool on) {
    enabled = on;
    if (!on) {
        // Enabling leaves the marks alone; a thrower still has to choose the target.
        setCurrentTarget(false);
        setAimedAt(false);
    }
}

void eEggTarget::setInvisible() {
    if (Actor* me = owner()) {
        me->setVisible(false);
        me->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
    }
}

bool eEggTarget::status(const eString& name, eObject* argument) {
    // Answers whether the target is being aimed at, not whether the gadget is registered.
    if (name == "isEggTarget")
        return isAimedAt != 0;
    if (name == "isCurrentTarget")
        return isCurrent != 0;
    return Gadget::status(name, argument);
}

int eEggTarget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eEggTarget*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (self) {
        if (name == "setEnabled" || name == "setDisabled") {
            // Both messages share this branch, and the name itself supplies the flag.
            self->setEnabled(name == "setEnabled");
            return 1;
        }
        if (name == "setInvisible") {
            self->setInvisible();
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

int eWaterTarget::meta(eObject* object, eMsg* msg) {
    return eEggTarget::meta(object, msg);
}

void eGloveTarget::restart() {
    eEggTarget::restart();
    thrownEgg = nullptr;
}

void eGloveTarget::onEggThrown(Actor* egg) {
    // Held as a plain pointer until the next throw replaces it or restart() clears it.
    thrownEgg = egg;
}

int eGloveTarget::meta(eObject* object, eMsg* msg) {
    return eEggTarget::meta(object, msg);
}
