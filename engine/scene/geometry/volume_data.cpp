#include "engine/scene/geometry/volume_data.h"

#include "platform/fatal_error.h"

#include <cmath>
#include <map>
#include <utility>

namespace {

constexpr int MAX_VOLUME_ELEMENTS = 32767;

bool samePosition(const ePoint3& a, const ePoint3& b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

} // namespace

void weldPositions(std::vector<ePoint3>& positions, std::vector<std::uint16_t>& indices, float tolerance) {
    const int count = int(positions.size());
    // first[v]: the earliest position within tolerance of v (not of its own first).
    std::vector<int> first(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) {
        first[std::size_t(v)] = v;
        for (int i = 0; i < v; ++i)
            if (samePosition(positions[std::size_t(i)], positions[std::size_t(v)], tolerance)) {
                first[std::size_t(v)] = i;
                break;
            }
    }
    std::vector<int> renumbered(std::size_t(count), -1);
    for (std::uint16_t& index : indices)
        index = std::uint16_t(first[index]);
    for (std::uint16_t index : indices)
        renumbered[index] = 0;
    std::vector<ePoint3> kept;
    for (int v = 0; v < count; ++v)
        if (renumbered[std::size_t(v)] == 0) {
            renumbered[std::size_t(v)] = int(kept.size());
            kept.push_back(positions[std::size_t(v)]);
        }
    for (std::uint16_t& index : indices)
        index = std::uint16_t(renumbered[index]);
    positions = std::move(kept);
}

std::vector<eVolumeTri> buildVolumeData(std::vector<ePoint3>& positions, std::vector<std::uint16_t>& indices,
                                        const char* name) {
    const int numTris = int(indices.size() / 3);
    if (numTris > MAX_VOLUME_ELEMENTS || int(positions.size()) > MAX_VOLUME_ELEMENTS)
        eErrorf("%s: %i triangles over %i vertices; volume data holds at most %i of each.", name, numTris,
                int(positions.size()), MAX_VOLUME_ELEMENTS);
    for (std::uint16_t index : indices)
        if (index >= positions.size())
            eErrorf("%s: an index names vertex %i of %i.", name, int(index), int(positions.size()));
    weldPositions(positions, indices, 1.0f);
    std::vector<eVolumeTri> records(static_cast<std::size_t>(numTris));
    // Directed edge -> the triangles (ascending) and edge numbers that walk it.
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> edges;
    for (int t = 0; t < numTris; ++t) {
        eVolumeTri& r = records[std::size_t(t)];
        r = eVolumeTri{};
        for (int k = 0; k < 3; ++k) {
            r.vertex[k] = std::int16_t(indices[std::size_t(3 * t + k)]);
            r.neighbour[k] = std::int16_t(t);
        }
        for (int k = 0; k < 3; ++k)
            edges[{r.vertex[k], r.vertex[(k + 1) % 3]}].push_back({t, k});
    }
    // Pairs are met with the lower triangle first: a later partner overwrites, so each edge keeps
    // the highest partner above it, else the highest below it.
    for (int t = 0; t < numTris; ++t) {
        eVolumeTri& r = records[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            auto found = edges.find({r.vertex[(k + 1) % 3], r.vertex[k]});
            if (found == edges.end())
                continue;
            int above = -1, below = -1;
            for (const std::pair<int, int>& partner : found->second) {
                if (partner.first > t)
                    above = partner.first;
                else if (partner.first < t)
                    below = partner.first;
            }
            if (above >= 0)
                r.neighbour[k] = std::int16_t(above);
            else if (below >= 0)
                r.neighbour[k] = std::int16_t(below);
        }
    }
    return records;
}
