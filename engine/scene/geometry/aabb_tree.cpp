/*
 * Builds a box tree over the triangles of a geometry set and answers box and segment queries with
 * it. A triangle travels as one 32-bit reference, made by makeTriangleReferences, stored in the
 * leaves and turned back into vertex numbers by getTriangleVertices. The build sorts the
 * references in place, range by range, until each range holds one. The queries hand a box test and
 * a leaf callback to walkAABBTree; the callback checks a reference with triangleInRange before it
 * reads vertices, since the build does not vouch for a stored tree.
 */
#include "engine/scene/geometry/aabb_tree.h"

#include "engine/scene/geometry/geo_set.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

float axisOf(const ePoint3& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Comparisons include equality, so boxes that only touch meet: 0 to 1 and 1 to 2 on an axis
// overlap at 1.
bool boxesMeet(const eBox3& a, const ePoint3& min, const ePoint3& max) {
    return a.minimum.x <= max.x && min.x <= a.maximum.x && a.minimum.y <= max.y && min.y <= a.maximum.y &&
           a.minimum.z <= max.z && min.z <= a.maximum.z;
}

// Splits references[b .. c] around the middle of box on its longest axis; returns the last entry
// of the left part. When one side would be empty the split is by position and the order kept.
int partition(const eGeoSet& set, std::uint32_t* references, int b, int c, const eBox3& box) {
    int axis = longestAxis(box);
    float v = (axisOf(box.minimum, axis) + axisOf(box.maximum, axis)) * 0.5f;
    int i = b;
    int j = c;
    while (j >= i) {
        eBox3 t = getTriangleBox(set, references[i]);
        // A triangle goes by the centre of its box. The entry swapped in from j has not been
        // looked at yet, so i stays and the next round tests it; a centre exactly on the middle
        // goes left.
        if ((axisOf(t.minimum, axis) + axisOf(t.maximum, axis)) * 0.5f > v) {
            std::swap(references[i], references[j]);
            --j;
        } else {
            ++i;
        }
    }
    // Here b .. j went left and j + 1 .. c went right, so j is a usable split only when both parts
    // hold an entry. With j == c all went left and nothing was swapped.
    if (j >= b && j < c)
        return j;
    if (j < b) {
        // Every entry went right through swaps with entry b: undo them in reverse.
        for (int k = b; k <= c; ++k)
            std::swap(references[b], references[k]);
    }
    // With b < c this lies in b .. c - 1, so both halves hold an entry and the build always gets
    // shorter ranges.
    return (b + c) / 2;
}

} // namespace

// The comparisons with >= settle ties downwards: extents 4, 4, 2 give axis 0, and 1, 3, 3 give
// axis 1.
int longestAxis(const eBox3& box) {
    float x = (box.maximum.x - box.minimum.x) * 0.5f;
    float y = (box.maximum.y - box.minimum.y) * 0.5f;
    float z = (box.maximum.z - box.minimum.z) * 0.5f;
    if (x >= y && x >= z)
        return 0;
    return y >= z ? 1 : 2;
}

// Reads the index list unchecked, so the reference must be in range. Reference 0x40000001 means
// first position 1 with the swap: positions 1, 3, 2, which are the vertex numbers themselves when
// the set has no indices.
void getTriangleVertices(const eGeoSet& set, std::uint32_t reference, int vertices[3]) {
    int p = int(reference & ~(AABB_SWAPPED_BIT | AABB_LEAF_BIT));
    bool swapped = (reference & AABB_SWAPPED_BIT) != 0;
    int at[3] = {p, swapped ? p + 2 : p + 1, swapped ? p + 1 : p + 2};
    for (int k = 0; k < 3; ++k)
        vertices[k] = set.indices ? int((*set.indices)[at[k]]) : at[k];
}

bool triangleInRange(const eGeoSet& set, std::uint32_t reference) {
    const e3fXArray* points = set.points[set.currentCopy];
    if (!points)
        return false;
    int p = int(reference & ~(AABB_SWAPPED_BIT | AABB_LEAF_BIT));
    int limit = set.indices ? int(set.indices->count) : points->count;
    // The positions must be checked before getTriangleVertices, which would read beyond the index
    // list. Masking both flag bits leaves p below 0x40000000, so p + 2 cannot overflow.
    if (p < 0 || p + 2 >= limit)
        return false;
    int vertices[3];
    getTriangleVertices(set, reference, vertices);
    for (int v : vertices)
        if (v < 0 || v >= points->count)
            return false;
    return true;
}

bool trianglesInRange(const eGeoSet& set) {
    const e3fXArray* points = set.points[set.currentCopy];
    // Without positions only a set that has no triangles passes.
    if (!points)
        return set.getNumTriangles() == 0;
    int indexCount = set.indices ? set.indices->count : 0;
    for (std::uint32_t reference : makeTriangleReferences(set)) {
        int p = int(reference & ~(AABB_SWAPPED_BIT | AABB_LEAF_BIT));
        // Only an index list needs this check ahead of the lookup; without one the positions are
        // vertex numbers, which the loop below compares with the point count.
        if (set.indices && (p < 0 || p + 2 >= indexCount))
            return false;
        int vertices[3];
        getTriangleVertices(set, reference, vertices);
        for (int v : vertices)
            if (v < 0 || v >= points->count)
                return false;
    }
    return true;
}

