// Two whole-level passes over a freshly loaded level, by material: water meshes become blended
// second-pass surfaces drawn with the renderer's water effect and its normal map, and meshes that
// exist only for collision lose their textures and both draw passes. Both change the material
// objects, so meshes sharing a material change together. The renderer installs the water link at
// start-up (setWaterEffectLink); until then water meshes are made blended but get no effect or
// normal map. Main thread only.
#pragma once

#include "lang/ref.h"

class eNode;
class eRefCounter;
class eTexture;

class eWaterEffectLink {
public:
    virtual ~eWaterEffectLink();

    // The water effect's normal map; null here.
    virtual eTexture* normalMap();
    // The effect water meshes draw with; null here.
    virtual eRefCounter* effect();
};

// The installed link, or the one without water.
eWaterEffectLink& waterEffectLink();
// Not owned; null goes back to the link without water.
void setWaterEffectLink(eWaterEffectLink* link);

void attachWaterModifiers(eNode* root);
void applyGrayMaterialToCollisionOnlyMeshes(eNode* root);
