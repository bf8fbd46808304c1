/*
 * Reads, writes and checks the record of one navigation mesh and sizes its routing tables.
 * serialize() runs the same steps in both directions: the header comes first because its triangle
 * count and row size determine how large the later parts are, then triangles, links, tables and
 * box tree follow in file order. When reading, the header limits are tested before anything is
 * allocated from them, the tree is checked as soon as it is loaded, and checkRecord() runs last,
 * when every array it compares against exists. The number of tables is not part of the record, so
 * _tableCount must be right before reading starts.
 */
#include "engine/scene/nodes/navi_mesh.h"

#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstring>
#include <iostream>

E_TABLE_CLASS_RECORD(eNaviMesh, eNode, eCreate<eNaviMesh>, eNaviMesh::meta);

namespace {

// Archives below this version hold 16-byte triangles with 8-bit boundary indices.
constexpr int WIDE_TRIANGLES_VERSION = 165;
constexpr int OLD_TRI_SIZE = 16;
// 68 bytes copied straight from NaviPortal plus the one byte of used; the three padding bytes of
// the 72-byte struct stay out of the file.
constexpr int PORTAL_FILE_SIZE = 69;
// The fixed fields take 40 bytes (four integers and two points), which leaves 4 for the name at
// the least.
constexpr int JUMP_LINK_MIN_FILE_SIZE = 44;

bool isEdge(std::int32_t edge) {
    return edge >= 0 && edge < 3;
}

// The wide parameters take the 16-bit corners of a triangle and the 32-bit fields of a link alike,
// so no value is narrowed before the test.
bool inRange(long long value, long long count) {
    return value >= 0 && value < count;
}

} // namespace

eNaviMesh::eNaviMesh() {
    setFlags(VISIBLE, false);
}

eNaviMesh::~eNaviMesh() = default;

// Puts the mask back to its default of 1, which undoes whatever a script set through setBitMask.
void eNaviMesh::restoreInitialState(eAnimate* animation) {
    eNode::restoreInitialState(animation);
    _bitMask = 1;
}

// tris must not point into this mesh's own list, since assign() may overwrite or free it while
// copying. Links, tables and tree are left as they were, so they still describe the old triangles
// until they are rebuilt.
void eNaviMesh::copyGeometry(const NaviTri* tris, int count, const eGeoArray<ePoint4>& vertices) {
    _tris.assign(tris, tris + count);
    auto* copy = new eGeoArray<ePoint4>(vertices.count);
    if (vertices.count > 0)
        std::memcpy(static_cast<void*>(copy->data), vertices.data,
                    std::size_t(vertices.count) * sizeof(ePoint4));
    // Replaced only after the copy is filled, so the mesh's own current array may be passed as the
    // source. From here on the vertices are no longer shared with other meshes.
    _vertices = copy;
}

// The triangles and the row size must be set first, because their product is the size of a table,
// and count may be at most MAX_NAVI_TABLES. Earlier routes are lost, and tables from count upwards
// become empty. A later change of either size needs a new call, as entries are found at tri * row
// size + node.
void eNaviMesh::allocateTables(int count) {
    _tableCount = count;
    for (int t = 0; t < MAX_NAVI_TABLES; ++t)
        _tables[t].assign(t < count ? std::size_t(numTris()) * std::size_t(_tableRowSize) : 0,
                          NAVI_UNREACHABLE);
}

bool eNaviMesh::hasPortalTo(int mesh) const {
    for (const NaviPortal& portal : _portals)
        if (portal.targetMesh == mesh)
            return true;
    return false;
}

// Edge 2 joins corners 2 and 0, hence the modulo. The index i is not checked; the portal's source
// triangle and edge were checked when the mesh was read.
ePoint3 eNaviMesh::portalEdgeMidpoint(int i) const {
    const NaviPortal& portal = _portals[std::size_t(i)];
    const NaviTri& t = tri(portal.sourceTri);
    const ePoint4& a = vertex(t.ia[portal.sourceEdge]);
    const ePoint4& b = vertex(t.ia[(portal.sourceEdge + 1) % 3]);
    return ePoint3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

void eNaviMesh::scriptSetBitMask(int mask) {
    _bitMask = mask;
    std::cout << colorGreen << getName().c_str() << ".setBitMask(): " << mask << colorDefault << "\n";
}

// Adds setBitMask to the methods listed for an "enum" message. The message still goes on to
// eNode::meta afterwards, so that the base class can answer it too.
int eNaviMesh::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        enumNativeMethod<eNaviMesh>(static_cast<eEnumMsg*>(msg), "setBitMask", &eNaviMesh::scriptSetBitMask,
                                    ST_VOID, {ST_INT});
    }
    return eNode::meta(object, msg);
}

