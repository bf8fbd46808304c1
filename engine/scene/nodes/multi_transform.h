// eMultiTransform: one mesh drawn many times: its only child is a triangle mesh, and it holds a
// list of packed instance transforms (grass tufts and flowers by the thousand). Per instance it
// culls by distance and view, flattens distant instances towards the ground and shears them with a
// wind sway; the renderer draws them through the installed drawer in batches of 60. The switch
// "-nomx" turns the drawing of every multi-transform off. Main thread only.
#pragma once

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/geometry/packed_transform.h"
#include "lang/math/box.h"
#include "lang/ref.h"

#include <vector>

class eTriMesh;
class eMultiTransform;

// What drawing instances needs of the renderer: the grass effect with its instance constants.
class eMultiTransformDrawer {
public:
    // The factor of the fade start on the running platform.
    virtual float fadeStartScale() = 0;
    // Materials, effect and texture-coordinate generation for the node's batches; false when
    // nothing can be drawn.
    virtual bool begin(eSceneDraw& context, eMultiTransform& node, eTriMesh* mesh) = 0;
    virtual void setInstance(int slot, const eMatrix4& matrix) = 0;
    virtual void drawBatch(eTriMesh* mesh, int count) = 0;
    virtual void end(eSceneDraw& context) = 0;
    // Gives the child mesh the instancing effect.
    virtual void assignEffect(eTriMesh* mesh) = 0;

protected:
    ~eMultiTransformDrawer() = default;
};
void setMultiTransformDrawer(eMultiTransformDrawer* drawer);

// The single opaque and the single blended material of a subtree; null where there are none,
// several, or one with more than one layer.
struct eUniqueMaterials {
    eMaterial* opaque = nullptr;
    eMaterial* blended = nullptr;
};
eUniqueMaterials collectUniqueMaterials(eNode* node);

class eMultiTransform : public eGroup {
    E_CLASS(eMultiTransform)

    static constexpr int BATCH_SIZE = 60;
    // Archives of this version and later hold packed instances; older ones matrices.
    static constexpr int PACKED_VERSION = 177;

    eMultiTransform() = default;
    eMultiTransform(const eMultiTransform& source, eCloner& cloner);
    ~eMultiTransform() override;

    // A damaged instance list is an error naming the archive.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eMultiTransform(*this, cloner); }
    void draw(eSceneDraw& context) override;
    void computeBound() override;
    void registerObject() override;

    // New entries are the identity at the origin.
    void setInstanceCount(int count);
    int getInstanceCount() const noexcept { return int(_instances.size()); }
    // An index outside the list is fatal, naming the node.
    void setInstance(int index, const eMatrix4& matrix);
    eMatrix4 getInstance(int index) const;
    const ePackedTransform& packedInstance(int index) const { return _instances[std::size_t(index)]; }
    void setFade(float start, float range) noexcept;
    float getFadeStart() const noexcept { return _fadeStart; }
    float getFadeRange() const noexcept { return _fadeRange; }
    void setSwayFactor(float factor) noexcept { _swayFactor = factor; }
    float getSwayFactor() const noexcept { return _swayFactor; }
    void setTexGen(const ePoint4& origin, const ePoint4& u, const ePoint4& v) noexcept;
    void setTag(std::int32_t tag) noexcept { _tag = tag; }
    std::int32_t getTag() const noexcept { return _tag; }
    // Marks the meshes' sets instanced, freezes the bound and makes the node's material.
    void prepare();
    void findMaterials();

    const eSphere& getProtoSphere() const noexcept { return _protoSphere; }
    float getInstanceRadius() const noexcept { return _instanceRadius; }
    eMaterial* getMaterial() const noexcept { return _material.get(); }
    eMaterial* getOpaqueMaterial() const noexcept { return _opaqueMaterial; }
    eMaterial* getBlendedMaterial() const noexcept { return _blendedMaterial; }
    const ePoint4& getTexGenOrigin() const noexcept { return _texGenOrigin; }
    const ePoint4& getTexGenU() const noexcept { return _texGenU; }
    const ePoint4& getTexGenV() const noexcept { return _texGenV; }

    // "parseOption" with "-nomx" switches the drawing off; the rest is the group's.
    static int meta(eObject* object, eMsg* msg);

private:
    std::vector<ePackedTransform> _instances;
    eMaterial* _opaqueMaterial = nullptr;
    eMaterial* _blendedMaterial = nullptr;
    eSphere _protoSphere{ePoint3(0.0f, 0.0f, 0.0f), -1.0f};
    float _instanceRadius = 0.0f;
    float _fadeStart = 999999.0f;
    float _fadeRange = 999999.0f;
    float _swayFactor = 1.0f;
    eRef<eMaterial> _material;
    ePoint4 _texGenOrigin{0.0f, 0.0f, 0.0f, 1.0f};
    ePoint4 _texGenU{1.0f, 0.0f, 0.0f, 0.0f};
    ePoint4 _texGenV{0.0f, 1.0f, 0.0f, 0.0f};
    std::int32_t _tag = 0;
};
