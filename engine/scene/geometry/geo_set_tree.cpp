// The geometry set's side of its bounds tree: the flag that asks for one, and the one call point
// that builds it.
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_set.h"

void eGeoSet::setAABBTree(eRefCounter* tree) {
    aabbTree = tree;
    flags = tree ? flags | WANTS_AABB_TREE : flags & ~WANTS_AABB_TREE;
}

void eGeoSet::rebuildAABBTree() {
    if ((flags & WANTS_AABB_TREE) || aabbTree)
        buildAABBTree();
}

void eGeoSet::buildAABBTree() {
    aabbTree = buildGeoSetTree(*this);
}
