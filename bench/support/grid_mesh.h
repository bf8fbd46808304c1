// A generated ground of cells x cells squares, two triangles each, as our geometry set with its
// collision tree and as the rigid-body library's triangle-mesh geom over the same vertices and
// indices: the benchmarks that put one of our queries beside the library's collider use both.
#pragma once

#include "engine/scene/geometry/geo_set.h"

#include <ode/ode.h>

#include <cstddef>
#include <vector>

namespace bench {

struct GridMesh {
    // pointAt(i, j) gives the vertex of column i and row j, 0..cells each.
    template <class PointAt>
    GridMesh(int cells, PointAt&& pointAt) {
        const int side = cells + 1;
        set = new eGeoSet;
        set->numVertices = side * side;
        set->points[0] = new e3fXArray(side * side);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                (*set->points[0])[j * side + i] = pointAt(i, j);
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
                for (int v : {a, b, d, a, d, c})
                    indices.push_back(v);
            }
        set->indices = new eGeoArray<ushort>(int(indices.size()));
        for (std::size_t k = 0; k < indices.size(); ++k)
            (*set->indices)[int(k)] = ushort(indices[k]);
        set->buildAABBTree();

        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(data, set->points[0]->data, sizeof(ePoint4), side * side, indices.data(),
                                    int(indices.size()), 3 * sizeof(int));
        odeMesh = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);
    }
    ~GridMesh() {
        dGeomDestroy(odeMesh);
        dGeomTriMeshDataDestroy(data);
    }
    GridMesh(const GridMesh&) = delete;
    GridMesh& operator=(const GridMesh&) = delete;

    eRef<eGeoSet> set;
    std::vector<int> indices;
    dTriMeshDataID data;
    dGeomID odeMesh;
};

} // namespace bench
