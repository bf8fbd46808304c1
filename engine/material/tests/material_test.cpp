/*
 * Checks how materials are built from files and bitmaps, how their flag word is kept, what a clone
 * shares with its original, how material states compare and how a material list picks an entry by
 * time. Tests that need files use a fixture that writes pictures under the file layer's root and
 * empties the resource cache afterwards; the others work on objects in memory. Much of the
 * checking goes through the flags, where the transparency mode shares one word with single-bit
 * options.
 */
#include "engine/material/ifl.h"
#include "engine/material/material.h"
#include "engine/material/tests/material_test_support.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "testing/file_layer_test.h"

#include <sstream>

namespace {

class Materials : public FileLayerTest {
protected:
    // The cache outlives a single test, so it is emptied here; otherwise a later test could be
    // given a bitmap cached under the same name.
    void TearDown() override {
        theFactory.clear();
        FileLayerTest::TearDown();
    }
    // Writes a real picture file, creating its folders first because saving needs them to exist.
    // Names are relative to remote/, as in the paths the loaders are given.
    void putTga(const std::string& name) {
        eRef<eBitmap> bitmap = new eBitmap(4, 4, eBitmap::RGBX8);
        std::string path = root + "/remote/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        tgaSave(path.c_str(), *bitmap);
    }
};

TEST_F(Materials, PrepareFindsTheNormalMapOfADiffuseMap) {
    putTga("rocks/rock_NM.tga");
    putTga("rocks/moss_NM.tga");
    struct Case {
        const char* layer;
        float quality;
        bool expected;
    };
    // The normal map's name is the layer's with _DF replaced by _NM. Quality 75 is enough and 74
    // is not. The third case shows that letter case and a leading ../ do not matter, and the last
    // that a name without _DF gets no normal map even though moss_NM.tga exists.
    for (const Case& c :
         {Case{"rocks/rock_DF.tga", 75.0f, true}, Case{"rocks/rock_DF.tga", 74.0f, false},
          Case{"../rocks/rock_df.TGA", 100.0f, true}, Case{"rocks/moss.tga", 100.0f, false}}) {
        // Lives for one pass of the loop, so the default settings are back before the next quality
        // is set.
        ScopedMaterialSettings settings(eMaterialSettings{.quality = c.quality});
        eRef<eBitmap> layer = new eBitmap(4, 4, eBitmap::RGBX8);
        layer->setName(c.layer);
        eRef<eMaterial> material = createMaterialFromBitmap(layer, 0, true, false);
        EXPECT_EQ((material->flags & eMaterial::HAS_NORMAL_MAP) != 0, c.expected)
            << c.layer << " " << c.quality;
        if (c.expected) {
            EXPECT_STREQ(material->normalMap->bitmap->getName().c_str(), "rocks/rock_NM.tga");
        }
    }
}

TEST_F(Materials, FactoryFunctionsBuildReadyMaterials) {
    putTga("ui/icon.tga");
    eRef<eMaterial> repeated = loadMaterialFromFile("ui/icon.tga", eMaterial::TM_ADDITIVE, true, false);
    EXPECT_STREQ(repeated->name.c_str(), "ui/icon.tga");
    EXPECT_EQ(repeated->flags, eMaterial::TWO_SIDED | 4u);
    EXPECT_EQ(repeated->layers[0]->flags, eTexture::LINEAR_MAG);
    // A new state has an emissive of 0, as the lighting dump below shows, so the 1 was put there
    // by the loader.
    EXPECT_EQ(repeated->materialState->emissive.x, 1.0f);
    eRef<eMaterial> clamped = loadClampedMaterial("ui/icon.tga", 0, true);
    EXPECT_EQ(clamped->layers[0]->flags, eTexture::LINEAR_MAG | eTexture::CLAMP_U | eTexture::CLAMP_V);
    // Both share the cached bitmap.
    EXPECT_EQ(clamped->layers[0]->bitmap.get(), repeated->layers[0]->bitmap.get());
    // Loading from a path names the material after the path; building one from a bitmap leaves the
    // name empty, even when the bitmap came from a file.
    EXPECT_TRUE(createMaterialFromBitmap(clamped->layers[0]->bitmap, 0, true, true)->name.isEmpty());
}

TEST(Material, ClonesOwnOnlyTheirAnimatedLayers) {
    eRef<eMaterial> material = new eMaterial(new eBitmap(2, 2, eBitmap::RGBA8));
    material->layers.push(eRef<eTexture>(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8))));
    // The transform is what makes a layer animated. Layer 1 is therefore cloned together with its
    // transform, while layer 0 stays the same object in both materials.
    material->layers[1]->transform = new eTexTransform();
    material->materialState = new eMaterialState();
    material->flags = eMaterial::TWO_SIDED | eMaterial::ALPHA_TEST;
    EXPECT_TRUE(material->hasTexTransform());
    eCloner cloner;
    eRef<eMaterial> copy = static_cast<eMaterial*>(cloner.clone(material.get()));
    EXPECT_EQ(copy->layers[0].get(), material->layers[0].get());
    EXPECT_NE(copy->layers[1].get(), material->layers[1].get());
    EXPECT_NE(copy->layers[1]->transform.get(), material->layers[1]->transform.get());
    // Even a cloned layer shares its bitmap, and the material state is shared as well, so changing
    // either through the clone also changes the original.
    EXPECT_EQ(copy->layers[1]->bitmap.get(), material->layers[1]->bitmap.get());
    EXPECT_EQ(copy->materialState.get(), material->materialState.get());
    EXPECT_EQ(copy->flags, material->flags);
}

