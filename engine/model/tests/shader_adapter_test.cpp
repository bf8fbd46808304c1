/*
 * Checks how a shader adapter gives an actor's meshes a shader, publishes the shader's parameters
 * as properties, and builds its rim and debug textures. The fixture puts its own shader list in
 * the global factory, with two actors that share a material, and adapterFor runs an adapter on the
 * first of them. The tests then look at the materials, effects and parameter block that begin left
 * behind. The texture tests need no actor: they call the adapter's static functions on bitmaps and
 * on DDS images assembled in memory.
 */
#include "engine/material/material.h"
#include "engine/material/shader_factory.h"
#include "engine/model/shader_adapter.h"
#include "engine/model/tests/model_test_support.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/procedural_quads.h"
#include "lang/type_property.h"
#include "script/runtime/actor/actor.h"
#include "testing/output_capture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A factory that offers just the shaders put in its list. find returns null for a name not listed,
// which is how a test gets an unknown shader. getDefault takes the front element, so the list must
// not be empty when it is called.
class ListedShaders : public eShaderFactory {
public:
    void load() override {}
    eShaderDesc* find(const char* name) override {
        for (eShaderDesc* shader : shaders)
            if (shader->name == name)
                return shader;
        return nullptr;
    }
    eShaderDesc* getDefault() override { return shaders.front(); }
    void setBlurAmount(float) override {}
    void setSelected(bool) override {}
    void setSelectionColor(float, float, float) override {}
    std::vector<eRef<eShaderDesc>> shaders;
};

// The returned pointer does not own the mesh: once the local reference is gone, the actor it was
// attached to keeps it alive.
eTriMesh* addMesh(Actor* actor, const char* name, eMaterial* material) {
    eRef<eTriMesh> mesh =
        createQuadMesh(material, name, createQuadGeoSet(1.0f, 1.0f, ePoint4(0, 0, 0, 0), false));
    actor->attachChild(mesh);
    return mesh;
}

eRef<eMaterial> layeredMaterial(int layers) {
    eRef<eMaterial> material(new eMaterial);
    for (int i = 0; i < layers; ++i)
        material->layers.pushRef(eRef<eTexture>(new eTexture));
    return material;
}

// Sets up "pony" with a plain mesh, body, and a mesh with a modifier, mane, which takes the
// skinned path. The actor "foal" has a mesh with the same material object as body, so a test can
// tell whether an adapter changed a material that others still use.
class ShaderAdapterFixture : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The factory is global, so the one in place is kept here and put back in TearDown;
        // otherwise later tests would find this fixture's list.
        saved = eShaderFactory::instance;
        eShaderFactory::instance = factory.get();
        // One parameter of each kind, and both effects, so this shader covers static and skinned
        // meshes alike.
        gloss = new eShaderDesc("Gloss");
        gloss->addBool("g_bWet", true);
        gloss->addInt("g_iSteps", 3);
        gloss->addFloat("g_fShine", 0.25f);
        gloss->addFloat4("g_v4Tint", 1, 2, 3, 4);
        gloss->addColor4f("g_cRim", 0.5f, 0.5f, 0.5f, 1.0f);
        gloss->staticEffect = staticEffect.get();
        gloss->skinnedEffect = skinnedEffect.get();
        // Gets no skinned effect on purpose: mane must then keep the effect it already has.
        rim = new eShaderDesc("EnvRimLighting");
        rim->addFloat("g_fRim", 1.0f);
        rim->staticEffect = staticEffect.get();
        factory->shaders = {gloss, rim};

        actor = new Actor;
        actor->setName(eString("pony"));
        other = new Actor;
        other->setName(eString("foal"));
        shared = layeredMaterial(1);
        body = addMesh(actor, "body", shared);
        addMesh(other, "body", shared);
        mane = addMesh(actor, "mane", layeredMaterial(0));
        // The modifier is what makes this mesh count as skinned, and the effect set next lets a
        // test see whether it was replaced.
        mane->modifier = new ePhyTriMesh(mane);
        mane->effect = ownEffect;
    }
    void TearDown() override {
        eShaderFactory::instance = saved;
        ModelTest::TearDown();
    }

    eRef<eShaderAdapter> adapterFor(const char* shader) {
        eRef<eShaderAdapter> adapter(new eShaderAdapter);
        // The name has to be set before begin, which is where the shader is looked up and applied.
        adapter->shaderOverride = eString(shader);
        adapter->begin(actor, nullptr);
        return adapter;
    }

    eRef<eShaderFactory> saved;
    eRef<ListedShaders> factory{new ListedShaders};
    eRef<eShaderDesc> gloss, rim;
    eRef<eRefCounter> staticEffect{new eRefCounter}, skinnedEffect{new eRefCounter},
        ownEffect{new eRefCounter};
    eRef<Actor> actor, other;
    eRef<eMaterial> shared;
    eTriMesh* body = nullptr;
    eTriMesh* mane = nullptr;
};

