/*
 * Connects the script runtime and the actor loader to the script compiler and the model layer, and
 * takes those connections down again.
 */
#include "engine/render/tests/level_actor_hooks.h"

#include "data/geoproxy_degradation.h"

#include "engine/model/model_cache.h"
#include "engine/model/model_set.h"
#include "engine/scene/proxy.h"
#include "engine/scene/scene_passes.h"
#include "io/resource_cache.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_provider_link.h"
#include "script/runtime/actor_loading.h"
#include "script/runtime/runtime_hooks.h"

void installLevelActorHooks() {
    // Static because its address is handed over: the table must outlive this call, and a repeated
    // install passes the same one.
    static RuntimeHooks runtime = [] {
        RuntimeHooks hooks;
        hooks.obtainScript = [](const char* name) { return getScript(name); };
        return hooks;
    }();
    installRuntimeHooks(&runtime);
    installCompilerScriptProvider();
    static ActorLoadingHooks loading = [] {
        ActorLoadingHooks hooks;
        hooks.buildFromModelSet = buildActorFromModelSet;
        return hooks;
    }();
    installActorLoadingHooks(&loading);
    installProxyLoadHooks();
}

// Scripts, models and objects are released while the hooks are still in place.
void removeLevelActorHooks() {
    clearModelSets();
    releaseCompiledScripts();
    theFactory.clear();
    proxyLoadHooks = eProxyLoadHooks();
    installActorLoadingHooks(nullptr);
    installRuntimeHooks(nullptr);
}
