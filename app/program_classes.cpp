/*
 * Gathers the class bindings of the engine, script, sound, gadget, game and UI libraries into the
 * one shared ClassTable, then registers the table in a single closing step. Control runs straight
 * down: a check for an already registered table, the bindings library by library, then the
 * registration. The function keeps no state of its own; what it has done is remembered in
 * ClassTable.
 */
#include "app/program_classes.h"

#include "data/data_classes.h"

#include "customisation/customisation_classes.h"
#include "engine/app/app_classes.h"
#include "engine/build/build_classes.h"
#include "engine/material/material_classes.h"
#include "engine/model/model_classes.h"
#include "engine/navi/navi_world.h"
#include "engine/render/render_classes.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "engine/world/world_classes.h"
#include "gadgets/actor/actor_gadget_classes.h"
#include "gadgets/ai/ai_classes.h"
#include "gadgets/camera/camera_deflector.h"
#include "gadgets/camera/camera_gadgets.h"
#include "gadgets/camera/camera_target.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/hero/hero_classes.h"
#include "gadgets/items/item_classes.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/rules/rules_classes.h"
#include "game/screens/screen_classes.h"
#include "game/story/story_classes.h"
#include "lang/registration.h"
#include "particle/particle_classes.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "sound/gadgets/snd_gadget.h"
#include "sound/sound_classes.h"
#include "ui/ui_classes.h"
#include "xml/xml_classes.h"

void registerProgramClasses() {
    // Asks the table itself rather than a local flag, so a repeated call after registration
    // returns before it binds anything a second time.
    if (ClassTable::isRegistered())
        return;
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindModelClasses();
    bindXmlClasses();
    bindDataClasses();
    bindAppClasses();
    bindSceneClasses();
    bindSoundClasses();
    // The sound library's gadgets come as a list of their own, apart from bindSoundClasses(), so
    // both calls are needed.
    ClassTable::bind(soundGadgetClassRegistrations());
    bindWorldClasses();
    bindNaviClasses();
    ClassTable::bind(buildClassRegistrations());
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::bind(meshClassRegistrations());
    ClassTable::bind(cameraClassRegistrations());
    ClassTable::bind(cameraTargetClassRegistrations());
    ClassTable::bind(cameraDeflectorClassRegistrations());
    ClassTable::bind(heroClassRegistrations());
    ClassTable::bind(actorGadgetClassRegistrations());
    ClassTable::bind(aiClassRegistrations());
    ClassTable::bind(itemClassRegistrations());
    ClassTable::bind(cameraGadgetClassRegistrations());
    bindRenderClasses();
    bindUIClasses();
    ClassTable::bind(frameworkClassRegistrations());
    ClassTable::bind(storyClassRegistrations());
    bindGameRulesClasses();
    bindCustomisationClasses();
    // The game screens supply two separate lists, registrations and bindings; dropping either call
    // leaves the table without that part.
    ClassTable::bind(gameScreenClassRegistrations());
    ClassTable::bind(gameScreenClassBindings());
    bindParticleClasses();
    // Stays last: a new library's binding belongs above this call, since the check at the top
    // makes later calls return without binding.
    ClassTable::registerAll();
}
