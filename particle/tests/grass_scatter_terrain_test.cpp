// The scatter over real terrain: what the ground under a point answers (light, shadow, key colour,
// search window), where the passes put their copies and how far apart, and that a build repeats.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/resource_cache.h"
#include "particle/grass_scatter.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds small artificial scenes, flat squares of ground with chosen material layers, and runs the
// grass scatter over them. Two tests go through the whole begin call and read the copies back from
// the instance nodes. Two others call loadScatterConfig, prepareTerrain and sampleSurface by hand,
// in that order, to probe a single point. A last one feeds begin ground or models that it must
// refuse. The current scene and the object factory are global state: the fixture sets them up, and
// a test that makes its own scene has to point the current scene at it first.
constexpr std::uint32_t RED = 0xff0000ffu, GREEN = 0xff00ff00u, DARK = 0xff000010u, WHITE = 0xffffffffu;
// Side of the ground square and also the width and length of the scatter, so that the sown area
// and the ground coincide.
constexpr float SIZE = 1000.0f;

// A bitmap of columns: the left half one colour, the right half another.
eRef<eBitmap> halves(std::uint32_t left, std::uint32_t right) {
    // Colours are packed with red in the lowest byte, so 0xff0000ff is opaque red. Passing the
    // same colour twice gives a uniform layer, whose answer does not depend on the point sampled.
    eRef<eBitmap> bitmap(new eBitmap(2, 1, eBitmap::RGBA8));
    bitmap->setPixel(0, 0, left);
    bitmap->setPixel(1, 0, right);
    return bitmap;
}

// The order of the layers matters, because the sampler finds shadow, light and key pictures by
// their position for the given shader. The shader data set here can be replaced by the caller, as
// the light map case does.
eRef<eMaterial> shaderMaterial(const char* shader, const std::vector<eRef<eBitmap>>& layers) {
    eRef<eMaterial> material(new eMaterial());
    material->setName(eString("ground"));
    for (const eRef<eBitmap>& bitmap : layers)
        material->layers.push(eRef<eTexture>(new eTexture(bitmap.get())));
    eRef<eShaderDesc> description(new eShaderDesc(shader));
    description->addColor4f("g_shadowConstantColor", 0.2f, 0.4f, 0.6f, 1.0f);
    material->setShaderData(new eShaderData(description.get()));
    return material;
}

// A flat square from (0, 0) to (SIZE, SIZE) at height z; mapping channel 1 runs 0..1 across it.
eRef<eTriMesh> terrainMesh(eMaterial* material, float z, int channels = 2) {
    eRef<eGeoSet> set(new eGeoSet);
    const ePoint3 corners[4] = {ePoint3(0, 0, z), ePoint3(SIZE, 0, z), ePoint3(SIZE, SIZE, z),
                                ePoint3(0, SIZE, z)};
    set->numVertices = 4;
    // The number of channels is a parameter because some shaders need more of them: Lightmap2 is
    // refused with 2 and accepted with 3.
    set->numTexCoordArrays = channels;
    set->points[0] = new e3fXArray(4);
    for (int k = 0; k < channels; ++k)
        set->texCoords[k] = new eGeoArray<ePoint2>(4);
    for (int i = 0; i < 4; ++i) {
        (*set->points[0])[i] = ePoint4(corners[i].x, corners[i].y, corners[i].z, 1.0f);
        // Every channel gets the same coordinates, so x = 700 lands at u = 0.7 whichever channel a
        // layer is read through.
        for (int k = 0; k < channels; ++k)
            (*set->texCoords[k])[i] = ePoint2(corners[i].x / SIZE, corners[i].y / SIZE);
    }
    set->indices = new eGeoArray<ushort>(6);
    // Two triangles sharing the diagonal from corner 0 to corner 2, both counter-clockwise seen
    // from above.
    const ushort order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        (*set->indices)[i] = order[i];
    // Comes after the points and indices are filled, since the tree is built over those triangles.
    set->buildAABBTree();
    eRef<eTriMesh> mesh(new eTriMesh());
    mesh->setName(eString("terrain"));
    mesh->setGeoSet(set.get());
    mesh->setMaterial(material);
    mesh->setNoCollideFlags(0);
    return mesh;
}

