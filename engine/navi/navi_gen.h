// Generation of a navigation world from a level's source meshes: the combined walkable geometry is
// welded, its walls marked, its slope corners split, its walkable triangles split into connected
// meshes whose boundaries are shrunk, then linked by portals and jump links and given their box
// trees and routing tables. The steps are free functions over the combined mesh or the world's
// meshes, so each can be run alone; eNaviWorld::generate runs them in order. Damaged source
// geometry (a vertex where four boundary edges meet, a degenerate wall, too many boundaries or
// meta nodes) is a fatal report with its fixed text. Main thread only.
#pragma once

#include "engine/scene/nodes/navi_mesh.h"
#include "lang/math/plane.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eNaviWorld;

// At most this many triangles and vertices over all source meshes.
constexpr int MAX_SOURCE_TRIS = 4096;
constexpr int MAX_SOURCE_VERTS = 4096;
// Triangles around one boundary vertex that the slope fix can handle.
constexpr int MAX_BV_TRIS = 16;

// The source geometry of a level in world space, as collected from its "naviMesh" meshes.
struct NaviGenSource {
    std::vector<ePoint3> positions;
    // Three per triangle, counter-clockwise seen from above.
    std::vector<std::uint16_t> indices;
    // Per triangle: the navigation kind and the number of its source mesh.
    std::vector<std::uint8_t> kinds;
    std::vector<std::uint8_t> sources;
    std::vector<eString> names;
    // Jump points and springs; their meshes and triangles are found when placed.
    std::vector<NaviJumpLink> links;
};

// The combined mesh while generation runs. The top bit of a triangle's first boundary entry marks
// a wall; once the elements are split its low 15 bits hold the triangle's index in its new mesh.
struct NaviCombined {
    static constexpr std::uint16_t WALL = 0x8000;
    static constexpr std::uint16_t INDEX_MASK = 0x7FFF;

    std::vector<ePoint4> vertices;
    std::vector<NaviTri> tris;
    std::vector<std::uint8_t> sources;
    // Per triangle, once the elements are split: the index of its mesh in the world, -1 for walls.
    std::vector<int> meshOf;

    bool isWall(int t) const noexcept { return (tris[std::size_t(t)].ib[0] & WALL) != 0; }
    int newIndex(int t) const noexcept { return tris[std::size_t(t)].ib[0] & INDEX_MASK; }
    ePoint3 position(int v) const noexcept {
        const ePoint4& p = vertices[std::size_t(v)];
        return ePoint3(p.x, p.y, p.z);
    }
    ePlane plane(int t) const;
};

// The combined mesh of a source: welded, with neighbours, kinds and source numbers.
NaviCombined combineNaviSource(NaviGenSource& source);

// Walls are triangles whose plane normal has z below 0.5.
void markWalls(NaviCombined& combined);
// Splits boundary vertices whose fan bends over a crease with dummy triangles 0.01 wide, so that
// each side shrinks in its own plane. Answers the number of triangles added.
int insertDummyTrisForSlopes(NaviCombined& combined);

// How far a boundary of a triangle of this kind is moved inwards.
float naviShrinkDistance(int kind, bool forceDefaultShrinking);
// Moves the mesh's boundary vertices inwards and sets the bisector lines of its boundary records.
void genMeshBoundaries(eNaviMesh& mesh, bool forceDefaultShrinking);

// Whether segments a-b and c-d overlap along each other's directions.
bool naviFacing(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& d);
// Whether a character can cover horizontal distance h and height change dz (target minus start).
bool naviJumpable(float h, float dz);

// The first-exit table of a weighted graph: entry (c, n) is the slot through which node c is left
// on a cheapest way to node n (255 when n cannot be reached, and for c itself). Distances are
// 16-bit; ties go to the lowest node number.
class eAdjacencyGraph {
public:
    virtual ~eAdjacencyGraph() = default;
    virtual int getNumNodes() const = 0;
    virtual int getNumEdges(int node) const = 0;
    virtual int getNeighbour(int node, int slot) const = 0;
    virtual int getNodeCost(int node) const = 0;
    virtual int getEdgeCost(int node, int slot) const = 0;

    // n x n bytes, row = source node.
    std::vector<std::uint8_t> firstExitTable(bool verbose) const;
};

// One triangle of the world as a node: three edge neighbours (the node itself across a closed
// edge) and room for links, which the builder leaves empty.
struct NaviMetaNode {
    static constexpr int MAX_PORTALS = 4;
    std::int16_t nb[3];
    std::int16_t links[MAX_PORTALS];
    std::uint8_t linkIds[MAX_PORTALS];
    std::uint8_t numLinks;
    std::uint8_t cost;
};

class eNaviMetaGraph : public eAdjacencyGraph {
public:
    std::vector<NaviMetaNode> nodes;

    int getNumNodes() const override { return int(nodes.size()); }
    int getNumEdges(int node) const override { return 3 + nodes[std::size_t(node)].numLinks; }
    int getNeighbour(int node, int slot) const override {
        const NaviMetaNode& n = nodes[std::size_t(node)];
        return slot < 3 ? n.nb[slot] : n.links[slot - 3];
    }
    int getNodeCost(int node) const override { return nodes[std::size_t(node)].cost; }
    int getEdgeCost(int, int slot) const override { return slot < 3 ? 0 : 3; }
};

// Whether the edge from triangle a across edge m to its neighbour is passable with the open
// passages of table: a closed passage may be left, not entered; steep ground only downhill.
bool naviEdgePassable(const eNaviMesh& mesh, int a, int m, int table);
