/*
 * Joins the actor runtime to the script compiler and the model-set builder through two small
 * adapter objects. Once installed, script lookups go to getScript and model-set requests to
 * buildActorFromModelSet, while the proxy pass gets its own hooks.
 */
#include "data/actor_making.h"

#include "data/geoproxy_degradation.h"

#include "engine/model/model_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_provider_link.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script_provider_link.h"

namespace {

// Actors built from data ask the compiler's cache for their scripts.
class ScriptCache final : public eRuntimeLink {
public:
    Script* obtainScript(const char* name) override { return getScript(name); }
};

// Model sets build actors.
class ModelSets final : public eActorLoadingLink {
public:
    eRef<eNode> buildFromModelSet(const char* setName, Script* script) override {
        return buildActorFromModelSet(setName, script);
    }
};

// Static storage, because the setters take these addresses and may use them until the uninstall.
ScriptCache theScriptCache;
ModelSets theModelSetBuilder;

} // namespace

void installActorMaking() {
    setRuntimeLink(&theScriptCache);
    installCompilerScriptProvider();
    setActorLoadingLink(&theModelSetBuilder);
    installProxyLoadHooks();
}

void uninstallActorMaking() {
    // The links are cleared in the reverse order of installation.
    setProxyLoadLink(nullptr);
    setActorLoadingLink(nullptr);
    setScriptProviderLink(nullptr);
    setRuntimeLink(nullptr);
}
