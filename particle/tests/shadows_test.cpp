// The shadow pass on the headless renderer: a volume between the viewer and a white wall darkens
// the wall only inside its shadow, a pass without volumes darkens nothing, and markers out of order
// are fatal; through the two-pass view draw, a caster's shadow darkens the ground under it.
#include "engine/app/render_link.h"
#include "engine/material/material.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/shadow_caster.h"
#include "particle/shadow_volume.h"
#include "particle/shadows.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

class ShadowPass : public RenderFixture, private QuietFatalReports {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        installDXRenderer();
        startRenderer(WIDTH, HEIGHT, false);
        shadowBuffer().shadowPassOpen = false;
        shadowBuffer().volumeDrawn = false;
    }
    void TearDown() override {
        shadowBuffer().shadowPassOpen = false;
        RenderFixture::TearDown();
        setRenderLink(nullptr);
        setMeshDrawLink(nullptr);
    }

    // A white wall 500 ahead, then the pass with the volumes; the light a little behind the viewer.
    Picture drawPass(const std::vector<eSimpleShadow*>& volumes) {
        eRef<eObserver> observer(new eObserver());
        beginFrame(0.0f, 0.0f, 0.0f);
        context->begin(observer);
        context->loadWorldMatrix();
        drawFacingSquare(400.0f, 500.0f);
        shadowBuffer().light = context->getViewMatrix().transformPoint(ePoint3(0.0f, -50.0f, 0.0f));
        begin->draw(*context);
        for (eSimpleShadow* volume : volumes)
            volume->draw(*context);
        end->draw(*context);
        context->end();
        return readPicture();
    }

    // A two-sided triangle 300 ahead, so that one side faces the light whatever the view's handedness.
    static eRef<eTriMesh> makeBlocker() {
        eRef<eTriMesh> mesh(new eTriMesh());
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = 3;
        set->points[0] = pointArray({{-30, 300, -30}, {30, 300, -30}, {0, 300, 30}});
        set->indices = ushortArray({0, 1, 2, 0, 2, 1});
        mesh->setGeoSet(set.get());
        return mesh;
    }

    eRef<eShadowCtrl> begin{new eShadowCtrl(true)};
    eRef<eShadowCtrl> end{new eShadowCtrl(false)};
};

TEST_F(ShadowPass, OnlyTheShadowIsDarkened) {
    eRef<eTriMesh> blocker = makeBlocker();
    eRef<eShadowVolume> volume(new eShadowVolume(blocker.get()));
    EXPECT_FALSE(blocker->isVisible()) << "the mesh only feeds the volume";
    ASSERT_EQ(volume->volumeData.size(), 2u);

    const Picture shadowed = drawPass({volume.get()});
    const std::uint8_t* centre = shadowed.at(WIDTH / 2, HEIGHT / 2);
    // White under (0, 0, 0.1) at 0.2.
    EXPECT_NEAR(centre[0], 204, 2);
    EXPECT_NEAR(centre[2], 209, 2);
    // The shadow is about 9 pixels wide, the wall about 75.
    const std::uint8_t* lit = shadowed.at(WIDTH / 2 - 20, HEIGHT / 2);
    EXPECT_EQ(lit[0], 255) << "the wall beside the shadow";
    EXPECT_FALSE(shadowBuffer().volumeDrawn) << "the end marker took the mark";

    const Picture plain = drawPass({});
    EXPECT_EQ(plain.at(WIDTH / 2, HEIGHT / 2)[0], 255) << "no volume, no darkening";
}

TEST_F(ShadowPass, AMeshOverTheVertexLimitIsFatalBeforeItsVolumeIsBuilt) {
    // A strip over 251 points, all used and apart so that the weld keeps them: the corners are taken
    // into fixed room for 250, so the limit must stop the build before any point is read.
    constexpr int POINTS = 251;
    eRef<eTriMesh> mesh(new eTriMesh());
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = POINTS;
    set->points[0] = new e3fXArray(POINTS);
    for (int i = 0; i < POINTS; ++i)
        (*set->points[0])[i] = ePoint4(float(i % 2) * 30.0f, 300.0f, float(i) * 5.0f, 1.0f);
    set->indices = new eGeoArray<ushort>(3 * (POINTS - 2));
    for (int i = 0; i < POINTS - 2; ++i)
        for (int k = 0; k < 3; ++k)
            (*set->indices)[3 * i + k] = ushort(i + k);
    mesh->setGeoSet(set.get());
    eRef<eShadowVolume> volume(new eShadowVolume(mesh.get()));
    ASSERT_EQ(volume->shadowMesh->numVertices, POINTS);
    EXPECT_EQ(fatalMessage([&] { drawPass({volume.get()}); }),
              "Too many verts in shadow volume (got 251, max 250).");
}

