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
    // Position and colour only, writing the colour's alpha alone, with no alpha test.
    static constexpr int STENCIL_VOLUME = 0x20;
    // The draw has the alpha test off: the technique's twin without it, whose depth and stencil
    // tests can come before the shading.
    static constexpr int NO_ALPHA_TEST = 0x40;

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
        STENCIL_VOLUME_TECHNIQUE,
        TECHNIQUE_COUNT
    };
    static const char* const TECHNIQUE_NAMES[TECHNIQUE_COUNT];
    // Each technique's twin without the alpha test (the stencil volumes' has none to leave out).
    static const char* const NO_ALPHA_TEST_NAMES[TECHNIQUE_COUNT];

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
    eGfxVertexDecl* getPositionColorDeclaration() const noexcept { return _positionColorDecl; }

    // The 44-byte vertex of the full declaration.
    struct Vertex {
        float position[3];
        float normal[3];
        std::uint32_t color;
        float tex0[2];
        float tex1[2];
    };
    static_assert(sizeof(Vertex) == 44);

    // The 16-byte vertex of the stencil volumes' declaration.
    struct VolumeVertex {
        float position[3];
        std::uint32_t color;
    };
    static_assert(sizeof(VolumeVertex) == 16);

private:
    eGfxVertexBuffer* _mainVertexBuffer = nullptr;
    eGfxVertexDecl* _fullDecl = nullptr;
    eGfxVertexDecl* _positionDecl = nullptr;
    eGfxVertexDecl* _positionNormalDecl = nullptr;
    eGfxVertexDecl* _positionColorDecl = nullptr;
    FxHandle _techniques[TECHNIQUE_COUNT] = {};
    FxHandle _noAlphaTestTechniques[TECHNIQUE_COUNT] = {};
};
