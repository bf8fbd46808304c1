/*
 * Finds the gadget that moves a hero and runs it for one step on a recorded input instead of the
 * pad's own. The input is turned into stick and camera heading, the gadget moves, and the pad's
 * former values are put back.
 */
#include "game/framework/multiplayer/net_hero_step.h"

#include "engine/anim/animate.h"
#include "gadgets/hero/base_physics.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "game/framework/net/net_client_packet.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/state.h"

#include <cmath>

namespace {

constexpr float AXIS_SCALE = 1.0f / 127.0f;

// Searches the state and then its base states, the last declared gadget first; once one is found,
// the remaining passes skip their inner loop.
eBasePhysics* movementIn(const Actor& actor, State* state) {
    eBasePhysics* found = nullptr;
    for (; state; state = state->baseState())
        for (int i = state->gadgetDeclCount() - 1; i >= 0 && !found; --i) {
            Gadget* gadget = actor.gadget(state->gadgetDecl(i).slot);
            if (gadget && gadget->isKindOf(&eBasePhysics::typeInfo) &&
                !gadget->isKindOf(&eHeroContactCheck::typeInfo) && gadget->owner() == &actor)
                found = static_cast<eBasePhysics*>(gadget);
        }
    return found;
}

} // namespace

eBasePhysics* activeMovementGadget(const Actor& actor) {
    // Goes from the deepest active state outwards. The first gadget found decides: if it is
    // disabled the result is null, not an outer state's gadget.
    for (int level = actor.activeDepth() - 1; level >= 0; --level)
        if (eBasePhysics* movement = movementIn(actor, actor.activeState(level)))
            return movement->disabled ? nullptr : movement;
    return nullptr;
}

void padFromNetInput(ePadGadget& pad, const eNetInput& input) {
    pad.setLeftStick(float(input.analogX) * AXIS_SCALE, -float(input.analogY) * AXIS_SCALE);
    const float* d = input.direction;
    // A rotation by a about z looks along (-sin a, -cos a); a view straight up or down keeps the heading.
    if (std::isfinite(d[0]) && std::isfinite(d[1]) && (d[0] != 0.0f || d[1] != 0.0f))
        pad.setCameraHeading(std::atan2(-d[0], -d[1]));
}

void stepHeroWithInput(eBasePhysics& movement, const eNetInput& input, float step) {
    ePadGadget* pad = movement.pad();
    if (!pad || !movement.owner())
        return;
    const ePoint3 stick = pad->getLeftStick();
    const float heading = pad->cameraHeading();
    padFromNetInput(*pad, input);
    // move counts in frames of 1/30 s, so a step of 1/60 s becomes 0.5.
    movement.move(step * eAnimate::FRAMES_PER_SECOND);
    pad->setLeftStick(stick.x, stick.y);
    pad->setCameraHeading(heading);
}

bool historyVelocity(const Actor& actor, float velocity[3]) {
    velocity[0] = velocity[1] = velocity[2] = 0.0f;
    for (const eHistory* history : eHistory::begun())
        if (history->owner() == &actor) {
            const ePoint3 v = actor.motionVector + history->parentVelocity;
            velocity[0] = v.x, velocity[1] = v.y, velocity[2] = v.z;
            return true;
        }
    return false;
}
