// eSubActor: lets part of an actor (up to four child nodes, the eyes say) play its own animation
// over the body's. The children move under a private pivot that shares the actor's tracks; at
// random intervals the pivot plays one track (a blink by default), blending in from whatever the
// body plays and back out to it. At end every child goes back to its former parent. Main thread
// only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eNode;
class ePivot;

class eSubActor : public Gadget {
    E_CLASS(eSubActor)

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void activatePivot();
    void blendOut();
    bool isActive() const noexcept { return active; }
    bool isBlending() const;

    static int meta(eObject* object, eMsg* msg);

    eString childName{"P_ramie"};
    eString child2Name, child3Name, child4Name;
    eString animName{"eyes/close_eyes"};
    float minRandomTime = 150.0f;
    float maxRandomTime = 210.0f;
    bool canAutoBlendOut = true;
    bool canShowWarnings = false;
    float blendInTime = 10.0f;
    float blendOutTime = 10.0f;
    float blendInEaseFrom = 25.0f, blendInEaseTo = 25.0f;
    float blendOutEaseFrom = 25.0f, blendOutEaseTo = 25.0f;

    eRef<ePivot> pivot;
    std::int32_t trackIndex = 0;
    bool looping = false;
    float animLength = 0.0f;
    bool active = false;
    bool blendingOut = false;
    float nextTime = 0.0f;

private:
    void deactivate();
};
