// eFXSkinnedMesh: the effect of skinned meshes (92-byte vertices with three blend weights and
// four bone indices; the bone palette in "g_mBoneSpacesRows"), built on the effect the
// fixed-function emulator owns. Its ten techniques are chosen by the layer count of the selection
// code, per pixel (mode 1) from the second five.
#pragma once

#include "engine/render/effects/effect.h"

class eGfxVertexDecl;

class eFXSkinnedMesh : public eEffect {
public:
    static constexpr int TECHNIQUES = 10;
    static const char* const TECHNIQUE_NAMES[TECHNIQUES];
    // The 92-byte vertex of the declaration.
    struct Vertex {
        float position[3];
        float weights[3];
        std::uint8_t bones[4];
        float normal[3];
        std::uint32_t color;
        float tex[3][2];
        float tangent[3];
        float binormal[3];
    };
    static_assert(sizeof(Vertex) == 92);

    // Entry n of a table of ten (5 + n per pixel), n limited to 0..4.
    static int entryFor(int code);

    eFXSkinnedMesh();

    void bindStandardParameters() override;
    void commitStandardParameters() override;
    void releaseDeviceObjects() override;

    virtual void selectTechnique(int code);

    FxHandle getEntry(int index) const noexcept { return _techniques[index]; }
    eGfxVertexDecl* getDeclaration() const noexcept { return _declaration; }

private:
    eGfxVertexDecl* _declaration = nullptr;
    FxHandle _techniques[TECHNIQUES] = {};
};
