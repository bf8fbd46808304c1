// The two-pass view draw: which nodes each pass draws, when the debug traversal runs, what the
// frame looks like, and what the water's copy of the frame holds.
#include "engine/app/debug_keys.h"
#include "engine/material/material.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/fx_water.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/render/tests/scene_view_fixture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/window/window.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

using namespace gfx;

namespace {

// What a leaf needs to be reached by the passes; the cases add pass flags to it or take one bit
// away.
constexpr std::uint32_t DRAWN = eNode::VISIBLE | eNode::ENABLED | eNode::NO_VFC;

// A root that counts the traversals that reach it, drawing or debug drawing.
class CountingRoot : public eGroup {
public:
    CountingRoot() : eGroup(eString("root")) {}
    void draw(eSceneDraw& context) override {
        // Counted before the group passes the call on, so a traversal counts even when no child
        // draws.
        ++traversals;
        eGroup::draw(context);
    }
    void debugDraw(eSceneDraw& context) override {
        ++debugTraversals;
        eGroup::debugDraw(context);
    }
    int traversals = 0;
    int debugTraversals = 0;
};

// A leaf that runs a function when drawn.
class DrawingNode : public eNode {
public:
    // The parent given here takes the node in, which is why the tests can drop the pointer that
    // new returns. Bodies that capture by reference need their locals to outlive the last draw.
    DrawingNode(eGroup* parent, std::uint32_t flags, std::function<void(eSceneDraw&)> body)
        : eNode(eString("leaf"), parent), _body(std::move(body)) {
        // Wipes whatever flags the base constructor set, so the node carries exactly the ones
        // passed in.
        setFlags(~0u, false);
        setFlags(flags, true);
    }
    void draw(eSceneDraw& context) override { _body(context); }

private:
    std::function<void(eSceneDraw&)> _body;
};

// Key counts, draw switches and the debug-draw byte are global, so they are put back around each
// test. The switches return to their saved value, while the byte and the counts go to zero.
class ScenePassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearDebugKeyCounts();
        savedSwitches = drawSwitches();
    }
    void TearDown() override {
        clearDebugKeyCounts();
        setDrawSwitches(savedSwitches);
        setDebugDrawByte(0);
    }
    std::uint32_t savedSwitches = 0;
};

TEST_F(ScenePassesTest, EachPassDrawsTheNodesThatCarryItsFlag) {
    // One leaf setup and the pass flags its draw should see, in order. The v key makes up for a
    // missing ENABLED bit but not for a missing VISIBLE bit.
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool keyV;
        std::vector<std::uint32_t> passes;
    } cases[] = {
        {"neither pass flag", DRAWN, false, {}},
        {"pass 1", DRAWN | eNode::DRAW_PASS_1, false, {eNode::DRAW_PASS_1}},
        {"pass 2", DRAWN | eNode::DRAW_PASS_2, false, {eNode::DRAW_PASS_2}},
        {"both", DRAWN | eNode::DRAW_PASSES, false, {eNode::DRAW_PASS_1, eNode::DRAW_PASS_2}},
        {"disabled", (DRAWN & ~eNode::ENABLED) | eNode::DRAW_PASS_1, false, {}},
        {"disabled with key v", (DRAWN & ~eNode::ENABLED) | eNode::DRAW_PASS_1, true, {eNode::DRAW_PASS_1}},
        {"invisible with key v", (DRAWN & ~eNode::VISIBLE) | eNode::DRAW_PASS_1, true, {}},
    };
    for (const Case& c : cases) {
        // Without this, the v pressed for one case would still count in the next.
        clearDebugKeyCounts();
        if (c.keyV)
            countDebugKey('v');
        eRef<CountingRoot> root(new CountingRoot());
        std::vector<std::uint32_t> seen;
        // Only the two pass bits are kept, so other bits in the mask cannot disturb the
        // comparison.
        new DrawingNode(root, c.flags, [&seen](eSceneDraw& context) {
            seen.push_back(std::uint32_t(context.drawPassMask) & eNode::DRAW_PASSES);
        });
        // A recording context is enough here, so these tests run without the render fixture.
        eRef<eRecordingDraw> draw(new eRecordingDraw());
        drawScenePasses(root, *draw);
        EXPECT_EQ(seen, c.passes) << c.name;
        // Both passes walk the root even when the leaf draws in neither: the flags filter nodes,
        // they do not skip a pass.
        EXPECT_EQ(root->traversals, 2) << c.name;
    }
}

