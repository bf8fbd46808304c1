/*
 * Checks the bytes of the world record by writing small worlds built in memory, reading them back
 * through an in-memory archive and comparing what arrives. Good input covers the exact size, a
 * shared vertex array, repeated writing, a golden file and an older triangle layout. Bad input is
 * made by changing a byte, a mesh field or the length, and must end in a fatal report. The fixture
 * registers the classes before each test body, because the record names its objects by class id.
 */
#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fatal_capture.h"
#include "testing/golden_file.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The class table outlives a single test while the fixture is built anew for each one, so later
// calls must not register again.
void registerNaviTestClasses() {
    if (!ClassTable::isRegistered()) {
        bindScriptRuntimeClasses();
        bindNaviClasses();
        registerSceneClasses();
    }
}

// Accepts the whole span of archive versions the world class names, 139 to 177, which lets the
// hand-written version 164 record through.
void readWorld(eNaviWorld& world, const Bytes& bytes) {
    Archive archive;
    archive.openRead(bytes.data(), int(bytes.size()));
    archive.beginRead(eNaviWorld::OLDEST_ARCHIVE_VERSION, eNaviWorld::ARCHIVE_VERSION, false);
    world.serialize(archive);
    archive.endRead();
}

// The third corner is raised by 10, so that the mesh's box has some height.
std::vector<ePoint3> oneTriangle() {
    return {ePoint3(0, 0, 0), ePoint3(100, 0, 0), ePoint3(0, 100, 10)};
}

// Two grids side by side over one vertex array, a portal and a jump link between them, two tables.
std::vector<eRef<eNaviMesh>> twoLinkedMeshes() {
    // Each grid has 4 triangles and 6 vertices. areaA covers x from 0 to 200; areaB starts at x
    // 400 and lies 20 higher, which leaves a gap for the links to cross.
    eRef<eNaviMesh> a = makeTestNaviGrid("areaA", 2, 1, 100, ePoint3(0, 0, 0), 2);
    eRef<eNaviMesh> b = makeTestNaviGrid("areaB", 1, 2, 100, ePoint3(400, 0, 20), 2);
    b->tri(1).kind = NAVI_NMESH_SLIM;
    // One vertex array for both, b's indices moved behind a's.
    const eGeoArray<ePoint4>& va = *a->vertexArray();
    const eGeoArray<ePoint4>& vb = *b->vertexArray();
    eRef<eGeoArray<ePoint4>> shared(new eGeoArray<ePoint4>(va.count));
    std::memcpy(static_cast<void*>(shared->data), va.data, sizeof(ePoint4) * std::size_t(va.count));
    shared->append(vb);
    // With 6 vertices in areaA, index 0 of areaB becomes 6. va refers to areaA's own array, so its
    // count must be used before setSharedVertices replaces that array.
    for (NaviTri& t : b->tris())
        for (std::int16_t& i : t.ia)
            i = std::int16_t(i + va.count);
    for (NaviBoundary& r : b->boundaries()) {
        r.startVertex += va.count;
        r.endVertex += va.count;
    }
    a->setSharedVertices(shared.get());
    b->setSharedVertices(shared.get());
    NaviPortal portal{};
    portal.targetMesh = 1;
    portal.targetTri = 0;
    portal.targetEdge = 2;
    portal.targetPoint = ePoint3(400, 50, 20);
    portal.sourceTri = 2;
    portal.sourceEdge = 0;
    portal.sourcePoint = ePoint3(200, 50, 0);
    portal.used = 1;
    a->portals().push_back(portal);
    // Runs the opposite way to the portal, from areaB to mesh 0: the point (150, 50, 0) lies on
    // areaA and (450, 150, 20) on areaB.
    NaviJumpLink link{eString("JumpPoint"), 0, 3, ePoint3(150, 50, 0), 1, ePoint3(450, 150, 20), 2};
    b->jumpLinks().push_back(link);
    std::vector<eRef<eNaviMesh>> meshes{a, b};
    fillTestNaviTables(meshes, 2);
    // Set after the tables are filled, so that both entries last. Exit 3 is the first number after
    // the three edges: for areaA it is the portal, leaving from triangle 2, and for areaB, which
    // has no portals, it is the jump link.
    a->setTableEntry(1, 2, b->firstNode(), 3);
    b->setTableEntry(0, 1, 0, 3);
    return meshes;
}

