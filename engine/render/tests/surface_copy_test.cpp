// The device's copies between surfaces of every kind of sample count, size and format, with each
// framebuffer blit held to the rules of strict OpenGL 3.3.
#include "engine/render/device/gfx_device.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/tests/strict_blits.h"
#include "testing/render_fixture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace gfx;

namespace {

// The TEXTURE kinds are level 0 of a texture, the TARGET kinds come from createRenderTarget;
// TEXTURE_565 alone differs in format and TARGET_4_SAMPLES alone in sample count.
enum class Kind { TEXTURE, TEXTURE_565, TARGET, TARGET_4_SAMPLES };

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::TEXTURE:
        return "texture";
    case Kind::TEXTURE_565:
        return "565 texture";
    case Kind::TARGET:
        return "render target";
    default:
        return "4-sample render target";
    }
}

// Both sizes divide by four: at half size, 32 by 24, the quadrants still meet on whole pixels, at
// 16 and 12.
constexpr int W = 64;
constexpr int H = 48;

// Four quadrants: red, green above blue, white; each channel 0 or 255, so that 565 keeps them.
const std::uint8_t* quadrantColour(int x, int y, int w, int h) {
    static const std::uint8_t COLOURS[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    // The row picks 0 or 2 and the column adds 0 or 1: in a 64 by 48 picture (40, 10) gives 0 + 1,
    // green.
    return COLOURS[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
}

class SurfaceCopy : public RenderFixture {
protected:
    // The hook goes in after the base SetUp because installing it makes GL calls, which need the
    // renderer's context.
    void SetUp() override {
        RenderFixture::SetUp();
        strict.emplace();
        ASSERT_EQ(device().createTexture(W, H, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &pattern),
                  OK);
        std::vector<std::uint8_t> bgra(std::size_t(W) * H * 4);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* c = quadrantColour(x, y, W, H);
                std::uint8_t* p = &bgra[(std::size_t(y) * W + std::size_t(x)) * 4];
                // FMT_A8R8G8B8 lies in memory as blue, green, red, alpha, so red and blue change
                // places from the RGBA table.
                p[0] = c[2];
                p[1] = c[1];
                p[2] = c[0];
                p[3] = c[3];
            }
        pattern->uploadLevel(0, bgra.data());
    }
    // Everything made is released while the device still exists, and the hook comes off before the
    // base TearDown.
    void TearDown() override {
        for (eGfxResource* resource : made)
            resource->release();
        releaseAndNull(pattern);
        strict.reset();
        RenderFixture::TearDown();
    }

    eGfxDevice& device() { return *DXRDR->getDevice(); }

    // A surface of that kind; a source holds the pattern (copied in by the device).
    eGfxSurface* make(Kind kind, int w, int h, bool withPattern) {
        eGfxSurface* surface = nullptr;
        if (kind == Kind::TEXTURE || kind == Kind::TEXTURE_565) {
            eGfxTexture* texture = nullptr;
            int format = kind == Kind::TEXTURE ? FMT_A8R8G8B8 : FMT_R5G6B5;
            EXPECT_EQ(device().createTexture(w, h, 1, USAGE_RENDERTARGET, format, POOL_DEFAULT, &texture),
                      OK);
            surface = texture->getSurfaceLevel(0);
            made.push_back(texture);
        } else {
            int samples = kind == Kind::TARGET ? MULTISAMPLE_NONE : 4;
            EXPECT_EQ(device().createRenderTarget(w, h, FMT_A8R8G8B8, samples, 0, false, &surface), OK);
            // Makes sure the device really gave four samples; with none, the multisample cases
            // would pass without testing their rules.
            EXPECT_EQ(surface->getMultiSampleType(), samples == MULTISAMPLE_NONE ? 0 : 4);
        }
        // A texture and its surface are both recorded, since getSurfaceLevel hands out a reference
        // that the caller releases.
        made.push_back(surface);
        if (withPattern) {
            eGfxSurface* level = pattern->getSurfaceLevel(0);
            EXPECT_EQ(device().stretchRect(level, surface, TEXF_NONE), OK);
            level->release();
        }
        return surface;
    }

    eGfxTexture* pattern = nullptr;
    std::vector<eGfxResource*> made;
    std::optional<StrictBlits> strict;
};

} // namespace

// Each case copies the quadrants from one new surface to another and asks three things: that
// neither the device nor GL reports an error, that no blit broke a strict rule even if the driver
// took it, and that the pixels are right.
TEST_F(SurfaceCopy, EveryPairOfSampleCountsSizesAndFormatsCopiesThePicture) {
    struct Case {
        Kind source;
        Kind dest;
        bool halfSize;
    } cases[] = {
        // Into a multisampled surface: the post-process chain's frame, a render target's copy.
        {Kind::TEXTURE, Kind::TARGET_4_SAMPLES, false},
        {Kind::TARGET, Kind::TARGET_4_SAMPLES, false},
        {Kind::TARGET_4_SAMPLES, Kind::TARGET_4_SAMPLES, false},
        {Kind::TEXTURE, Kind::TARGET_4_SAMPLES, true},
        // Out of one: the resolve into a texture, and copies at another size or format (a scene
        // copy into a smaller texture).
        {Kind::TARGET_4_SAMPLES, Kind::TEXTURE, false},
        {Kind::TARGET_4_SAMPLES, Kind::TARGET, false},
        {Kind::TARGET_4_SAMPLES, Kind::TEXTURE, true},
        {Kind::TARGET_4_SAMPLES, Kind::TEXTURE_565, false},
        // Neither.
        {Kind::TEXTURE, Kind::TARGET, true},
        {Kind::TARGET, Kind::TEXTURE_565, false},
    };
    for (const Case& c : cases) {
        int w = c.halfSize ? W / 2 : W;
        int h = c.halfSize ? H / 2 : H;
        SCOPED_TRACE(std::string(nameOf(c.source)) + " into " + nameOf(c.dest) +
                     (c.halfSize ? " at half size" : ""));
        eGfxSurface* source = make(c.source, W, H, true);
        eGfxSurface* dest = make(c.dest, w, h, false);
        // Grey 0x80 matches no quadrant, whose channels are 0 or 255, so a pixel the copy misses
        // counts as wrong.
        device().colorFill(dest, 0xFF808080);
        // Making and filling the surfaces may have noted blits or raised errors too; both records
        // are emptied so that what follows belongs to this copy alone.
        strict->takeRefused();
        while (glGetError() != GL_NO_ERROR) {
        }
        EXPECT_EQ(device().stretchRect(source, dest, TEXF_NONE), OK);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        for (const std::string& refused : strict->takeRefused())
            ADD_FAILURE() << refused;
        std::vector<std::uint8_t> rgba;
        ASSERT_TRUE(device().readSurface(dest, rgba));
        // Wrong pixels are counted to give one failure a case. At half size columns 15 to 17 and
        // rows 11 to 13 are skipped. Alpha is not compared, as 565 has none.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Pixels by a quadrant's border may take either side when halved.
                if (c.halfSize && (std::abs(x - w / 2) <= 1 || std::abs(y - h / 2) <= 1))
                    continue;
                const std::uint8_t* want = quadrantColour(x, y, w, h);
                const std::uint8_t* got = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2])
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}
