#include "script/runtime/dump_switches.h"

bool dumpActorSubtree = false;
bool dumpActorStates = false;

namespace {

struct LevelLoadDump {
    eArray<eString> actors;
    eArray<eString> scripts;
    eString modelSpec;
};

LevelLoadDump& theDump() {
    static LevelLoadDump dump;
    return dump;
}

} // namespace

void addDumpActorName(const char* name) {
    theDump().actors.push(eString(name));
}

void addDumpScriptName(const char* name) {
    theDump().scripts.push(eString(name));
}

void setDumpModelSpec(const char* text) {
    theDump().modelSpec = text;
}

const eArray<eString>& dumpActorNames() {
    return theDump().actors;
}

const eArray<eString>& dumpScriptNames() {
    return theDump().scripts;
}

const eString& dumpModelSpec() {
    return theDump().modelSpec;
}

void clearLevelLoadDump() {
    theDump().actors.clear();
    theDump().scripts.clear();
    theDump().modelSpec = eString();
}
