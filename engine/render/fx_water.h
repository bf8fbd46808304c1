// eFXWater: the effect that draws water surfaces. It shares the common effect of the fixed-function
// emulator and samples two textures besides the surface's own: a copy of the frame as it stood before
// the water was drawn (stage 4, the scene texture, the size of the back buffer) and a fixed normal map
// (stage 3). The view draw zeroes its six float parameters before the first pass and copies the frame
// into the scene texture after it. Created and owned by the renderer; main thread only.
#pragma once

#include "engine/render/effects/effect.h"
#include "lang/ref.h"

class eGfxTexture;
class eGfxVertexDecl;
class eTexture;

class eFXWater : public eEffect {
public:
    // The normal map, loaded through the file layer.
    static constexpr const char* NORMAL_MAP_FILE = "shaders\\water_NM.tga";
    static constexpr int SCENE_STAGE = 4;

    eFXWater();
    ~eFXWater() override;

    void onResetDevice() override;
    void onLostDevice() override;
    void bindStandardParameters() override;
    void commitStandardParameters() override;
    void releaseDeviceObjects() override;

    // The water's vertex declaration and technique.
    void begin();
    // The frame drawn so far into level 0 of the scene texture, unfiltered.
    void copyScene();
    // The six float parameters set to 0.
    void resetParameters();
    // The six float parameters, in PARAMETER_NAMES order.
    void setParameters(const float (&values)[6]);
    // One more reference.
    eRef<eTexture> getNormalMap() const;

    eGfxTexture* getSceneTexture() const noexcept { return _sceneTexture; }
    eGfxVertexDecl* getDeclaration() const noexcept { return _declaration; }

    static constexpr int PARAMETER_COUNT = 6;
    static const char* const PARAMETER_NAMES[PARAMETER_COUNT];

private:
    void createSceneTexture();

    eGfxVertexDecl* _declaration = nullptr;
    FxHandle _waterTechnique = nullptr;
    eGfxTexture* _sceneTexture = nullptr;
    eRef<eTexture> _normalMap;
    FxHandle _parameters[PARAMETER_COUNT] = {};
};
