#include "game/framework/gamelet/actor_source.h"

#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"

#include <cstdlib>

eRef<Actor> instantiateActor(const eString& source) {
    Script* script = runtimeLink().obtainScript(source.c_str());
    if (script && (!script->getMeshPath().isEmpty() || !script->getProperty("models", eString()).isEmpty())) {
        // A script that names its figure ("misc.mesh") or its models gets the actor they make, with
        // its parts (the bones, the sound emitter its landing sounds play on).
        script->release();
        eRef<eNode> made;
        createActor(made, source.c_str());
        if (made && made->isKindOf(&Actor::typeInfo))
            return eRef<Actor>(static_cast<Actor*>(made.get()));
        script = runtimeLink().obtainScript(source.c_str());
    }
    eRef<Actor> actor = new Actor;
    actor->setDefName(source);
    if (script) {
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
