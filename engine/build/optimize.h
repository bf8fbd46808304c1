// eOptimize: flattens a subtree into few, large meshes: transforms baked into the geometry, groups
// that become empty removed, meshes sharing a material and lying close together merged, and the
// children ordered so that drawing changes material rarely. Subtrees that cannot be collapsed (an
// animated transform, a shared group, a "+" name, ...) get a nested pass of their own. The order
// of the children is stable, so the same input always gives the same output. Main thread only.
#pragma once

#include "lang/math/srp.h"
#include "lang/ref.h"

#include <cstdint>

class eGroup;
class eNode;
class eTriMesh;

class eOptimize {
public:
    // A negative size limit means 1024.
    eOptimize(bool verbose, float sizeLimit, bool flattenAll, bool keepTransforms,
              eOptimize* parent = nullptr);

    // One pass over the group.
    void pass(eGroup* group);

    std::int32_t groupsRemoved = 0;
    std::int32_t combinedMeshes = 0;

private:
    void splitDummyEnvironments(eGroup* group);
    void processChildren(eGroup* group, const eSRP& transform);
    bool isCollapsible(eNode* node) const;
    void bakeMesh(eTriMesh* mesh, const eSRP& transform);
    void combine(eGroup* group);
    bool combinable(eTriMesh* base, eTriMesh* other) const;

    bool _verbose;
    float _sizeLimit;
    bool _flattenAll;
    bool _keepTransforms;
    eOptimize* _parent;
    eRef<eGroup> _root;
};

// The forest's flattening: one pass, a second with flattenAll, then the counters printed.
void optimizeGroup(eGroup* group, bool verbose, float sizeLimit, bool flattenAll, bool keepTransforms);

// The order of meshes by their materials (negative: a first), and of a group's children.
int compareMaterialOrder(eNode* a, eNode* b);
int compareChildOrder(eNode* a, eNode* b);