eBox3 getTriangleBox(const eGeoSet& set, std::uint32_t reference) {
    int vertices[3];
    getTriangleVertices(set, reference, vertices);
    const e3fXArray& points = *set.points[set.currentCopy];
    eBox3 box(ePoint3(1, 0, 0), ePoint3(0, 0, 0));
    for (int v : vertices)
        box.extend(ePoint3(points[v].x, points[v].y, points[v].z));
    // The margin also gives a flat triangle some thickness: one lying at z = 5 gets a box from 4
    // to 6.
    box.minimum = box.minimum - ePoint3(1, 1, 1);
    box.maximum = box.maximum + ePoint3(1, 1, 1);
    return box;
}

eBox3 getTrianglesBox(const eGeoSet& set, const std::uint32_t* references, int first, int last) {
    eBox3 box(ePoint3(1, 0, 0), ePoint3(0, 0, 0));
    for (int i = first; i <= last; ++i)
        box.merge(getTriangleBox(set, references[i]));
    return box;
}

std::vector<std::uint32_t> makeTriangleReferences(const eGeoSet& set) {
    std::vector<std::uint32_t> references;
    if (!set.strips) {
        int n = set.getNumTriangles();
        for (int i = 0; i < n; ++i)
            references.push_back(std::uint32_t(3 * i));
        return references;
    }
    // Sized by the strips themselves: a strip shorter than 3 adds nothing, where the triangle count
    // would subtract for it.
    std::uint32_t s = 0;
    // s is the position where the current strip starts. Strips of 4 and 3 give 0, 1 with the swap
    // bit, then 4: odd triangles of a strip wind the other way, and the swap turns them back. The
    // parity restarts with each strip.
    for (int i = 0; i < set.strips->count; ++i) {
        int length = (*set.strips)[i];
        for (int k = 2; k < length; ++k)
            references.push_back((s + std::uint32_t(k - 2)) | (k & 1 ? AABB_SWAPPED_BIT : 0u));
        s += std::uint32_t(length);
    }
    return references;
}

eAABBTree* buildGeoSetTree(const eGeoSet& set) {
    std::vector<std::uint32_t> references = makeTriangleReferences(set);
    int n = int(references.size());
    if (n < 2 || !set.points[set.currentCopy])
        return nullptr;
    // Every split turns one range into two, so reaching n single triangles takes n - 1 splits, one
    // node each.
    eAABBTree* tree = new eAABBTree(n - 1);
    // Explicit stack: a degenerate mesh (all triangles at one spot) splits by position, but a
    // lopsided one can still reach a depth of n.
    struct Task {
        int b, c;
        std::int32_t* slot;
    };
    // A task is a range of references and the link that will name its subtree. The links point
    // into the tree's block, so the tree must not be resized while tasks are pending.
    std::vector<Task> stack;
    std::int32_t root = 0;
    stack.push_back({0, n - 1, &root});
    int counter = 0;
    while (!stack.empty()) {
        Task task = stack.back();
        stack.pop_back();
        if (task.b == task.c) {
            *task.slot = std::int32_t(references[std::size_t(task.b)] | AABB_LEAF_BIT);
            continue;
        }
        int d = counter++;
        // Taken from the triangle boxes and not from child nodes, so the extra 1.0 does not add up
        // with depth: a triangle flat at x = 5 has a box from 4 to 6, and every node above it
        // reaches at least from 3 to 7.
        eBox3 box = getTrianglesBox(set, references.data(), task.b, task.c);
        eAABBNode& node = (*tree)[d];
        node = eAABBNode{{box.minimum.x - 1.0f, box.minimum.y - 1.0f, box.minimum.z - 1.0f},
                         0,
                         {box.maximum.x + 1.0f, box.maximum.y + 1.0f, box.maximum.z + 1.0f},
                         0};
        // Reorders the references inside this range only, so ranges still waiting on the stack
        // stay valid.
        int split = partition(set, references.data(), task.b, task.c, box);
        *task.slot = d;
        // Nodes are numbered depth first: this one, its left subtree, then its right.
        stack.push_back({split + 1, task.c, &node.right});
        stack.push_back({task.b, split, &node.left});
    }
    return tree;
}

// The set holds its tree as a plain eRefCounter, so the type is checked before the cast; an object
// of another class counts as no tree.
const eAABBTree* getAABBTree(const eGeoSet& set) {
    eRefCounter* tree = set.aabbTree;
    return tree && tree->isKindOf(&eAABBTree::typeInfo) ? static_cast<const eAABBTree*>(tree) : nullptr;
}

