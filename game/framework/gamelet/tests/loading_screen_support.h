// What the loading screen's tests share: the class table its asset needs, and the built sample
// media it reads.
#pragma once

#include "engine/material/bitmap.h"
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/framework/gamelet/framework_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "ui/ui_classes.h"
#include "xml/xml_classes.h"

// The asset needs the class table's property tables; the other tests of this program register
// their classes directly, so a run of the whole program in one process skips these.
inline bool registerClassTable() {
    if (ClassTable::isRegistered())
        return true;
    if (typeInfoRegistry && typeInfoRegistry->count() > 0)
        return false;
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindUIClasses();
    ClassTable::bind(frameworkClassRegistrations());
    ClassTable::registerAll();
    registerBitmapAssetType();
    return true;
}
