// eSkinModelMod: the skinning modifier of a shared model's mesh. Its bones are xform indexes of the
// model; each draw takes their matrices from the pose of the model instance being drawn (current
// model instance), already in the view's space. Like a triangle mesh's skin it hands the palette to
// a card that takes one (more than 60 bones there is fatal) and blends on the CPU otherwise or while
// skinning is in software; the model prepares its buffers to match. Outside an instance draw it does
// nothing but run its inner modifier. An xform index beyond the instance's pose is fatal, naming
// it. Built by the model load; main thread only.
#pragma once

#include "engine/scene/nodes/phy_tri_mesh.h"

struct eModelBone {
    std::int32_t xform;
    eMatrix4 offset;
};

class eSkinModelMod : public ePhyTriMesh {
    E_CLASS(eSkinModelMod)

    eSkinModelMod() = default;
    // No owner and no bones; the source's inner modifier.
    explicit eSkinModelMod(const ePhyTriMesh& source);
    eSkinModelMod(const eSkinModelMod& source, eCloner& cloner);

    eObject* clone(eCloner& cloner) override { return new eSkinModelMod(*this, cloner); }
    void apply(eGeoSet* geoSet) override;

    // In the order of the source mesh's bones.
    void addModelBone(std::int32_t xform, const eMatrix4& offset) {
        _modelBones.push(eModelBone{xform, offset});
    }
    const eArray<eModelBone>& getModelBones() const noexcept { return _modelBones; }

private:
    eArray<eModelBone> _modelBones;
};
