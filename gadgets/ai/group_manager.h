// eGroupManager, "theGroupManager": the level-wide coordinator of the enemies that fight the players'
// heroes. Every sub-step it hands out coins (permissions to walk to a new place or to attack) by
// messages to the enemies' actors, whose scripts take or return them through their eGroupCtrl; it
// keeps one group per player hero with named semaphores and attack limits, danger notices that bring
// a counter-attack, thrown coins, and the combat state it broadcasts. Positions are world positions;
// time is the current scene's time in frames. Enemies are held by plain pointers: an enemy whose group
// control ends or is destroyed leaves every list here at once. Main thread only; messages sent to
// scripts may call back in while a step walks its lists.
#pragma once

#include "engine/app/application.h"
#include "lang/math/point.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <functional>
#include <memory>
#include <vector>

class eGroupCtrl;
class eGroupInfo;
class eNaviMesh;

// Where the navigation companions last put their group's leader: read by the manager and the flock.
struct eLeaderLocation {
    eNaviMesh* mesh = nullptr;
    int triangle = 0;
};
extern eLeaderLocation theLeaderLocation;

// The navigation queries the manager asks; the default answers from theNaviWorld.
class eGroupNavigation {
public:
    struct Location {
        eNaviMesh* mesh = nullptr;
        int triangle = -1;
    };
    virtual ~eGroupNavigation() = default;
    virtual Location locate(const ePoint3& p);
    // The nearest walkable point of the mesh (the linear scan allowed); false when none.
    virtual bool project(eNaviMesh* mesh, const ePoint3& p, ePoint3& out);
    virtual bool isOnMesh(eNaviMesh* mesh, const ePoint3& p);
    virtual int meshCount();
    virtual eNaviMesh* mesh(int index);
    // The nearest walkable point over all meshes; false when there is none.
    virtual bool boundaryPoint(const ePoint3& p, ePoint3& out);
    virtual bool canReach(const ePoint3& from, const ePoint3& to);
};

class eGroupManager : public Gadget, public ePostUpdateCallback {
    E_CLASS(eGroupManager)

    static constexpr int MAX_GROUPS = 8;
    static constexpr int HISTORY_SIZE = 100;
    static constexpr int MAX_THROWN_COINS = 5;
    enum : int { IDLE = 2, OFFERED = 4, TAKEN = 8 };
    enum : int { GOTO = 2, ATTACK = 4, COUNTER_ATTACK = 8 };

    struct EnemyRecord {
        Actor* actor = nullptr;
        eGroupCtrl* ctrl = nullptr;
        int state = IDLE;
        int kind = GOTO;
        ePoint3 target{0.0f, 0.0f, 0.0f};
        float deadline = 0.0f;
        float remindUntil = 0.0f;
        int reserve = 1;
        ePoint3 approachDir{0.0f, 0.0f, 0.0f};
        bool canAttack = true;
        bool canGoto = true;
        float attackRng = 0.0f;
    };
    struct TransitionRecord {
        Actor* actor;
        float time;
        int oldState, oldKind, newState, newKind;
    };
    struct DangerNotice {
        int kind;
        int weight;
        float time;
        Actor* notifier;
    };
    struct MeshEnemies {
        eNaviMesh* mesh;
        std::vector<Actor*> enemies;
    };
    struct PlayerGroup {
        std::vector<eGroupCtrl*> members;
        std::vector<Actor*> factoriesAroundHero;
        eNaviMesh* heroMesh = nullptr;
        int heroTriangle = -1;
    };
    struct Semaphore {
        eString name;
        bool state[MAX_GROUPS] = {};
    };
    // The position chooser's options.
    enum : unsigned {
        AROUND_HERO = 0x1,
        AROUND_SELF = 0x2,
        AWAY_FROM_HERO = 0x4,
        TOWARD_HERO = 0x8,
        SIDES_ONLY = 0x10,
        CROWD_SCORE = 0x20,
        CLEARANCE = 0x40,
        RING_LIMIT = 0x80,
    };
    using PositionChooser = std::function<bool(Actor* enemy, ePoint3& out, unsigned options)>;
    // Where a place lies seen from an enemy's flock gadget: left 1, right 2, forward 4, back 8; 0 for
    // an enemy without that gadget. The flock gadget installs it.
    using SideOfEnemy = int (*)(Actor* enemy, const ePoint3& place);

