// Debug-dump switches that the application's option handler sets: what the debug dump of an
// actor shows ("-eds"/"-dds", "-edn"/"-ddn"). The actors the level-load dump picks ("-ad=",
// "-sd=", "-md=") are eDumpMgr's (dump_mgr.h), which installs the filter of the message trace.
// Main thread only.
#pragma once

// The debug dump of an actor includes its subtree.
bool dumpActorSubtree() noexcept;
void setDumpActorSubtree(bool on) noexcept;
// The debug dump of an actor lists its active state path and state chain.
bool dumpActorStates() noexcept;
void setDumpActorStates(bool on) noexcept;
// Whether a traced actor's message of that name is written to the console (all are until a
// filter is installed).
bool passesMessageTraceFilter(const char* name);
void setMessageTraceFilter(bool (*filter)(const char* name)) noexcept;
