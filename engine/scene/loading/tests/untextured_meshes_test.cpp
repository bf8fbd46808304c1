/*
 * Tests the pass that gives meshes without a material a small texture of their surface colour. One
 * tree holds three meshes: one with neither material nor texture coordinates, one with
 * coordinates, and one with a material. After a single run each is checked for what was added and
 * what was kept.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/loading/untextured_meshes.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <gtest/gtest.h>

namespace {

class UntexturedMeshTest : public SceneTest {
protected:
    // The root owns the mesh. Without texCoords both the array count is 0 and the array pointer
    // null, so the pass has to supply both.
    eTriMesh* mesh(const char* name, eMaterial* material, bool texCoords) {
        auto* made = new eTriMesh(eString(name), root, material, 0, 0, 0, 1, 1, 1);
        eRef<eGeoSet> set(new eGeoSet());
        set->numVertices = 3;
        set->numTexCoordArrays = texCoords ? 1 : 0;
        set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        if (texCoords)
            set->texCoords[0] = coordArray({{0.5f, 0.5f}, {1, 0}, {0, 1}});
        made->setGeoSet(set);
        return made;
    }

    eRef<eGroup> root{new eGroup(eString("root"))};
};

TEST_F(UntexturedMeshTest, AMeshWithoutMaterialGetsATextureOfItsColour) {
    eTriMesh* red = mesh("red", nullptr, false);
    // The low byte is red, so 0x0000FF becomes the pixel bytes 255, 0, 0, 255.
    red->setSurfaceMaterial(0x0000FF);
    // Hidden beforehand, so that the visibility checked below must come from the pass.
    red->setVisible(false);
    eTriMesh* mapped = mesh("mapped", nullptr, true);
    eRef<eMaterial> own(new eMaterial());
    eTriMesh* dressed = mesh("dressed", own, false);
    dressed->setSurfaceMaterial(0x00FF00);

    convertNoMaterialToDiffuseTexture(root.get());

    eMaterial* material = red->getMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->layers.count(), 1);
    const eBitmap& bitmap = *material->layers[0]->bitmap;
    ASSERT_EQ(bitmap.getWidth(), 4);
    ASSERT_EQ(bitmap.getHeight(), 4);
    EXPECT_EQ(bitmap.getFormat(), eBitmap::RGBA8);
    // The bitmap is 4 by 4 with four bytes to a pixel: 16 pixels, pixel i at byte 4 * i.
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = bitmap.getPixels() + 4 * i;
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255})) << i;
    }
    EXPECT_EQ(material->flags & (eMaterial::ALPHA_TEST | eMaterial::BLEND_MASK), 0u);
    ASSERT_TRUE(material->materialState);
    EXPECT_EQ(material->materialState->specular.w, 0.0f);
    EXPECT_EQ(material->materialState->a3d, 1);
    // The colour now lives in the texture, and the surface word is cleared.
    EXPECT_EQ(red->getSurfaceMaterial(), 0u);
    EXPECT_TRUE(red->isVisible());
    const eGeoSet& set = *red->getGeoSet();
    ASSERT_TRUE(set.texCoords[0]);
    EXPECT_EQ(set.numTexCoordArrays, 1);
    ASSERT_EQ(set.texCoords[0]->count, 3);
    // Zero for each vertex is enough, since the texture has the same colour everywhere.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE((*set.texCoords[0])[i].x == 0.0f && (*set.texCoords[0])[i].y == 0.0f) << i;

    EXPECT_EQ((*mapped->getGeoSet()->texCoords[0])[0].x, 0.5f) << "coordinates a mesh has are kept";
    EXPECT_EQ(dressed->getMaterial(), own.get());
    EXPECT_EQ(dressed->getSurfaceMaterial(), 0x00FF00u) << "a mesh with a material is left alone";
    EXPECT_FALSE(dressed->getGeoSet()->texCoords[0]);
}

} // namespace
