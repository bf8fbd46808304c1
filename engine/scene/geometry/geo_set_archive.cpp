// The archive form of a geometry set. Writing follows the archive's version, so a set written at
// an older version has that version's form.
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/packed_vertex.h"
#include "platform/fatal_error.h"

namespace {

// The reports name their source and no line.
constexpr eErrorSite BAD_TEX_COORD_ARRAYS{"TriMesh", 0};
constexpr eErrorSite OLD_MODIFIER{"TriMesh", 0};

constexpr int TEXCOORD_GEN_VERSION = 99;
constexpr int TANGENTS_VERSION = 155;
constexpr int BINORMALS_VERSION = 157;
constexpr int SKIN_VERSION = 158;
constexpr int PACKED_VERSION = 171;
constexpr int POSITION_BITS_VERSION = 173;
constexpr int SKIN_RECORD_SIZE = 20;
constexpr int SKINNED_FORMAT = 3;

// A packed block of bytes: the set's memory on writing (zeros for a missing block), a new block
// on reading, refused before allocating when the archive cannot hold it.
void serializeBlock(Archive& archive, std::uint8_t*& block, long long bytes, const char* what) {
    if (bytes <= 0)
        return;
    if (archive.isReading()) {
        if (bytes > archive.bytesLeft())
            eErrorf("%s: %s of %lld bytes, but only %lld bytes are left.", archive.name(), what, bytes,
                    archive.bytesLeft());
        block = eGeoSet::newPackedBlock(std::size_t(bytes));
        archive.serializeBytes(block, int(bytes));
        return;
    }
    if (block) {
        archive.serializeBytes(block, int(bytes));
        return;
    }
    std::uint8_t zeros[64] = {};
    for (long long left = bytes; left > 0; left -= 64)
        archive.serializeBytes(zeros, int(left < 64 ? left : 64));
}

// The draw layer walks packed records by their format's size and scales by 2^positionBits, so a
// stride or bit count that does not fit the format would read past the block or shift out of range.
void checkPackedForm(Archive& archive, int vertexFormat, int packedStride, int positionBits) {
    int expected = 0;
    switch (vertexFormat) {
    case VERTEX_FORMAT_FLOAT:
        return;
    case VERTEX_FORMAT_STATIC:
    case VERTEX_FORMAT_LIGHTMAP:
        expected = 18;
        break;
    case VERTEX_FORMAT_SKINNED:
        expected = 8;
        break;
    default:
        eErrorf("%s: geometry set with unknown vertex format %i.", archive.name(), vertexFormat);
    }
    if (packedStride != expected)
        eErrorf("%s: packed vertices of %i bytes for vertex format %i (%i expected).", archive.name(),
                packedStride, vertexFormat, expected);
    if (vertexFormat != VERTEX_FORMAT_SKINNED && (positionBits < 0 || positionBits > 30))
        eErrorf("%s: packed positions with %i fraction bits (0..30 expected).", archive.name(), positionBits);
}

// Later edits size every vertex array by the declared count, so a count that no array of the file
// backs would ask for gigabytes: it may not exceed the largest array read, nor, with none, what
// 16-bit indices can address.
void checkVertexCount(const eGeoSet& set, Archive& archive) {
    int largest = 0;
    auto consider = [&largest](const auto& array) {
        if (array && array->count > largest)
            largest = array->count;
    };
    consider(set.points[0]);
    consider(set.normals[0]);
    consider(set.colors);
    for (int i = 0; i < set.numTexCoordArrays; ++i)
        consider(set.texCoords[i]);
    consider(set.tangents);
    consider(set.binormals);
    consider(set.skinPoints);
    consider(set.skinNormals);
    const int limit = largest > 0 ? largest : 65536;
    if (set.numVertices > limit)
        eErrorf("%s: geometry set of %i vertices, but %s.", archive.name(), set.numVertices,
                largest > 0 ? eString::format("its largest vertex array holds %i", largest).c_str()
                            : "it holds no vertex array and 16-bit indices reach 65536");
}

} // namespace

