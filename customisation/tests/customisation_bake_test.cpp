/*
 * Runs whole bakes against small scenes built in memory and checks which meshes end up shown, what
 * texture they carry and what is reported. The fixture supplies a controller, an actor group and
 * meshes named with the controller's prefix; a test adds a bank of parts and an array with one
 * chosen predef id per part, then hands them to customize. The last two arguments of customize ask
 * for the half-size preview and for the final bake. Layers from layerItem already hold their
 * image, so the expected pixels follow from the one palette colour put into them.
 */
#include "customisation/customisation_controller.h"
#include "customisation/customization_meshes.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/image_file.h"
#include "platform/memory.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Red sits in the lowest byte, the order in which getPixel results are compared: rgba(243, 10, 10,
// 255) is 0xFF0A0AF3.
constexpr std::uint32_t rgba(int r, int g, int b, int a) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

// One palette colour (hue, saturation, value, alpha) over a whole w x h layer, its image named as
// the bake looks it up, so nothing is read from disk.
eRef<eCustomizationBitmap> layerItem(const char* name, int w, int h, const std::uint8_t (&hsva)[4]) {
    eRef<eCustomizationBitmap> layer = item<eCustomizationBitmap>(name, 300);
    layer->_width = w;
    layer->_height = h;
    layer->_image = new eBitmap(w, h, eBitmap::PAL8_RGBA8);
    layer->_image->setName(eString("characters\\test\\_customization\\") + name);
    // Only palette entry 0 is written, so the layer is one flat colour as long as its pixel
    // indices are 0; nothing here sets them.
    for (int i = 0; i < 4; ++i)
        layer->_image->getPalette()[i] = hsva[i];
    return layer;
}

// The hue circle is spread over 0 to 255, so green, a third of the way round, is 255 / 3 = 85.
const std::uint8_t RED[4] = {0, 255, 255, 255};
const std::uint8_t GREEN[4] = {85, 255, 255, 255};

class CustomisationBake : public FatalReportTest {
protected:
    // Replaces both controller and actor, so calling it again within a test leaves no mesh, kept
    // texture or changed controller setting behind. Pointers that mesh returned before such a call
    // must not be used after it.
    void SetUp() override {
        registerCustomisationTestClasses();
        tempArea_init();
        controller = new eCustomisationController;
        controller->assetName = "characters\\test";
        controller->meshPrefix = "t_";
        controller->dumpFinal = false;
        controller->compressTextures = false;
        actor = new eGroup(eString("actor"));
    }

    // A mesh "t_<name>" whose material has one texture layer; material may be shared.
    eTriMesh* mesh(const char* name, eMaterial* material) {
        auto* made = new eTriMesh;
        made->setName(eString("t_") + name);
        made->setMaterial(material);
        // Starts enabled, so a later isEnabled() of false shows that the bake hid the mesh.
        made->setEnabled(true);
        actor->attachChild(made);
        return made;
    }
    static eRef<eMaterial> texturedMaterial() {
        eRef<eBitmap> original(new eBitmap(4, 4, eBitmap::RGBA8));
        return eRef<eMaterial>(new eMaterial(original.get()));
    }
    static eBitmap* shownBitmap(eTriMesh* mesh) {
        eMaterial* material = mesh->getMaterial();
        return material && !material->layers.isEmpty() ? material->layers[0]->bitmap.get() : nullptr;
    }

    eRef<eCustomisationController> controller;
    eRef<eGroup> actor;
};

// Body and saddle share their first layer; the saddle adds a green stripe on top. The bridle has no
// material, and the mane's part is not chosen.
struct Horse {
    eRef<eCustomizationBank> bank;
    eRef<eCustomizationBitmap> coat = layerItem("coat.tga", 8, 8, RED);
    eRef<eCustomizationBitmap> stripe = layerItem("stripe.tga", 8, 2, GREEN);

