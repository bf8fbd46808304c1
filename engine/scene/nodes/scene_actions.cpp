/*
 * Walks a scene tree once for each free function below, changing or printing what it finds. Each
 * function builds a short-lived visitor on the stack and passes it to the root's traverse, which
 * calls visit on the nodes and acts on the answer: go on, or detach this one. Visitors pick nodes
 * by run-time type and cast only after isKindOf agrees. Materials and geometry sets are changed
 * through pointers, so a change shows in every node that uses the same object.
 */
#include "engine/scene/nodes/scene_actions.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "lang/registration.h"

#include <iostream>

namespace {

class TurnCollisionOff final : public eTraverseAction {
public:
    TurnCollisionOff(bool keepRoot, bool removeTrees) : _skipFirst(keepRoot), _removeTrees(removeTrees) {}
    int visit(eNode* node) override {
        // The first node visited is taken to be the root, so this needs a traversal that starts
        // there. The flag clears itself, so one action object serves one traversal.
        if (_skipFirst) {
            _skipFirst = false;
            return TRAVERSE_CONTINUE;
        }
        // A zone keeps its own collision settings, but the walk still goes on into its children.
        if (node->isKindOf(ClassTable::recordOf("eZone")))
            return TRAVERSE_CONTINUE;
        node->setNoCollideFlags(255);
        node->setALBox(nullptr);
        // The tree hangs on the geometry set, not on the mesh: meshes sharing a set all lose it. A
        // mesh without a set is passed over.
        if (_removeTrees && node->isKindOf(&eTriMesh::typeInfo))
            if (eGeoSet* set = static_cast<eTriMesh*>(node)->getGeoSet())
                set->setAABBTree(nullptr);
        return TRAVERSE_CONTINUE;
    }

private:
    bool _skipFirst;
    bool _removeTrees;
};

class RemoveAmbientFromLights final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&eEnvironment::typeInfo)) {
            auto* environment = static_cast<eEnvironment*>(node);
            // Only the ambient term is replaced; the light's other colours stay as they are.
            for (int i = 0; i < environment->lightCount(); ++i)
                environment->light(i)->ambient = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
        }
        return TRAVERSE_CONTINUE;
    }
};

class RemoveScriptsNames final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (!node->isKindOf(&eProxy::typeInfo))
            return TRAVERSE_CONTINUE;
        std::int32_t category = static_cast<eProxy*>(node)->getCategory();
        // The walk goes on below a kept proxy, so a proxy of another category under a hero is
        // still detached.
        return category == eProxy::HERO || category == eProxy::GEOPROXY ? TRAVERSE_CONTINUE : TRAVERSE_DETACH;
    }
};

class ValidatePassMasks final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&eGeometry::typeInfo)) {
            auto* geometry = static_cast<eGeometry*>(node);
            // Passing the same material back is not idle: the setter is what brings the draw pass
            // up to date.
            geometry->setMaterial(geometry->getMaterial());
        } else if (eGroup* parent = node->getParent()) {
            // Runs once for each such child, so a group with three non-geometry children is
            // recombined three times. A root without a parent is skipped.
            parent->updateDrawPassFlags();
        }
        return TRAVERSE_CONTINUE;
    }
};

class MakeMaterialsTwoSided final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&eGeometry::typeInfo))
            if (eMaterial* material = static_cast<eGeometry*>(node)->getMaterial())
                material->flags |= eMaterial::TWO_SIDED;
        return TRAVERSE_CONTINUE;
    }
};

class UnloadMaterials final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&eGeometry::typeInfo)) {
            auto* geometry = static_cast<eGeometry*>(node);
            // Done before the material check, so geometry without a material is released too.
            geometry->releaseDrawingResources();
            if (eMaterial* material = geometry->getMaterial())
                material->releaseTextures();
        }
        return TRAVERSE_CONTINUE;
    }
};

class DumpRefCounts final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        std::clog << node->getName() << " has " << node->refCount() << " refs\n";
        return TRAVERSE_CONTINUE;
    }
};

class FindValidALBox final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        const eALBox* box = node->getALBox();
        if (!box || !box->isInLists())
            return TRAVERSE_CONTINUE;
        const eBox3 extent = box->getBox();
        std::cout << "alive albox at node " << node->getName() << '\n'
                  << box->index() << '\n'
                  << extent.minimum.x << ' ' << extent.minimum.y << ' ' << extent.minimum.z << "  "
                  << extent.maximum.x << ' ' << extent.maximum.y << ' ' << extent.maximum.z << std::endl;
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

void dumpValidALBoxes(eNode* root) {
    FindValidALBox action;
    root->traverse(action);
}

void turnCollisionOff(eNode* root, bool keepRoot, bool removeTrees) {
    TurnCollisionOff action(keepRoot, removeTrees);
    root->traverse(action);
}

void removeAmbientFromLights(eScene* scene) {
    RemoveAmbientFromLights action;
    scene->traverse(action);
    // The scene's own ambient colour is a field outside the lights, so the traversal does not
    // reach it.
    scene->ambientColor = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
}

void removeActorProxy(eNode* root) {
    RemoveScriptsNames action;
    root->traverse(action);
}

void validatePassMasks(eNode* root) {
    ValidatePassMasks action;
    root->traverse(action);
}

void dumpRefCounts(eGroup* root) {
    DumpRefCounts action;
    root->traverse(action);
}

void makeMaterialsTwoSided(eNode* root) {
    MakeMaterialsTwoSided action;
    root->traverse(action);
}

void unloadMaterials(eNode* root) {
    UnloadMaterials action;
    root->traverse(action);
}
