/*
 * Runs the steps that make a loaded level ready: proxy objects, textures, mesh fix-ups, then the
 * begin passes over the scene. runLevelSteps fixes that order and keeps the degradation list
 * loaded for its whole length. Compiling for drawing is a separate call that it does not make.
 * Several steps run under a memory-tracker tag that ends with their block.
 */
#include "engine/app/level_steps.h"

#include "data/geoproxy_degradation.h"

#include "engine/model/mesh_instance_mgr.h"
#include "engine/model/model_set.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/level_mesh_fixups.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/loading/ws_group_build.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/anim_billboard.h"
#include "engine/scene/nodes/proxy.h"
#include "platform/memory_tracker.h"

namespace {

// Ties pop to the end of the block, so pushes and pops stay paired even when a step throws.
// Copying is forbidden because a copy would pop a second time.
class StepScope {
public:
    StepScope(const char* name, MemoryTrackerTag** cache) { eMemoryTracker::push(name, cache); }
    ~StepScope() { eMemoryTracker::pop(); }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;
};

// One slot per step name, kept between calls and handed to push by address.
MemoryTrackerTag* waterTag = nullptr;
MemoryTrackerTag* noCollisionTag = nullptr;
MemoryTrackerTag* beginTag = nullptr;
MemoryTrackerTag* menuTag = nullptr;
MemoryTrackerTag* compileTag = nullptr;
MemoryTrackerTag* proxyGeometryTag = nullptr;
MemoryTrackerTag* proxyTexturesTag = nullptr;

} // namespace

void fixUpLevelMeshes(eScene* scene) {
    StepScope scope("attachWaterModifiers", &waterTag);
    attachWaterModifiers(scene);
}

void beginLevelScene(eScene* scene, eNode* popupRoot, eNode* menuRoot) {
    {
        // The inner block ends this tag before the next one is pushed, so the steps' tags follow
        // each other instead of nesting.
        StepScope scope("setupNoCollisionFlags", &noCollisionTag);
        setupNoCollisionFlags(scene);
    }
    {
        StepScope scope("beginScene", &beginTag);
        beginScene(scene);
    }
    insertWSGroupCtrls();
    ensureXRefManagerForBillboards();
    prepareAnimBillboardTargets();
    {
        StepScope scope("menu", &menuTag);
        // Either root may be null and is then skipped.
        if (popupRoot)
            beginScene(popupRoot);
        if (menuRoot)
            beginScene(menuRoot);
    }
    applyGrayMaterialToCollisionOnlyMeshes(scene);
}

void compileLevelScene(eScene* scene) {
    prepareXRefs();
    // Lasts to the end of the function; prepareXRefs has already run outside the tag.
    StepScope scope("compileScene", &compileTag);
    prepareSceneForDrawing(scene);
    prepareModelSets();
    theMeshInstanceMgr.beginScenes();
}

void runLevelSteps(eScene* scene, std::uint32_t proxyCategories) {
    loadGeoproxyDegradationList();
    {
        StepScope scope("proxies: geometry", &proxyGeometryTag);
        loadProxyObjects(scene, proxyCategories, 1);
    }
    {
        StepScope scope("proxies: textures", &proxyTexturesTag);
        reloadTextures(scene);
    }
    fixUpLevelMeshes(scene);
    beginLevelScene(scene, nullptr, nullptr);
    // Cleared last, after the proxy loading and the scene steps have run with the list in place.
    clearGeoproxyDegradationList();
}