TEST_F(ScenePassesTest, TheDebugTraversalRunsOnlyWhenAsked) {
    // Each case makes one request and gives the expected count of debug traversals. The keys have
    // different thresholds: one press of ? is enough, J at 2 is off, g is off at 4 and on at 6,
    // and O is off at 3 and on at 4.
    struct Case {
        const char* name;
        std::function<void()> ask;
        int debugTraversals;
    } cases[] = {
        {"nothing", [] {}, 0},
        {"switch 0x2000", [] { setDrawSwitch(0x2000, true); }, 1},
        {"switch 0x20000", [] { setDrawSwitch(0x20000, true); }, 1},
        {"switch 0x10000 is not one", [] { setDrawSwitch(0x10000, true); }, 0},
        {"key ? toggled", [] { countDebugKey('?'); }, 1},
        {"key J pressed twice", [] { setDebugKeyCount('J', 2); }, 0},
        {"debug-draw byte", [] { setDebugDrawByte(1); }, 1},
        {"g pressed 4 times", [] { setDebugKeyCount('g', 4); }, 0},
        {"g pressed 6 times", [] { setDebugKeyCount('g', 6); }, 1},
        {"O pressed 3 times", [] { setDebugKeyCount('O', 3); }, 0},
        {"O pressed 4 times", [] { setDebugKeyCount('O', 4); }, 1},
    };
    for (const Case& c : cases) {
        clearDebugKeyCounts();
        // Starts again from the saved switches, with 0x2000 and 0x20000 among the bits cleared, so
        // a switch set by one case does not reach the next and one that was on before the test
        // does not count.
        setDrawSwitches(savedSwitches & ~0x2F000u);
        setDebugDrawByte(0);
        c.ask();
        eRef<CountingRoot> root(new CountingRoot());
        eRef<eRecordingDraw> draw(new eRecordingDraw());
        drawScenePasses(root, *draw);
        // The debug traversal comes on top of the two drawing passes and replaces neither.
        EXPECT_EQ(root->traversals, 2) << c.name;
        EXPECT_EQ(root->debugTraversals, c.debugTraversals) << c.name;
    }
}

TEST_F(ScenePassesTest, TheDumpStreamGetsThePassLinesWhileCaretIsToggled) {
    std::ostringstream dump;
    // The stream is held by pointer in global state, so it has to be unset before dump goes out of
    // scope.
    setSceneDumpStream(&dump);
    eRef<CountingRoot> root(new CountingRoot());
    eRef<eRecordingDraw> draw(new eRecordingDraw());
    drawScenePasses(root, *draw);
    EXPECT_EQ(dump.str(), "");
    // One press turns the dump on. The draw before it must leave the stream empty, so the text
    // compared below comes from the second draw alone.
    countDebugKey('^');
    drawScenePasses(root, *draw);
    setSceneDumpStream(nullptr);
    const char* separator =
        "// ----------------------------------------------------------------------------- // \n";
    EXPECT_EQ(dump.str(), std::string(separator) + "pass#1\n" + separator + "pass#2\n");
}

// The view drawn by the renderer: 96 x 72 pixels, looking along +y from the origin.
class SceneViewTest : public SceneViewFixture {
protected:
    void SetUp() override {
        SceneViewFixture::SetUp();
        scene->ambientColor = ePoint4(0.2f, 0.2f, 0.2f, 1.0f);
        // The squares lie at y = 10, well between the near and far planes.
        observer->setNearFar(1.0f, 100.0f);
    }
    void TearDown() override {
        // The mask is global and one test sets it to 0; opening it fully keeps that from hiding
        // cells in later tests.
        setGlobalLayerMask(0xFFFFFFFF);
        SceneViewFixture::TearDown();
    }

    // An unlit, untextured square of the colour in the plane y = 10, centred at (x, z).
    static void square(eSceneDraw& context, eMaterial* material, float x, float z, float half,
                       const ePoint4& color) {
        // The vertices go straight to the immediate layer, so the world matrix must be brought up
        // to date first.
        context.syncWorldMatrix();
        context.setMaterial(material, 0);
        // These come after setMaterial so that they have the last word on lighting and texturing,
        // and the colour reaches the frame as given.
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor4f(color.x, color.y, color.z, color.w);
        glBegin(GL_QUADS_CODE);
        glVertex3f(x - half, 10.0f, z - half);
        glVertex3f(x + half, 10.0f, z - half);
        glVertex3f(x + half, 10.0f, z + half);
        glVertex3f(x - half, 10.0f, z + half);
        glEnd();
    }