TEST_F(ShaderAdapterFixture, AShaderMissingFromTheListIsAWarningAndChangesNothing) {
    // The adapter is dropped as soon as begin returns; the checks below look at what it left on
    // the actor.
    std::string err = stderrOf([&] { adapterFor("Velvet"); });
    EXPECT_TRUE(contains(err, "Shader 'Velvet' not found in actor 'pony'.")) << err;
    EXPECT_EQ(body->getMaterial(), shared.get());
    EXPECT_EQ(shared->shaderData.get(), nullptr);
    EXPECT_EQ(mane->effect.get(), ownEffect.get());
    // No name: nothing at all.
    EXPECT_EQ(adapterFor("")->getShaderData(), nullptr);
}

TEST_F(ShaderAdapterFixture, TheActorsMaterialsShareOneBlockAndSharedOnesAreCopiedFirst) {
    eRef<eShaderAdapter> adapter = adapterFor("Gloss");
    eShaderData* data = adapter->getShaderData();
    ASSERT_NE(data, nullptr);
    // body's material was shared with the other actor, so the adapter must have put a copy in its
    // place before attaching the block.
    EXPECT_NE(body->getMaterial(), shared.get());
    EXPECT_EQ(body->getMaterial()->shaderData.get(), data);
    EXPECT_EQ(mane->getMaterial()->shaderData.get(), data);
    // The other actor keeps the first material, without shader data.
    EXPECT_EQ(static_cast<eTriMesh*>(other->child(0))->getMaterial(), shared.get());
    EXPECT_EQ(shared->shaderData.get(), nullptr);
    EXPECT_EQ(body->effect.get(), staticEffect.get());
    EXPECT_EQ(mane->effect.get(), skinnedEffect.get());
}

TEST_F(ShaderAdapterFixture, AShaderWithoutASkinnedEffectLeavesSkinnedMeshesOnTheirOwn) {
    adapterFor("EnvRimLighting");
    EXPECT_EQ(body->effect.get(), staticEffect.get());
    EXPECT_EQ(mane->effect.get(), ownEffect.get());
}

TEST_F(ShaderAdapterFixture, PublishedParametersAreTheBlocksValuesWithTheirTypes) {
    eRef<eShaderAdapter> adapter = adapterFor("Gloss");
    // The colour is added with four components but published as PROPERTY_COLOR3F; the other types
    // carry over directly.
    struct Case {
        const char* name;
        std::int32_t type;
    } cases[] = {
        {"g_bWet", PROPERTY_BOOL},     {"g_iSteps", PROPERTY_INT},   {"g_fShine", PROPERTY_FLOAT},
        {"g_v4Tint", PROPERTY_FLOAT4}, {"g_cRim", PROPERTY_COLOR3F},
    };
    for (const Case& c : cases) {
        const eTypeProperty* property = findDataProperty(adapter.get(), c.name);
        ASSERT_NE(property, nullptr) << c.name;
        EXPECT_EQ(property->type, c.type) << c.name;
    }
    // Written through the property system, the value is what every material of the actor sees.
    const eTypeProperty* shine = findDataProperty(adapter.get(), "g_fShine");
    *static_cast<float*>(shine->fieldIn(adapter.get())) = 0.5f;
    // The parameter's offset is in bytes from the start of the block's values, hence the cast to
    // char before adding it. Copying with memcpy reads the float without assuming what type is
    // stored there.
    const eShaderParam* param = gloss->findParam("g_fShine", eShaderDesc::PARAM_FLOAT);
    for (eTriMesh* mesh : {body, mane}) {
        float seen;
        std::memcpy(
            &seen, reinterpret_cast<const char*>(&mesh->getMaterial()->shaderData->values[0]) + param->offset,
            4);
        EXPECT_FLOAT_EQ(seen, 0.5f) << mesh->getName().c_str();
    }
    // The properties are this adapter's alone; the class and other adapters have none.
    EXPECT_EQ(findDataProperty(&eShaderAdapter::typeInfo, "g_fShine"), nullptr);
    eRef<eShaderAdapter> plain(new eShaderAdapter);
    EXPECT_EQ(findDataProperty(plain.get(), "g_fShine"), nullptr);
    EXPECT_TRUE(adapter->isKindOf(&Gadget::typeInfo));
    // The adapter has properties its class lacks, yet its type information must still give the
    // class id of the class.
    EXPECT_EQ(adapter->getTypeInfo()->classId(), eShaderAdapter::typeInfo.classId());
}