// setMeshes gives the meshes their indices before the bytes are made. tables must agree with the
// number of tables the meshes already hold.
Bytes worldBytes(const std::vector<eRef<eNaviMesh>>& meshes, int tables) {
    eNaviWorld world;
    world.setMeshes(meshes, tables);
    return world.saveToMemory();
}

struct NaviFileTest : FatalReportTest {
    NaviFileTest() { registerNaviTestClasses(); }
};

TEST_F(NaviFileTest, OneTriangleWorldHasNoTreeNodes) {
    eRef<eNaviMesh> mesh = makeTestNaviMesh("one", oneTriangle(), {{{0, 1, 2}}});
    Bytes bytes = worldBytes({mesh}, 1);
    // Header 12; world 9; mesh tag and class 8; vertex array tag, class, count and 3 x 16; five
    // numbers but the name; name tag, length and 3 characters; one triangle; no portals, no jump
    // links, three boundaries; one table entry; the tree's frame and nothing else.
    const std::size_t expected = 12 + 9 + 8 + (12 + 48) + 16 + (8 + 3) + 20 + 8 + (4 + 3 * 76) + 1 + 24;
    // The sum is 401 bytes, 228 of them for the three boundaries.
    EXPECT_EQ(bytes.size(), expected);
    eNaviWorld world;
    readWorld(world, bytes);
    ASSERT_EQ(world.getNumMeshes(), 1);
    const eNaviMesh& read = *world.mesh(0);
    EXPECT_EQ(read.getName(), "one");
    EXPECT_TRUE(read.tree().nodes.empty());
    // The one entry leads from the triangle to itself and holds no exit, which is why the queries
    // compare nodes before they read a table.
    EXPECT_EQ(read.tableEntry(0, 0, 0), NAVI_UNREACHABLE);
    EXPECT_EQ(std::memcmp(&read.tree().frame, &mesh->tree().frame, sizeof(eBox3)), 0);
}

TEST_F(NaviFileTest, MeshesShareOneVertexArrayByBackReference) {
    std::vector<eRef<eNaviMesh>> meshes = twoLinkedMeshes();
    Bytes bytes = worldBytes(meshes, 2);
    eNaviWorld world;
    readWorld(world, bytes);
    ASSERT_EQ(world.getNumMeshes(), 2);
    // Compares pointers, since two separate copies with equal contents would pass a comparison of
    // values.
    EXPECT_EQ(world.mesh(0)->vertexArray(), world.mesh(1)->vertexArray());
    EXPECT_EQ(world.mesh(0)->vertexArray()->count, 12);
    EXPECT_EQ(world.numNaviTables(), 2);
    EXPECT_EQ(world.getNumPortals(0), 1);
    EXPECT_EQ(world.getPortalTargetMesh(0, 0), 1);
    EXPECT_EQ(world.mesh(1)->jumpLinks()[0].name, "JumpPoint");
    // Nodes run on through the meshes: the first has 0 to 3, so the second starts at 4, and a
    // table row has a column for each of the 8.
    EXPECT_EQ(world.mesh(1)->firstNode(), 4);
    EXPECT_EQ(world.mesh(1)->tableRowSize(), 8);
    EXPECT_EQ(world.mesh(0)->tableEntry(1, 2, 4), 3);
    // The second mesh's array is a back-reference tag: the array's class id is written once.
    const std::uint8_t arrayClass[4] = {0xE3, 0xEE, 0xEE, 0xEE};
    int arrays = 0;
    // Every offset is tried, because names are stored without padding and later records need not
    // be aligned. Adding 4 to i, rather than taking 4 from the size, keeps the unsigned comparison
    // right for short input.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        arrays += std::memcmp(&bytes[i], arrayClass, 4) == 0;
    EXPECT_EQ(arrays, 1);
}

TEST_F(NaviFileTest, WriteReadWriteIsByteIdentical) {
    Bytes first = worldBytes(twoLinkedMeshes(), 2);
    eNaviWorld world;
    readWorld(world, first);
    // Shows that reading keeps all that the writer puts out, in the same order. A field that the
    // writer leaves out would not be noticed here.
    EXPECT_EQ(world.saveToMemory(), first);
}

// Pins the format as a whole; also the fuzz target's seed.
TEST_F(NaviFileTest, TwoMeshWorldMatchesItsGoldenBytes) {
    // Any change to twoLinkedMeshes changes these bytes as well as a change of format does.
    Bytes bytes = worldBytes(twoLinkedMeshes(), 2);
    EXPECT_TRUE(matchesGolden("golden/two_meshes.NaviWorld", std::string(bytes.begin(), bytes.end())));
}