    Horse() {
        bank = new eCustomizationBank;
        // The position in _parts decides which entry of the values array applies: values[0] picks
        // from Coat, values[1] from Saddle, values[2] from Mane. "Plain" has neither layer nor
        // mesh, so id 2 is a saddle choice that adds nothing.
        bank->_parts.push(
            part("Coat", {group("Bay", {predef("Red", 1, coat.get())}, {"body", "saddle", "bridle"})}));
        bank->_parts.push(
            part("Saddle", {group("Plain", {predef("None", 2)}),
                            group("Striped", {predef("Green", 3, stripe.get())}, {"saddle"}, 5)}));
        bank->_parts.push(part("Mane", {group("Long", {predef("Red", 4, coat.get())}, {"mane"})}));
    }
};

TEST_F(CustomisationBake, ShowsChosenMeshesAndSharesTexturesByFirstLayer) {
    Horse horse;
    eRef<eMaterial> shared = texturedMaterial();
    eTriMesh* body = mesh("body", shared.get());
    eTriMesh* saddle = mesh("saddle", shared.get());
    auto* bridle = new eTriMesh;
    bridle->setName(eString("t_bridle"));
    actor->attachChild(bridle);
    eTriMesh* mane = mesh("mane", texturedMaterial().get());
    eBitmap* untouched = shownBitmap(mane);

    // Predef 1 is the red coat and 3 the green stripe; -1 chooses nothing in Mane, which hides its
    // mesh. The remaining entries are 0 and have no part to apply to.
    std::int32_t values[20] = {1, 3, -1};
    controller->customize(horse.bank.get(), actor.get(), values, 20, false, true);

    EXPECT_TRUE(body->isEnabled());
    EXPECT_TRUE(saddle->isEnabled());
    EXPECT_TRUE(bridle->isEnabled());
    EXPECT_FALSE(mane->isEnabled());
    EXPECT_EQ(shownBitmap(mane), untouched);
    EXPECT_EQ(bridle->getMaterial(), nullptr);
    // The shared material was cloned for the first mesh, then changed in place for the second.
    EXPECT_NE(body->getMaterial(), shared.get());
    EXPECT_NE(saddle->getMaterial(), body->getMaterial());
    EXPECT_NE(shownBitmap(body), shared->layers[0]->bitmap.get());

    // The body is baked first (largest layer order 1) and the saddle composes its stripe onto the
    // very same image.
    eBitmap* texture = shownBitmap(body);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(shownBitmap(saddle), texture);
    EXPECT_EQ(texture->getName(), "Customization");
    EXPECT_EQ(texture->getWidth(), 8);
    // The stripe is 8 x 2 and covers rows 0 and 1, so (3, 5) shows the bare coat and (3, 1) the
    // stripe. Full red comes out of the bake as 243, 10, 10 and not as 255, 0, 0; the stripe is
    // only checked against bounds.
    EXPECT_EQ(texture->getPixel(3, 5, false, false), rgba(243, 10, 10, 255));
    std::uint32_t stripe = texture->getPixel(3, 1, false, false);
    EXPECT_LT(stripe & 0xFF, 32u) << std::hex << stripe;
    EXPECT_GT(stripe >> 8 & 0xFF, 200u) << std::hex << stripe;
    EXPECT_EQ(controller->textureCache.size(), 1u);

    // A second bake reuses the kept texture of that size.
    values[1] = 2;
    controller->customize(horse.bank.get(), actor.get(), values, 20, false, true);
    EXPECT_EQ(shownBitmap(body), texture);
    EXPECT_EQ(texture->getPixel(3, 1, false, false), rgba(243, 10, 10, 255));
    EXPECT_EQ(controller->textureCache.size(), 1u);
}

