/*
 * Blends skinned vertices through a bone palette, with the link count and the presence of normals
 * fixed as template parameters. blendSkin checks the arrays and picks the variant, blendAll cuts
 * the vertices into runs by link count, and blendRun sums the weighted transforms. The stored link
 * count of a vertex is not read, so the order and influenceCounts must agree.
 */
#include "engine/scene/geometry/skin_blend.h"

#include <algorithm>

namespace {

// Row-vector product: elements 12 to 14 are the translation, and p.w is ignored.
inline void addPoint(ePoint4& out, const ePoint4& p, const eMatrix4& m, float w) {
    out.x += w * (p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12]);
    out.y += w * (p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13]);
    out.z += w * (p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
}

inline void addNormal(ePoint4& out, const ePoint4& n, const eMatrix4& m, float w) {
    out.x += w * (n.x * m.m[0] + n.y * m.m[4] + n.z * m.m[8]);
    out.y += w * (n.x * m.m[1] + n.y * m.m[5] + n.z * m.m[9]);
    out.z += w * (n.x * m.m[2] + n.y * m.m[6] + n.z * m.m[10]);
}

// Vertices [begin, end) with LINKS links each; the highest link is added first.
template <int LINKS, bool NORMALS>
void blendRun(const SkinBlendArrays& a, int begin, int end, const eMatrix4* palette) {
    for (int i = begin; i < end; ++i) {
        const ePhyVertex& v = a.links[i];
        // Copied before the write below, since the destination may be the same array.
        const ePoint4 p = a.sourcePoints[i];
        ePoint4 out{0.0f, 0.0f, 0.0f, 1.0f};
        for (int k = LINKS - 1; k >= 0; --k)
            addPoint(out, p, palette[v.bone[k]], v.weight[k]);
        a.points[i] = out;
        if constexpr (NORMALS) {
            const ePoint4 n = a.sourceNormals[i];
            ePoint4 normal{0.0f, 0.0f, 0.0f, 0.0f};
            for (int k = LINKS - 1; k >= 0; --k)
                addNormal(normal, n, palette[v.bone[k]], v.weight[k]);
            a.normals[i] = normal;
        }
    }
}

template <bool NORMALS>
void blendAll(const SkinBlendArrays& a, const std::uint16_t counts[3], int limit, const eMatrix4* palette) {
    // Run ends are cut at limit: counts 10, 5, 5 with limit 12 give [0, 10), [10, 12) and an empty
    // third run.
    int one = std::min(int(counts[0]), limit);
    int two = std::min(one + int(counts[1]), limit);
    int three = std::min(two + int(counts[2]), limit);
    blendRun<1, NORMALS>(a, 0, one, palette);
    blendRun<2, NORMALS>(a, one, two, palette);
    blendRun<3, NORMALS>(a, two, three, palette);
}

} // namespace

void blendSkin(const SkinBlendArrays& arrays, const std::uint16_t influenceCounts[3], int limit,
               const eMatrix4* palette) {
    if (!arrays.links || !arrays.points || !arrays.sourcePoints || limit <= 0)
        return;
    if (arrays.normals && arrays.sourceNormals)
        blendAll<true>(arrays, influenceCounts, limit, palette);
    else
        blendAll<false>(arrays, influenceCounts, limit, palette);
}
