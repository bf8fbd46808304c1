// The scatter's colour key and its choices: which list lines become models and which colour cells
// they take, the fatal reports of a bad key, the hue rules, the clash grid, the colour bitmap's size
// and the colours of its pixels.
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/random.h"
#include "particle/grass_scatter.h"
#include "script/runtime/actor/actor.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Feeds the scatter small colour keys and lists written to the media folder and checks what it
// makes of them, then tests its helpers directly. putKeys() and putList() write the two files and
// load() reads them into the fixture's scatter; grassChoice has to be set before load(), because
// it decides which grass line counts. The models end up sorted by hue, and the choice tests rely
// on those positions. Draws show up as a change of the global randomSeed, so tests set it first.
// Colours are written with red in the lowest byte and alpha in the highest.
constexpr std::uint32_t RED = 0xff0000ffu, GREEN = 0xff00ff00u, BLUE = 0xffff0000u, YELLOW = 0xff00ffffu;

class ScatterConfigTest : public MediaFolderTest {
protected:
    // A key image of 10 x 10 cells, one colour each, or any size filled with one colour.
    void putKeys(const std::vector<std::uint32_t>& cells, int width = -1, int height = 10) {
        // Without a width, the image gets 10 pixels per cell, so three colours give 30 x 10. A
        // given width repeats the cells as needed, which lets a case ask for a size such as 25
        // that does not divide into cells.
        if (width < 0)
            width = 10 * int(cells.size());
        eRef<eBitmap> image(new eBitmap(width, height, eBitmap::RGBA8));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->setPixel(x, y, cells.empty() ? RED : cells[std::size_t(x / 10) % cells.size()]);
        put("objects/px_scatter.tga", std::string());
        tgaSave(pathOf("objects/px_scatter.tga").c_str(), *image);
    }
    void putList(const std::string& text) { put("objects/px_scatter.TXT", text); }

    std::string load() {
        return stdoutOf([&] { scatter->loadScatterConfig(); });
    }

    eRef<eGrassScatter> scatter{new eGrassScatter()};
};