    eRef<eMaterial> material(std::uint32_t flags) {
        eRef<eMaterial> m(new eMaterial());
        // Two-sided, so the squares show whichever way their corners wind.
        m->flags = flags | eMaterial::TWO_SIDED;
        return m;
    }
};

// Allows 2 steps of difference in each channel, since a half blend such as 127.5 may round either
// way. Alpha is not compared.
void expectColor(const Picture& picture, int x, int y, int r, int g, int b, const char* what) {
    const std::uint8_t* p = picture.at(x, y);
    EXPECT_NEAR(p[0], r, 2) << what;
    EXPECT_NEAR(p[1], g, 2) << what;
    EXPECT_NEAR(p[2], b, 2) << what;
}

// An opaque red square in pass 1 and a half-transparent white one in pass 2 over its right half
// and beyond: the blend is the analytic one, over the square and over the background alike.
TEST_F(SceneViewTest, PassTwoBlendsOverWhatPassOneDrew) {
    eRef<eMaterial> opaque = material(0);
    eRef<eMaterial> blended = material(eMaterial::TM_BLEND << 1);
    // Red spans x from -3.5 to 0.5 and white from -0.5 to 3.5, so they overlap only between -0.5
    // and 0.5.
    new DrawingNode(scene, DRAWN | eNode::DRAW_PASS_1, [&](eSceneDraw& context) {
        square(context, opaque, -1.5f, 0.0f, 2.0f, ePoint4(1.0f, 0.0f, 0.0f, 1.0f));
    });
    new DrawingNode(scene, DRAWN | eNode::DRAW_PASS_2, [&](eSceneDraw& context) {
        square(context, blended, 1.5f, 0.0f, 2.0f, ePoint4(1.0f, 1.0f, 1.0f, 0.5f));
    });
    Picture picture = drawView();
    // Background: the clear colour.
    expectColor(picture, 2, 2, 26, 51, 102, "background");
    // Red only, red under white, clear colour under white (centre row).
    int row = HEIGHT / 2;
    int half = WIDTH / 2;
    // Half the picture's height covers 10 * tan(37.5 degrees), about 7.67 units, at the squares'
    // distance. With 72 rows that is 36 / 7.67, about 4.7 pixels a unit, so x = -2.5 falls in
    // column 36, x = 0 in column 48 and x = 3 in column 62.
    float pixelsPerUnit = float(HEIGHT) / 2.0f / (10.0f * std::tan(75.0f / 2.0f * 3.14159265f / 180.0f));
    auto column = [&](float x) { return int(float(half) + x * pixelsPerUnit); };
    expectColor(picture, column(-2.5f), row, 255, 0, 0, "opaque");
    expectColor(picture, column(0.0f), row, 255, 128, 128, "blended over red");
    // Half white over the clear colour: 127.5 + 13 = 140.5, 127.5 + 25.5 = 153 and 127.5 + 51 =
    // 178.5.
    expectColor(picture, column(3.0f), row, 140, 153, 178, "blended over the background");
}

// A view stores the scene's visibility for its observer before it draws: every cell, whatever a
// picture drawn before left in the mask.
TEST_F(SceneViewTest, AViewSeesEveryCellWhateverTheMaskWasBefore) {
    eRef<eMaterial> opaque = material(0);
    new DrawingNode(scene, DRAWN | eNode::DRAW_PASS_1, [&](eSceneDraw& context) {
        square(context, opaque, 0.0f, 0.0f, 2.0f, ePoint4(1.0f, 0.0f, 0.0f, 1.0f));
    });
    // A mask of 0 shows no cell, so the square can only appear if the view sets the mask itself.
    setGlobalLayerMask(0);
    Picture picture = drawView();
    EXPECT_EQ(globalLayerMask(), 0xFFFFFFFFu);
    expectColor(picture, WIDTH / 2, HEIGHT / 2, 255, 0, 0, "the square");
}

