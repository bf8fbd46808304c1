// eWalkingPhysics: the hero on foot: standing, walking, running, backing up, sidestepping,
// attacking and blocking. Two motion models: the velocity model (the default), in which the stick
// acts in the hero's own frame and the heading follows the velocity through four speed ranges;
// and the root-motion model, in which the stick picks a heading seen from the camera and scales
// the animation's speed. The rest of the frame is the free movement's. Main thread only.
#pragma once

#include "gadgets/hero/item_services.h"
#include "gadgets/hero/physics.h"

class eWalkingPhysics : public ePhysics {
    E_CLASS(eWalkingPhysics)

    enum Range : int { STAND = 0, SLOW = 1, FAST = 2, BACK = 3 };
    static constexpr int MOTION_FAST = 2;
    static constexpr int MOTION_SLOW = 1;
    static constexpr int MAX_ENEMIES = 64;

    eWalkingPhysics() = default;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void restart() override;
    ePoint3 computeMotion() override;
    static int meta(eObject* object, eMsg* msg);

    // The range the stick (x, y; -y forward) leads to from range `from`; enteringBack tells whether
    // the back range is entered now.
    static int nextRange(int from, float stickX, float stickY, bool& enteringBack);
    // The enemy an attack along heading (a unit horizontal direction) from position picks: the
    // living one within reach (cosine × 100 + maxDist beyond its distance, cosine above cos 75°)
    // most straight ahead; -1 for none.
    static int pickEnemy(const ePoint3& position, const ePoint3& heading,
                         const eHeroItemServices::Enemy* enemies, int count, float maxDist);

    float getVelocityPercent();
    void enterAttacking();
    void isUnderAttackInBlock();

    bool useAnalog = true;
    bool doNotMove = false;
    bool walkToStand = false;
    int velocityRange = FAST;
    float slowModeStickRange = 0.95f;
    float minFastRate = 0.8f;
    float maxFastRate = 1.0f;
    int currVelocityRange = 0;
    float speed = 0.0f;
    float easeClock = 0.0f;
    float easeMaxTime = 100.0f;
    float easeFrom = 0.7f;
    bool usePrevSRPToQuant = false;
    bool isAttack = false;
    bool isBlock = false;
    bool attacking = false;
    eQuat attackRotation = eQuat::identity();
    bool isAlignInBlock = false;
    eNode* attackTarget = nullptr;
    float maxDistToEnemyCatch = 200.0f;
    bool isBiPed = false;
    bool isBraking = false;
    bool testResponse = true;

protected:
    ePoint3 velocityModel();
    ePoint3 rootMotionModel();
    // The direction the hero faces or the stick points (horizontal, unit).
    ePoint3 attackHeading() const;
    void pickAttackTarget();
    // The heading that looks along the world direction d.
    static eQuat headingAlong(const ePoint3& d);

private:
    eSRP _previousSRP = eSRP::identity();
    bool _hasPreviousSRP = false;
};
