/*
 * Covers a triangle list greedily with strips. For the lowest triangle not yet in a strip, run has
 * main grow a strip from each of its three rotations, first forward and then backward through the
 * neighbour lists, and keeps the one with the most triangles. The used flags tie this together:
 * main sets them while growing and clears them again, and run then sets them for good on the
 * winner. stripifyGeoSet copies the finished strips into new index and length arrays and puts
 * these in the set.
 */
#include "engine/scene/geometry/tri_stripifier.h"

#include "engine/scene/geometry/geo_set.h"

#include <algorithm>
#include <iostream>

ushort eTriStripifier::Strip::vertex(int k) const {
    // The remainder of a negative number is negative in C++: with one vertex prepended, k = 0
    // gives -1, which wraps to slot 199. Prepending therefore moves no stored vertex.
    int at = (k - numPrepended) % MAX_STRIP_VERTICES;
    return ring[at < 0 ? at + MAX_STRIP_VERTICES : at];
}

eTriStripifier::eTriStripifier(const ushort* triangles_, int numTriangles_, int numVertices_)
    : triangles(triangles_), numTriangles(numTriangles_ > 0 ? numTriangles_ : 0), numVertices(numVertices_) {}

eTriNeighbours eTriStripifier::buildNeighbours(const ushort* triangles, int numTriangles) {
    // Vertex buckets in counting-sort form: the triangles of vertex v, ascending, are
    // bucket[start[v]] .. bucket[start[v + 1] - 1].
    int vertexCount = 0;
    for (int i = 0; i < 3 * numTriangles; ++i)
        vertexCount = std::max(vertexCount, int(triangles[i]) + 1);
    std::vector<std::int32_t> start(std::size_t(vertexCount) + 1, 0);
    // Counts go one slot up so that the running sum turns them into start offsets: triangles
    // (0,1,2) and (2,1,3) give 0, 1, 3, 5, 6.
    for (int i = 0; i < 3 * numTriangles; ++i)
        ++start[std::size_t(triangles[i]) + 1];
    for (int v = 0; v < vertexCount; ++v)
        start[std::size_t(v) + 1] += start[std::size_t(v)];
    std::vector<std::int32_t> bucket(std::size_t(3) * std::size_t(numTriangles));
    // A separate write cursor per vertex, because start is still needed below to bound the
    // buckets.
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (int t = 0; t < numTriangles; ++t)
        for (int k = 0; k < 3; ++k)
            bucket[std::size_t(fill[triangles[3 * t + k]]++)] = t;

    eTriNeighbours result;
    result.first.resize(std::size_t(numTriangles) + 1, 0);
    result.list.reserve(std::size_t(numTriangles) * 12);
    std::vector<std::int32_t> gathered;
    for (int t = 0; t < numTriangles; ++t) {
        gathered.clear();
        for (int k = 0; k < 3; ++k) {
            ushort v = triangles[3 * t + k];
            for (std::int32_t at = start[v]; at < start[std::size_t(v) + 1]; ++at)
                if (bucket[std::size_t(at)] != t)
                    gathered.push_back(bucket[std::size_t(at)]);
        }
        // A triangle sharing an edge is gathered once through each shared vertex, so duplicates
        // must go.
        std::sort(gathered.begin(), gathered.end());
        gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
        result.list.insert(result.list.end(), gathered.begin(), gathered.end());
        result.first[std::size_t(t) + 1] = std::int32_t(result.list.size());
    }
    return result;
}

// Rotating keeps the winding: (0,1,2) with r = 1 gives 1, 2, 0.
void eTriStripifier::rotation(int t, int r, ushort& a, ushort& b, ushort& w) const {
    const ushort* i = triangles + 3 * t;
    a = i[r];
    b = i[(r + 1) % 3];
    w = i[(r + 2) % 3];
}

void eTriStripifier::run() {
    run(buildNeighbours(triangles, numTriangles));
}

void eTriStripifier::run(eTriNeighbours built) {
    neighbours = std::move(built);
    used.assign(std::size_t(numTriangles), 0);
    strips.clear();
    totalVertices = 0;
    Strip best;
    Strip candidate;
    for (int t = 0; t < numTriangles; ++t) {
        if (used[std::size_t(t)])
            continue;
        main(t, 0, best);
        for (int r = 1; r < 3; ++r) {
            main(t, r, candidate);
            // On a tie the lower rotation stays.
            if (candidate.numStripTriangles > best.numStripTriangles)
                best = candidate;
        }
        // The starting triangle is always among these, so each pass retires at least one triangle.
        for (int k = 0; k < best.numStripTriangles; ++k)
            used[std::size_t(best.stripTriangles[k])] = 1;
        strips.push_back(best);
        totalVertices += best.numStripVertices;
    }
}