TEST(Material, ModeAlphaTestAndLayerCount) {
    eMaterial material;
    material.flags = eMaterial::ALPHA_TEST | eMaterial::TWO_SIDED;
    // Setting the mode has to leave the option bits alone: only the part that now reads 6 may
    // change.
    material.setTranspMode(eMaterial::TM_MULTIPLY);
    EXPECT_EQ(material.flags, eMaterial::ALPHA_TEST | eMaterial::TWO_SIDED | 6u);
    material.setAlphaTest(false);
    // Going from 6 to 2 shows that the old mode is cleared first; merely adding the bits of 2 to 6
    // would leave 6.
    material.setTranspMode(eMaterial::TM_BLEND);
    EXPECT_EQ(material.flags, eMaterial::TWO_SIDED | 2u);
    // Growing the list adds null entries, not empty textures, so code that walks the layers has to
    // allow for null. Shrinking drops entries from the end.
    material.setNumTextures(3);
    EXPECT_EQ(material.layers.count(), 3);
    EXPECT_EQ(material.layers[2].get(), nullptr);
    material.setNumTextures(1);
    EXPECT_EQ(material.layers.count(), 1);
    // The flag follows the pointer in both directions, so the normal map should be changed through
    // this call and not by assigning the field.
    material.setNormalMap(new eTexture(nullptr));
    EXPECT_TRUE(material.flags & eMaterial::HAS_NORMAL_MAP);
    material.setNormalMap(nullptr);
    EXPECT_FALSE(material.flags & eMaterial::HAS_NORMAL_MAP);
}

TEST(Material, DumpAndDescribeNameTheFlags) {
    eRef<eMaterial> material = new eMaterial();
    material->flags = eMaterial::TWO_SIDED | eMaterial::ON_TOP | 2u | eMaterial::ALPHA_TEST;
    material->transparencyLayer = 2;
    std::ostringstream out;
    material->dump(2, out);
    std::string line = out.str();
    EXPECT_EQ(line.substr(0, 17), "       Material: ");
    EXPECT_NE(line.find(": 0 maps, 2sided, onTop, transparent, alphaTest, TM_BLEND, transpLayer: 2, "
                        "<NORMAL><GRASS><no MS>\n"),
              std::string::npos)
        << line;
    // The short form leaves out the transparency mode, alpha test and layer number that the dump
    // prints.
    EXPECT_STREQ(material->describe().c_str(), "2sided onTop no texture<NORMAL><GRASS>");
}

