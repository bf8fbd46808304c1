// A geometry set of loose triangles, every three corners one, with its box tree built: the ground,
// walls and slopes the collision tests put under their meshes.
#pragma once

#include "engine/scene/geometry/geo_set.h"

#include <initializer_list>
#include <vector>

inline eRef<eGeoSet> triangleSet(const std::vector<ePoint3>& corners) {
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = int(corners.size());
    auto* points = new e3fXArray(int(corners.size()));
    for (std::size_t i = 0; i < corners.size(); ++i)
        points->data[i] = ePoint4(corners[i].x, corners[i].y, corners[i].z, 0.0f);
    set->points[0] = points;
    set->buildAABBTree();
    return set;
}

inline eRef<eGeoSet> triangleSet(std::initializer_list<ePoint3> corners) {
    return triangleSet(std::vector<ePoint3>(corners));
}
