// eUIManager "theUIManager": builds and owns the scene branch every 2D overlay hangs in: the
// orthographic group "OrthoNode", its environment "UI Enviroment" (whose alpha is the UI's fade),
// one group per local player (under the switch "UI Switch Node" in the two-player layout) and the
// common group. Overlay gadgets ask it for their actor's group. It fades the whole UI towards its
// visibility and lets scripts read and set the UI screen's size and aspect. The multiplayer state
// lives above this library and reaches it through eUIManagerLink. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eEnvironment;
class eGroup;
class eOrtho2D;

// What the manager asks of the game above it; the defaults answer a one-player game.
class eUIManagerLink {
public:
    virtual ~eUIManagerLink();

    virtual bool isMPMode();
    // The index of the player whose hero the actor is, negative when none.
    virtual int playerIndexOfHero(const eObject* actor);
};

eUIManagerLink& uiManagerLink();
// Not owned; null goes back to the defaults.
void setUIManagerLink(eUIManagerLink* link);

// The full-screen sprite's opacity, which follows the UI's fade; the effects set the hook.
using eFullScreenOpacityHook = void (*)(float opacity);
void setFullScreenOpacityHook(eFullScreenOpacityHook hook) noexcept;

class eUIManager : public Gadget, public ePostUpdateCallback {
    E_CLASS(eUIManager)

    static constexpr int KF_R1_BUTTON = 22;

    eUIManager();
    ~eUIManager() override;

    // Builds the branch and registers the post-update callback.
    Actor* begin(Actor* owner, State* state) override;
    // Releases the branch and the callback.
    void end(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    // The UI fades in.
    // Attaches the ortho node to the application's scene.
    void restart() override;
    // Makes the ortho node the scene's last child (moved from any other parent).
    void attachToScene(eGroup* scene);
    void onPostUpdate() override;

    // Forced: the override group, else the common group. Otherwise the group of the player whose
    // hero the actor is, else the common group.
    eGroup* getGroupForActor(const eObject* actor, bool forced) const;
    void setOverrideGroup(eGroup* group) noexcept { _overrideGroup = group; }
    // One fade step of the environment's alpha towards the visibility, by 0.1 per frame step.
    void updateFade();

    eOrtho2D* orthoNode() const noexcept { return _orthoNode.get(); }
    eGroup* switchNode() const noexcept { return _switchNode.get(); }
    eEnvironment* environment() const noexcept { return _environment; }
    const eArray<eRef<eGroup>>& groups() const noexcept { return _groups; }
    eObject* sender() const noexcept { return _sender; }
    float visibility() const noexcept { return _visibility; }

    // The script interface.
    float getOrthoW();
    float getOrthoH();
    float getAspect();
    void setAspect(int w, int h);
    void setVisible(bool visible);
    // "setSender" (a message whose sender must be an actor) and the methods above.
    static int meta(eObject* object, eMsg* msg);

private:
    void release();

    eRef<eOrtho2D> _orthoNode;
    eRef<eGroup> _switchNode;
    eArray<eRef<eGroup>> _groups;
    eObject* _sender = nullptr;
    eGroup* _overrideGroup = nullptr;
    float _visibility = 1.0f;
    eEnvironment* _environment = nullptr;
};

extern eUIManager theUIManager;
