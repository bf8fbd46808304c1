// eInvisibilitySwitch: a group that can hide its children in one player's view, so a rider looking
// through binoculars does not see its own model while the others still do. Without a network game
// a cleared `visible` hides the children in every view. Built at run time only: its archive form
// and script interface are the group's. Beside it, the per-view visibility operations on nodes.
// Main thread only.
#pragma once

#include "engine/scene/core/group.h"

#include <cstdint>

class eInvisibilitySwitch : public eGroup {
    E_CLASS(eInvisibilitySwitch)

    eInvisibilitySwitch() = default;
    eInvisibilitySwitch(const eInvisibilitySwitch& source, eCloner& cloner)
        : eGroup(source, cloner), visible(source.visible), viewIndex(source.viewIndex) {}

    eObject* clone(eCloner& cloner) override { return new eInvisibilitySwitch(*this, cloner); }
    void draw(eSceneDraw& context) override;

    // Whether the children are drawn in the view being drawn now.
    bool isShown() const;

    static int meta(eObject* object, eMsg* msg) { return eGroup::meta(object, msg); }

    bool visible = true;
    // The player view the switch hides its children in; 255: none set.
    std::uint8_t viewIndex = 255;
};

// The node is drawn only in view v (v < 3), or in views 0 and 1 (v >= 3), and it and its ancestors
// below the environment or scene get a fixed huge bound so the view test never drops them.
void setViewMask(eNode* node, int view);