// A stand-alone model made from the ground square with a single mapping channel. Its 1000 unit
// size plays no part in the spacing the tests expect, which follows the 10 and 20 of the config
// text.
eRef<eTriMesh> modelMesh(const char* name) {
    eRef<eMaterial> material(new eMaterial(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8))));
    eRef<eTriMesh> mesh = terrainMesh(material.get(), 0.0f, 1);
    mesh->setName(eString(name));
    return mesh;
}

// Prepares a config, a key picture and two ready models, so that begin finds everything it loads.
// Tests add the ground themselves, because its material decides the outcome.
class ScatterTerrainTest : public MediaFolderTest {
protected:
    void SetUp() override {
        // Grass keyed green (hue 120), poppies red (hue 0).
        eRef<eBitmap> keys(new eBitmap(20, 10, eBitmap::RGBA8));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                keys->setPixel(x, y, x < 10 ? GREEN : RED);
        // The empty file has to come first: tgaSave then writes the key picture to the same path,
        // and the other order would leave it blank.
        put("objects/px_scatter.tga", std::string());
        tgaSave(pathOf("objects/px_scatter.tga").c_str(), *keys);
        // One line per model, in the order of the colour blocks in the picture: tuft has the green
        // block, poppy the red one. The indices do not follow this order, since the flower gets 0
        // and the grass gets 1.
        put("objects/px_scatter.TXT", "grass:tuft 10 1\npoppy 20 2\n");
        // Registered under the names used in the config, one as a bare mesh and one inside a
        // group, so both shapes of a loaded object are covered.
        theFactory.add("tuft", modelMesh("tuft").get(), loadObjectProxy);
        // As the object loader gives an archive's single mesh: wrapped in a group.
        eRef<eGroup> wrapped(new eGroup(eString("objects/poppy")));
        wrapped->attachChild(modelMesh("poppy").get());
        theFactory.add("poppy", wrapped.get(), loadObjectProxy);
        eScene::setCurrent(scene.get());
        owner->setName(eString("meadow"));
        eSRP at = eSRP::identity();
        // With the owner in the middle, 500 units to each side cover 0..1000, the same square as
        // the ground.
        at.position = ePoint3(SIZE / 2, SIZE / 2, 0.0f);
        owner->setWorldSRP(at);
        scatter->width = SIZE;
        scatter->length = SIZE;
        // Numbers of copies asked for. The grass is expected to reach its 60, while the flowers
        // may fall short because half of the ground refuses them.
        scatter->numGrasses = 60;
        scatter->numFlowers = 20;
    }
    // Both are global and would otherwise reach into the next test.
    void TearDown() override {
        eScene::setCurrent(nullptr);
        theFactory.clear();
    }

    // Kind 0 ground at height 50 keyed green on the left half and red on the right.
    eTriMesh* addMeadow(float z = 50.0f) {
        // Layer 0 is plain white and layer 1 is the key. The shader is spelt with other capitals
        // than in the tests below, and both spellings must be recognised.
        eRef<eMaterial> material = shaderMaterial("grass1+S", {halves(WHITE, WHITE), halves(GREEN, RED)});
        eRef<eTriMesh> mesh = terrainMesh(material.get(), z);
        scene->attachChild(mesh.get());
        // The raw pointer stays valid after the local reference is gone because the scene holds
        // the mesh.
        return mesh.get();
    }

    std::string build() {
        return stdoutOf([&] { scatter->begin(owner.get(), nullptr); });
    }

    // Gives null when no model has that name. The pointer belongs to the scatter's instance, so it
    // must not be used once the scatter has been replaced.
    const eMultiTransform* nodeOf(const char* name) {
        for (int i = 0; i < scatter->instanceCount(); ++i)
            if (scatter->instance(i).name == name)
                return scatter->instance(i).node.get();
        return nullptr;
    }

    eRef<eScene> scene{new eScene()};
    eRef<Actor> owner{new Actor()};
    eRef<eGrassScatter> scatter{new eGrassScatter()};
};

