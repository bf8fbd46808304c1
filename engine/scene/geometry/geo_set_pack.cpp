// Packing a geometry set into its fixed-point vertex formats.
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/packed_vertex.h"
#include "lang/text_utils.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Element i of an array, or fallback when the array does not hold it.
template <class A, class T>
T elementOr(const A* array, int i, const T& fallback) {
    // Missing and short arrays both yield the fallback, so a packer can fill a record for each
    // vertex without checking the streams first. i must not be negative.
    return array && i < array->count ? T(array->data[i]) : fallback;
}

ePoint3 pointOr(const e3fXArray* array, int i, const ePoint3& fallback) {
    if (!array || i >= array->count)
        return fallback;
    const ePoint4& p = array->data[i];
    return ePoint3(p.x, p.y, p.z);
}

void packColor(std::uint8_t out[4], const ePoint4& color) {
    out[0] = colorByte(color.x);
    out[1] = colorByte(color.y);
    out[2] = colorByte(color.z);
    out[3] = colorByte(color.w);
}

void packTexCoord(std::int16_t out[2], const ePoint2& uv) {
    out[0] = packS16(uv.x, TEXCOORD_BITS);
    out[1] = packS16(uv.y, TEXCOORD_BITS);
}

// The position scale varies from set to set while the normal scale is fixed, so whoever unpacks
// the record needs the set's positionBits as well.
void packPositionAndNormal(std::int16_t position[3], std::int8_t normal[3], const ePoint3& p,
                           const ePoint3& n, int positionBits) {
    position[0] = packS16(p.x, positionBits);
    position[1] = packS16(p.y, positionBits);
    position[2] = packS16(p.z, positionBits);
    normal[0] = packS8(n.x, NORMAL_BITS);
    normal[1] = packS8(n.y, NORMAL_BITS);
    normal[2] = packS8(n.z, NORMAL_BITS);
}

// The skinning key: links, then bones 2, 1, 0.
std::uint32_t sortKey(const ePhyVertex& v) {
    // One byte for each part, the link count on top, so sorting groups vertices by link count
    // first. Two links with bones 5, 9, 0 give 0x02000905.
    return std::uint32_t(v.links) << 24 | std::uint32_t(v.bone[2]) << 16 | std::uint32_t(v.bone[1]) << 8 |
           v.bone[0];
}

// Weights are left out on purpose: vertices of one run share their bones and link count but may be
// weighted differently.
bool sameSkinning(const ePhyVertex& a, const ePhyVertex& b) {
    return a.bone[0] == b.bone[0] && a.bone[1] == b.bone[1] && a.bone[2] == b.bone[2] && a.links == b.links;
}

// A new array with element i = old element order[i]; elements beyond the order are kept.
template <class A>
void permute(eRef<A>& slot, const std::vector<int>& order) {
    const A* old = slot;
    // An array shorter than the order cannot supply all elements and is left alone. Otherwise the
    // result is a new array, so other holders of the old one see no change: order 2, 0, 1 puts old
    // element 2 first.
    if (!old || old->count < int(order.size()))
        return;
    A* reordered = new A(old->count);
    for (int i = 0; i < old->count; ++i)
        reordered->data[i] = old->data[i < int(order.size()) ? order[std::size_t(i)] : i];
    slot = reordered;
}

} // namespace

// Finds how many fraction bits a signed 16-bit coordinate can spare. A largest coordinate of 100
// becomes 101 with the margin, needs 7 integer bits and leaves 15 - 7 = 8, so 100 is stored as
// 25600. Beyond about 32768 the result is negative, which pack takes as a reason to stay in
// floats. Skinned sets use one fixed scale instead.
int eGeoSet::computePositionBits() const {
    if (physique)
        return SKIN_POSITION_BITS;
    eBox3 box;
    computeBox(box);
    if (box.isEmpty())
        return 0;
    float m = 0.0f;
    for (float c : {box.minimum.x, box.minimum.y, box.minimum.z, box.maximum.x, box.maximum.y, box.maximum.z})
        m = std::max(m, std::fabs(c));
    // The margin matters at powers of two: 128 alone would need 7 bits and be stored as 128 * 256
    // = 32768, one more than 16 bits hold. As 129.28 it needs 8 and is stored as 16384.
    m = float(m * 1.01f);
    // All positions at the origin: any scale fits.
    if (m == 0.0f)
        return 15;
    float logM = float(std::log(double(m)));
    float logTwo = float(std::log(2.0));
    float bitsNeeded = std::ceil(float(logM / logTwo));
    // Catches an infinite value before the conversion to int, which could not represent it;
    // written as a negation, the test would stop a NaN too.
    if (!(bitsNeeded <= 64.0f))
        return -1;
    // Tiny coordinates would ask for more fraction bits than a 32-bit scale can express.
    return std::min(15 - int(bitsNeeded), MAX_POSITION_BITS);
}