// The old layout by hand: 16-byte triangles with 8-bit boundary indices.
TEST_F(NaviFileTest, Version164TrianglesAreWidened) {
    eRef<eNaviMesh> mesh = makeTestNaviGrid("old", 1, 1, 100, ePoint3(0, 0, 0));
    Archive archive;
    archive.beginWrite(164, false);
    std::uint8_t version = 12;
    // Tag 0 announces a new object, and its class id follows. Both are written by hand because the
    // mesh's own writer would produce the current layout.
    std::uint32_t tables = 1, count = 1, tag = 0, classId = eNaviMesh::typeInfo.classId();
    archive.serialize(version);
    archive.serialize(tables);
    archive.serialize(count);
    archive.serialize(tag);
    archive.serialize(classId);
    eGeoArray<ePoint4>* vertices = const_cast<eGeoArray<ePoint4>*>(mesh->vertexArray());
    archive.serializeObject(vertices);
    std::int32_t numbers[4] = {2, 2, 0, 0};
    for (std::int32_t& n : numbers)
        archive.serialize(n);
    eString name("old");
    archive.serializeString(name);
    for (int i = 0; i < 2; ++i) {
        NaviTri t = mesh->tri(i);
        // The first 13 bytes are taken from the current triangle as they are. Three one-byte
        // boundary indices make it 16, where a current record takes 20.
        archive.serializeBytes(&t, 13);
        for (int k = 0; k < 3; ++k) {
            std::uint8_t b = std::uint8_t(t.ib[k]);
            archive.serialize(b);
        }
    }
    // Two zero counts, for no portals and no jump links.
    std::uint32_t none = 0;
    archive.serialize(none);
    archive.serialize(none);
    std::int32_t boundaryCount = std::int32_t(mesh->boundaries().size());
    archive.serialize(boundaryCount);
    archive.serializeBytes(mesh->boundaries().data(), boundaryCount * int(sizeof(NaviBoundary)));
    // One table, row by row for two triangles: triangle 0 leaves for 1 by edge 1, and triangle 1
    // leaves for 0 by edge 2. The diagonal has no exit. The last check of this test reads back the
    // 2.
    std::uint8_t table[4] = {255, 1, 2, 255};
    archive.serializeBytes(table, 4);
    archive.serializeBytes(&mesh->tree().frame, 24);
    // Two triangles need a single tree node of 12 bytes, whereas the one-triangle world above has
    // none.
    archive.serializeBytes(mesh->tree().nodes.data(), 12);
    archive.endWrite();

    eNaviWorld world;
    Bytes bytes(archive.data(), archive.data() + archive.size());
    // The header counts the mesh, which this writer did not enter.
    bytes[8] = 3;
    readWorld(world, bytes);
    ASSERT_EQ(world.getNumMeshes(), 1);
    const eNaviMesh& read = *world.mesh(0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read.tri(i).region, 0);
        EXPECT_EQ(std::memcmp(read.tri(i).ia, mesh->tri(i).ia, 12), 0);
        // The low byte is expected, since an old index has 8 bits and is read back unsigned: -1
        // would return as 255.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(read.tri(i).ib[k], std::uint8_t(mesh->tri(i).ib[k])) << i << " " << k;
    }
    EXPECT_EQ(read.tableEntry(0, 1, 0), 2);
}

TEST_F(NaviFileTest, WorldRecordFatalTexts) {
    [[maybe_unused]] LeaksIgnored damagedArchives;
    const Bytes good = worldBytes({makeTestNaviMesh("one", oneTriangle(), {{{0, 1, 2}}})}, 1);
    struct Case {
        std::size_t offset;
        std::uint8_t value;
        const char* message;
    };
    // The header takes 12 bytes, so offset 12 is the version and 13 the lowest byte of the table
    // count. A count of 3 must be refused because tables are chosen by masking with the count less
    // one: the mask 2 could never pick table 1.
    const Case cases[] = {
        {12, 11,
         "'<memory>' - wrong version 11 (current version is 12).\nPlease rebuild this file using the latest "
         "pc "
         "version of the game.\n"},
        {13, 9, "'<memory>' - too many naviTables (9, MAX_NAVI_TABLES=8).\nPlease upgrade your game.\n"},
        {13, 3, "<memory>: navigation world with 3 tables (_numNaviTables); 1, 2, 4 or 8 allowed."},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        bytes[c.offset] = c.value;
        eNaviWorld world;
        EXPECT_EQ(fatalMessage([&] { readWorld(world, bytes); }), c.message);
    }
}

