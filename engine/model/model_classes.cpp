#include "engine/model/model_classes.h"

#include "engine/model/forest_helper.h"
#include "engine/model/mesh_instance_mgr.h"
#include "engine/model/model.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_proxy.h"
#include "engine/model/model_set.h"
#include "engine/model/shader_adapter.h"
#include "lang/registration.h"
#include "script/runtime/actor_model_link.h"
#include "script/runtime/runtime_classes.h"
#include "sound/sound_classes.h"

namespace {

void updateCacheSoundEmitter(eModelCache* cache, float step) {
    cache->updateSoundEmitter(step);
}

constexpr eClassRegistration MODEL_CLASSES[] = {
    eRegistrationOf<eXformMsg>(),        eRegistrationOf<eModelLink>(),    eRegistrationOf<eModel>(),
    eRegistrationOf<eModelSet>(),        eRegistrationOf<eModelCache>(),   eRegistrationOf<eModelProxy>(),
    eRegistrationOf<eModelLinkCtor>(),   eRegistrationOf<eForestHelper>(), eRegistrationOf<eShaderAdapter>(),
    eRegistrationOf<eMeshInstanceMgr>(),
};

} // namespace

std::span<const eClassRegistration> modelClassRegistrations() {
    return MODEL_CLASSES;
}

void bindModelClasses() {
    ClassTable::bind(modelClassRegistrations());
    // Models take or make sound emitters.
    bindSoundClasses();
    linkModelSetMaterials();
    actorModelCacheFrame = updateCacheSoundEmitter;
}

void registerModelClasses() {
    registerScriptRuntimeClasses();
    linkModelSetMaterials();
    actorModelCacheFrame = updateCacheSoundEmitter;
    for (const eClassRegistration& registration : MODEL_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
