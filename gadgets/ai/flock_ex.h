// eFlockEx: the walking enemy's movement and sensing gadget. Each update it picks a goal (the
// target, a place beside the camera's view of it, the group manager's place, home, or a free
// numbered destination node), steers towards it over the navigation meshes while keeping apart from
// the actors touching its collision box, and moves, turns and grounds its actor; it also answers
// the enemy script's questions about the target, the camera, the mesh and its own progress. It needs
// the actor's eNaviMeshHelper (fatal when missing). The target is asked for anew every frame, never
// held; the destination list is shared by every eFlockEx of the level and held by index. Z is up and
// an actor faces its local (0, -1, 0). Main thread only.
#pragma once

#include "engine/navi/navi_world.h"
#include "gadgets/ai/base_ctrl.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <vector>

class eNaviMeshHelper;
class eSpline3D;
class eNode;
class eTransform;

class eFlockEx : public eBaseCtrl {
    E_CLASS(eFlockEx)

    enum Orientation : int { LEFT = 1, RIGHT = 2, FORWARD = 4, BACK = 8 };
    static constexpr int PROGRESS_FRAMES = 10;
    static constexpr float LOOK_AHEAD = 100.0f;

    struct Destination {
        eRef<eTransform> node;
        bool free = true;
    };
    struct Obstacle {
        ePoint3 centre{0.0f, 0.0f, 0.0f};
        float radius = 0.0f;
    };

    eFlockEx();
    ~eFlockEx() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    void onStateLeave(State* left) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;

    // Where p lies around the actor: LEFT, RIGHT, FORWARD or BACK, against its facing, or against
    // its motion once it moved more than 0.1 since the last frame.
    static int orientationOf(Actor* actor, const ePoint3& p);
    // LEFT or RIGHT.
    static int halfOf(Actor* actor, const ePoint3& p);
    // The camera's horizontal view direction; (1, 0, 0) without an observer.
    static ePoint3 cameraViewDir();
    // 470 behind the hero along the view, or the observer's place without a hero.
    static ePoint3 cameraApex();
    static bool isPointInCameraView(const ePoint3& p, float halfAngle);
    // +1 on the line through the apex along the view or to its right, else -1.
    static int cameraSideOf(const ePoint3& p);

    Actor* target() const;
    ePoint3 cameraViewConePoint();
    // Holds the nearest free destination; false when none is free.
    bool chooseNaviPoint();
    // Clamps x and y of p into the owner's box (owner cells 7-9: full extents in its local frame);
    // false, p unchanged, when p is inside or there is no box.
    bool clampToOwnerBox(ePoint3& p) const;
    Obstacle findObstacle() const;
    // The mean mesh height at p and the four points probe away along x and y that are on the mesh.
    float averageMeshHeight(const ePoint3& p, float probe) const;
    // "recalcSpeedToHeroFromAnim".
    void recalcSpeedToHeroFromAnim();
    void freeCurrentNavi();

    // The level's destination nodes "DestPoint01", "DestPoint02", ... up to the first gap.
    static std::vector<Destination>& destinations();
    static void buildDestinations();
    // The destination name of n, formatted within its buffer whatever n is.
    static eString destinationName(int n);

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    float forceSpeed = -1.0f;
    bool gotoInitialPos = false;
    bool useVerticalTrace = false;
    bool useZOffsetInterpolation = true;
    float zOffsetInterpolation = 1.0f;
    float zOffset = 0.0f;
    float subtractFromAnimLength = 0.0f;
    bool gotoCameraViewCone = false;
    float offsetToPosInCVC = 700.0f;
    bool enableRotation = true;
    bool useETargetingFuncionality = false;
    bool inverseETargeting = false;
    bool gotoNaviPoint = false;
    bool useNaviPtFromNmh = true;
    bool setupRotFromInitial = false;
    bool useLastAttackerInsteadOfHero = false;
    bool treatHeroAsObstacle = false;
    bool jumpToHero = false;
    float initSpeed = 20.0f;
    bool fall = false;
    bool preserveDir = false;
    float jumpH = 100.0f;
    float jumpSc = 1.0f;
    bool gotoAllocatedPos = false;
    bool gotoHeroAttackPos = false;
    bool useGravity = false;
    bool freeFall = false;
    bool freeFall2Hero = false;
    bool travelUp = false;
    bool useOldSeparation = false;
    bool traceHeroSpeed = false;
    float fallH = 50.0f;
    float separation = 1.0f;
    float forceField = 1.0f;
    float targetForce = 1.0f;
    float forcesInterpolation = -1.0f;
    float rotationInterpolation = 0.3f;
    bool disableDummyScaling = true;
    float eyeReach = 0.0f;
    bool invertDir = false;
    bool setupDirFromRot = true;
    bool setupDirFromHeroYaw = false;
    bool setupDirPerpendicularToInitHeroVec = false;
    bool setupDirFromActorToHeroVec = false;
    bool enableEnterExecuteInSubstates = false;
    eString nodeName;
    eString nodeAxis;

    // State.
    ePoint3 goal{0.0f, 0.0f, 0.0f};
    eNaviWorld::Location goalAt;
    bool onGround = true;
    // Index into destinations(); -1 when none is held.
    int destination = -1;
    eNaviMeshHelper* helper = nullptr;
    Gadget* killer = nullptr;
    int cameraSide = 0;
    int preferredCameraSide = 0;
    std::vector<float> progress;
    eRef<eSpline3D> spline;
    float splineT = 0.0f;
    ePoint3 jumpVelocity{0.0f, 0.0f, 0.0f};
    ePoint3 direction{0.0f, 0.0f, 0.0f};
    State* beginState = nullptr;
    ePoint3 lastPosition{0.0f, 0.0f, 0.0f};
    int traceGadgetIndex = -1;

private:
    // One update's steps (flock_movement.cpp).
    bool pickGoal(Actor* me, Actor* targetActor);
    ePoint3 attraction(const ePoint3& p, ePoint3& nodeVector) const;
    ePoint3 obstacleSteering(const ePoint3& p, const ePoint3& oldDir, bool moving) const;
    ePoint3 oldSeparation(Actor* me) const;
    void smoothDirection(const ePoint3& total);
    float speedFor(Actor* me, Actor* targetActor, float s, float& rootLength);
    bool motionModes(Actor* me, Actor* targetActor, ePoint3& n, const ePoint3& p, const ePoint3& v,
                     const ePoint3& weightedSeparation, float s);
    void ground(Actor* me, ePoint3& n, const ePoint3& p, const ePoint3& d0, const ePoint3& nodeVector,
                bool modes, bool standing, float s);
    void rotate(Actor* me, Actor* targetActor, const eQuat& startRotation, float s);
    void setupDirection(Actor* me);
    void setupJump(Actor* me);
    bool buildSplineFrom(const std::vector<ePoint3>& points, float meshBase);
    bool advanceSpline(ePoint3& n, float amount);
    bool buildHops(Actor* me, Actor* targetActor);
    bool onLocatorMesh(const ePoint3& p, ePoint3& out) const;
    float meshHeightUnder(const ePoint3& p, float fallback) const;
};
