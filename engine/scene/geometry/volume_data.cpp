#include "engine/scene/geometry/volume_data.h"

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <utility>

namespace {

constexpr float ATTRIBUTE_TOLERANCE = 0.001f;
constexpr float TEXCOORD_TOLERANCE = 0.0001f;

bool within(float a, float b, float tolerance) {
    return std::fabs(a - b) <= tolerance;
}

bool samePosition(const ePoint3& a, const ePoint3& b, float tolerance) {
    return within(a.x, b.x, tolerance) && within(a.y, b.y, tolerance) && within(a.z, b.z, tolerance);
}

bool samePoint4(const ePoint4& a, const ePoint4& b, float tolerance) {
    return within(a.x, b.x, tolerance) && within(a.y, b.y, tolerance) && within(a.z, b.z, tolerance) &&
           within(a.w, b.w, tolerance);
}

// The vertices the indices still use, in order; the indices are renumbered to their places in it.
std::vector<int> renumberSurvivors(int vertexCount, ushort* indices, int indexCount) {
    std::vector<int> renumbered(std::size_t(vertexCount), -1);
    for (int p = 0; p < indexCount; ++p)
        renumbered[indices[p]] = 0;
    std::vector<int> survivors;
    for (int v = 0; v < vertexCount; ++v)
        if (renumbered[std::size_t(v)] == 0) {
            renumbered[std::size_t(v)] = int(survivors.size());
            survivors.push_back(v);
        }
    for (int p = 0; p < indexCount; ++p)
        indices[p] = ushort(renumbered[indices[p]]);
    return survivors;
}

// Points every index at the first vertex that is the same as the one it names, then drops the
// vertices no index names. Returns the survivors' old numbers in order; indices are renumbered.
template <class Same>
std::vector<int> weldIndices(int vertexCount, ushort* indices, int indexCount, Same same) {
    std::vector<int> first(std::size_t(vertexCount), -1);
    for (int p = 0; p < indexCount; ++p) {
        const int v = indices[p];
        if (first[std::size_t(v)] < 0) {
            first[std::size_t(v)] = v;
            for (int i = 0; i < v; ++i)
                if (same(i, v)) {
                    first[std::size_t(v)] = i;
                    break;
                }
        }
        indices[p] = ushort(first[std::size_t(v)]);
    }
    return renumberSurvivors(vertexCount, indices, indexCount);
}

// The weld's search narrowed by a grid. A match lies within tolerance on every axis, so only the
// cells overlapping the box of that reach around a vertex can hold one; cells span eight reaches,
// so the box covers one or two cells on each axis. Vertices go into their cells in ascending
// order after their own search, so a cell's chain lists only earlier vertices, lowest first, and
// the first match met on it is its lowest. Cells sharing a chain only cost comparisons, since
// every candidate is compared in full.
class WeldGrid {
public:
    WeldGrid(int vertexCount, float tolerance)
        // A match differs by at most the tolerance; the reach adds room for the rounding of the
        // difference and of the cell arithmetic.
        : _tolerance(tolerance), _inverse(1.0 / (double(tolerance) * 1.001 * CELL_SPAN)),
          _next(new int[std::size_t(std::max(vertexCount, 1))]) {
        std::size_t size = 64;
        while (size < std::size_t(vertexCount))
            size *= 2;
        _chains.assign(size, Chain{-1, -1});
        _occupied.assign(size * OCCUPIED_BITS / 64, 0);
        _shift = 64;
        for (std::size_t s = size; s > 1; s /= 2)
            --_shift;
    }

