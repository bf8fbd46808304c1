/*
 * Writes bitmaps, textures, materials and shader data to archives in memory, reads them back and
 * checks what survives at current and older format versions. Round trips cover the good cases. For
 * damaged archives a test takes the bytes of a good one, overwrites a 32-bit word at a known or
 * searched position and reads the result. Several tests switch static state, such as the storing
 * of named pixels or the shader factory instance, and set it back before they end.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_factory.h"
#include "engine/material/tests/material_test_support.h"
#include "engine/material/tests/stand_in_shaders.h"
#include "lang/text_utils.h"
#include "testing/fatal_capture.h"
#include "testing/file_layer_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Registration comes first because the tests read objects back from archives by their class. It
// passes over classes already in the table, so running it before each test does no harm.
class MaterialArchives : public ::testing::Test {
protected:
    void SetUp() override {
        registerMaterialClasses();
        setErrorfQuiet(true);
    }
};

// Overwrites four bytes in the machine's own byte order. The copy works at unaligned offsets such
// as 41, but the caller has to make sure that at + 4 stays within the vector.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

TEST_F(MaterialArchives, BitmapsKeepTheirPixelsUnlessNamed) {
    eRef<eBitmap> bitmap = new eBitmap(4, 4, eBitmap::PAL8_RGBA8);
    for (int i = 0; i < 16; ++i)
        bitmap->getPixels()[i] = std::uint8_t(i);
    // The palette has 256 entries of 4 bytes, so 1023 is its last byte; finding 77 there shows
    // that the whole palette was stored.
    bitmap->getPalette()[1023] = 77;
    eRef<eBitmap> copy = roundTrip(bitmap.get(), 177);
    ASSERT_EQ(copy->getFormat(), eBitmap::PAL8_RGBA8);
    EXPECT_EQ(std::memcmp(copy->getPixels(), bitmap->getPixels(), 16), 0);
    EXPECT_EQ(copy->getPalette()[1023], 77);

    // Once it has a name, a bitmap is written as the name alone and comes back 0 by 0. Code that
    // needs the pixels in the archive has to turn on the switch used below.
    bitmap->setName("levels\\meadow\\grass.tga");
    eRef<eBitmap> named = roundTrip(bitmap.get(), 177);
    EXPECT_EQ(named->getWidth(), 0);
    EXPECT_EQ(named->getHeight(), 0);
    EXPECT_STREQ(named->getName().c_str(), "levels\\meadow\\grass.tga");

    // The switch is static and affects later writes of named bitmaps, so it is turned off again
    // straight after the round trip.
    eBitmap::setStoreNamedPixels(true);
    eRef<eBitmap> stored = roundTrip(bitmap.get(), 177);
    eBitmap::setStoreNamedPixels(false);
    EXPECT_EQ(stored->getWidth(), 4);
    EXPECT_EQ(stored->getPixels()[15], 15);
}

TEST_F(MaterialArchives, BitmapMipLevelsAndOlderFormsRoundTrip) {
    eRef<eBitmap> bitmap = new eBitmap(8, 8, eBitmap::RGBA8);
    bitmap->clearRGBA(10, 20, 30, 40);
    bitmap->convertTo(eBitmap::DXT1);
    bitmap->setMipsPending(true);
    // Version 140 does not carry the pending flag, which then reads as false. Pixels are compared
    // with those of the converted bitmap and not with 10, 20, 30, since DXT1 is lossy.
    for (int version : {177, 156, 140}) {
        eRef<eBitmap> copy = roundTrip(bitmap.get(), version);
        EXPECT_EQ(copy->getFormat(), eBitmap::DXT1) << version;
        EXPECT_EQ(copy->getPixel(7, 7, false, false), bitmap->getPixel(7, 7, false, false)) << version;
        EXPECT_EQ(copy->isMipsPending(), version >= 156) << version;
    }
}

// Sizes, counts and formats that disagree with the data are refused before anything trusts them.
TEST_F(MaterialArchives, BitmapsWhoseSizesDisagreeWithTheirDataAreErrors) {
    eRef<eBitmap> bitmap = new eBitmap(4, 4, eBitmap::RGBA8);
    const std::vector<std::uint8_t> good = archiveBytes(bitmap, 177);
    struct Case {
        const char* what;
        std::size_t offset;
        std::int32_t value;
    };
    // Offsets after the 12-byte header, the tag and the class id: width 20, height 24, storage
    // width 28, storage height 32, opacity tag 36, pending 40, mip count 41, extra size 45.
    for (const Case& c : {Case{"stored narrower than drawn", 28, 2}, Case{"negative height", 24, -4},
                          Case{"more pixels than the archive holds", 32, 4000},
                          Case{"sides whose product overflows", 28, 0x7FFFFFFF}, Case{"mip count", 41, -1},
                          Case{"extra bytes without levels", 45, 64}}) {
        // Each case starts from the good bytes again, so exactly one field is wrong at a time. For
        // example, 0x7FFFFFFF at offset 28 makes a stored width whose product with the 4 rows no
        // longer fits in 32 bits.
        std::vector<std::uint8_t> bytes = good;
        put32(bytes, c.offset, c.value);
        [[maybe_unused]] LeaksIgnored ignored;
        std::string message = fatalMessage([&] { readArchive<eBitmap>(bytes); });
        // The message is checked in two parts because the sizes printed between them differ from
        // case to case.
        EXPECT_NE(message.find("<memory>: bitmap of "), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("does not match its data."), std::string::npos) << c.what << ": " << message;
    }
}

TEST_F(MaterialArchives, TexturesReadTheRepeatWordsOfOldArchives) {
    eRef<eTexture> texture = new eTexture(nullptr);
    texture->flags = eTexture::LINEAR_MAG | eTexture::CLAMP_V;
    texture->reserved = 7;
    // Version 87 stores the wrapping in another form, from which CLAMP_V has to be rebuilt. It has
    // no place for the reserved value, so the 7 comes back as 0.
    eRef<eTexture> old = roundTrip(texture.get(), 87);
    EXPECT_EQ(old->flags, eTexture::LINEAR_MAG | eTexture::CLAMP_V);
    EXPECT_EQ(old->reserved, 0);
    eRef<eTexture> current = roundTrip(texture.get(), 177);
    EXPECT_EQ(current->flags, texture->flags);
    EXPECT_EQ(current->reserved, 7);
}

TEST_F(MaterialArchives, MaterialStatesOfOldArchivesTakeDefaults) {
    eRef<eMaterialState> state = new eMaterialState();
    state->ambient = ePoint4(0.1f, 0.2f, 0.3f, 1.0f);
    state->diffuse = ePoint4(0.9f, 0.8f, 0.7f, 1.0f);
    state->specular = ePoint4(0.5f, 0.0f, 0.0f, 1.0f);
    state->shininess = 12.0f;
    state->a3d = 0;
    // Version 115 keeps the specular colour and shininess but not ambient, diffuse or a3d, which
    // take their defaults of 0.5, 0.5 and 1. The values set above differ from those defaults, so a
    // stored value cannot be mistaken for a default one.
    eRef<eMaterialState> old = roundTrip(state.get(), 115);
    EXPECT_EQ(old->ambient.x, 0.5f);
    EXPECT_EQ(old->diffuse.z, 0.5f);
    EXPECT_EQ(old->specular.x, 0.5f);
    EXPECT_EQ(old->shininess, 12.0f);
    EXPECT_EQ(old->a3d, 1);
    eRef<eMaterialState> current = roundTrip(state.get(), 177);
    EXPECT_EQ(current->diffuse.x, 0.9f);
    EXPECT_EQ(current->a3d, 0);
}

TEST_F(MaterialArchives, MaterialsRoundTripAndForgetTheirNormalMap) {
    eRef<eBitmap> lightMap = new eBitmap(2, 2, eBitmap::RGBA8);
    eRef<eMaterial> material = new eMaterial(lightMap.get());
    material->layers[0]->bitmap->setName("x_lm.tga");
    // The light map has a name, so without this switch its pixels would not be written.
    eBitmap::setStoreNamedPixels(true);
    material->setNormalMap(new eTexture(nullptr));
    material->setTranspMode(eMaterial::TM_ADDITIVE);
    material->setAlphaTest(true);
    material->flags |= eMaterial::ON_TOP;
    material->materialState = new eMaterialState();
    material->surface.kind = 5;
    material->surface.step = 0x2000;
    material->name = "rock";
    material->transparencyLayer = 3;
    material->alphaRef = 0.25f;
    eRef<eMaterial> copy = roundTrip(material.get(), 177);
    eBitmap::setStoreNamedPixels(false);
    // The 4 is the additive mode, which is kept inside the flags. HAS_NORMAL_MAP is absent
    // although the original had a normal map, while LIGHT_MAP is expected without the test ever
    // setting it.
    EXPECT_EQ(copy->flags, eMaterial::ON_TOP | eMaterial::ALPHA_TEST | 4u | eMaterial::LIGHT_MAP);
    EXPECT_EQ(copy->normalMap.get(), nullptr);
    EXPECT_EQ(copy->surface, material->surface);
    EXPECT_STREQ(copy->name.c_str(), "rock");
    EXPECT_EQ(copy->transparencyLayer, 3);
    EXPECT_EQ(copy->alphaRef, 0.25f);
    ASSERT_NE(copy->materialState.get(), nullptr);
    // Before version 167 the flags were one byte.
    material->flags |= 0x200;
    // 0x200 is bit 9, beyond what one byte can hold, so it is lost at version 166.
    EXPECT_EQ(roundTrip(material.get(), 166)->flags & 0x200, 0u);
}

// The field after a bitmap's name is written null; an archive that points it back at the
// material being read must not free that material under its reader.
TEST_F(MaterialArchives, ABitmapsUnusedFieldPointingBackAtItsMaterialLeavesItAlone) {
    eRef<eBitmap> bitmap = new eBitmap(2, 2, eBitmap::RGBA8);
    bitmap->setName("qq");
    eRef<eMaterial> material = new eMaterial(bitmap.get());
    std::vector<std::uint8_t> bytes = archiveBytes(material, 177);
    // The end of the name followed by the four bytes of the null tag, which is 1. Searching for
    // both together finds the field without relying on a fixed offset.
    const std::uint8_t nameThenNull[] = {'q', 'q', 1, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(nameThenNull), std::end(nameThenNull));
    ASSERT_NE(at, bytes.end());
    // Tag 2: the first entry of the archive, the material itself.
    put32(bytes, std::size_t(at - bytes.begin()) + 2, 2);
    [[maybe_unused]] LeaksIgnored ignored;
    eRef<eMaterial> copy = readArchive<eMaterial>(bytes);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->layers.count(), 1);
    EXPECT_STREQ(copy->layers[0]->bitmap->getName().c_str(), "qq");
}

TEST_F(MaterialArchives, ShaderDataFollowsItsDescription) {
    eRef<StandInShaders> factory = new StandInShaders();
    // Reading looks the shader up by name through this instance, so it has to be set before any
    // shader data is read.
    eShaderFactory::instance = factory.get();
    eRef<eShaderData> data = new eShaderData(factory->stone);
    float shine = 0.75f;
    // Values are raw 32-bit words, so a float is copied in and out bit by bit; a plain assignment
    // would convert 0.75 to the integer 0.
    std::memcpy(&data->values[1], &shine, 4);
    data->values[2] = 0;
    // These bytes are kept and read several times below while the factory's description changes,
    // which imitates an archive older than the shader.
    std::vector<std::uint8_t> bytes = archiveBytes(data, 177);
    // name, count, then name, type and value: a bool takes one byte.
    EXPECT_EQ(bytes.size(),
              12u + 8 + (4 + 4 + 5) + 4 + (4 + 4 + 9 + 4 + 4) + (4 + 4 + 8 + 4 + 4) + (4 + 4 + 6 + 4 + 1));

    eRef<eShaderData> same = readArchive<eShaderData>(bytes);
    EXPECT_EQ(same->description.get(), factory->stone.get());
    EXPECT_EQ(same->values[0], 2u);
    EXPECT_EQ(same->values[2], 0u);

    // The int became a float: the stored int is dropped, the float keeps the block's value.
    factory->stone = new eShaderDesc("stone");
    // The new defaults differ from the stored values to show which one wins. The slot of g_iLayers
    // ends as 0, neither the stored 2 nor the default 9, while g_fShine takes the stored 0.75 over
    // the default 0.5.
    factory->stone->addFloat("g_iLayers", 9.0f);
    factory->stone->addFloat("g_fShine", 0.5f);
    eRef<eShaderData> changed = readArchive<eShaderData>(bytes);
    float read;
    std::memcpy(&read, &changed->values[1], 4);
    EXPECT_EQ(read, 0.75f);
    EXPECT_EQ(changed->values[0], 0u);

    // A shader the list no longer has: a warning, and the default description.
    factory->stone->name = "granite";
    ::testing::internal::CaptureStdout();
    eRef<eShaderData> orphan = readArchive<eShaderData>(bytes);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("WARNING: Shader 'stone' not found.\n"),
              std::string::npos);
    EXPECT_EQ(orphan->description.get(), factory->plain.get());
    eShaderFactory::instance = nullptr;

    // An unknown type code is fatal.
    std::vector<std::uint8_t> bad = bytes;
    // The sum is 54: header 12, tag and class id 8, shader name 13 and count 4, then 17 bytes into
    // the first parameter, past its 4 + 4 + 9 bytes of name, to its type code.
    put32(bad, 12 + 8 + 13 + 4 + 17, 9);
    [[maybe_unused]] LeaksIgnored ignored;
    EXPECT_EQ(fatalMessage([&] { readArchive<eShaderData>(bad); }),
              "g_iLayers: unknown eShaderParamType [9]");
}

} // namespace
