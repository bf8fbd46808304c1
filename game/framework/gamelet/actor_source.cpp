#include "game/framework/gamelet/actor_source.h"

#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"

#include <cstdlib>

eRef<Actor> instantiateActor(const eString& source) {
    eRef<Actor> actor = new Actor;
    actor->setDefName(source);
    if (Script* script = runtimeLink().obtainScript(source.c_str())) {
        actor->setScript(script);
        script->release();
    }
    return actor;
}

eString scriptConfigString(const Actor* actor, const char* key) {
    const Script* script = actor ? actor->script() : nullptr;
    return script ? script->getProperty(key, eString()) : eString();
}

int scriptConfigInt(const Actor* actor, const char* key, int fallback) {
    eString text = scriptConfigString(actor, key);
    return text.isEmpty() ? fallback : std::atoi(text.c_str());
}
