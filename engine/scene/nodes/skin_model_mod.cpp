/*
 * Skins a shared model's mesh for one instance draw. apply runs the inner modifier first, builds
 * one matrix per bone from the current instance's pose, then passes the palette to the draw link
 * or blends the vertices itself. All modifiers of this class share that one palette.
 */
#include "engine/scene/nodes/skin_model_mod.h"

#include "engine/scene/geometry/skin_blend.h"
#include "engine/scene/nodes/current_model_instance.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

E_TABLE_CLASS_RECORD(eSkinModelMod, ePhyTriMesh, eCreate<eSkinModelMod>, noMsgHandler);

namespace {

// Overwritten by every skinned draw of a model instance and read only within it.
eMatrix4 modelPalette[PALETTE_ENTRIES];

} // namespace

eSkinModelMod::eSkinModelMod(const ePhyTriMesh& source) {
    _inner = source.getInner();
}

eSkinModelMod::eSkinModelMod(const eSkinModelMod& source, eCloner& cloner)
    : ePhyTriMesh(source, cloner), _modelBones(source._modelBones) {}

void eSkinModelMod::apply(eGeoSet* geoSet) {
    if (_inner)
        _inner->apply(geoSet);
    const eModelInstancePose* pose = currentModelInstance();
    if (!pose)
        return;
    // Bones past the end of the palette are left out instead of being written beyond the array.
    const int count = _modelBones.count() < PALETTE_ENTRIES ? _modelBones.count() : PALETTE_ENTRIES;
    for (int i = 0; i < count; ++i) {
        const eModelBone& bone = _modelBones[i];
        if (bone.xform < 0 || bone.xform >= pose->xformCount)
            eErrorf("eSkinModelMod: bone %i names xform %i of an instance with %i", i, bone.xform,
                    pose->xformCount);
        // The bone's offset is the left factor and the instance's matrix the right; swapping them
        // gives a different transform.
        modelPalette[i] = rowProduct(bone.offset, pose->xformMatrices[bone.xform]);
    }
    // As a triangle mesh's skin: the card blends from the palette unless skinning is in software.
    eMeshDrawLink& link = meshDrawLink();
    if (isSoftwareSkinning() || !link.takesBonePalette()) {
        blend(geoSet, modelPalette);
        return;
    }
    // Tested only here because the CPU blend above is bound by PALETTE_ENTRIES alone.
    if (count > MAX_CARD_BONES)
        eErrorf("eSkinModelMod: %i bones are more than the %i of the skinned-mesh palette", count,
                MAX_CARD_BONES);
    link.setBonePalette(nullptr, modelPalette, count);
}