TEST_F(ShadowPass, MarkersOutOfOrderAreFatal) {
    EXPECT_EQ(fatalMessage([&] { end->draw(*context); }), "no beginShadowPass.");
    shadowBuffer().shadowPassOpen = true;
    EXPECT_EQ(fatalMessage([&] { begin->draw(*context); }), "no endShadowPass.");
    EXPECT_EQ(begin->getName(), "bgnShadowPass");
    EXPECT_EQ(end->getName(), "endShadowPass");
}

// A prism of square cells standing in camera space (the eye looking down -z) between depths 256
// and 512, from a map of rows ('#' a cell), its faces wound outwards.
struct CellPrism {
    std::vector<ePoint3> positions;
    std::vector<eVolumeTri> tris;
};

CellPrism cellPrism(const std::vector<std::string>& rows) {
    constexpr float CELL = 32.0f;
    std::vector<ePoint3> positions;
    std::vector<std::uint16_t> indices;
    auto filled = [&](int x, int y) {
        return y >= 0 && y < int(rows.size()) && x >= 0 && x < int(rows[std::size_t(y)].size()) &&
               rows[std::size_t(y)][std::size_t(x)] == '#';
    };
    // A quad with its outward normal; the corners are put in the order that faces it.
    auto quad = [&](ePoint3 a, ePoint3 b, ePoint3 c, ePoint3 d, ePoint3 outward) {
        if ((b - a).cross(c - a).dot(outward) < 0.0f)
            std::swap(b, d);
        const std::uint16_t first = std::uint16_t(positions.size());
        for (const ePoint3& p : {a, b, c, d})
            positions.push_back(p);
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(std::uint16_t(first + k));
    };
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[std::size_t(y)].size()); ++x) {
            if (!filled(x, y))
                continue;
            const float x0 = CELL * float(x) - 80.0f, x1 = x0 + CELL;
            const float y0 = 64.0f - CELL * float(y), y1 = y0 - CELL;
            for (const float z : {-256.0f, -512.0f})
                quad(ePoint3(x0, y0, z), ePoint3(x1, y0, z), ePoint3(x1, y1, z), ePoint3(x0, y1, z),
                     ePoint3(0, 0, z > -300.0f ? 1.0f : -1.0f));
            const struct {
                int dx, dy;
                ePoint3 a, b;
            } sides[] = {{-1, 0, ePoint3(x0, y0, 0), ePoint3(x0, y1, 0)},
                         {1, 0, ePoint3(x1, y0, 0), ePoint3(x1, y1, 0)},
                         {0, -1, ePoint3(x0, y0, 0), ePoint3(x1, y0, 0)},
                         {0, 1, ePoint3(x0, y1, 0), ePoint3(x1, y1, 0)}};
            for (const auto& side : sides)
                if (!filled(x + side.dx, y + side.dy))
                    quad(side.a + ePoint3(0, 0, -256), side.b + ePoint3(0, 0, -256),
                         side.b + ePoint3(0, 0, -512), side.a + ePoint3(0, 0, -512),
                         ePoint3(float(side.dx), float(-side.dy), 0));
        }
    CellPrism prism;
    prism.tris = buildVolumeData(positions, indices, "cells");
    prism.positions = positions;
    return prism;
}