TEST_F(CustomisationBake, StopsAtTheFirstPartBeyondTheValuesAndCountsNothing) {
    Horse horse;
    eTriMesh* body = mesh("body", texturedMaterial().get());
    eBitmap* before = shownBitmap(body);
    // Reporting also sets the static counters back to zero; without this call, bakes of earlier
    // tests would show up in the report below.
    eCustomisationController::dumpProcessingTime();
    // Two values for three parts: the first two choices are valid, yet the lack of a third value
    // ends the bake. The body is hidden, its texture stays and no bake is counted.
    std::int32_t values[2] = {1, 3};
    std::string report = stdoutOf([&] {
        controller->customize(horse.bank.get(), actor.get(), values, 2, false, true);
        eCustomisationController::dumpProcessingTime();
    });
    EXPECT_FALSE(body->isEnabled());
    EXPECT_EQ(shownBitmap(body), before);
    EXPECT_TRUE(contains(report, "dumpProcessingTime(): 0 customizations")) << report;
}

struct PreUploadCounter final : IPreUploadTexturesCallback {
    void preUploadTextures() override { ++calls; }
    int calls = 0;
};

TEST_F(CustomisationBake, AnEmptyBakeStillHoldsAndGivesBackTheArenaAndCallsBackOnceWhenFinal) {
    PreUploadCounter counter;
    controller->setPreUploadTexturesCallback(&counter);
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    std::int32_t values[20];
    for (std::int32_t& value : values)
        value = -1;
    // With no parts there is nothing to compose, but the bake still runs through. This first call
    // is a preview, for which the callback stays silent; the final bake after it calls back once.
    controller->customize(bank.get(), actor.get(), values, 20, true, false);
    EXPECT_EQ(counter.calls, 0);
    controller->customize(bank.get(), actor.get(), values, 20, false, true);
    EXPECT_EQ(counter.calls, 1);
    // The bake gave the arena back.
    tempArea_lock("after");
    tempArea_unlock("after");
}

TEST_F(CustomisationBake, CompressesWholeBlockSizesAndKeepsOthersUncompressed) {
    // DXT1 stores blocks of 4 x 4 pixels: 64 x 2 and 10 x 12 each have a side that is not a
    // multiple of 4 and stay RGBA8. 12 x 12 appears twice because the power-of-two setting
    // decides: compressed with it off, refused with it on.
    struct Case {
        int w, h;
        bool powerOfTwoOnly;
        // 0: DXT1, 1: RGBA8, 2: refused (the mesh keeps its texture).
        int outcome;
    };
    // 36 x 36 is whole blocks, but its second mip level (9 x 9) is not.
    const Case cases[] = {{64, 64, true, 0},  {32, 16, true, 0},  {64, 2, true, 1},   {2, 2, true, 1},
                          {12, 12, false, 0}, {10, 12, false, 1}, {36, 36, false, 1}, {12, 12, true, 2}};
    // The power-of-two check is a static setting of eBitmap that outlasts this test, so its value
    // is kept here and put back after the loop.
    bool checked = eBitmap::checkPowerOfTwo();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        // Gives the case an empty actor and a controller with no kept textures. It also turns
        // compressTextures off, so that has to be set after it.
        SetUp();
        eBitmap::setCheckPowerOfTwo(c.powerOfTwoOnly);
        controller->compressTextures = true;
        eRef<eCustomizationBitmap> coat = layerItem("coat.tga", c.w, c.h, RED);
        eRef<eCustomizationBank> bank(new eCustomizationBank);
        bank->_parts.push(part("Coat", {group("Bay", {predef("Red", 1, coat.get())}, {"body"})}));
        eTriMesh* body = mesh("body", texturedMaterial().get());
        eBitmap* before = shownBitmap(body);
        std::int32_t values[20] = {1};
        std::string warned =
            stderrOf([&] { controller->customize(bank.get(), actor.get(), values, 20, false, true); });
        eBitmap* texture = shownBitmap(body);
        ASSERT_NE(texture, nullptr);
        if (c.outcome == 2) {
            EXPECT_EQ(texture, before);
            EXPECT_TRUE(contains(warned, "layer 'coat.tga' is 12 x 12, not a texture size")) << warned;
            continue;
        }
        EXPECT_EQ(texture->getFormat(), c.outcome == 0 ? eBitmap::DXT1 : eBitmap::RGBA8);
        std::uint32_t colour = texture->getPixel(c.w - 1, c.h - 1, false, false);
        // DXT1 rounds its block colours to 5, 6 and 5 bits: red 243 becomes step 30 of 31 and
        // reads back as about 247, hence the tolerance of 8.
        EXPECT_NEAR(int(colour & 0xFF), 243, 8);
        EXPECT_LE(int(colour >> 8 & 0xFF), 16);
    }
    eBitmap::setCheckPowerOfTwo(checked);
}

