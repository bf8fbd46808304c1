// Reference pictures of the mesh effects: one lit quad per technique family and variant, layers,
// a normal map, alpha test and the four blend modes, each drawn through the draw context's
// material switch and the effect's technique choice.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/texture.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/geo_set.h"
#include "engine/scene/light_slots.h"
#include "engine/scene/observer.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 96;

// Colours as 0xAABBGGRR: red in the low byte, as the bytes lie in memory.
eRef<eBitmap> checker(int size, int cell, std::uint32_t a, std::uint32_t b) {
    return eRef<eBitmap>(new eCheckerboard(size, size, cell, cell, eBitmap::RGBA8, a, b));
}

// A normal map of bumps in rows: normals tilted up and down in turn.
eRef<eBitmap> ridges(int size) {
    eRef<eBitmap> bitmap(new eBitmap(size, size, eBitmap::RGBA8));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* p = bitmap->getPixels() + (y * size + x) * 4;
            p[0] = 128;
            p[1] = ((y / 4) % 2) ? 40 : 215;
            p[2] = 200;
            p[3] = 255;
        }
    return bitmap;
}

// An upright quad facing the camera (-y), 1.6 units square, its lower left corner at (x, 0, z),
// with two sets of texture coordinates (the second at twice the frequency) and, when tinted, a
// vertex colour.
eRef<eGeoSet> quadAt(float x, float z, bool tinted) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS;
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    set->normals[0] = new e3fXArray(4);
    set->texCoords[0] = new eGeoArray<ePoint2>(4);
    set->texCoords[1] = new eGeoArray<ePoint2>(4);
    if (tinted) {
        set->flags |= eGeoSet::COLORS;
        set->colors = new eGeoArray<ePoint4>(4);
        for (int i = 0; i < 4; ++i)
            (*set->colors)[i] = ePoint4(1.0f, 0.6f, 0.3f, 1.0f);
    }
    set->strips = new eGeoArray<ushort>(1);
    set->indices = new eGeoArray<ushort>(4);
    const float corners[4][2] = {{0, 1.6f}, {0, 0}, {1.6f, 1.6f}, {1.6f, 0}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        (*set->points[0])[i] = ePoint4(x + corners[i][0], 0.0f, z + corners[i][1], 1.0f);
        (*set->normals[0])[i] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
        (*set->texCoords[0])[i] = ePoint2(uv[i][0], uv[i][1]);
        (*set->texCoords[1])[i] = ePoint2(uv[i][0] * 2.0f, uv[i][1] * 2.0f);
        (*set->indices)[i] = ushort(i);
    }
    (*set->strips)[0] = 4;
    set->staticBuffer = createGeoSetBuffers(set, true);
    return set;
}

