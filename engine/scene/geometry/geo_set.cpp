/*
 * Manages what a geometry set owns and shares: streams are shared by reference, packed vertex
 * blocks belong to one set, and draw buffers are given back through a replaceable link. Cloning
 * shares most streams and copies the packed blocks. The setters for normals and colours keep the
 * matching flag bits in step with the arrays, so those streams should be changed through them. The
 * link falls back to one that does nothing, which lets sets be destroyed when no draw layer is
 * installed.
 */
#include "engine/scene/geometry/geo_set.h"

#include "lang/registration.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eGeoSet, eRefCounter, eCreate<eGeoSet>, noMsgHandler);

namespace {

std::int32_t liveSets = 0;
eGeoSetBuffersLink theNullBuffersLink;
eGeoSetBuffersLink* theInstalledBuffersLink = nullptr;

} // namespace

std::int32_t eGeoSet::liveCount() noexcept {
    return liveSets;
}

namespace {

// bytes is the payload without the spare bytes, which newPackedBlock adds itself. A missing block
// or a size of 0 gives null.
std::uint8_t* copyBlock(const std::uint8_t* block, std::size_t bytes) {
    if (!block)
        return nullptr;
    std::uint8_t* copy = eGeoSet::newPackedBlock(bytes);
    if (copy)
        std::memcpy(copy, block, bytes);
    return copy;
}

} // namespace

eGeoSet::eGeoSet() {
    ++liveSets;
}

// The draw buffers are not taken over, since two sets would then release the same ones. The second
// copy of points and normals and the current copy's number are not carried over either.
eGeoSet::eGeoSet(const eGeoSet& source, eCloner& cloner)
    : eRefCounter(source, cloner), flags(source.flags), numVertices(source.numVertices),
      numTexCoordArrays(source.numTexCoordArrays), strips(source.strips), indices(source.indices),
      tangents(source.tangents), binormals(source.binormals), colors(source.colors),
      vertexFormat(source.vertexFormat), packedStride(source.packedStride), positionBits(source.positionBits),
      physique(source.physique), skinPoints(source.skinPoints), skinNormals(source.skinNormals),
      aabbTree(source.aabbTree) {
    ++liveSets;
    for (int i = 0; i < MAX_TEXCOORD_ARRAYS; ++i) {
        texCoords[i] = source.texCoords[i];
        texCoordGen[i] = source.texCoordGen[i];
    }
    for (int i = 0; i < 3; ++i)
        influenceCounts[i] = source.influenceCounts[i];
    // Sets with this flag get their own positions and normals, so changing them leaves the source
    // alone; other clones share the arrays.
    if (flags & PRIVATE_POINTS) {
        points[0] = static_cast<e3fXArray*>(cloner.clone(source.points[0].get()));
        normals[0] = static_cast<e3fXArray*>(cloner.clone(source.normals[0].get()));
    } else {
        points[0] = source.points[0];
        normals[0] = source.normals[0];
    }
    // A negative vertex count would become a huge size once converted to std::size_t, so it is
    // raised to 0 first.
    std::size_t n = std::size_t(std::max(numVertices, 0));
    packedVertices = copyBlock(source.packedVertices, n * packedStride);
    packedSkinVertices = copyBlock(source.packedSkinVertices, n * 20);
}

eGeoSet::~eGeoSet() {
    releaseBuffers();
    freePackedBlocks();
    --liveSets;
}

std::uint8_t* eGeoSet::newPackedBlock(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    // The parentheses zero the whole block, including the 32 spare bytes behind the payload.
    return new std::uint8_t[bytes + 32]();
}

void eGeoSet::freePackedBlocks() {
    delete[] packedVertices;
    delete[] packedSkinVertices;
    packedVertices = nullptr;
    packedSkinVertices = nullptr;
}

// Clears each pointer after handing its buffer back, so a second call, such as the destructor's,
// releases nothing twice.
void eGeoSet::releaseBuffers() {
    if (staticBuffer)
        geoSetBuffersLink().freeBuffers(staticBuffer);
    staticBuffer = nullptr;
    if (skinnedVertexBuffer)
        geoSetBuffersLink().releaseSkinnedVertexBuffer(skinnedVertexBuffer);
    skinnedVertexBuffer = nullptr;
}

