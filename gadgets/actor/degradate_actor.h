// eDegradateActor switches its actor off (disabled, or hidden with useVisible) while the observer
// is farther away than distant, tested after every world sub-step. At exactly distant the actor
// counts as near. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "script/runtime/actor/gadget.h"

class eDegradateActor : public Gadget, public ePostUpdateCallback {
    E_CLASS(eDegradateActor)

    ~eDegradateActor() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override { active = true; }
    void onPostUpdate() override;

    void disableDegradation() { active = false; }
    void enableDegradation() { active = true; }
    // The distance test against a point.
    void degradeFrom(const ePoint3& observer);

    static int meta(eObject* object, eMsg* msg);

    float distant = 5000.0f;
    bool active = false;
    bool useVisible = false;

private:
    bool _callbackAdded = false;
};
