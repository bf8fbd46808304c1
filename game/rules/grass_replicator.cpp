/*
 * Builds stacked copies of the grass meshes when the gadget begins, then pins the draw state of
 * marked geometry. begin passes the current scene to replicate, which collects the meshes, hangs
 * the shifted copies beside them and last runs LockAtSignedGeometry over the whole scene. The two
 * script properties, declared through meta, set how many copies there are and how far apart.
 */
#include "game/rules/grass_replicator.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>
#include <cstring>
#include <string>

E_TABLE_CLASS_RECORD(eGrassReplicator, Gadget, eCreate<eGrassReplicator>, eGrassReplicator::meta);

namespace {

using G = eGrassReplicator;

void declare(eEnumMsg* e) {
    e->enumIntProp("numReplicatedLayers", propertyOffset(&G::numReplicatedLayers), 5);
    e->enumFloatProp("step", propertyOffset(&G::step), 10.0f);
}

// The at sign may stand anywhere in the name, and the traversal goes on below a match.
class LockAtSignedGeometry final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&eGeometry::typeInfo) && std::strchr(node->getName().c_str(), '@')) {
            node->setDrawPassFlags(eNode::DRAW_PASS_1);
            node->setFlags(eNode::MATERIAL_LOCKED, true);
        }
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

eGrassReplicator::eGrassReplicator() = default;

int eGrassReplicator::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    // The base handler also gets "enum", so the inherited interface is declared as well.
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eGrassReplicator::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    replicate(eScene::current());
    return result;
}

void eGrassReplicator::replicate(eScene* scene) {
    if (!scene)
        return;
    // The list is complete before a copy is attached, so copies are not replicated in their turn.
    eArray<eNode*> meshes;
    collectNodesByNameStartsWith(meshes, scene, eString("+trawa"), &eTriMesh::typeInfo);
    for (int k = 0; k < meshes.count(); ++k) {
        eNode* mesh = meshes[k];
        // Comes before the parent test: a mesh without a parent gets no layers but still loses its
        // collision.
        turnCollisionOff(mesh, false, false);
        eGroup* parent = mesh->getParent();
        if (!parent)
            continue;
        // Counting from 1 leaves height 0 to the original; the defaults give 10, 20, 30, 40 and
        // 50. A count of zero or less adds nothing.
        for (int i = 1; i <= numReplicatedLayers; ++i) {
            const float h = float(i) * step;
            char suffix[48];
            std::snprintf(suffix, sizeof suffix, " - layer +%6.1f", double(h));
            const std::string name = std::string(mesh->getName().c_str()) + suffix;
            eRef<eTransform> layer = new eTransform(eString(name.c_str()));
            layer->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, h)));
            eCloner cloner;
            layer->attachChild(static_cast<eNode*>(cloner.clone(mesh)));
            parent->attachChild(layer);
        }
    }
    // Runs after the copying so that the traversal reaches the new layers too.
    LockAtSignedGeometry lock;
    scene->traverse(lock);
}