    eGroupManager();
    ~eGroupManager() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void onPostUpdate() override { postUpdate(); }

    void prepareStep();
    void postUpdate();
    void registerEnemy(eGroupCtrl* ctrl);
    // Takes the enemy out of the records, the active list, the groups, the mesh lists, the danger
    // notices and the history.
    void forgetEnemy(eGroupCtrl* ctrl);
    void registerFactory(Actor* factory);

    // Coins and queries behind the group control's statuses.
    void notifyDanger(Actor* notifier);
    void overtakeCoin(Actor* actor);
    void relieveCoin(Actor* actor);
    void overtakeAttack(Actor* actor);
    void setCanAttack(Actor* actor, bool can);
    bool canAttackBeOvertaken(Actor* actor, float percent);
    bool isHeroAttackedByOther(Actor* actor);
    bool requestNewPos(Actor* actor, const char* variant);
    // Hands the enemy's navigation companion a navigation point of its mesh that no other enemy is
    // heading for, not beside the enemy and inside its owner's box, each such point taken at even
    // odds in turn; false when none was taken.
    bool sendToNaviPoint(Actor* actor);
    int nowAttackingCount();
    bool setLastAttackTime();
    bool canAnt(float x);
    int timeToRotate(Actor* actor);
    bool isInFrontOfHero(Actor* actor);
    float threatLevel();
    bool anyInState(const char* path);
    // The record's target; the actor's own position without a record.
    ePoint3 getAllocatedPos(Actor* actor);
    void addThrownCoin(const ePoint3& at);
    // The newest thrown coin; the origin before any.
    ePoint3 getLastCoinPos() const;
    float calculateThreatForHero();
    ePoint3 getLastDeadEnemyPos() { return _lastDeadEnemyPos; }
    void setLastDeadEnemyPos(ePoint3 at) { _lastDeadEnemyPos = at; }
    ePoint3 scriptLastCoinPos() { return getLastCoinPos(); }
    void scriptAddThrownCoin(ePoint3 at) { addThrownCoin(at); }

    // Groups, semaphores and attack limits.
    void setSemaphore(const eString& name, int group, bool value);
    bool getSemaphore(const eString& name, int group);
    void refreshAttackSemaphore(int group);
    void setMaxAttackers(int group, int n);
    void restoreMaxAttackers(int group);
    int rankInGroup(eGroupCtrl* ctrl, int group);
    bool isWithinAttackRank(eGroupCtrl* ctrl, int group);
    void updateGroups();
    int joinGroup(eNaviMesh* mesh, eGroupCtrl* ctrl);
    int leaveGroup(int group, eGroupCtrl* ctrl);
    bool groupMeshIs(int group, eNaviMesh* mesh) const;
    eGroupNavigation::Location groupLocation(int group) const;
    int sideBalance(eGroupCtrl* ctrl);
    // The player's hero is inside the owner box of the enemy (margin m); a missing hero never is.
    bool isInsideOwnerBox(Actor* enemy, const ePoint3& p, float margin) const;
    Actor* playerHero(int index) const;
    // Inside the owner's collision box (in its local frame) with margin m; no owner, no box or a
    // flat box contains every point.
    static bool ownerBoxContains(Actor* owner, const ePoint3& p, float margin);

    // A new place for the enemy drawn at random (at most 50 attempts): in the player's view, on the
    // enemy's mesh, off the hero's path and, as the options ask, on the ring around the hero, with
    // room around it, away from the other enemies, beside the enemy. false leaves out unchanged.
    bool findNewPos(Actor* enemy, ePoint3& out, unsigned options);
    // Pulls the point into the enemy owner's box, margin inside its x and y edges; true when moved.
    bool clampIntoOwnerBox(Actor* enemy, ePoint3& point, float margin) const;
    // 100, less 100 / n for every other enemy of the enemy's mesh near the place (or near the path
    // from "from" to it); n is the size of that mesh's list.
    float crowdScore(Actor* enemy, const ePoint3& place) const;
    float pathScore(Actor* enemy, const ePoint3& from, const ePoint3& place) const;
    void setSideOfEnemy(SideOfEnemy side) { _sideOfEnemy = side; }

