// What the script runtime needs from the layers above it, reached through hooks that the game
// installs at start-up. Until they are installed each answers as a single-player game with
// nothing above it would: every actor runs its script in full (no net game), script output is
// on, no debug key is toggled, post-update callbacks and commitables are not called, no game
// state keeps persistent or committed values (reads answer 0), and sends are recorded by the
// runtime's replicator while it has a frame.
// Main thread only.
#pragma once

class Actor;
class Script;
class eObject;
class eRefCounter;

// Something the application calls after every world update, or when it commits.
class eRuntimeCallback {
public:
    virtual void call() = 0;

protected:
    ~eRuntimeCallback() = default;
};

struct RuntimeHooks {
    // The hero and net test of the frame hook: true when the actor may run its state machine in
    // full on this machine.
    bool (*runsFullUpdate)(const Actor* actor) = nullptr;
    // The global log switch ("-nolog" turns it off): script print output and signal lines.
    bool (*isLogOn)() = nullptr;
    // The developer key counters.
    bool (*isDebugKeyToggled)(int key) = nullptr;
    void (*setDebugKeyCount)(int key, int count) = nullptr;
    void (*addPostUpdateCallback)(eRuntimeCallback* callback) = nullptr;
    void (*removePostUpdateCallback)(eRuntimeCallback* callback) = nullptr;
    void (*addCommitable)(eRuntimeCallback* commitable) = nullptr;
    void (*removeCommitable)(eRuntimeCallback* commitable) = nullptr;
    // The game state's persistent floats and bools (0-255) and committed floats (0-31).
    float (*getPersistentFloat)(int index) = nullptr;
    void (*setPersistentFloat)(int index, float value) = nullptr;
    void (*setPersistentBool)(int index, bool value) = nullptr;
    float (*getCommittedFloat)(int slot) = nullptr;
    void (*setCommittedFloat)(int slot, float value) = nullptr;
    // Recording of script sends; unset, the runtime's own replicator records between its frames.
    bool (*isReplicating)() = nullptr;
    void (*recordSend)(Actor* sender, eObject* target, int nameIndex, eRefCounter* parameter,
                       int flags) = nullptr;
    // The compiled script of an actor's definition name (the script cache, which compiles it
    // when needed), with one counted reference for the caller; null when there is none.
    Script* (*obtainScript)(const char* defName) = nullptr;
    // The game application's current hero actor, null when there is none.
    Actor* (*currentHero)() = nullptr;
    // The text of a localisation tag (the built-in TAG); null gives "tag <name>".
    void (*translateTag)(const char* tag, char16_t* out, int capacity) = nullptr;
};

// Installs the hooks (fields left null keep their stand-in); a null argument restores all.
void installRuntimeHooks(const RuntimeHooks* hooks);
const RuntimeHooks& runtimeHooks();

namespace Runtime {

bool runsFullUpdate(const Actor* actor);
bool isLogOn();
bool isDebugKeyToggled(int key);
void setDebugKeyCount(int key, int count);
void addPostUpdateCallback(eRuntimeCallback* callback);
void removePostUpdateCallback(eRuntimeCallback* callback);
void addCommitable(eRuntimeCallback* commitable);
void removeCommitable(eRuntimeCallback* commitable);
float getPersistentFloat(int index);
void setPersistentFloat(int index, float value);
void setPersistentBool(int index, bool value);
float getCommittedFloat(int slot);
void setCommittedFloat(int slot, float value);
Script* obtainScript(const char* defName);
Actor* currentHero();
bool isReplicating();
void recordSend(Actor* sender, eObject* target, int nameIndex, eRefCounter* parameter, int flags);

} // namespace Runtime
