// Geometry sets drawn without their buffers and through them: the technique words, the staging
// vertices, the skinned vertices, and pictures of one mesh drawn as an indexed list and as strips,
// from buffers and from the staging array, which must all agree with the reviewed reference.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_state.h"
#include "engine/material/shader_data.h"
#include "engine/material/shader_factory.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/dx_shader_factory.h"
#include "engine/render/effects/fx_skinned_mesh.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/geo_set_draw.h"
#include "engine/render/geo_set_pass.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/skinned_vertex_buffer.h"
#include "engine/render/tests/drawn_level_fixture.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tri_stripifier.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "testing/output_capture.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

eRef<eGeoSet> floatSet(int vertices, std::uint32_t flags) {
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = flags;
    set->numVertices = vertices;
    set->points[0] = new e3fXArray(vertices);
    for (int i = 0; i < vertices; ++i)
        (*set->points[0])[i] = ePoint4(float(i), 2.0f * float(i), 0.5f, 1.0f);
    if (flags & eGeoSet::NORMALS) {
        set->normals[0] = new e3fXArray(vertices);
        for (int i = 0; i < vertices; ++i)
            (*set->normals[0])[i] = ePoint4(0, 0, 1, 0);
    }
    return set;
}

} // namespace

TEST(GeoSetDraw, TechniqueWordsFollowTheMaterialAndTheSet) {
    eRef<eGeoSet> textured = floatSet(3, eGeoSet::POSITIONS | eGeoSet::TEXCOORDS);
    textured->numTexCoordArrays = 2;
    eRef<eGeoSet> bare = floatSet(3, eGeoSet::POSITIONS);
    struct Case {
        eGeoSet* set;
        std::uint32_t material;
        bool switchOff;
        int staticWord;
        int skinnedWord;
    } cases[] = {
        {textured, 0, false, 0x20, 0x20},
        {textured, 0, true, 0x22, 0x20},
        {textured, 0x10, false, 0x820, 0x820},
        {textured, 0x10000, false, 0x21, 0x21},
        {textured, 0x80 | 0x100, false, 0x520, 0x20},
        {bare, 0, false, 0x810, 0x810},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(staticTechniqueWord(*c.set, c.material, c.switchOff), c.staticWord)
            << std::hex << c.material;
        EXPECT_EQ(skinnedTechniqueWord(*c.set, c.material), c.skinnedWord) << std::hex << c.material;
    }
    // The word's pieces are the static effect's selection code.
    EXPECT_EQ(eFXStaticMesh::slotFor(staticTechniqueWord(*textured, 0x10000, false), false),
              eFXStaticMesh::PP2);
}

TEST(GeoSetDraw, ColourWordsTruncateEachChannel) {
    EXPECT_EQ(geoSetColorWord(ePoint4(1.0f, 0.5f, 0.0f, 1.0f)), 0xFFFF7F00u);
    EXPECT_EQ(geoSetColorWord(ePoint4(0.2f, 0.4f, 0.6f, 0.8f)), 0xCC336699u);
    // Above 1 wraps to the low byte, as the conversion keeps only that.
    EXPECT_EQ(geoSetColorWord(ePoint4(2.0f, 0, 0, 0)) >> 16 & 0xFF, 254u);
}

TEST(GeoSetDraw, StagingVerticesTakeTheFloatArrays) {
    eRef<eGeoSet> set = floatSet(8, eGeoSet::POSITIONS | eGeoSet::TEXCOORDS);
    set->numTexCoordArrays = 3;
    for (int a = 0; a < 3; ++a) {
        set->texCoords[a] = new eGeoArray<ePoint2>(8);
        for (int i = 0; i < 8; ++i)
            (*set->texCoords[a])[i] = ePoint2(float(a), float(i));
    }
    std::vector<GeoSetVertex> out;
    fillStagingVertices(*set, true, out);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[3].position[1], 6.0f);
    EXPECT_EQ(out[3].normal[0], 1.0f) << "no normals: (1, 0, 0)";
    EXPECT_EQ(out[3].tex2[0], 2.0f);
    EXPECT_EQ(out[3].tex1[1], 3.0f);
    // Debug colours: 0xFF, then 40i, 40i + 40, 40i + 80, each mod 256.
    EXPECT_EQ(out[0].color, 0xFF002850u);
    EXPECT_EQ(out[7].color, gfx::packArgb(0xFF, 280 & 0xFF, 320 & 0xFF, 360 & 0xFF));
}

TEST(GeoSetDraw, SphereMapCoordinatesComeFromTurnedNormals) {
    eRef<eGeoSet> set = floatSet(2, eGeoSet::POSITIONS | eGeoSet::NORMALS);
    (*set->normals[0])[1] = ePoint4(1, 0, 0, 0);
    // A quarter turn about z takes x to y.
    eMatrix4 turn = eMatrix4::fromAxisAngle(ePoint3(0, 0, 1), float(M_PI / 2));
    generateTexCoords(*set, 1, turn);
    ASSERT_TRUE(set->texCoords[1]);
    EXPECT_FLOAT_EQ((*set->texCoords[1])[0].x, 0.5f);
    EXPECT_FLOAT_EQ((*set->texCoords[1])[0].y, 0.5f);
    EXPECT_NEAR((*set->texCoords[1])[1].x, 0.5f, 1e-6f);
    EXPECT_NEAR(std::fabs((*set->texCoords[1])[1].y - 0.5f), 0.49f, 1e-6f);
}

