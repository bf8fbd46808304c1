// eParentListener: the gadget of an actor that another actor can carry (a rider on a horse). The
// carrier's eHeroParent decides when to link and unlink; this gadget moves the child: the walk to
// the mounting spot, the blend or jump onto the carrier's link bone, the mount and dismount
// windows of the child's animations, riding glued to the bone (with the carrier's animations
// played on the child and the child's collision action swept along its path) and the
// straightening after unlinking. While linked the child's node is written every frame; its own
// movement gadget is expected to idle. Nodes and actors it names belong to the scene and are not
// counted. Main thread only.
#pragma once

#include "gadgets/hero/merek.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class Anim;
class eHistory;
class eNode;
class eTransform;

class eParentListener : public Gadget {
    E_CLASS(eParentListener)

    // The spots beside the reference actor lie this far along its local X.
    static constexpr float SPOT_OFFSET = 54.05f;
    // Frames of the link blend and of the straightening after unlinking.
    static constexpr float LINK_FRAMES = 15.0f;

    // A parent animation to be played on the child: the Anim gadget's play arguments.
    struct AnimRequest {
        std::int32_t track = -1;
        float blend = 0.0f;
        float latency = 0.0f;
        float easeFrom = 0.0f;
        float easeTo = 0.0f;
        bool loop = false;
    };

    eParentListener();
    ~eParentListener() override;

    // Fatal without an Anim gadget in the actor.
    Actor* begin(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;

    static int meta(eObject* object, eMsg* msg);

    // The carrier's side; parentActor, parentBone, checkPowerUps and linkInterp are set first.
    void linkToParent();
    void unlink();
    void setPendingAnim(bool loop, int track, float blend, float latency, float easeFrom, float easeTo);
    void startPreMounting() { startPreMountingOn(true); }
    void startPreMountingRight() { startPreMountingOn(false); }
    void findDismountSpot() { findSpot(true); }
    void findOtherDismountSpot() { findSpot(false); }
    void jumpToParentNavi(const ePoint3& position, eNode* node);
    // Sends the named event to the child actor.
    void sendEvent(const char* name);
    void getKilled() { sendEvent("getKilled"); }
    void forcedJump() { sendEvent("forcedJump"); }
    void setHeroImmortal(float time);

    // The actor the mounting and dismounting spots are taken from: the parent when it is a player's
    // hero ("$hero", "$hero-<n>"), else the scene's "$hero".
    static Actor* mountReference(Actor* parent);

    // Sweep placements made by the last linked frame (0 when none ran).
    int sweepsLastFrame() const noexcept { return _sweepsLastFrame; }

    eNode* parentBone = nullptr;
    Actor* heroRef = nullptr;
    Actor* parentActor = nullptr;
    bool linked = false;
    Anim* childAnim = nullptr;
    State* state = nullptr;
    AnimRequest pendingAnim;
    bool ignoreParentAnim = false;
    bool stayInPoint = false;
    bool jumpPending = false;
    bool checkPowerUps = false;
    eMerekIA sweepAction;
    eHistory* childHistory = nullptr;
    bool sweepSetupPending = true;
    AnimRequest savedAnim;
    bool jumpToNavi = false;
    ePoint3 naviJumpPos{0.0f, 0.0f, 0.0f};
    bool pressOtoUseEnabled = false;
    bool steeringEnabled = true;
    eNode* naviJumpNode = nullptr;
    float unlinkTimer = -1.0f;
    eQuat unlinkTilt = eQuat::identity();
    bool linkInterp = false;
    ePoint3 linkStartPos{0.0f, 0.0f, 0.0f};
    eQuat linkStartRot = eQuat::identity();
    ePoint3 spotPos{0.0f, 0.0f, 0.0f};
    eQuat spotRot = eQuat::identity();
    eQuat dismountStartRot = eQuat::identity();
    eQuat dismountEndRot = eQuat::identity();
    float linkTime = 0.0f;
    float linkDuration = 0.0f;
    float mountStart = 30.0f;
    float mountStop = 45.0f;
    float dismountStart = 20.0f;
    float dismountStop = 35.0f;
    float dismountTime = 0.0f;
    float mountTime = 0.0f;
    bool preMounting = false;
    float preMountDuration = 1.0f;
    float preMountTime = 0.0f;
    ePoint3 preMountStartPos{0.0f, 0.0f, 0.0f};
    eQuat preMountStartRot = eQuat::identity();
    bool jumpOnBiped = false;
    bool leftSide = false;
    Gadget* powerUpManager = nullptr;
    bool rtcRunning = false;

private:
    void startPreMountingOn(bool left);
    void findSpot(bool left);
    void straighten(float step);
    void updateLinked(float step);
    // Where the child stands this frame while linked and not blending: the walk, the mount and
    // dismount windows or the bone; true when the child is walking, mounting or dismounting.
    bool placeOnParent(const eSRP& bone, float step);
    void launchJump(const ePoint3& bone);
    void leanTowards(const eQuat& bone, float step);
    void sweep(const ePoint3& from, const ePoint3& to);

    int _sweepsLastFrame = 0;
};
