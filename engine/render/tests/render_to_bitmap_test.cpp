/*
 * Draws scenes into numbered bitmaps through a helper with one shared render target, then reads
 * the pixels back from the device. A test makes a helper and calls createTargets before using it;
 * a picture is then a begin, draw and end sequence, where end names the bitmap that receives it.
 * Around that, the tests check that the device's own target and the global draw state come back,
 * that targets survive a device loss, and that a shared material is left alone.
 */
#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/device/gfx_device.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/render_to_bitmap.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "testing/fatal_capture.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A white square 100 units across, 500 ahead of the default observer, drawn in the opaque pass.
class Square : public eNode {
public:
    Square() : eNode(eString("square")) {
        setDrawPassFlags(DRAW_PASS_1);
        // The radius covers the corners: half of 100 across gives a half diagonal of about 70.7,
        // below 80, so culling by the sphere cannot drop a visible part.
        setBoundSphere(ePoint3(0, 500, 0), 80);
    }
    void draw(eSceneDraw& context) override {
        ++draws;
        // The cast is unchecked, so this node may only be drawn with an eDrawContext. The matrix
        // has to be loaded first because the square is drawn directly.
        static_cast<eDrawContext&>(context).loadWorldMatrix();
        drawFacingSquare(50.0f, 500.0f);
    }
    int draws = 0;
};

class RenderToBitmapTest : public RenderFixture {
protected:
    std::vector<std::uint8_t> pixelsOf(eBitmap* bitmap) {
        std::vector<std::uint8_t> rgba;
        // The surface comes with a reference that the caller owns, hence the release after
        // reading.
        eGfxSurface* surface = bitmap->getTexture()->getSurfaceLevel(0);
        EXPECT_TRUE(DXRDR->getDevice()->readSurface(surface, rgba));
        surface->release();
        return rgba;
    }
};

TEST_F(RenderToBitmapTest, BitmapsShareOneTargetAndAreNamedInOrder) {
    eRef<eRenderToBitmapHelper> helper = createRenderToBitmapHelper();
    helper->createTargets(18, 64, 32);
    auto* dx = static_cast<eDXRenderToBitmapHelper*>(helper.get());
    ASSERT_EQ(dx->targetCount(), 18);
    EXPECT_EQ(helper->getBitmap(0)->getName(), "RenderToBitmapHelper: #0");
    EXPECT_EQ(helper->getBitmap(17)->getName(), "RenderToBitmapHelper: #17");
    ASSERT_NE(dx->getTarget(), nullptr);
    EXPECT_EQ(dx->getTarget()->getWidth(), 64);
    EXPECT_EQ(dx->getTarget()->getHeight(), 32);
    EXPECT_NE(helper->getBitmap(5)->getTexture(), nullptr);
    // Eighteen bitmaps have the indices 0 to 17, so 18 is the first one refused.
    EXPECT_NE(fatalMessage([&] { helper->getBitmap(18); }).find("getBitmap: index 18"), std::string::npos);
}

TEST_F(RenderToBitmapTest, APictureLandsInItsBitmapAndTheDeviceGetsItsTargetBack) {
    eRef<eRenderToBitmapHelper> helper = createRenderToBitmapHelper();
    helper->createTargets(2, 64, 64);
    eRef<eGroup> root(new eGroup(eString("root")));
    Square* square = new Square;
    root->attachChild(square, -1);
    eRef<eObserver> observer(new eObserver());
    eGfxSurface* before = nullptr;
    DXRDR->getDevice()->getRenderTarget(0, &before);
    std::uint32_t mask = globalLayerMask();
    bool letterbox = isLetterboxEnabled();

    // Clears to red, which is what must remain outside the white square.
    helper->begin(1.0f, 0.0f, 0.0f, 1.0f);
    helper->draw(context, root, observer);
    // Bitmap 1 is the second of two, so a picture that went to the first one regardless would fail
    // below.
    helper->end(1);

    eGfxSurface* after = nullptr;
    DXRDR->getDevice()->getRenderTarget(0, &after);
    EXPECT_EQ(after, before);
    // Both getRenderTarget calls handed out a reference, so both are released, after the pointers
    // were compared.
    after->release();
    before->release();
    EXPECT_EQ(globalLayerMask(), mask);
    EXPECT_EQ(isLetterboxEnabled(), letterbox);
    EXPECT_EQ(square->draws, 1);

    std::vector<std::uint8_t> rgba = pixelsOf(helper->getBitmap(1));
    ASSERT_EQ(rgba.size(), 64u * 64u * 4u);
    auto pixel = [&](int x, int y) {
        // Copies red, green and blue and leaves out alpha: pixel (1, 1) starts at byte (64 + 1) *
        // 4 = 260 and takes 260 to 262.
        return std::vector<std::uint8_t>(&rgba[(y * 64 + x) * 4], &rgba[(y * 64 + x) * 4 + 3]);
    };
    EXPECT_EQ(pixel(1, 1), (std::vector<std::uint8_t>{255, 0, 0}));
    EXPECT_EQ(pixel(32, 32), (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST_F(RenderToBitmapTest, TargetsComeBackAfterADeviceLoss) {
    eRef<eRenderToBitmapHelper> helper = createRenderToBitmapHelper();
    helper->createTargets(2, 32, 32);
    auto* dx = static_cast<eDXRenderToBitmapHelper*>(helper.get());
    DXRDR->simulateDeviceLoss();
    DXRDR->getDevice()->testCooperativeLevel();
    DXRDR->onLostDevice();
    EXPECT_EQ(dx->getTarget(), nullptr);
    EXPECT_EQ(helper->getBitmap(0)->getTexture(), nullptr);
    // The reset comes after onLostDevice has dropped the target and textures, and before
    // onResetDevice makes them again.
    ASSERT_EQ(DXRDR->reset(), gfx::OK);
    DXRDR->onResetDevice();
    ASSERT_NE(dx->getTarget(), nullptr);
    EXPECT_EQ(dx->getTarget()->getWidth(), 32);
    EXPECT_NE(helper->getBitmap(1)->getTexture(), nullptr);
    EXPECT_EQ(helper->getBitmap(1)->getName(), "RenderToBitmapHelper: #1");
}

TEST_F(RenderToBitmapTest, ASharedMaterialIsClonedSoItsOtherUserKeepsItsPicture) {
    eRef<eRenderToBitmapHelper> helper = createRenderToBitmapHelper();
    helper->createTargets(1, 16, 16);
    eRef<eBitmap> old(new eBitmap(4, 4, eBitmap::RGBA8));
    eRef<eMaterial> material(new eMaterial(old.get()));
    // A second reference makes the material shared, so changing its layer in place would change
    // this user's picture too.
    eRef<eMaterial> otherUser = material;
    eRef<eMaterial> shown = helper->showInMaterial(material, 0);
    EXPECT_NE(shown.get(), material.get());
    EXPECT_EQ(shown->layers[0]->bitmap.get(), helper->getBitmap(0));
    EXPECT_EQ(otherUser->layers[0]->bitmap.get(), old.get());

    // Here a single reference is held, so the material can be changed in place and the same object
    // comes back.
    eRef<eMaterial> alone(new eMaterial(old.get()));
    eMaterial* plain = alone.get();
    eRef<eMaterial> same = helper->showInMaterial(plain, 0);
    EXPECT_EQ(same.get(), plain);
}

} // namespace
