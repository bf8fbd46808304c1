/*
 * Applies whole-subtree operations to the triangle meshes under a node. Each public function
 * builds a small action on the stack and hands it to the root's traverse, which calls visit for
 * the nodes it reaches. The editing actions pass over nodes that are not meshes and return
 * TRAVERSE_CONTINUE either way, so one unsuitable node does not end the run. Parameters such as
 * the colour or the map limit live in the action for that single traversal.
 */
#include "engine/scene/nodes/mesh_actions.h"

#include "engine/material/material.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/mesh_colour.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <iostream>

namespace {

// The set of a mesh node, or null for every other node and for a mesh without one.
eGeoSet* meshSet(eNode* node) {
    // The type test must come before the cast, as the actions are offered nodes of other kinds
    // too.
    return node->isKindOf(&eTriMesh::typeInfo) ? static_cast<eTriMesh*>(node)->getGeoSet() : nullptr;
}

class Stripify final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&eTriMesh::typeInfo))
            static_cast<eTriMesh*>(node)->stripify();
        return TRAVERSE_CONTINUE;
    }
};

class Destripify final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (eGeoSet* set = meshSet(node)) {
            set->addArrays(0);
            set->destripify();
            // A tree is rebuilt only where the set already had one, after its geometry has been
            // changed; a set without a tree is not given one.
            if (set->aabbTree)
                set->buildAABBTree();
        }
        return TRAVERSE_CONTINUE;
    }
};

class DeindexGeometry final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&eTriMesh::typeInfo))
            static_cast<eTriMesh*>(node)->expandIndices();
        return TRAVERSE_CONTINUE;
    }
};

class SetConstantColors final : public eTraverseAction {
public:
    explicit SetConstantColors(const ePoint4& colour) : _colour(colour) {}
    int visit(eNode* node) override {
        if (eGeoSet* set = meshSet(node)) {
            fillColours(*set, _colour);
            if (set->aabbTree)
                set->buildAABBTree();
        }
        return TRAVERSE_CONTINUE;
    }

private:
    ePoint4 _colour;
};

class SetupLightEnable final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (!node->isKindOf(&eTriMesh::typeInfo))
            return TRAVERSE_CONTINUE;
        bool lit = false;
        // The search starts at the parent and may climb past the root of the traversal. The
        // nearest environment decides alone: if it has no lights the mesh is unlit, even when one
        // further out has some. With no environment above, lit stays false. The result is a
        // snapshot, so lights added or removed later need another run.
        for (eNode* above = node->getParent(); above; above = above->getParent())
            if (above->isKindOf(&eEnvironment::typeInfo)) {
                lit = static_cast<eEnvironment*>(above)->lightCount() > 0;
                break;
            }
        static_cast<eTriMesh*>(node)->setLighting(lit);
        return TRAVERSE_CONTINUE;
    }
};

class RemoveCompositeMaps final : public eTraverseAction {
public:
    explicit RemoveCompositeMaps(int maps) : _maps(maps) {}
    int visit(eNode* node) override {
        if (!node->isKindOf(&eTriMesh::typeInfo))
            return TRAVERSE_CONTINUE;
        auto* mesh = static_cast<eTriMesh*>(node);
        eMaterial* material = mesh->getMaterial();
        if (!material)
            return TRAVERSE_CONTINUE;
        // A limit, not a target: a material with fewer layers than the maximum keeps them. A
        // material met again through another mesh is already within the limit and is left alone.
        if (material->layers.count() > _maps)
            material->setNumTextures(_maps);
        eGeoSet* set = mesh->getGeoSet();
        // Compares with the layer count as it stands after the cut, not with the limit. With a
        // limit of 4, a material of 1 layer and a set of 2 coordinate arrays, the material is
        // unchanged and the set drops to 1 array. A mesh without a material has returned earlier
        // and keeps its arrays.
        if (set && set->numTexCoordArrays > material->layers.count())
            set->setNumTexCoordArrays(material->layers.count());
        return TRAVERSE_CONTINUE;
    }

private:
    int _maps;
};

class CheckStrips final : public eTraverseAction {
public:
    int visit(eNode*) override { return TRAVERSE_CONTINUE; }
};

class CheckMaterials final : public eTraverseAction2 {
public:
    int visit(eNode* node) override { return eTraverseAction2::visit(node); }
};

} // namespace

void stripify(eGroup* root) {
    Stripify action;
    root->traverse(action);
}

void destripify(eNode* root) {
    Destripify action;
    root->traverse(action);
}

void deindexGeometry(eNode* root) {
    DeindexGeometry action;
    root->traverse(action);
}

void setConstantVertexColors(eNode* root, const ePoint4& colour) {
    SetConstantColors action(colour);
    root->traverse(action);
}

// Opaque white is the colour when the caller names none.
void setConstantVertexColors(eNode* root) {
    setConstantVertexColors(root, ePoint4(1.0f, 1.0f, 1.0f, 1.0f));
}

void setupLightEnableOnGeoSets(eNode* root) {
    SetupLightEnable action;
    root->traverse(action);
}

void removeCompositeMaterialMaps(eNode* root, int n) {
    // Written without a line end, hence the explicit flush to make it appear before the traversal
    // starts. The root's name is read here, so root must not be null.
    std::cout << " removeCompositeMaterialMaps: " << root->getName() << " to " << n << " maps" << std::flush;
    RemoveCompositeMaps action(n);
    root->traverse(action);
}

void checkStrips(eNode* root) {
    CheckStrips action;
    root->traverse(action);
}

void checkStrips(eNode* root, eGeoSet*) {
    checkStrips(root);
}

void checkMaterials(eNode* root) {
    CheckMaterials action;
    root->traverse(action);
}