TEST(GeoSetDraw, SkinnedVerticesFromPackedRecords) {
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = 2;
    set->vertexFormat = 3;
    set->packedStride = 8;
    std::uint8_t front[16] = {0x00, 0x04, 0x00, 0xFE, 10, 20, 30, 40};
    std::uint8_t back[40] = {};
    // Position (1, -2, 0.5) in 1/16, normal (0, 1, 0) in 1/256, weights 64/32/32, bones 3, 255, 7.
    const std::int16_t position[3] = {16, -32, 8};
    const std::int16_t normal[3] = {0, 256, 0};
    std::memcpy(back, position, 6);
    std::memcpy(back + 6, normal, 6);
    back[12] = 64;
    back[13] = 32;
    back[14] = 32;
    back[16] = 3;
    back[17] = 255;
    back[18] = 7;
    set->packedVertices = new std::uint8_t[16 + 32];
    std::memcpy(set->packedVertices, front, 16);
    SkinSource skin;
    skin.packedSkinVertices = back;
    std::vector<SkinnedVertex> v = fillSkinnedVertices(*set, skin);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].position[0], 1.0f);
    EXPECT_EQ(v[0].position[1], -2.0f);
    EXPECT_EQ(v[0].position[2], 0.5f);
    EXPECT_EQ(v[0].normal[1], 1.0f);
    EXPECT_EQ(v[0].weights[0], 0.5f);
    EXPECT_EQ(v[0].weights[2], 0.25f);
    EXPECT_EQ(v[0].bones, 3u * 65536u + 7u) << "bone 255 counts as 0";
    EXPECT_EQ(v[0].tex[0][0], 1.0f);
    EXPECT_EQ(v[0].tex[0][1], -0.5f);
    EXPECT_EQ(v[0].color, gfx::packArgb(40, 10, 20, 30));
    for (const SkinnedVertex& vertex : v) {
        EXPECT_EQ(vertex.tangent[0], 1.0f);
        EXPECT_EQ(vertex.binormal[1], 1.0f);
        EXPECT_EQ(vertex.tex[1][0], 0.0f);
        EXPECT_EQ(vertex.tex[2][1], 0.0f);
    }
    // The word's bytes in memory are index2, index1, index0: what the declaration's UBYTE4 reads.
    std::uint8_t bytes[4];
    std::memcpy(bytes, &v[0].bones, 4);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 3);
}

TEST(GeoSetDraw, SkinnedVerticesFromFloatArrays) {
    // More current positions than vertices: the tangent frame stops at the buffer's end.
    eRef<eGeoSet> set = floatSet(3, eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS);
    set->points[0]->resize(5);
    set->numTexCoordArrays = 3;
    for (int a = 0; a < 3; ++a) {
        set->texCoords[a] = new eGeoArray<ePoint2>(3);
        for (int i = 0; i < 3; ++i)
            (*set->texCoords[a])[i] = ePoint2(float(10 * a + i), 0);
    }
    eRef<e3fXArray> rest(new e3fXArray(3));
    eRef<e3fXArray> restNormals(new e3fXArray(3));
    ePhyVertex links[3] = {};
    for (int i = 0; i < 3; ++i) {
        (*rest)[i] = ePoint4(float(i), 0, 0, 1);
        (*restNormals)[i] = ePoint4(0, 1, 0, 0);
        links[i] = ePhyVertex{{std::uint8_t(i), 1, 2}, 3, {0.5f, 0.25f, 0.25f}};
    }
    SkinSource skin{rest, restNormals, links, 3, nullptr};
    std::vector<SkinnedVertex> v;
    std::string out = stdoutOf([&] { v = fillSkinnedVertices(*set, skin); });
    EXPECT_NE(out.find("5 positions for 3 vertices"), std::string::npos);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2].position[0], 2.0f);
    EXPECT_EQ(v[2].bones, 2u * 65536u + 256u + 2u);
    EXPECT_EQ(v[2].normal[1], 1.0f);
    EXPECT_EQ(v[2].tangent[0], 1.0f);
    // Array 0 into set 0; arrays 1 and 2 both into set 1, the later one winning.
    EXPECT_EQ(v[2].tex[0][0], 2.0f);
    EXPECT_EQ(v[2].tex[1][0], 22.0f);
}

