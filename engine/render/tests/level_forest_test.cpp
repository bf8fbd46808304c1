// The drawn test level's own forest, started as the program and the viewer start the level: the
// actor "grove" runs a script whose wind gadget plants the pony model around the actor, under the
// level's "global_env".
#include "data/actor_making.h"
#include "data/geoproxy_degradation.h"

#include "engine/app/level_steps.h"
#include "engine/app/render_link.h"
#include "engine/model/forest_helper.h"
#include "engine/model/model_classes.h"
#include "engine/model/model_set.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/scene_view_draw.h"
#include "engine/render/tests/render_test_support.h"
#include "engine/scene/forest.h"
#include "engine/scene/node_search.h"
#include "engine/scene/observer.h"
#include "engine/scene/proxy.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_classes.h"
#include "engine/scene/scene_passes.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/compiler/compile_driver.h"
#include "script/runtime/actor.h"
#include "script/runtime/runtime_classes.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char* LEVEL_ARCHIVE = QUILL_BUILT_MEDIA "/levels/draw01/_build/_output.ar";

class LevelForest : public RenderFixture {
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
        // The trees follow the shared sequence: the same start gives the same forest.
        randomSeed = 18;
        eObject* loaded = loadObjectFromArchive(LEVEL_ARCHIVE, 139, 177);
        ASSERT_TRUE(loaded && loaded->isKindOf(&eScene::typeInfo));
        scene = static_cast<eScene*>(loaded);
        runLevelSteps(scene, GEOPROXY_CATEGORY_MASK | (1u << eProxy::OBJECT));
        compileLevelScene(scene);
        scene->restoreInitialState(scene->animation());
    }
    void TearDown() override {
        scene = nullptr;
        clearModelSets();
        releaseCompiledScripts();
        theFactory.clear();
        uninstallActorMaking();
        media.reset();
        setRenderLink(nullptr);
        stopRenderer();
    }

    std::unique_ptr<ScopedCommonPaths> media;
    eRef<eScene> scene;
};

TEST_F(LevelForest, TheGroveActorsWindPlantsItsTreesWhenTheLevelStarts) {
    auto* grove = static_cast<Actor*>(findNodeByNameAndType(scene, eString("grove"), &Actor::typeInfo));
    ASSERT_NE(grove, nullptr) << "the actor proxy was replaced by its actor";
    auto* wind = static_cast<eForestHelper*>(grove->findGadget(&eForestHelper::typeInfo));
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->name(), "wind");
    EXPECT_EQ(wind->mesh, "pony");
    ASSERT_NE(wind->forest, nullptr);
    eForest* forest = wind->forest.get();
    EXPECT_EQ(forest->getParent(), scene->findChild(eString("global_env")));
    EXPECT_EQ(static_cast<eForest*>(scene->findNodeOfType(&eForest::typeInfo)), forest)
        << "the level's one forest";

    // As many trees as the script asks for, each 100 east of the actor give or take 900, and within
    // 1000 north or south, standing on the ground at half to full size.
    ASSERT_EQ(forest->getTreeCount(), wind->n);
    EXPECT_EQ(wind->n, 24);
    const ePoint3 at = grove->getWorldSRP().position;
    EXPECT_EQ(at, ePoint3(-3100, -3000, 0));
    for (int i = 0; i < forest->getTreeCount(); ++i) {
        const eSRP& srp = forest->tree(i).srp;
        EXPECT_LE(std::abs(srp.position.x - (at.x + 100.0f)), 900.0f) << "tree " << i;
        EXPECT_LE(std::abs(srp.position.y - at.y), 1000.0f) << "tree " << i;
        EXPECT_EQ(srp.position.z, 0.0f) << "tree " << i;
        EXPECT_GE(srp.scale, 0.5f) << "tree " << i;
        EXPECT_LE(srp.scale, 1.0f) << "tree " << i;
    }

    eRef<eObserver> observer(new eObserver(eString("eye")));
    observer->setFov(60.0f);
    observer->setNearFar(32.0f, 6000.0f);
    observer->setPosition(ePoint3(-3000, -4300, 300));
    ePoint3 direction(0, 1000, -250);
    direction.normalize();
    observer->setViewDir(direction);
    drawSwitches &= ~DRAW_SWITCH_FOG;
    beginFrame(scene->clearColor[0], scene->clearColor[1], scene->clearColor[2]);
    drawSceneView(scene, context, observer);
    DXRDR->presentFrame();
    drawSwitches |= DRAW_SWITCH_FOG;
    EXPECT_TRUE(matchesReference("level_forest", readPicture()));
}

} // namespace
