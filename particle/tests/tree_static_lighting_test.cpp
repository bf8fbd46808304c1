// Baked tree light: which proxies are lit and merged, the light a point receives from each kind of
// light, and the merged sprite meshes of a multi-billboard tree.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/tree_static_lighting.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A quad of four vertices from z 0 to z top with the given vertex colour (none: no colour array).
eRef<eGeoSet> quad(float x, const ePoint4* colour, float top = 10.0f) {
    // Vertices 0 and 1 make the bottom edge, 2 and 3 the top one. The colour test relies on this
    // order when it reads colours 0 and 2 as bottom and top.
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    set->normals[0] = new e3fXArray(4);
    const ePoint4 corners[4] = {{x - 1, 0, 0, 1}, {x + 1, 0, 0, 1}, {x - 1, 0, top, 1}, {x + 1, 0, top, 1}};
    for (int i = 0; i < 4; ++i) {
        (*set->points[0])[i] = corners[i];
        (*set->normals[0])[i] = ePoint4(0, -1, 0, 0);
    }
    if (colour) {
        set->colors = new eGeoArray<ePoint4>(4);
        for (int i = 0; i < 4; ++i)
            (*set->colors)[i] = *colour;
    }
    return set;
}

eSRP placed(const ePoint3& at) {
    eSRP srp = eSRP::identity();
    srp.position = at;
    return srp;
}

// Lights a scene whose ambient sums are easy to follow: 0.1 from the scene plus 0.2 from the one
// ambient light gives 0.3 per channel for trees under the environment.
class TreeLightingTest : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        scene->ambientColor = ePoint4(0.1f, 0.1f, 0.1f, 1.0f);
        // The baker is started without an owner or a message, so the current scene is what leads
        // it to the trees; this must be set before bake().
        eScene::setCurrent(scene.get());
        environment = new eEnvironment(eString("env"), scene.get());
        auto* ambient = new eAmbientLight(eString("sky"), environment);
        ambient->ambient = ePoint4(0.2f, 0.2f, 0.2f, 1.0f);
        environment->addLight(ambient);
    }
    // The scene is released with the fixture after this call, so the global pointer is cleared
    // first and cannot dangle.
    void TearDown() override { eScene::setCurrent(nullptr); }

    // A proxy at (100, 0, 0) with one billboard per material given, each holding one quad mesh.
    eProxy* addTree(eGroup* parent, const char* name, const char* target, std::vector<eMaterial*> materials,
                    const ePoint4* colour = nullptr, float top = 10.0f) {
        auto* proxy = new eProxy();
        proxy->setName(eString(name));
        proxy->setTarget(eString(target));
        // The offset of 100 tells proxy space from world space: the merged centres are expected at
        // 0, 5 and 10, not at 100 and up.
        proxy->setSRP(placed(ePoint3(100, 0, 0)));
        parent->attachChild(proxy);
        for (std::size_t i = 0; i < materials.size(); ++i) {
            auto* board = new eBillboard(eString("board"), proxy);
            // Boards stand 5 apart in x, so a merged vertex shows which board it came from.
            board->setSRP(placed(ePoint3(float(i) * 5.0f, 0, 20)));
            auto* mesh = new eTriMesh();
            mesh->setName(eString("leaves"));
            // The temporary reference from quad() ends with this statement; from then on the
            // geometry lives through the mesh.
            mesh->setGeoSet(quad(0.0f, colour, top).get());
            mesh->setMaterial(materials[i]);
            board->attachChild(mesh);
        }
        return proxy;
    }

    void bake() {
        stdoutOf([&] { baker->begin(nullptr, nullptr); });
    }

    // Counts direct children only. Before a merge the meshes sit one level down, inside the
    // boards, so an unmerged tree gives 0.
    static int meshCount(eGroup* group) {
        int n = 0;
        for (int i = 0; i < group->childCount(); ++i)
            n += group->child(i)->isKindOf(&eTriMesh::typeInfo) ? 1 : 0;
        return n;
    }

    eRef<eScene> scene{new eScene()};
    eEnvironment* environment = nullptr;
    // The two materials are built alike, so a merge that yields two meshes must have told the
    // objects apart rather than their contents.
    eRef<eMaterial> bark{new eMaterial(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8)))};
    eRef<eMaterial> leaves{new eMaterial(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8)))};
    eRef<ePrecomputeTreeStaticLighting> baker{new ePrecomputeTreeStaticLighting()};
};

