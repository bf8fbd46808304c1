// Two whole-level passes over a freshly loaded level, by material: water meshes become blended
// second-pass surfaces drawn with the renderer's water effect and its normal map, and meshes that
// exist only for collision lose their textures and both draw passes. Both change the material
// objects, so meshes sharing a material change together. The renderer installs the water link;
// until then water meshes are made blended but get no effect or normal map. Main thread only.
#pragma once

#include "lang/ref.h"

class eNode;
class eRefCounter;
class eTexture;

struct eWaterEffectLink {
    // The water effect's normal map.
    eTexture* (*normalMap)() = nullptr;
    // The effect water meshes draw with.
    eRefCounter* (*effect)() = nullptr;
};
void setWaterEffectLink(const eWaterEffectLink& link);

void attachWaterModifiers(eNode* root);
void applyGrayMaterialToCollisionOnlyMeshes(eNode* root);