TEST_F(ScatterConfigTest, OnlyTheChosenGrassLineTakesACellAndModelsAreSortedByHue) {
    putKeys({YELLOW, BLUE, RED, GREEN});
    putList("-verbose\n"
            "; the meadow\n"
            "grass:short 40 1.5 // cut\n"
            "GRASS:tall 60 2\n"
            "-degradation 900 / 250\n"
            "-minShadow 0.4\n"
            "cornflower 20 3\n"
            "poppy 25 4\n");
    // Counts grass lines from 1, so "short" is skipped and takes no cell, and "tall" gets the
    // first one. The prefix is matched without regard to case. The fourth cell, green, stays
    // unused, which is allowed.
    scatter->grassChoice = 2;
    load();

    ASSERT_EQ(scatter->instanceCount(), 3);
    // tall: cell 0 (yellow, hue 60); cornflower: cell 1 (blue, 240); poppy: cell 2 (red, 0).
    const struct {
        const char* name;
        std::uint32_t key;
        float hue, radius, nodeSize;
        bool grass;
    } expected[] = {{"poppy", RED, 0.0f, 25.0f, 4.0f, false},
                    {"tall", YELLOW, 60.0f, 60.0f, 2.0f, true},
                    {"cornflower", BLUE, 240.0f, 20.0f, 3.0f, false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& model = scatter->instance(i);
        EXPECT_EQ(model.name, expected[i].name);
        EXPECT_EQ(model.keyColor, expected[i].key);
        EXPECT_FLOAT_EQ(model.hue, expected[i].hue);
        EXPECT_FLOAT_EQ(model.value, 1.0f);
        EXPECT_EQ(model.radius, expected[i].radius);
        EXPECT_EQ(model.nodeSize, expected[i].nodeSize);
        EXPECT_EQ(model.isGrass, expected[i].grass);
    }
    // The grass is found by its place after sorting: poppy at hue 0 comes before it.
    EXPECT_EQ(scatter->grassInstance(), 1);
    EXPECT_EQ(scatter->degradationStart(), 900.0f);
    EXPECT_EQ(scatter->degradationRange(), 250.0f);
    EXPECT_FLOAT_EQ(scatter->minimumShadow(), 0.4f);

    const std::string dump = stdoutOf([&] { scatter->dumpScatterInstances(); });
    EXPECT_TRUE(contains(dump, "// Scatter Instances:\n - poppy                 rad= 25  rgb=255,  0,  0   "
                               "hsv=  0.0,1.00,1.00\n - tall"))
        << dump;
}

TEST_F(ScatterConfigTest, ABadKeyIsFatalNamingTheFileAndTheFault) {
    const struct {
        const char* what;
        std::vector<std::uint32_t> cells;
        // A width of -1 lets putKeys() work it out from the number of cells.
        int width, height;
        const char* list;
        int choice;
        // Only a part of the report has to match. The number in brackets is the list line at
        // fault. The Polish texts complain, in order, of a key not made of 10 x 10 cells, more
        // entries than colours, a repeated colour, grass listed after flowers, and no single grass
        // class to scatter everywhere.
        const char* message;
    } cases[] = {
        {"width",
         {RED},
         25,
         10,
         "grass:a 1 1\n",
         1,
         "objects\\px_scatter.tga: kolory powinny być rozłożone w kratkach 10x10 obok siebie. Teraz wielość "
         "bitamy to 25x10."},
        {"height", {RED}, 10, 11, "grass:a 1 1\n", 1, "Teraz wielość bitamy to 10x11."},
        {"degradation",
         {RED},
         -1,
         10,
         "-degradation 900 250\n",
         1,
         "(1): parse error. '-degradation <degradationStart> / <degradationRange>' required."},
        {"minShadow",
         {RED},
         -1,
         10,
         "grass:a 1 1\n-minShadow dark\n",
         1,
         "(2): parse error. '-minShadow 0.6' or similar required."},
        {"short entry", {RED}, -1, 10, "grass:a 1\n", 1, "(1): parse error. 'object_name radius' expected."},
        {"more entries than cells",
         {RED, GREEN, BLUE},
         -1,
         10,
         "grass:a 1 1\nb 1 1\nc 1 1\nd 1 1\n",
         1,
         "Wpisów jest więcej niż zdefiniowanych kolorów w pliku 'objects\\px_scatter.tga'."},
        {"repeated colour",
         {RED, GREEN, GREEN},
         -1,
         10,
         "grass:a 1 1\nb 1 1\nc 1 1\n",
         1,
         "objects\\px_scatter.tga: Kolor o indeksie 2 (licząc od zera) powtarza się."},
        {"skipped grass after a flower",
         {RED, GREEN},
         -1,
         10,
         "grass:a 1 1\nb 1 1\ngrass:c 1 1\n",
         1,
         "objects\\px_scatter.tga: Instancje trawy muszą się znajdować przed kwiatkami, ponieważ wszystkie "
         "używają jednego pokoju."},
        {"choice 0",
         {RED, GREEN},
         -1,
         10,
         "grass:a 1 1\nb 1 1\n",
         0,
         "px_scatter.TXT: Potrzebna jest jedna klasa roślin w nazwie posiadająca 'grass', która będzie "
         "rozrzucana wszędzie."},
        {"choice past the grass lines",
         {RED, GREEN},
         -1,
         10,
         "grass:a 1 1\ngrass:b 1 1\n",
         3,
         "Potrzebna jest jedna klasa roślin"},
    };
    // The same scatter is loaded again for each case, so a load must not depend on what the failed
    // one before it left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putKeys(c.cells, c.width, c.height);
        putList(c.list);
        scatter->grassChoice = c.choice;
        const std::string message = fatalMessage([&] { load(); });
        EXPECT_TRUE(contains(message, c.message)) << message;
    }
}

TEST_F(ScatterConfigTest, AThreeCellKeyAdmitsThreeModels) {
    putKeys({RED, GREEN, BLUE});
    putList("grass:a 1 1\ngrass:skipped 1 1\nb 1 1\nc 1 1\n");
    load();
    // Four lines fit three cells, because the grass line that is not chosen uses none. As many
    // models as cells is still allowed; one more is the fatal case above.
    EXPECT_EQ(scatter->instanceCount(), 3);
}

// Keys: red 0 (flower), yellow 60 (grass), blue 240 (flower).
class ScatterChoiceTest : public ScatterConfigTest {
protected:
    // Sorted by hue, the list order tuft, poppy, cornflower becomes poppy 0, tuft 1, cornflower 2,
    // the positions the next test names.
    void SetUp() override {
        putKeys({YELLOW, RED, BLUE});
        putList("grass:tuft 10 1\npoppy 5 1\ncornflower 5 1\n");
        load();
    }
};

