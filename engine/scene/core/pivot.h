// ePivot: the animated transform. It owns an animation state (eAnimate), evaluates its controller
// through that state every frame, remembers an initial transform a restart returns to, and decides
// by its flags whether it follows its parent's world transform (INHERIT_SRP) and whether its
// children run on its own animation or on the parent's (INHERIT_ANIM). A pivot farther from the
// viewer than its update distance + 1024 updates only its always-updated nodes. Actor and the scene
// root are pivots. Main thread only.
#pragma once

#include "engine/anim/animate.h"
#include "engine/scene/core/transform.h"

class eObserver;

// The application's observer, whose distance decides a pivot's update; installed by the shell.
using eObserverLookup = eObserver* (*)();
void setObserverLookup(eObserverLookup lookup);
eObserver* currentObserver();

class ePivot : public eTransform {
    E_CLASS(ePivot)

    // Pivots add INHERIT_SRP, CTRL_RELATIVE, CTRL_COMBINE and CTRL_BLEND to a node's flags.
    static constexpr std::uint32_t PIVOT_FLAGS = 0x71000;
    // Beyond the update distance plus this the children are not updated.
    static constexpr float UPDATE_DISTANCE_MARGIN = 1024.0f;

    ePivot();
    explicit ePivot(const eString& name, eGroup* parent = nullptr);
    // The transform's copy and the animation state (playing track 0 again); the outer controller is
    // not copied; the always-updated nodes are cloned.
    ePivot(const ePivot& source, eCloner& cloner);
    ~ePivot() override;

    // The transform's form, the animation state and a spare word; reading takes the local
    // transform as the initial one.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new ePivot(*this, cloner); }

    // The transform's dump, then the animation's.
    void dump(std::ostream& os, int indent) override;
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    int accept(eIsectAction& visitor) override;
    void computeBound() override;
    // freezeIfStatic, then the group's.
    void saveInitialState() override;
    // Clears FROZEN, then the group's.
    void registerObject() override;
    // Nothing at all while FROZEN; otherwise back to the initial transform and the animation's start.
    void restoreInitialState(eAnimate* animation) override;
    void updateWorldSRP() override;
    // Without INHERIT_SRP the stack's top is first reset to its bottom (the view).
    void applyLocalTransform(eSceneDraw& context) override;

    // Empty here; actors run their scripts from it.
    virtual void frameHook(float step);
    // Freezes a pivot whose animation has moved away from its start.
    virtual void freezeIfStatic();
    virtual void pauseAnim();
    virtual void resumeAnim();
    // Recomputes the animated transforms below this pivot as the given animation state puts them,
    // without advancing any clock or running any script: a pivot inside keeps its own transform and
    // drives its subtree with its own state unless it inherits. The customisation previews pose an
    // actor this way.
    void evaluateChildren(eAnimate* animation);

    eAnimate* animation() noexcept { return &_animate; }
    const eSRP& getInitialSRP() const noexcept { return _initialSRP; }
    void setInitialSRP(const eSRP& srp) noexcept { _initialSRP = srp; }
    // The controller's value over all active play records (CTRL_BLEND) or over the newest; the
    // identity without a controller.
    eSRP getAnimatedSRP();
    void addAlwaysUpdated(eNode* node);
    void removeAlwaysUpdated(eNode* node);
    int alwaysUpdatedCount() const noexcept { return _alwaysUpdated.count(); }
    void setOuterCtrl(eCtrl<eSRP>* ctrl);
    eCtrl<eSRP>* getOuterCtrl() const noexcept { return _outerCtrl; }
    float getUpdateDistance() const noexcept { return _updateDistance; }
    void setUpdateDistance(float distance) noexcept { _updateDistance = distance; }
    bool isFrozen() const noexcept { return hasFlags(FROZEN); }
    void freeze() noexcept { setFlags(FROZEN, true); }

    static int meta(eObject* object, eMsg* msg);

protected:
    DebugAxes debugAxes() const override { return {100.0f, 2.0f, true}; }

private:
    // A message's answer, or -1 when the pivot does not handle it.
    int handlePivotMsg(eMsg* msg);
    void play(eMsg* msg);

    float scriptGetTime() { return _animate.outerTime(); }
    float scriptGetRotZ();
    int scriptNumTracks() { return _animate.trackCount(); }
    bool scriptIsAtEndOfTrack() { return _animate.isAtEnd(); }
    void scriptSetOuterTime(float frames) { _animate.setOuterTime(frames); }
    void scriptRestartOuterAnim() { _animate.restartOuter(); }
    void scriptPauseOuterAnim() { _animate.setOuterRunning(false); }
    void scriptResumeOuterAnim() { _animate.setOuterRunning(true); }
    void scriptPlayFromFrame(float frame) { _animate.play(0, 0.0f, frame, 0.0f); }
    void scriptSetInitialPos(ePoint3 position) { _initialSRP.position = position; }
    void scriptSetInitialRot(eQuat rotation) { _initialSRP.rotation = rotation; }
    void scriptSetInitialScl(float scale) { _initialSRP.scale = scale; }
    ePoint3 scriptGetInitialPos() { return _initialSRP.position; }
    eQuat scriptGetInitialRot() { return _initialSRP.rotation; }
    float scriptGetInitialScl() { return _initialSRP.scale; }

    eAnimate _animate;
    eRef<eCtrl<eSRP>> _outerCtrl;
    eSRP _initialSRP = eSRP::identity();
    // Copied by clones; nothing reads it.
    float _reserved = 1.0f;
    eArray<eRef<eNode>> _alwaysUpdated;
    float _updateDistance = 0.0f;
};
