// eAIObstacle's reading of an actor: its placement and the first script fields the AI scripts keep
// their radius (field 0) and their oriented switch (field 2) in. Actors of any script are read, so
// a field missing or of another type reads as no radius and not oriented.
#include "gadgets/ai/script_cells.h"
#include "lang/math/obstacle.h"
#include "script/runtime/actor/actor.h"

eAIObstacle eAIObstacle::fromActor(const Actor& actor) {
    eAIObstacle o;
    o.position = actor.getWorldSRP().position;
    o.forward = actor.getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    o.radius = scriptCellRadius(&actor);
    o.oriented = scriptCellBool(&actor, CELL_ORIENTED);
    o.cross = false;
    return o;
}