void eNaviMesh::serialize(Archive& archive) {
    archive.serializeRef(_vertices);
    if (archive.isReading() && !_vertices)
        eErrorf("%s: navigation mesh without a vertex array.", archive.name());
    // Holds the current count when writing; when reading, the value is replaced by the one from
    // the file.
    std::int32_t triCount = numTris();
    archive.serialize(triCount);
    archive.serialize(_tableRowSize);
    archive.serialize(_firstNode);
    archive.serialize(_meshIndex);
    eString name = getName();
    archive.serializeString(name);
    if (archive.isReading()) {
        setName(name);
        if (triCount < 1 || triCount > E_MAX_NAVI_ABB_TREE_TRIS)
            eErrorf("%s: navigation mesh '%s' has %i triangles (numTris); 1 to %i allowed.", archive.name(),
                    name.c_str(), triCount, E_MAX_NAVI_ABB_TREE_TRIS);
        if (_tableRowSize < triCount || _tableRowSize > MAX_NAVI_TRIS)
            eErrorf("%s: navigation mesh '%s' has %i meta nodes (tableRowSize) for %i triangles; at most %i.",
                    archive.name(), name.c_str(), _tableRowSize, triCount, MAX_NAVI_TRIS);
        // The test before this one guarantees that the row holds at least triCount nodes, so the
        // difference cannot be negative. With 500 nodes and 120 triangles the mesh may start at
        // node 380 at the latest and then fills 380 to 499.
        if (_firstNode < 0 || _firstNode > _tableRowSize - triCount)
            eErrorf("%s: navigation mesh '%s' starts at meta node %i (firstNode); %i triangles of %i nodes.",
                    archive.name(), name.c_str(), _firstNode, triCount, _tableRowSize);
        // The 16 bytes of the old layout are a lower bound for both layouts, so one test serves
        // all versions: 2048 triangles need at least 32768 bytes. It comes before the allocation
        // and does not replace the check of the exact length.
        if (archive.bytesLeft() < (long long)triCount * OLD_TRI_SIZE)
            eErrorf("%s: navigation mesh '%s' ends inside its %i triangles.", archive.name(), name.c_str(),
                    triCount);
        _tris.assign(std::size_t(triCount), NaviTri{});
    }
    serializeTris(archive);
    serializeLinks(archive);
    serializeTables(archive);
    serializeTree(archive);
    if (archive.isReading())
        checkRecord(archive);
}

// Writing uses the 20-byte layout whatever the archive's version, as a single block. Only reading
// an older archive takes the loop below.
void eNaviMesh::serializeTris(Archive& archive) {
    if (!archive.isReading() || archive.version() >= WIDE_TRIANGLES_VERSION) {
        archive.serializeBytes(_tris.data(), numTris() * int(sizeof(NaviTri)));
        return;
    }
    for (NaviTri& t : _tris) {
        std::uint8_t old[OLD_TRI_SIZE];
        archive.serializeBytes(old, OLD_TRI_SIZE);
        // Old bytes 0 to 5 are the corners, 6 to 11 the neighbours, 12 the kind and 13 to 15 the
        // boundary indices, which are widened one by one. There was no region, so it becomes 0.
        std::memcpy(t.ia, old, 6);
        std::memcpy(t.at, old + 6, 6);
        t.kind = old[12];
        t.region = 0;
        for (int k = 0; k < 3; ++k)
            t.ib[k] = old[13 + k];
    }
}

void eNaviMesh::serializeLinks(Archive& archive) {
    std::int32_t count = std::int32_t(_portals.size());
    archive.serializeCount(count, PORTAL_FILE_SIZE);
    if (archive.isReading())
        _portals.assign(std::size_t(count), NaviPortal{});
    for (NaviPortal& portal : _portals) {
        // Covers everything from targetMesh to edgeB: three integers, a point, two integers and
        // three more points make 12 + 12 + 8 + 36 = 68 bytes. Reordering the fields of NaviPortal
        // would change the file format.
        archive.serializeBytes(&portal, 68);
        archive.serialize(portal.used);
    }

    count = std::int32_t(_jumpLinks.size());
    archive.serializeCount(count, JUMP_LINK_MIN_FILE_SIZE);
    if (archive.isReading())
        _jumpLinks.assign(std::size_t(count), NaviJumpLink{});
    for (NaviJumpLink& link : _jumpLinks) {
        archive.serializeString(link.name);
        archive.serialize(link.targetMesh);
        archive.serialize(link.targetTri);
        archive.serializePoint3(link.targetPoint);
        archive.serialize(link.sourceTri);
        archive.serializePoint3(link.sourcePoint);
        archive.serialize(link.kind);
    }

    count = std::int32_t(_boundaries.size());
    archive.serializeCount(count, int(sizeof(NaviBoundary)));
    if (archive.isReading())
        _boundaries.assign(std::size_t(count), NaviBoundary{});
    if (count > 0)
        archive.serializeBytes(_boundaries.data(), count * int(sizeof(NaviBoundary)));
}

