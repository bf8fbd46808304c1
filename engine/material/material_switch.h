// eMaterialSwitch: what making a material (and its lighting state) current comes to, decided once
// for every draw context: which layers go to which stage, the white texture for a pass past the
// layers, the shader data for its effect, the adjusted transparency mode, culling, alpha test,
// texturing, blending and the fog colour it asks for, then the state's specular colour and the
// scene lights. It remembers what it set last, so a repeated material or state costs nothing and
// a changed one only what changed. A target carries the decisions out: the renderer's draw
// context on the device, the recording draw as lines of text. Main thread only.
#pragma once

#include "lang/math/point.h"

#include <cstdint>

class eMaterial;
class eMaterialState;
class eShaderData;
class eTexture;

class eMaterialTarget {
public:
    virtual ~eMaterialTarget();

    // Every call, and every call that changes the material or pass.
    virtual void countMaterialCall(bool changed) = 0;
    // The layer's bitmap bound to the stage with its sampler states and texture transform.
    virtual void applyLayer(int stage, eTexture& layer) = 0;
    // The renderer's white texture at stage 0 (a pass beyond the layers, or no material).
    virtual void bindWhiteTexture() = 0;
    // Stages 1 to 4 left without a texture (no material).
    virtual void clearStages() = 0;
    virtual void applyShaderData(eShaderData& data) = 0;
    // Two-sided: back faces are drawn.
    virtual void setTwoSided(bool twoSided) = 0;
    // On: alpha greater than the reference (0 to 255) passes; off: everything passes. The
    // reference is given again whenever it changed.
    virtual void setAlphaTest(bool on, int reference, bool referenceChanged) = 0;
    virtual void setTexturing(bool on) = 0;
    // Transparency mode 0 (blending off, the depth-write setting back), 1 (alpha, inverse
    // alpha), 2 (alpha, one) or 3 (destination colour, zero); wasOpaque says whether blending
    // and depth writes are switched. The fog colour follows: black for modes 2 and 3.
    virtual void setBlendMode(int mode, bool wasOpaque) = 0;
    // The state's specular colour and shininess for the fixed-function material.
    virtual void setSpecular(const ePoint4& colour, float shininess) = 0;
    // The scene's lights (at most 4) switched, the global ambient with them.
    virtual void setSceneLights(bool on) = 0;
    // Whether device states can be set now (untextured and blending decisions wait until then).
    virtual bool isDeviceReady() const = 0;
    // The material now current (or null).
    virtual void materialMadeCurrent(eMaterial* material) = 0;
};

class eMaterialSwitch {
public:
    // A stage whose texture is unknown.
    static eTexture* const NOT_CACHED;

    void setMaterial(eMaterial* material, int pass, eMaterialTarget& target);
    void setMaterialState(eMaterialState* state, eMaterialTarget& target);
    // Forced blending draws opaque materials blended; the current material is set again.
    void setForceBlend(bool on, eMaterialTarget& target);
    // A destroyed material that is current is replaced by none.
    void forget(eMaterial* material, eMaterialTarget& target);
    // Forgets the stages' textures and the pass, so the next material binds everything again.
    void resetStageCache();
    // A view begins: the stage cache and the alpha reference are forgotten.
    void beginView();

    eMaterial* currentMaterial() const noexcept { return _material; }
    int currentPass() const noexcept { return _pass; }
    eMaterialState* currentState() const noexcept { return _state; }
    bool isForcingBlend() const noexcept { return _forceBlend; }
    // The current state lights the surface with the scene's lights.
    bool isLit() const noexcept;
    // The flags last applied (after the mode adjustments).
    std::int32_t appliedFlags() const noexcept { return _flags; }

private:
    void applyFlags(std::int32_t flags, float alphaRef, eMaterialTarget& target);

    eMaterial* _material = nullptr;
    std::int32_t _pass = -1;
    eTexture* _stageTexture[5] = {};
    std::int32_t _flags = 0x30;
    float _alphaRef = -1.0f;
    eMaterialState* _state = nullptr;
    bool _forceBlend = false;
};
