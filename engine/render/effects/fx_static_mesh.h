// eFXStaticMesh: the effect of rigid meshes drawn from geometry-set buffers (80-byte vertices),
// built on the effect that the fixed-function emulator owns. Besides the default instance the
// renderer keeps the variants whose technique names carry the prefixes "Tree", "Grass" and
// "Proxy". A draw picks its technique with a selection code: bits 0-3 the lighting mode (1 per
// pixel, 2 none, other values per vertex), bits 4-7 the number of texture layers, bits 8-19 the
// variant (1 SOP, 4 LUMI, 8 the single fixed technique). Also the instancing technique of the
// instanced flush with its per-instance rows, and the blend-fog switch.
#pragma once

#include "engine/render/effects/effect.h"
#include "lang/string.h"

class eGfxVertexDecl;

class eFXStaticMesh : public eEffect {
public:
    static constexpr int MAX_INSTANCES = 60;

    // Technique slots; each is bound to the prefix followed by its name (MULTI without prefix).
    enum Slot {
        NL1,
        NL2,
        NL3,
        VL1,
        VL2,
        VL3,
        PP1,
        PP2,
        PP3,
        SOP2,
        SOP3,
        PPSOP2,
        PPSOP3,
        PPLUMI2,
        PPLUMI3,
        VLLUMI2,
        VLLUMI3,
        MULTI,
        SLOT_COUNT
    };
    static const char* const SLOT_NAMES[SLOT_COUNT];
    // The SOP slots are bound only on instances with the SOP flag.
    static bool isSopSlot(Slot slot) noexcept { return slot >= SOP2 && slot <= PPSOP3; }

    // Selection code pieces.
    static constexpr int MODE_PER_PIXEL = 1;
    static constexpr int MODE_UNLIT = 2;
    static constexpr int VARIANT_SOP = 1;
    static constexpr int VARIANT_LUMI = 4;
    static constexpr int VARIANT_SINGLE = 8;
    static constexpr int code(int mode, int layers, int variant) { return mode | layers << 4 | variant << 8; }

    // The slot a code selects. Codes outside the contract take the nearest plain technique:
    // fewer than one layer counts as one, LUMI with fewer than two layers and SOP on an
    // instance without SOP techniques (or unlit) draw as the plain variant.
    static Slot slotFor(int code, bool sop);

    eFXStaticMesh(const char* prefix, bool sop);

    void bindStandardParameters() override;
    void commitStandardParameters() override;
    void releaseDeviceObjects() override;

    virtual void selectTechnique(int code);
    void selectMultiTechnique();
    void selectInstancedTechnique();
    // Instance index's model-view rows for the instancing technique.
    void setInstanceMatrix(int index, const eMatrix4& matrix);

    FxHandle getSlot(Slot slot) const noexcept { return _techniques[slot]; }
    eGfxVertexDecl* getDeclaration() const noexcept { return _declaration; }
    const eString& getPrefix() const noexcept { return _prefix; }
    bool hasSop() const noexcept { return _sop != 0; }

private:
    eGfxVertexDecl* _declaration = nullptr;
    FxHandle _techniques[SLOT_COUNT] = {};
    eString _prefix;
    std::uint8_t _sop = 0;
    FxHandle _instanced = nullptr;
    FxHandle _instanceRows[MAX_INSTANCES] = {};
};