TEST_F(ScatterTerrainTest, ThePassesPlaceCopiesOnTheGroundApartAndFlowersOnlyWhereTheirColourIs) {
    addMeadow();
    const std::string printed = build();
    EXPECT_NE(printed.find("meadow"), std::string::npos) << printed;
    EXPECT_NE(printed.find("<grass>: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("<flowers>: "), std::string::npos) << printed;

    const eMultiTransform* grass = nodeOf("tuft");
    const eMultiTransform* flowers = nodeOf("poppy");
    ASSERT_NE(grass, nullptr);
    ASSERT_NE(flowers, nullptr);
    EXPECT_EQ(grass->getName(), "mx: tuft");
    EXPECT_EQ(grass->getParent(), scene.get());
    EXPECT_EQ(grass->getInstanceCount(), 60);
    EXPECT_GT(flowers->getInstanceCount(), 0);
    // Index 0 is the poppy; after the build its node has shrunk to the copies really placed.
    EXPECT_EQ(flowers->getInstanceCount(), scatter->instance(0).placedCount);

    const struct {
        const eMultiTransform* node;
        float radius;
        bool rightHalfOnly;
    } passes[] = {{grass, 10.0f, false}, {flowers, 20.0f, true}};
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.node->getName().c_str());
        std::vector<ePoint3> at;
        std::vector<float> reach;
        for (int i = 0; i < pass.node->getInstanceCount(); ++i) {
            const eMatrix4 m = pass.node->getInstance(i);
            // The last row of the matrix holds the position.
            const ePoint3 p(m[3][0], m[3][1], m[3][2]);
            // The tolerance allows for the packed storage of the copies, which rounds positions.
            EXPECT_NEAR(p.z, 50.0f, 0.5f) << "copy " << i;
            EXPECT_TRUE(p.x >= 0.0f && p.x <= SIZE && p.y >= 0.0f && p.y <= SIZE) << "copy " << i;
            if (pass.rightHalfOnly) {
                // The key turns red at x = 500; the one unit of slack again covers rounding.
                EXPECT_GE(p.x, SIZE / 2 - 1.0f) << "copy " << i;
            }
            // Upright, scaled by at most the largest draw and shading factors.
            const float scale = m[2][2];
            EXPECT_GT(scale, 0.4f);
            EXPECT_LT(scale, 1.7f);
            at.push_back(p);
            // The distance a copy claims grows with its scale: a poppy scaled by 1.5 claims 20 *
            // 1.5 = 30 units.
            reach.push_back(pass.radius * scale);
        }
        // Compares each pair once, within one pass. The larger claim decides, not the sum: poppies
        // claiming 20 and 30 units must be at least 30 apart, less the 0.05 of slack. Distances
        // between grass and flowers are not checked.
        for (std::size_t a = 0; a < at.size(); ++a)
            for (std::size_t b = a + 1; b < at.size(); ++b)
                EXPECT_GE((at[a] - at[b]).length() + 0.05f, std::max(reach[a], reach[b]))
                    << "copies " << a << " and " << b;
    }

    // The light of white ground reaches every copy as its second texture.
    ASSERT_NE(scatter->areaColorTexture(), nullptr);
    const eBitmap* colours = scatter->areaColorTexture()->bitmap.get();
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(colours->getPixel(0, 0, false, false) & 0xffffffu, 0xffffffu);
    EXPECT_EQ(colours->getWidth(), 128);
}

// Guards against placement that depends on anything left over from an earlier build, such as a
// random sequence that simply runs on.
TEST_F(ScatterTerrainTest, ABuildOfTheSameSceneRepeatsExactly) {
    addMeadow();
    build();
    // Matrices are copied out by value, since the first scatter and its nodes are replaced below.
    std::vector<eMatrix4> first;
    for (const char* name : {"tuft", "poppy"})
        for (int i = 0; i < nodeOf(name)->getInstanceCount(); ++i)
            first.push_back(nodeOf(name)->getInstance(i));

    eRef<eScene> again(new eScene());
    scene = again;
    // Must follow the swap and precede the build, or begin would not work on the new scene.
    // addMeadow also attaches to whatever the member holds.
    eScene::setCurrent(scene.get());
    addMeadow();
    scatter = new eGrassScatter();
    // The new scatter starts from its defaults, so the values from SetUp are repeated; any
    // difference would change the result.
    scatter->width = scatter->length = SIZE;
    scatter->numGrasses = 60;
    scatter->numFlowers = 20;
    build();
    std::vector<eMatrix4> second;
    for (const char* name : {"tuft", "poppy"})
        for (int i = 0; i < nodeOf(name)->getInstanceCount(); ++i)
            second.push_back(nodeOf(name)->getInstance(i));
    // Stops the test on a mismatch, because the loop below indexes both lists by the first one's
    // size.
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << "copy " << i;
}