class MeshReferenceImages : public RenderFixture {
protected:
    void SetUp() override {
        startRenderer(W, H, false);
        observer = new eObserver(eString("observer"));
        observer->setFov(60.0f);
        observer->setNearFar(1.0f, 100.0f);
        observer->setPosition(ePoint3(0.0f, -7.5f, 0.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
        board = checker(32, 8, 0xFF80C0E0, 0xFF906050);
        stripes = checker(32, 4, 0xFFFFFFFF, 0xFF40A040);
        lit = new eMaterialState();
        nextDirectionalLightSlot = 1;
    }
    void TearDown() override {
        nextDirectionalLightSlot = 0;
        sets.clear();
        observer = nullptr;
        stopRenderer();
    }

    void beginScene() {
        beginFrame(0.2f, 0.2f, 0.25f);
        context->begin(observer);
        context->loadWorldMatrix();
        const float sun[4] = {-1.0f, -2.0f, 1.5f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glEnable(GL_LIGHTING);
        context->setAmbientColor(ePoint4(0.25f, 0.25f, 0.25f, 1.0f));
    }

    eRef<eMaterial> material(eBitmap* first, eBitmap* second = nullptr) {
        eRef<eMaterial> m(new eMaterial(first));
        if (second)
            m->layers.push(eRef<eTexture>(new eTexture(second)));
        m->materialState = lit;
        m->flags |= eMaterial::TWO_SIDED;
        return m;
    }

    // Cell (column, row) of a 5 x 3 grid, row 0 at the top.
    void draw(int column, int row, eMaterial* m, eFXStaticMesh* effect, int code, bool multi = false) {
        eRef<eGeoSet> set = quadAt(-4.6f + 1.9f * float(column), 1.3f - 2.0f * float(row), multi);
        sets.push_back(set);
        context->setMaterial(m, 0);
        DXRDR->setCurrentEffect(effect, false);
        if (multi)
            effect->selectMultiTechnique();
        else
            effect->selectTechnique(code);
        drawGeoSetBuffers(set->staticBuffer, 1);
    }

    eRef<eObserver> observer;
    eRef<eBitmap> board;
    eRef<eBitmap> stripes;
    eRef<eMaterialState> lit;
    std::vector<eRef<eGeoSet>> sets;
};

using S = eFXStaticMesh;

TEST_F(MeshReferenceImages, FamiliesVariantsLayersAndBlendModes) {
    beginScene();
    eRef<eMaterial> one = material(board);
    eRef<eMaterial> two = material(board, stripes);
    const int vertexLit = S::code(0, 1, 0);
    // Row 0: the per-vertex technique of each family, then the multi-mesh technique (tinted by
    // its vertex colour).
    draw(0, 0, one, DXRDR->getStaticEffect(), vertexLit);
    draw(1, 0, one, DXRDR->getTreeEffect(), vertexLit);
    draw(2, 0, one, DXRDR->getGrassEffect(), vertexLit);
    draw(3, 0, one, DXRDR->getProxyEffect(), vertexLit);
    draw(4, 0, one, DXRDR->getStaticEffect(), 0, true);
    // Row 1: unlit, per pixel with a normal map, and the two-layer variants.
    draw(0, 1, one, DXRDR->getStaticEffect(), S::code(S::MODE_UNLIT, 1, 0));
    eRef<eMaterial> bumped = material(board);
    bumped->setNormalMap(new eTexture(ridges(32)));
    draw(1, 1, bumped, DXRDR->getStaticEffect(), S::code(S::MODE_PER_PIXEL, 1, 0));
    draw(2, 1, two, DXRDR->getStaticEffect(), S::code(0, 2, 0));
    draw(3, 1, two, DXRDR->getStaticEffect(), S::code(0, 2, S::VARIANT_SOP));
    draw(4, 1, two, DXRDR->getStaticEffect(), S::code(S::MODE_PER_PIXEL, 2, S::VARIANT_LUMI));
    // Row 2: alpha test, then blend, additive and multiply over a lit backdrop strip.
    eRef<eBitmap> holes(new eCheckerboard(32, 32, 8, 8, eBitmap::RGBA8, 0xFFFFFFFF, 0x00303030));
    eRef<eMaterial> tested = material(holes);
    tested->setAlphaTest(true);
    draw(0, 2, tested, DXRDR->getStaticEffect(), vertexLit);
    const int modes[] = {eMaterial::TM_OPAQUE, eMaterial::TM_BLEND, eMaterial::TM_ADDITIVE,
                         eMaterial::TM_MULTIPLY};
    eRef<eBitmap> glass(new eCheckerboard(32, 32, 16, 16, eBitmap::RGBA8, 0x808080FFu, 0xC0FF4020u));
    for (int i = 0; i < 4; ++i) {
        eRef<eMaterial> over = material(glass);
        over->setTranspMode(modes[i]);
        draw(1 + i, 2, one, DXRDR->getStaticEffect(), vertexLit);
        draw(1 + i, 2, over, DXRDR->getStaticEffect(), vertexLit);
    }
    context->setMaterial(nullptr, 0);
    context->end();
    EXPECT_TRUE(matchesReference("mesh_effects", readPicture()));
}

} // namespace

namespace {

// The shipped sample textures load by name from the media folder and upload.
TEST_F(MeshReferenceImages, TheSampleTexturesLoadAndUpload) {
    for (const char* name : {"textures\\checker.tga", "textures\\stone_DF.tga", "textures\\stone_NM.tga"}) {
        eRef<eBitmap> bitmap = eBitmap::load(name);
        ASSERT_TRUE(bitmap) << name;
        EXPECT_EQ(bitmap->getWidth(), 32) << name;
        EXPECT_EQ(bitmap->getHeight(), 32) << name;
        bitmap->upload();
        EXPECT_NE(bitmap->getTexture(), nullptr) << name;
        bitmap->releaseTexture();
    }
    // The normal map keeps its colours: a flat texel points straight out.
    eRef<eBitmap> normals = eBitmap::load("textures\\stone_NM.tga");
    const std::uint8_t* flat = normals->getPixels();
    EXPECT_NEAR(flat[0], 127, 1);
    EXPECT_NEAR(flat[1], 127, 1);
    EXPECT_EQ(flat[2], 255);
}

} // namespace
