// eNaviMesh: one navigation mesh of the navigation world, a hidden scene node holding walkable
// triangles over a vertex array that all meshes of a world share, the boundary records of its open
// edges, its links (portals, jump links) to other meshes, one routing table per navigation table and
// its box tree. The world (engine/navi) owns the list of meshes and reads and writes them; the group
// "#theNaviWorld" owns the nodes. Reading a mesh checks every count and index of its record against
// the bytes and the arrays it names, so the queries can index without checks. Main thread only.
#pragma once

#include "engine/scene/core/node.h"
#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/nodes/navi_point.h"
#include "lang/math/box.h"
#include "lang/math/point.h"

#include <cstdint>
#include <vector>

// Meta nodes of a world (the triangles of all its meshes) and triangles of one box tree.
constexpr int MAX_NAVI_TRIS = 2048;
constexpr int E_MAX_NAVI_ABB_TREE_TRIS = 2048;
constexpr int MAX_NAVI_TABLES = 8;
// Box trees taller than this are refused: the walk's stack is a fixed local array of this depth.
constexpr int MAX_NAVI_TREE_HEIGHT = 64;
// A table entry for a meta node that cannot be reached.
constexpr std::uint8_t NAVI_UNREACHABLE = 255;
constexpr std::uint16_t NAVI_NO_BOUNDARY = 0xFFFF;

// Navigation kinds with a meaning to the queries and the generation.
enum NaviKind : std::uint8_t {
    NAVI_SWAMP_FLOOR = 4,
    NAVI_GIRAFFE_WATER = 10,
    NAVI_NMESH_FAT = 21,
    NAVI_NMESH_SLIM = 22,
    NAVI_NMESH_B = 23,
    NAVI_NMESH_C = 24,
};

// The passage bit of a kind: 1, 2 or 4 for the three passage kinds, else 0.
constexpr int naviPassageBit(int kind) {
    return kind == NAVI_NMESH_SLIM ? 1 : kind == NAVI_NMESH_B ? 2 : kind == NAVI_NMESH_C ? 4 : 0;
}

// The same bytes in memory and in the file. Edge k joins ia[k] and ia[(k + 1) % 3]; at[k] is the
// neighbour across it, the triangle itself on a boundary edge.
struct NaviTri {
    std::int16_t ia[3];
    std::int16_t at[3];
    std::uint8_t kind;
    std::uint8_t region;
    std::uint16_t ib[3];
};
static_assert(sizeof(NaviTri) == 20);

struct NaviPortal {
    std::int32_t targetMesh;
    std::int32_t targetTri;
    std::int32_t targetEdge;
    ePoint3 targetPoint;
    std::int32_t sourceTri;
    std::int32_t sourceEdge;
    ePoint3 sourcePoint;
    ePoint3 edgeA, edgeB;
    std::uint8_t used;
    std::uint8_t pad[3];
};
static_assert(sizeof(NaviPortal) == 72);

struct NaviJumpLink {
    eString name;
    std::int32_t targetMesh;
    std::int32_t targetTri;
    ePoint3 targetPoint;
    std::int32_t sourceTri;
    ePoint3 sourcePoint;
    // 1 jump point, 2 spring, 3 teleporter.
    std::int32_t kind;
};

struct NaviBoundary {
    std::int32_t startVertex;
    std::int32_t endVertex;
    // (a, b, c) of the bisector's 2-D line, then three reserved floats.
    float startLine[6];
    float endLine[6];
    std::int32_t prev;
    std::int32_t next;
    std::int32_t tri;
    std::int32_t edge;
    std::int32_t _wi;
};
static_assert(sizeof(NaviBoundary) == 76);

// Rectangle in units of the tree's frame quantised to 16 bits; a child with LEAF set is a triangle.
struct NaviAbbNode {
    static constexpr std::uint16_t LEAF = 0x8000;
    std::uint16_t minX, minY, maxX, maxY;
    std::uint16_t child0, child1;
};
static_assert(sizeof(NaviAbbNode) == 12);

struct NaviAbbTree {
    eBox3 frame;
    // numTris - 1 nodes, node 0 the root; none for a mesh of one triangle.
    std::vector<NaviAbbNode> nodes;
    // Levels of inner nodes on the longest path from the root (0 without nodes).
    int height = 0;
};

class eNaviMesh : public eNode {
    E_CLASS(eNaviMesh)

    eNaviMesh();
    ~eNaviMesh() override;

    // The mesh record. Reading allocates tableCount() tables, so the world sets the count first.
    void serialize(Archive& archive) override;
    void restoreInitialState(eAnimate* animation) override;
    // A reserved operation; no caller relies on more.
    virtual int reserved() { return 0; }

