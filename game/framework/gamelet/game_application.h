// eGameApplication: the game's layer over the engine's application. It owns the player side of
// a level: one hero actor (from a script) and one observer per local player, named so scripts
// find them ("$hero", "$hero-2", "$observer-2", "$child-2"), placed on the level's start
// points; the hero's child actor; the level's start points and current checkpoint; restart and
// commit requests carried out at the next update. Everything it makes belongs to the loaded
// level and is released by freeLevelData. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class Actor;
class eNode;

class eGameApplication : public eApplication {
public:
    static constexpr int REQUEST_NONE = 0;
    static constexpr int REQUEST_COMMIT = 1;
    static constexpr int REQUEST_RESTART = 2;

    eGameApplication();
    ~eGameApplication() override;

    // Players for the script path without ".def": one hero and observer per requested player.
    virtual void setupPlayers(const eString& script);
    virtual void loadPlayerActors(const eString& script, bool makeObserver);
    virtual void loadLevelByName(const eString& path);
    virtual void freeLevelData();
    virtual void releaseHero();
    virtual void enumStartPoints();
    virtual void commit();
    virtual Actor* getHero();
    virtual void setHero(Actor* node);

    void createObserver() override;
    // The quick save (quick_save.cpp): the observer and the hero in a snapshot archive at
    // quickSavePath; the engine's observer file instead while the '*' key's count is 3 modulo 4
    // or without a hero or an observer.
    void saveObserver() override;
    void loadObserver() override;
    void update(float step) override;
    void animate(float subStep, float time) override;
    void loadProxyObjects(void* first, int second) override;
    bool parseOption(eString text) override;
    void launch() override;

    // The child actor a hero's script names ("childName"); null when it names none.
    eRef<Actor> createChildActor(const eString& name, Actor* actor);
    eString quickSavePath() const;
    void setCheckpoint(eNode* node);
    eNode* checkpoint() const noexcept { return _checkpoint.get(); }
    // Only the first request of a frame is kept.
    void requestRestart() noexcept {
        if (_pendingRequest == REQUEST_NONE)
            _pendingRequest = REQUEST_RESTART;
    }
    void requestCommit() noexcept {
        if (_pendingRequest == REQUEST_NONE)
            _pendingRequest = REQUEST_COMMIT;
    }
    int pendingRequest() const noexcept { return _pendingRequest; }
    // The start point names, sorted with "zub01" always first.
    const eArray<eString>& startPointNames() const noexcept { return _startPointNames; }
    // Inserts a start point where the sort order puts it.
    void insertStartPoint(const eString& name, eNode* node);
    void moveToStartPoint();
    // The savepoint of theGame's last committed checkpoint chooses the start point.
    void activateSavepoint();
    // node takes the start point's world position and rotation, keeping its own scale.
    static void placeAt(eNode* node, eNode* startPoint);

    eRef<Actor> hero;
    eRef<Actor> child;

protected:
    bool quickSaveUsesObserverFile();

    eString _levelFolder;
    eArray<eString> _startPointNames;
    int _startPointIndex = 0;
    eArray<eNode*> _startPoints;
    eRef<eNode> _checkpoint;
    std::int32_t _pendingRequest = REQUEST_NONE;
};
