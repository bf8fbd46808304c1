// The shader list's "SeparateOpacity1": a blended quad shows the colour of its first layer where
// its second layer's alpha is opaque and the background where it is clear, whatever the first
// layer's own alpha and the second layer's colour.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/shader_data.h"
#include "engine/material/shader_factory.h"
#include "engine/material/texture.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/dx_shader_factory.h"
#include "engine/render/effects/effect.h"
#include "engine/render/geo_set_pass.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/geometry/geo_set.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int W = 64;
constexpr int H = 48;

// A quad across x in [-2, 2] and z in [-1.5, 1.5] facing the viewer on the -y side; both layers'
// coordinates run 0 to 1 from its left to its right edge.
eRef<eGeoSet> quad() {
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::COLORS;
    set->numVertices = 4;
    set->numTexCoordArrays = 2;
    set->points[0] = new e3fXArray(4);
    set->normals[0] = new e3fXArray(4);
    set->colors = new eGeoArray<ePoint4>(4);
    for (int a = 0; a < 2; ++a)
        set->texCoords[a] = new eGeoArray<ePoint2>(4);
    for (int i = 0; i < 4; ++i) {
        float u = float(i & 1);
        float v = float(i >> 1);
        (*set->points[0])[i] = ePoint4(-2.0f + 4.0f * u, 0.0f, -1.5f + 3.0f * v, 1.0f);
        (*set->normals[0])[i] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
        (*set->colors)[i] = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
        for (int a = 0; a < 2; ++a)
            (*set->texCoords[a])[i] = ePoint2(u, v);
    }
    set->indices = new eGeoArray<ushort>(6);
    int at = 0;
    for (ushort index : {0, 1, 2, 1, 3, 2})
        (*set->indices)[at++] = index;
    return set;
}

class SeparateOpacity : public RenderFixture {
protected:
    void SetUp() override { startRenderer(W, H, false); }
};

TEST_F(SeparateOpacity, ColourFromTheFirstLayerOpacityFromTheSecondsAlpha) {
    eShaderDesc* shader = DXRDR->getShaderFactory()->find("SeparateOpacity1");
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->staticEffect, nullptr);
    auto* effect = static_cast<eEffect*>(shader->staticEffect);

    // Layer 0: orange with no alpha at all; layer 1: blue, opaque on its left half only (colour
    // words 0xAABBGGRR).
    eRef<eMaterial> material =
        new eMaterial(new eCheckerboard(16, 16, 16, 16, eBitmap::RGBA8, 0x000080FF, 0x000080FF));
    material->setNumTextures(2);
    material->layers[1] =
        new eTexture(new eCheckerboard(16, 16, 8, 16, eBitmap::RGBA8, 0xFFFF0000, 0x00FF0000));
    for (int i = 0; i < 2; ++i)
        material->layers[i]->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
    material->materialState = new eMaterialState();
    material->setTranspMode(eMaterial::TM_BLEND);
    material->shaderData = new eShaderData(shader);

    eRef<eObserver> observer = new eObserver(eString("observer"));
    observer->setFov(60.0f);
    observer->setNearFar(1.0f, 100.0f);
    observer->setPosition(ePoint3(0.0f, -6.0f, 0.0f));
    observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));

    eRef<eGeoSet> set = quad();
    eEffect* drawn = effect;
    prepareGeoSetBuffers(set, drawn, eMeshModifierKind::NONE, {});
    beginFrame(0.0f, 0.25f, 0.0f);
    context->begin(observer);
    context->loadWorldMatrix();
    context->setMaterial(material, 0);
    DXRDR->setCurrentEffect(drawn, false);
    drawGeoSetPass(*context, set, 0);
    context->setMaterial(nullptr, 0);
    context->end();
    Picture picture = readPicture();
    DXRDR->presentFrame(false);
    material->shaderData = nullptr;

    struct Case {
        const char* name;
        int x;
        int y;
        int rgb[3];
    } cases[] = {
        {"opaque half: the first layer's colour", W / 2 - 8, H / 2, {255, 128, 0}},
        {"clear half: the background", W / 2 + 8, H / 2, {0, 64, 0}},
        {"outside the quad", 1, 1, {0, 64, 0}},
    };
    for (const Case& c : cases) {
        const std::uint8_t* p = picture.at(c.x, c.y);
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::abs(int(p[k]) - c.rgb[k]), 3)
                << c.name << ": channel " << k << " is " << int(p[k]) << " " << int(p[0]) << "," << int(p[1])
                << "," << int(p[2]);
    }
}

} // namespace
