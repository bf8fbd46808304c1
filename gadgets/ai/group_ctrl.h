// The two gadgets that make an actor an enemy of theGroupManager: eGroupCtrl registers the enemy,
// holds its group (the player whose hero it fights) and gives its script the manager's coins,
// semaphores and queries; eGroupInfo carries the enemy's tuning values. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

class eNaviMesh;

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

// The enemy's navigation companion, as far as the manager reads it: the mesh and triangle its
// enemy stands on and the navigation point it is heading for.
class eNaviMeshHelper : public Gadget {
    E_CLASS(eNaviMeshHelper)

    void gotoNaviPoint(int point) { heading = point; }

    static int meta(eObject* object, eMsg* msg);

    eNaviMesh* mesh = nullptr;
    int triangle = -1;
    int heading = -1;
};
