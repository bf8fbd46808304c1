/*
 * Checks how dirt on a horse is kept in the alpha of an extra texture layer, brushed off and swept
 * in again, and how a ray finds the texture coordinate to brush. begin copies the source bitmap
 * into an editable one and adds it to the material of the mesh found by name; modifyTexture then
 * lowers alpha in a circle, and updateDirt copies a prepared colour bitmap into the layer over 30
 * frames. The tracer is tested on the same horse, and the pixel functions on bare bitmaps.
 * Resource cache and current scene are global, so whoever fills or sets them here also clears
 * them.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "game/rules/dirt_pixels.h"
#include "game/rules/layer_texture_modifier.h"
#include "game/rules/tests/gadget_test_support.h"
#include "io/resource_cache.h"
#include "testing/fatal_capture.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr int SIDE = 16;

eRef<eBitmap> filled(int w, int h, std::uint32_t colour) {
    eRef<eBitmap> bitmap = new eBitmap(w, h, eBitmap::RGBA8);
    bitmap->clear(colour);
    return bitmap;
}

// Alpha is the top byte of the packed pixel; the value is unsigned, so the shift brings in no sign
// bits and leaves 0 to 255.
int alphaAt(eBitmap* bitmap, int x, int y) {
    return int(bitmap->getPixel(x, y, false, false) >> 24);
}

// Keeps the three colour bytes and replaces the top one. alpha must lie in 0 to 255, since higher
// bits are shifted out.
void setAlpha(eBitmap* bitmap, int x, int y, int alpha) {
    const std::uint32_t colour = bitmap->getPixel(x, y, false, false) & 0x00FFFFFF;
    bitmap->setPixel(x, y, colour | (std::uint32_t(alpha) << 24));
}

// Without a bitmap the mesh gets no material. The x coordinates are 0, 1 and 2, so a copy of the
// set can be told by its values.
eTriMesh* texturedMesh(const char* name, eGroup* parent, eBitmap* bitmap) {
    eRef<eMaterial> material = bitmap ? new eMaterial(bitmap) : nullptr;
    auto* mesh = new eTriMesh(eString(name), parent, material.get(), 0, 0, 0, 1, 1, 1);
    eRef<eGeoSet> set = new eGeoSet;
    set->numTexCoordArrays = 1;
    set->texCoords[0] = new eGeoArray<ePoint2>(3);
    for (int i = 0; i < 3; ++i)
        set->texCoords[0]->data[i] = ePoint2(float(i), 0.5f);
    mesh->setGeoSet(set.get());
    return mesh;
}

// A horse actor with the dirt-layer gadget, a mesh "+brud_body" whose material has one layer, the
// customised body node and the opaque grey source bitmap "dirt.tga" in the resource cache.
class DirtLayer : public SceneFixture {
public:
    void SetUp() override {
        SceneFixture::SetUp();
        source = filled(SIDE, SIDE, 0xFF646464);
        // Entered in the cache under the name the gadget asks for, so begin finds the bitmap
        // there.
        theFactory.add("dirt.tga", source.get(), eBitmap::factoryLoad);
        script = new Script(eString("horse"));
        const int slot = script->declareGadget(script, eString("dirt"), &eLayerTextureModifier::typeInfo);
        horse = makeActor(script, "horse");
        body = filled(SIDE, SIDE, 0xFF8C8C8C);
        // Made first, so that it is the horse's child 0; the row "no customiser" finds it by that
        // index and renames it.
        texturedMesh("Dovid / new_body", horse, body.get());
        skin = filled(SIDE, SIDE, 0xFF000000);
        mesh = texturedMesh("+brud_body", horse, skin.get());
        modifier = static_cast<eLayerTextureModifier*>(horse->gadget(slot));
        modifier->textureName = eString("dirt.tga");
        modifier->meshToMap = eString("+brud");
    }
    void TearDown() override {
        // Ended while the cache and the scene still exist. The owner check covers tests in which
        // the modifier was not begun.
        if (modifier->owner())
            modifier->end(horse, script);
        theFactory.clear();
        SceneFixture::TearDown();
    }
    void start() {
        modifier->begin(horse, script);
        modifier->restart();
    }
    eBitmap* layer() { return modifier->getModifiedBitmap(); }

    eRef<eBitmap> source;
    eRef<eBitmap> body;
    eRef<eBitmap> skin;
    eRef<Script> script;
    EventActor* horse = nullptr;
    eTriMesh* mesh = nullptr;
    eLayerTextureModifier* modifier = nullptr;
};

TEST_F(DirtLayer, BeginMakesAnEditableCopyAndAddsItAsTheLastLayer) {
    // Holds the old set alive, so that it can be compared after the mesh has changed to its own.
    const eRef<eGeoSet> shared = mesh->getGeoSet();
    start();
    ASSERT_NE(layer(), nullptr);
    EXPECT_NE(layer(), source.get());
    EXPECT_TRUE(layer()->isDynamic());
    EXPECT_EQ(alphaAt(layer(), 3, 3), 255);
    EXPECT_TRUE(modifier->isInstalled());
    eMaterial* material = mesh->getMaterial();
    ASSERT_EQ(material->layers.count(), 2);
    EXPECT_EQ(material->layers[1].get(), modifier->texture());
    EXPECT_EQ(modifier->texture()->bitmap.get(), layer());
    // The bitmap is edited while in use; smaller levels would have to be made again after each
    // change.
    EXPECT_NE(modifier->texture()->flags & eTexture::NO_MIPMAPS, 0u);
    // The mesh draws the layer with a private set holding a second copy of its coordinates.
    eGeoSet* set = mesh->getGeoSet();
    EXPECT_NE(set, shared.get());
    // The old set must keep its single array, since other meshes may draw with it.
    EXPECT_EQ(shared->numTexCoordArrays, 1);
    ASSERT_EQ(set->numTexCoordArrays, 2);
    ASSERT_TRUE(set->texCoords[1]);
    EXPECT_NE(set->texCoords[1].get(), set->texCoords[0].get());
    EXPECT_EQ(set->texCoords[1]->data[2].x, 2.0f);
    // A second callback (a new bake) does not add the layer again.
    modifier->preUploadTextures();
    EXPECT_EQ(material->layers.count(), 2);
}

TEST_F(DirtLayer, ARimLitMaterialTakesTheLayerBeforeItsLast) {
    eMaterial* material = mesh->getMaterial();
    material->setNumTextures(2);
    material->layers[1] = new eTexture(skin.get());
    eTexture* last = material->layers[1].get();
    // With this shader the last layer has to stay last: skin and last become skin, dirt and last,
    // instead of the dirt going to the end.
    material->shaderData = new eShaderData(new eShaderDesc("envRimLighting"));
    start();
    ASSERT_EQ(material->layers.count(), 3);
    EXPECT_EQ(material->layers[1].get(), modifier->texture());
    EXPECT_EQ(material->layers[2].get(), last);
}

TEST_F(DirtLayer, TheBrushTakesAlphaInsideItsCircle) {
    start();
    // Drops the rows marked by start, so that the range read below is the brush's own. The bottom
    // is exclusive: rows 3 to 12 give 3 and 13.
    layer()->clearDirty();
    const float sum = modifier->modifyTexture(ePoint2(0.5f, 0.5f));
    // Only the rows the brush wrote go to the device again.
    EXPECT_EQ(layer()->getDirtyTop(), 3);
    EXPECT_EQ(layer()->getDirtyBottom(), 13);
    // Centre (8, 8), range 5: rows and columns 3 .. 12, so (13, 8) and (8, 13) stay out.
    int touched = 0;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            // The loss is 6 at the centre, falls to 0 at distance 5, is cut to a whole number and
            // then raised by 1. So dd = 0 loses 7 and leaves 248, dd = 9 loses int(3.84) + 1 = 4
            // and leaves 251, and dd = 25 still loses 1.
            const int dd = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            const int expected =
                dd <= 25 && x < 13 && y < 13 ? 255 - (int((1.0f - float(dd) / 25.0f) * 6.0f) + 1) : 255;
            touched += expected != 255;
            EXPECT_EQ(alphaAt(layer(), x, y), expected) << x << "," << y;
        }
    // 81 grid points lie within 5 of the centre; the two cut off by the exclusive upper bounds
    // leave 79.
    EXPECT_EQ(touched, 79);
    EXPECT_EQ(alphaAt(layer(), 8, 8), 248);
    EXPECT_EQ(alphaAt(layer(), 13, 8), 255);
    EXPECT_EQ(alphaAt(layer(), 3, 8), 254);
    // The sum is over the alpha found before the stroke, each pixel adding 255 · 255 / 256. This
    // is why a stroke over a cleared layer returns 0.
    EXPECT_FLOAT_EQ(sum, 79.0f * 255.0f * 255.0f / 256.0f);

    // 3 less 7 must stop at 0; wrapped in a byte it would become 252, nearly full dirt.
    setAlpha(layer(), 8, 8, 3);
    modifier->modifyTexture(ePoint2(0.5f, 0.5f));
    EXPECT_EQ(alphaAt(layer(), 8, 8), 0);

    modifier->clearAlpha();
    EXPECT_EQ(modifier->modifyTexture(ePoint2(0.5f, 0.5f)), 0.0f);
    EXPECT_EQ(alphaAt(layer(), 8, 8), 0);
}

TEST_F(DirtLayer, MeasuresClearsAndKeepsColours) {
    start();
    // Not a percentage: the opaque 16 × 16 layer gives 961.
    EXPECT_FLOAT_EQ(modifier->getAlphaPercent(), 961.0f);
    setAlpha(layer(), 0, 0, 7);
    // The pixel at alpha 7 counts as empty, not as 7 parts of 255, so exactly one of 256 pixels
    // drops out.
    EXPECT_FLOAT_EQ(modifier->getAlphaPercent(), 961.0f * 255.0f / 256.0f);
    modifier->clearAlpha();
    EXPECT_EQ(modifier->getAlphaPercent(), 0.0f);
    // Clearing takes only the alpha; the grey of the source is still there.
    EXPECT_EQ(layer()->getPixel(5, 5, false, false), 0x00646464u);
}

TEST_F(DirtLayer, TheRefillSweepsOverThirtyFrames) {
    start();
    eBitmap* colours = modifier->colourBitmap();
    // Grey 100 against a body of 140 (too close, and light) is darkened by 60.
    EXPECT_NEAR(double(colours->getPixel(4, 4, false, false) & 0xFF), 40.0, 1.0);
    EXPECT_EQ(colours->getPixel(4, 4, false, false) >> 24, 0u);

    // The first step after restart reaches 30 frames: every pixel at once.
    modifier->updateDirt();
    EXPECT_EQ(modifier->refillPosition(), 0);
    // The finished sweep leaves the time at 1, not 0, and the next sweep counts on from there.
    EXPECT_FLOAT_EQ(modifier->refillTime(), 1.0f);
    EXPECT_FLOAT_EQ(modifier->dirtLevel(), 0.01f);
    for (int i = 0; i < SIDE * SIDE; ++i)
        ASSERT_EQ(layer()->getPixel(i % SIDE, i / SIDE, false, false),
                  colours->getPixel(i % SIDE, i / SIDE, false, false));

    // Then 14 more frames sweep the first half (n × 15 / 30 pixels).
    modifier->clearAlpha();
    // An opaque fill makes the swept part visible, because the colour bitmap brings alpha 0 with
    // it.
    layer()->clear(0xFF0000FF);
    // updateDirt takes no step of its own but uses the one of the actor's animation.
    horse->animation()->setFrameStep(14.0f);
    modifier->updateDirt();
    // The time was 1, so 14 more frames make 15, and 256 · 15 / 30 = 128 pixels are done: rows 0
    // to 7. The checks below look at the last pixel of row 7 and the first of row 8.
    EXPECT_EQ(modifier->refillPosition(), SIDE * SIDE / 2);
    EXPECT_EQ(alphaAt(layer(), SIDE - 1, SIDE / 2 - 1), 0);
    EXPECT_EQ(alphaAt(layer(), 0, SIDE / 2), 255);
    // Half a sweep adds nothing to the level.
    EXPECT_FLOAT_EQ(modifier->dirtLevel(), 0.01f);
}

TEST_F(DirtLayer, BrokenSetUpsAreFatalWithTheirReason) {
    QuietFatalReports quiet;
    struct Case {
        const char* name;
        // Plain function pointers, so the lambdas capture nothing and are given the fixture. They
        // reach its members through a DirtLayer&, which is why those are public: a derived test
        // class may not use protected members through a reference to its base.
        void (*breakIt)(DirtLayer& fixture);
        const char* message;
    };
    const Case cases[] = {
        {"compressed source",
         [](DirtLayer& f) {
             eRef<eBitmap> packed = filled(8, 8, 0xFF808080);
             packed->convertTo(eBitmap::DXT1);
             packed->setName(eString("packed.dds"));
             theFactory.add("packed.dds", packed.get(), eBitmap::factoryLoad);
             f.modifier->textureName = eString("packed.dds");
         },
         "packed.dds"},
        {"no mesh", [](DirtLayer& f) { f.modifier->meshToMap = eString("+none"); },
         "mesh '+none' not found."},
        {"no material", [](DirtLayer& f) { f.mesh->setMaterial(nullptr); },
         "no material at mesh '+brud_body'."},
        {"no maps", [](DirtLayer& f) { f.mesh->getMaterial()->setNumTextures(0); },
         "material has no maps (at local mesh '+brud_body')."},
        {"no customiser", [](DirtLayer& f) { f.horse->child(0)->setName(eString("body")); },
         "Need eCustomizator..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already run for this test, so each row first takes that fixture down and
        // builds a new one. The last row's fixture is left to the normal TearDown.
        TearDown();
        SetUp();
        // Must come between SetUp and begin, which is the call that checks the set-up.
        c.breakIt(*this);
        const std::string message = fatalMessage([&] { modifier->begin(horse, script); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(DirtPixels, MeasuresWithoutABitmapOrOfOnePixelAreZeroAndWriteNothing) {
    EXPECT_EQ(alphaCoverage(nullptr), 0.0f);
    EXPECT_EQ(brushAlpha(nullptr, 0.5f, 0.5f, 5.0f, 6.0f), 0.0f);
    // The single pixel is opaque, and yet both measures are 0 at this size.
    eRef<eBitmap> one = filled(1, 1, 0xFFFFFFFF);
    EXPECT_EQ(alphaCoverage(one.get()), 0.0f);
    EXPECT_EQ(halfAlphaMeasure(one.get(), false), 0.0f);
    EXPECT_EQ(halfAlphaMeasure(one.get(), true), 0.0f);
    // RGB8 has no alpha channel, so brush and wash have nothing to take and report 0.
    eRef<eBitmap> rgb = new eBitmap(4, 4, eBitmap::RGB8);
    EXPECT_EQ(brushAlpha(rgb.get(), 0.5f, 0.5f, 5.0f, 6.0f), 0.0f);
    EXPECT_EQ(washAlpha(0.5f, 0.5f, rgb.get(), 10, 10, 0), 0u);
}

// Converting NaN or 1e30 to an integer is undefined in C++, so a range check made after the
// conversion would come too late. These rows send such values through brush and wash on a bitmap
// of 4 by 3.
TEST(DirtPixels, BrushesAtTheEdgesStayInsideTheBitmap) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float INF = std::numeric_limits<float>::infinity();
    struct Case {
        float u, v, range;
        // An upper bound: 248 asks that the brush reached the corner at full strength, 255 - 7,
        // while 255 asks only that the calls return. The wash may lower the pixel further.
        int cornerAlpha; // at (0, 0)
    };
    const Case cases[] = {
        {0.0f, 0.0f, 5.0f, 248},     {-3.0f, 0.0f, 5.0f, 255}, {1.0f, 1.0f, 5.0f, 255},
        {0.0f, 0.0f, INF, 248},      {NaN, 0.5f, 5.0f, 255},   {0.5f, 0.5f, NaN, 255},
        {1e30f, -1e30f, 1e30f, 248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << " " << c.v << " " << c.range);
        eRef<eBitmap> bitmap = filled(4, 3, 0xFFFFFFFF);
        brushAlpha(bitmap.get(), c.u, c.v, c.range, 6.0f);
        washAlpha(c.u, c.v, bitmap.get(), 10, 10, 0);
        EXPECT_LE(alphaAt(bitmap.get(), 0, 0), c.cornerAlpha);
    }
}

// The name is a prefix and its case does not matter: "+BRUD" finds "+brud_body".
TEST_F(DirtLayer, TheTracerFindsItsMeshByPrefixOrStops) {
    QuietFatalReports quiet;
    eScene::setCurrent(scene.get());
    eRef<eTextCordTracer> tracer = new eTextCordTracer;
    tracer->meshName = eString("+BRUD");
    tracer->begin(horse, script);
    EXPECT_EQ(tracer->mesh(), mesh);
    tracer->end(horse, script);

    tracer->meshName = eString("+none");
    EXPECT_NE(fatalMessage([&] { tracer->begin(horse, script); }).find("Mesh +none not found !"),
              std::string::npos);
    // The setting outlives the test but the scene does not, so it is taken back here.
    eScene::setCurrent(nullptr);
}

TEST_F(DirtLayer, TheTracerReportsTheHitOnItsMeshAndKeepsItOverAMiss) {
    // A triangle in z = 0 whose texture coordinates run past 1, met through the actor's box.
    eRef<eGeoSet> set = new eGeoSet;
    set->numVertices = 3;
    set->points[0] = new e3fXArray(3);
    set->normals[0] = new e3fXArray(3);
    set->texCoords[0] = new eGeoArray<ePoint2>(3);
    const ePoint3 corners[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    for (int i = 0; i < 3; ++i) {
        (*set->points[0])[i] = ePoint4(corners[i].x, corners[i].y, 0.0f, 1.0f);
        (*set->normals[0])[i] = ePoint4(0.0f, 0.0f, 1.0f, 0.0f);
        (*set->texCoords[0])[i] = ePoint2(corners[i].x / 10.0f + 2.0f, corners[i].y / 10.0f);
    }
    auto* target = new eTriMesh(eString("+cel"), horse, mesh->getMaterial(), 0, 0, -1, 10, 10, 1);
    target->setGeoSet(set.get());
    const float bounds[6] = {-1, -1, -1, 1, 1, 1};
    eRef<eObserver> asker(new eObserver(eString("asker")));
    new eALBox(asker, bounds);
    // The ray is tested against the colliders of the actor's box, so the target must be entered
    // there before perform.
    asker->getALBox()->addCollider(target->getALBox());
    horse->setALBox(asker->getALBox());

    eScene::setCurrent(scene.get());
    eRef<eTextCordTracer> tracer = new eTextCordTracer;
    tracer->meshName = eString("+cel");
    tracer->begin(horse, script);
    // Falls through z = 0 at (2, 3), inside the triangle as 2 + 3 < 10. There u is 2 / 10 + 2 =
    // 2.2 and is reported as 0.2, without its whole part; v is 0.3.
    tracer->perform(ePoint3(2.0f, 3.0f, 10.0f), ePoint3(2.0f, 3.0f, -10.0f));
    ASSERT_TRUE(tracer->wasCollision());
    EXPECT_NEAR(tracer->getTextCord().x, 0.2f, 1e-4f);
    EXPECT_NEAR(tracer->getTextCord().y, 0.3f, 1e-4f);
    EXPECT_NEAR(tracer->getCollisionPoint().z, 0.0f, 1e-4f);
    EXPECT_NEAR(tracer->normal().z, 1.0f, 1e-4f);
    // A miss keeps the point and coordinates and turns the normal back along the ray.
    tracer->perform(ePoint3(20.0f, 20.0f, 10.0f), ePoint3(20.0f, 20.0f, 30.0f));
    // Callers have to ask this first, because after a miss the coordinates still belong to the hit
    // before.
    EXPECT_FALSE(tracer->wasCollision());
    EXPECT_NEAR(tracer->getTextCord().x, 0.2f, 1e-4f);
    EXPECT_NEAR(tracer->normal().z, -1.0f, 1e-4f);
    tracer->end(horse, script);
    // Horse and asker share this box; both let go of it before the asker, a local, and the scene
    // are gone.
    horse->setALBox(nullptr);
    asker->setALBox(nullptr);
    eScene::setCurrent(nullptr);
}

TEST(TextCoordTracer, AnUpNormalGivesAQuarterTurnAboutX) {
    // No turn about z, then 16384 of 65536 about x: the y axis goes onto the z axis.
    const eQuat q = eTextCordTracer::rotationFromNormal(ePoint3(0.0f, 0.0f, 1.0f));
    const ePoint3 y = q.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    // The y axis ends at z = -1, against the normal, and the unmoved x axis shows that there was
    // no turn about z.
    EXPECT_NEAR(y.z, -1.0f, 1e-3f);
    EXPECT_NEAR(q.rotate(ePoint3(1.0f, 0.0f, 0.0f)).x, 1.0f, 1e-3f);
}

} // namespace
