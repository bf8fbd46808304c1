#include "engine/scene/geometry/volume_data.h"

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <unordered_map>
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

// weldIndices with the search for an earlier match narrowed to the grid cells around a vertex's
// position: a match lies within tolerance on every axis, so in a neighbouring cell of a grid a
// little coarser than the tolerance. Cells (each on a key of its own) keep their vertices in ascending order,
// so the first match found per cell is that cell's lowest and the lowest over the cells is the plain search's
// answer. A tolerance of 0 or less, or positions the grid cannot hold (not finite, too far out),
// take the plain search.
template <class Same, class Position>
std::vector<int> weldIndicesNear(int vertexCount, ushort* indices, int indexCount, Same same,
                                 Position position, float tolerance) {
    constexpr double LIMIT = 1073741824.0;
    const double cell = double(tolerance) * 1.001;
    std::vector<std::array<std::int32_t, 3>> cells(static_cast<std::size_t>(vertexCount));
    bool gridded = tolerance > 0.0f && std::isfinite(cell);
    for (int v = 0; v < vertexCount && gridded; ++v) {
        const ePoint3 p = position(v);
        const double coords[3] = {double(p.x) / cell, double(p.y) / cell, double(p.z) / cell};
        for (int k = 0; k < 3 && gridded; ++k) {
            gridded = std::isfinite(coords[k]) && std::fabs(coords[k]) < LIMIT;
            if (gridded)
                cells[std::size_t(v)][std::size_t(k)] = std::int32_t(std::floor(coords[k]));
        }
    }
    if (!gridded)
        return weldIndices(vertexCount, indices, indexCount, same);

    auto key = [](std::int32_t x, std::int32_t y, std::int32_t z) {
        std::uint64_t h = std::uint32_t(x);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(y);
        h = h * 0x9E3779B97F4A7C15ull ^ std::uint32_t(z);
        return h;
    };
    // Occupied cells, each with its vertices (ascending) and, once a vertex of it is looked up, the
    // lists of the cells around it.
    struct Cell {
        std::array<std::int32_t, 3> coords{};
        std::vector<int> vertices;
        std::vector<const std::vector<int>*> around;
        bool resolved = false;
    };
    std::vector<Cell> occupied;
    std::unordered_map<std::uint64_t, int> grid;
    grid.reserve(std::size_t(vertexCount));
    std::vector<int> cellOf(static_cast<std::size_t>(vertexCount));
    for (int v = 0; v < vertexCount; ++v) {
        const auto& c = cells[std::size_t(v)];
        auto [at, made] = grid.try_emplace(key(c[0], c[1], c[2]), int(occupied.size()));
        if (made) {
            occupied.emplace_back();
            occupied.back().coords = c;
        } else if (occupied[std::size_t(at->second)].coords != c) {
            // Two cells on one key: the plain search is always right.
            return weldIndices(vertexCount, indices, indexCount, same);
        }
        occupied[std::size_t(at->second)].vertices.push_back(v);
        cellOf[std::size_t(v)] = at->second;
    }
    std::vector<int> first(std::size_t(vertexCount), -1);
    for (int p = 0; p < indexCount; ++p) {
        const int v = indices[p];
        if (first[std::size_t(v)] < 0) {
            int best = v;
            Cell& home = occupied[std::size_t(cellOf[std::size_t(v)])];
            if (!home.resolved) {
                const auto& c = cells[std::size_t(v)];
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz) {
                            auto found = grid.find(key(c[0] + dx, c[1] + dy, c[2] + dz));
                            if (found != grid.end())
                                home.around.push_back(&occupied[std::size_t(found->second)].vertices);
                        }
                home.resolved = true;
            }
            for (const std::vector<int>* list : home.around)
                for (int i : *list) {
                    if (i >= best)
                        break;
                    if (same(i, v)) {
                        best = i;
                        break;
                    }
                }
            first[std::size_t(v)] = best;
        }
        indices[p] = ushort(first[std::size_t(v)]);
    }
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
// match overwriting an earlier one.
std::vector<eVolumeTri> pairEdges(const ushort* indices, int numTris) {
    std::vector<eVolumeTri> records(static_cast<std::size_t>(numTris));
    // Directed edge (both ends 16 bits) -> the triangles (ascending) that walk it.
    auto edge = [](int from, int to) { return std::uint32_t(std::uint16_t(from)) << 16 | std::uint16_t(to); };
    std::unordered_map<std::uint32_t, std::vector<int>> edges;
    edges.reserve(std::size_t(numTris) * 3);
    for (int t = 0; t < numTris; ++t) {
        eVolumeTri& r = records[std::size_t(t)];
        r = eVolumeTri{};
        for (int k = 0; k < 3; ++k) {
            r.vertex[k] = std::int16_t(indices[3 * t + k]);
            r.neighbour[k] = std::int16_t(t);
        }
        for (int k = 0; k < 3; ++k)
            edges[edge(r.vertex[k], r.vertex[(k + 1) % 3])].push_back(t);
    }
    // Pairs are met with the lower triangle first: a later partner overwrites, so each edge keeps
    // the highest partner above it, else the highest below it.
    for (int t = 0; t < numTris; ++t) {
        eVolumeTri& r = records[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            auto found = edges.find(edge(r.vertex[(k + 1) % 3], r.vertex[k]));
            if (found == edges.end())
                continue;
            // Partners are listed in rising order, so both picks are a search, not a walk: many
            // triangles on one edge would otherwise cost the square of their number.
            const std::vector<int>& partners = found->second;
            int above = partners.back() > t ? partners.back() : -1;
            int below = -1;
            if (auto first = std::lower_bound(partners.begin(), partners.end(), t); first != partners.begin())
                below = *(first - 1);
            if (above >= 0)
                r.neighbour[k] = std::int16_t(above);
            else if (below >= 0)
                r.neighbour[k] = std::int16_t(below);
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

    const float tolerance = request.tolerance;
    auto same = [&](int a, int b) {
        const ePoint4& pa = (*positions)[a];
        const ePoint4& pb = (*positions)[b];
        if (!samePosition(ePoint3(pa.x, pa.y, pa.z), ePoint3(pb.x, pb.y, pb.z), tolerance))
            return false;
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
    const std::vector<int> survivors = weldIndicesNear(
        vertexCount, indices->data, indices->count, same,
        [&](int v) {
            const ePoint4& p = (*positions)[v];
            return ePoint3(p.x, p.y, p.z);
        },
        tolerance);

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
        count, indices.data(), int(indices.size()),
        [&](int a, int b) {
            return samePosition(positions[std::size_t(a)], positions[std::size_t(b)], tolerance);
        },
        [&](int v) { return positions[std::size_t(v)]; }, tolerance);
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
