/*
 * Keeps one table of function pointers and forwards the Runtime calls through it. The pointer is
 * tested at the time of the call, so a newly installed table takes effect from the next call on,
 * and an unset hook gives a fixed answer, does nothing or, for recording, hands over to the
 * replicator.
 */
#include "script/runtime/runtime_hooks.h"

#include "script/runtime/replicator.h"

namespace {

RuntimeHooks theHooks;

} // namespace

// The table is copied, so the caller's struct need not outlive the call. It replaces the old one
// whole: a field left null drops a hook installed earlier instead of keeping it.
void installRuntimeHooks(const RuntimeHooks* hooks) {
    theHooks = hooks ? *hooks : RuntimeHooks{};
}

const RuntimeHooks& runtimeHooks() {
    return theHooks;
}

namespace Runtime {

// An unset hook makes the first operand true, so the answer is true without a call; a set hook
// decides alone.
bool runsFullUpdate(const Actor* actor) {
    return !theHooks.runsFullUpdate || theHooks.runsFullUpdate(actor);
}

bool isLogOn() {
    return !theHooks.isLogOn || theHooks.isLogOn();
}

// Here && makes an unset hook answer false, the opposite default to isLogOn.
bool isDebugKeyToggled(int key) {
    return theHooks.isDebugKeyToggled && theHooks.isDebugKeyToggled(key);
}

void setDebugKeyCount(int key, int count) {
    if (theHooks.setDebugKeyCount)
        theHooks.setDebugKeyCount(key, count);
}

void addPostUpdateCallback(eRuntimeCallback* callback) {
    if (theHooks.addPostUpdateCallback)
        theHooks.addPostUpdateCallback(callback);
}

void removePostUpdateCallback(eRuntimeCallback* callback) {
    if (theHooks.removePostUpdateCallback)
        theHooks.removePostUpdateCallback(callback);
}

void addCommitable(eRuntimeCallback* commitable) {
    if (theHooks.addCommitable)
        theHooks.addCommitable(commitable);
}

void removeCommitable(eRuntimeCallback* commitable) {
    if (theHooks.removeCommitable)
        theHooks.removeCommitable(commitable);
}

float getPersistentFloat(int index) {
    return theHooks.getPersistentFloat ? theHooks.getPersistentFloat(index) : 0.0f;
}

void setPersistentFloat(int index, float value) {
    if (theHooks.setPersistentFloat)
        theHooks.setPersistentFloat(index, value);
}

void setPersistentBool(int index, bool value) {
    if (theHooks.setPersistentBool)
        theHooks.setPersistentBool(index, value);
}

float getCommittedFloat(int slot) {
    return theHooks.getCommittedFloat ? theHooks.getCommittedFloat(slot) : 0.0f;
}

void setCommittedFloat(int slot, float value) {
    if (theHooks.setCommittedFloat)
        theHooks.setCommittedFloat(slot, value);
}

Actor* currentHero() {
    return theHooks.currentHero ? theHooks.currentHero() : nullptr;
}

Script* obtainScript(const char* defName) {
    return theHooks.obtainScript ? theHooks.obtainScript(defName) : nullptr;
}

// This and recordSend each test their own hook, so install both or neither; with just one set, the
// question and the recording would go to different recorders.
bool isReplicating() {
    return theHooks.isReplicating ? theHooks.isReplicating() : theReplicator.isRecording();
}

// An installed hook gets the whole flags word, while the replicator gets only zero or nonzero: 1
// and 4 both arrive as true.
void recordSend(Actor* sender, eObject* target, int nameIndex, eRefCounter* parameter, int flags) {
    if (theHooks.recordSend)
        theHooks.recordSend(sender, target, nameIndex, parameter, flags);
    else
        theReplicator.recordSend(sender, target, nameIndex, parameter, flags != 0);
}

} // namespace Runtime
