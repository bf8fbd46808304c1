// Texture scrolling by an actor's outer time. eActorTimeTexTransformCtrl is a float controller
// whose value, at any frame, is its actor's outer time (which scripts set and run through the
// pivot's outer-time methods); the actor is not owned (the scene holds it), and one made by the
// class factory has none and answers 0. eInstallActorTimeTexTransformCtrl makes one for its
// actor at begin and, on request, installs it as the U or V offset controller of a mesh's first
// texture layer. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eNode;
class eTexTransform;

class eActorTimeTexTransformCtrl : public eCtrl<float> {
    E_CLASS(eActorTimeTexTransformCtrl)

    eActorTimeTexTransformCtrl() noexcept = default;
    explicit eActorTimeTexTransformCtrl(Actor* actor) noexcept : _actor(actor) {}
    // A clone follows the actor's clone when the actor is cloned with it.
    eActorTimeTexTransformCtrl(const eActorTimeTexTransformCtrl& source, eCloner& cloner);

    float evaluate(const eAnimate&) override { return value(); }
    float evaluate(float) override { return value(); }
    // Its value moves only as the actor's clock runs, which the controller itself does not know.
    bool isAnimated() override { return false; }
    // The actor, as an object reference.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eActorTimeTexTransformCtrl(*this, cloner); }

    Actor* actor() const noexcept { return _actor; }

private:
    float value() const;

    Actor* _actor = nullptr;
};

class eInstallActorTimeTexTransformCtrl : public Gadget {
    E_CLASS(eInstallActorTimeTexTransformCtrl)

    eInstallActorTimeTexTransformCtrl();
    ~eInstallActorTimeTexTransformCtrl() override;

    Actor* begin(Actor* owner, State* state) override;

    // Script interface. Without a node the controller goes to a transform nothing uses.
    void installUCtrl(eNode* node);
    void installVCtrl(eNode* node);

    eActorTimeTexTransformCtrl* controller() const noexcept { return _ctrl.get(); }

    static int meta(eObject* object, eMsg* msg);

private:
    // The texture transform of the mesh's first layer; fatal when the mesh cannot scroll.
    eTexTransform* transformOf(eNode* node);
    void install(eNode* node, int channel);

    eRef<eActorTimeTexTransformCtrl> _ctrl;
    eRef<eTexTransform> _unused;
};
