#include "script/compiler/property_passes.h"

#include "script/runtime/property.h"
#include "script/runtime/script.h"

void completeProperties(Script*) {}

void linkProperties(Script* script) {
    for (int i = 0; i < script->stateCount(); ++i) {
        State* state = script->state(i);
        for (int p = 0; p < state->propertyCount(); ++p) {
            Property* property = state->property(p);
            Property* link = nullptr;
            for (State* outer = state->getEnclosingState(script); outer && !link;
                 outer = outer->getEnclosingState(script))
                for (int q = 0; q < outer->propertyCount() && !link; ++q) {
                    Property* candidate = outer->property(q);
                    if (candidate->gadgetIndex() == property->gadgetIndex() &&
                        candidate->nameIndex() == property->nameIndex())
                        link = candidate;
                }
            property->setRestore(link);
        }
    }
}

void optimiseProperties(Script*) {}
