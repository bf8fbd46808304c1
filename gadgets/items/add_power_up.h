// eAddPowerUp: loads a power-up model (an actor built from its script, e.g. a piece of equipment)
// and hangs it on its owner: under a named node, under the scene-root group "eAddPowerUp group",
// or re-parented beside the owner where it follows the target node's animation. The model can face
// the camera, be detached, hear forwarded messages and be placed at a transform. The gadget holds
// the model and the target by reference between begin and end. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eGroup;
class ePivot;
class eSRPCombineCtrl;
class eTransform;

class eAddPowerUp : public Gadget {
    E_CLASS(eAddPowerUp)

    // The name the hung model takes.
    static constexpr const char* MODEL_NAME = "targetPowerUp";
    static constexpr const char* ROOT_GROUP_NAME = "eAddPowerUp group";

    eAddPowerUp();
    ~eAddPowerUp() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void detachModel();
    // Places the model at the transform's world position, unrotated, at scale 1.
    void enableAtXform(eTransform* at);
    bool isTargetVisible() const;
    Actor* getTarget();

    // The loader the model is fetched with from theFactory.
    static void loadModel(eRef<eRefCounter>& result, const char* name);
    static int meta(eObject* object, eMsg* msg);

    // Gadget parameters; begin replaces them with the state's when it declares them.
    eString nodeName;
    eString powerUpName;
    bool reattachToParentSpace = false;
    bool billboarding = false;
    bool useXformScale = false;
    bool attachToSceneRoot = false;

    eRef<ePivot> model;
    eRef<eGroup> target;
    eRef<eSRPCombineCtrl> combineSource;
    eGroup* rootGroup = nullptr;

private:
    void attachUnderSceneRoot();
    void reparent(Actor* owner);
    void groupCollisionBoxes(Actor* owner, eGroup* parent, int index);
    // The model at rest under the target: unrotated, at the origin, cancelling the target's scale.
    void placeUnderTarget();
};
