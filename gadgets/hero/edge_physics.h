// eEdgePhysics: the movement gadget of the hero hanging on a ledge. The free movement's edge
// detector leaves the edge it found in the motion history; with "hanging" set this gadget blends
// the hero from where it entered the state into the hanging pose in front of that edge, keeps it
// there while the edge's node moves and holds the camera target at the edge. It also answers the
// detector's questions: where the hero would hang, and whether it can get there. Not hanging, it
// moves as the free movement and lets go of the edge. Main thread only.
#pragma once

#include "gadgets/hero/jump_physics.h"

class eCameraTargetLink;
class State;

// A jump gadget in C++ and to scripts; its class row names the free movement as parent.
class eEdgePhysics : public eJumpPhysics {
    E_CLASS(eEdgePhysics)

    // The modes of hangTransform.
    enum HangMode : int { HOLD_CAMERA = 0, POSE = 1, POSE_AND_CAMERA = 2 };

    eEdgePhysics() = default;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State* entered) override;
    void onStateLeave(State* left) override;
    void restart() override;
    void moveAndCollide() override;
    ePoint3 computeMotion() override;
    static int meta(eObject* object, eMsg* msg);

    // The hanging pose in front of the history's edge; false (nothing written) without an edge.
    // HOLD_CAMERA and POSE_AND_CAMERA hold the camera target at the edge once the blend is over;
    // HOLD_CAMERA computes no pose.
    bool hangTransform(ePoint3& position, eQuat& rotation, int mode);
    // Whether the hero's collision shape, carried from start to the hanging pose of the history's
    // edge, is pushed, hit or stopped on the way.
    bool isHangBlocked(const ePoint3& start);
    // The number of steps of that carry for a horizontal distance.
    static int hangTestSteps(float horizontalDistance);

    bool wasCameraNotified() const noexcept;

    eCameraTargetLink* cameraTarget = nullptr;
    State* ownState = nullptr;
    bool hanging = false;
    float d = 0.0f;
    float H = 0.0f;
    float interpTime = 0.0f;
    float interpTotal = 3.0f;
    ePoint3 startPos{0.0f, 0.0f, 0.0f};
    eQuat startRot = eQuat::identity();
    int cameraNotifyCount = 0;
};
