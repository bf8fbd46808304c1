/*
 * Adjusts the materials of level meshes in two separate tree walks. One sets water materials to
 * blend and, where the platform settings allow, gives them the normal map and effect of the
 * installed link; the other strips the textures and draw passes from meshes flagged
 * HIDDEN_BY_MATERIAL. Both change the material object itself, so other meshes sharing it are
 * affected too.
 */
#include "engine/scene/loading/level_mesh_fixups.h"

#include "engine/material/material.h"
#include "engine/material/material_settings.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "platform/fatal_error.h"

namespace {

// Stands in while no link is installed: it answers null for both resources, so callers get a
// usable link without a null test.
eWaterEffectLink theNullWaterLink;
// Not owned: whoever installs a link must keep it alive until it is replaced or set to null.
eWaterEffectLink* theInstalledWaterLink = nullptr;

// The water warning is stored in the Windows-1250 code page, as the level tools wrote it.
constexpr const char* FEW_WATER_LAYERS =
    "Materia\xb3 wody musi mie\xe6 w 3dsMax 2 kana\xb3y - teraz ma %i.\n\nMesh '%s'.";

bool isWaterMaterial(const eMaterial* material) {
    return material && (material->surface.kind & eSurfaceMaterial::WATER);
}

class AttachWaterModifiers final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (!node->isKindOf(&eTriMesh::typeInfo))
            return TRAVERSE_CONTINUE;
        auto* mesh = static_cast<eTriMesh*>(node);
        eMaterial* material = mesh->getMaterial();
        if (!isWaterMaterial(material))
            return TRAVERSE_CONTINUE;
        // Too few layers only warns; the material is still set up as water.
        if (material->layers.count() < 2)
            eWarningf(FEW_WATER_LAYERS, material->layers.count(), mesh->getFullName().c_str());
        // The old blend mode is cleared before the new one goes in, shifted to the field's place;
        // the other flags stay.
        material->flags = (material->flags & ~eMaterial::BLEND_MASK) | (eMaterial::TM_BLEND << 1);
        mesh->setMaterial(material);
        const eMaterialSettings settings = materialSettings();
        // PS2 and Wii stop at the blend mode, unless xbox is set as well: ps2 with xbox goes on to
        // the normal map.
        if ((settings.ps2 || settings.wii) && !settings.xbox)
            return TRAVERSE_CONTINUE;
        // A null answer leaves what the material or mesh already has.
        if (eTexture* normalMap = waterEffectLink().normalMap())
            material->setNormalMap(normalMap);
        if (eRefCounter* effect = waterEffectLink().effect())
            mesh->effect = effect;
        return TRAVERSE_CONTINUE;
    }
};

class Convert final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        // The flag is tested on the node after the type check, because its meaning belongs to
        // eTriMesh.
        if (!node->isKindOf(&eTriMesh::typeInfo) || !(node->getFlags() & eTriMesh::HIDDEN_BY_MATERIAL))
            return TRAVERSE_CONTINUE;
        auto* mesh = static_cast<eTriMesh*>(node);
        eMaterial* material = mesh->getMaterial();
        if (!material)
            return TRAVERSE_CONTINUE;
        material->setNumTextures(0);
        mesh->setDrawPassFlags(0);
        mesh->lockMaterial(true);
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

eWaterEffectLink::~eWaterEffectLink() = default;

eTexture* eWaterEffectLink::normalMap() {
    return nullptr;
}

eRefCounter* eWaterEffectLink::effect() {
    return nullptr;
}

eWaterEffectLink& waterEffectLink() {
    return theInstalledWaterLink ? *theInstalledWaterLink : theNullWaterLink;
}

// Null brings back the fallback link.
void setWaterEffectLink(eWaterEffectLink* link) {
    theInstalledWaterLink = link;
}

void attachWaterModifiers(eNode* root) {
    AttachWaterModifiers action;
    root->traverse(action);
}

void applyGrayMaterialToCollisionOnlyMeshes(eNode* root) {
    Convert action;
    root->traverse(action);
}