// A volume ended on a plane draws its far cap as fans over the cap's outline. Counted into the
// stencil with no depth test, the fans leave in every pixel the count the lit triangles' far ends
// leave: over a concave outline, a hole's and a second piece's outlines, lit from the front and from
// aside.
TEST_F(ShadowPass, TheFarCapsFansCountWhatTheLitTrianglesFarEndsCount) {
    // The plane z = -1024 behind the prisms; with the light in the eye's plane every ray crosses it
    // at a whole number.
    const ePlane wall(ePoint3(0, 0, 1), 1024);
    const ePlane frustum[6] = {
        ePlane(ePoint3(1, 0, 0), 5000),  ePlane(ePoint3(-1, 0, 0), 5000), ePlane(ePoint3(0, 1, 0), 5000),
        ePlane(ePoint3(0, -1, 0), 5000), ePlane(ePoint3(0, 0, -1), -1),   ePlane(ePoint3(0, 0, 1), 10000),
    };
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        ePoint3 light;
    };
    const Case cases[] = {
        {"a C", {"#####", "#....", "#....", "#####"}, ePoint3(0, 0, 0)},
        {"a frame round a hole", {"#####", "#...#", "#...#", "#####"}, ePoint3(0, 0, 0)},
        {"a frame lit from aside", {"#####", "#...#", "#...#", "#####"}, ePoint3(64, -32, 0)},
        {"a C and an island", {"#####", "#....", "#..##", "#....", "#####"}, ePoint3(-32, 16, 0)},
    };
    using namespace gfx;
    eRef<eObserver> observer(new eObserver());
    for (const Case& c : cases) {
        CellPrism prism = cellPrism(c.rows);
        eShadowBuffer& buffer = shadowBuffer();
        extrudeShadowVolume(buffer, prism.positions.data(), int(prism.positions.size()), prism.tris.data(),
                            int(prism.tris.size()), c.light, frustum, &wall, 1);
        std::vector<float> fanPoints(buffer.rayEnds, buffer.rayEnds + 3 * buffer.numRayEnds);
        std::vector<std::uint16_t> fans;
        for (int t = 0; t < buffer.numTriangles; ++t) {
            bool onTheWall = true;
            for (int k = 0; k < 3; ++k)
                onTheWall = onTheWall && fanPoints[3 * buffer.corners[3 * t + k] + 2] == -1024.0f;
            for (int k = 0; onTheWall && k < 3; ++k)
                fans.push_back(buffer.corners[3 * t + k]);
        }
        // The far end of every lit triangle's corners, as the cut puts them.
        std::vector<float> capPoints;
        std::vector<std::uint16_t> cap;
        for (const eVolumeTri& tri : prism.tris) {
            if (tri.facing != 0)
                continue;
            for (int k = 0; k < 3; ++k) {
                const ePoint3& v = prism.positions[std::size_t(tri.vertex[k])];
                const ePoint3 far = v + (v - c.light) * ((v.z + 1024.0f) / -(v.z - c.light.z));
                cap.push_back(std::uint16_t(capPoints.size() / 3));
                capPoints.insert(capPoints.end(), {far.x, far.y, far.z});
            }
        }
        ASSERT_FALSE(fans.empty()) << c.what;
        EXPECT_LT(fans.size(), cap.size()) << c.what << ": fewer triangles";

        auto counts = [&](const std::vector<float>& points, const std::vector<std::uint16_t>& corners) {
            beginFrame(0.0f, 0.0f, 0.0f);
            context->begin(observer);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glEnable(GL_DEPTH_TEST);
            glDepthMask(false);
            glDepthFunc(CMP_ALWAYS);
            glColorMask(false, false, false, false);
            glEnable(RS_STENCILENABLE);
            glStencilFunc(CMP_ALWAYS, 0, 0xFFFFFFFF);
            glCullFace(CULL_CW);
            glDisable(GL_CULL_FACE);
            glEnable(RS_TWOSIDEDSTENCILMODE);
            glStencilOpCounterClockwise(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_INCR);
            glStencilOp(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_DECR);
            drawStencilTriangles(points.data(), int(points.size() / 3), corners.data(), int(corners.size()));
            glDisable(RS_TWOSIDEDSTENCILMODE);
            glStencilOpCounterClockwise(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP);
            glStencilOp(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP);
            glColorMask(true, true, true, true);
            // Each count paints its own value in red where the stencil holds it.
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            for (int count = 1; count < 256; ++count) {
                glStencilFunc(CMP_EQUAL, count, 0xFF);
                glColor4ub(std::uint8_t(count), 0, 0, 255);
                glBegin(GL_QUADS_CODE);
                glVertex3f(0.0f, 0.0f, 0.5f);
                glVertex3f(1.0f, 0.0f, 0.5f);
                glVertex3f(1.0f, 1.0f, 0.5f);
                glVertex3f(0.0f, 1.0f, 0.5f);
                glEnd();
            }
            glStencilFunc(CMP_ALWAYS, 0, 0xFFFFFFFF);
            glDisable(RS_STENCILENABLE);
            glDepthFunc(CMP_LESSEQUAL);
            glDepthMask(true);
            glEnable(GL_CULL_FACE);
            context->end();
            const Picture picture = readPicture();
            // The next clear starts a new frame.
            DXRDR->presentFrame(false);
            std::vector<int> red;
            for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
                red.push_back(picture.rgba[i]);
            return red;
        };
        const std::vector<int> byFans = counts(fanPoints, fans);
        const std::vector<int> byCap = counts(capPoints, cap);
        EXPECT_EQ(byFans, byCap) << c.what;
        EXPECT_GT(std::count_if(byCap.begin(), byCap.end(), [](int n) { return n != 0; }), 200)
            << c.what << ": the cap covers part of the picture";
    }
}

