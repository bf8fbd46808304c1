// The shadow map cast onto trees: the owner's children move under one generating switcher, and the
// meshes below share one prepared copy per material and per geometry set.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/scene_setters.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/tree_shadow_map.h"
#include "script/runtime/actor/actor.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the shadow-map gadget on small hand-built trees and checks what it leaves behind. The
// fixture writes a 2 by 2 picture to the media folder and points the gadget at it; a test then
// hangs meshes under an owner actor and calls begin(), which rearranges the owner's children and
// swaps the meshes' materials and geometry. The meshes must be attached before begin(), because
// the work happens during that call. One test follows a valid forest; the other covers a refused
// material and an owner with no children.
class TreeShadowMapTest : public MediaFolderTest {
protected:
    void SetUp() override {
        eRef<eBitmap> map(new eBitmap(2, 2, eBitmap::RGBA8));
        map->setPixel(0, 0, 0xff000000u);
        // The two coloured texels average to 0x40 in each colour channel: (0x60 + 0x20) / 2 at the
        // ends and (0x40 + 0x40) / 2 in the middle. That grey is what the first test expects in
        // place of black.
        map->setPixel(1, 0, 0xff604020u);
        map->setPixel(0, 1, 0xff204060u);
        map->setPixel(1, 1, 0xff000000u);
        put("maps/shade.tga", std::string());
        tgaSave(pathOf("maps/shade.tga").c_str(), *map);
        cast->bitmapName = eString("maps\\shade.tga");
        cast->width = 400.0f;
        cast->height = 600.0f;
    }

    eTriMesh* addMesh(eGroup* parent, const char* name, eMaterial* material, eGeoSet* set) {
        auto* mesh = new eTriMesh();
        mesh->setName(eString(name));
        mesh->setMaterial(material);
        mesh->setGeoSet(set);
        parent->attachChild(mesh);
        return mesh;
    }

    std::string begin() {
        return stdoutOf([&] { cast->begin(owner.get(), nullptr); });
    }

    const ePoint3 corners[4] = {ePoint3(-5, 0, 0), ePoint3(-5, 0, 20), ePoint3(5, 0, 0), ePoint3(5, 0, 20)};
    eRef<eTexture> bark{new eTexture()};
    eRef<Actor> owner{new Actor()};
    eRef<eCastShadowMapToTrees> cast{new eCastShadowMapToTrees()};
};

TEST_F(TreeShadowMapTest, MeshesSharingAMaterialAndGeometryShareThePreparedCopies) {
    eRef<eMaterial> material(new eMaterial(bark.get()));
    eRef<eGeoSet> quad(egeo::createStripQuad(corners, ePoint3(0, 0, 1)));
    owner->setName(eString("forest"));
    auto* grove = new eGroup(eString("grove"));
    owner->attachChild(grove);
    // One mesh sits a level deeper than the other, so the sharing checked below has to hold across
    // the whole subtree and not just among siblings.
    eTriMesh* oak = addMesh(grove, "oak", material.get(), quad.get());
    eTriMesh* elm = addMesh(owner.get(), "elm", material.get(), quad.get());

    EXPECT_TRUE(contains(begin(), "time:"));

    ASSERT_EQ(owner->childCount(), 1);
    ASSERT_TRUE(owner->child(0)->isKindOf(&eTexGenSwitcher::typeInfo));
    auto* switcher = static_cast<eGroup*>(owner->child(0));
    ASSERT_EQ(switcher->childCount(), 2);
    EXPECT_EQ(switcher->child(0), grove);
    EXPECT_EQ(switcher->child(1), elm);

    eMaterial* prepared = oak->getMaterial();
    EXPECT_NE(prepared, material.get());
    EXPECT_EQ(elm->getMaterial(), prepared);
    // The original material keeps its single layer; adding the map to it directly would change
    // whatever else draws with it.
    EXPECT_EQ(material->layers.count(), 1);
    ASSERT_EQ(prepared->layers.count(), 2);
    EXPECT_TRUE(prepared->flags & eMaterial::LIGHT_MAP);
    eTexture* map = prepared->layers[1].get();
    EXPECT_EQ(map, cast->areaColorTexture());
    // Without clamping on both axes the map would repeat beyond the edges of its rectangle.
    EXPECT_EQ(map->flags & (eTexture::CLAMP_U | eTexture::CLAMP_V), eTexture::CLAMP_U | eTexture::CLAMP_V);
    // Black texels take the average of the others.
    EXPECT_EQ(map->bitmap->getPixel(0, 0, false, false), 0xff404040u);
    EXPECT_EQ(map->bitmap->getPixel(1, 0, false, false), 0xff604020u);

    eGeoSet* set = oak->getGeoSet();
    EXPECT_NE(set, quad.get());
    EXPECT_EQ(elm->getGeoSet(), set);
    EXPECT_EQ(set->numTexCoordArrays, 2);
    // Both slots point at the same array, so writing to one set of coordinates would change the
    // other.
    EXPECT_EQ(set->texCoords[1].get(), set->texCoords[0].get());

    // The rectangle stands in the owner's x-z plane.
    EXPECT_EQ(cast->areaOrigin(), ePoint4(-200, 0, 300, 1));
    // From that corner the edges span the full size: -200 + 400 = 200 in x and 300 - 600 = -300 in
    // z, which centres the rectangle on the owner.
    EXPECT_EQ(cast->areaU(), ePoint4(400, 0, 0, 0));
    EXPECT_EQ(cast->areaV(), ePoint4(0, 0, -600, 0));
}

TEST_F(TreeShadowMapTest, AMaterialWithTwoTexturesIsFatalAndNoChildrenGiveAnEmptySwitcher) {
    eRef<eMaterial> shadowed(new eMaterial(bark.get()));
    shadowed->setNumTextures(2);
    shadowed->layers[1] = bark;
    owner->setName(eString("forest"));
    addMesh(owner.get(), "pine", shadowed.get(), egeo::createStripQuad(corners, ePoint3(0, 0, 1)));
    // The empty step in the reported path shows that the mesh already hangs under the switcher
    // when its material is refused.
    const std::string message = fatalMessage([&] { begin(); });
    // The switcher has no name of its own.
    EXPECT_TRUE(message.starts_with("forest//pine: Mesh musi mieć materiał z jedną teksturą (teraz ma 2)."))
        << message;

    eRef<Actor> bare(new Actor());
    eRef<eCastShadowMapToTrees> empty(new eCastShadowMapToTrees());
    empty->bitmapName = eString("maps\\shade.tga");
    stdoutOf([&] { empty->begin(bare.get(), nullptr); });
    ASSERT_EQ(bare->childCount(), 1);
    EXPECT_EQ(static_cast<eGroup*>(bare->child(0))->childCount(), 0);
}

} // namespace