TEST(GeoSetDraw, SkinnedVerticesRefuseMissingArraysAndUnknownFormats) {
    installErrorfThrower();
    eRef<eGeoSet> noNormals = floatSet(3, eGeoSet::POSITIONS);
    eRef<eGeoSet> noPositions = floatSet(3, eGeoSet::NORMALS);
    eRef<eGeoSet> unknown = floatSet(3, eGeoSet::POSITIONS | eGeoSet::NORMALS);
    unknown->vertexFormat = 2;
    struct Case {
        eGeoSet* set;
        const char* message;
    } cases[] = {
        {noPositions, "No pointArray in eGeoSet::createVBO"},
        {noNormals, "No pointArray in at eGeoSet::createVBO"},
        {unknown, "Unsupported vertex format '2'."},
    };
    for (const Case& c : cases) {
        try {
            fillSkinnedVertices(*c.set, SkinSource{});
            ADD_FAILURE() << c.message;
        } catch (const eErrorfException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
    }
}

namespace {

constexpr int W = 128;
constexpr int H = 96;

// A lit, coloured, bumpy sheet facing the camera, as an indexed triangle list. With a step, the
// bumps are rounded to multiples of it.
eRef<eGeoSet> sheet(int columns, int rows, float step = 0.0f) {
    int vertices = (columns + 1) * (rows + 1);
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::COLORS;
    set->numVertices = vertices;
    set->points[0] = new e3fXArray(vertices);
    set->normals[0] = new e3fXArray(vertices);
    set->texCoords[0] = new eGeoArray<ePoint2>(vertices);
    set->colors = new eGeoArray<ePoint4>(vertices);
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            int i = r * (columns + 1) + c;
            float x = -3.0f + 6.0f * float(c) / float(columns);
            float z = -2.0f + 4.0f * float(r) / float(rows);
            float bump = 0.4f * std::sin(1.7f * x) * std::cos(2.1f * z);
            if (step > 0.0f)
                bump = std::round(bump / step) * step;
            (*set->points[0])[i] = ePoint4(x, bump, z, 1);
            ePoint3 n = ePoint3(-0.68f * std::cos(1.7f * x) * std::cos(2.1f * z), -1.0f,
                                0.84f * std::sin(1.7f * x) * std::sin(2.1f * z));
            n = n * (1.0f / std::sqrt(n.dot(n)));
            (*set->normals[0])[i] = ePoint4(n.x, n.y, n.z, 0);
            (*set->texCoords[0])[i] = ePoint2(float(c) / 2.0f, float(r) / 2.0f);
            (*set->colors)[i] = ePoint4(0.5f + 0.5f * float(c) / float(columns), 0.8f,
                                        1.0f - 0.5f * float(r) / float(rows), 1);
        }
    set->indices = new eGeoArray<ushort>(6 * columns * rows);
    int at = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            ushort a = ushort(r * (columns + 1) + c);
            ushort b = ushort(a + 1);
            ushort d = ushort(a + columns + 1);
            ushort e = ushort(d + 1);
            for (ushort v : {a, b, d, b, e, d})
                (*set->indices)[at++] = v;
        }
    return set;
}

// A copy sharing the arrays, with its own index list.
eRef<eGeoSet> sharing(const eGeoSet& source) {
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = source.flags;
    set->numVertices = source.numVertices;
    set->points[0] = source.points[0];
    set->normals[0] = source.normals[0];
    set->texCoords[0] = source.texCoords[0];
    set->colors = source.colors;
    set->indices = new eGeoArray<ushort>(source.indices->count);
    std::memcpy(set->indices->data, source.indices->data, std::size_t(source.indices->count) * 2);
    return set;
}

e3fXArray* copyOf(const e3fXArray& source) {
    auto* copy = new e3fXArray(source.count);
    std::memcpy(copy->data, source.data, std::size_t(source.count) * sizeof(ePoint4));
    return copy;
}

// The sheet on three bones: the left columns on bone 0 alone, the middle ones on bones 0 and 1, the
// right ones on all three, with weights shifting across; vertices sorted by link count.
eRef<eGeoSet> threeBoneSheet(const eGeoSet& plain, int columns) {
    eRef<eGeoSet> set = sharing(plain);
    set->points[0] = copyOf(*plain.points[0]);
    set->normals[0] = copyOf(*plain.normals[0]);
    set->skinPoints = copyOf(*plain.points[0]);
    set->skinNormals = copyOf(*plain.normals[0]);
    set->physique = new eGeoArray<ePhyVertex>(set->numVertices);
    for (int i = 0; i < set->numVertices; ++i) {
        float t = float(i % (columns + 1)) / float(columns);
        ePhyVertex& v = (*set->physique)[i];
        if (t < 0.3f)
            v = ePhyVertex{{0, 0, 0}, 1, {1.0f, 0.0f, 0.0f}};
        else if (t < 0.7f)
            v = ePhyVertex{{0, 1, 0}, 2, {1.0f - t, t, 0.0f}};
        else
            v = ePhyVertex{{0, 1, 2}, 3, {0.2f, 0.8f - t * 0.5f, t * 0.5f}};
    }
    set->reorderBySkinning();
    return set;
}

// The sheet skinned in its rest pose: every vertex fully on bone index0 = 0 of bones 0, 1, 2.
eRef<eGeoSet> skinnedCopy(const eGeoSet& plain, int links) {
    eRef<eGeoSet> skinned = sharing(plain);
    skinned->skinPoints = plain.points[0];
    skinned->skinNormals = plain.normals[0];
    skinned->physique = new eGeoArray<ePhyVertex>(skinned->numVertices);
    for (int i = 0; i < skinned->numVertices; ++i)
        (*skinned->physique)[i] = ePhyVertex{{0, 1, 2}, std::uint8_t(links), {1.0f, 0.0f, 0.0f}};
    return skinned;
}

