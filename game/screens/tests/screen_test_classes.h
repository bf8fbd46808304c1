// Every class the screens' tests create, registered once per test process: the script runtime,
// the scene, materials, the UI, the game framework and rules, and the screens themselves.
#pragma once

#include "data/data_classes.h"

#include "customisation/customisation_classes.h"
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/rules/rules_classes.h"
#include "game/screens/screen_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "ui/ui_classes.h"
#include "xml/xml_classes.h"

inline void registerScreenClassTable() {
    if (ClassTable::isRegistered())
        return;
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindDataClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindUIClasses();
    ClassTable::bind(frameworkClassRegistrations());
    bindGameRulesClasses();
    bindCustomisationClasses();
    ClassTable::bind(gameScreenClassRegistrations());
    ClassTable::bind(gameScreenClassBindings());
    ClassTable::registerAll();
}
