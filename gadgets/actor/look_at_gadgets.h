// The look-at family built on eLookAtCtrl: ePadLookAtCtrl turns a head toward an eLookAtMeZub
// that asked for it (and glances around at random); ePadRot lets the stick aim a part within its
// limits, with a sight on screen; eSetRotation turns a part to a commanded angle over a time;
// eNeckCtrl follows a target point within yaw and pitch limits. On a bone in operation mode the
// part ePadRot, eSetRotation and the neck's vertical step write has no wrapper, and they do
// nothing there. Main thread only.
#pragma once

#include "gadgets/actor/look_at_ctrl.h"

class ePadGadget;

class ePadLookAtCtrl : public eLookAtCtrl {
    E_CLASS(ePadLookAtCtrl)

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool wantsScriptUpdate() override { return true; }

    // "lookAtMePlease" (insist false) and "lookAtMe" (insist true).
    void lookAt(eLookAtMeZub* zub, bool insisting);
    void stopLooking();

    static int meta(eObject* object, eMsg* msg);

    ePadGadget* padGadget = nullptr;
    eRef<eLookAtMeZub> target;
    bool usePadGadget = false;
    float frequency = 0.03f;
    float lookAtTimeOut = 30.0f;
    float notLookTimeOut = 30.0f;
    float lookTimer = 0.0f;
    bool looking = false;
    int secondAxis = 1;
    float rndLookTime = 30.0f;
    float rndNotLookTimeOut = 30.0f;
    float rndTimer = 0.0f;
    float rndFrequency = 0.5f;
    bool randomLooking = false;
    std::int32_t rndYaw = 0, rndPitch = 0;
    std::int32_t curYaw = 0, curPitch = 0;
    bool insist = false;

private:
    void lookAtTarget();
    void randomLook();
};

class ePadRot : public eLookAtCtrl {
    E_CLASS(ePadRot)

    ~ePadRot() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    ePadGadget* padGadget = nullptr;
    float maxYaw = 45.0f, minYaw = -45.0f, maxPitch = 15.0f, minPitch = -15.0f;
    float yaw = 0.0f, pitch = 0.0f;
    float yawStep = 10.0f, pitchStep = 10.0f;
    int secondAxis = 0;
    bool speed = false;
    bool allowPadManipulation = false;
    bool showSight = false;
    eRef<eNode> sightNode;

private:
    void setSightShown(bool shown);
    eNode* buildSight(eNode* root);
};

class eSetRotation : public eLookAtCtrl {
    E_CLASS(eSetRotation)

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // Starts turning from the present angle to degrees.
    void turnTo(float degrees);

    static int meta(eObject* object, eMsg* msg);

    float startAngle = 0.0f, targetAngle = 0.0f, currentAngle = 0.0f, time = 0.0f;
    float maxTime = 10.0f;

private:
    void apply();
};

class eNeckCtrl : public eLookAtCtrl {
    E_CLASS(eNeckCtrl)

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    ePoint3 currentTargetPoint();
    // The hero lies within degrees of the neck bone's facing.
    bool heroInsight(float degrees);
    void setTarget(eNode* node);

    static int meta(eObject* object, eMsg* msg);

    bool hasTargetPoint = false;
    ePoint3 targetPoint{0.0f, 0.0f, 0.0f};
    int yawAxis = 1;
    bool yawPostRotated = false;
    float yawMaxAngle = 45.0f, yawMinAngle = -45.0f;
    float pitchMaxAngle = 45.0f, pitchMinAngle = -45.0f;
    eString referenceBone;
    float yawMult = 1.0f, pitchMult = 1.0f;
    eNode* neckBone = nullptr;
    eNode* refBone = nullptr;
    bool active = false;
    ePoint3 refOffset{0.0f, 0.0f, 0.0f};
    ePoint3 localTargetOffset{0.0f, 0.0f, 0.0f};
    bool targetOffsetApliedOnTargetMove = false;
    bool pitchEnabled = false;
    bool useProceduralAnimation = false;
    float proceduralAnimationScale = 0.3f;
    float proceduralAnimationTempo = 1.0f;
    float phase = 0.0f;
    bool allowPitch = false, allowYaw = false;
    bool lookAtNegZ = false;
    eNode* targetNode = nullptr;
};

// eGiraffeNeck: lifts a neck node (or bone) so that it stays at least at a height that the hero
// movement gives it when it changes its collision shape. Puts back the node's controller at end.
class eExtraPosMultiCtrl;

class eGiraffeNeck : public Gadget, public eXformOp {
    E_CLASS(eGiraffeNeck)

    ~eGiraffeNeck() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void applyXformOp(eMatrix4& matrix) override;

    void setHeight(float newHeight, bool lift);

    static int meta(eObject* object, eMsg* msg);

    eRef<eExtraPosMultiCtrl> posCtrl;
    eNode* neckNode = nullptr;
    eString neckName{"Dummy01"};
    bool lifted = false;
    float height = 0.0f;

private:
    void uninstall();

    eRef<eNode> _neckHold;
    eRef<eModelCache> _cache;
};
