// eHeroParent: the gadget of an actor that carries another (a horse under its rider). It names the
// link bone and the child, links and unlinks the child's eParentListener on script command,
// mirrors its own animations on the child, checks once per level (checkAllQueued, after the
// level has loaded) that the child has the tracks its states use, and passes kills, energy
// losses and other commands on. It is a commitable of the application: a child that rode it at
// the commit is put back on at restart. Missing bone, child, Anim gadget or listener, a wrong
// begin order and too many missing animations are fatal. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class Anim;
class eNode;
class eParentListener;

class eHeroParent : public Gadget, public eCommitable {
    E_CLASS(eHeroParent)

    // Death types "setDieType" takes.
    static constexpr std::int32_t DEATH_NORMAL = 1;

    eHeroParent();
    ~eHeroParent() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void onStateEnter(State* entered) override;
    bool status(const eString& name, eObject* argument) override;
    bool wantsScriptUpdate() override { return true; }
    void commit() override;

    static int meta(eObject* object, eMsg* msg);

    // The child the game application made for this actor's "childName"; begin keeps it.
    void setChild(Actor* child) noexcept { childActor = child; }
    // The animation check of every gadget begun with a child since the last call; empties the queue.
    static void checkAllQueued();
    // Gadgets waiting for the check.
    static int queuedCount() noexcept;

    void linkToMe();
    void detachFromMe();
    void reattach();
    void setDieType(const eString& name);
    // Script functions.
    void findDismountPt();
    void findOtherDismountPt();
    void enterPreMounting();
    void enterPreMountingRight();
    bool isActive();

    eNode* boneNode = nullptr;
    Actor* childActor = nullptr;
    eParentListener* childListener = nullptr;
    State* parentState = nullptr;
    Anim* parentAnim = nullptr;
    eArray<std::int32_t> trackMap;
    bool checkRanges = true;
    eString childName{"hero"};
    eString linkBone{"+zub"};
    bool checkPowerUps = true;
    bool playAnims = true;
    bool useAnim0 = false;
    std::int32_t dieType = DEATH_NORMAL;
    bool reattachOnRestart = false;
    bool startRidePending = false;
    bool skipSRPSetupWhenReataching = false;
    ePoint3 naviPointPos{0.0f, 0.0f, 0.0f};
    bool hasNaviPoint = false;
    bool isHeroInvisibleForEnemies = false;
    eNode* waitingZone = nullptr;
    bool enableNoCollide = false;
    std::int32_t expect = -1;
    bool warnIfNoAnims = true;
    bool lnkInterpEnabled = false;
    bool autoLink = false;

private:
    void checkAnimations();
    void checkBeginOrder();
    void reactivateZone();
    void naviJump(const ePoint3& position);

    // The application whose commit list holds this gadget, if any.
    eApplication* _commitList = nullptr;
};
