#include "engine/build/level_build.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/zone.h"
#include "io/file_system.h"
#include "io/host_path.h"
#include "lang/archive.h"
#include "script/runtime/actor/actor.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Recorder final : eCompileCallback {
    void progress(int current, int total, const char* text) override {
        calls.push_back(std::to_string(current) + "/" + std::to_string(total) + " " + text);
    }
    std::vector<std::string> calls;
};

// Two reports a compile, as a generator with two placeholders gives them.
void twoPlaceholders(eNode*, eCompileCallback* callback, int offset, int scale) {
    for (int i = 0; i < 2; ++i)
        if (callback)
            callback->progress(i + offset * 2, scale * 2, "grass");
}

class LevelBuildTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        installArchiveFileAccess();
        scene = new eScene();
        eScene::setCurrent(scene);
        auto* level = new eGroup(eString("level"), scene);
        auto* mesh = new eTriMesh(eString("floor"), level, nullptr, 0, 0, 0, 1, 1, 1);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = 4;
        set->points[0] = new e3fXArray(4);
        const ePoint4 corners[4] = {{0, 0, 0, 1}, {100, 0, 0, 1}, {100, 100, 0, 1}, {0, 100, 0, 1}};
        for (int i = 0; i < 4; ++i)
            set->points[0]->data[i] = corners[i];
        set->indices = new eGeoArray<ushort>(6);
        const ushort indices[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            set->indices->data[i] = indices[i];
        mesh->geoSet = set;
        floor = mesh;
    }
    void TearDown() override {
        setGenerateGrassHook(nullptr);
        SceneTest::TearDown();
    }

    MediaFolder media;
    eRef<eScene> scene;
    eTriMesh* floor = nullptr;
};

TEST_F(LevelBuildTest, TheCallbackSeesEveryStepThenTheGrass) {
    setGenerateGrassHook(twoPlaceholders);
    Recorder recorder;
    stdoutOf([&] { compileLevel(scene, eString("levels\\none"), eString("[zub]"), &recorder); });
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                  "0/6 snapVertices...", "1/6 makeWorldspaceXformed...", "2/6 buildVis3...",
                                  "3/6 stripify...", "4/6 createWSGroups...", "10/12 grass", "11/12 grass"}));
}

TEST_F(LevelBuildTest, ALevelWithoutAGraphIsStillStripifiedAndEachCompileIsRecorded) {
    std::string said = stdoutOf([&] {
        compileLevel(scene, eString("levels\\none"), eString("[zub]"), nullptr);
        compileLevel(scene, eString("levels\\none"), eString("[zub]"), nullptr);
    });
    EXPECT_TRUE(floor->getGeoSet()->strips);
    EXPECT_EQ(scene->visCells.count(), 0);
    EXPECT_STREQ(scene->getBuildNotes().c_str(), ".[zub].psp.vis3.wsg\r\n.[zub].psp.vis3.wsg\r\n");
    EXPECT_TRUE(contains(said, "snappingVertices: ")) << said;
    EXPECT_TRUE(contains(said, "makeWorldspaceXformed: no startZone, not processing...")) << said;
    EXPECT_TRUE(contains(said, "INFO: building eWSGroup(s)...")) << said;
}

TEST_F(LevelBuildTest, ARebuildSavesTheCompiledSceneInThePerUserFolder) {
    fs::create_directories(fs::path(media.root) / "levels" / "yard" / "_build");
    ASSERT_TRUE(
        saveObjectToArchive(media.pathOf("levels/yard/_build/_source.ar").c_str(), scene, 177, false));
    forgetDirectoryListings();
    stdoutOf([] { rebuildLevel(eString("levels\\yard")); });
    EXPECT_EQ(eScene::current(), scene.get()) << "the current scene is put back";
    forgetDirectoryListings();
    eObject* saved = loadObjectFromArchive("levels\\yard\\_build\\_output.ar", 139, 177);
    ASSERT_TRUE(saved && saved->isKindOf(&eScene::typeInfo));
    eRef<eScene> output(static_cast<eScene*>(saved));
    EXPECT_STREQ(output->getBuildNotes().c_str(), ".[zub].psp.vis3.wsg\r\n");
}

