// Debug-dump switches that the application's option handler sets: what the debug dump of an
// actor shows ("-eds"/"-dds", "-edn"/"-ddn"), and the actors, scripts and models that the
// level-load dump writes out ("-ad=", "-sd=", "-md="). Read by the actor dump and the level
// loader. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

// The debug dump of an actor includes its subtree.
extern bool dumpActorSubtree;
// The debug dump of an actor lists its active state path and state chain.
extern bool dumpActorStates;

void addDumpActorName(const char* name);
void addDumpScriptName(const char* name);
// The model part of the level-load dump; the text may hold ':'.
void setDumpModelSpec(const char* text);

const eArray<eString>& dumpActorNames();
const eArray<eString>& dumpScriptNames();
const eString& dumpModelSpec();
// Forgets the lists and the model part (tests).
void clearLevelLoadDump();
