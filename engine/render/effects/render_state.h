// eRenderState: the fixed-function emulation state that the GL-style draw layer and the draw
// context write and the effects turn into shader parameters before each draw. Every change sets
// a dirty bit; eEffect::commitStandardParameters sends the groups that are dirty and clears
// them. The states that switching materials and the GL-style layer both write go through the
// setters below. The render context holds the current one and a stack of saved copies. Main
// thread only.
#pragma once

#include "engine/render/device/gfx_types.h"
#include "engine/render/effects/effect.h"
#include "engine/render/effects/fx_effect.h"
#include "lang/math/matrix4.h"
#include "lang/ref.h"

#include <cstdint>

// A light as the device describes it, with its switch and the change bytes of the draw layer
// (diffuse, specular, ambient, position, enabled).
struct eLightRecord {
    gfx::Light light;
    std::uint8_t enabled;
    std::uint8_t changed[5];

    eLightRecord();
};

// The technique handle that stands for none.
inline const FxHandle NO_TECHNIQUE = reinterpret_cast<FxHandle>(std::intptr_t(-1));

struct eRenderState {
    // Dirty bits.
    static constexpr std::uint32_t DIRTY_PROJECTION = 0x1;
    static constexpr std::uint32_t DIRTY_WORLDVIEW = 0x2;
    static constexpr std::uint32_t DIRTY_TEXTURE_TRANSFORMS = 0x4;
    static constexpr std::uint32_t DIRTY_MATERIAL = 0x8;
    static constexpr std::uint32_t DIRTY_LIGHTING = 0x10;
    static constexpr std::uint32_t DIRTY_LIGHT0 = 0x20; // light i: DIRTY_LIGHT0 << i
    static constexpr std::uint32_t DIRTY_LIGHTS = 0x1E0;
    static constexpr std::uint32_t DIRTY_FOG = 0x200;
    static constexpr std::uint32_t DIRTY_GLOBAL_AMBIENT = 0x400;
    static constexpr std::uint32_t DIRTY_ALL = 0x7FF;
    static constexpr int MAX_LIGHTS = 4;
    static constexpr int MAX_TEXTURE_STAGES = 5;

    eRef<eEffect> effect;
    eMatrix4 projection;
    // The model-view matrix: world times view.
    eMatrix4 worldView;
    std::uint8_t textureTransformOn[MAX_TEXTURE_STAGES];
    eMatrix4 textureTransforms[MAX_TEXTURE_STAGES];
    gfx::Material material;
    std::uint32_t globalAmbient;
    eLightRecord lights[MAX_LIGHTS];
    std::uint8_t lightingOn;
    std::uint8_t texturingOn;
    std::uint8_t thirdFlag;
    std::uint32_t fogColor;
    float fogStart;
    float fogEnd;
    std::uint8_t fogOn;
    std::uint32_t dirty;
    FxHandle lastTechnique;
    std::uint8_t autoBegin;
    std::uint8_t passOpen;

    // The four lights, reset, and everything dirty.
    eRenderState();

    void reset();
    void markAllDirty() noexcept { dirty = DIRTY_ALL; }

    void setTexturing(bool on) noexcept { texturingOn = on ? 1 : 0; }
    void setLighting(bool on) noexcept {
        lightingOn = on ? 1 : 0;
        dirty |= DIRTY_LIGHTING;
    }
    void enableLight(int index, bool on) noexcept {
        lights[index].enabled = on ? 1 : 0;
        lights[index].changed[4] = 1;
        dirty |= DIRTY_LIGHT0 << index;
    }
    void setGlobalAmbient(std::uint32_t argb) noexcept {
        globalAmbient = argb;
        dirty |= DIRTY_GLOBAL_AMBIENT;
    }
    void setSpecular(const gfx::ColorValue& color, float power) noexcept {
        material.specular = color;
        material.power = power;
        dirty |= DIRTY_MATERIAL;
    }
    void setFogColor(std::uint32_t argb) noexcept {
        fogColor = argb;
        dirty |= DIRTY_FOG;
    }
    void clearDirty() noexcept { dirty = 0; }
    // The s plane becomes the first column of the stage's texture transform, the t plane the
    // second; the texture transforms become dirty.
    void setTexGenPlanes(const float* sPlane, const float* tPlane, int stage);
};

// The name the draw layer knows it by.
using FixedFunctionState = eRenderState;