void eNaviMesh::serializeTables(Archive& archive) {
    // One byte per entry: 100 triangles and a row of 300 nodes give 30000 bytes per table. The
    // header limits keep a table that is read at or below 2048 * 2048 bytes, so the cast to int
    // further down loses nothing.
    const long long size = (long long)numTris() * _tableRowSize;
    if (archive.isReading()) {
        if (archive.bytesLeft() < size * _tableCount)
            eErrorf("%s: navigation mesh '%s' ends inside its %i tables of %lli bytes.", archive.name(),
                    getName().c_str(), _tableCount, size);
        allocateTables(_tableCount);
    }
    for (int t = 0; t < _tableCount; ++t)
        archive.serializeBytes(_tables[t].data(), int(size));
}

void eNaviMesh::serializeTree(Archive& archive) {
    archive.serializeBytes(&_tree.frame, 24);
    // A binary tree with n leaves has n - 1 inner nodes, so the file needs no count of its own: 5
    // triangles mean 4 nodes, a single triangle none. The height is not stored either; checkTree()
    // works it out.
    const int nodeCount = numTris() - 1;
    if (archive.isReading())
        _tree.nodes.assign(std::size_t(nodeCount), NaviAbbNode{});
    if (nodeCount > 0)
        archive.serializeBytes(_tree.nodes.data(), nodeCount * int(sizeof(NaviAbbNode)));
    if (archive.isReading())
        checkTree(archive);
}

void eNaviMesh::checkRecord(const Archive& archive) const {
    const char* file = archive.name();
    const char* mesh = getName().c_str();
    const int vertexCount = _vertices->count;
    const int triCount = numTris();
    const int boundaryCount = int(_boundaries.size());
    // Old records had 8-bit boundary indices, where 255 stood for none.
    const bool oldLayout = archive.version() < WIDE_TRIANGLES_VERSION;
    for (int i = 0; i < triCount; ++i) {
        const NaviTri& t = _tris[std::size_t(i)];
        for (int k = 0; k < 3; ++k) {
            if (!inRange(t.ia[k], vertexCount))
                eErrorf("%s: navigation mesh '%s': triangle %i corner %i names vertex %i of %i.", file, mesh,
                        i, k, t.ia[k], vertexCount);
            // There is no value for a missing neighbour here: a boundary edge names its own
            // triangle, which passes the range test.
            if (!inRange(t.at[k], triCount))
                eErrorf("%s: navigation mesh '%s': triangle %i neighbour %i names triangle %i of %i.", file,
                        mesh, i, k, t.at[k], triCount);
            if (t.ib[k] != NAVI_NO_BOUNDARY && t.ib[k] >= boundaryCount && !(oldLayout && t.ib[k] == 0xFF))
                eErrorf("%s: navigation mesh '%s': triangle %i boundary %i names record %i of %i.", file,
                        mesh, i, k, t.ib[k], boundaryCount);
        }
    }
    for (std::size_t i = 0; i < _portals.size(); ++i) {
        const NaviPortal& p = _portals[i];
        // The target mesh and triangle are only tested for being negative, because this mesh does
        // not know how many meshes there are or how large they are.
        if (!inRange(p.sourceTri, triCount) || !isEdge(p.sourceEdge) || !isEdge(p.targetEdge) ||
            p.targetMesh < 0 || p.targetTri < 0)
            eErrorf("%s: navigation mesh '%s': portal %i has source triangle %i edge %i, target mesh %i "
                    "triangle %i edge %i.",
                    file, mesh, int(i), p.sourceTri, p.sourceEdge, p.targetMesh, p.targetTri, p.targetEdge);
    }
    for (std::size_t i = 0; i < _jumpLinks.size(); ++i) {
        const NaviJumpLink& j = _jumpLinks[i];
        if (!inRange(j.sourceTri, triCount) || j.targetMesh < 0 || j.targetTri < 0)
            eErrorf(
                "%s: navigation mesh '%s': jump link %i has source triangle %i, target mesh %i triangle %i.",
                file, mesh, int(i), j.sourceTri, j.targetMesh, j.targetTri);
    }
    for (int i = 0; i < boundaryCount; ++i) {
        const NaviBoundary& b = _boundaries[std::size_t(i)];
        // prev and next must name existing records, while _wi may also be -1.
        if (!inRange(b.startVertex, vertexCount) || !inRange(b.endVertex, vertexCount) ||
            !inRange(b.prev, boundaryCount) || !inRange(b.next, boundaryCount) || !inRange(b.tri, triCount) ||
            !isEdge(b.edge) || (b._wi != -1 && !inRange(b._wi, vertexCount)))
            eErrorf(
                "%s: navigation mesh '%s': boundary %i names vertices %i and %i, records %i and %i, triangle "
                "%i edge %i, wall vertex %i (%i vertices, %i records, %i triangles).",
                file, mesh, i, b.startVertex, b.endVertex, b.prev, b.next, b.tri, b.edge, b._wi, vertexCount,
                boundaryCount, triCount);
    }
    // Exits 0-2 are edges, then one value per portal and per jump link.
    const int exits = 3 + int(_portals.size()) + int(_jumpLinks.size());
    for (int t = 0; t < _tableCount; ++t)
        for (std::size_t e = 0; e < _tables[t].size(); ++e) {
            int value = _tables[t][e];
            // With two portals and one jump link there are 6 exits, so 0 to 5 and NAVI_UNREACHABLE
            // pass. The message turns the flat index back into a position: entry 730 with a row of
            // 300 is row 2, column 130.
            if (value != NAVI_UNREACHABLE && value >= exits)
                eErrorf("%s: navigation mesh '%s': table %i row %i column %i holds exit %i of %i.", file,
                        mesh, t, int(e / std::size_t(_tableRowSize)), int(e % std::size_t(_tableRowSize)),
                        value, exits);
        }
}

