/*
 * Follows a photo from the drawn frame to a slot of the album in the save data. The camera scales
 * and compresses the frame and files it in the first free slot; when all nine are taken it holds
 * the photo, opens the viewer and acts on the player's choice in a later update. The tests share
 * the global memory card, save data and temp area, so the fixtures clear or initialise what they
 * use. Recording subclasses stand in for effects and owner events, which lets the filing, the
 * album layout and the view cone be tested without a loaded asset.
 */
#include "engine/material/bitmap.h"
#include "engine/material/texture.h"
#include "engine/scene/core/transform.h"
#include "engine/world/al_box.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/screens/photo_camera.h"
#include "game/screens/photo_viewer.h"
#include "io/save_game.h"
#include "platform/memory.h"
#include "script/runtime/actor/actor.h"
#include "testing/render_fixture.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The viewer without its asset: what it would play is recorded.
class BareViewer : public eUIPhotoViewer {
public:
    // Counts the opening without running the real start, which would want the asset.
    void start() override { ++starts; }
    std::vector<std::string> effects;
    int starts = 0;

protected:
    // The sign keeps the direction, so opening and closing with the same effect can be told apart.
    void playViewerEffect(const char* name, bool forward) override {
        effects.push_back(std::string(forward ? "+" : "-") + name);
    }
    // Effects count as finished at once, so a viewer that waits for one moves on at its next
    // update.
    bool isViewerEffectPlaying(const eString&) override { return false; }
    void scaleImages(float scale) override { imageScale = scale; }

public:
    // Starts at 1, so the 0.65 expected when the viewer opens must have been set by it.
    float imageScale = 1.0f;
};

// Keeps the owner events in a list, so the album tests need no owner and never call begin.
class RecordingCamera : public ePhotoCamera {
public:
    std::vector<std::string> events;

protected:
    void notifyOwner(const char* event) override { events.push_back(event); }
};

// A DXT1 album photo whose every byte is the mark.
eRef<eBitmap> markedPhoto(std::uint8_t mark) {
    // DXT1 takes half a byte per pixel, so 512 by 336 comes to 86016 bytes. The fill length must
    // not go beyond that buffer.
    eRef<eBitmap> photo(new eBitmap(ePhotoCamera::PHOTO_WIDTH, ePhotoCamera::PHOTO_HEIGHT, eBitmap::DXT1));
    std::memset(photo->getPixels(), mark, eSaveGame::THUMBNAIL_SIZE);
    return photo;
}

// An empty slot reads as 0, so the marks used by the tests must not be 0.
std::uint8_t slotMark(int slot) {
    eRef<eBitmap> photo = theMC->getPhoto(slot);
    return photo ? photo->getPixels()[0] : 0;
}

class PhotoAlbum : public ::testing::Test {
protected:
    void SetUp() override {
        card = new eMemoryCardWin32;
        theMC = card.get();
        // The photos live in the global save data, so without this the slots filled by one test
        // would still be in use in the next.
        std::memset(theSaveGame.data(), 0, eSaveGame::TOTAL_SAVE_SIZE);
        viewer = new BareViewer;
        camera = new RecordingCamera;
        camera->setViewer(viewer.get());
    }
    // The camera is released before the viewer it was given, and the global card pointer is
    // cleared before the card itself goes.
    void TearDown() override {
        camera = nullptr;
        viewer = nullptr;
        theMC = nullptr;
        card = nullptr;
    }
    // Slot n is marked 0x10 + n, so a photo that moved or was overwritten shows up by its number.
    void fill(int slots) {
        for (int slot = 0; slot < slots; ++slot)
            theMC->setPhoto(slot, markedPhoto(std::uint8_t(0x10 + slot)).get());
    }

    eRef<eMemoryCard> card;
    eRef<BareViewer> viewer;
    eRef<RecordingCamera> camera;
};

