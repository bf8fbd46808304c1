// Level sources as the archiver writes them and the level compile reads them: a mesh given corner
// by corner keeps its points and faces, a grass placeholder its values and a tree model its shared
// material, bad ones are refused by name and nothing is written; and the visibility level's built source
// compiles into its three rooms, the doorways between them with the exclusions its ant wall and exclude
// triangle ask for, and floors cut into the rooms.
#include "app/tests/built_media_test.h"
#include "app/tests/run_process.h"
#include "engine/build/level_build.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/vis_data.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "script/runtime/actor/actor.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// Each test writes a scene source into its own temporary folder, runs the archiver on it as a
// separate process, and then loads the archive it left or checks that there is none. The last two
// tests skip the archiver and compile sources from the built media instead.
class LevelSource : public BuiltMediaTest {
protected:
    // The content is pasted into the environment element unescaped, so it has to be well-formed
    // XML itself. The stream is a temporary that is destroyed at the end of its statement, which
    // flushes and closes scene.xml before the archiver starts reading it.
    Outcome archive(const std::string& content) {
        std::ofstream(_folder / "scene.xml")
            << "<scene><environment name=\"global_env\">" << content << "</environment></scene>";
        Process archiver(ARCHIVER_PATH, {(_folder / "scene.xml").string(), output().string()}, {},
                         _folder.path(), "archiver");
        return archiver.wait();
    }
    // The path is the same for every archive() call of a test, so an archive written by one call
    // is still there after the next.
    fs::path output() const { return _folder / "out.ar"; }

    TemporaryFolder _folder{"quill-level-source"};
};

// Copies the indices into a vector so that a failed comparison prints both lists. The set's index
// buffer must not be null; callers assert that first.
std::vector<int> indicesOf(const eGeoSet* set) {
    return std::vector<int>(set->indices->data, set->indices->data + set->indices->count);
}

TEST_F(LevelSource, AMeshGivenCornerByCornerKeepsItsPointsFacesAndMaterial) {
    // A triangle and a quad sharing an edge, and a point no face uses, over line breaks.
    const Outcome outcome =
        archive("<mesh name=\"roof\" points=\"0,0,0 100,0,0\n  100,100,0 0,100,0\t50,50,-40 7,7,7\""
                " triangles=\"0,4,1\" quads=\"0,1,2,3\" color=\"1,0,0\"/>");
    // Stops here on failure, because without a written archive the load below has nothing to read.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    eObject* loaded = loadObjectFromArchive(output().string().c_str(), 139, 177);
    ASSERT_TRUE(loaded && loaded->isKindOf(&eScene::typeInfo));
    // The static cast relies on the kind check just above, so the two have to stay in this order.
    eRef<eScene> scene(static_cast<eScene*>(loaded));
    eNode* node = findNode(scene, eString("roof"));
    ASSERT_TRUE(node && node->isKindOf(&eTriMesh::typeInfo));
    auto* mesh = static_cast<eTriMesh*>(node);
    const eGeoSet* set = mesh->getGeoSet();
    ASSERT_TRUE(set && set->indices);
    EXPECT_EQ(set->numVertices, 6) << "the free point stays";
    // The free point was given last, as index 5. Finding it there shows that unused points are not
    // dropped, which would otherwise shift the indices the faces use.
    EXPECT_EQ((*set->points[0])[5], ePoint4(7, 7, 7, 1));
    // Triangles come first, then each quad as two triangles fanned from its first corner: 0,1,2,3
    // becomes 0,1,2 and 0,2,3, which keeps the quad's winding.
    EXPECT_EQ(indicesOf(set), (std::vector<int>{0, 4, 1, 0, 1, 2, 0, 2, 3}));
    // The quad's far corner has only the quad's normal; the shared corner leans towards the triangle's.
    const ePoint4& alone = (*set->normals[0])[2];
    EXPECT_EQ(ePoint3(alone.x, alone.y, alone.z), ePoint3(0, 0, 1));
    // Point 0 belongs to both faces. The triangle 0,4,1 has edges (50,50,-40) and (100,0,0), whose
    // cross product is (0,-4000,-5000), while the quad's normal (0,0,1) has no y part. Any blend
    // of the two therefore has a negative y, and the test need not fix how the faces are weighted.
    const ePoint4& shared = (*set->normals[0])[0];
    EXPECT_NEAR(ePoint3(shared.x, shared.y, shared.z).length(), 1.0f, 1e-5f);
    EXPECT_LT(shared.y, 0.0f);
    EXPECT_TRUE(set->aabbTree) << "floors are walked on";
    ASSERT_TRUE(mesh->getMaterial());
    EXPECT_EQ(mesh->getMaterial()->layers.count(), 1);
}

