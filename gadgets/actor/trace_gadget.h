// eTraceGadget: a script traces a line from its actor (or one of the actor's bones) through the
// colliders of the actor's collision box and asks what it met: anything, water, a surface above or
// below the end's height, and whether the line of sight to a node or to the hero is free. Only the
// colliders of the actor's box are tested: a box too small for a line of sight is warned about,
// not grown. Main thread only.
#pragma once

#include "engine/scene/nodes/traces.h"
#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

class eNode;

class eTraceGadget : public Gadget {
    E_CLASS(eTraceGadget)

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;

    // The "trace" message: length along the axis chosen by traceAxsis (-1: straight up, so a
    // negative length goes down).
    void traceLength(float length);
    // Line of sight between the points, both raised by targetZOffset.
    bool canTraceBetween(const ePoint3& from, const ePoint3& to);
    bool canTraceBetween(const ePoint3& from, eNode* to);

    static int meta(eObject* object, eMsg* msg);

    eFreeDirTrace trace;
    eNode* source = nullptr;
    eString startPoint;
    float traceAxsis = -1.0f;
    float targetZOffset = 0.0f;
    bool autotargetingZ = false;
    bool excludeHero = false;
    bool clampTraceToTargetDistant = false;
    float interpolationFactorAtStart = 0.0f;

private:
    // Resets the results and runs the segment over the colliders of the actor's box.
    void run(const ePoint3& from, const ePoint3& to, eNode* ignored);
};