    // The lowest vertex below v that is the same as v, else v; then v joins the grid. Vertices
    // must come in ascending order. Same vertices have close positions and, unless positionsOnly,
    // sameRest (i, v) holds for them.
    template <class Position, class Rest>
    int place(int v, Position& position, Rest& sameRest, bool positionsOnly) {
        const ePoint3 p = position(v);
        auto same = [&](int i) {
            const ePoint3 q = position(i);
            return within(q.x, p.x, _tolerance) && within(q.y, p.y, _tolerance) &&
                   within(q.z, p.z, _tolerance) && (positionsOnly || sameRest(i, v));
        };
        const double scaled[3] = {double(p.x) * _inverse, double(p.y) * _inverse, double(p.z) * _inverse};
        if (!(std::fabs(scaled[0]) < LIMIT && std::fabs(scaled[1]) < LIMIT && std::fabs(scaled[2]) < LIMIT)) {
            // Differences with a coordinate that is not finite are never within a finite
            // tolerance.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return v;
            // Beyond the numbered cells. Floats that far out lie hundreds of tolerances apart
            // unless equal, so such a vertex matches only others out there, and those only it.
            int match = v;
            for (int i : _far)
                if (same(i)) {
                    match = i;
                    break;
                }
            _far.push_back(v);
            return match;
        }
        std::int32_t cell[3];
        // Per axis -1 or 1 when the box reaches into the cell below or above, else 0. The box is a
        // quarter of a cell wide, so it crosses at most one side.
        std::int32_t spill[3];
        for (int k = 0; k < 3; ++k) {
            cell[k] = floorOf(scaled[k]);
            const double offset = scaled[k] - double(cell[k]);
            spill[k] = std::int32_t(offset > 1.0 - BOX) - std::int32_t(offset < BOX);
        }
        int best = v;
        auto walk = [&](std::size_t chain) {
            for (int i = _chains[chain].first; i >= 0 && i < best; i = _next[std::size_t(i)])
                if (same(i)) {
                    best = i;
                    return;
                }
        };
        const std::uint64_t home = hash(cell[0], cell[1], cell[2]);
        walk(chainOf(home));
        const int spilled = (spill[0] != 0) | (spill[1] != 0) << 1 | (spill[2] != 0) << 2;
        for (int part = spilled; part != 0; part = (part - 1) & spilled) {
            const std::uint64_t around =
                hash(cell[0] + (part & 1 ? spill[0] : 0), cell[1] + (part & 2 ? spill[1] : 0),
                     cell[2] + (part & 4 ? spill[2] : 0));
            if (isOccupied(around))
                walk(chainOf(around));
        }
        Chain& chain = _chains[chainOf(home)];
        _next[std::size_t(v)] = -1;
        if (chain.first < 0)
            chain.first = v;
        else
            _next[std::size_t(chain.last)] = v;
        chain.last = v;
        const std::size_t bit = bitOf(home);
        _occupied[bit / 64] |= std::uint64_t(1) << (bit % 64);
        return best;
    }

private:
    // Eight reaches: the box stays in its cell on an axis three times in four, and a dense mesh
    // still puts few vertices in a cell.
    static constexpr double CELL_SPAN = 8.0;
    // The box's half width in cells.
    static constexpr double BOX = 1.0 / CELL_SPAN;
    // Cell numbers stay well inside 32 bits, also one cell further out.
    static constexpr double LIMIT = 1073741824.0;
    // Bits a chain in the map of occupied cells: a sparse map turns most empty neighbours away
    // without reaching into the chains.
    static constexpr int OCCUPIED_SHIFT = 4;
    static constexpr std::size_t OCCUPIED_BITS = std::size_t(1) << OCCUPIED_SHIFT;

    struct Chain {
        int first;
        int last;
    };

    static std::int32_t floorOf(double x) {
        const auto truncated = std::int32_t(x);
        return truncated - (x < double(truncated) ? 1 : 0);
    }

    static std::uint64_t hash(std::int32_t x, std::int32_t y, std::int32_t z) {
        constexpr std::uint64_t MIX = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = std::uint32_t(x);
        h = (h * MIX) ^ std::uint32_t(y);
        h = (h * MIX) ^ std::uint32_t(z);
        return h * MIX;
    }
    std::size_t chainOf(std::uint64_t hash) const { return std::size_t(hash >> _shift); }
    std::size_t bitOf(std::uint64_t hash) const { return std::size_t(hash >> (_shift - OCCUPIED_SHIFT)); }
    bool isOccupied(std::uint64_t hash) const {
        const std::size_t bit = bitOf(hash);
        return _occupied[bit / 64] >> (bit % 64) & 1;
    }

