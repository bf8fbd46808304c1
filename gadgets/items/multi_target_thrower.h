// eMultiTargetThrower: the thrower of a character or a cannon that throws eggs from an egg pool. It
// holds one egg at a bone, picks a target among the registered egg targets (inside a view cone in a
// local game, by a distance-and-angle score in a networked one, or near a 2D cursor), shows a sight
// on the current target and up to ten target markers, scales the throw with a power arrow and
// hands each released egg the launch messages its thrown-object gadget consumes. On a networked
// machine that is not the server it moves no eggs itself: the net layer replays the server's
// carrier indices through throwEgg and releaseEgg. Time is in frames. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/gadgets/actor_thrower.h"

#include <cstdint>

class eEggTarget;
class eEggsFactory;
class eGroup;
class eNode;
class eObserver;
class ePadGadget;
class eParentListener;
class ePivot;
class ePowerArrowGadget;
class eTransform;

// Whether the two actors' scripts are (or extend) a pair of partner kinds, in either order.
bool arePartnerActors(const Actor* a, const Actor* b);

class eMultiTargetThrower : public eActorThrower, public ePostUpdateCallback {
    E_CLASS(eMultiTargetThrower)

    static constexpr int MAX_LISTED = 10;
    static constexpr float MARKER_HEIGHT = 120.0f;
    // What each marker shows, in screen units.
    static constexpr const char* MARKER_PICTURE = "menu\\UserInterface\\cannonCursor_frame.tga";
    static constexpr float MARKER_SIZE = 32.0f;
    static constexpr float CURSOR_RADIUS = 64.0f;
    static constexpr float SCREEN_LIMIT = 0.95f;
    static constexpr float ARROW_FRAMES = 30.0f;

    eMultiTargetThrower();
    ~eMultiTargetThrower() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void onPostUpdate() override;

    // The net layer's calls (a replicated carrier index naming this thrower, or falling back).
    void takeActor(Actor* egg) override { throwEgg(egg); }
    void releaseActor(Actor* egg) override { releaseEgg(egg); }
    virtual void throwEgg(Actor* egg);
    virtual void releaseEgg(Actor* egg);
    virtual void throwCarried();

    void showAtBone();
    void requestThrow();
    // One update of dt frames.
    void advance(float dt);
    void postUpdate();

    // The target the throw would choose now (local: the cone; networked: the score), as a registry
    // index, -1 for none.
    int chooseTarget();
    int chooseByCone();
    int chooseByScore();
    int chooseNearCursor();
    void getNextTarget();
    void discardTarget();
    void tryToAcquireTarget();
    // Hidden eggs go back to the pool; the visible ones hang under the egg group again.
    void reparentAll();
    eEggTarget* currentTarget() const;

    // Frames-to-distance of the power arrow: minThrowDistant at 0, maxThrowDistant at 30 frames.
    float throwDistance(float arrowTime) const;
    bool areMyEggsReleased();
    // Where the camera shows p on the 640 x 480 screen; false behind it or near the edge.
    bool screenPoint(const ePoint3& p, float& x, float& y) const;
    // A camera throw's aim: a transform at the gun node (the camera when there is none) whose forward
    // (0, -1, 0) points at what the ray through the pad's cursor meets within 3000 units, or at the
    // ray's end.
    eRef<eTransform> cameraAim() const;
    eTransform* gun() const noexcept { return _gun; }
    int carrierIndex() const noexcept { return int(registryIndex()); }
    eEggsFactory* pool() const noexcept { return _pool; }
    Actor* carried() const noexcept { return _carried; }
    eTransform* linkBone() const noexcept { return _linkBone; }
    Actor* lastReleased() const noexcept { return _lastReleased; }
    eGroup* eggGroup() const noexcept { return _eggGroup; }
    ePivot* sight() const noexcept { return _sight; }
    eTransform* marker(int i) const noexcept { return _markers[i]; }
    const eArray<eEggTarget*>& listedTargets() const noexcept { return _listed; }

    static int meta(eObject* object, eMsg* msg);

    eString linkBoneName;
    eString directionBoneName;
    eString gunXformName;
    bool autoTargetSearching = true;
    float coneH = 32.0f;
    float coneV = 40.0f;
    float waitToShowTime = 40.0f;
    float waitToThrowTime = 40.0f;
    bool multiFactory = false;
    bool attachToSceneRoot = false;
    eString sightArName;
    float minAutoTargetDistance = 1000.0f;
    float minStrafeTargetDistance = 2000.0f;
    float maxTargetingDist = 2000.0f;
    bool sightEnabled = true;
    eEggsFactory* factory = nullptr;
    eParentListener* parentListenerGadget = nullptr;
    ePowerArrowGadget* powerArrowGadget = nullptr;
    float linkedBoneLocalOffsetX = 0.0f;
    float linkedBoneLocalOffsetY = 0.0f;
    float linkedBoneLocalOffsetZ = 0.0f;
    std::int32_t numToThrow = 1;
    bool autoShow = false;
    bool recalcWorldSRPDuringThrow = false;
    bool autoRetarget = false;
    float minThrowDistant = 762.0f;
    float maxThrowDistant = 2500.0f;
    bool useOrientationFromCamera = false;
    bool usePositionFromActor = false;
    bool findTargetUsing2DProjection = false;
    bool enableMultiTargetDisplay = false;
    bool canEggsInheritLighting = false;

    // The camera the cursor and the markers are measured with; the application's when null.
    eObserver* camera = nullptr;
    // The longest camera-throw ray, and the collision kinds it stops at.
    static constexpr float CAMERA_RAY_LENGTH = 3000.0f;
    static constexpr int CAMERA_RAY_KIND = 0x38;
    ePoint3 cursor{0.0f, 0.0f, 0.0f};
    std::uint8_t throwPending = 0;
    float throwTimer = 0.0f;
    float showTimer = 0.0f;
    std::uint8_t carrying = 0;
    std::int32_t targetIndex = -1;
    std::uint8_t hasTarget = 0;
    std::uint8_t strafeMode = 1;
    float selectionRange = 1000.0f;
    // Set by the pool when the thrower sits inside an egg.
    bool livesInEgg = false;

private:
    void linkEgg(Actor* egg);
    void hideSight();
    void findBones(Actor* owner, State* state);
    void makeEggGroup(Actor* owner);
    void makeSight();
    void makeMarkers();
    eNode* entryBoxOwner() const;
    bool aimDirection(ePoint3& origin, ePoint3& direction) const;
    eRefCounter* forwardParameter() const;
    void findGun(Actor* owner, State* state);
    eObserver* aimingCamera() const;

    eTransform* _linkBone = nullptr;
    eTransform* _directionBone = nullptr;
    eEggsFactory* _pool = nullptr;
    eRef<Actor> _carried;
    Actor* _lastReleased = nullptr;
    eGroup* _eggGroup = nullptr;
    eRef<ePivot> _sight;
    eRef<eRefCounter> _forward;
    eArray<eEggTarget*> _listed;
    eRef<eGroup> _markerGroup;
    eTransform* _markers[MAX_LISTED] = {};
    bool _callback = false;
    // Camera throws: the gun node under the owner's player camera, that camera, and the owner's pad.
    eTransform* _gun = nullptr;
    eObserver* _gunView = nullptr;
    ePadGadget* _pad = nullptr;
};
