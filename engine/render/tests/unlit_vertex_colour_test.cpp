// With lighting off a mesh shows its texture with the vertex colour's alpha, so a blended surface
// with translucent vertex colours lets the scene through. The vertex colour's own colour is the
// surface's emission (scene preparation fills it from the material state), so it leaves the
// texture's colour alone, and a set without colours shows its texture as it is.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/geo_set_pass.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/geometry/geo_set.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int W = 64;
constexpr int H = 48;

// A square facing the viewer on the -y side, with colours when given one.
eRef<eGeoSet> square(const ePoint4* colour) {
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | (colour ? eGeoSet::COLORS : 0u);
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    set->normals[0] = new e3fXArray(4);
    set->texCoords[0] = new eGeoArray<ePoint2>(4);
    if (colour)
        set->colors = new eGeoArray<ePoint4>(4);
    const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (int i = 0; i < 4; ++i) {
        (*set->points[0])[i] = ePoint4(corners[i][0], 0.0f, corners[i][1], 1.0f);
        (*set->normals[0])[i] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
        (*set->texCoords[0])[i] = ePoint2(0.5f, 0.5f);
        if (colour)
            (*set->colors)[i] = *colour;
    }
    set->indices = new eGeoArray<ushort>(6);
    const ushort order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        (*set->indices)[i] = order[i];
    return set;
}

class UnlitVertexColour : public RenderFixture {
protected:
    void SetUp() override {
        startRenderer(W, H, false);
        observer = new eObserver(eString("observer"));
        observer->setFov(60.0f);
        observer->setNearFar(1.0f, 100.0f);
        observer->setPosition(ePoint3(0.0f, -6.0f, 0.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
    }
    void TearDown() override {
        observer = nullptr;
        RenderFixture::TearDown();
    }

    // The middle of the view: the square of a texture of texel colour drawn unlit and blended
    // over a background of grey 200.
    const std::uint8_t* drawMiddle(std::uint32_t texel, const ePoint4* colour) {
        eRef<eMaterial> material(new eMaterial(new eCheckerboard(2, 2, 1, 1, eBitmap::RGBA8, texel, texel)));
        material->flags = eMaterial::TWO_SIDED | 0x2u;
        beginFrame(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f);
        context->begin(observer);
        context->loadWorldMatrix();
        glDisable(GL_LIGHTING);
        context->setMaterial(material, 0);
        eRef<eGeoSet> set = square(colour);
        eEffect* effect = nullptr;
        prepareGeoSetBuffers(set, effect, eMeshModifierKind::NONE, SkinSource{});
        DXRDR->setCurrentEffect(effect, false);
        drawGeoSetPass(*context, set, 0);
        context->setMaterial(nullptr, 0);
        context->end();
        picture = readPicture();
        DXRDR->presentFrame(false);
        return picture.at(picture.width / 2, picture.height / 2);
    }

    eRef<eObserver> observer;
    Picture picture;
};

TEST_F(UnlitVertexColour, TextureWithTheVertexAlpha) {
    const ePoint4 translucentBlack(0.0f, 0.0f, 0.0f, 0.6f);
    const ePoint4 opaqueRed(1.0f, 0.0f, 0.0f, 1.0f);
    const ePoint4 halfWhite(1.0f, 1.0f, 1.0f, 0.5f);
    struct Case {
        const char* name;
        std::uint32_t texel;
        const ePoint4* colour;
        int expected[3];
    };
    const Case cases[] = {
        // 200 x 0.4: the curtains' case, black vertex colours at 0.6 over an opaque black texture.
        {"translucent black on black", 0xFF000000, &translucentBlack, {80, 80, 80}},
        {"opaque red on white", 0xFFFFFFFF, &opaqueRed, {255, 255, 255}},
        // Texture alpha and vertex alpha multiply: 0.5 x 0.5 of red over grey (the checkerboard takes its
        // colours as ABGR).
        {"half alpha on half-clear red", 0x800000FF, &halfWhite, {214, 150, 150}},
        // The buffer holds opaque black for a set without colours; that must not darken it.
        {"no colours on green", 0xFF00FF00, nullptr, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        const std::uint8_t* middle = drawMiddle(c.texel, c.colour);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(int(middle[k]), c.expected[k], 4) << c.name << ", channel " << k;
    }
}

} // namespace
