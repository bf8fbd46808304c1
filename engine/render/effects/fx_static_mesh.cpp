#include "engine/render/effects/fx_static_mesh.h"

#include "engine/render/effects/render_context.h"

using namespace gfx;

namespace {

constexpr VertexElement STATIC_MESH_DECL[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
    {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
    {0, 24, DECLTYPE_COLOR, 0, DECLUSAGE_COLOR, 0},
    {0, 28, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
    {0, 36, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 1},
    {0, 44, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 2},
    {0, 52, DECLTYPE_FLOAT3, 0, DECLUSAGE_TANGENT, 0},
    {0, 64, DECLTYPE_FLOAT3, 0, DECLUSAGE_BINORMAL, 0},
    {0, 76, DECLTYPE_UBYTE4, 0, DECLUSAGE_BLENDINDICES, 0},
    DECL_END,
};

} // namespace

eFXStaticMesh::eFXStaticMesh(const char* prefix, bool sop)
    : eEffect("shaders\\Common.fx"), _prefix(prefix), _sop(sop ? 1 : 0) {}

void eFXStaticMesh::bindStandardParameters() {
    eEffect::bindStandardParameters();
    _lit = getTechnique("StaticMesh");
    _unlit = getTechnique("StaticMesh_NoLighting");
    _instanced = getTechnique("StaticMeshInstanced");
    FxHandle rows = getParameter(nullptr, "g_mInstanceRows");
    for (int i = 0; i < MAX_INSTANCES; ++i)
        _instanceRows[i] = getMember(getElement(rows, i), 0);
    _context->device->createVertexDeclaration(STATIC_MESH_DECL, &_declaration);
}

void eFXStaticMesh::commitStandardParameters() {
    eEffect::commitStandardParameters();
    _context->device->setVertexDeclaration(_declaration);
}

void eFXStaticMesh::releaseDeviceObjects() {
    releaseAndNull(_declaration);
}

void eFXStaticMesh::selectTechnique(int code) {
    needWorld = 0;
    setTechnique((code & 0xF) == 2 ? _unlit : _lit);
}

void eFXStaticMesh::selectInstancedTechnique() {
    setTechnique(_instanced);
}

void eFXStaticMesh::setInstanceMatrix(int index, const eMatrix4& matrix) {
    if (index >= 0 && index < MAX_INSTANCES)
        setTransposedRows(_instanceRows[index], matrix, 3);
}
