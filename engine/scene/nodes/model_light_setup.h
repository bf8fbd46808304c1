// eModelLightSetup: the three directional lights and the ambient colour a model (or a forest) is
// drawn with, and how they go onto the draw layer and come off it again. Main thread only.
#pragma once

#include "lang/math/point.h"

#include <ostream>

class eSceneDraw;

// The lights a model is drawn with. The directions are handed on unnormalised.
struct eModelLightSetup {
    ePoint4 ambient;
    ePoint4 diffuse[3];
    ePoint4 direction[3];

    void setDefaults();
    // Draw-layer lights 0-2 directional with this setup, light 3 off, the global ambient set.
    void apply(eSceneDraw& context) const;
    // Lights 0-3 off; the global ambient back to the current scene's when the draw context's
    // environment holds a light, else black.
    void restore(eSceneDraw& context) const;
    void dump(std::ostream& os) const;
};