TEST_F(CustomisationBake, HalfSizePreviewComposesAtHalfTheLayerSize) {
    Horse horse;
    eTriMesh* body = mesh("body", texturedMaterial().get());
    std::int32_t values[20] = {1, -1, -1};
    controller->customize(horse.bank.get(), actor.get(), values, 20, true, false);
    eBitmap* preview = shownBitmap(body);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getWidth(), 4);
    EXPECT_EQ(preview->getPixel(1, 1, false, false), rgba(243, 10, 10, 255));
    // A preview texture is not kept for later bakes, unlike the texture of a final bake.
    EXPECT_TRUE(controller->textureCache.empty());
}

TEST_F(CustomisationBake, SurplusLayersAndMeshesAreLeftOutWithOneWarning) {
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    eRef<eCustomizationBitmap> base = layerItem("base.tga", 4, 4, RED);
    eRef<eCustomizationBitmap> top = layerItem("top.tga", 4, 4, GREEN);
    bank->_parts.push(part("Base", {group("Base", {predef("Red", 1, base.get())}, {"body"})}));
    // Layers 2..11 are green; the eleventh never lands.
    for (int i = 0; i < eCustomisationController::MAX_LAYERS; ++i)
        bank->_parts.push(part(
            "Top", {group("Top", {predef("Green", 1, i == 9 ? top.get() : base.get())}, {"body"}, i + 1)}));
    // The body now has eleven layers: the base at order 0 and ten more at orders 1 to 10. Only the
    // last of them, i == 9, uses the green picture, so a red pixel in the result proves that the
    // eleventh layer was the one dropped.
    eTriMesh* body = mesh("body", texturedMaterial().get());
    std::int32_t values[20];
    for (std::int32_t& value : values)
        value = 1;
    std::string warned =
        stderrOf([&] { controller->customize(bank.get(), actor.get(), values, 20, false, true); });
    EXPECT_TRUE(contains(warned, "mesh 't_body' has more than 10 layers")) << warned;
    // The first and last occurrence are the same one, so the warning was printed once.
    EXPECT_EQ(warned.find("more than 10 layers"), warned.rfind("more than 10 layers"));
    std::uint32_t colour = shownBitmap(body)->getPixel(0, 0, false, false);
    EXPECT_GT(colour & 0xFF, 200u) << std::hex << colour;
    EXPECT_LT(colour >> 8 & 0xFF, 16u) << std::hex << colour;

    // 101 meshes named by one group: the last is neither shown nor baked.
    SetUp();
    eRef<eCustomizationBank> wide(new eCustomizationBank);
    eRef<eCustomizationGroup> all = group("All", {predef("Red", 1, base.get())});
    std::vector<eTriMesh*> meshes;
    for (int i = 0; i <= eCustomisationController::MAX_MESHES; ++i) {
        // The group holds the bare name while the actor's mesh is called "t_" plus that name,
        // because the controller puts meshPrefix in front when it looks for a mesh.
        std::string name = "m" + std::to_string(i);
        all->_meshes.push(item<eCustomizationMesh>(name.c_str(), 600));
        meshes.push_back(mesh(name.c_str(), texturedMaterial().get()));
    }
    wide->_parts.push(part("All", {all}));
    warned = stderrOf([&] { controller->customize(wide.get(), actor.get(), values, 20, false, true); });
    EXPECT_TRUE(contains(warned, "a bake of 101 meshes; the 1 beyond 100 are left out")) << warned;
    EXPECT_TRUE(meshes[99]->isEnabled());
    EXPECT_EQ(shownBitmap(meshes[99]), shownBitmap(meshes[0]));
    EXPECT_NE(shownBitmap(meshes[100]), shownBitmap(meshes[0]));
}

