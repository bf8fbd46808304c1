/*
 * Resolves the skinned-mesh techniques and supplies the vertex declaration they are drawn with.
 * bindStandardParameters must come first, as it fills the handle table and creates the
 * declaration; selectTechnique then maps a code to a handle, and commitStandardParameters puts the
 * declaration on the device.
 */
#include "engine/render/effects/fx_skinned_mesh.h"

#include "engine/render/effects/render_context.h"

#include <algorithm>

using namespace gfx;

// Entries 0 and 1 share a name, as do 3 and 4, so zero layers draw like one and four like three;
// the second five repeat the pattern.
const char* const eFXSkinnedMesh::TECHNIQUE_NAMES[TECHNIQUES] = {
    "SkinnedMesh",
    "SkinnedMesh",
    "SkinnedMesh_COMP2",
    "SkinnedMesh_COMP3",
    "SkinnedMesh_COMP3",
    "SkinnedPerPixelMesh",
    "SkinnedPerPixelMesh",
    "SkinnedPerPixelMesh_COMP2",
    "SkinnedPerPixelMesh_COMP3",
    "SkinnedPerPixelMesh_COMP3",
};

namespace {

// Offsets must track Vertex; the last field starts at 80 and ends at 92.
constexpr VertexElement SKINNED_MESH_DECL[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
    {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_BLENDWEIGHT, 0},
    {0, 24, DECLTYPE_UBYTE4, 0, DECLUSAGE_BLENDINDICES, 0},
    {0, 28, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
    {0, 40, DECLTYPE_COLOR, 0, DECLUSAGE_COLOR, 0},
    {0, 44, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
    {0, 52, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 1},
    {0, 60, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 2},
    {0, 68, DECLTYPE_FLOAT3, 0, DECLUSAGE_TANGENT, 0},
    {0, 80, DECLTYPE_FLOAT3, 0, DECLUSAGE_BINORMAL, 0},
    DECL_END,
};

} // namespace

// Code 0x31 is mode 1 with 3 layers and gives entry 8; 0x70 is limited to 4 layers and gives entry
// 4.
int eFXSkinnedMesh::entryFor(int code) {
    int layers = std::clamp((code >> 4) & 0xF, 0, 4);
    return (code & 0xF) == 1 ? 5 + layers : layers;
}

eFXSkinnedMesh::eFXSkinnedMesh() : eEffect("shaders\\Common.fx") {}

void eFXSkinnedMesh::bindStandardParameters() {
    eEffect::bindStandardParameters();
    for (int i = 0; i < TECHNIQUES; ++i)
        _techniques[i] = getTechnique(TECHNIQUE_NAMES[i]);
    _context->device->createVertexDeclaration(SKINNED_MESH_DECL, &_declaration);
}

void eFXSkinnedMesh::commitStandardParameters() {
    eEffect::commitStandardParameters();
    _context->device->setVertexDeclaration(_declaration);
}

void eFXSkinnedMesh::releaseDeviceObjects() {
    releaseAndNull(_declaration);
}

void eFXSkinnedMesh::selectTechnique(int code) {
    setTechnique(_techniques[entryFor(code)]);
}