// Leaf references are printed with the swap bit still in them, so a swapped triangle at position 1
// shows as 1073741825.
void dumpAABBTree(const eAABBTree* tree, std::ostream& out) {
    if (!tree)
        return;
    out << "ab length : " << tree->count << '\n';
    auto point = [&out](const float* p) { out << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")"; };
    for (int j = 0; j < tree->count; ++j) {
        const eAABBNode& node = (*tree)[j];
        out << "i: " << j;
        if (isAABBLeaf(node.left))
            out << " LTRI: " << aabbLeafReference(node.left);
        else
            out << "    l: " << node.left;
        if (isAABBLeaf(node.right))
            out << " RTRI: " << aabbLeafReference(node.right);
        else
            out << "    r: " << node.right;
        out << "|";
        point(node.min);
        point(node.max);
        out << '\n';
    }
}

// The leaf callback answers true throughout, so the walk is not cut short by a find. Results come
// in the order of the walk, with their swap bits.
std::vector<std::uint32_t> findTrianglesInBox(const eGeoSet& set, const eAABBTree* tree, const eBox3& box) {
    std::vector<std::uint32_t> found;
    walkAABBTree(
        tree, [&](const ePoint3& min, const ePoint3& max) { return boxesMeet(box, min, max); },
        [&](std::uint32_t reference) {
            if (!triangleInRange(set, reference))
                return true;
            // A leaf has no box of its own in the tree, and its node's box also covers the
            // sibling, so the triangle is tested separately.
            eBox3 t = getTriangleBox(set, reference);
            if (boxesMeet(box, t.minimum, t.maximum))
                found.push_back(reference);
            return true;
        });
    return found;
}

// Writes t only when it returns true. A segment of zero length hits nothing, because its
// determinant is 0.
bool intersectSegment(const eGeoSet& set, const eAABBTree* tree, const ePoint3& a, const ePoint3& b, float& t,
                      std::uint32_t& reference) {
    ePoint3 direction = b - a;
    // Any value above 1 means no hit yet, as fractions along the segment end at 1.
    float best = 2.0f;
    if (!set.points[set.currentCopy])
        return false;
    const e3fXArray& points = *set.points[set.currentCopy];
    // Slab test of the segment against a box, clipped to the nearest hit found so far.
    auto crosses = [&](const ePoint3& min, const ePoint3& max) {
        float near = 0.0f;
        // best is captured by reference, so each hit shortens the segment for later boxes and
        // subtrees behind it are skipped.
        float far = std::min(best, 1.0f);
        for (int axis = 0; axis < 3; ++axis) {
            float o = axisOf(a, axis);
            float d = axisOf(direction, axis);
            float lo = axisOf(min, axis);
            float hi = axisOf(max, axis);
            // Parallel to this pair of planes: dividing by 0 could give NaN, so it is enough to
            // check that the start lies between them.
            if (d == 0.0f) {
                if (o < lo || o > hi)
                    return false;
                continue;
            }
            // Fractions at which the segment meets the two planes: from 0 with direction 10, a
            // slab from 2 to 4 gives 0.2 and 0.4. A negative direction yields them reversed, hence
            // the swap.
            float t0 = (lo - o) / d;
            float t1 = (hi - o) / d;
            if (t0 > t1)
                std::swap(t0, t1);
            near = std::max(near, t0);
            far = std::min(far, t1);
            if (near > far)
                return false;
        }
        return true;
    };
    walkAABBTree(tree, crosses, [&](std::uint32_t ref) {
        if (!triangleInRange(set, ref))
            return true;
        eBox3 box = getTriangleBox(set, ref);
        if (!crosses(box.minimum, box.maximum))
            return true;
        int v[3];
        getTriangleVertices(set, ref, v);
        ePoint3 p0(points[v[0]].x, points[v[0]].y, points[v[0]].z);
        ePoint3 e1 = ePoint3(points[v[1]].x, points[v[1]].y, points[v[1]].z) - p0;
        ePoint3 e2 = ePoint3(points[v[2]].x, points[v[2]].y, points[v[2]].z) - p0;
        // Moeller-Trumbore test: u and w are the hit's weights along e1 and e2, inside the
        // triangle when neither is negative and their sum is at most 1. The determinant is near 0
        // for a parallel segment or a triangle without area; its sign is ignored so that both
        // sides count.
        ePoint3 h = direction.cross(e2);
        float det = e1.dot(h);
        if (std::fabs(det) < 1e-12f)
            return true;
        float inv = 1.0f / det;
        ePoint3 s = a - p0;
        float u = s.dot(h) * inv;
        if (u < 0.0f || u > 1.0f)
            return true;
        ePoint3 q = s.cross(e1);
        float w = direction.dot(q) * inv;
        if (w < 0.0f || u + w > 1.0f)
            return true;
        float hit = e2.dot(q) * inv;
        // The strict comparison with best keeps the first triangle visited when two are hit at the
        // same fraction.
        if (hit >= 0.0f && hit <= 1.0f && hit < best) {
            best = hit;
            reference = ref;
        }
        return true;
    });
    if (best > 1.0f)
        return false;
    t = best;
    return true;
}