TEST_F(ScatterTerrainTest, TheGroundUnderAPointAnswersByLightKeyColourAndWindow) {
    // begin is not called here, so the models have to be loaded before a key hue can be matched to
    // one.
    scatter->loadScatterConfig();
    const int poppy = 0, none = eGrassScatter::SAMPLE_NONE;
    // The dark key has the same hue as RED but a red value of only 16 out of 255, so brightness
    // alone makes the difference. The point (1500, 500) lies beyond the 1000 unit square.
    const struct {
        const char* name;
        const char* shader;
        std::uint32_t shadow;
        std::uint32_t key;
        float groundZ;
        bool useHeight;
        ePoint3 at;
        bool grassPass;
        int expected;
    } cases[] = {
        {"grass pass takes grass on any key", "Grass1+s", 0, RED, 50, false, {700, 500, 0}, true, 1},
        {"flowers pass takes the hue's model", "Grass1+s", 0, RED, 50, false, {700, 500, 0}, false, poppy},
        {"flowers pass on a grass hue places nothing",
         "Grass1+s",
         0,
         GREEN,
         50,
         false,
         {700, 500, 0},
         false,
         none},
        {"a key too dark places nothing", "Grass1+s", 0, DARK, 50, false, {700, 500, 0}, true, none},
        {"no terrain under the point", "Grass1+s", 0, RED, 50, false, {1500, 500, 0}, true, none},
        {"deep shadow (lightness below 16)",
         "Terrain3+s_RGB",
         0xff0000ffu,
         RED,
         50,
         false,
         {700, 500, 0},
         true,
         none},
        {"shadow in blue only keeps lightness",
         "Terrain3+s_RGB",
         0xffff0000u,
         RED,
         50,
         false,
         {700, 500, 0},
         true,
         1},
        {"terrain outside the height window", "Grass1+s", 0, RED, 900, true, {700, 500, 0}, true, none},
        {"terrain inside the height window", "Grass1+s", 0, RED, 400, true, {700, 500, 0}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eRef<eScene> fresh(new eScene());
        eScene::setCurrent(fresh.get());
        std::vector<eRef<eBitmap>> layers(5, halves(WHITE, WHITE));
        const bool terrain3 = std::string(c.shader) == "Terrain3+s_RGB";
        // Terrain3 takes its shadow from layer 3 and its key from layer 4; the other ground has
        // its key in layer 1 and keeps just two layers.
        layers[terrain3 ? 3 : 0] = halves(c.shadow, c.shadow);
        layers[terrain3 ? 4 : 1] = halves(c.key, c.key);
        if (!terrain3)
            layers.resize(2);
        eRef<eMaterial> material = shaderMaterial(c.shader, layers);
        fresh->attachChild(terrainMesh(material.get(), c.groundZ).get());
        // Needs the ground already attached, and is repeated for each case because the scene is a
        // new one.
        scatter->prepareTerrain(fresh.get());
        scatter->useHeight = c.useHeight ? 1.0f : 0.0f;
        // With the owner at 0, ground at 400 is accepted and ground at 900 refused, so the limit
        // lies below the full height of 1000.
        scatter->height = 1000.0f;
        scatter->setOwnerHeight(0.0f);

        // Point, scale and colour are passed in and changed by the call, so each case starts from
        // its own values.
        ePoint3 point = c.at;
        float scale = 1.0f;
        std::uint32_t colour = 0;
        EXPECT_EQ(scatter->sampleSurface(point, scale, colour, c.grassPass, false), c.expected);
        // Model indices start at 0; for a miss the outputs are not checked.
        if (c.expected >= 0) {
            EXPECT_FLOAT_EQ(point.z, c.groundZ);
            // Full light and a key of value 1.
            EXPECT_FLOAT_EQ(scale, 1.1f);
        }
    }
    // The scene of the last case is gone by now, so the current scene goes back to the fixture's.
    eScene::setCurrent(scene.get());
}

// Asks for the colour alone through the last argument. The answer is then SAMPLE_HIT instead of a
// model index, even though the key layer is plain white.
TEST_F(ScatterTerrainTest, ShadowAndLightMapsGiveTheSampledColour) {
    scatter->loadScatterConfig();
    struct Case {
        const char* name;
        const char* shader;
        std::uint32_t light;
        std::uint32_t expected;
    } cases[] = {
        // No shadow: full light on white vertex colours.
        {"no shadow", "Terrain3+s_RGB", 0xff000000u, 0xffffffffu},
        // Shadow beyond the minimum is held at 0.6.
        {"shadow held at the minimum", "Terrain3+s_RGB", 0xffff0000u, 0xff999999u},
        // Light map 0..1 scaled to 0..2 (minimum 0, maximum 1): 64 -> 0.6 (held), 128 -> 1.0, 255 -> 1.
        {"light map", "Lightmap2+s", 0xffff8040u, 0xffffff99u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eRef<eScene> fresh(new eScene());
        eScene::setCurrent(fresh.get());
        const bool lightMap = std::string(c.shader) == "Lightmap2+s";
        std::vector<eRef<eBitmap>> layers(lightMap ? 3 : 5, halves(WHITE, WHITE));
        // The light map sits in layer 1, the Terrain3 shadow in layer 3; the remaining layers stay
        // white.
        layers[lightMap ? 1 : 3] = halves(c.light, c.light);
        eRef<eMaterial> material = shaderMaterial(c.shader, layers);
        if (lightMap) {
            eRef<eShaderDesc> description(new eShaderDesc(c.shader));
            description->addFloat("g_minLightmapVal", 0.0f);
            description->addFloat("g_maxLightmapVal", 1.0f);
            // Replaces the data from shaderMaterial, which lacks the range used to scale the light
            // map.
            material->setShaderData(new eShaderData(description.get()));
        }
        eRef<eTriMesh> mesh = terrainMesh(material.get(), 0.0f, lightMap ? 3 : 2);
        fresh->attachChild(mesh.get());
        scatter->prepareTerrain(fresh.get());
        ePoint3 point(300, 300, 0);
        float scale = 1.0f;
        std::uint32_t colour = 0;
        EXPECT_EQ(scatter->sampleSurface(point, scale, colour, true, true), eGrassScatter::SAMPLE_HIT);
        // Red is the lowest byte: the light map's red 64 becomes 64 / 255 * 2 = 0.5, is raised to
        // 0.6 and ends as 0x99.
        EXPECT_EQ(colour, c.expected) << std::hex << colour;
    }
    eScene::setCurrent(scene.get());
}

TEST_F(ScatterTerrainTest, TerrainOrModelsTheScatterCannotUseAreFatal) {
    // The first two cases are exactly one short of what the shader needs, which pins down the
    // limit. The texts are compared literally, numbers included.
    const struct {
        const char* name;
        const char* shader;
        int textures;
        int channels;
        const char* model;
        const char* message;
    } cases[] = {
        {"too few textures", "Terrain3+s_RGB", 4, 2, nullptr,
         ": Nie wiem dlaczego, ale materiał 'ground' ma 4 tekstur.\nPowinien mieć conajmniej 5."},
        {"too few mapping channels", "Lightmap2+s", 3, 2, nullptr,
         ": Nie wiem dlaczego, ale mesh ma tylko 2 kanałów mapowainia.\nPowinien mieć conajmniej 3."},
        {"a model that is not one mesh", "Grass1+s", 2, 2, "group",
         "tuft: Może być tylko jeden mesh w obiekcie."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eRef<eScene> fresh(new eScene());
        eScene::setCurrent(fresh.get());
        eRef<eMaterial> material = shaderMaterial(
            c.shader, std::vector<eRef<eBitmap>>(std::size_t(c.textures), halves(WHITE, GREEN)));
        fresh->attachChild(terrainMesh(material.get(), 0.0f, c.channels).get());
        if (c.model) {
            eRef<eGroup> two(new eGroup(eString("pair")));
            // Two meshes in one group, unlike the poppy's group in SetUp, which holds a single
            // mesh and is accepted.
            two->attachChild(modelMesh("a").get());
            two->attachChild(modelMesh("b").get());
            // Removes the good models for the rest of the test, which is why this case stands
            // last.
            theFactory.clear();
            theFactory.add("tuft", two.get(), loadObjectProxy);
        }
        // A fresh scatter for each case, so nothing from a failed begin carries over.
        scatter = new eGrassScatter();
        std::string message = fatalMessage([&] { stdoutOf([&] { scatter->begin(owner.get(), nullptr); }); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The message must also name the culprit: the model if one was swapped in, otherwise the
        // ground mesh.
        EXPECT_NE(message.find(c.model ? "tuft" : "terrain"), std::string::npos) << message;
        // The stand-in box actor leaves the scene even when the build fails.
        EXPECT_EQ(fresh->findChild(eString("ALBoxOwner")), nullptr);
    }
    eScene::setCurrent(scene.get());
}

} // namespace
