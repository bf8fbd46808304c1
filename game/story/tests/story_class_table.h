// The class table as the story gadget tests need it: the script vocabulary, the runtime, the
// scene, the user interface, the actor gadgets and the story gadgets, bound once per test program.
#pragma once

#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "gadgets/actor/actor_gadget_classes.h"
#include "game/story/story_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "ui/ui_classes.h"

inline void bindStoryClassTable() {
    if (ClassTable::isRegistered())
        return;
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindUIClasses();
    ClassTable::bind(actorGadgetClassRegistrations());
    ClassTable::bind(storyClassRegistrations());
    ClassTable::registerAll();
}
