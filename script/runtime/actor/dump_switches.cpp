/*
 * Holds two flags and one filter callback in file-local variables; while the callback is null each
 * message name passes, and setting null again restores that.
 */
#include "script/runtime/actor/dump_switches.h"

namespace {

bool subtreeSwitch = false;
bool statesSwitch = false;
bool (*messageTraceFilter)(const char*) = nullptr;

} // namespace

bool dumpActorSubtree() noexcept {
    return subtreeSwitch;
}

void setDumpActorSubtree(bool on) noexcept {
    subtreeSwitch = on;
}

bool dumpActorStates() noexcept {
    return statesSwitch;
}

void setDumpActorStates(bool on) noexcept {
    statesSwitch = on;
}

bool passesMessageTraceFilter(const char* name) {
    return !messageTraceFilter || messageTraceFilter(name);
}

void setMessageTraceFilter(bool (*filter)(const char* name)) noexcept {
    messageTraceFilter = filter;
}
