#include "engine/model/model_classes.h"

#include "engine/model/anim_clip.h"
#include "engine/model/base_and_clips.h"
#include "engine/model/forest_helper.h"
#include "engine/model/mesh_instance_mgr.h"
#include "engine/model/model.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_proxy.h"
#include "engine/model/model_set.h"
#include "engine/model/shader_adapter.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor_model_link.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "sound/sound_classes.h"

namespace {

// An actor's frame moves the sound emitter of its model cache.
class ModelCacheFrame final : public eActorModelLink {
public:
    void frame(eModelCache* cache, float step) override { cache->updateSoundEmitter(step); }
};

ModelCacheFrame theModelCacheFrame;

constexpr eClassRegistration MODEL_CLASSES[] = {
    eRegistrationOf<eXformMsg>(),        eRegistrationOf<eModelLink>(),    eRegistrationOf<eModel>(),
    eRegistrationOf<eModelSet>(),        eRegistrationOf<eModelCache>(),   eRegistrationOf<eModelProxy>(),
    eRegistrationOf<eModelLinkCtor>(),   eRegistrationOf<eForestHelper>(), eRegistrationOf<eShaderAdapter>(),
    eRegistrationOf<eMeshInstanceMgr>(), eRegistrationOf<eAnimClip>(),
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
    setActorModelLink(&theModelCacheFrame);
    installBaseAndClipsLoader();
}

void registerModelClasses() {
    registerScriptRuntimeClasses();
    linkModelSetMaterials();
    setActorModelLink(&theModelCacheFrame);
    installBaseAndClipsLoader();
    for (const eClassRegistration& registration : MODEL_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
