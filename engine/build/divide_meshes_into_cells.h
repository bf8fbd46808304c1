// The level compile's step after the visibility graph: the static meshes of the current scene get
// the cell masks of the cells they lie in. A mesh inside one cell takes its bit; a mesh crossing a
// cell's walls is cut along them, the piece inside becoming a mesh node of its own placed right
// after it. Meshes that no cell takes keep their masks. Animated subtrees, proxies, actors (but the
// water mirror), deformed, shared and navigation meshes are left alone. Main thread only.
#pragma once

#include "lang/math/plane.h"

#include <cstdint>
#include <vector>

class eTriMesh;
struct eVisCell;

// The most planes a cell's volume may have.
constexpr int MAX_PLANES = 32;

void buildVis3_divideMeshesIntoCells();

// Assigns or cuts the listed meshes for one cell whose planes are in their space: a mesh that is
// done (inside the cell) leaves the list, its changed byte with it. More than MAX_PLANES planes is
// fatal.
void divideMeshesByPlaneSet(std::vector<eTriMesh*>& meshes, std::vector<std::uint8_t>& changed,
                            const std::vector<ePlane>& planes, std::uint32_t cellBit, eVisCell& cell);