class GeoSetPictures : public RenderFixture {
protected:
    void SetUp() override {
        startRenderer(W, H, false);
        observer = new eObserver(eString("observer"));
        observer->setFov(60.0f);
        observer->setNearFar(1.0f, 100.0f);
        observer->setPosition(ePoint3(0.0f, -6.0f, 0.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
        material = new eMaterial(new eCheckerboard(32, 32, 8, 8, eBitmap::RGBA8, 0xFFFFFFFF, 0xFF707070));
        material->materialState = new eMaterialState();
        context->nextDirectionalLightSlot = 1;
    }
    void TearDown() override {
        context->nextDirectionalLightSlot = 0;
        material = nullptr;
        observer = nullptr;
        stopRenderer();
    }

    void beginView() {
        beginFrame(0.1f, 0.1f, 0.15f);
        context->begin(observer);
        context->loadWorldMatrix();
        const float sun[4] = {-1.0f, -2.0f, 1.5f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glEnable(GL_LIGHTING);
        context->setAmbientColor(ePoint4(0.3f, 0.3f, 0.3f, 1.0f));
        context->setMaterial(material, 0);
    }

    // The picture, and the frame ended so that the next one clears.
    Picture endView() {
        context->setMaterial(nullptr, 0);
        context->end();
        Picture picture = readPicture();
        DXRDR->presentFrame(false);
        return picture;
    }

    // The set drawn alone, from its buffers or from the staging array.
    Picture draw(eGeoSet* set, bool staging) {
        beginView();
        DXRDR->setCurrentEffect(DXRDR->getStaticEffect(), false);
        DXRDR->getStaticEffect()->selectTechnique(staticTechniqueWord(*set, 0, false));
        if (staging) {
            drawGeoSetImmediate(set, 0, false);
        } else {
            set->staticBuffer = createGeoSetBuffers(set, false);
            drawGeoSetBuffers(set->staticBuffer, 1);
        }
        return endView();
    }

    // The set prepared as a mesh with that modifier would prepare it, then drawn for pass 0 under the
    // mesh's effect.
    // The same through the scene's mesh draw link, as a triangle mesh draws.
    Picture drawThroughLink(eGeoSet* set) {
        eRef<eRefCounter> effect;
        meshDrawLink().prepareBuffers(set, effect, eMeshModifierKind::NONE);
        EXPECT_EQ(effect.get(), DXRDR->getStaticEffect());
        beginView();
        meshDrawLink().drawPass(*context, set, effect, 0);
        return endView();
    }

    Picture drawAsMesh(eGeoSet* set, eMeshModifierKind modifier, const SkinSource& skin = {}) {
        eEffect* effect = nullptr;
        prepareGeoSetBuffers(set, effect, modifier, skin);
        beginView();
        DXRDR->setCurrentEffect(effect, false);
        drawGeoSetPass(*context, set, 0);
        return endView();
    }

    eRef<eObserver> observer;
    eRef<eMaterial> material;
};

// Fewer than 1 in 200 pixels apart by more than 2 in a channel.
::testing::AssertionResult samePicture(const Picture& a, const Picture& b) {
    std::size_t pixels = a.rgba.size() / 4;
    std::size_t apart = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(a.rgba[4 * i + c]) - int(b.rgba[4 * i + c])) > 2) {
                ++apart;
                break;
            }
    if (apart * 200 <= pixels)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << apart << " of " << pixels << " pixels differ";
}

} // namespace

TEST_F(GeoSetPictures, StripsAndListsFromBuffersAndStagingDrawAlike) {
    eRef<eGeoSet> list = sheet(12, 8);
    Picture reference = draw(list, false);
    EXPECT_TRUE(matchesReference("geo_set_sheet", reference));

    // Something was drawn: the middle is not the background.
    const std::uint8_t* middle = reference.at(W / 2, H / 2);
    EXPECT_GT(int(middle[0]) + middle[1] + middle[2], 100);

    eRef<eGeoSet> strips = sharing(*list);
    ASSERT_TRUE(stripifyGeoSet(*strips));
    ASSERT_LT(strips->strips->count, 96) << "the sheet joins into strips";
    EXPECT_TRUE(samePicture(draw(strips, false), reference)) << "strips from buffers";
    eRef<eGeoSet> stagedList = sharing(*list);
    EXPECT_TRUE(samePicture(draw(stagedList, true), reference)) << "list from the staging array";
    eRef<eGeoSet> stagedStrips = sharing(*strips);
    stagedStrips->indices = strips->indices;
    stagedStrips->strips = strips->strips;
    EXPECT_TRUE(samePicture(draw(stagedStrips, true), reference)) << "strips from the staging array";
}

