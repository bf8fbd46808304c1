// A developer test scene as the renderer draws it: the checkerboard ground of "-plane" on the grey
// background of "-bgg", lit by the eye-space light of "-esl" over the grey ambient of "-ga1".
#include "engine/render/geo_set_pass.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/environment.h"
#include "engine/scene/mesh_draw_link.h"
#include "engine/scene/observer.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_preparation.h"
#include "game/framework/dev/dev_scene_options.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

namespace {

class DevScenePicture : public RenderFixture {
protected:
    static constexpr int W = 128;
    static constexpr int H = 96;

    void SetUp() override {
        startRenderer(W, H, false);
        installMeshDrawLink();
    }
    void TearDown() override {
        setMeshDrawLink(nullptr);
        stopRenderer();
    }
};

TEST_F(DevScenePicture, TheLitCheckerboardGroundAsReviewed) {
    eRef<eScene> scene(new eScene());
    eRef<eEnvironment> environment(new eEnvironment(eString("global_env"), scene.get()));
    eRef<eObserver> observer(new eObserver(eString("eye")));
    observer->setFov(60.0f);
    observer->setNearFar(10.0f, 5000.0f);
    observer->setPosition(ePoint3(0.0f, -900.0f, 450.0f));
    observer->setViewDir(ePoint3(0.0f, 900.0f, -450.0f));
    scene->attachChild(observer.get(), -1);

    DevSceneOptions options;
    for (const char* argument : {"-plane", "-bgg", "-ga1", "-esl"})
        ASSERT_TRUE(options.parseDevSceneOption(eString(argument)));
    options.applyDevSceneOptions(scene.get());
    options.applyLighting(scene.get(), observer.get(), false);
    prepareSceneForDrawing(scene.get());
    scene->update(0.0f, 0.0f);

    beginFrame(scene->clearColor[0], scene->clearColor[1], scene->clearColor[2]);
    drawSceneView(scene.get(), context.get(), observer.get());
    Picture picture = readPicture();

    // Background grey at the top, the board below it.
    const std::uint8_t* sky = picture.at(W / 2, 2);
    EXPECT_NEAR(sky[0], 128, 2);
    EXPECT_NEAR(sky[2], 128, 2);
    EXPECT_TRUE(matchesReference("dev_scene_plane", picture));
    scene->clear();
}

} // namespace