// A yard seen from above its near edge: a ground, and an actor whose hidden box casts from the
// default light, far ahead and high up, so that the shadow falls towards the viewer.
class ShadowFrame : public RenderFixture, private QuietFatalReports {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        installDXRenderer();
        startRenderer(WIDTH, HEIGHT, false);
        shadowBuffer().shadowPassOpen = false;
        shadowBuffer().volumeDrawn = false;
        observer = new eObserver(eString("eye"));
        observer->setFov(60.0f);
        observer->setNearFar(10.0f, 20000.0f);
        observer->setPosition(ePoint3(0.0f, -600.0f, 300.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
        scene = new eScene();
        scene->ambientColor = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
        eScene::setCurrent(scene.get());
        auto* globalEnv = new eGroup(eString("global_env"), scene.get());
        addMesh(globalEnv, "ground", {{-3000, -1000, 0}, {3000, -1000, 0}, {3000, 5000, 0}, {-3000, 5000, 0}},
                {0, 1, 2, 0, 2, 3});
        actor = new Actor;
        actor->setName("caster");
        // Away from the origin, so that the box's place in the world goes through its actor.
        eSRP placed = eSRP::identity();
        placed.position = ePoint3(0.0f, 600.0f, 0.0f);
        actor->setSRP(placed);
        globalEnv->attachChild(actor.get());
        // A closed box 300 wide, 200 deep, from 20 to 120 above the ground, at y 500..700.
        addMesh(actor.get(), "shadow",
                {{-150, -100, 20},
                 {150, -100, 20},
                 {150, 100, 20},
                 {-150, 100, 20},
                 {-150, -100, 120},
                 {150, -100, 120},
                 {150, 100, 120},
                 {-150, 100, 120}},
                {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7});
        caster = new eShadowCaster;
        caster->mesh = "shadow";
        caster->begin(actor.get(), nullptr);
        caster->restart();
        scene->updateFrame(nullptr, 0.0f, 0.0f, nullptr, false);
        eShadowManager::prepareScene(scene.get());
    }
    void TearDown() override {
        caster->end(actor.get(), nullptr);
        noShadowVolumes = false;
        shadowBuffer().shadowPassOpen = false;
        eScene::setCurrent(nullptr);
        scene = nullptr;
        RenderFixture::TearDown();
        setRenderLink(nullptr);
        setMeshDrawLink(nullptr);
    }

    eTriMesh* addMesh(eGroup* parent, const char* name, std::initializer_list<ePoint3> points,
                      std::initializer_list<int> indices) {
        auto* mesh = new eTriMesh(eString(name), parent, material.get(), -3000, -3000, -10, 3000, 5000, 200);
        eRef<eGeoSet> set(new eGeoSet());
        set->flags = eGeoSet::POSITIONS;
        set->numVertices = int(points.size());
        set->points[0] = pointArray(points);
        set->indices = ushortArray(indices);
        mesh->setGeoSet(set.get());
        mesh->setFlags(eNode::DRAW_PASS_1, true);
        mesh->prepareForDrawing();
        return mesh;
    }

    Picture drawFrame(bool shadows) {
        noShadowVolumes = !shadows;
        beginFrame(0.0f, 0.0f, 0.0f);
        drawSceneView(scene.get(), context.get(), observer.get());
        return readPicture();
    }

    eRef<eMaterial> material{new eMaterial()};
    eRef<eObserver> observer;
    eRef<eScene> scene;
    eRef<Actor> actor;
    eRef<eShadowCaster> caster;
};

TEST_F(ShadowFrame, TheCastersShadowDarkensTheGroundByThePassFactor) {
    const Picture plain = drawFrame(false);
    const Picture shadowed = drawFrame(true);
    int darkened = 0;
    int otherwise = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const std::uint8_t* before = plain.at(x, y);
            const std::uint8_t* after = shadowed.at(x, y);
            if (std::equal(before, before + 3, after))
                continue;
            // The colour under (0, 0, 0.1) at 0.2: four fifths of it, blue a little more.
            const bool byTheFactor = std::abs(after[0] - before[0] * 4 / 5) <= 2 &&
                                     std::abs(after[1] - before[1] * 4 / 5) <= 2 &&
                                     std::abs(after[2] - (before[2] * 4 / 5 + 5)) <= 2;
            ++(byTheFactor ? darkened : otherwise);
        }
    EXPECT_GT(darkened, 20) << "the shadow of a box 300 wide covers part of the ground";
    EXPECT_EQ(otherwise, 0) << "pixels changed otherwise than by the darkening";
    // Straight down the middle: the ground under the box is shadowed, the near ground is not.
    const std::uint8_t* near = shadowed.at(WIDTH / 2, HEIGHT - 1);
    EXPECT_TRUE(std::equal(near, near + 3, plain.at(WIDTH / 2, HEIGHT - 1))) << "the near ground";
    EXPECT_FALSE(shadowBuffer().shadowPassOpen);
}

