// Morph targets: a mesh changes shape by blending two stored versions of its vertex positions and
// normals. eMorpherMod writes the blend into the set's current buffers each time the mesh is
// drawn; a block-index controller following the actor's animation picks the two targets and the
// weight, and without one (or without its answer) the face blinks on its own: targets 0 and 1, a
// five-frame half-sine pulse every 30 to 60 frames. The blink timing lives in the modifier, shared
// by the meshes that share it. Every target must hold as many elements as the set has vertices:
// a mesh read with one that does not is refused. Main thread only.
#pragma once

#include "engine/anim/block_index_ctrl.h"
#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/nodes/modifier.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eMorpherTarget : public eRefCounter {
    E_CLASS(eMorpherTarget)

    eMorpherTarget() = default;
    eMorpherTarget(e3fXArray* normals, e3fXArray* positions) : normals(normals), positions(positions) {}

    // normals, positions (the name is not stored).
    void serialize(Archive& archive) override;
    // Another target whose two arrays match this one's within 0.000001 per component.
    virtual bool equals(eRefCounter* other);

    eRef<e3fXArray> normals;
    eRef<e3fXArray> positions;
    eString name;
};

class eMorpherMod : public eModifier {
    E_CLASS(eMorpherMod)

    // Live morphers (a statistic).
    static std::int32_t instanceCount() noexcept;

    eMorpherMod();
    // Shares the targets; no index controller; the blink timing starts afresh.
    eMorpherMod(const eMorpherMod& source, eCloner& cloner);
    ~eMorpherMod() override;

    // The targets, then the index controller under its own tags (it has no class id).
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eMorpherMod(*this, cloner); }

    // Writes the blend of the chosen targets into the set's current positions and normals.
    void apply(eGeoSet* geoSet) override;
    // Every target's arrays follow the new vertex order.
    void remapVertices(eGeoArray<ushort>* indexList) override;

    // The first target (or -1) whose arrays do not hold `vertices` elements.
    int mismatchedTarget(int vertices) const;

    eArray<eRef<eMorpherTarget>>& targets() noexcept { return _targets; }
    eMultiBlockIndexCtrl* indexCtrl() const noexcept { return _indexCtrl; }
    void setIndexCtrl(eMultiBlockIndexCtrl* ctrl) { _indexCtrl = ctrl; }

    float blinkInterval = 60.0f;
    float blinkTimer = 0.0f;
    std::int32_t lastDrawFrame = -1;
    float lastSceneTime = -1.0f;

private:
    // The automatic blink's weight of target 1 over target 0; false without a current scene.
    bool blinkWeight(float& weight);

    eArray<eRef<eMorpherTarget>> _targets;
    eRef<eMultiBlockIndexCtrl> _indexCtrl;
};
