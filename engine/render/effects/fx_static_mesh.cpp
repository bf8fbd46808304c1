/*
 * Maps selection codes for rigid meshes to technique handles and supplies their vertex
 * declaration. bindStandardParameters must run before any selection: it resolves the prefixed
 * names, the instancing technique and the handles of the instance rows. slotFor alone decides
 * which slot a code means, while selectTechnique adds the changes to the need flags.
 * commitStandardParameters then puts the declaration on the device.
 */
#include "engine/render/effects/fx_static_mesh.h"

#include "engine/render/effects/render_context.h"

#include <algorithm>
#include <string>

using namespace gfx;

// The order is that of Slot, whose values index this table.
const char* const eFXStaticMesh::SLOT_NAMES[SLOT_COUNT] = {
    "StaticMesh_NoLighting",
    "StaticMesh_NoLighting_COMP2",
    "StaticMesh_NoLighting_COMP3",
    "StaticMesh",
    "StaticMesh_COMP2",
    "StaticMesh_COMP3",
    "StaticPerPixelMesh",
    "StaticPerPixelMesh_COMP2",
    "StaticPerPixelMesh_COMP3",
    "StaticMesh_SOP",
    "StaticMesh_SOP_COMP2",
    "StaticPerPixelMesh_SOP",
    "StaticPerPixelMesh_SOP_COMP2",
    "StaticPerPixelMesh_LUMI",
    "StaticPerPixelMesh_LUMI2",
    "StaticMesh_LUMI",
    "StaticMesh_LUMI2",
    "StaticMultiMesh",
};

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

// The slot of one, two, or three and more layers, counting from the one-layer slot.
eFXStaticMesh::Slot byLayers(eFXStaticMesh::Slot first, int layers) {
    // Zero or one layer adds 0, two add 1, three or more add 2, so PP1 with 5 layers gives PP3.
    // This works only from NL1, VL1 and PP1, which are followed by their two- and three-layer
    // slots.
    return eFXStaticMesh::Slot(first + std::min(std::max(layers, 1) - 1, 2));
}

} // namespace

// Code 0x121 is mode 1, 2 layers, variant 1: it gives PPSOP2 when sop is true and PP2 otherwise.
eFXStaticMesh::Slot eFXStaticMesh::slotFor(int code, bool sop) {
    const int mode = code & 0xF;
    const int layers = (code >> 4) & 0xF;
    const int variant = (code >> 8) & 0xFFF;
    if (mode == MODE_UNLIT)
        return variant == VARIANT_SINGLE ? NL1 : byLayers(NL1, layers);
    // The single variant ignores the layer count, and per-pixel mode as well.
    if (variant == VARIANT_SINGLE)
        return VL1;
    // SOP and LUMI slots exist only for two layers and for three or more, so a lower count falls
    // through to a plain slot.
    const bool pairs = layers >= 2;
    if (mode == MODE_PER_PIXEL) {
        if (variant == VARIANT_LUMI && pairs)
            return layers == 2 ? PPLUMI2 : PPLUMI3;
        if (variant == VARIANT_SOP && sop && pairs)
            return layers == 2 ? PPSOP2 : PPSOP3;
        return byLayers(PP1, layers);
    }
    if (variant == VARIANT_LUMI)
        return pairs ? (layers == 2 ? VLLUMI2 : VLLUMI3) : VL1;
    if (variant == VARIANT_SOP && sop && pairs)
        return layers == 2 ? SOP2 : SOP3;
    return byLayers(VL1, layers);
}

eFXStaticMesh::eFXStaticMesh(const char* prefix, bool sop)
    : eEffect("shaders\\Common.fx"), _prefix(prefix), _sop(sop ? 1 : 0) {}

void eFXStaticMesh::bindStandardParameters() {
    eEffect::bindStandardParameters();
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        // Skipped slots keep null handles. selectTechnique passes the same flag to slotFor, which
        // then does not return them.
        if (isSopSlot(Slot(slot)) && !_sop)
            continue;
        std::string name = slot == MULTI ? SLOT_NAMES[slot] : std::string(_prefix.c_str()) + SLOT_NAMES[slot];
        _techniques[slot] = getTechnique(name.c_str());
    }
    _instanced = getTechnique("StaticMeshInstanced");
    FxHandle rows = getParameter(nullptr, "g_mInstanceRows");
    // The handle of each element's first member is kept, so setInstanceMatrix needs no lookup per
    // instance.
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
    const int mode = code & 0xF;
    const int variant = (code >> 8) & 0xFFF;
    // The single variant leaves both flags as they were. The others clear needWorld, and
    // needInvWorld too when the lighting is per vertex.
    if (variant != VARIANT_SINGLE) {
        needWorld = 0;
        if (mode != MODE_UNLIT && mode != MODE_PER_PIXEL)
            needInvWorld = 0;
    }
    setTechnique(_techniques[slotFor(code, _sop != 0)]);
}

void eFXStaticMesh::selectMultiTechnique() {
    setTechnique(_techniques[MULTI]);
}

void eFXStaticMesh::selectInstancedTechnique() {
    setTechnique(_instanced);
}

void eFXStaticMesh::setInstanceMatrix(int index, const eMatrix4& matrix) {
    // An index outside 0 to 59 is ignored. Three rows are written, without the fourth.
    if (index >= 0 && index < MAX_INSTANCES)
        setTransposedRows(_instanceRows[index], matrix, 3);
}