TEST_F(ScatterChoiceTest, TheNearerKeyWinsAndTheGrassIsNeverAFlower) {
    const int poppy = 0, grass = 1, cornflower = 2, none = -1;
    // Between two keys, a hue within a tenth of the gap from one of them takes that key without a
    // draw. From 0 to 60 the tenth is 6, so 4 goes to red and 57 to yellow. From 240 round to 360
    // it is 12, so 355 goes to red, while 300 lies in the middle and is drawn.
    const struct {
        float hue;
        bool grassPass;
        int chosen;
        bool draws;
    } cases[] = {
        {250.0f, true, grass, false}, // the grass pass ignores the hue
        {0.0f, false, poppy, false},  // exactly on a key
        {240.0f, false, cornflower, false},
        {4.0f, false, poppy, false},       // within a tenth of the gap from the lower key
        {57.0f, false, none, false},       // near the grass key: nothing in the flowers pass
        {355.0f, false, poppy, false},     // the last interval wraps to the first key
        {300.0f, false, cornflower, true}, // midway: a draw decides, 77's first draw is low
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        // Seeded again for each case, so that a changed seed afterwards proves that this call drew
        // a number, and an unchanged one that it did not.
        randomSeed = 77;
        const int queries = scatter->instanceQueries();
        EXPECT_EQ(scatter->chooseInstance(c.hue, c.grassPass), c.chosen);
        EXPECT_EQ(randomSeed != 77u, c.draws);
        // A query is counted whatever the outcome, including when nothing is chosen.
        EXPECT_EQ(scatter->instanceQueries(), queries + 1);
    }
}

TEST_F(ScatterConfigTest, AHueBelowTheFirstKeyPlacesNothing) {
    putKeys({YELLOW, BLUE});
    putList("grass:tuft 10 1\ncornflower 5 1\n");
    load();
    randomSeed = 77;
    // Only the last interval wraps, and only upwards. A hue of 30 lies under the first key, 60, so
    // it belongs to no interval and gives -1 without a draw.
    EXPECT_EQ(scatter->chooseInstance(30.0f, false), -1);
    EXPECT_EQ(randomSeed, 77u);
}

