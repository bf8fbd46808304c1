// eHorseCameraCtrl: the riding camera. A follow camera whose per-update placement is replaced: the
// camera hangs on a damped spring behind a goal placed off the horse's body, an obstacle trace
// pulls the goal in, a filtered heading follow smooths the horse's turning and drives a sideways
// swing that leans the view into turns. Optionally it orbits at a fixed heading offset or sits at
// the rider's head. When the view is fitted, the camera is kept inside the level's paddock box and
// in front of its camera obstacles. Zone hints, messages and the field of view are the follow
// camera's. Angles are radians unless named degrees; time steps are frames of 1/30 s. Main thread
// only.
#pragma once

#include "gadgets/camera/follow_camera.h"
#include "lang/math/box.h"

#include <vector>

class eOde_horse;
class eTriMesh;

// What the riding camera reads of the horse it follows. The horse gadget answers through an
// adapter; tests hand in their own.
class eHorseCameraSource {
public:
    virtual float spineDeviation() = 0;
    // The chassis body: world position, rotation, velocity in units per second, and how far it
    // sits above the actor's origin.
    virtual ePoint3 bodyPosition() = 0;
    virtual eQuat bodyRotation() = 0;
    virtual ePoint3 bodyVelocity() = 0;
    virtual float bodyHeight() = 0;
    // The normalised tangent of the horse's path spline at its place.
    virtual ePoint3 splineDirection() = 0;

protected:
    ~eHorseCameraSource() = default;
};

class eHorseCameraCtrl : public eFollowCameraCtrl {
    E_CLASS(eHorseCameraCtrl)

    // The swing's limit either side.
    static constexpr float SWING_LIMIT = 50.0f;

    eHorseCameraCtrl();
    ~eHorseCameraCtrl() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    static int meta(eObject* object, eMsg* msg);

    // Controller interface.
    bool beginBlendIn() override;
    ePoint3& getLookAt(ePoint3& out) override;
    float getRoll() override;

    // Camera-target slots.
    ePoint3 getLookAtPoint() override;
    void fitTargetInView(eGameCamera* camera, const ePoint3& lookAt, float roll) override;
    bool allowsSubSteps() override { return true; }

    // Follow-camera slots.
    void updateFollow(float dt) override;
    void resetDistances() override;
    // The one virtual operation the riding camera adds after the follow camera's; nothing gives it a
    // meaning yet and it answers false, here and in any class that derives from this one unchanged.
    virtual bool extraOperation() { return false; }

    // The steps of an update, each usable alone.
    void followHeading(float dt);
    void swing(float dt);
    void chase(float dt);
    // Where the orbit placement puts the camera.
    ePoint3 orbitPosition();
    // The horse's path slope to add to the pitch; 0 unless asked for and known.
    float slopePitch();
    // The camera moved onto the walls of the paddock and the obstacles' near planes, as seen from
    // the look-at point.
    void clipCamera(ePoint3& camera, const ePoint3& lookAt);

    // The horse found at begin, or a test's stand-in (null: none).
    void setHorseSource(eHorseCameraSource* source) noexcept { _source = source; }
    // The horse gadget read through its own getters (null: none).
    void setHorse(eOde_horse* horse) noexcept {
        _odeSource.horse = horse;
        _source = horse ? &_odeSource : nullptr;
    }
    eHorseCameraSource* horseSource() const noexcept { return _source; }
    // The paddock box (world); invalid while maximum x < minimum x.
    void setPaddockBox(const eBox3& box) noexcept { _paddock = box; }
    const eBox3& paddockBox() const noexcept { return _paddock; }
    bool hasPaddock() const noexcept { return !(_paddock.maximum.x < _paddock.minimum.x); }
    void addObstacle(eTriMesh* mesh) { _obstacles.push_back(mesh); }
    int obstacleCount() const noexcept { return int(_obstacles.size()); }

    // Read by tests.
    float headingOutput() const noexcept { return _headingOut; }
    void setHeadingOutput(float heading) noexcept { _headingOut = _headingPrevOut = heading; }
    float headingError() const noexcept { return _headingError; }
    float swingPosition() const noexcept { return _swingPos; }
    float swingVelocity() const noexcept { return _swingVel; }
    const ePoint3& chasePosition() const noexcept { return _chasePos; }
    const ePoint3& chaseVelocity() const noexcept { return _chaseVel; }
    const ePoint3& chaseGoal() const noexcept { return _chaseGoal; }
    float freeDistance() const noexcept { return _freeDistance; }
    bool lastTraceHit() const noexcept { return _lastHit; }
    float chaseDivisor() const noexcept { return _divisor; }

    // Script properties, in their declared order.
    float ratioHeadSpineDeviationAngle = 0.6f;
    float yawOffsetDegress = 0.0f;
    float ratio = 0.5f;
    float cameraReturnRatio = 0.6f;
    float Kd = 0.0f;
    float rollFactor = 0.0f;
    float sideOffsetMultiplier = 20.0f;
    bool canUseSplineSlopePitch = false;
    float zoom = 1.0f;
    bool canUseCameraPaddockBox = true;
    bool canBlendTo = false;
    float yawOffset = 0.0f;
    float dumpCam = 0.45f;
    float springCam = 0.05f;
    float normalDistance = 800.0f;
    float sideCoeff = 30.0f;
    float relPosZ = 250.0f;
    float trgOffssetZ = 100.0f;
    float trgOffssetY = 200.0f;
    bool isFPPCam = false;
    FloatValue sideOffsetExtra;
    FloatValue targetDistExtra;
    FloatValue targetDist;
    FloatValue pitch;

private:
    // The horse's place and turn, from its body or, without a horse, the actor.
    ePoint3 horsePosition();
    eQuat horseRotation();
    // Where the chase goal lies before the obstacle trace.
    ePoint3 chaseGoalOf(const ePoint3& ahead);
    // The rider's head in world space, applied to the local point; false without a head.
    bool headPoint(const ePoint3& local, ePoint3& out);
    void findPaddock();

    // The adapter over the horse gadget found at begin.
    class OdeSource : public eHorseCameraSource {
    public:
        float spineDeviation() override;
        ePoint3 bodyPosition() override;
        eQuat bodyRotation() override;
        ePoint3 bodyVelocity() override;
        float bodyHeight() override;
        ePoint3 splineDirection() override;
        eOde_horse* horse = nullptr;
    };
    OdeSource _odeSource;
    eHorseCameraSource* _source = nullptr;

    eBox3 _paddock{ePoint3(0.0f, 0.0f, 0.0f), ePoint3(-1.0f, -1.0f, -1.0f)};
    std::vector<eTriMesh*> _obstacles;
    eRef<eNode> _childActor;
    eTransform* _head = nullptr;

    float _headingOut = 0.0f;
    float _headingPrevOut = 0.0f;
    float _previousDesired = 0.0f;
    float _previousOutForRate = 0.0f;
    float _headingError = 0.0f;
    float _swingPos = 0.0f;
    float _swingVel = 0.0f;
    ePoint3 _chasePos{0.0f, 0.0f, 0.0f};
    ePoint3 _chaseVel{0.0f, 0.0f, 0.0f};
    ePoint3 _chaseGoal{0.0f, 0.0f, 0.0f};
    float _freeDistance = 1000.0f;
    bool _lastHit = false;
    float _divisor = 1.0f;
};
