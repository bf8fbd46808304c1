// eAIObstacle's reading of an actor: its placement and the first script fields the AI scripts keep
// their radius (field 0) and their oriented switch (field 2) in.
#include "lang/math/obstacle.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/native_adapter.h"

eAIObstacle eAIObstacle::fromActor(const Actor& actor) {
    eAIObstacle o;
    o.position = actor.getWorldSRP().position;
    o.forward = actor.getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    const int fields = actor.fieldWordCount();
    const ScriptWord* words = actor.fieldWords();
    o.radius = fields > 0 ? wordFloat(words[0]) : 0.0f;
    o.oriented = fields > 2 && std::uint32_t(words[2]) != 0;
    o.cross = false;
    return o;
}
