// eFXFFPEmulator: the effect that draws what has no shader of its own (immediate-mode
// primitives, debug meshes, 2D quads) with the techniques of "shaders\Common.fx" that emulate
// the fixed-function pipeline. It is created first and owns the effect that the mesh effects
// share. selectTechnique picks the vertex declaration and the technique from a few bits.
#pragma once

#include "engine/render/effects/effect.h"

class eGfxVertexBuffer;
class eGfxVertexDecl;

class eFXFFPEmulator : public eEffect {
public:
    // selectTechnique bits.
    static constexpr int NO_TEXTURE = 0x1;
    static constexpr int NO_LIGHTING = 0x2;
    static constexpr int POSITION_ONLY = 0x4;
    static constexpr int NO_DIFFUSE = 0x8;
    static constexpr int TWO_LAYERS = 0x10;

    // Techniques in their table order.
    enum Technique {
        STATIC_MESH,
        NO_LIGHTING_TECHNIQUE,
        NO_TEXTURE_TECHNIQUE,
        NO_TEXTURE_NO_DIFFUSE,
        NO_TEXTURE_NO_LIGHTING,
        NO_TEXTURE_NO_LIGHTING_NO_DIFFUSE,
        POSITION_ONLY_WHITE,
        TWO_LAYERS_TECHNIQUE,
        TECHNIQUE_COUNT
    };
    static const char* const TECHNIQUE_NAMES[TECHNIQUE_COUNT];

    eFXFFPEmulator();

    void bindStandardParameters() override;
    void commitStandardParameters() override;
    void releaseDeviceObjects() override;

    void selectTechnique(int bits);
    // The main vertex buffer (nothing in the engine asks for it).
    void createMainVertexBuffer();

    FxHandle getTechniqueHandle(Technique technique) const { return _techniques[technique]; }
    eGfxVertexDecl* getFullDeclaration() const noexcept { return _fullDecl; }
    eGfxVertexDecl* getPositionDeclaration() const noexcept { return _positionDecl; }
    eGfxVertexDecl* getPositionNormalDeclaration() const noexcept { return _positionNormalDecl; }

    // The 44-byte vertex of the full declaration.
    struct Vertex {
        float position[3];
        float normal[3];
        std::uint32_t color;
        float tex0[2];
        float tex1[2];
    };
    static_assert(sizeof(Vertex) == 44);

private:
    eGfxVertexBuffer* _mainVertexBuffer = nullptr;
    eGfxVertexDecl* _fullDecl = nullptr;
    eGfxVertexDecl* _positionDecl = nullptr;
    eGfxVertexDecl* _positionNormalDecl = nullptr;
    FxHandle _techniques[TECHNIQUE_COUNT] = {};
};
