/*
 * Provides neutral answers for a runtime with no game above it, and the switch to the link a game
 * installs. Callers go through runtimeLink on each use, so they see an installed link from the
 * next call on. The base setters and callback registrations drop what they are given.
 */
#include "script/runtime/actor/runtime_link.h"

namespace {

eRuntimeLink theSinglePlayerRuntime;
eRuntimeLink* theInstalledRuntime = nullptr;

} // namespace

eRuntimeLink::~eRuntimeLink() = default;

bool eRuntimeLink::runsFullUpdate(const Actor*) {
    return true;
}

bool eRuntimeLink::isLogOn() {
    return true;
}

bool eRuntimeLink::isDebugKeyToggled(int) {
    return false;
}

void eRuntimeLink::setDebugKeyCount(int, int) {}
void eRuntimeLink::addPostUpdateCallback(eRuntimeCallback*) {}
void eRuntimeLink::removePostUpdateCallback(eRuntimeCallback*) {}
void eRuntimeLink::addCommitable(eRuntimeCallback*) {}
void eRuntimeLink::removeCommitable(eRuntimeCallback*) {}

float eRuntimeLink::getPersistentFloat(int) {
    return 0.0f;
}

void eRuntimeLink::setPersistentFloat(int, float) {}
void eRuntimeLink::setPersistentBool(int, bool) {}

float eRuntimeLink::getCommittedFloat(int) {
    return 0.0f;
}

void eRuntimeLink::setCommittedFloat(int, float) {}

Script* eRuntimeLink::obtainScript(const char*) {
    return nullptr;
}

Actor* eRuntimeLink::currentHero() {
    return nullptr;
}

bool eRuntimeLink::isEasyKilling() {
    return false;
}

void eRuntimeLink::requestRespawn() {}

eNode* eRuntimeLink::currentCheckpoint() {
    return nullptr;
}

eWString eRuntimeLink::translateTag(const char* tag) {
    // The tag "exit" comes back as "tag <exit>".
    return eWString(eString::format("tag <%s>", tag));
}

eRuntimeLink& runtimeLink() {
    // Never null: without an installed link the static base object answers.
    return theInstalledRuntime ? *theInstalledRuntime : theSinglePlayerRuntime;
}

void setRuntimeLink(eRuntimeLink* link) {
    // Only the pointer is kept, so the link must outlive its use here or be replaced first.
    theInstalledRuntime = link;
}
