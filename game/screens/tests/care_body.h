// The care screens' stand-in body, shared by their tests and the pointer fuzz target.
#pragma once

#include "engine/material/material.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"

// Five triangles across the view at distance y: a fan round the centre, half units wide.
inline eTriMesh* addCareBody(eGroup* parent, float y, float half, const char* name) {
    eRef<eMaterial> material(new eMaterial());
    auto* mesh = new eTriMesh(eString(name), parent, material, -half, y - 1, -half, half, y + 1, half);
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 15;
    auto* points = new e3fXArray(15);
    const ePoint3 rim[6] = {{-half, y, -half}, {half, y, -half}, {half, y, 0.0f},
                            {half, y, half},   {-half, y, half}, {-half, y, -half}};
    const ePoint3 centre(0.0f, y, 0.0f);
    int i = 0;
    for (int t = 0; t < 5; ++t)
        for (const ePoint3& p : {centre, rim[t], rim[t + 1]})
            points->data[i++] = ePoint4(p.x, p.y, p.z, 0.0f);
    set->points[0] = points;
    set->buildAABBTree();
    mesh->setGeoSet(set);
    return mesh;
}