    float _tolerance;
    double _inverse;
    int _shift = 0;
    std::vector<Chain> _chains;
    // Set for every occupied cell, by more bits of its hash than the chains take.
    std::vector<std::uint64_t> _occupied;
    // Written as each vertex joins, so never read unset.
    std::unique_ptr<int[]> _next;
    // Vertices beyond the numbered cells, ascending.
    std::vector<int> _far;
};

// weldIndices narrowed to the grid cells around each vertex; it finds the same first matches.
// Same vertices have positions within tolerance on every axis and, unless positionsOnly, sameRest
// holds for them. A tolerance the grid cannot scale by (not above 0, not finite) takes the plain
// search.
template <class Position, class Rest>
std::vector<int> weldIndicesNear(int vertexCount, ushort* indices, int indexCount, float tolerance,
                                 Position position, Rest sameRest, bool positionsOnly) {
    if (!(tolerance > 0.0f) || !std::isfinite(tolerance))
        return weldIndices(vertexCount, indices, indexCount, [&](int a, int b) {
            return samePosition(position(a), position(b), tolerance) && (positionsOnly || sameRest(a, b));
        });
    // Every vertex's entry is written before the indices read it.
    std::unique_ptr<int[]> first(new int[std::size_t(std::max(vertexCount, 1))]);
    {
        WeldGrid grid(vertexCount, tolerance);
        for (int v = 0; v < vertexCount; ++v)
            first[std::size_t(v)] = grid.place(v, position, sameRest, positionsOnly);
    }
    for (int p = 0; p < indexCount; ++p)
        indices[p] = ushort(first[indices[p]]);
    return renumberSurvivors(vertexCount, indices, indexCount);
}

void checkIndices(const ushort* indices, int indexCount, int vertexCount, const char* name) {
    for (int p = 0; p < indexCount; ++p)
        if (indices[p] >= vertexCount)
            eErrorf("%s: index %i names vertex %i of %i.", name, p, int(indices[p]), vertexCount);
}

// An array the comparison reads must cover every vertex; a missing one is simply not compared.
template <class A>
const A* comparedArray(const eRef<A>& slot, int vertexCount, const char* name, const char* what) {
    if (!slot)
        return nullptr;
    if (slot->count < vertexCount)
        eErrorf("%s: %s array holds %i of %i vertices.", name, what, int(slot->count), vertexCount);
    return slot.get();
}

template <class A>
void keepSurvivors(eRef<A>& slot, const eGeoArray<ushort>& list) {
    if (!slot || slot->count <= 0)
        return;
    if (list.count == 0)
        writableArray(slot)->resize(0);
    else
        writableArray(slot)->remap(list);
}

// Record t's vertices are triangle t's indices; neighbours follow the pairs i < j in order, a later
// match overwriting an earlier one. So an edge's partner is the highest triangle walking it the
// other way when that is not the triangle itself, else the next highest below: per directed edge
// the two highest triangles that walk it are all the pairing needs. Vertices and triangles fit in
// 15 bits (the limits are checked first).
std::vector<eVolumeTri> pairEdges(const ushort* indices, int numTris) {
    std::vector<eVolumeTri> records(static_cast<std::size_t>(numTris));
    struct Edge {
        std::uint32_t key;
        std::int16_t highest;
        std::int16_t below; // the highest triangle under highest, or -1
    };
    constexpr std::uint32_t EMPTY = 0xffffffffu;
    std::size_t size = 16;
    while (size < 2 * 3 * std::size_t(numTris))
        size *= 2;
    int shift = 64;
    for (std::size_t s = size; s > 1; s /= 2)
        --shift;
    std::vector<Edge> table(size, Edge{EMPTY, -1, -1});
    const std::size_t mask = size - 1;
    auto slotOf = [&](std::uint32_t key) {
        std::size_t at = std::size_t((std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift);
        while (table[at].key != key && table[at].key != EMPTY)
            at = (at + 1) & mask;
        return at;
    };
    auto edge = [](int from, int to) { return std::uint32_t(from) << 16 | std::uint32_t(to); };
    for (int t = 0; t < numTris; ++t) {
        eVolumeTri& r = records[std::size_t(t)];
        r = eVolumeTri{};
        for (int k = 0; k < 3; ++k) {
            r.vertex[k] = std::int16_t(indices[3 * t + k]);
            r.neighbour[k] = std::int16_t(t);
        }
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t key = edge(indices[3 * t + k], indices[3 * t + (k + 1) % 3]);
            Edge& e = table[slotOf(key)];
            if (e.key == EMPTY)
                e = Edge{key, std::int16_t(t), -1};
            else if (e.highest != t) {
                e.below = e.highest;
                e.highest = std::int16_t(t);
            }
        }
    }
    for (int t = 0; t < numTris; ++t) {
        eVolumeTri& r = records[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            const Edge& e = table[slotOf(edge(indices[3 * t + (k + 1) % 3], indices[3 * t + k]))];
            if (e.key == EMPTY)
                continue;
            if (e.highest != t)
                r.neighbour[k] = e.highest;
            else if (e.below >= 0)
                r.neighbour[k] = e.below;
        }
    }
    return records;
}

void checkLimits(int numTris, int numVertices, const char* name) {
    if (numTris > MAX_VOLUME_ELEMENTS || numVertices > MAX_VOLUME_ELEMENTS)
        eErrorf("%s: %i triangles over %i vertices; volume data holds at most %i of each.", name, numTris,
                numVertices, MAX_VOLUME_ELEMENTS);
}

} // namespace