// A set larger than the staging array grows it instead of writing past it.
TEST_F(GeoSetPictures, StagingGrowsForALargeSet) {
    eRef<eGeoSet> big = sheet(250, 150);
    ASSERT_GT(big->numVertices, E_STAGING_VERTICES);
    Picture picture = draw(big, true);
    EXPECT_GE(stagingCapacity(), big->numVertices);
    const std::uint8_t* middle = picture.at(W / 2, H / 2);
    EXPECT_GT(int(middle[0]) + middle[1] + middle[2], 100);
}

TEST_F(GeoSetPictures, MeshesPickTheirEffectAndBuffers) {
    eRef<eGeoSet> plain = sheet(12, 8);
    Picture reference = drawAsMesh(plain, eMeshModifierKind::NONE);
    EXPECT_TRUE(plain->staticBuffer);
    EXPECT_TRUE(matchesReference("geo_set_sheet", reference));

    installMeshDrawLink();
    eRef<eGeoSet> linked = sharing(*plain);
    EXPECT_TRUE(samePicture(drawThroughLink(linked), reference));
    setMeshDrawLink(nullptr);

    // A CPU modifier's set gets no buffer and is drawn from the staging array, alike.
    eRef<eGeoSet> deformed = sharing(*plain);
    EXPECT_TRUE(samePicture(drawAsMesh(deformed, eMeshModifierKind::CPU), reference));
    EXPECT_FALSE(deformed->staticBuffer);

    // Texture coordinates generated from the normals are written before the draw and drawn staged.
    eRef<eGeoSet> generated = sharing(*plain);
    generated->texCoords[0] = new eGeoArray<ePoint2>(generated->numVertices);
    for (int i = 0; i < generated->numVertices; ++i)
        (*generated->texCoords[0])[i] = ePoint2(-7, -7);
    generated->texCoordGen[0] = 1;
    Picture sphereMapped = drawAsMesh(generated, eMeshModifierKind::NONE);
    EXPECT_GE((*generated->texCoords[0])[0].x, 0.0f);
    EXPECT_LE((*generated->texCoords[0])[0].x, 1.0f);
    EXPECT_FALSE(samePicture(sphereMapped, reference));
    EXPECT_TRUE(matchesReference("geo_set_sphere_map", sphereMapped));
    // The 'Q' view builds the same rotation another way; ours always comes from the matrix stack.
    setDebugKeyCount('Q', 1);
    EXPECT_TRUE(samePicture(drawAsMesh(generated, eMeshModifierKind::NONE), sphereMapped));
    setDebugKeyCount('Q', 0);

    // The debug wire view: flat, with per-vertex colours.
    setDebugKeyCount('A', 3);
    Picture debug = drawAsMesh(plain, eMeshModifierKind::NONE);
    setDebugKeyCount('A', 0);
    EXPECT_FALSE(samePicture(debug, reference));
    const std::uint8_t* middle = debug.at(W / 2, H / 2);
    EXPECT_GT(int(middle[0]) + middle[1] + middle[2], 100);
}

// A mesh that was never prepared reaches the draw without an effect: nothing is drawn, no crash.
TEST_F(GeoSetPictures, ASetDrawnWithoutAnEffectDrawsNothing) {
    beginView();
    Picture empty = endView();
    eRef<eGeoSet> plain = sheet(12, 8);
    eEffect* effect = nullptr;
    prepareGeoSetBuffers(plain, effect, eMeshModifierKind::NONE, SkinSource{});
    ASSERT_TRUE(plain->staticBuffer);
    beginView();
    DXRDR->setCurrentEffect(nullptr, false);
    drawGeoSetPass(*context, plain, 0);
    EXPECT_TRUE(samePicture(endView(), empty));
}

// A skinned sheet in its bind pose draws as the static sheet. Every vertex hangs fully on bone
// index0 = 0 while bones 1 and 2 are moved far away, so the indices must reach the shader in their
// order.
TEST_F(GeoSetPictures, SkinnedSheetInBindPoseDrawsAsTheStaticSheet) {
    eRef<eGeoSet> plain = sheet(12, 8);
    Picture reference = drawAsMesh(plain, eMeshModifierKind::NONE);

    eRef<eGeoSet> skinned = skinnedCopy(*plain, 3);
    SkinSource skin = skinSourceOf(*skinned);
    eFXSkinnedMesh* effect = DXRDR->getSkinnedEffect();
    eMatrix4 away = eMatrix4::identity();
    away[3][0] = 500.0f;
    for (int bone = 0; bone < 3; ++bone)
        effect->setTransposedRows(effect->boneRows[bone], bone == 0 ? eMatrix4::identity() : away, 3);
    Picture picture = drawAsMesh(skinned, eMeshModifierKind::SKINNING, skin);
    EXPECT_TRUE(skinned->skinnedVertexBuffer);
    EXPECT_TRUE(skinned->staticBuffer);
    EXPECT_TRUE(samePicture(picture, reference));
}