// Each damage is written as it is (the writer does not check) and must be refused by name.
TEST_F(NaviFileTest, BadIndicesAreRefusedNamingTheField) {
    [[maybe_unused]] LeaksIgnored damagedArchives;
    struct Case {
        const char* what;
        // Gets the same mesh objects the writer holds, so a change made here reaches the bytes.
        std::function<void(std::vector<eRef<eNaviMesh>>&)> damage;
        const char* message;
    };
    // The limits follow from twoLinkedMeshes: 12 shared vertices allow indices 0 to 11, and 4
    // triangles a mesh allow 0 to 3. areaB has three edges and one jump link, hence 4 exits, and
    // exit 5 is too high. In a tree child 0x8000 marks a leaf, so 0x8000 | 7 names triangle 7.
    const Case cases[] = {
        {"corner", [](auto& m) { m[0]->tri(1).ia[2] = 12; }, "triangle 1 corner 2 names vertex 12 of 12"},
        {"neighbour", [](auto& m) { m[1]->tri(0).at[1] = -1; },
         "triangle 0 neighbour 1 names triangle -1 of 4"},
        {"boundary", [](auto& m) { m[0]->tri(0).ib[0] = 40; }, "triangle 0 boundary 0 names record 40"},
        {"portal edge", [](auto& m) { m[0]->portals()[0].sourceEdge = 3; },
         "portal 0 has source triangle 2 edge 3"},
        {"portal mesh", [](auto& m) { m[0]->portals()[0].targetMesh = 2; },
         "portal 0 targets mesh 2 triangle 0"},
        {"jump target", [](auto& m) { m[1]->jumpLinks()[0].targetTri = 4; },
         "jump link 0 targets mesh 0 triangle 4"},
        {"boundary link", [](auto& m) { m[1]->boundaries()[2].next = 9; }, "boundary 2 names vertices"},
        {"wall vertex", [](auto& m) { m[1]->boundaries()[0]._wi = 12; }, "wall vertex 12"},
        {"table exit", [](auto& m) { m[1]->setTableEntry(1, 3, 2, 5); },
         "table 1 row 3 column 2 holds exit 5 of 4"},
        {"tree loop", [](auto& m) { m[0]->tree().nodes[1].child0 = 1; },
         "box tree node 1 names child node 1"},
        {"tree leaf", [](auto& m) { m[0]->tree().nodes[0].child1 = 0x8000 | 7; }, "names leaf triangle 7"},
        {"tree twice", [](auto& m) { m[0]->tree().nodes[2].child0 = m[0]->tree().nodes[2].child1; },
         "twice or out of range"},
        {"first node", [](auto& m) { m[1]->setNodeNumbering(3, 8); }, "expected 1, 8 nodes from 4"},
        {"mesh index", [](auto& m) { m[1]->setMeshIndex(0); }, "navigation mesh 1 has index 0"},
    };
    for (const Case& c : cases) {
        std::vector<eRef<eNaviMesh>> meshes = twoLinkedMeshes();
        eNaviWorld writer;
        // Must come before the damage: it sets the mesh indices and would undo the case that gives
        // mesh 1 the index 0.
        writer.setMeshes(meshes, 2);
        c.damage(meshes);
        Bytes bytes = writer.saveToMemory();
        eNaviWorld world;
        std::string message = fatalMessage([&] { readWorld(world, bytes); });
        // Looks for a part of the text only, so the wording around the named field may change
        // without breaking the cases.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
}

// Every cut of a good file ends in a report, never a read past the bytes.
TEST_F(NaviFileTest, EveryTruncationIsReported) {
    [[maybe_unused]] LeaksIgnored damagedArchives;
    const Bytes good = worldBytes(twoLinkedMeshes(), 2);
    // Starts with no bytes at all and stops one short of the full length, as the whole file is
    // good and would give no report.
    for (std::size_t size = 0; size < good.size(); ++size) {
        // A vector of its own for each cut, so that the bytes behind the cut are really absent and
        // not just left uncounted.
        Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(size));
        eNaviWorld world;
        EXPECT_FALSE(fatalMessage([&] { readWorld(world, cut); }).empty()) << size;
    }
}

} // namespace