void weldVertices(const eWeldRequest& request) {
    eGeoSet* mesh = request.mesh;
    const char* name = request.name ? request.name : "";
    if (!mesh || !mesh->indices)
        return;
    const int vertexCount = std::max(mesh->numVertices, 0);
    eGeoArray<ushort>* indices = writableArray(mesh->indices);
    checkIndices(indices->data, indices->count, vertexCount, name);

    const e3fXArray* positions =
        comparedArray(request.skinned ? mesh->skinPoints : mesh->points[0], vertexCount, name, "position");
    if (!positions && vertexCount > 0)
        eErrorf("%s: no positions to weld.", name);
    const eGeoArray<ePhyVertex>* physique =
        request.skinned ? comparedArray(mesh->physique, vertexCount, name, "skinning") : nullptr;
    const e3fXArray* normals = nullptr;
    const eGeoArray<ePoint3>* tangents = nullptr;
    const eGeoArray<ePoint3>* binormals = nullptr;
    const eGeoArray<ePoint4>* colors = nullptr;
    std::vector<const eGeoArray<ePoint2>*> texCoords;
    if (request.fullCompare) {
        normals = comparedArray(request.skinned ? mesh->skinNormals : mesh->normals[0], vertexCount, name,
                                "normal");
        tangents = comparedArray(mesh->tangents, vertexCount, name, "tangent");
        binormals = comparedArray(mesh->binormals, vertexCount, name, "binormal");
        colors = comparedArray(mesh->colors, vertexCount, name, "colour");
        for (int i = 0; i < std::min(mesh->numTexCoordArrays, int(eGeoSet::MAX_TEXCOORD_ARRAYS)); ++i)
            if (const auto* array =
                    comparedArray(mesh->texCoords[i], vertexCount, name, "texture coordinate"))
                texCoords.push_back(array);
    }

    // What must match besides the positions.
    auto sameRest = [&](int a, int b) {
        if (physique) {
            const ePhyVertex& sa = (*physique)[a];
            const ePhyVertex& sb = (*physique)[b];
            if (std::memcmp(&sa, &sb, 4) != 0)
                return false;
            for (int k = 0; k < 3; ++k)
                if (!within(sa.weight[k], sb.weight[k], ATTRIBUTE_TOLERANCE))
                    return false;
        }
        if (!request.fullCompare)
            return true;
        if (normals) {
            const ePoint4& na = (*normals)[a];
            const ePoint4& nb = (*normals)[b];
            if (!samePosition(ePoint3(na.x, na.y, na.z), ePoint3(nb.x, nb.y, nb.z), ATTRIBUTE_TOLERANCE))
                return false;
        }
        if (tangents && !samePosition((*tangents)[a], (*tangents)[b], ATTRIBUTE_TOLERANCE))
            return false;
        if (binormals && !samePosition((*binormals)[a], (*binormals)[b], ATTRIBUTE_TOLERANCE))
            return false;
        if (colors && !samePoint4((*colors)[a], (*colors)[b], ATTRIBUTE_TOLERANCE))
            return false;
        for (const eGeoArray<ePoint2>* array : texCoords) {
            const ePoint2& ta = (*array)[a];
            const ePoint2& tb = (*array)[b];
            if (!within(ta.x, tb.x, TEXCOORD_TOLERANCE) || !within(ta.y, tb.y, TEXCOORD_TOLERANCE))
                return false;
        }
        return true;
    };
    const bool positionsOnly = !physique && !request.fullCompare;
    const std::vector<int> survivors = weldIndicesNear(
        vertexCount, indices->data, indices->count, request.tolerance,
        [&](int v) {
            const ePoint4& p = (*positions)[v];
            return ePoint3(p.x, p.y, p.z);
        },
        sameRest, positionsOnly);

    eRef<eGeoArray<ushort>> list = new eGeoArray<ushort>(int(survivors.size()));
    for (std::size_t i = 0; i < survivors.size(); ++i)
        list->data[i] = ushort(survivors[i]);
    keepSurvivors(mesh->points[0], *list);
    keepSurvivors(mesh->normals[0], *list);
    keepSurvivors(mesh->colors, *list);
    keepSurvivors(mesh->tangents, *list);
    keepSurvivors(mesh->binormals, *list);
    for (int i = 0; i < std::min(mesh->numTexCoordArrays, int(eGeoSet::MAX_TEXCOORD_ARRAYS)); ++i)
        keepSurvivors(mesh->texCoords[i], *list);
    keepSurvivors(mesh->physique, *list);
    keepSurvivors(mesh->skinPoints, *list);
    keepSurvivors(mesh->skinNormals, *list);
    mesh->setNumVertices(int(survivors.size()));
    mesh->rebuildAABBTree();
}