// Each case holds one fault in an otherwise plausible mesh and expects exit code 1, a message
// naming the fault and no archive.
TEST_F(LevelSource, BadMeshesAreRefusedNamingTheMeshAndTheFault) {
    const std::string threePoints = "points=\"0,0,0 100,0,0 0,100,0\"";
    std::string tooMany = "<mesh name=\"big\" points=\"";
    // Builds a 256 by 256 grid of distinct points, from 0,0,0 to 255,255,0. That makes 65536, one
    // more than the limit, and the triangle's indices are in range, so the count is what gets
    // refused.
    for (int i = 0; i < 65536; ++i)
        tooMany += std::to_string(i % 256) + "," + std::to_string(i / 256) + ",0 ";
    tooMany += "\" triangles=\"0,1,2\"/>";
    // The content is a std::string because most cases are joined from threePoints. With three
    // points the valid indices are 0 to 2, so 3 is the first one out of range. The colour and
    // child element faults name only the element, while the others add the mesh's name when it has
    // one.
    struct Case {
        std::string content;
        const char* message;
    } cases[] = {
        {"<mesh name=\"m\" triangles=\"0,1,2\"/>", "scene.xml: element 'mesh m': fewer than 3 points"},
        {"<mesh points=\"0,0,0 1,0,x 0,1,0\" triangles=\"0,1,2\"/>",
         "scene.xml: element 'mesh': bad points '1,0,x' (each group is x,y,z)"},
        {"<mesh name=\"m\" points=\"0,0,0 1,0 0,1,0\" triangles=\"0,1,2\"/>",
         "scene.xml: element 'mesh m': bad points '1,0' (each group is x,y,z)"},
        {"<mesh name=\"m\" points=\"0,0,0 1,0,0 0,inf,0\" triangles=\"0,1,2\"/>",
         "scene.xml: element 'mesh m': bad points '0,inf,0' (each group is x,y,z)"},
        {"<mesh name=\"m\" " + threePoints + " triangles=\"0,1,3\"/>",
         "scene.xml: element 'mesh m': bad triangles '0,1,3' (each group is three indices of the 3 points)"},
        {"<mesh name=\"m\" " + threePoints + " triangles=\"0,1.5,2\"/>",
         "scene.xml: element 'mesh m': bad triangles '0,1.5,2' (each group is three indices of the 3 "
         "points)"},
        {"<mesh name=\"m\" " + threePoints + " quads=\"0,1,2\"/>",
         "scene.xml: element 'mesh m': bad quads '0,1,2' (each group is four indices of the 3 points)"},
        {"<mesh name=\"m\" " + threePoints + " triangles=\"0,1,2 2,1,2\"/>",
         "scene.xml: element 'mesh m': triangles: face 2 names point 2 twice"},
        {"<mesh name=\"m\" " + threePoints + "/>", "scene.xml: element 'mesh m': no triangles or quads"},
        {"<mesh name=\"m\" " + threePoints + " triangles=\"0,1,2\" color=\"1,0\"/>",
         "scene.xml: element 'mesh': bad color '1,0'"},
        {"<mesh name=\"m\" " + threePoints + " triangles=\"0,1,2\"><group/></mesh>",
         "scene.xml: element 'mesh' cannot have children"},
        {tooMany, "scene.xml: element 'mesh big': 65536 points, more than 65535"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = archive(c.content);
        // The oversized mesh's text runs to hundreds of kilobytes, so failure messages show only
        // its beginning.
        const std::string shown = c.content.substr(0, 80);
        EXPECT_EQ(outcome.exitCode, 1) << shown;
        // Searches for the message anywhere in the error output, so text around it does not
        // matter.
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << shown << "\n" << outcome.err;
        // The cases share one output path, so a single case that wrongly writes an archive makes
        // the later ones fail here too. Look at the first failure.
        EXPECT_FALSE(fs::exists(output())) << shown;
    }
}

// A grass placeholder is an actor whose script's name carries every value the scatter reads, the
// ones left out at their defaults.
TEST_F(LevelSource, AGrassPlaceholderCarriesItsValuesAfterItsScriptsName) {
    const Outcome outcome = archive("<grassscatter name=\"meadow\" position=\"10,20,30\" width=\"12.5\" "
                                    "length=\"4000\" grasses=\"60\" usez=\"1\"/>");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    eObject* loaded = loadObjectFromArchive(output().string().c_str(), 139, 177);
    ASSERT_TRUE(loaded && loaded->isKindOf(&eScene::typeInfo));
    eRef<eScene> scene(static_cast<eScene*>(loaded));
    eNode* node = findNode(scene, eString("meadow"));
    ASSERT_TRUE(node && node->isKindOf(&Actor::typeInfo));
    auto* placeholder = static_cast<Actor*>(node);
    // Height, flowers, grass index and colour mixing are not given above, so 100, 5, 1 and 0 are
    // the defaults. The fractional width is written with four decimals, 12.5000, while whole
    // values such as 4000 carry none. The comparison is exact, so the order of the values counts
    // as well.
    EXPECT_STREQ(
        placeholder->defName().c_str(),
        "scripts\\GrassScatter?_gizmoWidth=12.5000&_gizmoLength=4000&_gizmoHeight=100&_numGrasses=60&"
        "_numFlowers=5&_grassIndex=1&_useZ=1&_mixRandomizedColorVariation=0");
    // With true, the name comes back cut off before the '?', leaving the script alone.
    EXPECT_STREQ(placeholder->getDefName(true).c_str(), "scripts\\GrassScatter");
    // The position travels in the node's transform and is not among the values in the name.
    EXPECT_EQ(placeholder->getLocalSRP().position, ePoint3(10, 20, 30));
}

// Several cases sit just past a limit: a width of 0, 200001 flowers and a grass index of 0. Text
// that is not a number gets a different message, "bad length", from a number out of range.
TEST_F(LevelSource, BadGrassPlaceholdersAreRefusedNamingTheValue) {
    struct Case {
        const char* content;
        const char* message;
    } cases[] = {
        {"<grassscatter name=\"g\" width=\"0\"/>", "scene.xml: grass scatter 'g': width must be above 0"},
        {"<grassscatter name=\"g\" height=\"-5\"/>", "scene.xml: grass scatter 'g': height must be above 0"},
        {"<grassscatter name=\"g\" length=\"x\"/>", "scene.xml: grass scatter 'g': bad length 'x'"},
        {"<grassscatter name=\"g\" grasses=\"2.5\"/>",
         "scene.xml: grass scatter 'g': grasses must be a whole number from 0 to 200000"},
        {"<grassscatter name=\"g\" flowers=\"200001\"/>",
         "scene.xml: grass scatter 'g': flowers must be a whole number from 0 to 200000"},
        {"<grassscatter name=\"g\" grass=\"0\"/>",
         "scene.xml: grass scatter 'g': grass must be a whole number from 1"},
        {"<grassscatter name=\"g\" mixcolors=\"2\"/>",
         "scene.xml: grass scatter 'g': mixcolors must be 0 or 1"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = archive(c.content);
        EXPECT_EQ(outcome.exitCode, 1) << c.content;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.content << "\n" << outcome.err;
        EXPECT_FALSE(fs::exists(output())) << c.content;
    }
}

// A tree model's sprites stand one above the other, each holding a leaf quad, all the quads with one
// material, so the level's tree lighting can merge them.
TEST_F(LevelSource, ATreeModelIsStackedSpritesSharingOneMaterial) {
    const Outcome outcome = archive("<tree name=\"oak\" width=\"100\" height=\"300\" sprites=\"2\" "
                                    "color=\"0.2,0.5,0.2\"/>");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    eObject* loaded = loadObjectFromArchive(output().string().c_str(), 139, 177);
    ASSERT_TRUE(loaded && loaded->isKindOf(&eScene::typeInfo));
    eRef<eScene> scene(static_cast<eScene*>(loaded));
    eNode* node = findNode(scene, eString("oak"));
    ASSERT_TRUE(node && node->isKindOf(&eGroup::typeInfo));
    auto* tree = static_cast<eGroup*>(node);
    ASSERT_EQ(tree->childCount(), 2);
    const eMaterial* shared = nullptr;
    // A height of 300 with two sprites gives a step of 100. The sprites stand at 0 and 100 and
    // each quad is 200 high, so they overlap by 100 and the upper one ends at 300.
    for (int i = 0; i < 2; ++i) {
        eNode* sprite = tree->child(i);
        ASSERT_TRUE(sprite->isKindOf(&eBillboard::typeInfo)) << i;
        EXPECT_EQ(static_cast<eBillboard*>(sprite)->getLocalSRP().position, ePoint3(0, 0, 100.0f * float(i)));
        ASSERT_EQ(static_cast<eGroup*>(sprite)->childCount(), 1);
        eNode* leaves = static_cast<eGroup*>(sprite)->child(0);
        ASSERT_TRUE(leaves->isKindOf(&eTriMesh::typeInfo));
        const eGeoSet* set = static_cast<eTriMesh*>(leaves)->getGeoSet();
        ASSERT_TRUE(set && set->indices);
        // Points are relative to their sprite, so both quads have the same corner here: half the
        // width to the side and 200 up.
        EXPECT_EQ((*set->points[0])[2], ePoint4(50, 0, 200, 1)) << "two steps high, a step being a third";
        const eMaterial* material = static_cast<eTriMesh*>(leaves)->getMaterial();
        ASSERT_TRUE(material);
        // The first sprite only sets the pointer to compare with. Comparing addresses is
        // deliberate: two materials with equal contents would fail, so the sharing has to survive
        // being written and loaded.
        if (shared) {
            EXPECT_EQ(material, shared);
        }
        shared = material;
    }
}

// Sprite counts of 0 and 17 lie just outside the accepted range of 1 to 16, and 1.5 is inside it
// but not whole. As with meshes, the colour fault names only the element.
TEST_F(LevelSource, BadTreesAreRefusedNamingTheValue) {
    struct Case {
        const char* content;
        const char* message;
    } cases[] = {
        {"<tree name=\"t\" width=\"0\"/>", "scene.xml: tree 't': width and height must be above 0"},
        {"<tree name=\"t\" height=\"-1\"/>", "scene.xml: tree 't': width and height must be above 0"},
        {"<tree name=\"t\" sprites=\"0\"/>",
         "scene.xml: tree 't': sprites must be a whole number from 1 to 16"},
        {"<tree name=\"t\" sprites=\"17\"/>",
         "scene.xml: tree 't': sprites must be a whole number from 1 to 16"},
        {"<tree name=\"t\" sprites=\"1.5\"/>",
         "scene.xml: tree 't': sprites must be a whole number from 1 to 16"},
        {"<tree name=\"t\" width=\"1,2\"/>", "scene.xml: tree 't': bad width '1,2'"},
        {"<tree name=\"t\" color=\"1\"/>", "scene.xml: element 'tree': bad color '1'"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = archive(c.content);
        EXPECT_EQ(outcome.exitCode, 1) << c.content;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.content << "\n" << outcome.err;
        EXPECT_FALSE(fs::exists(output())) << c.content;
    }
}

// The masks of the nodes named name, in ascending order.
std::vector<std::int32_t> masksOf(eScene* scene, const char* name) {
    // The match is on the beginning of the name, so pieces with something appended are found too,
    // and so would be an unrelated mesh sharing the prefix.
    eArray<eNode*> found;
    collectNodesByNameStartsWith(found, scene, eString(name), &eTriMesh::typeInfo);
    std::vector<std::int32_t> masks;
    for (eNode* node : found)
        masks.push_back(node->getLayerMask());
    // Sorting makes the result independent of the order in which the nodes were collected.
    // Duplicates stay, so a floor left in two pieces within one room shows up as a repeated mask.
    std::sort(masks.begin(), masks.end());
    return masks;
}

TEST_F(LevelSource, TheVisibilityLevelsSourceCompilesIntoItsRoomsAndDoorways) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> root = load("levels/vis01/_build/_source.ar");
    ASSERT_TRUE(root && root->isKindOf(&eScene::typeInfo));
    eRef<eScene> scene(static_cast<eScene*>(root.get()));
    EXPECT_EQ(scene->visCells.count(), 0) << "the source gives no cells";
    eScene::setCurrent(scene);
    // Captures what the compile prints, which keeps it out of the test's own output; the text is
    // not checked.
    stdoutOf([&] { compileLevel(scene, eString("levels\\vis01"), eString("[zub]"), nullptr); });

    ASSERT_EQ(scene->visCells.count(), 3);
    // One point inside each room, in the order the cells are expected. The cell numbers in the
    // door table below depend on this order.
    const ePoint3 rooms[3] = {{0, 0, 300}, {0, 1500, 300}, {0, 2500, 300}};
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(cellMaskOfPoint(scene->visCells, rooms[i]), 1u << i) << "room " << i;
    EXPECT_EQ(scene->badPortalOutlines.count(), 0);
    EXPECT_LT(scene->nonConvexSphere.radius, 0.0f) << "every room is convex";

    // door01, the east door beside it and door12, in the order the mesh gives their holes. The ant
    // wall separates door01 from door12, the exclude triangle the east door from door12.
    struct Door {
        ePoint3 centre;
        std::uint8_t cellA, cellB;
        std::uint64_t excluded;
    } doors[3] = {
        {{0, 1000, 110}, 0, 1, 0b100}, {{275, 1000, 110}, 0, 1, 0b100}, {{0, 2000, 110}, 1, 2, 0b011}};
    ASSERT_EQ(scene->visPortals.count(), 3);
    for (int i = 0; i < 3; ++i) {
        const eVisPortal& portal = scene->visPortals[i];
        // The world-space pieces' rounding moves the corners by a fraction of a unit.
        EXPECT_LT((portal.centre() - doors[i].centre).length(), 1.0f) << "portal " << i;
        // Taking the smaller and larger cell accepts a portal facing either way.
        EXPECT_EQ(std::min(portal.cellA, portal.cellB), doors[i].cellA) << "portal " << i;
        EXPECT_EQ(std::max(portal.cellA, portal.cellB), doors[i].cellB) << "portal " << i;
        EXPECT_EQ(portal.exclusionSet, doors[i].excluded) << "portal " << i;
    }

    // Each floor strip runs through the three rooms and ends as one piece in each.
    for (const char* floor : {"floor_west", "floor_east"})
        EXPECT_EQ(masksOf(scene, floor), (std::vector<std::int32_t>{1, 2, 4})) << floor;
    // These meshes only steer the compile and must be gone from the scene afterwards.
    for (const char* consumed : {"visibility", "visibility.ant", "visibility.exclude"})
        EXPECT_EQ(findNode(scene, eString(consumed)), nullptr) << consumed;
    EXPECT_STREQ(scene->getBuildNotes().c_str(), ".[zub].psp.vis3.wsg\r\n");
    // Clears the static current scene before the local references go, so that a later test in the
    // same process does not start with this one.
    eScene::setCurrent(nullptr);
}

// vis02's source has no visibility meshes: its cells are its stored graph's, and each opening of
// an edge two cells share is a tall portal.
TEST_F(LevelSource, TheImportedGraphLevelsSourceTakesItsCellsFromItsGraph) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> root = load("levels/vis02/_build/_source.ar");
    ASSERT_TRUE(root && root->isKindOf(&eScene::typeInfo));
    eRef<eScene> scene(static_cast<eScene*>(root.get()));
    eScene::setCurrent(scene);
    stdoutOf([&] { compileLevel(scene, eString("levels\\vis02"), eString("[zub]"), nullptr); });

    ASSERT_EQ(scene->visCells.count(), 3);
    const ePoint3 parts[3] = {{-250, 500, 0}, {250, 500, 0}, {0, 1500, 0}};
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(cellMaskOfPoint(scene->visCells, parts[i]), 1u << i) << "part " << i;
    // The middle hedge's gap, the western hedge's gap and the open line; the south border, which
    // one cell lists, gives none.
    struct Opening {
        std::uint8_t cellA, cellB;
        ePoint3 first, second;
    } openings[3] = {{0, 1, {0, 250, 0}, {0, 750, 0}},
                     {0, 2, {-400, 1000, 0}, {-100, 1000, 0}},
                     {1, 2, {0, 1000, 0}, {500, 1000, 0}}};
    ASSERT_EQ(scene->visPortals.count(), 3);
    for (int i = 0; i < 3; ++i) {
        const eVisPortal& portal = scene->visPortals[i];
        const Opening& o = openings[i];
        // Here the order of the two cells is checked as well, with the lower number first.
        EXPECT_EQ(portal.cellA, o.cellA) << "portal " << i;
        EXPECT_EQ(portal.cellB, o.cellB) << "portal " << i;
        // The corners run round the opening: both ends at the bottom, then back along the top. For
        // the first opening that is (0,250,-1048), (0,750,-1048), (0,750,8192) and (0,250,8192).
        // The comparison is exact, with no allowance for rounding.
        EXPECT_EQ(portal.corners[0], o.first + ePoint3(0, 0, -1048)) << "portal " << i;
        EXPECT_EQ(portal.corners[1], o.second + ePoint3(0, 0, -1048)) << "portal " << i;
        EXPECT_EQ(portal.corners[2], o.second + ePoint3(0, 0, 8192)) << "portal " << i;
        EXPECT_EQ(portal.corners[3], o.first + ePoint3(0, 0, 8192)) << "portal " << i;
    }
    // Each portal appears in the lists of both cells it joins, in ascending order. Cell 0 is named
    // by openings 0 and 1, cell 1 by 0 and 2, and cell 2 by 1 and 2.
    const std::vector<int> lists[3] = {{0, 1}, {0, 2}, {1, 2}};
    for (int i = 0; i < 3; ++i) {
        const eVisCell& cell = scene->visCells[i];
        EXPECT_EQ(std::vector<int>(cell.portals.begin(), cell.portals.end()), lists[std::size_t(i)])
            << "cell " << i;
    }
    // The ground ends as one piece in each of the three cells, whose masks are 1, 2 and 4.
    EXPECT_EQ(masksOf(scene, "ground"), (std::vector<std::int32_t>{1, 2, 4}));
    eScene::setCurrent(nullptr);
}

} // namespace
