// The class rows the model benchmarks need, registered once per process.
#pragma once

#include "engine/model/model_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"

inline void registerModelBenchClasses() {
    if (ClassTable::isRegistered())
        return;
    bindSceneArchiveClasses();
    bindWorldClasses();
    bindScriptRuntimeClasses();
    bindModelClasses();
    ClassTable::registerAll();
}