TEST_F(ShaderAdapterFixture, AShaderOfMoreThan128ParametersIsRefusedBeforeAnythingChanges) {
    eRef<eShaderDesc> huge(new eShaderDesc("Huge"));
    // Parameters p0 to p128, one more than the limit, each with its own index as default value.
    for (int i = 0; i < 129; ++i)
        huge->addFloat(("p" + std::to_string(i)).c_str(), float(i));
    factory->shaders.push_back(huge);
    std::string message = fatalMessage([&] { adapterFor("Huge"); });
    EXPECT_TRUE(contains(message, "Shader 'Huge' has 129 parameters; an adapter publishes at most 128."))
        << message;
    // The shared material still in place shows that the count was checked before any material was
    // copied.
    EXPECT_EQ(body->getMaterial(), shared.get());

    // 128 fit, the last one addressing the end of the block.
    huge->parameters.removeAt(128);
    eRef<eShaderAdapter> adapter = adapterFor("Huge");
    const eTypeProperty* last = findDataProperty(adapter.get(), "p127");
    ASSERT_NE(last, nullptr);
    // Parameter p127 has the default 127, so reading that value proves the property points at its
    // own slot and not at a neighbour's.
    EXPECT_FLOAT_EQ(*static_cast<float*>(last->fieldIn(adapter.get())), 127.0f);
}

TEST_F(ShaderAdapterFixture, RimLightingAddsTheRimTextureAsALayer) {
    adapterFor("EnvRimLighting");
    eMaterial* layered = body->getMaterial();
    // body's material came with one layer, so the rim texture lands at index 1 and the light map
    // flag is set. mane's had none: there the rim texture is layer 0 and the flag stays clear.
    ASSERT_EQ(layered->layers.count(), 2);
    EXPECT_EQ(layered->layers[1].get(), eShaderAdapter::rimTexture());
    EXPECT_TRUE(layered->flags & eMaterial::LIGHT_MAP);
    eMaterial* bare = mane->getMaterial();
    ASSERT_EQ(bare->layers.count(), 1);
    EXPECT_EQ(bare->layers[0].get(), eShaderAdapter::rimTexture());
    EXPECT_FALSE(bare->flags & eMaterial::LIGHT_MAP);
    // Other shaders add no layer.
    eRef<eShaderAdapter> glossy = adapterFor("Gloss");
    // Still the two layers from the rim shader; a third would mean that Gloss had added one.
    EXPECT_EQ(body->getMaterial()->layers.count(), 2);
}

TEST(ShaderAdapterRim, BlackInTheMiddleWhiteAtTheCorners) {
    eRef<eBitmap> rim = eShaderAdapter::makeRimBitmap();
    ASSERT_EQ(rim->getWidth(), 128);
    EXPECT_EQ(rim->getPixel(64, 64, false, false), 0xFF000000u);
    for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}})
        EXPECT_EQ(rim->getPixel(x, y, false, false), 0xFFFFFFFFu) << x << "," << y;
    // Between: t = 1 - sqrt(1 - 0.75^2) = 0.3386, s = 0.0551, grey 2s^2 x 255 = 1.
    EXPECT_EQ(rim->getPixel(64 + 48, 64, false, false), 0xFF010101u);
    EXPECT_EQ(eShaderAdapter::rimTexture()->flags & (eTexture::CLAMP_U | eTexture::CLAMP_V),
              eTexture::CLAMP_U | eTexture::CLAMP_V);
}

// A DDS file image of a side x side 32-bit picture with mip levels down to 1 x 1.
std::vector<std::uint8_t> ddsImage(std::uint32_t side, std::uint32_t mips, std::uint32_t formatFlags,
                                   std::uint32_t bits) {
    // The 128 bytes of signature and header, then 4 bytes per pixel for each level. For side 64
    // the levels take 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 = 21844 bytes. The sum runs down to
    // 1 x 1 whatever mips says, so the image with one declared level differs from a full one in
    // its header alone.
    std::size_t bytes = 128;
    for (std::uint32_t s = side; s >= 1; s /= 2)
        bytes += s * s * 4;
    // The fill gives each channel 85, a value the expected colours do not contain, so a pixel that
    // was skipped shows up.
    std::vector<std::uint8_t> image(bytes, 0x55);
    // Writes a header word at its byte offset in the file. The words are stored in the machine's
    // own byte order, which must be little-endian to match DDS.
    auto put = [&](int at, std::uint32_t word) { std::memcpy(&image[std::size_t(at)], &word, 4); };
    std::memcpy(image.data(), "DDS ", 4);
    put(4, 124);
    put(12, side);
    put(16, side);
    put(28, mips);
    put(76, 32);
    put(80, formatFlags);
    // The four-character code is filled in only if flag 4 announces one; an uncompressed picture
    // is described by its bit count and the channel masks below.
    put(84, formatFlags & 4 ? 0x31545844u : 0u);
    put(88, bits);
    // A8R8G8B8: blue in the first byte.
    put(92, 0x00FF0000u);
    put(96, 0x0000FF00u);
    put(100, 0x000000FFu);
    put(104, 0xFF000000u);
    return image;
}

