// The deadlock check of a compiled Script: a state with sub-states must have a <default>
// sub-state or one that some code shifts into, else the actor would stop there for good.
// Both findings (and a script of more than MAX_DEADLOCK_STATES states) are fatal errors
// naming the script file. Main thread only.
#pragma once

class Script;

inline constexpr int MAX_DEADLOCK_STATES = 1024;

void checkDeadlocks(Script* script);
