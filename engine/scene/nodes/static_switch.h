// eStaticSwitch: a group that shows each player view its own child: child i is drawn and updated
// only while player view i is drawn, and a view without a child of its own shows nothing. Outside
// player views it is a plain group. Archive form and script interface are the group's.
#pragma once

#include "engine/scene/core/group.h"

class eStaticSwitch : public eGroup {
    E_CLASS(eStaticSwitch)

    eStaticSwitch() = default;
    eStaticSwitch(const eStaticSwitch& source, eCloner& cloner) : eGroup(source, cloner) {}

    eObject* clone(eCloner& cloner) override { return new eStaticSwitch(*this, cloner); }
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void draw(eSceneDraw& context) override;

    static int meta(eObject* object, eMsg* msg) { return eGroup::meta(object, msg); }
};
