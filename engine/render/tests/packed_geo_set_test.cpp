/*
 * Builds a geometry set from float arrays, reads its vertices, packs the same set and reads them
 * again. Both readings go through fillGeoSetVertices, so the comparison covers the packing and the
 * unpacking together. The material given to pack decides which record format is tested, and each
 * field has its own tolerance.
 */
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/packed_vertex.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A packed set read by the draw layer gives the vertices of its float arrays within the precision
// of its fixed-point fields.
namespace {

// Gives repeatable values in -1 to 1; a different k for each component keeps the components from
// being equal throughout.
float wave(int i, int k) {
    return std::sin(float(i * 7 + k * 3) * 0.37f);
}

eRef<eGeoSet> floatSet(int n, int texCoordArrays) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::COLORS;
    set->numTexCoordArrays = texCoordArrays;
    set->setNumVertices(n);
    for (int i = 0; i < n; ++i) {
        set->points[0]->data[i] = ePoint4(60.0f * wave(i, 0), 25.0f * wave(i, 1), -40.0f * wave(i, 2), 1.0f);
        // The fixed 0.5 in z keeps the vector from having zero length before it is normalized.
        ePoint3 normal = ePoint3(wave(i, 3), wave(i, 4), 0.5f).normalized();
        set->normals[0]->data[i] = ePoint4(normal.x, normal.y, normal.z, 0.0f);
        for (int a = 0; a < texCoordArrays; ++a)
            set->texCoords[a]->data[i] = ePoint2(2.0f * wave(i, 5 + a), 3.0f * wave(i, 7 + a));
        set->colors->data[i] = ePoint4(0.5f + 0.5f * wave(i, 9), 0.25f, 1.0f, 0.75f);
    }
    return set;
}

std::vector<GeoSetVertex> verticesOf(const eGeoSet* set) {
    std::vector<GeoSetVertex> vertices(std::size_t(set->numVertices));
    fillGeoSetVertices(vertices.data(), set, 0);
    return vertices;
}

// Rounding to the nearest step is off by at most half a step: with 9 position bits the step is
// 1/512, so 1/1024 is allowed, plus a little for float error.
void expectClose(const std::vector<GeoSetVertex>& floats, const std::vector<GeoSetVertex>& packed,
                 int positionBits, bool lightmap) {
    ASSERT_EQ(floats.size(), packed.size());
    const float positionStep = std::ldexp(1.0f, -positionBits);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(packed[i].position[k], floats[i].position[k], positionStep / 2 + 1e-6f);
            EXPECT_NEAR(packed[i].normal[k], floats[i].normal[k], 1.0f / 128 + 1e-6f);
        }
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(packed[i].tex0[k], floats[i].tex0[k], 1.0f / 2048 + 1e-6f);
        if (lightmap) {
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(packed[i].tex1[k], floats[i].tex1[k], 1.0f / 2048 + 1e-6f);
            // The lightmap format is expected to read back as white, whatever colours the float
            // arrays held.
            EXPECT_EQ(packed[i].color, 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(packed[i].color, floats[i].color);
        }
    }
}

TEST(PackedGeoSet, StaticRecordsReadBackAsTheFloatArrays) {
    eRef<eGeoSet> set = floatSet(40, 1);
    // Must be read before pack, which changes this same set; afterwards there would be no float
    // reading to compare with.
    std::vector<GeoSetVertex> floats = verticesOf(set);
    set->pack(nullptr);
    ASSERT_EQ(set->vertexFormat, VERTEX_FORMAT_STATIC);
    EXPECT_EQ(set->positionBits, 9);
    expectClose(floats, verticesOf(set), set->positionBits, false);
}

TEST(PackedGeoSet, LightmapRecordsReadBackAsTheFloatArrays) {
    eRef<eGeoSet> set = floatSet(40, 2);
    std::vector<GeoSetVertex> floats = verticesOf(set);
    eRef<eMaterial> material(new eMaterial());
    // The shader description is what sets this case apart: without a material, the test above gets
    // the static format.
    material->shaderData = new eShaderData(eRef<eShaderDesc>(new eShaderDesc("Lightmap2")));
    set->pack(material);
    ASSERT_EQ(set->vertexFormat, VERTEX_FORMAT_LIGHTMAP);
    expectClose(floats, verticesOf(set), set->positionBits, true);
}

} // namespace
