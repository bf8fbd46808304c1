// eTransform: a group that places its children. It holds a local transform relative to the nearest
// transform above, the world transform computed from it every frame (local first, then the parent's
// world), the world transform of the frame before, and an optional controller that animates the
// local transform. A changed world transform moves the node's collision box, sets WORLD_MOVED and
// tells the children their parent moved; drawing pushes the local transform on the context's
// matrix stack. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/scene/core/group.h"
#include "lang/math/srp.h"

class eTransform : public eGroup {
    E_CLASS(eTransform)

    // Live transforms (a statistic).
    static std::int32_t instanceCount() noexcept;

    eTransform();
    explicit eTransform(const eString& name, eGroup* parent = nullptr);
    // The group's copy and the three transforms; the controller is shared when the cloner shares
    // resources (IK slave controllers are always copied).
    eTransform(const eTransform& source, eCloner& cloner);
    ~eTransform() override;

    // The group's form and the controller are left out of quick saves; the two transforms always.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eTransform(*this, cloner); }

    // The transform lines ("& Transform[...]") when switched on, the group's dump, the controller.
    void dump(std::ostream& os, int indent) override;
    // Evaluates the controller into the local transform, composes the world transform, moves the
    // box, then updates the children with this node's world transform and moved flag.
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    // Nothing at a local scale of exactly 0; otherwise the children under the local transform on
    // the stack, with the debug axes outside the pass draws.
    void drawNode(eSceneDraw& context) override;
    void debugDrawNode(eSceneDraw& context) override;
    int accept(eIsectAction& visitor) override;
    // The children's sphere carried into the parent's space.
    void computeBound() override;
    // With an animation context the controller and the world transform are evaluated again.
    void restoreInitialState(eAnimate* animation) override;

    // worldSRP := localSRP composed with the parent transform's world (local alone at the top).
    virtual void updateWorldSRP();
    // Multiplies the top of the context's stack by the local transform.
    virtual void applyLocalTransform(eSceneDraw& context);

    // Replaces the local transform and marks the bound dirty.
    void setSRP(const eSRP& srp);
    const eSRP& getLocalSRP() const noexcept { return _localSRP; }
    const eSRP& getWorldSRP() const noexcept { return _worldSRP; }
    // Placed content takes a world transform before its next update composes one.
    void setWorldSRP(const eSRP& srp) noexcept { _worldSRP = srp; }
    // Moves and turns the node at once: the local and the world transform take the position and
    // rotation (for top-level actors, whose local space is the world), scale kept.
    void placeAt(const ePoint3& position, const eQuat& rotation);
    const eSRP& getPrevWorldSRP() const noexcept { return _prevWorldSRP; }
    void setPrevWorldSRP(const eSRP& srp) noexcept { _prevWorldSRP = srp; }
    eCtrl<eSRP>* getSRPCtrl() const noexcept { return _srpCtrl; }
    void setSRPCtrl(eCtrl<eSRP>* ctrl);

    static int meta(eObject* object, eMsg* msg);

protected:
    // The debug axes of the key 'g': their length and line width, and whether they show at every
    // press count (pivots) or only at odd ones.
    struct DebugAxes {
        float length;
        float lineWidth;
        bool everyPress;
    };
    virtual DebugAxes debugAxes() const { return {10.0f, 1.0f, false}; }
    // Draws the debug axes of the press count of the key 'g'.
    void drawDebugAxes(eSceneDraw& context);

    eRef<eCtrl<eSRP>> _srpCtrl;
    eSRP _localSRP = eSRP::identity();
    eSRP _worldSRP = eSRP::identity();
    eSRP _prevWorldSRP = eSRP::identity();

private:
    void scriptSetPos(ePoint3 position);
    void scriptSetRot(eQuat rotation);
    void scriptSetScl(float scale);
    ePoint3 scriptGetPos() { return _localSRP.position; }
    eQuat scriptGetRot() { return _localSRP.rotation; }
    float scriptGetScl() { return _localSRP.scale; }
    ePoint3 scriptGetWorldPos() { return _worldSRP.position; }
    eQuat scriptGetWorldRot() { return _worldSRP.rotation; }
    float scriptGetWorldScl() { return _worldSRP.scale; }
    void scriptSetSRPCtrl(eCtrl<eSRP>* ctrl) { setSRPCtrl(ctrl); }
};
