// Small navigation meshes for the tests and the benchmark, built the way the generation leaves
// them: neighbours across shared edges, one boundary record per open edge with its bisector lines,
// routing tables by breadth-first search per passage set, and the box tree.
#pragma once

#include "engine/scene/nodes/navi_mesh.h"
#include "lang/ref.h"

#include <array>
#include <vector>

struct TestNaviTri {
    std::array<int, 3> corners;
    int kind = 0;
};

// A mesh over its own vertex array (z per vertex), triangles counter-clockwise seen from above.
eRef<eNaviMesh> makeTestNaviMesh(const char* name, const std::vector<ePoint3>& vertices,
                                 const std::vector<TestNaviTri>& tris, int tableCount = 1);

// A grid of cols x rows squares of side size, each split into two triangles, starting at origin.
eRef<eNaviMesh> makeTestNaviGrid(const char* name, int cols, int rows, float size, const ePoint3& origin,
                                 int tableCount = 1);

// An L-shaped corridor named "corridor": three squares of 100 along x (triangles 0-5), then two up
// from the last (6-9).
eRef<eNaviMesh> makeTestNaviCorridor();

// Fills the tables of meshes numbered as one world (meta nodes mesh by mesh), edges only.
void fillTestNaviTables(const std::vector<eRef<eNaviMesh>>& meshes, int tableCount);
