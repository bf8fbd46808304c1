// The classes the camera tests' scenes and scripts name, bound once per test program.
#pragma once

#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "gadgets/camera/camera_gadgets.h"
#include "gadgets/camera/game_camera.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"

inline void bindCameraTestClasses() {
    if (ClassTable::isRegistered())
        return;
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindSceneArchiveClasses();
    bindWorldClasses();
    ClassTable::bind(cameraClassRegistrations());
    ClassTable::bind(cameraGadgetClassRegistrations());
    ClassTable::registerAll();
}
