// The classes of this test program: the scene core's with what its archives hold below it.
#include "engine/material/material_classes.h"
#include "engine/scene/core/scene_core_classes.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "lang/registration.h"
#include "script/vocabulary/vocabulary_classes.h"

void registerSceneClasses() {
    if (!ClassTable::isRegistered()) {
        bindScriptVocabularyClasses();
        bindSceneCoreClasses();
        ClassTable::bind(materialClassRegistrations());
        ClassTable::bind(geometryClassRegistrations());
        ClassTable::registerAll();
    }
}
