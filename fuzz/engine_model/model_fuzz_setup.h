// What every model fuzz target starts with: the file layer over the fuzz folder, the class rows a
// model's archives name, and archives read through the file layer.
#pragma once

#include "engine/model/model_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "io/file_system.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"

inline void startModelFuzzing(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    bindSceneArchiveClasses();
    bindWorldClasses();
    bindScriptRuntimeClasses();
    bindModelClasses();
    ClassTable::registerAll();
    installArchiveFileAccess();
}