// Counts the vertices with one, two and three links. After the sort in reorderBySkinning these are
// also the lengths of consecutive groups. Other link counts are in none of the three.
void eGeoSet::countInfluences() {
    if (!physique)
        return;
    influenceCounts[0] = influenceCounts[1] = influenceCounts[2] = 0;
    for (int i = 0; i < physique->count; ++i) {
        int links = physique->data[i].links;
        if (links >= 1 && links <= 3)
            ++influenceCounts[links - 1];
    }
}

void eGeoSet::reorderBySkinning() {
    // Allowed just in the float format, because packed blocks would not follow the new order.
    if (vertexFormat != VERTEX_FORMAT_FLOAT || !physique)
        return;
    const int n = physique->count;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const ePhyVertex* records = physique->data;
    // A stable sort keeps vertices with equal keys in their former order. The records pointer is
    // good until permute replaces the physique array, so the sort has to be finished by then.
    std::stable_sort(order.begin(), order.end(),
                     [records](int a, int b) { return sortKey(records[a]) < sortKey(records[b]); });
    permute(physique, order);
    countInfluences();
    permute(points[currentCopy], order);
    permute(normals[currentCopy], order);
    permute(skinPoints, order);
    permute(skinNormals, order);
    permute(binormals, order);
    permute(tangents, order);
    for (eRef<eGeoArray<ePoint2>>& coords : texCoords)
        permute(coords, order);
    permute(colors, order);
    // The triangles keep their vertices: the index list follows the new order.
    if (indices) {
        // The inverse of order: for order 2, 0, 1 old vertex 2 is now at place 0, vertex 0 at 1
        // and vertex 1 at 2. Index entries name old vertices, so they need this direction.
        std::vector<int> newPlace(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            newPlace[std::size_t(order[std::size_t(i)])] = i;
        eGeoArray<ushort>* list = new eGeoArray<ushort>(indices->count);
        for (int i = 0; i < list->count; ++i) {
            int v = indices->data[i];
            // Vertices from n on were not moved by permute, so their indices stay. Entries keep
            // their places in the list, which leaves the strip lengths valid.
            list->data[i] = ushort(v < n ? newPlace[std::size_t(v)] : v);
        }
        indices = list;
    }
}

namespace {

// One record a vertex in a new packed block.
template <class Record, class Fill>
void writeRecords(eGeoSet& set, std::uint8_t format, Fill&& fill) {
    // Expects that the set has no packed block yet, which pack checks, as the pointer is simply
    // overwritten. With no vertices the block is null and the loop does not run.
    const int n = std::max(set.numVertices, 0);
    set.vertexFormat = format;
    set.packedStride = sizeof(Record);
    set.packedVertices = eGeoSet::newPackedBlock(std::size_t(n) * sizeof(Record));
    for (int i = 0; i < n; ++i) {
        // Starting from a zeroed record gives fields the fill does not set a defined value.
        Record record{};
        fill(record, i);
        std::memcpy(set.packedVertices + std::size_t(i) * sizeof(Record), &record, sizeof record);
    }
}

// Records 3a and 3b; the skinning arrays go.
void packSkinned(eGeoSet& set, const ePoint4& defaultColor) {
    // Has to come before writeRecords, which changes vertexFormat and would make the reorder
    // return at once. Both packed blocks also rely on one common vertex order.
    set.reorderBySkinning();
    writeRecords<ePackedSkinnedVertex>(set, VERTEX_FORMAT_SKINNED, [&](ePackedSkinnedVertex& record, int i) {
        packTexCoord(record.texCoord, elementOr(set.texCoords[0].get(), i, ePoint2(0, 0)));
        packColor(record.color, elementOr(set.colors.get(), i, defaultColor));
    });
    const int n = std::max(set.numVertices, 0);
    // Fetched after the reorder, which may have replaced the array.
    const eGeoArray<ePhyVertex>* physique = set.physique;
    set.packedSkinVertices = eGeoSet::newPackedBlock(std::size_t(n) * sizeof(ePackedSkinRecord));
    const ePhyVertex none{};
    int runStart = 0;
    while (runStart < n) {
        const ePhyVertex key = elementOr(physique, runStart, none);
        int runEnd = runStart + 1;
        // A run is a stretch of neighbours with equal bones and link count. Longer stretches are
        // split at MAX_SKIN_RUN.
        while (runEnd < n && runEnd - runStart < MAX_SKIN_RUN &&
               sameSkinning(elementOr(physique, runEnd, none), key))
            ++runEnd;
        for (int i = runStart; i < runEnd; ++i) {
            const ePhyVertex skin = elementOr(physique, i, none);
            ePackedSkinRecord record{};
            ePoint3 p = pointOr(set.skinPoints, i, ePoint3(0, 0, 0));
            ePoint3 normal = pointOr(set.skinNormals, i, ePoint3(0, 0, 0));
            record.position[0] = packS16(p.x, SKIN_POSITION_BITS);
            record.position[1] = packS16(p.y, SKIN_POSITION_BITS);
            record.position[2] = packS16(p.z, SKIN_POSITION_BITS);
            record.normal[0] = packS16(normal.x, SKIN_NORMAL_BITS);
            record.normal[1] = packS16(normal.y, SKIN_NORMAL_BITS);
            record.normal[2] = packS16(normal.z, SKIN_NORMAL_BITS);
            record.weight[1] = packU8(skin.weight[1], WEIGHT_BITS);
            record.weight[2] = packU8(skin.weight[2], WEIGHT_BITS);
            // The first weight is the remainder rather than packed by itself, so rounding cannot
            // spoil the sum: 32 and 16 leave 80, together 128.
            record.weight[0] = std::uint8_t(128 - record.weight[1] - record.weight[2]);
            for (int b = 0; b < 3; ++b)
                record.bone[b] = skin.bone[b];
            // Counts the records left in the run including this one: a run of three stores 3, 2,
            // 1.
            record.runLength = std::uint8_t(runEnd - i);
            std::memcpy(set.packedSkinVertices + std::size_t(i) * sizeof record, &record, sizeof record);
        }
        runStart = runEnd;
    }
    set.skinNormals = nullptr;
    set.skinPoints = nullptr;
    set.physique = nullptr;
}

// Records 1 or 2 as the material's shader asks; false when the set stays in floats.
bool packStatic(eGeoSet& set, const eMaterial* material, const ePoint4& defaultColor) {
    const char* shader = nullptr;
    // Without a material or shader data the pointer stays null, and the set is treated as having a
    // plain shader.
    if (material && material->shaderData)
        shader = material->shaderData->description ? material->shaderData->description->name.c_str() : "";
    const bool plainShader =
        !shader || strStartsWithNoCase(shader, "Grass1+s") || strStartsWithNoCase(shader, "Base1");
    const e3fXArray* positions = set.points[set.currentCopy];
    const e3fXArray* normals = set.normals[set.currentCopy];
    // Shared by both record types, which have the same position and normal fields. A vertex
    // without a normal gets (1, 0, 0), one without a position the origin.
    auto packCommon = [&](auto& record, int i) {
        packPositionAndNormal(record.position, record.normal, pointOr(positions, i, ePoint3(0, 0, 0)),
                              pointOr(normals, i, ePoint3(1, 0, 0)), set.positionBits);
    };
    if (!plainShader) {
        // Other shaders keep the float arrays. The lightmap record takes a second coordinate pair
        // and no colour.
        if (!strStartsWithNoCase(shader, "Lightmap2"))
            return false;
        writeRecords<ePackedLightmapVertex>(
            set, VERTEX_FORMAT_LIGHTMAP, [&](ePackedLightmapVertex& record, int i) {
                packCommon(record, i);
                packTexCoord(record.texCoord0, elementOr(set.texCoords[0].get(), i, ePoint2(0, 0)));
                packTexCoord(record.texCoord1, elementOr(set.texCoords[1].get(), i, ePoint2(0, 0)));
            });
        return true;
    }
    // This record has room for a single coordinate pair, so a set with more stays in floats
    // instead of losing them.
    if (set.numTexCoordArrays > 1)
        return false;
    writeRecords<ePackedStaticVertex>(set, VERTEX_FORMAT_STATIC, [&](ePackedStaticVertex& record, int i) {
        packCommon(record, i);
        packTexCoord(record.texCoord, elementOr(set.texCoords[0].get(), i, ePoint2(0, 0)));
        packColor(record.color, elementOr(set.colors.get(), i, defaultColor));
    });
    return true;
}

} // namespace

// Packs a set once; an already packed or INSTANCED set just loses its tangent arrays. positionBits
// is stored before the packers run because packStatic scales by it.
void eGeoSet::pack(eMaterial* material) {
    const bool packable = !packedVertices && !(flags & INSTANCED);
    bool packed = false;
    if (packable)
        positionBits = std::int8_t(std::clamp(computePositionBits(), -128, 127));
    if (packable && positionBits >= 0) {
        ePoint4 defaultColor(0, 0, 0, 1);
        if (material && material->materialState) {
            // The emissive colour, made opaque, stands in for vertices that have no colour of
            // their own.
            defaultColor = material->materialState->emissive;
            defaultColor.w = 1.0f;
        }
        if (physique) {
            packSkinned(*this, defaultColor);
            packed = true;
        } else {
            packed = packStatic(*this, material, defaultColor);
        }
    }
    // The packed block now carries this data. Clearing the flags along with the arrays keeps a
    // later setNumVertices from creating empty colours and normals again.
    if (packed) {
        colors = nullptr;
        flags &= ~COLORS;
        texCoords[0] = nullptr;
        texCoords[1] = nullptr;
        normals[currentCopy] = nullptr;
        flags &= ~NORMALS;
        // Positions are kept for a set with a bounds tree, with fewer than two triangles, or used
        // as a shadow volume.
        if (!aabbTree && getNumTriangles() >= 2 && !(flags & SHADOW_VOLUME))
            points[0] = nullptr;
    }
    // Dropped whether or not the set was packed.
    tangents = nullptr;
    binormals = nullptr;
}
