// A benchmark level's triangles as each side of a comparison holds them: our triangle-mesh node
// with its tree under a holder at the origin, and the physics library's mesh data.
#pragma once

#include "bench/support/level_triangles.h"

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <ode/ode.h>

namespace bench {

// The node's box spans the square of half-side `half`, from -100 to 500 high.
struct LevelMeshNode {
    LevelMeshNode(const LevelTriangles& source, float half) {
        holder = new eTransform(eString("level"), nullptr);
        holder->setWorldSRP(eSRP::identity());
        eRef<eMaterial> material(new eMaterial());
        mesh = new eTriMesh(eString("mesh"), holder, material, -half, -half, -100, half, half, 500);
        eRef<eGeoSet> set(new eGeoSet);
        set->numVertices = int(source.points.size());
        set->points[0] = new e3fXArray(set->numVertices);
        for (int i = 0; i < set->numVertices; ++i)
            (*set->points[0])[i] = source.points[std::size_t(i)];
        set->indices = new eGeoArray<ushort>(int(source.indices.size()));
        for (std::size_t k = 0; k < source.indices.size(); ++k)
            (*set->indices)[int(k)] = ushort(source.indices[k]);
        set->buildAABBTree();
        mesh->setGeoSet(set);
    }
    eRef<eTransform> holder;
    eRef<eTriMesh> mesh;
};

// The caller destroys it after the meshes built on it.
inline dTriMeshDataID buildTriMeshData(const LevelTriangles& source) {
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, source.points.data(), sizeof(ePoint4), int(source.points.size()),
                                source.indices.data(), int(source.indices.size()), 3 * sizeof(int));
    return data;
}

} // namespace bench