TEST(ScatterGrid, CopiesNeverLieCloserThanTheLargerRadius) {
    eScatterGrid grid(0.0f, 0.0f, 100.0f, 100.0f);
    const eGrassScatterObject big{5.0f, ePoint3(20, 20, 0)}, small{1.0f, ePoint3(50, 50, 0)};
    grid.insert(&big);
    grid.insert(&small);
    // The distance must reach the larger of the two radii. From the big copy, (24, 20) is 4 away
    // and blocked, while (25, 20) is exactly 5 away and free. The point 5 above it is free too, so
    // the distance is taken in three dimensions.
    const struct {
        const char* what;
        ePoint3 at;
        float radius;
        bool free;
    } cases[] = {
        {"inside the big one's reach", ePoint3(24, 20, 0), 1.0f, false},
        {"exactly at its reach", ePoint3(25, 20, 0), 1.0f, true},
        {"the candidate's reach finds a small one in another cell", ePoint3(53, 50, 0), 5.0f, false},
        {"height counts", ePoint3(20, 20, 5), 1.0f, true},
        {"outside the rectangle is clamped, not lost", ePoint3(-200, 20, 0), 1.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(grid.isFree(c.at, c.radius), c.free) << c.what;

    // A flat rectangle keeps working.
    eScatterGrid flat(0.0f, 0.0f, 0.0f, 0.0f);
    flat.insert(&big);
    // The point is 1 away from a copy of radius 5. Both lie outside the empty rectangle, so they
    // must be clamped to the same place for the clash to be found.
    EXPECT_FALSE(flat.isFree(ePoint3(20, 21, 0), 1.0f));
}

TEST(ScatterBitmap, TheSideIsAPowerOfTwoAtMost128) {
    // The side is the edge's length divided by the pixel size, rounded up to a power of two and
    // capped at 128. For (30, 40) the length is 50, which makes 5 pixels and a side of 8. A pixel
    // size of 0 takes the cap instead of dividing.
    const struct {
        ePoint4 edge;
        float pixel;
        int side;
    } cases[] = {
        {ePoint4(50, 0, 0, 0), 100.0f, 1},    // shorter than one pixel
        {ePoint4(0, 640, 0, 0), 10.0f, 64},   // exactly a power
        {ePoint4(30, 40, 0, 0), 10.0f, 8},    // 5 pixels
        {ePoint4(3, 0, 0, 4), 1.0f, 8},       // the fourth component counts
        {ePoint4(3000, 0, 0, 0), 10.0f, 128}, // 300 pixels: 128, not 512
        {ePoint4(100, 0, 0, 0), 0.0f, 128},   // no pixel size
    };
    for (const auto& c : cases)
        EXPECT_EQ(eGrassScatter::areaBitmapSide(c.edge, c.pixel), c.side) << c.edge.x << " / " << c.pixel;
}

TEST(ScatterBitmap, PixelColours) {
    eRef<eGrassScatter> scatter(new eGrassScatter());
    const float sums[3] = {30.0f, 61.0f, 90.0f};
    // No samples gives opaque black, the colour that fillBlackWithAverage() later replaces, and
    // avoids a division by zero.
    EXPECT_EQ(scatter->averageSampleColor(sums, 0), 0xff000000u);
    // The channels are 30 / 3 = 10 (0a) in red, 20 (14) in green and 30 (1e) in blue.
    EXPECT_EQ(scatter->averageSampleColor(sums, 3), 0xff1e140au); // 61 / 3 truncated
    // Truncated as well: red 0.5 * 255 = 127.5 becomes 7f, green 0.25 * 255 = 63.75 becomes 3f.
    EXPECT_EQ(scatter->shadeColor(0.5f, 0, ePoint4(1.0f, 0.5f, 0.0f, 1.0f)), 0xff003f7fu);

    // The variation scales each channel down by at most a tenth.
    scatter->randomColorVariation = true;
    randomSeed = 77;
    const std::uint32_t varied = scatter->averageSampleColor(sums, 3);
    EXPECT_NE(randomSeed, 77u);
    // Red is 10 without variation, so a factor from 0.9 to 1 leaves 9 or 10.
    EXPECT_LE(varied & 0xff, 10u);
    EXPECT_GE(varied & 0xff, 9u);
}

TEST(ScatterBitmap, BlackPixelsTakeTheAverageOfTheOthers) {
    eRef<eBitmap> image(new eBitmap(2, 2, eBitmap::RGBA8));
    image->setPixel(0, 0, 0xff000000u);
    image->setPixel(1, 0, 0xff30200au);
    image->setPixel(0, 1, 0x80000000u); // black whatever its alpha
    image->setPixel(1, 1, 0xff10000bu);
    eGrassScatter::fillBlackWithAverage(*image);
    // Only the two coloured pixels count towards the average: blue (30 + 10) / 2 = 20, green (20 +
    // 0) / 2 = 10 and red (0a + 0b) / 2 = 0a, all in hexadecimal with the half cut off. Filled
    // pixels come out opaque, whatever alpha they had.
    EXPECT_EQ(image->getPixel(0, 0, false, false), 0xff20100au);
    EXPECT_EQ(image->getPixel(0, 1, false, false), 0xff20100au);
    EXPECT_EQ(image->getPixel(1, 1, false, false), 0xff10000bu);

    eRef<eBitmap> dark(new eBitmap(2, 1, eBitmap::RGBA8));
    dark->setPixel(0, 0, 0x7f000000u);
    dark->setPixel(1, 0, 0xff000000u);
    eGrassScatter::fillBlackWithAverage(*dark);
    // With no coloured pixel there is nothing to average, so the image stays as it was, alpha
    // included.
    EXPECT_EQ(dark->getPixel(0, 0, false, false), 0x7f000000u);
}

TEST(ScatterArea, TheAreaIsCentredOnTheOwnerAndTurnsWithIt) {
    eRef<Actor> owner(new Actor());
    eSRP world = eSRP::identity();
    world.position = ePoint3(1000, 2000, 50);
    world.rotation = eQuat(0.0f, 0.0f, 0.70710678f, 0.70710678f); // a quarter turn about +z
    owner->setWorldSRP(world);
    eRef<eGrassScatter> scatter(new eGrassScatter());
    scatter->width = 200.0f;
    scatter->length = 100.0f;
    scatter->setAreaFromOwner(owner.get());
    // The fourth component is compared exactly, as it tells the two edges (0) from the origin
    // point (1).
    const auto near = [](const ePoint4& a, const ePoint4& b) {
        return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f &&
               a.w == b.w;
    };
    // The engine's row-vector rotation: this quaternion takes +x to -y.
    EXPECT_TRUE(near(scatter->areaU(), ePoint4(0, -200, 0, 0)));
    // The second edge runs along the owner's -y, which this turn takes to -x.
    EXPECT_TRUE(near(scatter->areaV(), ePoint4(-100, 0, 0, 0)));
    // The origin is the corner half of each edge back from the owner: x is 1000 + 50 and y is 2000
    // + 100. Adding both full edges leads to the opposite corner, (950, 1900).
    EXPECT_TRUE(near(scatter->areaOrigin(), ePoint4(1050, 2100, 50, 1)));
}

TEST(ScatterModel, TheMeshGetsTheAreaColoursAsASecondLayerOnce) {
    QuietFatalReports quiet;
    const ePoint3 corners[4] = {ePoint3(-5, 0, 0), ePoint3(-5, 0, 20), ePoint3(5, 0, 0), ePoint3(5, 0, 20)};
    eRef<eTexture> leaf(new eTexture()), area(new eTexture());
    eRef<eGrassScatter> scatter(new eGrassScatter());
    // The area texture has to be set before a mesh is prepared, since it becomes the second layer.
    scatter->setAreaColorTexture(area.get());

    eRef<eMaterial> shared(new eMaterial(leaf.get()));
    eRef<eGeoSet> quad(egeo::createStripQuad(corners, ePoint3(0, 0, 1)));
    eRef<eTriMesh> mesh(new eTriMesh());
    mesh->setMaterial(shared.get());
    mesh->setGeoSet(quad.get());
    scatter->prepareInstanceMesh(mesh.get(), eString("tuft"));

    eMaterial* prepared = mesh->getMaterial();
    ASSERT_NE(prepared, shared.get()) << "the model's own material is left alone";
    // The layer goes into a copy. Other meshes may share the original material, and they must not
    // receive this area's colours.
    EXPECT_EQ(shared->layers.count(), 1);
    ASSERT_EQ(prepared->layers.count(), 2);
    EXPECT_EQ(prepared->layers[0].get(), leaf.get());
    EXPECT_EQ(prepared->layers[1].get(), area.get());
    EXPECT_TRUE(prepared->flags & eMaterial::LIGHT_MAP);
    eGeoSet* set = mesh->getGeoSet();
    ASSERT_NE(set, quad.get());
    EXPECT_EQ(set->numTexCoordArrays, 2);
    // Both layers read the same coordinate array; the second set is a shared reference and not a
    // copy.
    EXPECT_EQ(set->texCoords[1].get(), set->texCoords[0].get());

    // A prepared mesh stays as it is.
    scatter->prepareInstanceMesh(mesh.get(), eString("tuft"));
    // The prepared material now has two layers, a number that is fatal for a fresh model, so the
    // second call has to recognise its own work before it counts textures.
    EXPECT_EQ(mesh->getMaterial(), prepared);
    EXPECT_EQ(mesh->getGeoSet(), set);

    eRef<eTriMesh> bare(new eTriMesh());
    // This mesh has neither material nor geometry, and the report names the material, so that is
    // checked first.
    EXPECT_TRUE(fatalMessage([&] {
                    scatter->prepareInstanceMesh(bare.get(), eString("poppy"));
                }).starts_with("poppy: Mesh musi mieć materiał.\n"));
    eRef<eMaterial> twoLayers(new eMaterial(leaf.get()));
    twoLayers->setNumTextures(2);
    // Two layers alone do not make a mesh count as prepared: here the second is the leaf again and
    // not the area texture, so the model is refused.
    twoLayers->layers[1] = leaf;
    bare->setMaterial(twoLayers.get());
    EXPECT_TRUE(fatalMessage([&] {
                    scatter->prepareInstanceMesh(bare.get(), eString("poppy"));
                }).starts_with("poppy: Mesh musi mieć materiał z jedną teksturą (teraz ma 2)."));
}

} // namespace