    // Tests and the game's start-up install these; null puts the defaults back.
    void setNavigation(eGroupNavigation* navigation);
    // Without a chooser installed, findNewPos chooses.
    void setPositionChooser(PositionChooser chooser) { _chooser = std::move(chooser); }
    void setNetClientTest(std::function<bool()> test) { _isNetClient = std::move(test); }

    // Read access for the digest, tests and the benchmark.
    const EnemyRecord* record(const Actor* actor) const;
    int recordCount() const noexcept { return int(_records.size()); }
    const EnemyRecord& recordAt(int i) const { return *_records[std::size_t(i)]; }
    const std::vector<EnemyRecord*>& active() const noexcept { return _active; }
    const PlayerGroup& group(int i) const { return _groups[i]; }
    int attackCount(int group) const { return _attackCount[group]; }
    int maxAttackers(int group) const { return _maxAttackers[group]; }
    const std::vector<Semaphore>& semaphores() const noexcept { return _semaphores; }
    const std::vector<TransitionRecord>& history() const noexcept { return _history; }
    int dangerNoticeCount() const noexcept { return int(_dangerNotices.size()); }
    bool inCombat() const noexcept { return _inCombat; }
    int nowAttackingTotal() const noexcept { return _nowAttackingTotal; }
    int naviMeshHelperIndex() const noexcept { return _naviMeshHelperIndex; }
    int groupInfoIndex() const noexcept { return _groupInfoIndex; }
    eGroupInfo* groupInfoOf(Actor* actor);
    // The checked gadget of an enemy at the index found on the first one, or searched by class.
    Gadget* companionOf(Actor* actor, const eTypeInfo* gadgetClass, int& index, const char* missing);

    static int meta(eObject* object, eMsg* msg);

private:
    EnemyRecord* findRecord(const Actor* actor) const;
    void clearGroups();
    void addHistory(Actor* actor, int oldState, int oldKind, int newState, int newKind);
    void dangerFromHero();
    void distributeCoins();
    void updateCombatState();
    // The danger notice's counter-attack coin for the candidate nearest 420 from the hero.
    void giveCounterAttack(std::vector<EnemyRecord*>& candidates, const ePoint3& heroAt, float t);
    bool isPointInCameraView(const ePoint3& p) const;
    ePoint3 viewDirection(int player) const;
    int members(int group, Actor* owner) const;
    int share(int r, int s) const;
    void moveMember(int from, int to);
    void rankCandidates(std::vector<EnemyRecord*>& candidates);
    bool choose(Actor* enemy, ePoint3& out, unsigned options);
    float now() const;
    float timeStep() const;
    eGroupNavigation& navigation();
    // Drops the records that forgetEnemy emptied, outside any walk over them.
    void compact();
    void sendTo(Actor* actor, const char* message);

    std::vector<TransitionRecord> _history;
    std::vector<Actor*> _factories;
    std::vector<MeshEnemies> _meshEnemies;
    // Held by pointer so that a record keeps its place while a message handler registers another.
    std::vector<std::unique_ptr<EnemyRecord>> _records;
    std::vector<EnemyRecord*> _active;
    std::vector<DangerNotice> _dangerNotices;
    PlayerGroup _groups[MAX_GROUPS];
    std::vector<Semaphore> _semaphores;
    int _attackCount[MAX_GROUPS] = {};
    int _maxAttackers[MAX_GROUPS] = {};
    int _defaultMaxAttackers[MAX_GROUPS] = {2, 2, 10, 10, 10, 10, 10, 10};
    int _nowAttackingTotal = 0;
    int _naviMeshHelperIndex = -1;
    int _groupInfoIndex = -1;
    ePoint3 _lastDeadEnemyPos{0.0f, 0.0f, 0.0f};
    std::vector<ePoint3> _thrownCoins;
    int _pendingThrownCoins = 0;
    float _lastAttackTime = 0.0f;
    bool _inCombat = false;
    bool _callbackAdded = false;
    int _walking = 0;
    bool _needsCompaction = false;
    eGroupNavigation* _navigation = nullptr;
    PositionChooser _chooser;
    SideOfEnemy _sideOfEnemy = nullptr;
    std::function<bool()> _isNetClient;
};

extern eGroupManager theGroupManager;