TEST(ShaderAdapterDebugTextures, OnlyA64By64UncompressedPictureWithItsMipsIsRewritten) {
    // cut is the number of bytes withheld from the size passed in. Cutting 4 loses just the 1 x 1
    // level; cutting 21844 leaves the 128 header bytes and no pixels.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        int cut;
        const char* problem;
    } cases[] = {
        {"compressed", ddsImage(64, 7, 0x4, 0), 0, "is not an uncompressed 32-bit picture with alpha"},
        {"24-bit", ddsImage(64, 7, 0x41, 24), 0, "is not an uncompressed 32-bit picture with alpha"},
        {"32 x 32", ddsImage(32, 6, 0x41, 32), 0, "is not 64 x 64 with seven mip levels"},
        {"no mip levels", ddsImage(64, 1, 0x41, 32), 0, "is not 64 x 64 with seven mip levels"},
        {"cut short", ddsImage(64, 7, 0x41, 32), 4, "is shorter than its mip levels"},
        {"header only", ddsImage(64, 7, 0x41, 32), 21844, "is shorter than its mip levels"},
        {"not DDS", std::vector<std::uint8_t>(200, 0), 0, "is not a DDS file"},
    };
    for (Case& c : cases) {
        // A refused image must come back byte for byte as it was, so a copy is kept for
        // comparison.
        std::vector<std::uint8_t> before = c.image;
        eString problem;
        EXPECT_FALSE(
            eShaderAdapter::rewriteCheckerMips(c.image.data(), int(c.image.size()) - c.cut, true, problem))
            << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
        EXPECT_EQ(c.image, before) << c.what;
    }
}

TEST(ShaderAdapterDebugTextures, LevelsAreCheckeredOrSolidInTheirColours) {
    // Finds a pixel by stepping over the larger levels: level 1 starts at 128 + 64 * 64 * 4 =
    // 16512. The result is reordered to red, green, blue, alpha.
    auto pixel = [](const std::vector<std::uint8_t>& image, int level, int x, int y) {
        std::size_t at = 128;
        int side = 64;
        for (int i = 0; i < level; ++i, side /= 2)
            at += std::size_t(side * side * 4);
        const std::uint8_t* p = &image[at + std::size_t((y * side + x) * 4)];
        // A8R8G8B8 bytes: B, G, R, A.
        return std::vector<int>{p[2], p[1], p[0], p[3]};
    };
    std::vector<std::uint8_t> checker = ddsImage(64, 7, 0x41, 32);
    std::vector<std::uint8_t> solid = checker;
    eString problem;
    ASSERT_TRUE(eShaderAdapter::rewriteCheckerMips(checker.data(), int(checker.size()), true, problem));
    ASSERT_TRUE(eShaderAdapter::rewriteCheckerMips(solid.data(), int(solid.size()), false, problem));
    using P = std::vector<int>;
    // In level 0 the points (0, 0) and (40, 40) have the level's green and the two beside them are
    // black, so the squares alternate in both directions.
    EXPECT_EQ(pixel(checker, 0, 0, 0), (P{0, 255, 0, 255}));
    EXPECT_EQ(pixel(checker, 0, 40, 0), (P{0, 0, 0, 255}));
    EXPECT_EQ(pixel(checker, 0, 0, 40), (P{0, 0, 0, 255}));
    EXPECT_EQ(pixel(checker, 0, 40, 40), (P{0, 255, 0, 255}));
    EXPECT_EQ(pixel(checker, 1, 31, 31), (P{0, 0, 255, 255}));
    // Level 5 is 2 x 2, so a square there is a single pixel. Level 6 has one pixel, which takes
    // the level's colour, white.
    EXPECT_EQ(pixel(checker, 5, 1, 0), (P{0, 0, 0, 255}));
    EXPECT_EQ(pixel(checker, 6, 0, 0), (P{255, 255, 255, 255}));
    // Level 2 is 16 pixels wide, so this is the end of its first row, which has the level's red
    // like the rest of a solid level.
    EXPECT_EQ(pixel(solid, 2, 15, 0), (P{255, 0, 0, 255}));
    EXPECT_EQ(pixel(solid, 3, 0, 0), (P{0, 255, 255, 255}));
}

} // namespace
