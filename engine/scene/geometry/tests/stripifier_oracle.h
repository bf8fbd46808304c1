// The neighbour lists of the stripifier built as they are defined: every pair of triangles sharing
// a vertex index, visited in ascending order. Quadratic; the tests and the benchmark hold the
// bucketed build against it. Header-only, for tests and benchmarks.
#pragma once

#include "engine/scene/geometry/tri_stripifier.h"

inline eTriNeighbours buildNeighboursByPairs(const ushort* triangles, int numTriangles) {
    std::vector<std::vector<std::int32_t>> lists(std::size_t(numTriangles > 0 ? numTriangles : 0));
    for (int i = 0; i < numTriangles; ++i) {
        const ushort* a = triangles + 3 * i;
        for (int j = i + 1; j < numTriangles; ++j) {
            const ushort* b = triangles + 3 * j;
            bool shared = false;
            for (int p = 0; p < 3 && !shared; ++p)
                for (int q = 0; q < 3 && !shared; ++q)
                    shared = a[p] == b[q];
            if (shared) {
                lists[std::size_t(i)].push_back(j);
                lists[std::size_t(j)].push_back(i);
            }
        }
    }
    eTriNeighbours result;
    result.first.push_back(0);
    for (const std::vector<std::int32_t>& list : lists) {
        result.list.insert(result.list.end(), list.begin(), list.end());
        result.first.push_back(std::int32_t(result.list.size()));
    }
    return result;
}