// Slots 0 to 3 are taken, so the photo lands in slot 4. The quiet part is that no event is sent,
// the viewer stays closed and nothing is left pending.
TEST_F(PhotoAlbum, APhotoTakesTheFirstFreeSlotQuietly) {
    fill(4);
    camera->file(markedPhoto(0xAB).get());
    EXPECT_EQ(slotMark(4), 0xAB);
    EXPECT_FALSE(theMC->isPhotoSlotUsed(5));
    EXPECT_FALSE(camera->isPhotoScheduledToSave());
    EXPECT_TRUE(camera->events.empty());
    EXPECT_EQ(viewer->starts, 0);
}

TEST_F(PhotoAlbum, AFullAlbumOpensTheViewerAndThePickedSlotIsReplaced) {
    fill(9);
    camera->file(markedPhoto(0xAB).get());
    EXPECT_TRUE(camera->isPhotoScheduledToSave());
    EXPECT_EQ(camera->events, std::vector<std::string>{"hideUI"});
    EXPECT_EQ(viewer->starts, 1);
    EXPECT_TRUE(viewer->isChoosing());
    EXPECT_EQ(viewer->effects, (std::vector<std::string>{"+show_all", "+show_bg", "+prep_cam"}));
    EXPECT_FLOAT_EQ(viewer->imageScale, 0.65f);

    // Nothing happens until the player picks.
    camera->update(nullptr);
    EXPECT_TRUE(camera->isPhotoScheduledToSave());

    viewer->effects.clear();
    // The digit at the end of the action is the slot. The press only records the choice; the photo
    // is stored by the camera's next update.
    viewer->processAction(eString("depressed2"));
    EXPECT_EQ(viewer->getChosenSlot(), 2);
    camera->update(nullptr);
    EXPECT_EQ(slotMark(2), 0xAB);
    // The neighbours keep their marks, so exactly the picked slot was replaced.
    EXPECT_EQ(slotMark(1), 0x11);
    EXPECT_EQ(slotMark(3), 0x13);
    EXPECT_FALSE(camera->isPhotoScheduledToSave());
    EXPECT_EQ(camera->events, (std::vector<std::string>{"hideUI", "showUI"}));
    // Closing plays the three opening effects backwards, in the same order.
    EXPECT_EQ(viewer->effects, (std::vector<std::string>{"-show_all", "-show_bg", "-prep_cam"}));
}

TEST_F(PhotoAlbum, ACancelledChoiceStoresNothing) {
    fill(9);
    camera->file(markedPhoto(0xAB).get());
    // A cancel is a choice of its own, distinct from no choice yet. The next update therefore
    // drops the photo and brings the interface back instead of waiting on.
    viewer->processAction(eString("cancel"));
    EXPECT_EQ(viewer->getChosenSlot(), eUIPhotoViewer::CANCELLED);
    camera->update(nullptr);
    for (int slot = 0; slot < 9; ++slot)
        EXPECT_EQ(slotMark(slot), 0x10 + slot) << "slot " << slot;
    EXPECT_FALSE(camera->isPhotoScheduledToSave());
    EXPECT_EQ(camera->events, (std::vector<std::string>{"hideUI", "showUI"}));
}

TEST_F(PhotoAlbum, ARequestedShotWithoutAFrameTakesNoPhoto) {
    // No renderer: the capture is empty, and the arena must stay free for its next owner.
    camera->shut();
    camera->shut();
    // shut only asks for a photo; the frame is read here. An empty capture files nothing, so slot
    // 0 stays free.
    camera->onPreDrawInterface();
    EXPECT_FALSE(theMC->isPhotoSlotUsed(0));
    tempArea_init();
    tempArea_lock("someoneElse");
    tempArea_unlock("someoneElse");
}

// A shot reads the drawn frame through the renderer.
class PhotoShot : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        card = new eMemoryCardWin32;
        theMC = card.get();
        std::memset(theSaveGame.data(), 0, eSaveGame::TOTAL_SAVE_SIZE);
        // A shot borrows the temp area while it makes the photo, so the area is set up before any
        // test takes one.
        tempArea_init();
        // No viewer is attached, which is enough here because the album starts empty and the photo
        // finds a free slot.
        camera = new RecordingCamera;
    }
    void TearDown() override {
        camera = nullptr;
        theMC = nullptr;
        card = nullptr;
        RenderFixture::TearDown();
    }

    eRef<eMemoryCard> card;
    eRef<RecordingCamera> camera;
};

