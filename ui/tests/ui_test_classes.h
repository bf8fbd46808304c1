// Every class the UI's tests create, registered once per test process: the script runtime, XML,
// the scene, materials and the UI itself.
#pragma once

#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "ui/ui_classes.h"
#include "xml/xml_classes.h"

inline void registerUIClassTable() {
    if (ClassTable::isRegistered())
        return;
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindUIClasses();
    ClassTable::registerAll();
}
