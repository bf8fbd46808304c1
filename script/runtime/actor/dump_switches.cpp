#include "script/runtime/actor/dump_switches.h"

bool dumpActorSubtree = false;
bool dumpActorStates = false;
