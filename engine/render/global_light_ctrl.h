// eGlobalLightCtrl: a group whose children are drawn without the light controllers' tint, so fog
// under it keeps its own colour; what is drawn after it is tinted again. Archive form and script
// interface are the group's.
#pragma once

#include "engine/scene/core/group.h"

class eGlobalLightCtrl : public eGroup {
    E_CLASS(eGlobalLightCtrl)

    eGlobalLightCtrl() = default;
    eGlobalLightCtrl(const eGlobalLightCtrl& source, eCloner& cloner) : eGroup(source, cloner) {}

    eObject* clone(eCloner& cloner) override { return new eGlobalLightCtrl(*this, cloner); }
    void draw(eSceneDraw& context) override;

    static int meta(eObject* object, eMsg* msg) { return eGroup::meta(object, msg); }
};
