// eNaviPoint: a transform that marks a position that matters to navigation: looked up by name by
// AI and game code, put under trigger zones for the hero to be put back to, grouped under an NPC map.
// Those named "NaviPoint..." join the list of the navigation mesh they stand on when a level's
// navigation is loaded. While the debug key '?' is toggled it draws a marker: a red post and a
// magenta arrow showing its facing. Main thread only.
#pragma once

#include "engine/scene/core/transform.h"

class eNaviPoint : public eTransform {
    E_CLASS(eNaviPoint)

    eNaviPoint();
    eNaviPoint(const eNaviPoint& source, eCloner& cloner) : eTransform(source, cloner) {}
    eObject* clone(eCloner& cloner) override { return new eNaviPoint(*this, cloner); }

    void draw(eSceneDraw& context) override;
};

// A new point of that name at (x, y, z), attached last to the current scene (none: not attached).
eNaviPoint* createNaviPoint(float x, float y, float z, const eString& name);