// The water's copy is taken after pass 1 draws and before its instance batches are flushed:
// a square drawn at once is in it, a batched one is not, though both reach the frame.
TEST_F(SceneViewTest, TheWaterCopyLeavesOutWhatPassOneStillBatches) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS;
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    set->normals[0] = new e3fXArray(4);
    // Strips hold the number of indices in each strip, here a single 4, and the indices of the
    // strips follow one another in the other array.
    set->strips = new eGeoArray<ushort>(1);
    set->indices = new eGeoArray<ushort>(4);
    // Pairs of x and z in zigzag order, as a strip needs: the triangles are 0 1 2 and 1 2 3, which
    // together fill the rectangle. Going round the outline instead would leave part of it
    // uncovered.
    const float corners[4][2] = {{0.5f, -2.0f}, {0.5f, 2.0f}, {3.5f, -2.0f}, {3.5f, 2.0f}};
    for (int k = 0; k < 4; ++k) {
        (*set->points[0])[k] = ePoint4(corners[k][0], 10.0f, corners[k][1], 1.0f);
        (*set->normals[0])[k] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
        (*set->indices)[k] = ushort(k);
    }
    (*set->strips)[0] = 4;
    // Made only now because the buffers are built from the arrays filled above.
    set->staticBuffer = createGeoSetBuffers(set, true);
    eRef<eMaterial> opaque = material(0);

    // Leaves a value other than 0 in the water effect, so the check at the end proves that drawing
    // the view clears it.
    DXRDR->getWaterEffect()->setFloat(DXRDR->getWaterEffect()->getParameter(nullptr, "g_fBlendMax"), 0.7f);
    new DrawingNode(scene, DRAWN | eNode::DRAW_PASS_1, [&](eSceneDraw& context) {
        // This square reaches the target at once, while the instance added after it waits for the
        // flush. They span x from -3.5 to -0.5 and from 0.5 to 3.5, so neither hides the other.
        square(context, opaque, -2.0f, 0.0f, 1.5f, ePoint4(1.0f, 0.0f, 0.0f, 1.0f));
        context.addInstance(set, opaque);
    });
    Picture frame = drawView();

    eGfxSurface* copySurface = DXRDR->getWaterEffect()->getSceneTexture()->getSurfaceLevel(0);
    Picture copy;
    // Reading the surface fills only the bytes; the size is set by hand so that pixels can be
    // looked up by position.
    copy.width = WIDTH;
    copy.height = HEIGHT;
    ASSERT_TRUE(DXRDR->getDevice()->readSurface(copySurface, copy.rgba));
    copySurface->release();

    int row = HEIGHT / 2;
    // Twelve pixels are about 2.6 units at this distance, which lands inside the red square on the
    // left and inside the batched one on the right.
    int left = WIDTH / 2 - 12;
    int right = WIDTH / 2 + 12;
    expectColor(copy, left, row, 255, 0, 0, "the square drawn at once is in the copy");
    expectColor(copy, right, row, 26, 51, 102, "the batched one is not");
    // No exact colour is expected of the batch, only that the pixel is no longer the clear colour.
    const std::uint8_t* batched = frame.at(right, row);
    EXPECT_FALSE(batched[0] == 26 && batched[1] == 51 && batched[2] == 102) << "the batch reaches the frame";
    for (int i = 0; i < eFXWater::PARAMETER_COUNT; ++i) {
        // Starts at -1 so that a read which writes nothing fails the comparison with 0.
        float value = -1.0f;
        DXRDR->getWaterEffect()->getFx()->getFloats(
            DXRDR->getWaterEffect()->getParameter(nullptr, eFXWater::PARAMETER_NAMES[i]), &value, 1);
        EXPECT_EQ(value, 0.0f) << eFXWater::PARAMETER_NAMES[i];
    }
}

// After a device reset at a new size the scene texture is the new back buffer's size.
TEST_F(SceneViewTest, TheSceneTextureFollowsTheBackBufferThroughAReset) {
    eFXWater* water = DXRDR->getWaterEffect();
    ASSERT_NE(water->getSceneTexture(), nullptr);
    EXPECT_EQ(water->getSceneTexture()->getWidth(), WIDTH);
    EXPECT_EQ(water->getSceneTexture()->getHeight(), HEIGHT);
    EXPECT_NE(water->getNormalMap(), nullptr);
    water->onLostDevice();
    EXPECT_EQ(water->getSceneTexture(), nullptr);
    // The new size must be in the display record before onResetDevice, which sizes the texture
    // from it. It differs from the fixture's size in both directions, so a texture kept at the old
    // size would be noticed.
    displayRecord().backBufferWidth = 64;
    displayRecord().backBufferHeight = 48;
    water->onResetDevice();
    ASSERT_NE(water->getSceneTexture(), nullptr);
    EXPECT_EQ(water->getSceneTexture()->getWidth(), 64);
    EXPECT_EQ(water->getSceneTexture()->getHeight(), 48);
}

} // namespace
