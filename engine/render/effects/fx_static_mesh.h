// eFXStaticMesh: the effect of rigid meshes drawn from geometry-set buffers (80-byte vertices),
// built on the effect that the fixed-function emulator owns. Besides the default instance the
// renderer keeps the variants whose technique names carry the prefixes "Tree", "Grass" and
// "Proxy". This is the part the draw context needs: the vertex declaration, a lit and an unlit
// technique, the instancing technique of the instanced flush with its per-instance rows, and
// the blend-fog switch.
#pragma once

#include "engine/render/effects/effect.h"
#include "lang/string.h"

class eGfxVertexDecl;

class eFXStaticMesh : public eEffect {
public:
    static constexpr int MAX_INSTANCES = 60;

    eFXStaticMesh(const char* prefix, bool sop);

    void bindStandardParameters() override;
    void commitStandardParameters() override;
    void releaseDeviceObjects() override;

    // Lighting mode in bits 0-3 of the code: 2 unlit, anything else lit.
    virtual void selectTechnique(int code);
    void selectInstancedTechnique();
    // Instance index's model-view rows for the instancing technique.
    void setInstanceMatrix(int index, const eMatrix4& matrix);

    eGfxVertexDecl* getDeclaration() const noexcept { return _declaration; }
    const eString& getPrefix() const noexcept { return _prefix; }
    bool hasSop() const noexcept { return _sop != 0; }

private:
    eGfxVertexDecl* _declaration = nullptr;
    FxHandle _lit = nullptr;
    FxHandle _unlit = nullptr;
    FxHandle _instanced = nullptr;
    FxHandle _instanceRows[MAX_INSTANCES] = {};
    eString _prefix;
    std::uint8_t _sop = 0;
};
