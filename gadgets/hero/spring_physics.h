// eSpringPhysics2: the hero's flight from a springboard. "startFlyUp" takes the launcher the hero's
// eSpringTrunkHolder last took and flies the hero from where it stands to the launcher's target
// along an eased path, without collisions (touches still happen), facing the flight; on arrival
// the hero hears "reachedEnd" and keeps the launcher's end speed. Outside a flight it moves the
// hero as a jump does. The flight travels in the hero's network record. eExactRotCtrl is a
// rotation controller that always yields its stored rotation. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/model/model_cache.h"
#include "gadgets/hero/jump_physics.h"
#include "gadgets/hero/replication.h"
#include "lang/ref.h"
#include "lang/string.h"

class eSpringTrunk2;
class eSpringTrunkHolder;

class eExactRotCtrl : public eCtrl<eQuat> {
    E_CLASS(eExactRotCtrl)

    eExactRotCtrl() noexcept = default;
    eExactRotCtrl(const eExactRotCtrl& source, eCloner& cloner)
        : eCtrl<eQuat>(source, cloner), rotation(source.rotation) {}
    eObject* clone(eCloner& cloner) override { return new eExactRotCtrl(*this, cloner); }

    eQuat evaluate(float) override { return rotation; }
    using eCtrl<eQuat>::evaluate;

    eQuat rotation = eQuat::identity();
};

class eSpringPhysics2 : public eJumpPhysics, public eXformOp, public eReplicationClient {
    E_CLASS(eSpringPhysics2)

    // The record's size after and during a flight.
    static constexpr int REPLICA_ARRIVED_SIZE = 3;
    static constexpr int REPLICA_FLYING_SIZE = 63;
    static constexpr std::uint16_t NO_MASTER = 0xFFFF;
    // A step longer than this (frames) is cut, so a stall does not throw the hero past the target.
    static constexpr float MAX_STEP = 3.0f;

    eSpringPhysics2() = default;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State* entered) override;
    void restart() override;
    void moveAndCollide() override;
    void afterMove() override;
    ePoint3 computeMotion() override;
    void applyXformOp(eMatrix4& matrix) override;
    static int meta(eObject* object, eMsg* msg);

    int writeReplica(std::uint8_t* buffer) override;
    void readReplica(const std::uint8_t* buffer, int size) override;
    void dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) override;

    // The flight from launcher m, starting where the hero stands.
    void startFlight(eSpringTrunk2* m);
    // The script's messages.
    void startFlyUp();
    void startFlyDown();
    void extendMasterRange();

    // The holder to use instead of the one the actor's states declare.
    void setTrunkHolder(eSpringTrunkHolder* holder) noexcept { trunkHolder = holder; }
    bool isFlying() const noexcept { return master && !reachedEnd; }

    eSpringTrunk2* master = nullptr;
    bool reachedEnd = true;
    ePoint3 startPoint{0.0f, 0.0f, 0.0f};
    eRef<eExactRotCtrl> alignCtrl;
    bool aligning = false;
    eRefCounter* savedBoneCtrl = nullptr;
    eRefCounter* alignBone = nullptr;
    ePoint3 demandDirection{0.0f, 0.0f, 0.0f};
    ePoint3 iniDirection{0.0f, 0.0f, 0.0f};
    float distanceToDest = -1.0f;
    ePoint3 fakePos{0.0f, 0.0f, 0.0f};
    float flyTime = 0.0f;
    float totalFlyTime = 0.0f;
    bool verticalTrajectory = false;
    float flyDownSpeed = 0.0f;
    int flyDownMode = 0;
    float flyDownTime = 0.0f;
    eString alignBoneName;
    eQuat restRotation = eQuat::identity();
    eSpringTrunkHolder* trunkHolder = nullptr;

private:
    ePoint3 flightMotion();
    // The stick's steering of a flight.
    void steerFlight();

    // This frame's motion came from the flight.
    bool _flightFrame = false;
};
