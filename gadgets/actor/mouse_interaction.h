// eMouseInteraction: the player points at actors with the pad pointer. Every update a ray from
// the player's camera through the pointer picks the nearest actor in the owner's collision box
// (or an eExtraAlbox's); when that actor is mouse-interactive (script field 6 set) it becomes the
// selection: the actor losing it hears "mouseDeselected", the one gaining it "mouseSelected", in
// that order, and "MouseInteractionPressed" comes every update while the accept button is held
// over it. A selected actor that leaves the scene is dropped without an event, as restart drops
// the selection. Nothing is picked while the pad's steering is disabled (unless forceActive) or
// before restart makes the gadget active. The owner's pad gadget must come first (fatal
// otherwise). The selection is drawn highlighted: setSelection hands the shader factory the
// selection colour, and a selected actor switches the selection on while it draws.
// eMouseInteractionTracer is the ray query. Main thread only.
#pragma once

#include "engine/scene/nodes/tracer.h"
#include "gadgets/actor/scene_actor_ref.h"
#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

class Actor;
class eALBox;
class ePadGadget;

class eMouseInteractionTracer : public eClosestDistanceTracer {
public:
    static constexpr int COLLISION_KIND = 160;

    eMouseInteractionTracer() : eClosestDistanceTracer(COLLISION_KIND) {}

    // The hit's world point and its actor: the first actor above the hit node, else the actor
    // being walked.
    int onNearestHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;

    Actor* hitActor = nullptr;
    ePoint3 hitPoint{0.0f, 0.0f, 0.0f};
};

class eMouseInteraction : public Gadget {
    E_CLASS(eMouseInteraction)

    eMouseInteraction();

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The nearest interactive actor along the pointer's ray with the scene's frame step s, or null.
    Actor* pick(float frameStep);
    void setSelection(Actor* actor, bool events, bool highlight);
    Actor* selected() { return _selected.get(); }
    // Whether the actor's script marks it as one the mouse picks.
    static bool isMouseInteractive(const Actor* actor);

    // Script interface.
    void setForceActive(bool on) { forceActive = on; }
    void setActive(bool on) { active = on; }

    void setPad(ePadGadget* pad) noexcept { _pad = pad; }
    bool isActive() const noexcept { return active; }

    static int meta(eObject* object, eMsg* msg);

    float r = 1000.0f;
    Gadget* extraAlbox = nullptr;
    bool active = false;
    bool forceActive = false;

private:
    ePadGadget* _pad = nullptr;
    eSceneActorRef _selected;
};

// The vector the selection hands the renderer's shader parameters: (0, 1, 0) while the
// selection is highlighted, else (1, 0, 0).
ePoint3 mouseHighlightVector() noexcept;
