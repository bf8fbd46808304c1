// The classes of this test program: the scene core's and the node kinds', meshes among them, with
// what their archives hold below them.
#include "engine/material/material_classes.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "engine/scene/nodes/node_classes.h"
#include "lang/registration.h"
#include "script/vocabulary/vocabulary_classes.h"

void registerSceneClasses() {
    if (!ClassTable::isRegistered()) {
        bindScriptVocabularyClasses();
        bindSceneNodeClasses();
        ClassTable::bind(materialClassRegistrations());
        ClassTable::bind(geometryClassRegistrations());
        ClassTable::bind(meshClassRegistrations());
        ClassTable::registerAll();
    }
}
