#include "game/framework/gamelet/actor_source.h"

#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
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

eRef<Actor> instantiateActorWithModel(const eString& source) {
    eRef<Actor> bare = instantiateActor(source);
    if (scriptConfigString(bare.get(), "mesh").isEmpty() &&
        scriptConfigString(bare.get(), "models").isEmpty())
        return bare;
    eRef<eNode> made;
    createActor(made, source.c_str());
    if (!made || !made->isKindOf(&Actor::typeInfo))
        return bare;
    return eRef<Actor>(static_cast<Actor*>(made.get()));
}

eString scriptConfigString(const Actor* actor, const char* key) {
    const Script* script = actor ? actor->script() : nullptr;
    return script ? script->getProperty(key, eString()) : eString();
}

int scriptConfigInt(const Actor* actor, const char* key, int fallback) {
    eString text = scriptConfigString(actor, key);
    return text.isEmpty() ? fallback : std::atoi(text.c_str());
}