// The sheet stripified and packed (fixed-point records, float arrays dropped) draws as the float
// sheet; its picture is kept as the reference of the packed path.
TEST_F(GeoSetPictures, StripifiedPackedSheetDrawsAsTheFloatSheet) {
    eRef<eGeoSet> plain = sheet(12, 8);
    Picture reference = drawAsMesh(plain, eMeshModifierKind::NONE);

    eRef<eGeoSet> packed = sharing(*plain);
    ASSERT_TRUE(stripifyGeoSet(*packed));
    packed->pack(nullptr);
    ASSERT_EQ(packed->vertexFormat, 1);
    EXPECT_FALSE(packed->points[0]) << "the float positions are dropped";
    Picture picture = drawAsMesh(packed, eMeshModifierKind::NONE);
    EXPECT_TRUE(samePicture(picture, reference));
    EXPECT_TRUE(matchesReference("geo_set_sheet_packed", picture));
}

// A skinned sheet packed into its 8- and 20-byte records draws in bind pose as the float sheet. Its
// positions keep 4 fraction bits, so the sheet's bumps lie on sixteenths.
TEST_F(GeoSetPictures, PackedSkinnedSheetInBindPoseDrawsAsTheFloatSheet) {
    eRef<eGeoSet> plain = sheet(12, 8, 1.0f / 16.0f);
    Picture reference = drawAsMesh(plain, eMeshModifierKind::NONE);

    eRef<eGeoSet> skinned = skinnedCopy(*plain, 1);
    skinned->pack(nullptr);
    ASSERT_EQ(skinned->vertexFormat, 3);
    ASSERT_NE(skinned->packedSkinVertices, nullptr);
    eFXSkinnedMesh* effect = DXRDR->getSkinnedEffect();
    for (int bone = 0; bone < 3; ++bone)
        effect->setTransposedRows(effect->boneRows[bone], eMatrix4::identity(), 3);
    Picture picture = drawAsMesh(skinned, eMeshModifierKind::SKINNING, skinSourceOf(*skinned));
    EXPECT_TRUE(samePicture(picture, reference));
}

// The skinning modifier's two paths agree: a sheet on three bones, in two poses, blended on the CPU
// and drawn from the staging array, and drawn by the skinned effect with the palette the modifier
// sends to its bone rows.
TEST_F(GeoSetPictures, SkinnedSheetDrawsAlikeBlendedOnTheCpuAndOnTheCard) {
    eRef<eGeoSet> plain = sheet(12, 8);
    Picture bindPose = drawAsMesh(plain, eMeshModifierKind::NONE);
    eRef<eGeoSet> onCard = threeBoneSheet(*plain, 12);
    eRef<eGeoSet> onCpu = threeBoneSheet(*plain, 12);
    ASSERT_GT(onCard->influenceCounts[0] * onCard->influenceCounts[1] * onCard->influenceCounts[2], 0);

    eRef<eTriMesh> mesh(new eTriMesh(eString("sheet"), nullptr, nullptr, -3, -1, -2, 3, 1, 2));
    eRef<eTransform> bones[3] = {new eTransform(eString("b0")), new eTransform(eString("b1")),
                                 new eTransform(eString("b2"))};
    ePhyTriMesh* skin = new ePhyTriMesh(mesh);
    for (eTransform* bone : bones)
        skin->addBone(bone, eMatrix4::identity());
    mesh->setModifier(skin);

    const eSRP poses[2][3] = {
        {eSRP::identity(), eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), 0.3f), ePoint3(0, 0, 0)),
         eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 1, 0), 0.4f), ePoint3(0.0f, 0.0f, 0.5f))},
        {eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, -0.4f)),
         eSRP(1.1f, eQuat::fromAxisAngle(ePoint3(1, 0, 0), -0.3f), ePoint3(0.2f, 0, 0)),
         eSRP(0.9f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), -0.5f), ePoint3(0.0f, -0.5f, 0.0f))},
    };
    installMeshDrawLink();
    Picture previous = bindPose;
    for (const auto& pose : poses) {
        for (int b = 0; b < 3; ++b)
            bones[b]->setWorldSRP(pose[b]);
        setSoftwareSkinning(false);
        skin->apply(onCard);
        Picture card = drawAsMesh(onCard, eMeshModifierKind::SKINNING, skinSourceOf(*onCard));
        setSoftwareSkinning(true);
        skin->apply(onCpu);
        Picture cpu = drawAsMesh(onCpu, eMeshModifierKind::CPU);
        EXPECT_TRUE(samePicture(card, cpu));
        EXPECT_FALSE(samePicture(cpu, previous)) << "each pose moves the sheet";
        previous = cpu;
    }
    setSoftwareSkinning(false);
    setMeshDrawLink(nullptr);
}