TEST_F(TreeLightingTest, OnlyProxiesInsideAnEnvironmentWithATreePrefixAreLitAndMerged) {
    // Serves as a marker: a first vertex still equal to this colour after the bake means the tree
    // was not lit. The alpha of 0.5 also shows whether lighting touches alpha.
    const ePoint4 dim(0.1f, 0.1f, 0.1f, 0.5f);
    eProxy* outside = addTree(scene.get(), "lonely", "drzewo_oak", {bark.get(), bark.get()}, &dim);
    eProxy* capitals = addTree(environment, "oak", "DRZEWO_oak", {bark.get(), bark.get()}, &dim);
    eProxy* bush = addTree(environment, "bush", "Krzaczek_1", {bark.get(), bark.get()}, &dim);
    // The target's prefix decides on lighting while the proxy's own name decides on merging, so
    // this tree differs from the merged ones by its name alone.
    eProxy* kept = addTree(environment, "KEEP_oak", "drzewo_oak", {bark.get(), bark.get()}, &dim);
    eProxy* rock = addTree(environment, "rock", "kamien", {bark.get(), bark.get()}, &dim);
    eProxy* single = addTree(environment, "pine", "drzewo_pine", {bark.get()}, &dim);
    bake();

    // Finds the first mesh in either layout: directly under the proxy after a merge, or inside the
    // first board otherwise.
    const auto firstColour = [](eProxy* proxy) {
        eNode* first = proxy->child(0);
        auto* mesh = static_cast<eTriMesh*>(
            first->isKindOf(&eTriMesh::typeInfo) ? first : static_cast<eGroup*>(first)->child(0));
        return (*mesh->getGeoSet()->colors)[0];
    };
    const struct {
        const char* name;
        eProxy* proxy;
        bool lit;
        bool merged;
    } cases[] = {{"outside every environment", outside, false, false},
                 {"tree prefix in capitals", capitals, true, true},
                 {"bush prefix", bush, true, true},
                 {"KEEP_ is lit, not merged", kept, true, false},
                 {"other target", rock, false, false},
                 {"single billboard is never merged", single, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both boards of a merged tree use the same material, so exactly one mesh is left; the
        // child count below also shows that the boards are gone.
        EXPECT_EQ(meshCount(c.proxy) == 1, c.merged);
        EXPECT_EQ(c.proxy->childCount(), c.merged ? 1 : (c.proxy == single ? 1 : 2));
        EXPECT_EQ(firstColour(c.proxy) == dim, !c.lit);
    }
    // A single billboard adds ambient (scene 0.1 + light 0.2) to its colours; alpha stays.
    const ePoint4 lit = firstColour(single);
    EXPECT_FLOAT_EQ(lit.x, 0.4f);
    EXPECT_FLOAT_EQ(lit.w, 0.5f);
    // Lit meshes draw a private copy of their material, unlit by the scene's lights.
    auto* pine = static_cast<eTriMesh*>(static_cast<eGroup*>(single->child(0))->child(0));
    // The bark material is shared by every tree in this test, including the unlit ones, so
    // changing it in place would alter them too.
    EXPECT_NE(pine->getMaterial(), bark.get());
}

TEST_F(TreeLightingTest, AMultiBillboardTreeBecomesOneSpriteMeshPerMaterial) {
    // Bark boards stand at x 0 and 10 with the leaves between them at 5, so grouping by material
    // has to gather boards that are not neighbours.
    eProxy* tree = addTree(environment, "oak", "drzewo_oak", {bark.get(), leaves.get(), bark.get()});
    bake();

    ASSERT_EQ(tree->childCount(), 2);
    std::vector<eTriMesh*> merged;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(tree->child(i)->isKindOf(&eTriMesh::typeInfo));
        merged.push_back(static_cast<eTriMesh*>(tree->child(i)));
    }
    // Built in two passes: the bark boards in the first, the leaves in the second.
    const struct {
        // Four vertices per board: two bark boards give 8, the one leaf board gives 4.
        int vertices;
        std::vector<float> centresX;
    } expected[] = {{8, {0.0f, 10.0f}}, {4, {5.0f}}};
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const eGeoSet* set = merged[std::size_t(m)]->getGeoSet();
        // Has to stop the test on a mismatch, since the loop below uses i / 4 as an index into
        // centresX.
        ASSERT_EQ(set->points[0]->count, expected[m].vertices);
        for (int i = 0; i < set->points[0]->count; ++i) {
            const ePoint4& p = (*set->points[0])[i];
            // Four vertices in a row belong to one sprite and share its centre. Vertices 0 to 3 of
            // the bark mesh are at x 0, vertices 4 to 7 at x 10.
            EXPECT_EQ(p.x, expected[m].centresX[std::size_t(i / 4)]) << "vertex " << i;
            EXPECT_EQ(p.z, 20.0f) << "vertex " << i;
            // The corner's offset from the centre, as (x, z, -y): the quad's corners (+-1, 0, 0 or 10).
            const ePoint4& o = (*set->normals[0])[i];
            // The sign is dropped because the order of the corners within a sprite is not part of
            // this check.
            EXPECT_EQ(std::fabs(o.x), 1.0f) << "vertex " << i;
            EXPECT_TRUE(o.y == 0.0f || o.y == 10.0f) << "vertex " << i;
            EXPECT_EQ(o.z, 0.0f) << "vertex " << i;
        }
        // The stored positions are bare centres, all at z 20, so a box worked out from them would
        // have no height and the sprites could be culled while in view.
        EXPECT_TRUE(merged[std::size_t(m)]->hasFlags(eNode::LOCAL_BOX_LOCKED));
        // The box holds every sprite at any turn: a sphere of the offset's length round each centre.
        const eBox3 box = merged[std::size_t(m)]->getLocalBox();
        // The farthest corner is sqrt(1 + 100), about 10.05, from its centre, so the box should
        // reach roughly 9.95 to 30.05 in z; the check asks for 10 to 30.
        EXPECT_LE(box.minimum.z, 20.0f - 10.0f);
        EXPECT_GE(box.maximum.z, 20.0f + 10.0f);
    }
    EXPECT_NE(merged[0]->getMaterial(), merged[1]->getMaterial());
}

