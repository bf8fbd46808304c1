/*
 * Links the scene's mesh drawing to the renderer. Preparation picks the mesh's effect and makes
 * the buffers its modifier calls for. A pass then makes that effect current, picks a technique
 * from the set and its material, and draws by the first path that fits: debug colours, skinned
 * buffer, water, static buffer or staging array. Preparation has to come first, since the pass
 * chooses by which buffers the set holds.
 */
#include "engine/render/geo_set_pass.h"

#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_skinned_mesh.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/fx_water.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/geo_set_draw.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/geometry/geo_set.h"
#include "platform/debug_keys.h"

#include <cmath>

namespace {

// Device shade modes, not OpenGL enums: glShadeModel hands its argument to the device unchanged.
constexpr int SHADE_FLAT = 1;
constexpr int SHADE_GOURAUD = 2;

// An effect of another kind, or a null one, is left as it is.
void selectTechnique(eEffect* effect, int word) {
    if (auto* skinned = dynamic_cast<eFXSkinnedMesh*>(effect))
        skinned->selectTechnique(word);
    else if (auto* staticMesh = dynamic_cast<eFXStaticMesh*>(effect))
        staticMesh->selectTechnique(word);
}

// The rotation of the top of the stack (world, then view) without its scale.
eMatrix4 topRotation(const eDrawContext& context) {
    eMatrix4 rotation = context.getTopMatrix();
    for (int r = 0; r < 3; ++r) {
        // Dividing a row by its length removes its scale: (0, 2, 0) becomes (0, 1, 0). A zero row
        // is left alone, which avoids dividing by zero.
        float length = std::sqrt(rotation[r][0] * rotation[r][0] + rotation[r][1] * rotation[r][1] +
                                 rotation[r][2] * rotation[r][2]);
        for (int c = 0; c < 3 && length > 0.0f; ++c)
            rotation[r][c] /= length;
        rotation[r][3] = 0.0f;
    }
    rotation[3][0] = rotation[3][1] = rotation[3][2] = 0.0f;
    rotation[3][3] = 1.0f;
    return rotation;
}

std::uint32_t materialFlags(const eDrawContext& context) {
    eMaterial* material = context.currentMaterial();
    return material ? std::uint32_t(material->flags) : 0u;
}

} // namespace

void prepareGeoSetBuffers(eGeoSet* set, eEffect*& meshEffect, eMeshModifierKind modifier,
                          const SkinSource& skin) {
    if (modifier == eMeshModifierKind::SKINNING) {
        if (!meshEffect)
            meshEffect = DXRDR->getSkinnedEffect();
        // Made once: while the buffer exists, later calls do not read skin.
        if (!set->skinnedVertexBuffer)
            set->skinnedVertexBuffer = createSkinnedVertexBuffer(*set, skin);
    } else if (!meshEffect) {
        meshEffect = DXRDR->getStaticEffect();
    }
    // Skinned sets need the static buffer too, because their draw goes through it with the skinned
    // vertices swapped in.
    if (modifier != eMeshModifierKind::CPU)
        staticBuffersOf(set);
}