void eGeoSet::setPoints(e3fXArray* array) {
    points[0] = array;
}

void eGeoSet::setNormals(e3fXArray* array) {
    normals[currentCopy] = array;
    flags = array ? flags | NORMALS : flags & ~NORMALS;
}

void eGeoSet::setColors(eGeoArray<ePoint4>* array) {
    colors = array;
    flags = array ? flags | COLORS : flags & ~COLORS;
}

void eGeoSet::setTangents(eGeoArray<ePoint3>* array) {
    tangents = array;
}

void eGeoSet::setBinormals(eGeoArray<ePoint3>* array) {
    binormals = array;
}

// Drops the arrays from n up: going from 4 to 2 releases numbers 2 and 3, while raising the count
// releases none. The bounds keep the loop inside texCoords even if either count is outside it.
void eGeoSet::setNumTexCoordArrays(int n) {
    for (int i = std::max(n, 0); i < std::min(numTexCoordArrays, int(MAX_TEXCOORD_ARRAYS)); ++i)
        texCoords[i] = nullptr;
    numTexCoordArrays = n;
}

int eGeoSet::getNumTriangles() const {
    int n = indices ? indices->count : numVertices;
    // Each strip loses two entries to its start: 10 indices in 2 strips make 6 triangles.
    if (strips)
        return n - 2 * strips->count;
    return n / 3;
}

int eGeoSet::getPrimitiveKind() const {
    int kind = strips ? TRIANGLE_STRIPS : TRIANGLE_LIST;
    return indices ? kind | 0x10 : kind;
}

// Counts 16 bytes per point, normal and colour, 8 per texture coordinate and 2 per index or strip
// length. The first texture coordinate array stands for all of them. With 100 points, 100 normals,
// one array of 100 coordinates and 300 indices the sum is 3200 + 800 + 600 = 4600.
int eGeoSet::getMemorySize() const {
    auto countOf = [](const auto& array) { return array ? int(array->count) : 0; };
    return 16 * (countOf(points[0]) + countOf(normals[0]) + countOf(colors)) +
           8 * countOf(texCoords[0]) * numTexCoordArrays + 2 * (countOf(indices) + countOf(strips));
}

// Gives the result both in box and as the return value. Without vertices it stays inverted,
// minimum 1 above maximum 0. The vertex count is capped by the array's length so that the loop
// stays inside it.
eBox3 eGeoSet::computeBox(eBox3& box) const {
    box = eBox3(ePoint3(1, 1, 1), ePoint3(0, 0, 0));
    const e3fXArray* current = points[currentCopy];
    int n = current ? std::min(numVertices, int(current->count)) : 0;
    if (n <= 0)
        return box;
    const ePoint4& first = current->data[0];
    box.minimum = box.maximum = ePoint3(first.x, first.y, first.z);
    for (int i = 1; i < n; ++i) {
        const ePoint4& p = current->data[i];
        box.minimum =
            ePoint3(std::min(box.minimum.x, p.x), std::min(box.minimum.y, p.y), std::min(box.minimum.z, p.z));
        box.maximum =
            ePoint3(std::max(box.maximum.x, p.x), std::max(box.maximum.y, p.y), std::max(box.maximum.z, p.z));
    }
    return box;
}

eGeoSetBuffersLink::~eGeoSetBuffersLink() = default;

void eGeoSetBuffersLink::freeBuffers(GeoSetBuffers*) {}

void eGeoSetBuffersLink::releaseSkinnedVertexBuffer(eGfxVertexBuffer*) {}

eGeoSetBuffersLink& geoSetBuffersLink() {
    return theInstalledBuffersLink ? *theInstalledBuffersLink : theNullBuffersLink;
}

// The link is not owned and must stay alive while installed; null brings back the one that does
// nothing.
void setGeoSetBuffersLink(eGeoSetBuffersLink* link) {
    theInstalledBuffersLink = link;
}
