// eMaterial: how a surface is drawn: texture layers (layer i on stage i), an optional normal map
// (stage 3), flags (0x1 two-sided, 0x6 transparency mode: 0 opaque, 1 blend, 2 additive, 3
// multiplicative; 0x8 alpha test; 0x10 untextured; 0x40 on top; 0x80 separate opacity; 0x100
// light map; 0x10000 normal map, set with the normal map), the lighting state, the surface kind
// of the collision code, a name, an alpha-test reference and optional shader data whose
// description's effect then draws it. The draw context makes a material current
// (material_switch.h says how its fields turn into drawing state). Preparing a material looks
// for the normal map its first layer's name promises and uploads its textures. Destroying a
// material tells the renderer's material device, which makes the draw context forget it when it
// is current. Main thread only.
#pragma once

#include "engine/material/material_state.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "engine/world/surface_material.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <ostream>

class Archive;

class eMaterial : public eRefCounter {
    E_CLASS(eMaterial)

    static constexpr std::uint32_t TWO_SIDED = 0x1;
    static constexpr std::uint32_t BLEND_MASK = 0x6;
    static constexpr std::uint32_t ALPHA_TEST = 0x8;
    static constexpr std::uint32_t UNTEXTURED = 0x10;
    static constexpr std::uint32_t ON_TOP = 0x40;
    static constexpr std::uint32_t SEPARATE_OPACITY = 0x80;
    static constexpr std::uint32_t LIGHT_MAP = 0x100;
    static constexpr std::uint32_t HAS_NORMAL_MAP = 0x10000;

    enum TranspMode { TM_OPAQUE, TM_BLEND, TM_ADDITIVE, TM_MULTIPLY };
    // Normal maps are looked for from this picture quality on.
    static constexpr float NORMAL_MAP_QUALITY = 75.0f;

    static const std::int32_t& liveCount() noexcept;

    eMaterial();
    // One layer: the texture, or the bitmap in a new texture.
    explicit eMaterial(eTexture* texture);
    explicit eMaterial(eBitmap* bitmap);
    // Shares layers, normal map, state and shader data; a layer with a texture transform is
    // cloned through the cloner, so animated layers are not shared between the copies.
    eMaterial(const eMaterial& source, eCloner& cloner);
    ~eMaterial() override;

    eObject* clone(eCloner& cloner) override;
    // Layers, flags (16 bits from version 167, a byte before), state, surface, name,
    // transparency layer, alpha reference, shader data (from version 163); then light maps are
    // detected.
    void serialize(Archive& archive) override;
    // "2sided ", "onTop ", "separateOpacity " as set, the first layer's description (or "no
    // texture") and the surface's.
    eString describe() const override;

    // Fatal "removed".
    virtual void obsolete();
    // The device textures of every layer's bitmap and of the normal map's.
    virtual void releaseTextures();
    // With a first layer and no normal map, at a quality of 75 or more: the first layer's
    // "<stem>_DF.<ext>" finds "<stem>_NM.tga" (".dds" with built bitmaps or the Xbox target) when
    // that file exists. Then every texture is uploaded.
    virtual void prepare();
    // One line of flags, mode, transparency layer, surface and state; while dumps show layers,
    // a line per layer and one for the normal map.
    virtual void dump(int indent, std::ostream& out) const;

    // n layers: new entries empty, those beyond n released.
    void setNumTextures(int n);
    // Sets or clears bit 0x10000 with it.
    void setNormalMap(eTexture* texture);
    void setShaderData(eShaderData* data) { shaderData = data; }
    // The only script method of the class.
    void setTranspMode(int mode);
    void setAlphaTest(bool on) noexcept { flags = on ? flags | ALPHA_TEST : flags & ~ALPHA_TEST; }
    // True when a layer or the normal map has a texture transform.
    bool hasTexTransform() const;
    // Bit 0x100 for every layer whose bitmap's name, without its extension, ends with "_LM".
    void detectLightMaps();

    int getTranspMode() const noexcept { return int((flags & BLEND_MASK) >> 1); }
    bool isTransparent() const noexcept { return (flags & BLEND_MASK) != 0; }

    void setName(const eString& newName) { name = newName; }

    eArray<eRef<eTexture>> layers;
    eRef<eTexture> normalMap;
    std::uint32_t flags = 0;
    eRef<eMaterialState> materialState;
    eSurfaceMaterial surface;
    eString name;
    std::int32_t transparencyLayer = 0;
    float alphaRef = 0.0f;
    eRef<eShaderData> shaderData;
};

// The transparency mode's name: "TM_OPAQUE", "TM_BLEND", "TM_ADDITIVE" or "TM_<unknown>".
const char* transpModeName(int mode);

// A material on the shared bitmap of that name: one layer (wrapping both ways when repeat is set,
// else clamping), named after the bitmap, two-sided with the mode, a new state whose emission is
// white; prepared unless noPrepare. A missing file is fatal (through eBitmap::load).
eRef<eMaterial> loadMaterialFromFile(const char* name, int mode, bool repeat, bool noPrepare);
// The same on a given bitmap, without naming the material.
eRef<eMaterial> createMaterialFromBitmap(eBitmap* bitmap, int mode, bool repeat, bool noPrepare);
// loadMaterialFromFile clamping both ways.
eRef<eMaterial> loadClampedMaterial(const char* name, int mode, bool noPrepare);
