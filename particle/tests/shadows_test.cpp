// The shadow pass on the headless renderer: a volume between the viewer and a white wall darkens
// the wall only inside its shadow, a pass without volumes darkens nothing, and markers out of order
// are fatal.
#include "engine/app/render_link.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/shadow_volume.h"
#include "particle/shadows.h"
#include "particle/tests/particle_test_classes.h"
#include "testing/fatal_capture.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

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

TEST_F(ShadowPass, MarkersOutOfOrderAreFatal) {
    EXPECT_EQ(fatalMessage([&] { end->draw(*context); }), "no beginShadowPass.");
    shadowBuffer().shadowPassOpen = true;
    EXPECT_EQ(fatalMessage([&] { begin->draw(*context); }), "no endShadowPass.");
    EXPECT_EQ(begin->getName(), "bgnShadowPass");
    EXPECT_EQ(end->getName(), "endShadowPass");
}

} // namespace