TEST_F(LevelBuildTest, TheConsoleLevelIsTheCompiledOneQuantised) {
    fs::create_directories(fs::path(media.root) / "levels" / "yard" / "_build");
    scene->appendBuildNotes(eString(".[zub].psp.vis3.wsg\r\n"));
    ASSERT_TRUE(
        saveObjectToArchive(media.pathOf("levels/yard/_build/_output.ar").c_str(), scene, 177, false));
    forgetDirectoryListings();
    std::string said = stdoutOf([] { compileLevelToWii(eString("levels\\yard")); });
    EXPECT_TRUE(contains(said, "compileLevelToWii: levels\\yard\n")) << said;
    EXPECT_EQ(eScene::current(), scene.get());
    forgetDirectoryListings();
    eObject* saved = loadObjectFromArchive("levels\\yard\\_build\\_output_wii.ar", 139, 177);
    ASSERT_TRUE(saved && saved->isKindOf(&eScene::typeInfo));
    eRef<eScene> output(static_cast<eScene*>(saved));
    EXPECT_STREQ(output->getBuildNotes().c_str(), ".[zub].psp.vis3.wsg\r\n.[zub].<wii>\r\n");
    auto* mesh = dynamic_cast<eTriMesh*>(output->findNode(eString("floor")));
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->getGeoSet()->packedVertices, nullptr) << "quantised";
}

// The separator line before and after, the base skin's actor saved with its geometry quantised.
TEST_F(LevelBuildTest, TheConsoleSkinIsTheBaseSkinQuantised) {
    fs::create_directories(fs::path(media.root) / "figures" / "post" / "_build");
    eRef<Actor> skin(new Actor);
    eRef<eNode> held(floor);
    floor->detach();
    skin->attachChild(floor);
    ASSERT_TRUE(
        saveObjectToArchive(media.pathOf("figures/post/_build/zero_pos.eskin").c_str(), skin, 177, false));
    forgetDirectoryListings();
    const std::string said = stdoutOf([] { compileSkinToWii(eString("figures\\post")); });
    const std::string separator = "// " + std::string(76, '-') + "\n";
    EXPECT_EQ(said.find(separator + "compileSkinToWii: figures\\post\n" + separator), 0u) << said;
    forgetDirectoryListings();
    eObject* saved = loadObjectFromArchive("figures\\post\\_build\\zero_pos_wii.eskin", 139, 177);
    ASSERT_TRUE(saved && saved->isKindOf(&Actor::typeInfo));
    eRef<Actor> output(static_cast<Actor*>(saved));
    auto* mesh = dynamic_cast<eTriMesh*>(output->findNode(eString("floor")));
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->getGeoSet()->packedVertices, nullptr) << "quantised";
    EXPECT_EQ(mesh->getGeoSet()->points[0], nullptr) << "the packed vertices replace the positions";
}

TEST_F(LevelBuildTest, ASourceThatIsNoSceneIsAnErrorNamingIt) {
    fs::create_directories(fs::path(media.root) / "levels" / "odd" / "_build");
    eRef<eGroup> group(new eGroup(eString("group")));
    ASSERT_TRUE(saveObjectToArchive(media.pathOf("levels/odd/_build/_source.ar").c_str(), group, 177, false));
    forgetDirectoryListings();
    EXPECT_EQ(fatalMessage([] { rebuildLevel(eString("levels\\odd")); }),
              "rebuildLevel: 'levels\\odd/_build/_source.ar' holds no scene.");
}

TEST(LevelFolderOfSourcePath, IsTheFolderHoldingTheSourceWithinTheSourceFolders) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"objects\\drzewo\\drzewo.max", "objects\\drzewo"},
        {"Levels\\Yard\\max\\yard.MAX", "Levels\\Yard\\max"},
        {"characters\\zub\\_animations\\run.max", "characters\\zub"},
        {"CHARACTERS\\zub\\_Animations\\run.max", "CHARACTERS\\zub"},
        {"bullets\\egg\\egg.max", "bullets\\egg"},
        {"objects\\crate.max", ""},
        {"work\\objects\\crate\\crate.max", ""},
        {"myfx\\spark\\spark.max", ""},
        {"crate.max", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(levelFolderOfSourcePath(c.path).c_str(), c.folder) << c.path;
}

} // namespace
