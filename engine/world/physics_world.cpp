#include "engine/world/physics_world.h"

#include "lang/array.h"

namespace {

eArray<ePhysicsStepClient*> theStepClients;

} // namespace

void invokeOdeWorldStep(float seconds) {
    for (int i = 0; i < theStepClients.count(); ++i)
        theStepClients[i]->beforeStep(seconds);
    for (int i = 0; i < theStepClients.count(); ++i)
        theStepClients[i]->afterStep(seconds);
}

void registerPhysicsStepClient(ePhysicsStepClient* client) {
    theStepClients.push(client);
}

void unregisterPhysicsStepClient(ePhysicsStepClient* client) {
    int index = theStepClients.find(client);
    if (index >= 0)
        theStepClients.removeAt(index);
    if (theStepClients.isEmpty())
        theStepClients.clear();
}

void initNavigationModule() {
    static bool done = false;
    if (done)
        return;
    done = true;
}