// The actor under the mouse: whichever effect draws a mesh (the static one, the skinned one on the
// card, the static one over CPU-skinned vertices, a shader list's own), the selection switch set
// through the shader factory draws every pixel of it half in the selection colour, and switched
// off it draws plain again.
TEST_F(GeoSetPictures, EveryMeshEffectDrawsTheSelectionHalfInItsColour) {
    eShaderFactory* shaders = eShaderFactory::instance.get();
    ASSERT_EQ(shaders, DXRDR->getShaderFactory());
    eShaderDesc* rock = shaders->find("rock");
    ASSERT_TRUE(rock && rock->staticEffect);
    eFXSkinnedMesh* skinned = DXRDR->getSkinnedEffect();
    for (int bone = 0; bone < 3; ++bone)
        skinned->setTransposedRows(skinned->boneRows[bone], eMatrix4::identity(), 3);
    eRef<eGeoSet> plain = sheet(12, 8);

    struct Case {
        const char* name;
        eMeshModifierKind modifier;
        eEffect* effect;
        bool skin;
    } cases[] = {
        {"static", eMeshModifierKind::NONE, nullptr, false},
        {"skinned on the card", eMeshModifierKind::SKINNING, nullptr, true},
        {"skinned on the CPU", eMeshModifierKind::CPU, nullptr, false},
        {"shader list", eMeshModifierKind::NONE, static_cast<eEffect*>(rock->staticEffect), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eRef<eGeoSet> set = c.skin ? skinnedCopy(*plain, 1) : sharing(*plain);
        auto draw = [&]() {
            eEffect* effect = c.effect;
            prepareGeoSetBuffers(set, effect, c.modifier, skinSourceOf(*set));
            beginView();
            DXRDR->setCurrentEffect(effect, false);
            drawGeoSetPass(*context, set, 0);
            return endView();
        };
        Picture before = draw();
        shaders->setSelectionColor(0.0f, 1.0f, 0.0f);
        shaders->setSelected(true);
        Picture selected = draw();
        shaders->setSelected(false);
        Picture after = draw();
        EXPECT_TRUE(samePicture(after, before));

        const std::uint8_t* background = before.at(0, 0);
        int covered = 0, wrong = 0;
        for (std::size_t i = 0; i < before.rgba.size(); i += 4) {
            const std::uint8_t* p = &before.rgba[i];
            if (std::memcmp(p, background, 3) == 0)
                continue;
            ++covered;
            const int expected[3] = {p[0] / 2, (p[1] + 255) / 2, p[2] / 2};
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(selected.rgba[i + std::size_t(k)]) - expected[k]) > 2) {
                    ++wrong;
                    break;
                }
        }
        EXPECT_GT(covered, W * H / 4);
        EXPECT_EQ(wrong, 0) << "of " << covered << " pixels";
    }
}

