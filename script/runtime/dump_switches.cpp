/*
 * Holds the two flags that steer the actor dump, both off initially.
 */
#include "script/runtime/dump_switches.h"

bool dumpActorSubtree = false;
bool dumpActorStates = false;