TEST_F(PhotoShot, TwoRequestsInAFrameTakeOnePhotoOfTheFrame) {
    beginFrame(0.0f, 1.0f, 0.0f);
    // Two requests before the draw merge into one, and the first onPreDrawInterface uses it up, so
    // the second takes nothing and slot 1 stays free.
    camera->shut();
    camera->shut();
    camera->onPreDrawInterface();
    camera->onPreDrawInterface();
    ASSERT_TRUE(theMC->isPhotoSlotUsed(0));
    EXPECT_FALSE(theMC->isPhotoSlotUsed(1));
    eRef<eBitmap> photo = theMC->getPhoto(0);
    // The sample is the centre of the 512 by 336 photo. Alpha is masked off, and pure green
    // survives the DXT1 compression exactly.
    EXPECT_EQ(photo->getPixel(256, 168, false, false) & 0xFFFFFFu, 0x00FF00u);
    // The arena was given back.
    tempArea_lock("someoneElse");
    tempArea_unlock("someoneElse");
}

// sx and sy are frame pixels per photo pixel, ox and oy the margin cut from each side. At 1024 by
// 768 the width fills the photo at 1024 / 512 = 2, which uses 336 * 2 = 672 rows and leaves 96, so
// 48 on each side. At 1280 by 800 the height fills it: 512 columns at about 2.381 use 1219, and
// half of the remaining 61 is cut down to 30.
TEST(PhotoFit, EachDisplayShapeKeepsACentredBandOfTheFrame) {
    const struct {
        int w, h;
        float aspect;
        float sx, sy;
        int ox, oy;
    } cases[] = {
        {1024, 768, 4.0f / 3.0f, 2.0f, 2.0f, 0, 48},
        {1280, 800, 1.6f, 1280.0f / (336.0f * 1.6f), 800.0f / 336.0f, 30, 0},
        {1280, 720, 16.0f / 9.0f, 1280.0f / (336.0f * 16.0f / 9.0f), 720.0f / 336.0f, 91, 0},
    };
    for (const auto& c : cases) {
        const ePhotoCamera::Fit fit = ePhotoCamera::fitFor(c.w, c.h, c.aspect);
        EXPECT_NEAR(fit.sx, c.sx, 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR(fit.sy, c.sy, 1e-4f) << c.w << "x" << c.h;
        EXPECT_EQ(fit.ox, c.ox) << c.w << "x" << c.h;
        EXPECT_EQ(fit.oy, c.oy) << c.w << "x" << c.h;
    }
}

TEST(PhotoFit, ThePhotoIsAScaledDxt1CopyOfTheFrame) {
    // Left half red, right half blue, with a green band across the middle rows.
    eRef<eBitmap> capture(new eBitmap(64, 48, eBitmap::RGBX8));
    // Red is in the lowest byte, so 0xFF0000FF is opaque red and 0xFFFF0000 opaque blue.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            capture->setPixel(x, y, y >= 20 && y < 28 ? 0xFF00FF00u : (x < 32 ? 0xFF0000FFu : 0xFFFF0000u));
    tempArea_init();
    // makePhoto works in the temp area, and the caller holds the lock around the call.
    tempArea_lock("photoTest");
    eRef<eBitmap> photo = ePhotoCamera::makePhoto(capture.get(), 4.0f / 3.0f);
    tempArea_unlock("photoTest");
    ASSERT_EQ(photo->getFormat(), eBitmap::DXT1);
    EXPECT_EQ(photo->getWidth(), 512);
    EXPECT_EQ(photo->getHeight(), 336);
    auto rgb = [&](int x, int y) { return photo->getPixel(x, y, false, false) & 0xFFFFFFu; };
    // One photo pixel is 0.125 capture pixels, with 3 rows cut at the top. Photo row 8 reads
    // capture row 4, above the band, row 168 reads 24, inside it, and row 330 reads about 44,
    // below it. Columns 8 and 500 read 1 and 62.5, one in each half.
    EXPECT_EQ(rgb(8, 8), 0x0000FFu);
    EXPECT_EQ(rgb(500, 8), 0xFF0000u);
    EXPECT_EQ(rgb(8, 168), 0x00FF00u);
    EXPECT_EQ(rgb(500, 330), 0xFF0000u);
}

// The photo's scaling reads the capture's memory directly; a texture's bilinear sampler of the same
// capture, clamped at the edges, must give the same DXT1 blocks to the bit, for opaque captures,
// for ones whose alpha counts and for a three-byte one read pixel by pixel.
TEST(PhotoFit, ThePhotoHoldsTheTexturesBilinearSamplesBlockForBlock) {
    // The sizes cover both directions of scaling: 64 columns are stretched over the photo, while
    // 700 are shrunk into it.
    const struct {
        int w, h;
        float aspect;
        std::int32_t format;
    } cases[] = {
        {64, 48, 4.0f / 3.0f, eBitmap::RGBX8}, {160, 90, 16.0f / 9.0f, eBitmap::RGBX8},
        {160, 100, 1.6f, eBitmap::RGBA8},      {700, 500, 1.25f, eBitmap::RGBX8},
        {96, 54, 16.0f / 9.0f, eBitmap::RGB8},
    };
    tempArea_init();
    for (const auto& c : cases) {
        eRef<eBitmap> capture(new eBitmap(c.w, c.h, c.format));
        // The noise is repeatable, because the seed depends only on the width. Unsigned arithmetic
        // wraps on overflow, which the generator relies on.
        std::uint32_t seed = 12345u + std::uint32_t(c.w);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The shift leaves the top byte zero, so the alpha can be joined in: full for
                // RGBX8, otherwise the seed's low byte. The RGBA8 case thus gets a different alpha
                // from pixel to pixel.
                std::uint32_t colour =
                    seed >> 8 | (c.format == eBitmap::RGBX8 ? 0xFF000000u : (seed & 0xFF) << 24);
                capture->setPixel(x, y, colour);
            }
        eRef<eTexture> texture(new eTexture(capture.get()));
        // With clamping, a sample at the border blends with the edge pixel and not with the
        // opposite side of the picture.
        texture->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
        const ePhotoCamera::Fit fit = ePhotoCamera::fitFor(c.w, c.h, c.aspect);
        // Three-byte samples come with opaque alpha; the bitmap compresses only four-byte pixels.
        eRef<eBitmap> expected(new eBitmap(ePhotoCamera::PHOTO_WIDTH, ePhotoCamera::PHOTO_HEIGHT,
                                           c.format == eBitmap::RGB8 ? eBitmap::RGBA8 : c.format));
        // Each photo pixel maps to x * sx + ox in the capture, with no half-pixel shift, and is
        // divided by the size because the sampler takes fractions. At 160 by 90 the margin is 11,
        // so photo column 0 samples at 11 / 160.
        for (int y = 0; y < ePhotoCamera::PHOTO_HEIGHT; ++y)
            for (int x = 0; x < ePhotoCamera::PHOTO_WIDTH; ++x)
                expected->setPixel(x, y,
                                   texture->sampleBilinear((float(x) * fit.sx + float(fit.ox)) / float(c.w),
                                                           (float(y) * fit.sy + float(fit.oy)) / float(c.h)));
        expected->convertTo(eBitmap::DXT1);

        tempArea_lock("photoTest");
        eRef<eBitmap> photo = ePhotoCamera::makePhoto(capture.get(), c.aspect);
        tempArea_unlock("photoTest");
        ASSERT_EQ(photo->getFormat(), eBitmap::DXT1);
        // A DXT1 block packs 16 pixels into 8 bytes, so the photo is half as many bytes as pixels.
        // Comparing all of them also catches differences too small to see in a decoded colour.
        const std::size_t bytes = std::size_t(ePhotoCamera::PHOTO_WIDTH) * ePhotoCamera::PHOTO_HEIGHT / 2;
        EXPECT_EQ(std::memcmp(photo->getPixels(), expected->getPixels(), bytes), 0)
            << c.w << "x" << c.h << (c.format == eBitmap::RGBA8 ? " with alpha" : "");
    }
}

