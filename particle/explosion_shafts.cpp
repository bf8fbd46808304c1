/*
 * Supplies the strips of an explosion through the eExplosionShaftLink interface.
 * installExplosionShaftLink registers the one static link object; buildShafts then appends the
 * requested number of bolts to the caller's array, each a thin wrapper that forwards its calls to
 * an eOneShaft of its own. The bolts made by one call share one material and one effect model.
 */
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "gadgets/actor/transform_explosion.h"
#include "io/resource_cache.h"
#include "lang/math/geometry.h"
#include "particle/one_shaft.h"
#include "particle/shaft.h"

namespace {

// The explosion's strips are plain bolts; only the effect's transform is asked for besides.
class eExplosionBolt : public eExplosionShaft {
public:
    eExplosionBolt() : bolt(new eOneShaft) {}

    void setSource(eNode* node) override { bolt->setSource(node); }
    void setTarget(eNode* node) override { bolt->setTarget(node); }
    void setLifeTime(float frames) override { bolt->setLifeTime(frames); }
    void update(float dt) override { bolt->update(dt); }
    // The bolt keeps ownership of this transform, so a caller must not hold the pointer longer
    // than the strip.
    eTransform* effectTransform() override { return bolt->endXform.get(); }

    eRef<eOneShaft> bolt;
};

class eParticleExplosionShaftLink : public eExplosionShaftLink {
public:
    void buildShafts(eGroup* group, int count, eArray<eRef<eExplosionShaft>>& out) override {
        // Loading an archive makes its scene the current one; the strips belong to the level's.
        eScene* scene = eScene::current();
        eRef<eRefCounter> model = theFactory.getUnique(eShaft::MODEL, loadGroupFromFile);
        eScene::setCurrent(scene);
        eRef<eMaterial> material = loadMaterialFromFile("misc/shaft.bmp", eMaterial::TM_ADDITIVE, true, true);
        material->flags = (material->flags & ~std::uint32_t(0x2)) | eMaterial::TWO_SIDED | 0x4;
        material->prepare();
        // A model that is absent or not a node gives a null effect; the strips are still built and
        // set up with it.
        eNode* effect =
            model && model->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(model.get()) : nullptr;
        for (int i = 0; i < count; ++i) {
            eRef<eExplosionBolt> strip(new eExplosionBolt);
            strip->bolt->setUp(material.get(), effect, 20, group);
            strip->bolt->setArcValue(35.0f + 16.0f * randFloat());
            out.push(eRef<eExplosionShaft>(strip.get()));
        }
    }
};

eParticleExplosionShaftLink theExplosionShaftLink;

} // namespace

void installExplosionShaftLink() {
    setExplosionShaftLink(&theExplosionShaftLink);
}
