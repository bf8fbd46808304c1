// The classes of this test program: everything a scene archive may hold below the script runtime.
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"

void registerSceneClasses() {
    if (!ClassTable::isRegistered()) {
        bindSceneArchiveClasses();
        ClassTable::registerAll();
    }
}