// Writes depth with no box, as a draw path that cannot say where its vertices lie: afterwards the
// depth buffer's content has no known place.
class UnboxedDepthWrite : public eNode {
public:
    UnboxedDepthWrite() { setFlags(DRAW_PASS_1 | NO_VFC, true); }
    void drawNode(eSceneDraw& context) override {
        ++draws;
        context.setMaterial(nullptr, 0);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(true);
        // Far off to the side: no pixel of the picture.
        glBegin(GL_TRIANGLES_CODE);
        glVertex3f(90000.0f, 0.0f, 0.0f);
        glVertex3f(90010.0f, 0.0f, 0.0f);
        glVertex3f(90000.0f, 0.0f, 10.0f);
        glEnd();
    }
    int draws = 0;
};

// The ground's box is known, so the volume ends just past it; with a draw of unknown place before
// the pass it runs to the frustum as specified. The same pixels are darkened either way.
TEST_F(ShadowFrame, AVolumeEndedAtTheDepthContentsBoxDarkensWhatTheWholeVolumeDoes) {
    // The world height of the last volume's lowest corner.
    auto lowest = [&] {
        eMatrix4 toWorld;
        context->getViewMatrix().inverse(toWorld);
        const eShadowBuffer& buffer = shadowBuffer();
        float low = 3.4e38f;
        for (int i = 0; i < buffer.numRayEnds; ++i) {
            const float* p = buffer.rayEnds + 3 * i;
            low = std::min(low, toWorld.transformPoint(ePoint3(p[0], p[1], p[2])).z);
        }
        return low;
    };
    const Picture cut = drawFrame(true);
    const float cutLowest = lowest();
    eRef<UnboxedDepthWrite> unboxed(new UnboxedDepthWrite);
    static_cast<eGroup*>(scene->findChild(eString("global_env")))->attachChild(unboxed.get(), 0);
    const Picture whole = drawFrame(true);
    const float wholeLowest = lowest();
    EXPECT_EQ(unboxed->draws, 1);
    // The ground's box is flat at height 0; the volume ends a small margin under it.
    EXPECT_GT(cutLowest, -15.0f) << "the ground's box ends the volume";
    EXPECT_LT(cutLowest, -1.0f) << "the volume ends clear of the ground";
    EXPECT_LT(wholeLowest, -200.0f) << "the frustum ends the volume";
    EXPECT_EQ(cut.rgba, whole.rgba);
}

} // namespace