TEST_F(CustomisationBake, AMissingLayerPictureBakesAsACheckerboard) {
    // Unlike layerItem this sets no image, so the bake has to read the file and fails. It then
    // uses a checkerboard 64 pixels wide and stores that size in the layer; pixels 0 and 8 of a
    // row fall into squares of different colour.
    eRef<eCustomizationBitmap> lost = item<eCustomizationBitmap>("nowhere.tga", 300);
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    bank->_parts.push(part("Coat", {group("Bay", {predef("Lost", 1, lost.get())}, {"body"})}));
    eTriMesh* body = mesh("body", texturedMaterial().get());
    std::int32_t values[20] = {1};
    stderrOf([&] { controller->customize(bank.get(), actor.get(), values, 20, false, true); });
    EXPECT_EQ(lost->_width, 64);
    eBitmap* texture = shownBitmap(body);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 64);
    EXPECT_NE(texture->getPixel(0, 0, false, false), texture->getPixel(8, 0, false, false));
}

TEST_F(CustomisationBake, DumpsTheShownMeshesAndEachNewFinalImage) {
    TemporaryFolder folder("custom-dump");
    controller->dumpFinal = true;
    controller->dumpFolder = eString((folder.string() + "/").c_str());
    Horse horse;
    mesh("body", texturedMaterial().get());
    mesh("saddle", texturedMaterial().get());
    std::int32_t values[20] = {1, 3, -1};
    controller->customize(horse.bank.get(), actor.get(), values, 20, false, true);

    std::ifstream meshes(folder / "meshes.txt");
    std::stringstream text;
    text << meshes.rdbuf();
    // A line pairs a shown mesh with the image named after its first layer. The saddle starts with
    // the coat too, so both name final_coat.tga and no final_stripe.tga is written.
    EXPECT_EQ(text.str(), "t_body=final_coat.tga\nt_saddle=final_coat.tga\n");
    ImageData saved = tgaLoad((folder / "final_coat.tga").string().c_str());
    EXPECT_EQ(saved.width, 8);
    EXPECT_FALSE(std::filesystem::exists(folder / "final_stripe.tga"));

    // A later bake of the run (the saddle without its stripe) adds its meshes to the list.
    std::int32_t other[20] = {1, 2, -1};
    controller->customize(horse.bank.get(), actor.get(), other, 20, false, true);
    std::ifstream both(folder / "meshes.txt");
    std::stringstream all;
    all << both.rdbuf();
    EXPECT_EQ(all.str(), "t_body=final_coat.tga\nt_saddle=final_coat.tga\nt_body=final_coat.tga\n"
                         "t_saddle=final_coat.tga\n");
}

TEST(CustomisationDumpFolder, LivesInThePerUserFolderOnlyWithTheVariable) {
    // Locals are destroyed in reverse order, so the variables are restored before the temporary
    // home goes. Pointing XDG_DATA_HOME there keeps the test out of the user's real data folder.
    TemporaryFolder home("custom-home");
    ScopedEnvironment data("XDG_DATA_HOME", home.string());
    {
        ScopedEnvironment off("QUILL_CUSTOM_DUMP", std::nullopt);
        EXPECT_EQ(customisationDumpFolder(), "");
    }
    ScopedEnvironment on("QUILL_CUSTOM_DUMP", std::string("dump"));
    std::string folder = customisationDumpFolder().c_str();
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

} // namespace