void drawGeoSetPass(eDrawContext& context, eGeoSet* set, int pass) {
    if (set->numVertices <= 0)
        return;
    bool staged = false;
    // The pass number also names the texture array. The new coordinates are not in the static
    // buffer, so staged forces the staging array further down.
    if (pass >= 0 && pass < eGeoSet::MAX_TEXCOORD_ARRAYS && set->texCoordGen[pass] == 1 &&
        set->vertexFormat == 0) {
        generateTexCoords(*set, pass, topRotation(context));
        staged = true;
    }
    // Both low bits of the count are set at 3, 7, 11 and so on.
    if ((getDebugKeyCount('A') & 3) == 3) {
        glPushAttrib(0);
        glShadeModel(SHADE_FLAT);
        glDisable(GL_LIGHTING);
        DXRDR->setCurrentEffect(DXRDR->getStaticEffect(), false);
        // In staticTechniqueWord's terms 0x12 is one texture array with the layer switch off,
        // which matches the lighting disabled above.
        DXRDR->getStaticEffect()->selectTechnique(0x12);
        drawGeoSetImmediate(set, pass, true);
        glShadeModel(SHADE_GOURAUD);
        glEnable(GL_LIGHTING);
        glPopAttrib();
        return;
    }
    eEffect* effect = DXRDR->state.effect;
    std::uint32_t flags = materialFlags(context);
    if (set->skinnedVertexBuffer && set->staticBuffer) {
        selectTechnique(effect, skinnedTechniqueWord(*set, flags));
        drawGeoSetBuffersFrom(set->staticBuffer, set->skinnedVertexBuffer, int(sizeof(SkinnedVertex)), 1);
        return;
    }
    // Water takes no technique word. It draws the static buffer, made here without instancing if
    // the set has none.
    if (auto* water = dynamic_cast<eFXWater*>(effect)) {
        water->begin();
        if (!set->staticBuffer)
            set->staticBuffer = createGeoSetBuffers(set, false);
        drawGeoSetBuffers(set->staticBuffer, 1);
        return;
    }
    selectTechnique(effect, staticTechniqueWord(*set, flags, !DXRDR->state.lightingOn));
    if (set->staticBuffer && !staged)
        drawGeoSetBuffers(set->staticBuffer, 1);
    else
        drawGeoSetImmediate(set, pass, false);
}

SkinSource skinSourceOf(const eGeoSet& set) {
    SkinSource skin;
    skin.skinPoints = set.skinPoints;
    skin.skinNormals = set.skinNormals;
    // Without physique the links keep SkinSource's own defaults.
    if (set.physique) {
        skin.links = set.physique->data;
        skin.linkCount = set.physique->count;
    }
    skin.packedSkinVertices = set.packedSkinVertices;
    return skin;
}

namespace {

class eDXMeshDrawLink final : public eMeshDrawLink {
public:
    void prepareBuffers(eGeoSet* set, eRef<eRefCounter>& effect, eMeshModifierKind modifier) override {
        eEffect* chosen = static_cast<eEffect*>(effect.get());
        // A local pointer is passed by reference so that an effect chosen there can be stored back
        // for the mesh.
        prepareGeoSetBuffers(set, chosen, modifier, skinSourceOf(*set));
        effect = chosen;
    }

    void drawPass(eSceneDraw& context, eGeoSet* set, eRefCounter* effect, int pass) override {
        // Only the renderer's own context draws; a recording context keeps what it is told.
        auto* drawContext = dynamic_cast<eDrawContext*>(&context);
        if (!drawContext || !DXRDR->getDevice())
            return;
        // drawGeoSetPass reads the effect from the renderer's state, so this one must be made
        // current first.
        DXRDR->setCurrentEffect(static_cast<eEffect*>(effect), false);
        drawGeoSetPass(*drawContext, set, pass);
    }

    bool takesBonePalette() const override { return DXRDR && DXRDR->getDevice(); }

    void setBonePalette(eRefCounter* effect, const eMatrix4* palette, int count) override {
        eEffect* target = effect ? static_cast<eEffect*>(effect) : DXRDR->getSkinnedEffect();
        // Bones past MAX_BONE_ROWS are dropped. Three rows of the transposed matrix hold rotation,
        // scale and translation; the fourth is constant for such a matrix.
        for (int i = 0; i < count && i < eEffect::MAX_BONE_ROWS; ++i)
            target->setTransposedRows(target->boneRows[i], palette[i], 3);
    }
};

} // namespace

void installMeshDrawLink() {
    // Static because setMeshDrawLink is given its address, which must outlive this call.
    static eDXMeshDrawLink link;
    setMeshDrawLink(&link);
}