// The archiver's skinned ribbon (three bones along x, the middle vertices on two) comes back in its
// bind pose from its bones as described, and bends alike on the CPU and on the card.
TEST_F(GeoSetPictures, ArchivedSkinnedRibbonBendsAlikeOnTheCpuAndOnTheCard) {
    registerRenderTestClasses();
    installArchiveFileAccess();
    eRef<eGroup> root(static_cast<eGroup*>(
        loadObjectFromArchive(QUILL_BUILT_MEDIA "/skins/ribbon/_build/_output.ar", 139, 177)));
    ASSERT_TRUE(root);
    prepareLoadedScene(root);
    auto* ribbon = static_cast<eTriMesh*>(root->findNode(eString("ribbon")));
    ASSERT_TRUE(ribbon && ribbon->isSkinned());
    auto* skin = static_cast<ePhyTriMesh*>(ribbon->getModifier());
    ASSERT_EQ(skin->getBones().count(), 3);
    eGeoSet* onCard = ribbon->getGeoSet();
    EXPECT_EQ(onCard->influenceCounts[0], 6) << "the vertices on a bone";
    EXPECT_EQ(onCard->influenceCounts[1], 12) << "the vertices between two";
    eRef<eGeoSet> onCpu = sharing(*onCard);
    onCpu->skinPoints = onCard->skinPoints;
    onCpu->skinNormals = onCard->skinNormals;
    onCpu->physique = onCard->physique;
    onCpu->strips = onCard->strips;
    std::copy(onCard->influenceCounts, onCard->influenceCounts + 3, onCpu->influenceCounts);
    onCpu->points[0] = copyOf(*onCard->points[0]);
    onCpu->normals[0] = copyOf(*onCard->normals[0]);

    auto place = [&](const char* name, const eSRP& world) {
        static_cast<eTransform*>(root->findNode(eString(name)))->setWorldSRP(world);
    };
    auto at = [](float x, float y, float z) { return eSRP(1.0f, eQuat::identity(), ePoint3(x, y, z)); };
    place("rig", at(-2, 0, 0));
    place("root_bone", at(-2, 0, 0));
    place("mid_bone", at(0, 0, 0));
    place("tip_bone", at(2, 0, 0));
    setSoftwareSkinning(true);
    skin->apply(onCpu);
    for (int i = 0; i < onCpu->numVertices; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR((&(*onCpu->points[0])[i].x)[c], (&(*onCpu->skinPoints)[i].x)[c], 1e-5f) << i;

    const eQuat bend = eQuat::fromAxisAngle(ePoint3(0, 1, 0), 0.6f);
    const eQuat twist = eQuat::fromAxisAngle(ePoint3(1, 0, 0), 0.7f);
    const eSRP poses[2][2] = {
        {eSRP(1.0f, bend, ePoint3(0, 0, 0)), eSRP(1.0f, bend, ePoint3(1.6f, 0.0f, 1.1f))},
        {eSRP(1.0f, twist, ePoint3(0, 0, 0.3f)), eSRP(0.8f, bend * twist, ePoint3(2.0f, -0.5f, 0.0f))},
    };
    installMeshDrawLink();
    for (const auto& pose : poses) {
        place("mid_bone", pose[0]);
        place("tip_bone", pose[1]);
        setSoftwareSkinning(false);
        skin->apply(onCard);
        Picture card = drawAsMesh(onCard, eMeshModifierKind::SKINNING, skinSourceOf(*onCard));
        setSoftwareSkinning(true);
        skin->apply(onCpu);
        Picture cpu = drawAsMesh(onCpu, eMeshModifierKind::CPU);
        EXPECT_TRUE(samePicture(card, cpu));
        const std::uint8_t* middle = cpu.at(W / 2, H / 2);
        EXPECT_GT(int(middle[0]) + middle[1] + middle[2], 100) << "the ribbon is in view";
    }
    setSoftwareSkinning(false);
    setMeshDrawLink(nullptr);
}

// The archiver's 70-bone ribbon is split on loading into pieces the card's palette takes; posed,
// the pieces draw on the card as the whole mesh draws on the CPU.
TEST_F(GeoSetPictures, ARibbonOfSeventyBonesLoadsSplitAndDrawsOnTheCardAsWholeOnTheCpu) {
    registerRenderTestClasses();
    installArchiveFileAccess();
    const char* path = QUILL_BUILT_MEDIA "/skins/ribbon70/_build/_output.ar";
    // Buffers are made for one path: the pieces drawn on the CPU are a second loaded copy.
    eRef<eGroup> split(static_cast<eGroup*>(loadObjectFromArchive(path, 139, 177)));
    eRef<eGroup> splitOnCpu(static_cast<eGroup*>(loadObjectFromArchive(path, 139, 177)));
    eRef<eGroup> whole(static_cast<eGroup*>(loadObjectFromArchive(path, 139, 177)));
    ASSERT_TRUE(split && splitOnCpu && whole);
    prepareLoadedScene(split);
    prepareLoadedScene(splitOnCpu);
    auto* wholeMesh = static_cast<eTriMesh*>(whole->findNode(eString("ribbon70")));
    ASSERT_TRUE(wholeMesh && wholeMesh->isSkinned());
    finishLoadedMesh(wholeMesh);
    ASSERT_EQ(static_cast<ePhyTriMesh*>(wholeMesh->getModifier())->getBones().count(), 70);
    std::vector<eTriMesh*> pieces, piecesOnCpu;
    for (const char* name : {"ribbon70/0", "ribbon70/1"}) {
        auto* piece = static_cast<eTriMesh*>(split->findNode(eString(name)));
        ASSERT_TRUE(piece && piece->isSkinned()) << name;
        EXPECT_LE(static_cast<ePhyTriMesh*>(piece->getModifier())->getBones().count(), 60) << name;
        pieces.push_back(piece);
        piecesOnCpu.push_back(static_cast<eTriMesh*>(splitOnCpu->findNode(eString(name))));
        ASSERT_TRUE(piecesOnCpu.back());
    }
    EXPECT_FALSE(split->findNode(eString("ribbon70"))) << "the source is gone";
    EXPECT_FALSE(split->findNode(eString("ribbon70/2")));

    // A wave along the ribbon, each bone turned a little about its own axis.
    for (eGroup* root : {split.get(), splitOnCpu.get(), whole.get()})
        for (int k = 0; k < 70; ++k) {
            auto* bone = static_cast<eTransform*>(root->findNode(eString::format("b%02i", k)));
            ASSERT_TRUE(bone);
            const float x = -3.0f + 6.0f * float(k) / 69.0f;
            bone->setWorldSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(1, 0, 0), 0.02f * float(k)),
                                   ePoint3(x, 0.0f, 0.6f * std::sin(0.15f * float(k)))));
        }
    installMeshDrawLink();
    auto drawMeshes = [&](const std::vector<eTriMesh*>& meshes, bool onCard) {
        setSoftwareSkinning(!onCard);
        beginView();
        for (eTriMesh* mesh : meshes) {
            eGeoSet* set = mesh->getGeoSet();
            mesh->getModifier()->apply(set);
            eEffect* effect = nullptr;
            prepareGeoSetBuffers(set, effect, onCard ? eMeshModifierKind::SKINNING : eMeshModifierKind::CPU,
                                 onCard ? skinSourceOf(*set) : SkinSource{});
            DXRDR->setCurrentEffect(effect, false);
            drawGeoSetPass(*context, set, 0);
        }
        return endView();
    };
    Picture cpu = drawMeshes({wholeMesh}, false);
    EXPECT_TRUE(samePicture(drawMeshes(pieces, true), cpu)) << "pieces on the card";
    EXPECT_TRUE(samePicture(drawMeshes(piecesOnCpu, false), cpu)) << "pieces on the CPU";
    std::size_t lit = 0;
    for (std::size_t i = 0; i < cpu.rgba.size(); i += 4)
        lit += cpu.rgba[i] > 100;
    EXPECT_GT(lit, cpu.rgba.size() / 4 / 20) << "the ribbon is in view";
    setSoftwareSkinning(false);
    setMeshDrawLink(nullptr);
}