void eTriStripifier::main(int t, int r, Strip& strip) {
    ushort a, b, w;
    rotation(t, r, a, b, w);
    strip.numStripVertices = 3;
    strip.numPrepended = 0;
    strip.ring[0] = a;
    strip.ring[1] = b;
    strip.ring[2] = w;
    strip.numStripTriangles = 1;
    strip.stripTriangles[0] = t;
    // Marked while growing so that the strip cannot take the same triangle twice.
    used[std::size_t(t)] = 1;

    while (growForward(strip, strip.stripTriangles[strip.numStripTriangles - 1])) {
    }
    // Backward growth starts from the first triangle again, whatever forward growth added.
    int current = t;
    // The front edge to match. With an even number prepended, front0 is the strip's first vertex
    // and front1 its second; with an odd number they swap roles.
    ushort front0 = a;
    ushort front1 = b;
    for (;;) {
        bool grown = false;
        // grown is tested before the bound because current already names the newly added triangle
        // by then.
        for (std::int32_t at = neighbours.first[std::size_t(current)];
             !grown && at < neighbours.first[std::size_t(current) + 1]; ++at) {
            int n = neighbours.list[std::size_t(at)];
            if (used[std::size_t(n)])
                continue;
            for (int rot = 0; rot < 3; ++rot) {
                ushort na, nb, nw;
                rotation(n, rot, na, nb, nw);
                bool even = (strip.numPrepended & 1) == 0;
                // From (0,1,2), the neighbour (0,3,1) fits with na = 0 and nw = 1, and 3 goes in
                // front: 3, 0, 1, 2. The next one must match the edge 3, 0 the other way round.
                if (even ? !(na == front0 && nw == front1) : !(nb == front1 && nw == front0))
                    continue;
                if (strip.numStripVertices == MAX_STRIP_VERTICES) {
                    std::cout << "eTriStripifier::main(): max strip vertices (bkw) " << std::endl;
                    break;
                }
                ++strip.numPrepended;
                ++strip.numStripVertices;
                int slot = (-strip.numPrepended) % MAX_STRIP_VERTICES;
                strip.ring[slot < 0 ? slot + MAX_STRIP_VERTICES : slot] = even ? nb : na;
                strip.stripTriangles[strip.numStripTriangles++] = n;
                used[std::size_t(n)] = 1;
                front0 = na;
                front1 = nb;
                current = n;
                grown = true;
                break;
            }
        }
        if (!grown)
            break;
    }

    // Releases only what this call took, so that the next rotation competes on equal terms;
    // triangles of earlier strips stay used.
    for (int k = 0; k < strip.numStripTriangles; ++k)
        used[std::size_t(strip.stripTriangles[k])] = 0;
    // An odd number of vertices in front would reverse every triangle's winding in the strip.
    if (strip.numPrepended & 1) {
        // The triangle prepended last is also last in stripTriangles, so lowering the counts
        // removes it from both. It stays unused and can join a later strip.
        --strip.numPrepended;
        --strip.numStripVertices;
        --strip.numStripTriangles;
    }
}

// One forward step from the current triangle; false when no unused neighbour fits.
bool eTriStripifier::growForward(Strip& strip, int current) {
    // The next triangle shares the strip's last edge, wound against the strip's last triangle.
    ushort before = strip.vertex(strip.numStripVertices - 2);
    ushort last = strip.vertex(strip.numStripVertices - 1);
    for (std::int32_t at = neighbours.first[std::size_t(current)];
         at < neighbours.first[std::size_t(current) + 1]; ++at) {
        int n = neighbours.list[std::size_t(at)];
        if (used[std::size_t(n)])
            continue;
        for (int rot = 0; rot < 3; ++rot) {
            ushort na, nb, nw;
            rotation(n, rot, na, nb, nw);
            // After 0, 1, 2 the count is odd and the last edge is 1, 2, so the neighbour must
            // contain 2, 1: (2,1,3) fits and appends 3. The count is then even, and the next must
            // contain 2, 3 in that order.
            bool odd = (strip.numStripTriangles & 1) != 0;
            if (odd ? !(na == last && nb == before) : !(na == before && nb == last))
                continue;
            // A full strip refuses the fit, which also keeps stripTriangles within bounds, as a
            // strip has two fewer triangles than vertices.
            if (strip.numStripVertices == MAX_STRIP_VERTICES) {
                std::cout << "eTriStripifier::main(): max strip vertices (fwd) " << std::endl;
                break;
            }
            int slot = (strip.numStripVertices - strip.numPrepended) % MAX_STRIP_VERTICES;
            strip.ring[slot] = nw;
            ++strip.numStripVertices;
            strip.stripTriangles[strip.numStripTriangles++] = n;
            used[std::size_t(n)] = 1;
            return true;
        }
    }
    return false;
}

bool stripifyGeoSet(eGeoSet& set) {
    // Once converted, a set has strips, so a second call changes nothing.
    if (!set.indices || set.strips)
        return false;
    set.addArrays(0);
    eTriStripifier stripifier(set.indices->data, set.getNumTriangles(), set.numVertices);
    stripifier.run();
    const std::vector<eTriStripifier::Strip>& strips = stripifier.getStrips();
    eRef<eGeoArray<ushort>> indices(new eGeoArray<ushort>(stripifier.getTotalVertices()));
    eRef<eGeoArray<ushort>> lengths(new eGeoArray<ushort>(int(strips.size())));
    int at = 0;
    for (std::size_t s = 0; s < strips.size(); ++s) {
        // Reading through vertex puts prepended vertices first, whatever their ring slot.
        for (int k = 0; k < strips[s].numStripVertices; ++k)
            (*indices)[at++] = strips[s].vertex(k);
        (*lengths)[int(s)] = ushort(strips[s].numStripVertices);
    }
    // Replaced only now, since the stripifier reads the old index data through a plain pointer
    // while it runs.
    set.indices = indices;
    set.strips = lengths;
    set.rebuildAABBTree();
    return true;
}
