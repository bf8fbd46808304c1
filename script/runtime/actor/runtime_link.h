// What the script runtime needs from the game above it, through the link the game installs at
// start-up (setRuntimeLink). Until one is installed the base answers as a single-player game
// with nothing above it would: every actor runs its script in full (no net game), script output
// is on, no debug key is toggled, post-update callbacks and commitables are never called, no
// game state keeps persistent or committed values (reads answer 0), no script cache answers,
// there is no hero and a localisation tag reads "tag <name>". Not owned. Main thread only.
#pragma once

#include "lang/string.h"

class Actor;
class Script;
class eNode;

// Something the application calls after every world update, or when it commits.
class eRuntimeCallback {
public:
    virtual void call() = 0;

protected:
    ~eRuntimeCallback() = default;
};

class eRuntimeLink {
public:
    virtual ~eRuntimeLink();

    // The hero and net test of the frame hook: true when the actor may run its state machine in
    // full on this machine.
    virtual bool runsFullUpdate(const Actor* actor);
    // The global log switch ("-nolog" turns it off): script print output and signal lines.
    virtual bool isLogOn();
    // The developer key counters.
    virtual bool isDebugKeyToggled(int key);
    virtual void setDebugKeyCount(int key, int count);
    virtual void addPostUpdateCallback(eRuntimeCallback* callback);
    virtual void removePostUpdateCallback(eRuntimeCallback* callback);
    virtual void addCommitable(eRuntimeCallback* commitable);
    virtual void removeCommitable(eRuntimeCallback* commitable);
    // The game state's persistent floats and bools (0-255) and committed floats (0-31).
    virtual float getPersistentFloat(int index);
    virtual void setPersistentFloat(int index, float value);
    virtual void setPersistentBool(int index, bool value);
    virtual float getCommittedFloat(int slot);
    virtual void setCommittedFloat(int slot, float value);
    // The compiled script of an actor's definition name (the script cache, which compiles it
    // when needed), with one counted reference for the caller; null when there is none.
    virtual Script* obtainScript(const char* defName);
    // The game application's current hero actor, null when there is none.
    virtual Actor* currentHero();
    // The cheat that makes enemies easy to kill is on.
    virtual bool isEasyKilling();
    // Asks the application to put the hero back at its checkpoint (the restart request).
    virtual void requestRespawn();
    // The application's current checkpoint node, null when there is none.
    virtual eNode* currentCheckpoint();
    // The text of a localisation tag (the built-in TAG).
    virtual eWString translateTag(const char* tag);
};

// The installed link, or the base.
eRuntimeLink& runtimeLink();
// Null puts the base back.
void setRuntimeLink(eRuntimeLink* link);
