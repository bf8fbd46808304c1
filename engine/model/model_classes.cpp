/*
 * Hands the class records of shared models to the class table and installs the hooks that reach
 * them: actor frames and track checks go through theModelCacheFrame, material actions go to the
 * model sets, and the base-and-clips loader is set up. bindModelClasses leaves registering to the
 * class table, while registerModelClasses registers the records itself after the script runtime's.
 * Both install the same hooks, so a hook added to one path belongs in the other too.
 */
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
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_model_link.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "sound/sound_classes.h"

namespace {

// An actor's frame moves the sound emitter of its model cache; its Anim checks the tracks of
// every model of its set.
class ModelCacheFrame final : public eActorModelLink {
public:
    void frame(eModelCache* cache, float step) override { cache->updateSoundEmitter(step); }
    // Collects the models whose track at index is missing or bears another name. A set of one
    // model gives an empty list, as it has no other model to differ from.
    std::vector<eString> modelsWithoutTrack(Actor* actor, int index, const eString& name) override {
        std::vector<eString> lacking;
        eModelSet* set = actor && actor->modelCache() ? getActorModelSet(actor) : nullptr;
        if (!set || set->modelCount() <= 1)
            return lacking;
        // The count test must come first: with two tracks and index 2, 2 <= 2 lists the model
        // before anims[2] is read.
        for (const eRef<eModel>& model : set->models)
            if (model->anims.count() <= index || !model->anims[index] || model->anims[index]->name() != name)
                lacking.push_back(model->name);
        return lacking;
    }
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
    // A nonzero class id marks a class already registered, so a repeated call skips it.
    for (const eClassRegistration& registration : MODEL_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
