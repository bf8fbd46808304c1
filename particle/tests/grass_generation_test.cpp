// The level build's grass step: the placeholders it finds, the progress it reports, and what is
// left of a placeholder afterwards.
#include "engine/build/level_build.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "particle/grass_generation.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the grass step on a small level built in memory and compares its printed text, its progress
// calls and the scene tree left behind. SetUp() writes what the step reads from the media folder:
// a colour key, a list and one archived model for each list entry. Each test then hangs actors
// under the root, calls run(), and inspects the recorder and the tree. Placeholders are told from
// other actors by their script name alone, so addActor() is all it takes to make one.
class Recorder : public eCompileCallback {
public:
    void progress(int current, int total, const char* text) override {
        calls.push_back(std::to_string(current) + "/" + std::to_string(total) + " " + text);
    }
    std::vector<std::string> calls;
};

// The parent holds the new actor, and the returned pointer is good only while it stays attached.
// After a run, the pointer to a removed placeholder must not be used.
Actor* addActor(eGroup* parent, const char* name, const char* script) {
    auto* actor = new Actor();
    actor->setName(eString(name));
    actor->setDefName(eString(script));
    parent->attachChild(actor);
    return actor;
}

class GrassGenerationTest : public MediaFolderTest {
protected:
    static void SetUpTestSuite() {
        registerParticleTestClasses();
        installArchiveFileAccess();
    }
    void SetUp() override {
        // Two cells of 10 x 10 pixels, green then red, matching the two list lines in order: tuft
        // takes green and poppy takes red.
        eRef<eBitmap> keys(new eBitmap(20, 10, eBitmap::RGBA8));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                keys->setPixel(x, y, x < 10 ? 0xff00ff00u : 0xff0000ffu);
        put("objects/px_scatter.tga", std::string());
        tgaSave(pathOf("objects/px_scatter.tga").c_str(), *keys);
        put("objects/px_scatter.TXT", "grass:tuft 10 1\npoppy 5 1\n");
        // The models, as the object loader finds them.
        const ePoint3 corners[4] = {ePoint3(-5, 0, 0), ePoint3(-5, 0, 20), ePoint3(5, 0, 0),
                                    ePoint3(5, 0, 20)};
        for (const char* model : {"tuft", "poppy"}) {
            eRef<eGroup> root(new eGroup(eString(model)));
            auto* mesh = new eTriMesh();
            mesh->setName(eString(model));
            // An upright quad, 10 wide and 20 high, with its corners in strip order.
            mesh->setGeoSet(egeo::createStripQuad(corners, ePoint3(0, 0, 1)));
            // One texture exactly: the scatter refuses a model whose material is missing or has a
            // different number of textures.
            mesh->setMaterial(new eMaterial(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8))));
            root->attachChild(mesh);
            const std::string path = std::string("objects/") + model + "/_build/_output.ar";
            put(path, std::string());
            // A fatal failure in SetUp() keeps the test body from running, so a model that was not
            // saved is reported here and not as a puzzling failure of the generation.
            ASSERT_TRUE(saveObjectToArchive(pathOf(path).c_str(), root.get(), 177, false));
        }
    }

    // Captures both streams, one call inside the other, and returns standard output followed by
    // standard error. The order between the two is lost, so callers should only look for pieces of
    // text.
    std::string run(eCompileCallback* callback, int offset, int scale) {
        std::string err;
        std::string out =
            stdoutOf([&] { err = stderrOf([&] { generateGrass(root.get(), callback, offset, scale); }); });
        return out + err;
    }

    eRef<eGroup> root{new eGroup(eString("level"))};
};

TEST_F(GrassGenerationTest, ASceneWithoutPlaceholdersOnlyPrintsTheBannersAndTheTime) {
    // An actor with another script must be passed over: it is not reported and is still attached
    // afterwards.
    addActor(root.get(), "horse", "scripts\\Horse");
    Recorder recorder;
    const std::string said = run(&recorder, 1, 2);
    EXPECT_TRUE(contains(said, "....................generateGrass....................\n")) << said;
    EXPECT_TRUE(contains(said, "\n    - generation took ")) << said;
    EXPECT_TRUE(contains(said, " seconds.\n......................................................\n"))
        << said;
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(root->childCount(), 1);
}

TEST_F(GrassGenerationTest, EachPlaceholderIsReportedScatteredAndRemovedUnlessItHasChildren) {
    auto* inner = new eGroup(eString("meadows"));
    root->attachChild(inner);
    addActor(inner, "north", "scripts\\GrassScatter");
    // Written in another case than the other two, because script names are matched without regard
    // to case.
    Actor* parent = addActor(root.get(), "south", "SCRIPTS\\grassscatter");
    parent->attachChild(new eGroup(eString("stone")));
    addActor(root.get(), "east", "scripts\\GrassScatter");

    std::vector<Actor*> found;
    collectGrassPlaceholders(root.get(), found);
    // The search goes down into groups and keeps the order of the tree: north inside the first
    // group, then south, then east.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->getName(), "north");

    Recorder recorder;
    const std::string said = run(&recorder, 1, 2);
    // With three placeholders, offset 1 and scale 2, the count starts at 1 * 3 = 3 and the total
    // is 2 * 3 = 6, so this step fills the second half of a shared progress bar.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"3/6 grass: 1/3 (north)", "4/6 grass: 2/3 (south)",
                                                        "5/6 grass: 3/3 (east)"}));
    EXPECT_EQ(inner->childCount(), 0);
    // The group and south remain; east is gone.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(1), parent) << "the placeholder with a child stays as a plain actor";
    // The script name is cleared, so a later search would no longer take this actor for a
    // placeholder.
    EXPECT_TRUE(parent->defName().isEmpty());
    // The Polish report says that this GrassScatter may not have children attached.
    EXPECT_TRUE(contains(said, "GrassScatter 'south' nie może mieć podłączonych dzieci.")) << said;
    // The instances are printed once, after the last placeholder.
    EXPECT_TRUE(contains(said, "// Scatter Instances:\n - poppy")) << said;
    // First and last position agree only if the heading occurs once. The check above has already
    // ruled out that both searches found nothing.
    EXPECT_EQ(said.find("// Scatter Instances:"), said.rfind("// Scatter Instances:"));
}

} // namespace
