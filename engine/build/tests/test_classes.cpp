// The classes of this test program: everything a scene archive may hold below the script runtime,
// and the runtime's own (a base skin's archive holds an actor).
#include "engine/scene/geometry/tests/geometry_test_support.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"

void registerSceneClasses() {
    if (!ClassTable::isRegistered()) {
        bindScriptRuntimeClasses();
        bindSceneArchiveClasses();
        ClassTable::registerAll();
    }
}
