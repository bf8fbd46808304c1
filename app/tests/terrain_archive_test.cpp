// The archiver's layered terrain read back with the program's classes: a patch with a second
// mapping that spans it once (the first repeats it "tile" times), five layers under the terrain
// shader, and the footprints' rule reading layers 3 and 4 where a trace hits it; and a surface
// whose texture is an image list keeps only the list's name for the level's load.
#include "app/program_classes.h"
#include "app/tests/run_process.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/material/shader_factory.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tex_coord_tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/text_utils.h"
#include "particle/foot_prints.h"
#include "testing/fatal_capture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// A 24-bit picture 2 wide whose rows, top first, have the grey values given. The top row is the
// one at v = 0, as the device draws it and the sampler reads it.
void writeBands(const fs::path& path, const std::vector<int>& rows) {
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, char(rows.size()), 0, 24, 0x20};
    for (int grey : rows)
        tga.append(2 * 3, char(grey));
    std::ofstream(path, std::ios::binary) << tga;
}

// Finds descriptions by name, as the renderer's factory does, so that read shader data keeps its
// description.
struct NamedShaders : eShaderFactory {
    eRef<eShaderDesc> terrain{new eShaderDesc("Terrain3+s_RGB")};
    void load() override {}
    eShaderDesc* find(const char* name) override {
        return strEqualNoCase(name, terrain->name.c_str()) ? terrain.get() : nullptr;
    }
    eShaderDesc* getDefault() override { return terrain.get(); }
    void setBlurAmount(float) override {}
    void setSelected(bool) override {}
    void setSelectionColor(float, float, float) override {}
};

class TerrainArchive : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        registerProgramClasses();
        installArchiveFileAccess();
        eShaderFactory::instance = new NamedShaders;
    }
    void TearDown() override { eShaderFactory::instance = nullptr; }

    eRef<eGroup> archive(const std::string& content) {
        std::ofstream(_folder.path() / "scene.xml")
            << "<scene><environment name=\"global_env\">" << content << "</environment></scene>";
        const fs::path output = _folder.path() / "out.ar";
        Process archiver(ARCHIVER_PATH, {(_folder.path() / "scene.xml").string(), output.string()}, {},
                         _folder.path(), "archiver");
        Outcome outcome = archiver.wait();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        eObject* loaded = loadObjectFromArchive(output.string().c_str(), 139, 177);
        EXPECT_TRUE(loaded && loaded->isKindOf(&eGroup::typeInfo));
        return eRef<eGroup>(loaded && loaded->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(loaded)
                                                                          : nullptr);
    }

    TemporaryFolder _folder{"quill-terrain-archive"};
};

TEST_F(TerrainArchive, HoovesReadTheLayersAtTheSecondMapping) {
    // Along the patch's second edge: layer 3 dark in the second quarter (grass), layer 4 bright in
    // the third (snow); elsewhere sand.
    writeBands(_folder.path() / "colour.tga", {120, 120, 120, 120});
    writeBands(_folder.path() / "grass.tga", {200, 0, 200, 200});
    writeBands(_folder.path() / "snow.tga", {30, 30, 255, 30});
    eRef<eGroup> scene = archive("<terrain name=\"lane\" corner=\"100,-200,5\" edge1=\"400,0,0\" "
                                 "edge2=\"0,800,0\" texture=\"colour.tga\" tile=\"4\" "
                                 "layers=\"colour.tga colour.tga grass.tga snow.tga\"/>");
    ASSERT_TRUE(scene);
    auto* lane = dynamic_cast<eTriMesh*>(scene->findNode(eString("lane")));
    ASSERT_TRUE(lane);
    eMaterial* material = lane->getMaterial();
    ASSERT_TRUE(material);
    ASSERT_EQ(material->layers.count(), 5);
    ASSERT_TRUE(material->shaderData && material->shaderData->description);
    EXPECT_STREQ(material->shaderData->description->name.c_str(), "Terrain3+s_RGB");
    ASSERT_EQ(lane->getGeoSet()->numTexCoordArrays, 2);

    struct Case {
        float y;
        float speed;
        int row;
    } const cases[] = {
        {-100.0f, 26.0f, eFootPrints::ROW_SAND},
        {100.0f, 26.0f, eFootPrints::ROW_GRASS},
        {100.0f, 10.0f, -1},
        {300.0f, 26.0f, eFootPrints::ROW_SNOW},
        {300.0f, 20.0f, eFootPrints::ROW_SAND},
        {500.0f, 26.0f, eFootPrints::ROW_SAND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        eTexCoordTracer tracer(56);
        tracer.traceNode(lane, ePoint3(250.0f, c.y, 50.0f), ePoint3(250.0f, c.y, -50.0f));
        ASSERT_EQ(tracer.hitNode, lane);
        ASSERT_EQ(tracer.textureSetCount, 2);
        // The second mapping spans the patch once; the first repeats it four times.
        EXPECT_NEAR(tracer.texCoords[1].x, 150.0f / 400.0f, 1e-4f);
        EXPECT_NEAR(tracer.texCoords[1].y, (c.y + 200.0f) / 800.0f, 1e-4f);
        EXPECT_NEAR(tracer.texCoords[0].y, 4.0f * (c.y + 200.0f) / 800.0f, 1e-3f);
        const ePoint2 uv = tracer.texCoords[1];
        EXPECT_EQ(eFootPrints::terrainRow(material->layers[4]->sample(uv.x, uv.y),
                                          material->layers[3]->sample(uv.x, uv.y), c.speed, false),
                  c.row);
    }
}

TEST_F(TerrainArchive, AnImageListTextureKeepsOnlyItsName) {
    eRef<eGroup> scene = archive("<quad name=\"cloth\" texture=\"levels\\fx01\\flag.ifl\"/>");
    ASSERT_TRUE(scene);
    auto* cloth = dynamic_cast<eTriMesh*>(scene->findNode(eString("cloth")));
    ASSERT_TRUE(cloth && cloth->getMaterial() && cloth->getMaterial()->layers.count() > 0);
    const eBitmap* list = cloth->getMaterial()->layers[0]->bitmap.get();
    ASSERT_TRUE(list);
    EXPECT_STREQ(list->getName().c_str(), "levels\\fx01\\flag.ifl");
    EXPECT_EQ(list->getWidth(), 0) << "the level's load replaces it with the list";
}

} // namespace
