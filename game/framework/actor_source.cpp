#include "game/framework/actor_source.h"

#include "script/runtime/actor.h"

eRef<Actor> instantiateActor(const eString& source) {
    eRef<Actor> actor = new Actor;
    actor->setDefName(source);
    return actor;
}

// Script configuration files are not read yet: every key answers its default.
eString scriptConfigString(const Actor*, const char*) {
    return eString();
}

int scriptConfigInt(const Actor*, const char*, int fallback) {
    return fallback;
}
