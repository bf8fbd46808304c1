// The visibility step of the level compile when the level folder holds no stored graph: the
// current scene's cells and portals built from its meshes "visibility" (the cells' walls, with a
// quadrilateral hole for each portal), "visibility.ant" and "visibility.exclude" (which portals may
// not follow each other). The three meshes leave the scene. Modelling problems are warnings to the
// level designer and stay recorded in the scene; more cells or portals than the visibility records
// hold is fatal. The work data is owned by the build and freed whatever happens. Main thread only.
#pragma once

#include "engine/build/vis_mesh.h"
#include "lang/math/plane.h"

#include <vector>

class eScene;

// False when the scene has no "visibility" mesh (the other two are consumed all the same).
bool buildVis3_buildGraph();

// The cell walk over a classified visibility mesh: its surfaces (regions joined by HIDDEN edges,
// each portal's rim merged into one) and the closed cells they bound.
struct eVisGraphBuild {
    struct SourcePortal {
        std::vector<std::uint16_t> loop;
        std::vector<std::uint16_t> triangles;
        std::int32_t surface = -1;
    };
    struct Surface {
        ePlane plane;
        std::int32_t firstTriangle = -1;
        ePoint3 centroid = ePoint3(0, 0, 0);
        std::int32_t vertexReferences = 0;
        std::vector<std::uint16_t> cellEdgeGroups;
        std::int32_t cell[2] = {-1, -1};
    };
    struct CellEdgeGroup {
        std::vector<std::uint16_t> surfaces;
        std::vector<std::int32_t> edges;
    };
    struct CellEntry {
        std::int32_t surface;
        std::int32_t side;
    };

    explicit eVisGraphBuild(eVisMesh& mesh) : mesh(mesh) {}

    // Portals, surfaces, groups and cells, then stored in the scene (replacing its cells and portals).
    void run(eScene* scene);
    void extractPortals(eScene* scene);
    void numberSurfaces();
    void buildSurfaces();
    void buildCellEdgeGroups();
    void buildVis3();
    void store(eScene* scene);
    void checkConvexity(eScene* scene);

    // The plane for side 1, negated for side 0.
    ePlane signedPlane(int surface, int side) const;

    eVisMesh& mesh;
    std::vector<SourcePortal> sourcePortals;
    std::vector<std::uint16_t> surfaceOfTriangle;
    std::vector<Surface> surfaces;
    std::vector<CellEdgeGroup> cellEdgeGroups;
    std::vector<std::vector<CellEntry>> cells;

private:
    int findOpenEdgeExpect(int vertex, int edge) const;
    int findHiddenEdgeThatLiesOnPlaneAndCanFormConvexPortal(int vertex, int previous, int edge,
                                                            const ePlane& plane);
    void flood(int triangle, std::uint16_t from, std::uint16_t to);
    ePlane trianglePlane(int triangle) const;
    int otherEnd(int edge, int vertex) const;
};
