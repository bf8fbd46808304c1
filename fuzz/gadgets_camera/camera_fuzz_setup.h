// What the camera gadgets' archive targets share: file fuzzing with the scene, world, runtime and
// camera gadget classes bound, and archives read through the file layer.
#pragma once

#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "gadgets/camera/camera_gadgets.h"
#include "io/file_system.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"

inline void startCameraArchiveFuzzing(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    bindSceneArchiveClasses();
    bindWorldClasses();
    bindScriptRuntimeClasses();
    ClassTable::bind(cameraGadgetClassRegistrations());
    ClassTable::registerAll();
    installArchiveFileAccess();
}
