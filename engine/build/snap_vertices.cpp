#include "engine/build/snap_vertices.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

class SnapVertices final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (_first) {
            _first = false;
        } else if (node->isKindOf(&eTransform::typeInfo)) {
            // What lies below a transform is in that transform's space and never snaps.
            return TRAVERSE_SKIP_CHILDREN;
        }
        if (node->isKindOf(&eTriMesh::typeInfo)) {
            auto* mesh = static_cast<eTriMesh*>(node);
            eGeoSet* set = mesh->getGeoSet();
            if (set && set->refCount() == 1 && !mesh->getModifier() && set->points[0])
                meshes.push_back(mesh);
        }
        return TRAVERSE_CONTINUE;
    }

    std::vector<eTriMesh*> meshes;

private:
    bool _first = true;
};

bool withinSnap(const ePoint4& a, const ePoint4& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz <= SNAP_DISTANCE_SQUARED;
}

// The vertices of one mesh in cells twice the snap distance wide, so that every vertex within the
// snap distance of a point lies in the 27 cells around the point's own. Vertices that are not
// finite never snap and stay out of the grid.
class VertexGrid {
public:
    explicit VertexGrid(const e3fXArray& points) : _points(points) {
        for (int a = 0; a < points.count; ++a) {
            Cell cell;
            if (cellOf(points.data[a], cell))
                _cells[key(cell.x, cell.y, cell.z)].push_back(a);
        }
    }

    // The lowest vertex index above after that lies within the snap distance of p, or -1.
    int nextMatch(const ePoint4& p, int after) const {
        Cell cell;
        if (!cellOf(p, cell))
            return -1;
        int best = -1;
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    auto found = _cells.find(key(cell.x + dx, cell.y + dy, cell.z + dz));
                    if (found == _cells.end())
                        continue;
                    for (int a : found->second) {
                        if (a <= after || (best >= 0 && a >= best))
                            continue;
                        if (withinSnap(_points.data[a], p))
                            best = a;
                    }
                }
        return best;
    }

private:
    struct Cell {
        std::int64_t x, y, z;
    };
    static constexpr double CELLS_PER_UNIT = 50.0;
    // Far-away coordinates share the outermost cells; the exact test still decides.
    static constexpr double CELL_LIMIT = 1.0e6;

    static bool cellOf(const ePoint4& p, Cell& cell) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        cell = {coordinate(p.x), coordinate(p.y), coordinate(p.z)};
        return true;
    }
    static std::int64_t coordinate(float v) {
        double c = std::floor(double(v) * CELLS_PER_UNIT);
        if (c > CELL_LIMIT)
            c = CELL_LIMIT;
        if (c < -CELL_LIMIT)
            c = -CELL_LIMIT;
        return std::int64_t(c);
    }
    static std::uint64_t key(std::int64_t x, std::int64_t y, std::int64_t z) {
        constexpr std::int64_t SPAN = 1 << 21;
        return (std::uint64_t(x + SPAN) << 42) | (std::uint64_t(y + SPAN) << 21) | std::uint64_t(z + SPAN);
    }

    const e3fXArray& _points;
    std::unordered_map<std::uint64_t, std::vector<int>> _cells;
};

} // namespace

SnapCounts snapVertices(eNode* root) {
    auto started = std::chrono::steady_clock::now();
    SnapVertices collect;
    root->traverse(collect);
    const std::vector<eTriMesh*>& meshes = collect.meshes;

    SnapCounts counts;
    std::vector<bool> changed(meshes.size(), false);
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        // Mesh i moves only while it is the later mesh of a pair, all of which come before its own
        // turn as the earlier one, so its grid stays true for the whole turn.
        const e3fXArray& fixed = *meshes[i]->getGeoSet()->points[0];
        eBox3 fixedBox = meshes[i]->getLocalBox();
        VertexGrid grid(fixed);
        for (std::size_t j = i + 1; j < meshes.size(); ++j) {
            if (!fixedBox.intersects(meshes[j]->getLocalBox()))
                continue;
            eRef<e3fXArray>& moving = meshes[j]->getGeoSet()->points[0];
            // Vertex b walks the vertices of i in order, each one close enough taking it over,
            // exactly as a walk over every vertex of i for every vertex of j would.
            for (int b = 0; b < moving->count; ++b) {
                for (int a = grid.nextMatch(moving->data[b], -1); a >= 0;
                     a = grid.nextMatch(moving->data[b], a)) {
                    writableArray(moving)->data[b] = fixed.data[a];
                    ++counts.verticesSnapped;
                    changed[j] = true;
                }
            }
        }
    }
    for (std::size_t i = 0; i < meshes.size(); ++i)
        if (changed[i]) {
            meshes[i]->getGeoSet()->rebuildAABBTree();
            ++counts.meshesChanged;
        }

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("snappingVertices: %i meshes and %i verts \n", counts.meshesChanged, counts.verticesSnapped);
    std::printf("snapVertices: %f\n", seconds);
    std::fflush(stdout);
    return counts;
}
