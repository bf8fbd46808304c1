// The two gadgets that make an actor an enemy of theGroupManager: eGroupCtrl registers the enemy,
// holds its group (the player whose hero it fights) and gives its script the manager's coins,
// semaphores and queries; eGroupInfo carries the enemy's tuning values. Main thread only.
#pragma once

#include "engine/navi/navi_locator.h"
#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eNaviMesh;
class eNaviPoint;
class eTransform;

class eGroupCtrl : public Gadget {
    E_CLASS(eGroupCtrl)

    ~eGroupCtrl() override;

    bool isReplicated() const override { return false; }
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate*) override {}
    void restart() override;

    // Keeps or changes the group for the enemy standing on mesh; the group, -1 for none.
    int updateMembership(eNaviMesh* mesh);
    void setInZone(bool inZone);
    void checkAttackRank();
    int sideBalance();

    // Script natives.
    void setIsAttacking(bool on) { isAttacking = on; }
    void die();
    void reborn() { dead = false; }
    void incAttackersAmount();
    void restoreDefaultAttackersAmount();
    int timeToRotate();
    int calcFuzzyDelay() { return 0; }

    static int meta(eObject* object, eMsg* msg);

    int group = -1;
    bool isAttacking = false;
    bool dead = false;

private:
    bool _registered = false;
};

class eGroupInfo : public Gadget {
    E_CLASS(eGroupInfo)

    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate*) override {}
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    bool canAttack = true;
    bool canGoto = true;
    float attackRng = 0.0f;
    int maxToAttack = 1;
    int maxToGoto = 10;
    bool findGoodShotPos = false;
    float surroundZone = 500.0f;
    float closeZone = 250.0f;
    float minDistToNextPos = 320.0f;
    float maxDistToNextPos = 620.0f;
};

// eNaviMeshHelper: the enemy's navigation companion. It keeps the enemy's place on the navigation
// meshes, its group membership and its group's attack limit (through the enemy's eGroupCtrl),
// publishes the leader location, runs a script timer and holds the flock's direction history.
class eNaviMeshHelper : public Gadget {
    E_CLASS(eNaviMeshHelper)

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // Sends the enemy to a navigation point ("gotoNaviPtFromNmh").
    void gotoNaviPoint(eTransform* point);
    Actor* getLeader() const { return useLastNonNullHeroWhenCurrentIsNull ? lastLeader : leader; }
    void setFlockFlag(int flag) { flockFlag = flag; }
    // Whether the leader stands inside its triangle of this enemy's mesh; stores zoneDistance.
    bool zoneTest();

    // Script natives.
    float naviLocatorInit();
    void setCurrentSRPAsInitial();
    void startTimer() { timerElapsed = 0.0f; }
    void stopTimer() { timerElapsed = -1.0f; }
    float getElapsedTime() { return timerElapsed; }
    void rotateX(float degrees) { rotateAbout(ePoint3(1, 0, 0), degrees); }
    void rotateY(float degrees) { rotateAbout(ePoint3(0, 1, 0), degrees); }
    void rotateZ(float degrees) { rotateAbout(ePoint3(0, 0, 1), degrees); }

    static int meta(eObject* object, eMsg* msg);

    eNaviLocator locator;
    int flockFlag = 0;
    int flockIndex = -1;
    float surroundZone = 400.0f;
    float distFromCamera = 1000.0f;
    int historySize = 1;
    // The flock's direction history: historySize samples, written at historyNext.
    std::vector<ePoint3> history;
    int historyNext = 0;
    int flockCounter = 1;
    float flockScale = 1.0f;
    Actor* leader = nullptr;
    Actor* lastLeader = nullptr;
    bool useLastNonNullHeroWhenCurrentIsNull = false;
    eGroupCtrl* groupCtrl = nullptr;
    bool canChooseHero = true;
    bool heroInZone = true;
    float zoneDistance = 0.0f;
    float timerElapsed = -1.0f;
    float timeLimit = -1.0f;
    eTransform* naviPoint = nullptr;
    eNaviMesh* initialMesh = nullptr;
    int initialTriangle = -1;

private:
    void rotateAbout(const ePoint3& axis, float degrees);
};
