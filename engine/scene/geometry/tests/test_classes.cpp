// The classes of this test program: the language's own and the geometry classes.
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "lang/core_classes.h"
#include "lang/registration.h"

void registerSceneClasses() {
    if (!ClassTable::isRegistered()) {
        ClassTable::bind(coreClassRegistrations());
        ClassTable::bind(geometryClassRegistrations());
        ClassTable::registerAll();
    }
}
