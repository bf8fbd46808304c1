// eMaterial: how a surface is drawn: texture layers (layer i on stage i), flags (0x1 two-sided,
// 0x6 blend mode: 0 none, 1 alpha, 2 additive, 3 multiplicative; 0x8 alpha test; 0x10
// untextured; 0x10000 environment texture on stage 3), the lighting state, an alpha-test
// reference and optional shader data whose description's effect then draws it. The draw
// context makes a material current; destroying a material tells the renderer's material device,
// which makes the draw context forget it when it is current.
#pragma once

#include "engine/material/material_state.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eMaterial : public eRefCounter {
    E_CLASS(eMaterial)

    static constexpr std::uint32_t TWO_SIDED = 0x1;
    static constexpr std::uint32_t BLEND_MASK = 0x6;
    static constexpr std::uint32_t ALPHA_TEST = 0x8;
    static constexpr std::uint32_t UNTEXTURED = 0x10;
    static constexpr std::uint32_t ENVIRONMENT_TEXTURE = 0x10000;

    static std::int32_t liveCount;

    eMaterial();
    // One layer: the texture, or the bitmap in a new texture.
    explicit eMaterial(eTexture* texture);
    explicit eMaterial(eBitmap* bitmap);
    ~eMaterial() override;

    // Converts the textures as the global settings ask; the layers here need nothing.
    virtual void prepare();

    int getBlendMode() const noexcept { return int((flags & BLEND_MASK) >> 1); }
    void setBlendMode(int mode) noexcept {
        flags = (flags & ~BLEND_MASK) | (std::uint32_t(mode) << 1 & BLEND_MASK);
    }

    eArray<eRef<eTexture>> layers;
    eRef<eTexture> environmentTexture;
    std::uint32_t flags = 0;
    eRef<eMaterialState> materialState;
    std::uint32_t surface[2] = {};
    eString name;
    std::int32_t transparencyLayer = 0;
    float alphaRef = 0.0f;
    eRef<eShaderData> shaderData;
};

// While set (the program's at-exit callback ran), materials leave the draw context alone.
extern bool materialsAtExit;