TEST(MaterialState, EqualityLooksAtEmissionFlagAndSpecular) {
    struct Case {
        const char* what;
        ePoint4 specularA, specularB;
        float shininessB;
        float diffuseB;
        bool expected;
    };
    // A specular of 0.00005 still counts as black. With two black speculars the shininess has no
    // visible effect and is ignored, so 7 against the default 1 compares equal; with red ones the
    // same difference counts.
    const ePoint4 black(0, 0, 0, 1), nearlyBlack(0.00005f, 0, 0, 1), red(0.5f, 0, 0, 1);
    for (const Case& c : {Case{"only diffuse differs", black, black, 1.0f, 0.9f, true},
                          Case{"black speculars ignore shininess", nearlyBlack, black, 7.0f, 0.5f, true},
                          Case{"a lit specular compares shininess", red, red, 7.0f, 0.5f, false},
                          Case{"the same lit specular", red, red, 1.0f, 0.5f, true},
                          Case{"different speculars", red, black, 1.0f, 0.5f, false}}) {
        eRef<eMaterialState> a = new eMaterialState(), b = new eMaterialState();
        a->specular = c.specularA;
        b->specular = c.specularB;
        b->shininess = c.shininessB;
        b->diffuse.x = c.diffuseB;
        EXPECT_EQ(a->equals(b), c.expected) << c.what;
    }
    // The flag is on in a new state, so these two differ in nothing else. Comparing with null
    // gives false and is allowed.
    eRef<eMaterialState> lit = new eMaterialState(), unlit = new eMaterialState();
    unlit->setA3D(false);
    EXPECT_FALSE(lit->equals(unlit));
    EXPECT_FALSE(lit->equals(nullptr));
    std::ostringstream out;
    lit->dumpLighting(out);
    EXPECT_EQ(out.str(),
              "material ambient:  (0.5, 0.5, 0.5, 1)\nmaterial diffuse:  (0.5, 0.5, 0.5, 1)\n"
              "material specular: (0, 0, 0, 1)\nmaterial emissive: (0, 0, 0, 1)\nmaterial shinines: 1\n");
    EXPECT_NE(std::string(unlit->describe().c_str()).find(": [---]E:[0.00,0.00,0.00,1.00] A:[0.50,"),
              std::string::npos);
}

TEST(MaterialList, PicksTheMaterialOfATime) {
    eRef<eIfl> list = new eIfl();
    // An empty list gives null for any time, so callers have to check the result.
    EXPECT_EQ(list->getMaterialAt(3.0f), nullptr);
    // Without a draw context loading builds nothing.
    list->load("none.ifl", 0, false, nullptr, true, true, false);
    EXPECT_TRUE(list->materials.isEmpty());
    for (int i = 0; i < 4; ++i)
        list->materials.push(eRef<eMaterial>(new eMaterial()));
    struct Case {
        float time;
        int expected;
    };
    // The time is cut to a whole number and wrapped: 5.7 becomes 5, and 5 mod 4 is 1, while 3.99
    // stays at 3. A negative time gives the first material, unlike the image list bitmap, where it
    // wraps round from the end.
    for (const Case& c : {Case{5.7f, 1}, Case{8.0f, 0}, Case{3.99f, 3}, Case{-2.0f, 0}})
        EXPECT_EQ(list->getMaterialAt(c.time), list->materials[c.expected].get()) << c.time;
    list->setTranspMode(eMaterial::TM_ADDITIVE);
    EXPECT_EQ(list->materials[3]->getTranspMode(), eMaterial::TM_ADDITIVE);
}

} // namespace
