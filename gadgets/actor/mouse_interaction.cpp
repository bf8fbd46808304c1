/*
 * Casts a ray from the observer through the pad pointer on update and keeps the actor it meets as
 * the current selection. update takes a candidate from pick and hands it, null included, to
 * setSelection, which swaps the selection, informs both actors and passes the highlight colour to
 * the shaders. Picking needs a pad, found by begin or given through setPad, and the active flag,
 * which begin clears and restart sets. The tracer turns a mesh hit into an actor by climbing the
 * mesh's parents.
 */
#include "gadgets/actor/mouse_interaction.h"

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/app/net_link.h"
#include "engine/material/shader_factory.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pointer_ray.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/window/pads.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/registration.h"
#include "lang/type_info.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>

E_TABLE_CLASS_RECORD(eMouseInteraction, Gadget, eCreate<eMouseInteraction>, eMouseInteraction::meta);

namespace {

// The script field whose value marks an actor the mouse picks.
constexpr int INTERACTIVE_FIELD = 6;

// Shared by all instances, so the latest setSelection call decides what mouseHighlightVector
// returns.
ePoint3 theHighlight{1.0f, 0.0f, 0.0f};

} // namespace

ePoint3 mouseHighlightVector() noexcept {
    return theHighlight;
}

int eMouseInteractionTracer::onNearestHit(const ePoint3& p, eTriMesh* mesh, int, const ePlane&) {
    hitPoint = nodeSRP.transformPoint(p);
    hitActor = nullptr;
    // The climb starts at the mesh and stops at the first actor, so a mesh of an actor nested in
    // another belongs to the inner one.
    for (eNode* at = mesh; at; at = at->getParent())
        if (at->isKindOf(&Actor::typeInfo)) {
            hitActor = static_cast<Actor*>(at);
            break;
        }
    // Only a hit without a mesh falls back to the walked actor; a mesh with no actor above it
    // leaves hitActor null, and pick then finds nothing.
    if (!mesh && currentActor && currentActor->isKindOf(&Actor::typeInfo))
        hitActor = static_cast<Actor*>(currentActor);
    return 0;
}

eMouseInteraction::eMouseInteraction() = default;

bool eMouseInteraction::isMouseInteractive(const Actor* actor) {
    // The count is tested first: a script with fewer than seven field words has no field 6 to
    // read.
    return actor && actor->fieldWordCount() > INTERACTIVE_FIELD &&
           actor->fieldWords()[INTERACTIVE_FIELD] != 0;
}

Actor* eMouseInteraction::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // A pad set through setPad before begin is kept and the state is not searched.
    if (!_pad)
        _pad = static_cast<ePadGadget*>(findGadget(state, &ePadGadget::typeInfo));
    if (!_pad)
        errorf("Need ePadGadget...");
    active = false;
    _selected.clear();
    return result;
}

void eMouseInteraction::restart() {
    setSelection(nullptr, false, false);
    active = true;
}

void eMouseInteraction::update(eAnimate*) {
    bool pressed = isPadButtonDown(KF_ACCEPT);
    Actor* hit = nullptr;
    // forceActive overrides only the disabled steering; a pad and the active flag are needed in
    // any case.
    if (_pad && (!_pad->steeringDisabled || forceActive) && active) {
        eScene* scene = eScene::current();
        hit = pick(scene ? scene->animation()->frameStep() : 0.0f);
    }
    // A null hit goes through as well, so leaving an actor or losing the steering deselects it
    // with an event.
    setSelection(hit, true, true);
    if (pressed && hit)
        sendMsg(hit, "MouseInteractionPressed");
}

Actor* eMouseInteraction::pick(float frameStep) {
    if (!theApplication || !owner() || !_pad)
        return nullptr;
    eObserver* observer = theApplication->getObserver();
    if (!observer)
        observer = theApplication->getObserver();
    if (!observer)
        return nullptr;
    float aspect = getViewportAspect() * mpGame().viewAspectScale();
    ePoint2 pointer(_pad->pointer[0], _pad->pointer[1]);
    ePoint3 direction;
    if (!pointerDirection(observer->getForward(), observer->getUp(), observer->getRight(), observer->getFov(),
                          aspect, pointer, direction))
        return nullptr;
    // The ray follows a camera that moves with the owner.
    ePoint3 start = observer->getPosition() + owner()->motionVector * frameStep;
    ePoint3 end = start + direction * r;
    eALBox* box = owner()->getALBox();
    if (extraAlbox && extraAlbox->owner() && extraAlbox->owner()->getALBox())
        box = extraAlbox->owner()->getALBox();
    if (!box)
        return nullptr;
    eMouseInteractionTracer tracer;
    tracer.trace(box, start, end);
    // The nearest hit alone decides, so an actor that is not interactive hides an interactive one
    // behind it.
    return isMouseInteractive(tracer.hitActor) ? tracer.hitActor : nullptr;
}

void eMouseInteraction::setSelection(Actor* actor, bool events, bool highlight) {
    // A selection that left the scene is gone without an event.
    Actor* current = _selected.get();
    if (actor != current) {
        std::printf("eMouseInteraction::setSelection: %s\n", actor ? actor->getName().c_str() : "<null>");
        // Holds a reference to the old actor, so it stays alive through setSelected and its
        // message even if a handler lets go of it.
        eRef<Actor> keep(current);
        _selected.set(actor);
        if (current) {
            current->setSelected(false);
            if (events)
                sendMsg(current, "mouseDeselected");
        }
        if (actor) {
            actor->setSelected(true);
            if (events)
                sendMsg(actor, "mouseSelected");
        }
    }
    // Done even when the selection is unchanged, because restart and update ask for different
    // colours for the same actor.
    theHighlight = highlight ? ePoint3(0.0f, 1.0f, 0.0f) : ePoint3(1.0f, 0.0f, 0.0f);
    // The colour a selected actor is drawn in (the actor switches the selection on as it draws).
    if (eShaderFactory* shaders = eShaderFactory::instance.get())
        shaders->setSelectionColor(theHighlight.x, theHighlight.y, theHighlight.z);
}

int eMouseInteraction::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("r", propertyOffset(&eMouseInteraction::r), 1000.0f);
        e->enumGadgetProp("extraAlbox", propertyOffset(&eMouseInteraction::extraAlbox),
                          TypeInfo::getTypeInfoByName("eExtraAlbox"));
        e->enumBoolProp("forceActive", propertyOffset(&eMouseInteraction::forceActive), false);
        enumNativeMethod<eMouseInteraction>(e, "setForceActive", &eMouseInteraction::setForceActive, ST_VOID,
                                            {ST_BOOL});
        enumNativeMethod<eMouseInteraction>(e, "setActive", &eMouseInteraction::setActive, ST_VOID,
                                            {ST_BOOL});
    }
    return Gadget::typeInfo.handler()(object, msg);
}
