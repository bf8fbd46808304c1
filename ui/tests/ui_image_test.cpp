// Array areas and images: children placed by fractions of the box, the content-size override,
// an image's size from its bitmap, and the quad an image hands over after clip, crop and flip.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

namespace {

// The two children separate the two readings of a pair: the first gives fractions on both axes,
// the second an x of 3.0, which is too large to be a share of the box.
TEST(UIArrayArea, ChildrenArePlacedByFractionsOrUnits) {
    eRef<eUIArrayArea> area(new eUIArrayArea);
    area->_maxSpace = ePoint2(400.0f, 200.0f);
    eRef<eUIImage> a(new eUIImage), b(new eUIImage);
    area->addChildAt(a.get(), ePoint2(0.5f, 0.25f), ePoint2(0.5f, 0.5f));
    area->addChildAt(b.get(), ePoint2(3.0f, 0.25f), ePoint2(40.0f, 20.0f));
    // 0.5 of the 400-wide box gives x 200 and 0.25 of the 200-high box gives y 50; the child's
    // width is scaled the same way, 0.5 * 400 = 200.
    EXPECT_FLOAT_EQ(a->_leftTop.x, 200.0f);
    EXPECT_FLOAT_EQ(a->_leftTop.y, 50.0f);
    EXPECT_FLOAT_EQ(a->getMaxSpace().x, 200.0f);
    // Both axes stay in units here: y remains 0.25, where the first child's 0.25 became 50.
    EXPECT_FLOAT_EQ(b->_leftTop.x, 3.0f);
    EXPECT_FLOAT_EQ(b->_leftTop.y, 0.25f);
    EXPECT_EQ(b->getParent(), area.get());

    EXPECT_FLOAT_EQ(area->getContentSize().x, 400.0f);
    area->setContentSize(ePoint2(-1.0f, 10.0f));
    EXPECT_FLOAT_EQ(area->getContentSize().x, -1.0f) << "only (-1, -1) stands for the box";
}

TEST(UIImage, TakesItsSizeFromTheBitmapUnlessFitted) {
    eRef<eUIImage> image(new eUIImage);
    image->setBitmap(new eBitmap(64, 32, eBitmap::RGBA8));
    image->postEdit();
    EXPECT_FLOAT_EQ(image->getContentSize().x, 64.0f);
    EXPECT_FLOAT_EQ(image->getContentSize().y, 32.0f);
    ASSERT_NE(image->getMaterial(), nullptr);
    // The box differs from the 64 x 32 bitmap, so a width of 100 shows that fitting overrides the
    // bitmap.
    image->_maxSpace = ePoint2(100.0f, 50.0f);
    image->setFitToMaxSpace(true);
    EXPECT_FLOAT_EQ(image->getContentSize().x, 100.0f);

    // An image made from a material finds its bitmap there, but its explicit size stays at -1
    // instead of becoming 64.
    eRef<eUIImage> made(new eUIImage(image->getMaterial()));
    EXPECT_EQ(made->getBitmap(), image->getBitmap());
    EXPECT_FLOAT_EQ(made->getSize().x, -1.0f);
}

// The clip is measured from the node's own corner and the expected area on the screen: with the
// node at (10, 20), a clip starting at x 50 gives an area starting at 60, and u starts at 50 / 100
// = 0.5.
TEST(UIImage, TheQuadFollowsClipCropAndFlip) {
    struct Case {
        const char* what;
        eUIRect clip;
        // Shares cut off the picture: x from its left, y from its right. A y of 0.5 ends the
        // 100-wide area at 10 + 50 = 60.
        ePoint4 crop;
        // When set, the crop narrows the texture coordinates alone and the area keeps its full
        // width.
        bool uvCrop;
        // 1 swaps the u coordinates, 3 swaps u and v; the area is not mirrored.
        std::int32_t flip;
        eUIRect area;
        ePoint2 topLeftUV;
        ePoint2 bottomRightUV;
    } cases[] = {
        {"whole", {0, 0, 100, 50}, {0, 0, 0, 0}, false, 0, {10, 20, 110, 70}, {0, 0}, {1, 1}},
        {"left half clipped", {50, 0, 100, 50}, {0, 0, 0, 0}, false, 0, {60, 20, 110, 70}, {0.5f, 0}, {1, 1}},
        {"right half cropped",
         {0, 0, 100, 50},
         {0, 0.5f, 0, 0},
         false,
         0,
         {10, 20, 60, 70},
         {0, 0},
         {0.5f, 1}},
        {"right half cropped, stretched",
         {0, 0, 100, 50},
         {0, 0.5f, 0, 0},
         true,
         0,
         {10, 20, 110, 70},
         {0, 0},
         {0.5f, 1}},
        {"both ways mirrored",
         {0, 0, 100, 50},
         {0.25f, 0, 0, 0},
         false,
         3,
         {10, 20, 85, 70},
         {1, 1},
         {0.25f, 0}},
        {"horizontally mirrored", {0, 0, 100, 50}, {0, 0, 0, 0}, false, 1, {10, 20, 110, 70}, {1, 0}, {0, 1}},
    };
    for (const Case& c : cases) {
        eRef<eUIImage> image(new eUIImage);
        image->_leftTop = ePoint2(10.0f, 20.0f);
        image->_maxSpace = ePoint2(100.0f, 50.0f);
        image->setSize(ePoint2(100.0f, 50.0f), false);
        image->_crop = c.crop;
        image->_uvCrop = c.uvCrop;
        image->_flip = c.flip;
        eUIImage::Quad quad = image->quadFor(c.clip);
        ASSERT_TRUE(quad.visible) << c.what;
        EXPECT_FLOAT_EQ(quad.area.x0, c.area.x0) << c.what;
        EXPECT_FLOAT_EQ(quad.area.y0, c.area.y0) << c.what;
        EXPECT_FLOAT_EQ(quad.area.x1, c.area.x1) << c.what;
        EXPECT_FLOAT_EQ(quad.area.y1, c.area.y1) << c.what;
        EXPECT_FLOAT_EQ(quad.uv[0].x, c.topLeftUV.x) << c.what;
        EXPECT_FLOAT_EQ(quad.uv[0].y, c.topLeftUV.y) << c.what;
        // Corners 0 and 3 are diagonal opposites, so these two fix the whole axis-aligned quad.
        EXPECT_FLOAT_EQ(quad.uv[3].x, c.bottomRightUV.x) << c.what;
        EXPECT_FLOAT_EQ(quad.uv[3].y, c.bottomRightUV.y) << c.what;
    }
    eRef<eUIImage> outside(new eUIImage);
    outside->setSize(ePoint2(100.0f, 50.0f), false);
    // This clip runs from x 100 to x 100, so no width is left to draw.
    EXPECT_FALSE(outside->quadFor(eUIRect{100, 0, 100, 50}).visible);
}

} // namespace
