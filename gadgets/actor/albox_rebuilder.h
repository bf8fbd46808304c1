// eALBoxRebuilder: keeps an actor's collision box around one of its geometry nodes. Every update
// the box grows, symmetrically about the actor's position, to enclose the node's box in world
// space (never below the size it had at begin); while the node is missing or disabled the box
// goes back to that initial size, centred on the actor. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

class eNode;

class eALBoxRebuilder : public Gadget {
    E_CLASS(eALBoxRebuilder)

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    // Script property: an eGeometry node of the actor.
    eNode* geoNode = nullptr;
    // Half of the box's minimum and maximum offsets from the actor at begin.
    ePoint3 initialHalfMin{0.0f, 0.0f, 0.0f};
    ePoint3 initialHalfMax{0.0f, 0.0f, 0.0f};
    bool atInitialSize = true;

private:
    void restoreInitialSize();
};
