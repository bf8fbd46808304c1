#include "data/actor_making.h"

#include "data/geoproxy_degradation.h"

#include "engine/model/model_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_provider_link.h"
#include "script/runtime/actor_loading.h"
#include "script/runtime/runtime_hooks.h"
#include "script/runtime/script_provider.h"

void installActorMaking() {
    static const RuntimeHooks runtime = [] {
        RuntimeHooks hooks;
        hooks.obtainScript = [](const char* name) { return getScript(name); };
        return hooks;
    }();
    installRuntimeHooks(&runtime);
    installCompilerScriptProvider();
    static const ActorLoadingHooks loading = [] {
        ActorLoadingHooks hooks;
        hooks.buildFromModelSet = buildActorFromModelSet;
        return hooks;
    }();
    installActorLoadingHooks(&loading);
    installProxyLoadHooks();
}

void uninstallActorMaking() {
    setProxyLoadLink(nullptr);
    installActorLoadingHooks(nullptr);
    installScriptProvider(nullptr);
    installRuntimeHooks(nullptr);
}
