/*
 * Tests the four passes that walk a tree of meshes and replace equal bitmaps, texture layers,
 * material states and materials by the one stored first. A layer matches only on the same bitmap
 * object and a material only on the same layer objects, so bitmaps must be combined before layers,
 * and layers before materials. The table tests build a small tree, run one pass, and check both
 * the returned number of replacements and which object the second mesh ends up with.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/combine_actions.h"
#include "engine/scene/nodes/shared_materials.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

eRef<eBitmap> namedBitmap(const char* name, std::uint32_t fill) {
    eRef<eBitmap> bitmap(new eBitmap(4, 4, eBitmap::RGBA8));
    bitmap->setName(eString(name));
    std::uint8_t* pixels = bitmap->getPixels();
    // The 4 by 4 bitmap has 16 pixels of 4 bytes each. The fill word is copied in memory order, so
    // which channel a byte lands in depends on the machine; the tests need only equal or different
    // pixels.
    for (int i = 0; i < 16; ++i)
        std::memcpy(pixels + 4 * i, &fill, 4);
    return bitmap;
}

// The mesh becomes the parent's next child and is kept alive by it, so callers may drop the
// result. The order of calls fixes the index materialOf expects.
eTriMesh* meshWith(eGroup* parent, eMaterial* material) {
    return new eTriMesh(eString("m"), parent, material, -1, -1, -1, 1, 1, 1);
}

// The cast is unchecked, so the index must name a child that is a mesh.
eMaterial* materialOf(eGroup* root, int index) {
    return static_cast<eTriMesh*>(root->child(index))->getMaterial();
}

using CombineActions = SceneTest;

TEST_F(CombineActions, BitmapsCombineByNameWithoutLetterCaseAndNeverByPixels) {
    // The fills differ in the row whose names match and agree in the rows whose names do not, so a
    // comparison by pixels would fail every row. combined serves as the expected count and also as
    // the choice of the surviving bitmap.
    struct Case {
        const char* what;
        const char* first;
        std::uint32_t firstFill;
        const char* second;
        std::uint32_t secondFill;
        int combined;
    } cases[] = {
        {"names differing in case, other pixels", "Stone.tga", 0xFF0000FF, "STONE.TGA", 0xFF00FF00, 1},
        {"empty names, the same pixels", "", 0xFF0000FF, "", 0xFF0000FF, 0},
        {"one name empty", "stone.tga", 0xFF0000FF, "", 0xFF0000FF, 0},
        {"other names, the same pixels", "stone.tga", 0xFF0000FF, "grass.tga", 0xFF0000FF, 0},
    };
    for (const Case& c : cases) {
        eRef<eBitmap> first = namedBitmap(c.first, c.firstFill);
        eRef<eBitmap> second = namedBitmap(c.second, c.secondFill);
        eRef<eGroup> root(new eGroup);
        meshWith(root, new eMaterial(first.get()));
        eRef<eMaterial> both(new eMaterial(second.get()));
        both->setNumTextures(2);
        both->layers[1] = new eTexture(first.get());
        meshWith(root, both);
        // The layer already on the stored bitmap is not a replacement.
        EXPECT_EQ(runImageCombiner(root, false), c.combined) << c.what;
        EXPECT_EQ(both->layers[0]->bitmap.get(), c.combined ? first.get() : second.get()) << c.what;
        EXPECT_EQ(both->layers[1]->bitmap.get(), first.get()) << c.what;
    }
}

TEST_F(CombineActions, TextureLayersCombineOnlyWithTheSameObjectsAndClampBits) {
    eRef<eBitmap> bitmap = namedBitmap("stone.tga", 0xFFFFFFFF);
    // Same name and same pixels as the first bitmap but another object: the layer pass must keep
    // them apart, since joining them is the bitmap pass's work.
    eRef<eBitmap> twin = namedBitmap("stone.tga", 0xFFFFFFFF);
    eRef<eTexTransform> transform(new eTexTransform);
    struct Case {
        const char* what;
        eBitmap* secondBitmap;
        std::uint32_t secondFlags;
        eTexTransform* secondTransform;
        int combined;
    } cases[] = {
        {"alike", bitmap, eTexture::LINEAR_MAG, nullptr, 1},
        {"clamp U differs", bitmap, eTexture::LINEAR_MAG | eTexture::CLAMP_U, nullptr, 0},
        {"clamp V differs", bitmap, eTexture::LINEAR_MAG | eTexture::CLAMP_V, nullptr, 0},
        {"bit 0x4 differs", bitmap, 0, nullptr, 0},
        {"only bit 0x8 differs", bitmap, eTexture::LINEAR_MAG | eTexture::NO_MIPMAPS, nullptr, 1},
        {"another bitmap of the same name", twin, eTexture::LINEAR_MAG, nullptr, 0},
        {"a transform on one", bitmap, eTexture::LINEAR_MAG, transform, 0},
    };
    for (const Case& c : cases) {
        // This layer keeps the flags its constructor gives it. The rows rely on those being equal
        // to LINEAR_MAG in the bits that are compared, so a changed default would break the row
        // that expects equal layers to combine.
        eRef<eTexture> first(new eTexture(bitmap.get()));
        eRef<eTexture> second(new eTexture(c.secondBitmap));
        second->flags = c.secondFlags;
        second->transform = c.secondTransform;
        eRef<eGroup> root(new eGroup);
        meshWith(root, new eMaterial(first.get()));
        meshWith(root, new eMaterial(second.get()));
        EXPECT_EQ(runTextureCombiner(root, false), c.combined) << c.what;
        EXPECT_EQ(materialOf(root, 1)->layers[0].get(), c.combined ? first.get() : second.get()) << c.what;
    }
}

TEST_F(CombineActions, MaterialStatesCombineWhateverTheirDiffuseColour) {
    // Only the second state is changed, and the first keeps its defaults. The first row therefore
    // needs a default emissive of (0, 0, 0, 1), or diffuse would not be the only difference.
    struct Case {
        const char* what;
        ePoint4 diffuse;
        ePoint4 emissive;
        int combined;
    } cases[] = {
        {"diffuse differs", {1, 0, 0, 1}, {0, 0, 0, 1}, 1},
        {"emission differs", {0.5f, 0.5f, 0.5f, 1}, {0, 1, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        eRef<eMaterialState> first(new eMaterialState);
        eRef<eMaterialState> second(new eMaterialState);
        second->diffuse = c.diffuse;
        second->emissive = c.emissive;
        eRef<eGroup> root(new eGroup);
        for (eMaterialState* state : {first.get(), second.get()}) {
            eRef<eMaterial> material(new eMaterial);
            material->materialState = state;
            meshWith(root, material);
        }
        // A material without a state is in the tree as well: the pass has to step over the null
        // pointer and leave the count unchanged.
        meshWith(root, new eMaterial);
        EXPECT_EQ(runMaterialStateCombiner(root, false), c.combined) << c.what;
        EXPECT_EQ(materialOf(root, 1)->materialState.get(), c.combined ? first.get() : second.get())
            << c.what;
    }
}

// The stored material's state decides: a stateless one takes a later one with a state, not the
// other way round; and every other compared field keeps materials apart.
TEST_F(CombineActions, MaterialsCombineByTheStoredOnesFields) {
    eRef<eTexture> layer(new eTexture(namedBitmap("stone.tga", 0xFFFFFFFF).get()));
    eRef<eMaterialState> state(new eMaterialState);
    auto withState = [&](eMaterial* m) { m->materialState = state; };
    auto noState = [](eMaterial*) {};
    // The first mesh's material is met first and becomes the stored one. If it has no state, the
    // later material's state is not compared, and the second mesh ends up on the stateless
    // material. The name is not compared either, so the stored material's name is the one that
    // stays.
    struct Case {
        const char* what;
        std::function<void(eMaterial*)> first;
        std::function<void(eMaterial*)> second;
        int combined;
    } cases[] = {
        {"alike", noState, noState, 1},
        {"stateless stored first", noState, withState, 1},
        {"state stored first", withState, noState, 0},
        {"two-sided differs", noState, [](eMaterial* m) { m->flags |= eMaterial::TWO_SIDED; }, 0},
        {"on top differs", noState, [](eMaterial* m) { m->flags |= eMaterial::ON_TOP; }, 0},
        {"blend mode differs", noState, [](eMaterial* m) { m->setTranspMode(1); }, 0},
        {"alpha reference without alpha test", [](eMaterial* m) { m->alphaRef = 0.5f; }, noState, 1},
        {"alpha reference under alpha test",
         [](eMaterial* m) {
             // Alpha test is switched on in both materials, leaving the reference of 0.5 as the
             // only difference. The row before has the same difference with the test off, and
             // there it is ignored.
             m->setAlphaTest(true);
             m->alphaRef = 0.5f;
         },
         [](eMaterial* m) { m->setAlphaTest(true); }, 0},
        {"surface differs", noState, [](eMaterial* m) { m->surface.step = 3; }, 0},
        {"another layer object", noState,
         [](eMaterial* m) { m->layers[0] = new eTexture(m->layers[0]->bitmap); }, 0},
        {"names differ", noState, [](eMaterial* m) { m->name = eString("other"); }, 1},
    };
    for (const Case& c : cases) {
        // Both materials start on the same layer object, so whatever the pass can tell apart comes
        // from the row's two functions.
        eRef<eMaterial> first(new eMaterial(layer.get()));
        eRef<eMaterial> second(new eMaterial(layer.get()));
        c.first(first);
        c.second(second);
        eRef<eGroup> root(new eGroup);
        meshWith(root, first);
        meshWith(root, second);
        EXPECT_EQ(runMaterialCombiner(root, false), c.combined) << c.what;
        EXPECT_EQ(materialOf(root, 1), c.combined ? first.get() : second.get()) << c.what;
    }
}

// A node of the class of depthless groups, as the class table names it.
class DepthlessGroup : public eGroup {
public:
    // This type record is all that sets the group apart from a plain eGroup, so the pass has to
    // recognise a depthless node through it.
    const eTypeInfo* getTypeInfo() const override { return &info; }
    static constexpr eTypeInfo info{"eDepthless", 0x443322EE, &eGroup::typeInfo,
                                    nullptr,      nullptr,    eTypeInfo::CONCRETE};
};

TEST_F(CombineActions, GeometryUnderADepthlessNodeKeepsItsMaterials) {
    eRef<eTexture> layer(new eTexture(namedBitmap("stone.tga", 0xFFFFFFFF).get()));
    eRef<eGroup> root(new eGroup);
    meshWith(root, new eMaterial(layer.get()));
    eGroup* depthless = new DepthlessGroup;
    root->attachChild(depthless);
    // Equal to the material above, layer object included, so anywhere else in the tree it would be
    // replaced and the count would be 1.
    eMaterial* hidden = new eMaterial(layer.get());
    meshWith(depthless, hidden);
    EXPECT_EQ(runMaterialCombiner(root, false), 0);
    EXPECT_EQ(static_cast<eTriMesh*>(depthless->child(0))->getMaterial(), hidden);
}

// Two meshes loaded alike (each its own bitmap, layer, state and material) end up on one material
// when the four run in order.
TEST_F(CombineActions, TheFourInOrderLeaveOneMaterial) {
    eRef<eGroup> root(new eGroup);
    for (const char* name : {"stone.tga", "Stone.TGA"}) {
        // The temporary bitmap reference ends with this statement; by then the new material's
        // layer holds the bitmap.
        eRef<eMaterial> material(new eMaterial(namedBitmap(name, 0xFFFFFFFF).get()));
        material->materialState = new eMaterialState;
        meshWith(root, material);
    }
    // Each pass prepares a later one. Sharing the bitmap makes the two layers equal, and sharing
    // layer and state makes the two materials equal. Run first, the material pass would see two
    // different layer objects and combine nothing.
    EXPECT_EQ(runImageCombiner(root, false), 1);
    EXPECT_EQ(runTextureCombiner(root, false), 1);
    EXPECT_EQ(runMaterialStateCombiner(root, false), 1);
    EXPECT_EQ(runMaterialCombiner(root, false), 1);
    EXPECT_EQ(materialOf(root, 0), materialOf(root, 1));
}

// Materials held outside the tree, as the shared models hold theirs.
class SharedMaterials final : public eSharedMaterialsLink {
public:
    // process returns the material to use from now on, which may be another than the one passed
    // in, so the result must be stored back or the list would keep its duplicate.
    void processMaterials(eMaterialProcessor& processor) override {
        for (eRef<eMaterial>& material : materials)
            material = processor.process(material);
    }
    std::vector<eRef<eMaterial>> materials;
};

TEST_F(CombineActions, SharedModelMaterialsAreCombinedAfterTheTree) {
    eRef<eTexture> layer(new eTexture(namedBitmap("stone.tga", 0xFFFFFFFF).get()));
    eRef<eGroup> root(new eGroup);
    eMaterial* inTree = new eMaterial(layer.get());
    meshWith(root, inTree);
    SharedMaterials shared;
    shared.materials = {eRef<eMaterial>(new eMaterial(layer.get()))};
    // The link points to a local object, so it is reset to null before that object goes out of
    // scope.
    setSharedMaterialsLink(&shared);
    EXPECT_EQ(runMaterialCombiner(root, false), 1);
    setSharedMaterialsLink(nullptr);
    // The order matters for which one survives: had the shared list gone first, its own material
    // would have been stored and the mesh in the tree moved onto it.
    EXPECT_EQ(shared.materials[0].get(), inTree);
}

TEST_F(CombineActions, VerboseLogsWhatIsKeptAndMatchedAndQuietWritesNothing) {
    eRef<eGroup> quiet(new eGroup);
    meshWith(quiet, new eMaterial(namedBitmap("stone.tga", 0).get()));
    meshWith(quiet, new eMaterial(namedBitmap("STONE.tga", 0).get()));
    // Starts at a value no run returns, so the check below also shows that the captured function
    // really ran.
    int count = -1;
    EXPECT_EQ(stderrOf([&] { count = runImageCombiner(quiet, false); }), "");
    EXPECT_EQ(count, 1);

    // A new tree is needed because the quiet run left the first one with a single shared bitmap
    // and nothing more to combine.
    eRef<eGroup> fresh(new eGroup);
    meshWith(fresh, new eMaterial(namedBitmap("a.tga", 0).get()));
    meshWith(fresh, new eMaterial(namedBitmap("A.TGA", 0).get()));
    std::string log = stderrOf([&] { count = runImageCombiner(fresh, true); });
    EXPECT_EQ(count, 1);
    // Read after the run, when the first mesh still holds the stored bitmap a.tga, the one whose
    // size the log gives.
    const std::string size = std::to_string(materialOf(fresh, 0)->layers[0]->bitmap->getMemorySize());
    // Fragments are looked up one by one, and those with an opening bracket stop there, so what is
    // printed inside the brackets is not checked.
    for (const std::string& expected :
         {"adding bitmap to storage: a.tga -- size " + size + "\n", std::string(" bitmap a.tga["),
          std::string(" equals A.TGA["),
          std::string("1   bitmaps combined\n ---------------------------------------- \n"),
          std::string("] -- <a.tga>  == ")})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;

    // Two default-constructed materials compare equal, which gives the log exactly one match to
    // report.
    eRef<eGroup> materials(new eGroup);
    meshWith(materials, new eMaterial);
    meshWith(materials, new eMaterial);
    log = stderrOf([&] { runMaterialCombiner(materials, true); });
    EXPECT_NE(log.find("1   materials combined\n --------------------------------------- \n"),
              std::string::npos)
        << log;
}

} // namespace
