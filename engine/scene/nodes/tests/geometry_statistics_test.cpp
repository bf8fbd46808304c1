/*
 * Builds small scenes of hand-made vertex sets and checks what the geometry statistics say about
 * them: triangle counts, texture memory, texture-transform passes and the text dump of one mesh.
 * The helpers make a set and hang it on a mesh under a group. A test then calls the function under
 * test on that group or mesh and compares its return value or its captured output with lines
 * written out in full. Since the output is matched to the character, a change of padding, wording
 * or stream in the reports shows up here.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/geometry_statistics.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "platform/debug_keys.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A set of n vertices at (i, 2i, 0.5), with an index list and a strip table when given.
eRef<eGeoSet> numberedSet(int n, const std::vector<ushort>& indices, const std::vector<ushort>& strips) {
    // The position encodes the vertex number, so a line of the dump can be traced back to its
    // vertex: vertex 3 is (3, 6, 0.5).
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = n;
    set->points[0] = new e3fXArray(n);
    for (int i = 0; i < n; ++i)
        (*set->points[0])[i] = ePoint4(float(i), 2.0f * float(i), 0.5f, 1.0f);
    // An empty list creates no array at all, rather than one of length zero. The tests need this
    // to tell a linear set from an indexed one.
    if (!indices.empty()) {
        set->indices = new eGeoArray<ushort>(int(indices.size()));
        std::copy(indices.begin(), indices.end(), set->indices->data);
    }
    // The same holds for strips: without a table the vertices or indices are read as a plain
    // triangle list.
    if (!strips.empty()) {
        set->strips = new eGeoArray<ushort>(int(strips.size()));
        std::copy(strips.begin(), strips.end(), set->strips->data);
    }
    return set;
}

// The parent goes to the mesh's constructor, and that alone puts the mesh in the scene the
// statistics walk. The bounds of -1 to 1 play no part in the expected figures.
eTriMesh* meshOf(eGroup* parent, eGeoSet* set, eMaterial* material = nullptr) {
    eTriMesh* mesh = new eTriMesh(eString("m"), parent, material, -1, -1, -1, 1, 1, 1);
    mesh->setGeoSet(set);
    return mesh;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so trailing blanks count and a longer line containing the text does not
// match. Use contains() where only a part of a line is known.
bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : linesOf(text))
        if (l == line)
            return true;
    return false;
}

using GeometryStatistics = SceneTest;

// A strip of n gives n - 2 triangles and a list of n gives n / 3 rounded down. So 4 gives 2, 12
// indices give 4, strips of 5 and 3 give 3 + 1 = 4, and 7 vertices give 2 with the seventh left
// over.
TEST_F(GeometryStatistics, TrianglesOfStripsAndListsAddUp) {
    struct Case {
        const char* what;
        eRef<eGeoSet> set;
        int triangles;
    } cases[] = {
        {"a strip of 4 vertices", numberedSet(4, {}, {4}), 2},
        {"an indexed list of 12 indices", numberedSet(6, {0, 1, 2, 2, 1, 3, 3, 4, 5, 5, 4, 0}, {}), 4},
        {"indexed strips of 5 and 3", numberedSet(6, {0, 1, 2, 3, 4, 3, 4, 5}, {5, 3}), 4},
        {"a list of 7 vertices", numberedSet(7, {}, {}), 2},
    };
    eRef<eGroup> root(new eGroup(eString("root")));
    int total = 0;
    for (const Case& c : cases) {
        // Each set hangs in two scenes, alone for its own count and under the shared root for the
        // sum, which ends at 2 + 4 + 4 + 2 = 12.
        eRef<eGroup> alone(new eGroup(eString("alone")));
        meshOf(alone, c.set);
        EXPECT_EQ(computeNumTrisInSubScene(alone), c.triangles) << c.what;
        meshOf(root, c.set);
        total += c.triangles;
    }
    // A mesh with no set must be passed over without being dereferenced. It adds nothing to the
    // triangles but is the fifth mesh in the log line below.
    new eTriMesh(eString("no set"), root, nullptr, -1, -1, -1, 1, 1, 1);
    EXPECT_EQ(computeNumTrisInSubScene(root), total);
    std::string log = stderrOf([&] { EXPECT_EQ(computeGeometrySize(root, true), 0); });
    EXPECT_TRUE(contains(log, "5 meshes, 0 verts, 0 faces, 0 bytes")) << log;
}

// One 256 x 256 bitmap shared by two materials counts once.
TEST_F(GeometryStatistics, TextureReportOfOneSharedBitmap) {
    // At 4 bytes a pixel, 256 x 256 is 262144 bytes, the 256 kB of the report. Halving both sides
    // leaves 128 x 128 pixels, or 64 kB.
    eRef<eBitmap> bitmap(new eBitmap(256, 256, eBitmap::RGBA8));
    bitmap->setName(eString("stone.tga"));
    eRef<eGroup> root(new eGroup(eString("root")));
    meshOf(root, numberedSet(3, {}, {}), new eMaterial(bitmap.get()));
    meshOf(root, numberedSet(3, {}, {}), new eMaterial(bitmap.get()));

    int count = 0;
    // The report goes to stdout while the count comes back as the return value, so the lambda has
    // to hand the count out by reference.
    std::string report = stdoutOf([&] { count = totalTexturesInfo(root, true); });
    EXPECT_EQ(count, 1);
    for (const char* line : {
             "stone.tga 256x256",
             "---= Textures stats: =--- ",
             "      size:  RGBA:   256 kB [    1 mB]  PAL:    65 kB [    1 mB]",
             " 128 clamp:  RGBA:    32 kB [    1 mB]  PAL:     9 kB [    1 mB]",
             " after 1/2:  RGBA:    64 kB [    1 mB]  PAL:    17 kB [    1 mB]",
             "     count:  1",
             " oryginal size:   256 kB [    1 mB]",
         })
        EXPECT_TRUE(hasLine(report, line)) << line << "\n" << report;
    // Checked on the raw text, since a test for single lines could not tell where the empty ones
    // stand.
    EXPECT_TRUE(contains(report, "\n\n---= Textures stats")) << "two empty lines open the report";

    // The total equals the size of one bitmap although two materials refer to it, so sharing is
    // recognised here as well.
    EXPECT_EQ(totalTexturesSize(root, false), bitmap->getMemorySize());
}

TEST_F(GeometryStatistics, TexTransformPassesAreCountedPerMaterial) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<eMaterial> moving(new eMaterial(new eBitmap(4, 4, eBitmap::RGBA8)));
    moving->layers.push(eRef<eTexture>(new eTexture(new eBitmap(4, 4, eBitmap::RGBA8))));
    // Layer 0 came from the material's constructor, so the layer pushed above is number 1. It is
    // the only one given a transform.
    moving->layers[1]->transform = new eTexTransform;
    eRef<eMaterial> still(new eMaterial(new eBitmap(4, 4, eBitmap::RGBA8)));
    // Two meshes share this material, yet it counts once: 2 materials with 2 + 1 = 3 passes, one
    // of them transformed, and 1 / 3 gives 33.3333%.
    meshOf(root, numberedSet(3, {}, {}), moving);
    meshOf(root, numberedSet(3, {}, {}), moving);
    meshOf(root, numberedSet(3, {}, {}), still);
    std::string report = stdoutOf([&] { countMaterialsWithTexTransform(root); });
    EXPECT_EQ(report, "         2 materials in scene\n"
                      "         1 texXformed passes\n"
                      "         3 passes total\n"
                      "ratio: 33.3333%\n");
}

// Linear strips of 4 and 5 over 8 vertices: strip starts marked, then the mismatch reported.
TEST_F(GeometryStatistics, MeshDumpMarksStripStartsAndReportsABadStripTable) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eTriMesh* mesh = meshOf(root, numberedSet(8, {}, {4, 5}));
    mesh->setName(eString("strip"));
    mesh->setModifier(new ePhyTriMesh(mesh));
    // A count other than zero is set first, so that the check after the dump can tell a restored
    // count from a cleared one.
    setDebugKeyCount('A', 2);
    std::ostringstream out;
    linearTrianleStripSet(out, mesh);
    EXPECT_EQ(getDebugKeyCount('A'), 2) << "the key's count is put back";
    std::vector<std::string> lines = linesOf(out.str());
    // What precedes the modifier line describes the node itself and is checked only loosely at the
    // end. From here on the dump is compared line by line.
    auto at = std::find(lines.begin(), lines.end(), "has ePhyTriMesh mod.");
    ASSERT_NE(at, lines.end()) << out.str();
    std::vector<std::string> rest(at + 1, lines.end());
    // Strip #1 starts at vertex 4, the length of strip #0. The strips add up to 4 + 5 = 9 against
    // 8 vertices, so all 8 are listed before the error line.
    const std::vector<std::string> expected = {
        "linear triangleStripSet",
        "",
        "#000:  Pt=[     0.000,     0.000,     0.500]  <== strip #0 start",
        "#001:  Pt=[     1.000,     2.000,     0.500]",
        "#002:  Pt=[     2.000,     4.000,     0.500]",
        "#003:  Pt=[     3.000,     6.000,     0.500]",
        "",
        "#004:  Pt=[     4.000,     8.000,     0.500]  <== strip #1 start",
        "#005:  Pt=[     5.000,    10.000,     0.500]",
        "#006:  Pt=[     6.000,    12.000,     0.500]",
        "#007:  Pt=[     7.000,    14.000,     0.500]",
        "ERROR in linearTrianleStripSet: totalVertexCalcualtedFromStripLengths[9] != gs->getNumVerts()[8]",
    };
    EXPECT_EQ(rest, expected);
    EXPECT_TRUE(contains(lines[0], "+ TriMesh")) << lines[0];
}

TEST_F(GeometryStatistics, MeshDumpListsIndexedStripsAndEveryArray) {
    eRef<eGroup> root(new eGroup(eString("root")));
    // Strip #0 takes indices 0 to 2. Strip #1 starts at index 3 and asks for 4, but the list ends
    // after 5, which leaves {1, 0}.
    eRef<eGeoSet> set = numberedSet(3, {0, 1, 2, 1, 0}, {3, 4});
    set->normals[0] = new e3fXArray(3);
    set->colors = new eGeoArray<ePoint4>(3);
    // Only the second coordinate set is filled. The dump labels it Tex2, counting from one, and
    // prints nothing for the empty first set.
    set->texCoords[1] = new eGeoArray<ePoint2>(3);
    for (int i = 0; i < 3; ++i) {
        (*set->normals[0])[i] = ePoint4(0, 0, 1, 0);
        (*set->colors)[i] = ePoint4(1, 0.5f, 0, 1);
        (*set->texCoords[1])[i] = ePoint2(0.25f, float(i));
    }
    eTriMesh* mesh = meshOf(root, set);
    std::ostringstream out;
    linearTrianleStripSet(out, mesh);
    const std::string text = out.str();
    EXPECT_TRUE(hasLine(text, "indexed triangleStripSet")) << text;
    EXPECT_TRUE(hasLine(text, "#002:  Pt=[     2.000,     4.000,     0.500]  Nrm=[     0.000,     0.000,     "
                              "1.000]  Clr=[  1.000,  0.500,  0.000,  1.000]  Tex2=[  0.250,  2.000]"))
        << text;
    EXPECT_TRUE(hasLine(text, "stripTable: 2 strips")) << text;
    EXPECT_TRUE(hasLine(text, "  <== strip #0: 3 verts: {0, 1, 2}")) << text;
    // The second strip claims more indices than the list holds: only those there are are shown.
    EXPECT_TRUE(hasLine(text, "  <== strip #1: 4 verts: {1, 0}")) << text;
}

} // namespace
