// eGeoSet: the vertex and index data of a mesh: streams as geometry arrays, an optional
// triangle-strip description (strip lengths over the indices, or over the vertices in order),
// skinning data, an optional packed copy of the vertices, and the draw layer's buffers made from
// it. Meshes and models share sets by reference; a set shares its arrays with other sets, and
// every edit first replaces an array somebody else also holds by its own copy (copy-on-write).
// Edits check no ranges beyond what keeps memory safe: callers give consistent arrays.
#pragma once

#include "engine/scene/geometry/geo_array.h"
#include "lang/math/box.h"
#include "lang/ref.h"

#include <cstdint>
#include <iosfwd>

// The draw layer's vertex and index buffers of a set.
struct GeoSetBuffers;
class eGfxVertexBuffer;
class eMaterial;
class eTriAction;
struct eSRP;

class eGeoSet : public eRefCounter {
    E_CLASS(eGeoSet)

    static constexpr std::uint32_t POSITIONS = 0x1;
    static constexpr std::uint32_t NORMALS = 0x2;
    static constexpr std::uint32_t TEXCOORDS = 0x4;
    static constexpr std::uint32_t COLORS = 0x8;
    static constexpr std::uint32_t WANTS_AABB_TREE = 0x10;
    static constexpr std::uint32_t PRIVATE_POINTS = 0x100;
    static constexpr std::uint32_t LIGHTING = 0x200;
    static constexpr std::uint32_t INSTANCED = 0x1000;
    static constexpr std::uint32_t AMBIENT_BAKED = 0x2000;
    static constexpr std::uint32_t SHADOW_VOLUME = 0x4000;
    static constexpr int MAX_TEXCOORD_ARRAYS = 4;

    // Primitive kinds.
    static constexpr int TRIANGLE_LIST = 1;
    static constexpr int TRIANGLE_STRIPS = 2;
    static constexpr int INDEXED_TRIANGLE_LIST = 0x11;
    static constexpr int INDEXED_TRIANGLE_STRIPS = 0x12;

    // Live sets, for memory reports.
    static std::int32_t liveCount() noexcept;

    eGeoSet();
    // Shares every array except the positions and normals of a set that needs private ones
    // (PRIVATE_POINTS), which are cloned; copies the packed blocks; no buffers.
    eGeoSet(const eGeoSet& source, eCloner& cloner);
    eGeoSet(const eGeoSet&) = delete;
    eGeoSet& operator=(const eGeoSet&) = delete;
    ~eGeoSet() override;

    eObject* clone(eCloner& cloner) override { return new eGeoSet(*this, cloner); }
    // A damaged set (bad counts, a foreign array class, a packed block beyond the data) is a
    // fatal error naming the archive.
    void serialize(Archive& archive) override;
    // The box of the first numVertices current positions (fewer when the array is shorter);
    // empty without positions or vertices.
    virtual eBox3 computeBox(eBox3& box) const;

    // Frees the draw layer's buffers and forgets them.
    void releaseBuffers();
    void destroy() { releaseBuffers(); }

    // Setters: a counted reference each, nothing resized.
    void setPoints(e3fXArray* array);
    void setNormals(e3fXArray* array);
    void setColors(eGeoArray<ePoint4>* array);
    void setTangents(eGeoArray<ePoint3>* array);
    void setBinormals(eGeoArray<ePoint3>* array);
    void setNumTexCoordArrays(int n);

    // With strips: (the index count, or the vertex count without indices) minus twice the
    // strip count; without strips that count divided by 3.
    int getNumTriangles() const;
    int getPrimitiveKind() const;
    int getMemorySize() const;

    // Copy-on-write edits.
    void setNumVertices(int n);
    void addArrays(std::uint32_t bits);
    void setNumTriangles(int n);
    int addInterpolatedVertex(int a, int b, float t);
    void destripify();
    void flipWinding();
    void expandIndices();
    void transform(const eSRP& srp);
    void append(eGeoSet* other);
    // The per-triangle operation of action for every triangle, strips walked as destripify does.
    void forEachTriangle(eTriAction& action);
    // Makes the tangents orthogonal to the normals and the binormals their cross product, keeping
    // the side an existing binormal had.
    void repairTangentFrame();

    // The set's bounds tree: rebuilt when one exists or is wanted.
    void rebuildAABBTree();
    // Stores the tree (null: none) and sets WANTS_AABB_TREE exactly when there is one.
    void setAABBTree(eRefCounter* tree);
    // Builds the tree from the current positions (fewer than two triangles: no tree). The one call
    // point of the tree builder; until it is linked in, the set is left without a tree.
    void buildAABBTree();

    // Packed vertex formats.
    int computePositionBits() const;
    void countInfluences();
    // Vertices ordered by their skinning keys (links, then bones 2, 1, 0); index lists follow.
    void reorderBySkinning();
    void pack(eMaterial* material);

    // The one-line summary of the mesh dump.
    void writeSummary(std::ostream& stream, int indent) const;

    std::uint32_t flags = 0;
    std::int32_t numVertices = 0;
    std::int32_t numTexCoordArrays = 1;
    eRef<eGeoArray<ushort>> strips;
    eRef<eGeoArray<ushort>> indices;
    eRef<eGeoArray<ePoint3>> tangents;
    eRef<eGeoArray<ePoint3>> binormals;
    eRef<e3fXArray> points[2];
    eRef<e3fXArray> normals[2];
    eRef<eGeoArray<ePoint2>> texCoords[MAX_TEXCOORD_ARRAYS];
    eRef<eGeoArray<ePoint4>> colors;
    std::int32_t texCoordGen[MAX_TEXCOORD_ARRAYS] = {};
    eGfxVertexBuffer* skinnedVertexBuffer = nullptr;
    GeoSetBuffers* staticBuffer = nullptr;
    std::uint8_t currentCopy = 0;
    std::uint8_t vertexFormat = 0;
    std::uint8_t packedStride = 0;
    std::int8_t positionBits = 0;
    std::uint8_t* packedVertices = nullptr;
    std::uint8_t* packedSkinVertices = nullptr;
    eRef<eGeoArray<ePhyVertex>> physique;
    eRef<e3fXArray> skinPoints;
    eRef<e3fXArray> skinNormals;
    std::uint16_t influenceCounts[3] = {};
    // The eGeoArray of tree nodes, or null.
    eRef<eRefCounter> aabbTree;

    // Byte blocks with 32 spare bytes (null for 0 bytes).
    static std::uint8_t* newPackedBlock(std::size_t bytes);
    void freePackedBlocks();
};

// What a set asks of the draw layer, which owns the code of its buffers and installs its link when
// it makes the first ones (setGeoSetBuffersLink); until then a set has no buffers to give back.
class eGeoSetBuffersLink {
public:
    virtual ~eGeoSetBuffersLink();

    // Frees a set's buffers; nothing here.
    virtual void freeBuffers(GeoSetBuffers* buffers);
    // Releases a set's skinned vertex buffer; nothing here.
    virtual void releaseSkinnedVertexBuffer(eGfxVertexBuffer* buffer);
};

// The installed link, or the one that does nothing.
eGeoSetBuffersLink& geoSetBuffersLink();
// Not owned; null goes back to the link that does nothing.
void setGeoSetBuffersLink(eGeoSetBuffersLink* link);