void eGeoSet::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    const bool reading = archive.isReading();
    const int version = archive.version();
    archive.serialize(flags);
    archive.serialize(numVertices);
    if (reading && numVertices < 0)
        eErrorf("%s: geometry set with %i vertices.", archive.name(), numVertices);
    archive.serializeRef(indices);
    e3fXArray::serializeRef(points[0], archive);
    e3fXArray::serializeRef(normals[0], archive);
    archive.serialize(numTexCoordArrays);
    if (numTexCoordArrays < 0 || numTexCoordArrays > MAX_TEXCOORD_ARRAYS)
        eErrorfAt(BAD_TEX_COORD_ARRAYS, "invalid number of tex coord arrays: %i\n", numTexCoordArrays);
    for (int i = 0; i < numTexCoordArrays; ++i) {
        archive.serializeRef(texCoords[i]);
        if (version >= TEXCOORD_GEN_VERSION)
            archive.serialize(texCoordGen[i]);
        else if (reading)
            texCoordGen[i] = 0;
    }
    archive.serializeRef(colors);
    archive.serializeRef(strips);
    archive.serializeRef(aabbTree);
    if (version < SKIN_VERSION) {
        std::int32_t obsolete = 1;
        archive.serialize(obsolete);
        if (obsolete != 1)
            eErrorfAt(OLD_MODIFIER,
                      "ModifierDpr not supported after archive version 158.\nPlease reexport '%s'.",
                      archive.name());
    } else {
        e3fXArray::serializeRef(skinNormals, archive);
        e3fXArray::serializeRef(skinPoints, archive);
        archive.serializeRef(physique);
    }
    if (version >= TANGENTS_VERSION)
        archive.serializeRef(tangents);
    if (version >= BINORMALS_VERSION)
        archive.serializeRef(binormals);
    else if (reading)
        repairTangentFrame();
    if (version >= POSITION_BITS_VERSION)
        archive.serialize(positionBits);
    else if (reading)
        positionBits = 0;
    if (version >= PACKED_VERSION) {
        archive.serialize(packedStride);
        archive.serialize(vertexFormat);
        if (reading)
            freePackedBlocks();
        if (reading)
            checkPackedForm(archive, vertexFormat, packedStride, positionBits);
        serializeBlock(archive, packedVertices, (long long)packedStride * numVertices, "packed vertex block");
        if (vertexFormat == SKINNED_FORMAT) {
            serializeBlock(archive, packedSkinVertices, (long long)SKIN_RECORD_SIZE * numVertices,
                           "packed skin block");
            for (std::uint16_t& count : influenceCounts)
                archive.serialize(count);
        }
    } else if (reading) {
        packedStride = 0;
        vertexFormat = 0;
        freePackedBlocks();
    }
    if (!reading)
        return;
    if (packedStride == 0 || !packedVertices)
        checkVertexCount(*this, archive);

    // What a set drops after reading may still be named by a later back-reference of the archive.
    for (int i = numTexCoordArrays; i < MAX_TEXCOORD_ARRAYS; ++i) {
        archive.keepUntilEnd(texCoords[i].get());
        texCoords[i] = nullptr;
        texCoordGen[i] = 0;
    }
    if (physique) {
        flags &= ~PRIVATE_POINTS;
        archive.keepUntilEnd(points[1].get());
        archive.keepUntilEnd(normals[1].get());
        points[1] = nullptr;
        normals[1] = nullptr;
    }
    currentCopy = 0;
    if (aabbTree) {
        if (!trianglesInRange(*this))
            eErrorf("%s: geometry set whose triangles reach beyond its indices or points.", archive.name());
        archive.keepUntilEnd(aabbTree.get());
        setAABBTree(nullptr);
        buildAABBTree();
    }
}
