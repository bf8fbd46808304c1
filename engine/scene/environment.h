// eEnvironment: the group that gives its subtree lights and fog.
#pragma once

#include "engine/scene/group.h"

class eEnvironment : public eGroup {
    E_CLASS(eEnvironment)

    eEnvironment() = default;
    explicit eEnvironment(const eString& name) : eGroup(name) {}
};
