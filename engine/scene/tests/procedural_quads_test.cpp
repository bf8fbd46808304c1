/*
 * Checks the textured rectangles and plain colour materials built in code: corner positions,
 * texture coordinates, material flags and texel values. Each test starts with an empty resource
 * cache and one small image file, which the icons load by name.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/procedural_quads.h"
#include "io/resource_cache.h"
#include "testing/file_layer_test.h"

#include <gtest/gtest.h>

namespace {

// A 2 x 2 grey Targa file.
Bytes greyTga() {
    // An 18-byte Targa header, zero except for uncompressed grey (3), width 2, height 2, 8 bits a
    // pixel and rows stored from the top.
    Bytes b(18);
    b[2] = 3;
    b[12] = 2;
    b[14] = 2;
    b[16] = 8;
    b[17] = 0x20;
    // One byte for each of the 2 x 2 pixels, with the values 100 to 103.
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(100 + i));
    return b;
}

// Clears the resource cache before and after each test, so that a bitmap loaded by one test is not
// found by the next.
class ProceduralQuads : public FileLayerTest {
protected:
    void SetUp() override {
        theFactory.clear();
        put("remote/ui/marker.tga", greyTga());
    }
    void TearDown() override { theFactory.clear(); }
};

TEST_F(ProceduralQuads, ACentredIconIsAStripOfFourAroundTheOrigin) {
    eRef<eTriMesh> icon = createIcon("ui/marker.tga", 64.0f, true);
    EXPECT_STREQ(icon->getName().c_str(), "icon");
    eGeoSet* set = icon->getGeoSet();
    ASSERT_TRUE(set && set->strips);
    ASSERT_EQ(set->strips->count, 1);
    EXPECT_EQ((*set->strips)[0], 4);
    EXPECT_EQ(set->numVertices, 4);
    EXPECT_FALSE(set->normals[0]);
    // Size 64 centred on the origin puts the corners at 32 either way. They are in strip order, so
    // the two triangles share the edge between the second and third.
    const float corners[4][2] = {{-32, -32}, {32, -32}, {-32, 32}, {32, 32}};
    const float coords[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const ePoint4& p = (*set->points[0])[i];
        EXPECT_EQ(p.x, corners[i][0]) << i;
        EXPECT_EQ(p.y, corners[i][1]) << i;
        EXPECT_EQ(p.w, 1.0f) << i;
        EXPECT_EQ((*set->texCoords[0])[i].x, coords[i][0]) << i;
        EXPECT_EQ((*set->texCoords[0])[i].y, coords[i][1]) << i;
        EXPECT_EQ((*set->colors)[i].x, 1.0f) << i;
    }
    eMaterial* material = icon->getMaterial();
    ASSERT_TRUE(material && material->layers.count() == 1);
    EXPECT_EQ(material->flags & 0x7, 0x3u) << "two-sided and blended";
    EXPECT_EQ(material->layers[0]->flags & 0xB, 0xBu) << "clamped both ways, no mip filtering";
    EXPECT_FALSE(icon->isCollidable());
    EXPECT_TRUE(icon->isEnabled());

    // Without centring, the first corner is the given position itself; a centred icon of size 10
    // would start at (-2, -1).
    eRef<eTriMesh> moved = createIconAt("ui/marker.tga", 10.0f, false, ePoint3(3.0f, 4.0f, 9.0f));
    const ePoint4& first = (*moved->getGeoSet()->points[0])[0];
    EXPECT_EQ(first.x, 3.0f);
    EXPECT_EQ(first.y, 4.0f);
    EXPECT_EQ(first.z, 9.0f);
    EXPECT_EQ(moved->getMaterial()->layers[0]->bitmap.get(), material->layers[0]->bitmap.get())
        << "icons of one image share its bitmap";
}

TEST_F(ProceduralQuads, NamedRectanglesAndColourMaterials) {
    eRef<eTriMesh> rect = createIconRect("ui/marker.tga", 8.0f, 4.0f, "plate");
    EXPECT_STREQ(rect->getName().c_str(), "plate");
    // Vertex 3 is the corner opposite the first, at half of 8 by 4.
    EXPECT_EQ((*rect->getGeoSet()->points[0])[3].x, 4.0f);
    EXPECT_EQ((*rect->getGeoSet()->points[0])[3].y, 2.0f);

    eRef<eMaterial> colour = createColourMaterial(1, 0.5f, 1.0f, 0.0f, 1.0f, 2, 2, true);
    eBitmap* bitmap = colour->layers[0]->bitmap.get();
    ASSERT_TRUE(bitmap);
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* texel = bitmap->getPixels() + 4 * i;
        // 0.5 times 255 is 127.5, and the fraction is dropped, not rounded up to 128.
        EXPECT_EQ(texel[0], 127);
        EXPECT_EQ(texel[1], 255);
        EXPECT_EQ(texel[2], 0);
        EXPECT_EQ(texel[3], 255);
    }
    EXPECT_EQ(colour->flags & 0x7, 0x3u);
    EXPECT_EQ(colour->layers[0]->flags & 0x3, 0x3u);

    eRef<eMaterial> named = createNamedMaterialFromBitmap(bitmap, 0, true, true);
    EXPECT_EQ(named->name, bitmap->getName());
    // The two low bits stand for clamping: both are clear while the texture repeats, and
    // setRepeat(false) sets both.
    EXPECT_EQ(named->layers[0]->flags & 0x3, 0u);
    named->layers[0]->setRepeat(false);
    EXPECT_EQ(named->layers[0]->flags & 0x3, 0x3u);
}

} // namespace