TEST_F(TreeLightingTest, ThePointsLightFollowsEachKindOfLight) {
    const ePoint3 centre(0, 0, 0), position(0, 0, 10);
    const struct {
        const char* name;
        int kind;       // 0 directional, 1 omni
        ePoint3 vector; // direction, or the omni light's position
        // The omni light's strength is 1 / (linear × distance). At distance 4 with 1 that is 1/4.
        // At distance 0.25 with 2 it would be 2, brighter than the light itself, but the distance
        // counts as 1 and gives 1/2.
        float linear;
        // Negative stands for no sphere. With 20 the point lies 10 above the centre, halfway to
        // the surface, and the expected 0.75 equals (1 + 10 / 20) / 2.
        float radius;
        // Distance weakens the light's own ambient of 0.2 but not the 0.1 passed in: 0.1 + 0.2 / 4
        // = 0.15 for the first omni case.
        float ambient, diffuse;
    } cases[] = {
        // The light's direction points away from the side it lights.
        {"directional from above", 0, {0, 0, -1}, 0, -1, 0.3f, 1.0f},
        {"directional facing away gives only ambient", 0, {0, 0, 1}, 0, -1, 0.3f, 0.0f},
        {"directional across a sphere", 0, {0, 0, -1}, 0, 20, 0.3f, 0.75f},
        {"omni above, attenuated at distance 4", 1, {0, 0, 14}, 1, -1, 0.1f + 0.2f / 4, 1.0f / 4},
        {"omni closer than one unit counts as one", 1, {0, 0, 10.25f}, 2, -1, 0.1f + 0.2f / 2, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate environment per case keeps the fixture's ambient light out of the sums.
        eRef<eEnvironment> lights(new eEnvironment(eString("lights")));
        if (c.kind == 0) {
            eRef<eDirectionalLight> sun(new eDirectionalLight(eString("sun")));
            sun->direction = c.vector;
            lights->addLight(sun.get());
        } else {
            eRef<eOmniLight> lamp(new eOmniLight(eString("lamp")));
            lamp->position = c.vector;
            // With the constant term at zero the falloff comes from the linear term and the
            // distance, which keeps the expected values simple fractions.
            lamp->constantAttenuation = 0.0f;
            lamp->linearAttenuation = c.linear;
            lights->addLight(lamp.get());
        }
        lights->light(0)->ambient = ePoint4(0.2f, 0.2f, 0.2f, 1.0f);
        lights->light(0)->diffuse = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
        const auto result = ePrecomputeTreeStaticLighting::lightPoint(
            position, centre, c.radius, {lights.get()}, ePoint4(0.1f, 0.1f, 0.1f, 0.0f));
        EXPECT_FLOAT_EQ(result.ambient.x, c.ambient);
        EXPECT_FLOAT_EQ(result.diffuse.x, c.diffuse);
        // The base ambient comes in with alpha 0 and a light at quarter strength could add just
        // 0.25, so alpha has to be set to 1 rather than summed.
        EXPECT_EQ(result.ambient.w, 1.0f);
        EXPECT_EQ(result.diffuse.w, 1.0f);
    }
}

TEST_F(TreeLightingTest, AMultiBillboardTreesColoursRunFromTheBlackColourUpToTheLitTop) {
    const ePoint4 none(0, 0, 0, 1);
    // Two boards select the multi-billboard colouring, and the KEEP_ name leaves them unmerged so
    // that a board's own vertex colours can still be read.
    eProxy* kept = addTree(environment, "KEEP_oak", "drzewo_oak", {bark.get(), bark.get()}, &none);
    bake();
    auto* mesh = static_cast<eTriMesh*>(static_cast<eGroup*>(kept->child(0))->child(0));
    const eGeoArray<ePoint4>& colours = *mesh->getGeoSet()->colors;
    // Ambient 0.3, no diffuse: top 0.7 × 0.3 = 0.21; bottom green (0, 1, 0); the texture is not a light map
    // so k = 2. Bottom vertex: (0 × 0.7 + 0.09) × 2 in red, (1 × 0.7 + 0.09) × 2 clamped in green.
    EXPECT_NEAR(colours[0].x, 0.18f, 1e-5f);
    // The sum is (0.7 + 0.09) × 2 = 1.58, so exactly 1 shows the clamp at work.
    EXPECT_EQ(colours[0].y, 1.0f);
    // Top vertex: (0.21 × 0.7 + 0.09) × 2 in every channel.
    EXPECT_NEAR(colours[2].x, 0.474f, 1e-5f);
    EXPECT_NEAR(colours[2].y, 0.474f, 1e-5f);
    EXPECT_EQ(colours[2].w, 1.0f);

    // A mesh with no height takes the bottom colour everywhere, not a division by zero.
    eProxy* flat = addTree(environment, "KEEP_flat", "drzewo_flat", {bark.get(), bark.get()}, &none, 0.0f);
    // This second bake goes over the first tree again, so the checks on its colours have to stay
    // above this line.
    bake();
    auto* flatMesh = static_cast<eTriMesh*>(static_cast<eGroup*>(flat->child(0))->child(0));
    // With top at 0 all four vertices lie at z 0, and a height fraction would be 0 / 0.
    for (int i = 0; i < 4; ++i) {
        const ePoint4& c = (*flatMesh->getGeoSet()->colors)[i];
        EXPECT_NEAR(c.x, 0.18f, 1e-5f) << "vertex " << i;
        EXPECT_EQ(c.y, 1.0f) << "vertex " << i;
    }
}

} // namespace