std::vector<eVolumeTri> buildVolumeData(eGeoSet* mesh, bool skinned, const char* name) {
    if (!name)
        name = "";
    mesh->destripify();
    if (!mesh->indices)
        eErrorfAt(eErrorSite::here("buildVolumeData"), "Only indexed meshes are supported.");
    const int numTris = mesh->indices->count / 3;
    checkLimits(numTris, 0, name);
    eWeldRequest weld;
    weld.mesh = mesh;
    weld.skinned = skinned;
    weld.tolerance = 1.0f;
    weld.name = name;
    weldVertices(weld);
    checkLimits(numTris, mesh->numVertices, name);
    return pairEdges(mesh->indices->data, numTris);
}

void weldPositions(std::vector<ePoint3>& positions, std::vector<std::uint16_t>& indices, float tolerance) {
    const int count = int(positions.size());
    checkIndices(indices.data(), int(indices.size()), count, "weldPositions");
    const std::vector<int> survivors = weldIndicesNear(
        count, indices.data(), int(indices.size()), tolerance,
        [&](int v) { return positions[std::size_t(v)]; }, [](int, int) { return true; }, true);
    std::vector<ePoint3> kept;
    kept.reserve(survivors.size());
    for (int v : survivors)
        kept.push_back(positions[std::size_t(v)]);
    positions = std::move(kept);
}

std::vector<eVolumeTri> buildVolumeData(std::vector<ePoint3>& positions, std::vector<std::uint16_t>& indices,
                                        const char* name) {
    const int numTris = int(indices.size() / 3);
    checkLimits(numTris, int(positions.size()), name);
    checkIndices(indices.data(), int(indices.size()), int(positions.size()), name);
    weldPositions(positions, indices, 1.0f);
    return pairEdges(indices.data(), numTris);
}

void describeVolumeData(const eVolumeTri* records, int count, bool verbose, std::ostream& out) {
    char line[160];
    int boundary = 0;
    int active = 0;
    for (int t = 0; t < count; ++t) {
        const eVolumeTri& r = records[t];
        if (verbose) {
            std::snprintf(line, sizeof line, "%3i: ia[%3i,%3i,%3i], na[%3i,%3i,%3i] r: %i\n", t, r.vertex[0],
                          r.vertex[1], r.vertex[2], r.neighbour[0], r.neighbour[1], r.neighbour[2],
                          int(r.facing));
            out << line;
        }
        for (int k = 0; k < 3; ++k) {
            if (r.neighbour[k] == t)
                ++boundary;
            else if (r.neighbour[k] < t)
                ++active;
        }
    }
    const int edges = 3 * count;
    const double scale = edges > 0 ? 100.0 / edges : 0.0;
    out << count << " tris, " << edges << " total edges.\n";
    std::snprintf(line, sizeof line, "%i boundary edges (%.1f%%), %i active edges(%.1f%%).\n", boundary,
                  boundary * scale, active, active * scale);
    out << line;
}
