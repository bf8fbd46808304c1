/*
 * Brings up a small renderer, loads the built test level, runs its preparation steps and draws
 * single frames of it into pictures. A test calls loadLevel, then startLevel, then drawFrom as
 * often as it likes; each stage relies on what the one before set up. The hooks and caches
 * involved are global, so TearDown empties them for the next test.
 */
#include "engine/render/tests/drawn_level_fixture.h"

#include "data/actor_making.h"
#include "data/geoproxy_degradation.h"

#include "engine/app/level_steps.h"
#include "engine/app/render_link.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_classes.h"
#include "engine/model/model_set.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/render_classes.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/proxy.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "script/compiler/compile_driver.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* LEVEL_ARCHIVE = QUILL_BUILT_MEDIA "/levels/draw01/_build/_output.ar";

} // namespace

// All classes are bound before registerAll, and a repeated call returns at once, so every test can
// call this without knowing whether another did.
void registerRenderTestClasses() {
    if (ClassTable::isRegistered())
        return;
    bindSceneArchiveClasses();
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindRenderClasses();
    bindModelClasses();
    ClassTable::registerAll();
}

void DrawnLevelFixture::loadLevel() {
    registerRenderTestClasses();
    startRenderer(160, 120, false);
    installDXRenderer();
    // The program's start-up lighting, under which the level is drawn.
    renderLink().initGLState();
    installArchiveFileAccess();
    // Held in a member because the paths must outlast this call; TearDown ends them.
    media = std::make_unique<ScopedCommonPaths>(QUILL_BUILT_MEDIA, QUILL_BUILT_MEDIA);
    installActorMaking();
    eObject* loaded = loadObjectFromArchive(LEVEL_ARCHIVE, 139, 177);
    // A failed ASSERT leaves only this function. The calling test runs on with an empty scene
    // unless it checks for the failure itself. The type check also has to precede the cast below.
    ASSERT_TRUE(loaded && loaded->isKindOf(&eScene::typeInfo));
    scene = static_cast<eScene*>(loaded);
    runLevelSteps(scene, GEOPROXY_CATEGORY_MASK | (1u << eProxy::OBJECT));
}

void DrawnLevelFixture::startLevel() {
    compileLevelScene(scene);
    // New model instances draw all their meshes from the level's start on.
    scene->restoreInitialState(scene->animation());
}

// Releases the scene first, then the model sets, scripts and actors it was built with. The
// renderer stops last, after the render link to it is gone.
void DrawnLevelFixture::TearDown() {
    scene = nullptr;
    clearModelSets();
    releaseCompiledScripts();
    theFactory.clear();
    uninstallActorMaking();
    media.reset();
    setRenderLink(nullptr);
    stopRenderer();
}

Picture DrawnLevelFixture::drawFrom(const ePoint3& eye, const ePoint3& direction) {
    eRef<eObserver> observer(new eObserver(eString("eye")));
    observer->setFov(60.0f);
    observer->setNearFar(32.0f, 6000.0f);
    observer->setPosition(eye);
    ePoint3 unit = direction;
    // The caller may pass a direction of any length except zero.
    unit.normalize();
    observer->setViewDir(unit);
    setDrawSwitch(DRAW_SWITCH_FOG, false);
    beginFrame(scene->clearColor[0], scene->clearColor[1], scene->clearColor[2]);
    // One frame after another: the model cache poses once per view and frame.
    struct FirstView : eDrawnViewLink {
        int drawnPlayerView() override { return 0; }
    } view;
    // The link points at a local object, so it has to be cleared before this function returns.
    setDrawnViewLink(&view);
    drawSceneView(scene, context, observer);
    setDrawnViewLink(nullptr);
    DXRDR->presentFrame();
    ++context->frameNumber;
    setDrawSwitch(DRAW_SWITCH_FOG, true);
    return readPicture();
}
