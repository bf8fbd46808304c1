// The drawn test level's actor proxy filled the way the program fills it: the proxy names a script
// whose "models" key gives the shared skinned model "swing", and the actor's model cache poses
// the model from its key-frame track. Two frames of the track, each drawn with skinning on the CPU
// and on the card, against reviewed pictures.
#include "data/actor_making.h"

#include "engine/app/level_steps.h"
#include "engine/app/render_link.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_classes.h"
#include "engine/model/model_set.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/render/tests/render_test_support.h"
#include "engine/scene/node_search.h"
#include "engine/scene/observer.h"
#include "engine/scene/phy_tri_mesh.h"
#include "engine/scene/proxy.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_classes.h"
#include "engine/scene/scene_passes.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "script/compiler/compile_driver.h"
#include "script/runtime/actor.h"
#include "script/runtime/runtime_classes.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char* LEVEL_ARCHIVE = QUILL_BUILT_MEDIA "/levels/draw01/_build/_output.ar";
constexpr std::uint32_t OBJECT_CATEGORY_MASK = 1u << eProxy::OBJECT;

class ModelActorPictures : public RenderFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (!ClassTable::isRegistered()) {
            bindSceneArchiveClasses();
            bindScriptRuntimeClasses();
            bindModelClasses();
            ClassTable::registerAll();
        }
        startRenderer(160, 120, false);
        installDXRenderer();
        installArchiveFileAccess();
        media = std::make_unique<ScopedCommonPaths>(QUILL_BUILT_MEDIA, QUILL_BUILT_MEDIA);
        installActorMaking();

        eObject* loaded = loadObjectFromArchive(LEVEL_ARCHIVE, 139, 177);
        ASSERT_TRUE(loaded && loaded->isKindOf(&eScene::typeInfo));
        scene = static_cast<eScene*>(loaded);
        runLevelSteps(scene, GEOPROXY_CATEGORY_MASK | OBJECT_CATEGORY_MASK);
        // The model's buffers follow the skinning switch as the level prepares them.
        setSoftwareSkinning(GetParam());
        compileLevelScene(scene);
        // The level's start: new model instances draw all their meshes from then on.
        scene->restoreInitialState(scene->animation());
    }
    void TearDown() override {
        scene = nullptr;
        clearModelSets();
        releaseCompiledScripts();
        theFactory.clear();
        uninstallActorMaking();
        setSoftwareSkinning(false);
        media.reset();
        setRenderLink(nullptr);
        stopRenderer();
    }

    Picture draw() {
        eRef<eObserver> observer(new eObserver(eString("eye")));
        observer->setFov(60.0f);
        observer->setNearFar(32.0f, 6000.0f);
        observer->setPosition(ePoint3(3000, -3450, 220));
        ePoint3 direction(0, 450, -90);
        direction.normalize();
        observer->setViewDir(direction);
        drawSwitches &= ~DRAW_SWITCH_FOG;
        beginFrame(scene->clearColor[0], scene->clearColor[1], scene->clearColor[2]);
        // Drawn as player view 0, one frame after another: the model cache poses once per view
        // and frame.
        static const int VIEW = 0;
        setDrawnPlayerViewSource(&VIEW);
        drawSceneView(scene, context, observer);
        setDrawnPlayerViewSource(nullptr);
        DXRDR->presentFrame();
        ++context->frameNumber;
        drawSwitches |= DRAW_SWITCH_FOG;
        return readPicture();
    }

    std::unique_ptr<ScopedCommonPaths> media;
    eRef<eScene> scene;
};

TEST_P(ModelActorPictures, TheProxysScriptMakesAModelActorPosedFromItsTrack) {
    eNode* found = findNodeByNameAndType(scene, eString("swinger"), &Actor::typeInfo);
    ASSERT_NE(found, nullptr) << "the actor proxy was replaced by its actor";
    auto* actor = static_cast<Actor*>(found);
    ASSERT_NE(actor->modelCache(), nullptr);
    EXPECT_EQ(actor->getLocalSRP().position, ePoint3(3000, -3000, 0));
    // The level plays the first of the model's two tracks.
    ASSERT_EQ(actor->animation()->trackCount(), 2);
    EXPECT_EQ(actor->animation()->track(0)->name(), "swing");
    EXPECT_EQ(actor->animation()->head().trackIndex, 0);

    Picture pictures[2];
    const float frames[2] = {15.0f, 45.0f};
    for (int i = 0; i < 2; ++i) {
        actor->animation()->setFrame(frames[i]);
        pictures[i] = draw();
        EXPECT_TRUE(matchesReference("swing_actor_frame" + std::to_string(int(frames[i])), pictures[i]));
    }
    EXPECT_TRUE(pictures[0].rgba != pictures[1].rgba) << "the ribbon moved between the frames";
}

// The same pictures whether the CPU or the card blends the skin.
INSTANTIATE_TEST_SUITE_P(Skinning, ModelActorPictures, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OnTheCpu" : "OnTheCard");
                         });

} // namespace
