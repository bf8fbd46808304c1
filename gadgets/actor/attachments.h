// Gadgets that tie one node's transform to another while a state is active. eObjectLinker hangs a
// prop under one of its actor's bones and later puts it back where the actor stands; eLinkToObject
// makes its actor follow a transform with eased blends in and out; eCopyXform copies one named
// node's world placement onto another after the world update. The nodes followed and copied are
// held counted, and one that leaves the scene ends the link (or the copy) as an unlink would, so a
// detached node is never read after it is freed. Main thread only.
#pragma once

#include "lang/math/srp.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/runtime_link.h"

class eGroup;
class eNode;
class eTransform;

class eObjectLinker : public Gadget {
    E_CLASS(eObjectLinker)

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void attachAndHide(eNode* node);
    void unlinkObject();

    static int meta(eObject* object, eMsg* msg);

    bool attached = false;
    bool unlinkRequested = false;
    eRef<eGroup> bone;
    eRef<eNode> object;
    eRef<eNode> formerParent;
    float savedScale = 1.0f;
    std::uint32_t savedNoCollideFlags = 0;
    eNode* env = nullptr;
    eString boneName;

private:
    void detach(bool keepPlace);
    bool _warned = false;
};

class eLinkToObject : public Gadget, public eRuntimeCallback {
    E_CLASS(eLinkToObject)

    ~eLinkToObject();

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onStateEnter(State*) override {}
    void update(eAnimate* animation) override;
    void restart() override;
    // The follow step.
    void call() override;

    void linkTo(eTransform* node);
    void unlink();
    void interpolateToAndUnlink(const ePoint3& position, const eQuat& rotation);

    static int meta(eObject* object, eMsg* msg);

    eRef<eTransform> target;
    ePoint3 posOffset{0.0f, 0.0f, 0.0f};
    bool ignoreRotation = false;
    eQuat startWorldRotation = eQuat::identity();
    float rotationMaxInterpTime = -1.0f;
    float rotationElapsed = 0.0f;
    bool disableSRPInheritance = false;
    eQuat targetRotationAtLink = eQuat::identity();
    eSRP startLocalSRP = eSRP::identity();
    eSRP finalSRP = eSRP::identity();
    float linkElapsed = 0.0f;
    float interpolationTime = 0.0f;
    float unlinkElapsed = -1.0f;
    bool keepStartRotation = false;
    bool useUpdate = false;

private:
    bool _registered = false;
};

class eCopyXform : public Gadget, public eRuntimeCallback {
    E_CLASS(eCopyXform)

    ~eCopyXform();

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    void restart() override;
    // The copy step.
    void call() override;

    static int meta(eObject* object, eMsg* msg);

    eRef<eTransform> source;
    eRef<eTransform> target;
    eString sourceName;
    eString targetName;
    bool active = false;

private:
    bool _registered = false;
};

// The frames advanced by the current update as the current scene holds them (1 without a scene).
float sceneFrameStep();