    // Replaces the triangles by a copy of tris and the vertex array by a clone of vertices.
    void copyGeometry(const NaviTri* tris, int count, const eGeoArray<ePoint4>& vertices);
    void setSharedVertices(eGeoArray<ePoint4>* vertices) { _vertices = vertices; }

    const eGeoArray<ePoint4>* vertexArray() const noexcept { return _vertices.get(); }
    // Generation moves the shared boundary vertices inwards.
    eGeoArray<ePoint4>* mutableVertexArray() noexcept { return _vertices.get(); }
    const ePoint4& vertex(int i) const noexcept { return (*_vertices)[i]; }
    int numTris() const noexcept { return int(_tris.size()); }
    const NaviTri& tri(int i) const noexcept { return _tris[std::size_t(i)]; }
    NaviTri& tri(int i) noexcept { return _tris[std::size_t(i)]; }
    std::vector<NaviTri>& tris() noexcept { return _tris; }
    std::vector<NaviPortal>& portals() noexcept { return _portals; }
    const std::vector<NaviPortal>& portals() const noexcept { return _portals; }
    std::vector<NaviJumpLink>& jumpLinks() noexcept { return _jumpLinks; }
    const std::vector<NaviJumpLink>& jumpLinks() const noexcept { return _jumpLinks; }
    std::vector<NaviBoundary>& boundaries() noexcept { return _boundaries; }
    const std::vector<NaviBoundary>& boundaries() const noexcept { return _boundaries; }
    NaviAbbTree& tree() noexcept { return _tree; }
    const NaviAbbTree& tree() const noexcept { return _tree; }

    int meshIndex() const noexcept { return _meshIndex; }
    void setMeshIndex(int index) noexcept { _meshIndex = index; }
    int bitMask() const noexcept { return _bitMask; }
    void setBitMask(int mask) noexcept { _bitMask = mask; }
    // The script method: also prints the mesh name and the mask.
    void scriptSetBitMask(int mask);
    int firstNode() const noexcept { return _firstNode; }
    int tableRowSize() const noexcept { return _tableRowSize; }
    void setNodeNumbering(int firstNode, int tableRowSize) noexcept {
        _firstNode = firstNode;
        _tableRowSize = tableRowSize;
    }

    int tableCount() const noexcept { return _tableCount; }
    // Sizes the tables count x (numTris x tableRowSize), every entry unreachable.
    void allocateTables(int count);
    std::uint8_t tableEntry(int table, int tri, int node) const noexcept {
        return _tables[table][std::size_t(tri) * std::size_t(_tableRowSize) + std::size_t(node)];
    }
    void setTableEntry(int table, int tri, int node, std::uint8_t value) noexcept {
        _tables[table][std::size_t(tri) * std::size_t(_tableRowSize) + std::size_t(node)] = value;
    }
    // The table count a read mesh record holds; the world sets it before reading.
    void setTableCount(int count) noexcept { _tableCount = count; }

    bool hasPortalTo(int mesh) const;
    // The midpoint of the source edge of portal i.
    ePoint3 portalEdgeMidpoint(int i) const;
    bool isTriPassable(int tri, int passages) const noexcept {
        int bit = naviPassageBit(_tris[std::size_t(tri)].kind);
        return bit == 0 || (bit & passages) != 0;
    }

    // The navigation points named "NaviPoint..." standing on this mesh (not counted: the scene holds them).
    std::vector<eNaviPoint*>& naviPoints() noexcept { return _naviPoints; }

    static int meta(eObject* object, eMsg* msg);

private:
    void serializeTris(Archive& archive);
    void serializeLinks(Archive& archive);
    void serializeTables(Archive& archive);
    void serializeTree(Archive& archive);
    // Reading: the indices of the record against its arrays.
    void checkRecord(const Archive& archive) const;
    void checkTree(const Archive& archive);

    eRef<eGeoArray<ePoint4>> _vertices;
    std::vector<NaviTri> _tris;
    std::vector<NaviPortal> _portals;
    std::vector<NaviJumpLink> _jumpLinks;
    std::vector<NaviBoundary> _boundaries;
    int _meshIndex = 0;
    int _bitMask = 1;
    std::vector<std::uint8_t> _tables[MAX_NAVI_TABLES];
    int _tableCount = 1;
    int _tableRowSize = 0;
    int _firstNode = 0;
    NaviAbbTree _tree;
    std::vector<eNaviPoint*> _naviPoints;
};
