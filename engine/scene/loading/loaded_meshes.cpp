#include "engine/scene/loading/loaded_meshes.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/archive_creation_log.h"

#include <unordered_set>

namespace {

class CollectMeshes final : public eTraverseAction {
public:
    explicit CollectMeshes(eMeshList& meshes) : _meshes(meshes) {}
    int visit(eNode* node) override {
        if (node->isKindOf(&eTriMesh::typeInfo))
            _meshes.emplace_back(static_cast<eTriMesh*>(node));
        return TRAVERSE_CONTINUE;
    }

private:
    eMeshList& _meshes;
};

using NodeSet = std::unordered_set<const eNode*>;

// The walk's order, looking only into groups that hold a wanted mesh somewhere below: a child's
// pointer is compared, the child itself is not touched unless it leads to a mesh.
void collectInOrder(const eGroup* group, const NodeSet& wanted, const NodeSet& above, eMeshList& meshes) {
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        if (wanted.count(child))
            meshes.emplace_back(static_cast<eTriMesh*>(child));
        else if (above.count(child))
            collectInOrder(static_cast<const eGroup*>(child), wanted, above, meshes);
    }
}

} // namespace

eMeshList loadedMeshesByWalk(eNode* root) {
    eMeshList meshes;
    if (root) {
        CollectMeshes collect(meshes);
        root->traverse(collect);
    }
    return meshes;
}

bool loadedMeshesFromLog(eNode* root, eMeshList& meshes) {
    meshes.clear();
    std::vector<eObject*> created;
    if (!root || !root->isKindOf(&eGroup::typeInfo) || !takeArchiveCreations(root, created))
        return false;
    // Meshes the load made that hang below root (not those it left elsewhere, such as the roots of
    // external-reference targets), and the groups between them and root.
    NodeSet wanted;
    NodeSet above;
    std::vector<const eNode*> chain;
    for (eObject* object : created) {
        if (!object->isKindOf(&eTriMesh::typeInfo))
            continue;
        auto* mesh = static_cast<const eNode*>(static_cast<eTriMesh*>(object));
        chain.clear();
        const eNode* node = mesh->getParent();
        while (node && node != root && !above.count(node)) {
            chain.push_back(node);
            node = node->getParent();
        }
        if (!node)
            continue;
        wanted.insert(mesh);
        above.insert(chain.begin(), chain.end());
    }
    if (!wanted.empty())
        collectInOrder(static_cast<eGroup*>(root), wanted, above, meshes);
    return true;
}

eMeshList findLoadedMeshes(eNode* root) {
    eMeshList meshes;
    if (!loadedMeshesFromLog(root, meshes))
        meshes = loadedMeshesByWalk(root);
    return meshes;
}
