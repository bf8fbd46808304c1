/*
 * Binds the fixed-function techniques and four vertex layouts, then turns a draw's option bits
 * into one declaration and one technique. bindStandardParameters must run before selectTechnique,
 * since it fills the two handle tables and creates the declarations on the context's device. Both
 * tables share the Technique order, so one index reaches either a technique or its twin without
 * the alpha test. releaseDeviceObjects drops the declarations and the vertex buffer, so binding
 * has to run again before the next selection.
 */
#include "engine/render/effects/fx_ffp_emulator.h"

#include "engine/render/device/dx_report.h"
#include "engine/render/effects/render_context.h"

using namespace gfx;

const char* const eFXFFPEmulator::TECHNIQUE_NAMES[TECHNIQUE_COUNT] = {
    "FFPStaticMesh",
    "FFPStaticMesh_NoLighting",
    "FFPStaticMesh_NoTexture",
    "FFPStaticMesh_NoTexture_NoDiffuseColor",
    "FFPStaticMesh_NoTexture_NoLighting",
    "FFPStaticMesh_NoTexture_NoLighting_NoDiffuseColor",
    "FFPStaticMesh_NoTexture_NoLighting_PositionOnly_White",
    "FFPStaticMesh_TwoLayers",
    "FFPStencilVolume",
};

// Must stay in step with TECHNIQUE_NAMES, since selectTechnique indexes both handle tables with
// the same value. The stencil volume repeats its one name, so NO_ALPHA_TEST changes nothing for
// it.
const char* const eFXFFPEmulator::NO_ALPHA_TEST_NAMES[TECHNIQUE_COUNT] = {
    "FFPStaticMesh_NoAlphaTest",
    "FFPStaticMesh_NoLighting_NoAlphaTest",
    "FFPStaticMesh_NoTexture_NoAlphaTest",
    "FFPStaticMesh_NoTexture_NoDiffuseColor_NoAlphaTest",
    "FFPStaticMesh_NoTexture_NoLighting_NoAlphaTest",
    "FFPStaticMesh_NoTexture_NoLighting_NoDiffuseColor_NoAlphaTest",
    "FFPStaticMesh_NoTexture_NoLighting_PositionOnly_White_NoAlphaTest",
    "FFPStaticMesh_TwoLayers_NoAlphaTest",
    "FFPStencilVolume",
};

namespace {

// Offsets follow Vertex: normal at 12, colour at 24, texture pairs at 28 and 36, ending at 44
// bytes. A field moved there must move here as well.
constexpr VertexElement FULL_DECL[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},  {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
    {0, 24, DECLTYPE_COLOR, 0, DECLUSAGE_COLOR, 0},     {0, 28, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
    {0, 36, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 1}, DECL_END,
};
constexpr VertexElement POSITION_DECL[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
    DECL_END,
};
constexpr VertexElement POSITION_NORMAL_DECL[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
    {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
    DECL_END,
};
// Agrees with VolumeVertex, where the colour sits straight after the position at byte 12, not at
// 24 as in the full layout.
constexpr VertexElement POSITION_COLOR_DECL[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
    {0, 12, DECLTYPE_COLOR, 0, DECLUSAGE_COLOR, 0},
    DECL_END,
};

} // namespace

eFXFFPEmulator::eFXFFPEmulator() : eEffect("shaders\\Common.fx") {}

void eFXFFPEmulator::bindStandardParameters() {
    eEffect::bindStandardParameters();
    for (int i = 0; i < TECHNIQUE_COUNT; ++i) {
        _techniques[i] = getTechnique(TECHNIQUE_NAMES[i]);
        _noAlphaTestTechniques[i] = getTechnique(NO_ALPHA_TEST_NAMES[i]);
    }
    eGfxDevice* device = _context->device;
    device->createVertexDeclaration(FULL_DECL, &_fullDecl);
    device->createVertexDeclaration(POSITION_NORMAL_DECL, &_positionNormalDecl);
    device->createVertexDeclaration(POSITION_DECL, &_positionDecl);
    device->createVertexDeclaration(POSITION_COLOR_DECL, &_positionColorDecl);
}

void eFXFFPEmulator::commitStandardParameters() {
    eEffect::commitStandardParameters();
}

void eFXFFPEmulator::releaseDeviceObjects() {
    releaseAndNull(_mainVertexBuffer);
    releaseAndNull(_fullDecl);
    releaseAndNull(_positionNormalDecl);
    releaseAndNull(_positionDecl);
    releaseAndNull(_positionColorDecl);
}

// Bits are tested by precedence: STENCIL_VOLUME beats POSITION_ONLY, which beats TWO_LAYERS; the
// texture, lighting and diffuse bits count only when none of these is set. For example 0x3 keeps
// the full declaration and picks NO_TEXTURE_NO_LIGHTING, while 0xB adds NO_DIFFUSE and switches to
// position and normal.
void eFXFFPEmulator::selectTechnique(int bits) {
    // Rewritten on each call, so nothing from an earlier selection carries over.
    needWorld = 0;
    needInvWorld = 0;
    needView = 0;
    needInvWorldView = 1;
    eGfxVertexDecl* decl = _fullDecl;
    Technique technique;
    if (bits & STENCIL_VOLUME) {
        decl = _positionColorDecl;
        technique = STENCIL_VOLUME_TECHNIQUE;
    } else if (bits & POSITION_ONLY) {
        decl = _positionDecl;
        technique = POSITION_ONLY_WHITE;
    } else if (bits & TWO_LAYERS) {
        technique = TWO_LAYERS_TECHNIQUE;
    } else {
        bool noTexture = (bits & NO_TEXTURE) != 0;
        // NO_DIFFUSE is honoured only together with NO_TEXTURE, as the table has no textured
        // technique without diffuse; 0x8 alone draws as STATIC_MESH.
        bool noDiffuse = noTexture && (bits & NO_DIFFUSE) != 0;
        if (noDiffuse)
            decl = _positionNormalDecl;
        if (!(bits & NO_LIGHTING))
            technique = !noTexture ? STATIC_MESH : noDiffuse ? NO_TEXTURE_NO_DIFFUSE : NO_TEXTURE_TECHNIQUE;
        else
            technique = !noTexture  ? NO_LIGHTING_TECHNIQUE
                        : noDiffuse ? NO_TEXTURE_NO_LIGHTING_NO_DIFFUSE
                                    : NO_TEXTURE_NO_LIGHTING;
    }
    _context->device->setVertexDeclaration(decl);
    setTechnique((bits & NO_ALPHA_TEST) ? _noAlphaTestTechniques[technique] : _techniques[technique]);
}

void eFXFFPEmulator::createMainVertexBuffer() {
    Result result = _context->device->createVertexBuffer(5632000, USAGE_DYNAMIC | USAGE_WRITEONLY, 0,
                                                         POOL_DEFAULT, &_mainVertexBuffer);
    if (failed(result))
        dxFatal(result, "GLUT ERROR: Could not create main vertex buffer.");
}
