// eCastShadowMapToTrees: projects a painted shadow map onto the tree models below its owner actor.
// At begin the actor's children move under a texture-coordinate generating switcher spanning a
// vertical rectangle in the actor's local x-z plane (width across, height from +h/2 down to -h/2),
// and every mesh below gets a copy of its one-texture material with the map added as a light map,
// geometry whose second coordinate channel is its first, and the renderer's "Proxy" effect.
// Meshes sharing a material or a geometry set share the prepared copy. Nothing is archived.
// Main thread only.
#pragma once

#include "particle/grass_scatter.h"

class eCastShadowMapToTrees : public eGrassScatter {
    E_CLASS(eCastShadowMapToTrees)

    eCastShadowMapToTrees() = default;

    void build(Actor* owner) override;
    // The painted map itself, whatever the pixel size.
    eRef<eBitmap> makeAreaColorBitmap(float pixelSize) override;

    static int meta(eObject* object, eMsg* msg);

    eString bitmapName{"<unspecified property .bitmapName>"};
};
