// The class table as the actor gadget tests need it: the script vocabulary, the runtime, the scene
// and this library's gadgets, bound once per test program.
#pragma once

#include "engine/material/material_classes.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "gadgets/actor/actor_gadget_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"

inline void bindActorGadgetClassTable() {
    if (ClassTable::isRegistered())
        return;
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindSceneClasses();
    // The mesh modifiers of the look gadgets derive from the mesh classes.
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::bind(meshClassRegistrations());
    ClassTable::bind(actorGadgetClassRegistrations());
    ClassTable::registerAll();
}
