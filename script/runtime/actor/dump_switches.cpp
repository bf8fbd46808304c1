#include "script/runtime/actor/dump_switches.h"

namespace {

bool subtreeSwitch = false;
bool statesSwitch = false;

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