// There are three steps, for 4:3, 16:10 and 16:9, and other shapes take the closest. For example
// 1.5 is 0.1 from 1.6 but 0.167 from 4:3, so it gets 210, and anything wider than 16:9 keeps 230.
TEST(PhotoGrid, TheColumnStepFollowsTheNearestDisplayShape) {
    const struct {
        float aspect, step;
    } cases[] = {{4.0f / 3.0f, 170.0f}, {1.6f, 210.0f}, {16.0f / 9.0f, 230.0f},
                 {1.25f, 170.0f},       {1.5f, 210.0f}, {2.33f, 230.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(eUIPhotoViewer::columnStep(c.aspect), c.step) << c.aspect;
}

// A cancel counts only while the viewer is choosing. Otherwise closing the album in normal
// browsing would leave a stale answer for the camera's next full album.
TEST(PhotoViewer, APressWhileNotChoosingIsNoChoice) {
    eRef<BareViewer> viewer(new BareViewer);
    EXPECT_EQ(viewer->getChosenSlot(), eUIPhotoViewer::NO_CHOICE);
    viewer->processAction(eString("cancel"));
    EXPECT_EQ(viewer->getChosenSlot(), eUIPhotoViewer::NO_CHOICE);
}

// The width of 512 is already a power of two and stays; the height grows from 336 to 512. The last
// photo pixel is unchanged, and the first added row is zero in alpha as well as colour.
TEST(PhotoViewer, PaddingKeepsThePhotoInTheTopLeftOfAPowerOfTwo) {
    eRef<eBitmap> photo(new eBitmap(512, 336, eBitmap::RGBA8));
    photo->clearRGBA(10, 20, 30, 255);
    eRef<eBitmap> padded = eUIPhotoViewer::padToPowerOfTwo(photo.get());
    EXPECT_EQ(padded->getWidth(), 512);
    EXPECT_EQ(padded->getHeight(), 512);
    EXPECT_EQ(padded->getPixel(511, 335, false, false), photo->getPixel(511, 335, false, false));
    EXPECT_EQ(padded->getPixel(0, 336, false, false), 0u);
}

// The album's layout built in code: root R with the grid (child 1) of nine photo nodes and the
// centre area (child 2).
class AlbumLayout : public ::testing::Test {
protected:
    void SetUp() override {
        viewer = new BareViewer;
        eRef<eUIAsset> asset(new eUIAsset);
        eRef<eUIArrayArea> root(new eUIArrayArea);
        // A filler for child 0, so that the grid and the centre area get the indices at which the
        // viewer looks for them.
        root->addChild(new eUIArrayArea);
        root->addChild(grid = new eUIArrayArea);
        root->addChild(centre = new eUIArrayArea);
        for (int k = 0; k < eUIPhotoViewer::SLOTS; ++k) {
            auto* node = new eUIXrefNode;
            // Every node gets its own non-zero rotation, so both the reset to 0 and the return to
            // the right value can be seen.
            node->_rotationDegrees = float(k + 1);
            grid->addChild(node);
        }
        asset->addNode(root.get());
        viewer->setRootAsset(asset.get());
    }
    // Goes through the grid's list even while a photo is centred. The tests rely on the grid
    // keeping the node at its index then, although the node's parent is the centre area.
    eUINode* photoNode(int k) const { return grid->child(k); }

    eRef<BareViewer> viewer;
    eUIArrayArea* grid = nullptr;
    eUIArrayArea* centre = nullptr;
};

TEST_F(AlbumLayout, CentringAndBackingUpLeaveTheCentreAreaEmpty) {
    // The second round repeats the first on the same viewer, so anything left in the centre area
    // would show up as a second child.
    for (int round = 0; round < 2; ++round) {
        viewer->processAction(eString("depressed4"));
        ASSERT_EQ(viewer->centred(), 4);
        EXPECT_EQ(centre->childCount(), 1);
        EXPECT_EQ(photoNode(4)->getParent(), centre);
        // A centred photo is shown upright. Its own rotation, 4 + 1 = 5 degrees for slot 4, comes
        // back when it returns to the grid.
        EXPECT_EQ(photoNode(4)->_rotationDegrees, 0.0f);
        // Another press while one is centred changes nothing.
        viewer->processAction(eString("depressed5"));
        EXPECT_EQ(viewer->centred(), 4);
        // The node goes back to the grid at once, but the viewer still counts as backing up, with
        // slot 4 centred, until an update finds the effect finished.
        viewer->processAction(eString("okPressed"));
        EXPECT_TRUE(viewer->isBackingUp());
        EXPECT_EQ(centre->childCount(), 0);
        EXPECT_EQ(photoNode(4)->getParent(), grid);
        EXPECT_EQ(photoNode(4)->_rotationDegrees, 5.0f);
        viewer->update(nullptr);
        EXPECT_FALSE(viewer->isBackingUp());
        EXPECT_EQ(viewer->centred(), -1);
    }
    // The list runs over both rounds, and its first two entries come from the first press: the
    // grid fades out, then the photo's own effect starts.
    EXPECT_EQ(viewer->effects.front(), "-show_photos");
    EXPECT_EQ(viewer->effects[1], "+center4");
}

TEST(PhotoCone, TheTargetMustBeAheadWithinBothAnglesAndInsideTheOwnersBox) {
    eRef<Actor> owner(new Actor);
    owner->setSRP(eSRP::identity());
    owner->updateWorldSRP();
    // The box is given as its lowest corner followed by its highest.
    const float bounds[6] = {-1000, -1000, -100, 1000, 1000, 500};
    new eALBox(owner.get(), bounds);
    eRef<RecordingCamera> camera(new RecordingCamera);
    camera->begin(owner.get(), nullptr);
    eRef<eTransform> eye(new eTransform);
    eRef<eTransform> target(new eTransform);
    // Ahead is towards negative y. The angles follow from the offsets: 100 aside at a distance of
    // 500 is atan(0.2), about 11.3 degrees, and passes a limit of 15, while 300 aside is about 31
    // and fails.
    const struct {
        ePoint3 at;
        float first, second;
        bool visible;
    } cases[] = {
        {{0, -500, 0}, 15, 20, true},    // straight ahead
        {{0, -500, 0}, 0, 0, true},      // straight ahead passes any non-negative angles
        {{0, 500, 0}, 90, 90, false},    // behind
        {{100, -500, 0}, 15, 20, true},  // 11.3 degrees aside
        {{300, -500, 0}, 15, 20, false}, // 31 degrees aside
        {{0, -500, 200}, 15, 20, false}, // 21.8 degrees up
        {{0, -500, 100}, 15, 20, true},  // 11.3 degrees up
        {{0, -2000, 0}, 15, 20, false},  // ahead, but outside the box
        {{0, -500, 470}, 90, 90, false}, // raised by 32 it leaves the box
    };
    for (const auto& c : cases) {
        camera->setViewAngle(c.first, c.second);
        target->setSRP(eSRP(1.0f, eQuat::identity(), c.at));
        // Placing the target changes its own transform; this call brings the world transform up to
        // date before the cone test.
        target->updateWorldSRP();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const bool visible = camera->isVisibleInCone(eye.get(), target.get());
        const std::string out =
            ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(visible, c.visible) << c.at.x << " " << c.at.y << " " << c.at.z;
        // Repeats the box check on y and z alone, as no case comes near the box's sides in x. The
        // target is lifted by 32 first, so a height of 470 becomes 502 and passes the top at 500.
        // The message must appear for these cases and stay away when only the angle fails.
        const bool outside = std::abs(c.at.y) > 1000 || c.at.z + 32 > 500;
        EXPECT_EQ(out.find("albox is too small") != std::string::npos, outside) << c.at.y;
    }
    // Pairs with begin above, while the owner still exists.
    camera->end(owner.get(), nullptr);
}

} // namespace