// The nodes must form one tree: every inner node but the root and every triangle reached exactly
// once, children numbered after their parents (so no cycle), and no deeper than the walk's stack.
void eNaviMesh::checkTree(const Archive& archive) {
    const int nodeCount = int(_tree.nodes.size());
    _tree.height = 0;
    if (nodeCount == 0)
        return;
    std::vector<std::uint8_t> seenNode(std::size_t(nodeCount), 0), seenTri(_tris.size(), 0);
    struct Entry {
        int node, depth;
    };
    // Walking depth first, each level leaves at most one sibling waiting. Handling a node at the
    // greatest allowed depth therefore leaves at most MAX_NAVI_TREE_HEIGHT + 1 entries, and the
    // too deep ones are refused when popped.
    Entry stack[MAX_NAVI_TREE_HEIGHT + 1];
    int top = 0;
    stack[top++] = {0, 1};
    seenNode[0] = 1;
    int nodesReached = 1, trisReached = 0;
    while (top > 0) {
        Entry entry = stack[--top];
        if (entry.depth > MAX_NAVI_TREE_HEIGHT)
            eErrorf("%s: navigation mesh '%s': box tree deeper than %i levels.", archive.name(),
                    getName().c_str(), MAX_NAVI_TREE_HEIGHT);
        if (entry.depth > _tree.height)
            _tree.height = entry.depth;
        const NaviAbbNode& node = _tree.nodes[std::size_t(entry.node)];
        for (std::uint16_t child : {node.child0, node.child1}) {
            if (child & NaviAbbNode::LEAF) {
                // Clearing the top bit gives the triangle: 0x8005 is triangle 5.
                int tri = child & ~NaviAbbNode::LEAF;
                if (tri >= numTris() || seenTri[std::size_t(tri)])
                    eErrorf(
                        "%s: navigation mesh '%s': box tree node %i names leaf triangle %i of %i twice or "
                        "out of range.",
                        archive.name(), getName().c_str(), entry.node, tri, numTris());
                seenTri[std::size_t(tri)] = 1;
                ++trisReached;
            } else {
                // The range tests must stay ahead of the seenNode lookup, which they keep inside
                // the array.
                if (child <= entry.node || child >= nodeCount || seenNode[child])
                    eErrorf("%s: navigation mesh '%s': box tree node %i names child node %i of %i.",
                            archive.name(), getName().c_str(), entry.node, child, nodeCount);
                seenNode[child] = 1;
                ++nodesReached;
                stack[top++] = {child, entry.depth + 1};
            }
        }
    }
    // Repeats were refused on the way, so equal totals mean that nothing was left out.
    if (nodesReached != nodeCount || trisReached != numTris())
        eErrorf("%s: navigation mesh '%s': box tree reaches %i of %i nodes and %i of %i triangles.",
                archive.name(), getName().c_str(), nodesReached, nodeCount, trisReached, numTris());
}
