/*
 * Shows two scripted actors, and on request the first player's hero, over the user interface with
 * a perspective camera of their own. begin builds a private scene of pivot, environment and
 * actors, and puts a draw proxy into the interface's group; draw is that proxy's callback. update
 * advances the private scene and pins the actors to their fixed placements, while draw counts down
 * the delay and then renders. Both do nothing until activate(true), and restart switches the
 * gadget off again. Scene and proxy are built once, so a repeated begin keeps them.
 */
#include "game/screens/horse_and_rider_preview.h"

#include "engine/anim/animate.h"
#include "engine/render/draw_context.h"
#include "engine/render/node_overlay.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "game/framework/multiplayer/mp_game.h"
#include "io/resource_cache.h"
#include "lang/math/quat.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_manager.h"

E_TABLE_CLASS_RECORD(eHorseAndRiderOnOrtho, Gadget, eCreate<eHorseAndRiderOnOrtho>,
                     eHorseAndRiderOnOrtho::meta);

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

void place(eNode* node, const ePoint3& position, float yawDegrees) {
    if (!node || !node->isKindOf(&eTransform::typeInfo))
        return;
    auto* transform = static_cast<eTransform*>(node);
    // Starting from the current local value means that only position and rotation change; whatever
    // else the eSRP holds stays. The new rotation is about z alone, so a yaw of 200 degrees
    // becomes about 3.49 radians and any earlier tilt is lost.
    eSRP srp = transform->getLocalSRP();
    srp.position = position;
    srp.rotation = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, yawDegrees * DEGREES_TO_RADIANS);
    transform->setSRP(srp);
    transform->markBoundDirty();
}

// Only the unnamed lights of the rider's own "global_env" light the preview.
void keepUnnamedLights(eNode* actor) {
    if (!actor || !actor->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(actor);
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        if (!child || child->getName() != "global_env" || !child->isKindOf(&eEnvironment::typeInfo))
            continue;
        auto* environment = static_cast<eEnvironment*>(child);
        // The refs in kept hold the unnamed lights alive while clearLights drops the environment's
        // own; they are then added back in their old order.
        eArray<eRef<eLight>> kept;
        for (int l = 0; l < environment->lightCount(); ++l)
            if (eLight* light = environment->light(l); light && light->getName().isEmpty())
                kept.push(eRef<eLight>(light));
        environment->clearLights();
        for (int l = 0; l < kept.count(); ++l)
            environment->addLight(kept[l].get());
        // The search ends at the first matching environment; a second one of that name would keep
        // its lights.
        return;
    }
}

} // namespace

eHorseAndRiderOnOrtho::eHorseAndRiderOnOrtho() = default;

void eHorseAndRiderOnOrtho::loadPreviewActor(eRef<eRefCounter>& result, const char* name) {
    eRef<eNode> node;
    createActor(node, name);
    result = node.get();
}

eHorseAndRiderOnOrtho::~eHorseAndRiderOnOrtho() {
    if (_proxy) {
        // The interface's group may hold the proxy longer than this object lives, so the pointer
        // back to it is cleared before the proxy is detached.
        _proxy->setTarget(nullptr);
        _proxy->detach();
    }
}

eRef<eNode> eHorseAndRiderOnOrtho::loadActor(const eString& script, const char* suffix) {
    eRef<eRefCounter> loaded = theFactory.getUnique(script.c_str(), loadPreviewActor);
    // A failed load or an object that is not a node gives a null ref, which begin, update and
    // restart all accept.
    if (!loaded || !loaded->isKindOf(&eNode::typeInfo))
        return nullptr;
    eRef<eNode> actor(static_cast<eNode*>(loaded.get()));
    actor->setName(name() + suffix);
    _environment->attachChild(actor.get(), -1);
    return actor;
}

Actor* eHorseAndRiderOnOrtho::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!_proxy) {
        eGroup* ui = theUIManager.getGroupForActor(nullptr, true);
        // Finds the index right after the child "cc": if that is child 3, the proxy goes in at 4.
        // Without such a child the index stays -1.
        int at = -1;
        for (int i = 0; ui && i < ui->childCount(); ++i)
            if (ui->child(i) && ui->child(i)->getName() == "cc") {
                at = i + 1;
                break;
            }
        _proxy = new eDrawProxy(this, false, true);
        _proxy->setName(eString("horseAndRiderOnOrtho"));
        if (ui)
            ui->attachChild(_proxy.get(), at);
    }
    if (!_pivot) {
        _pivot = new ePivot;
        if (_pivot->animation()->trackCount() > 0)
            _pivot->animation()->playUnbounded(0, 0.0f);
        // The environment has to exist before loadActor runs, because loadActor attaches each
        // actor to it.
        _environment = new eEnvironment;
        _pivot->attachChild(_environment.get(), -1);
        _first = loadActor(firstScript, ".first");
        _second = loadActor(secondScript, ".girl");
        keepUnnamedLights(_second.get());
        if (_first)
            beginScene(_first.get());
        if (_second)
            beginScene(_second.get());
    }
    return result;
}

void eHorseAndRiderOnOrtho::update(eAnimate* animation) {
    if (!_active || !_pivot)
        return;
    const eSRP world = owner() ? owner()->getWorldSRP() : eSRP();
    _pivot->updateFrame(animation, animation ? animation->frameStep() : 1.0f,
                        animation ? animation->outerTime() : 0.0f, &world, true);
    // Placing comes after the frame update, so a position or rotation that the update wrote into
    // the actors' local transforms does not survive.
    place(_first.get(), _firstPos, _firstYaw);
    place(_second.get(), _secondPos, _secondYaw);
    // This moves the player's hero node itself, not a copy. place ignores the null that thirdNode
    // returns when there is no player.
    if (useHeroAsThird)
        place(thirdNode(), _thirdPos, _thirdYaw);
}

void eHorseAndRiderOnOrtho::restart() {
    _active = false;
    for (eNode* actor : {_first.get(), _second.get()}) {
        if (!actor)
            continue;
        // Only a pivot has an animation to rewind; another kind of node is restored with null.
        eAnimate* animation =
            actor->isKindOf(&ePivot::typeInfo) ? static_cast<ePivot*>(actor)->animation() : nullptr;
        actor->restoreInitialState(animation);
        launchScene(actor);
    }
}

eNode* eHorseAndRiderOnOrtho::thirdNode() const {
    if (!useHeroAsThird || theMPGame.numPlayers < 1)
        return nullptr;
    return theMPGame.player(0).hero.get();
}

void eHorseAndRiderOnOrtho::draw(eSceneDraw& context) {
    if (!_active)
        return;
    // The delay runs down per draw call, not in update. With 2.5 and a step of 1 it goes 1.5, 0.5,
    // -0.5, and the fourth call is the first to render; a delay of exactly 0 still costs one call.
    if (_delay >= 0.0f) {
        eScene* scene = eScene::current();
        _delay -= scene ? scene->animation()->frameStep() : 1.0f;
        return;
    }
    auto* drawContext = dynamic_cast<eDrawContext*>(&context);
    if (!drawContext || !_environment)
        return;
    drawNodeOverlay(drawContext, _environment.get(), FOV_DEGREES, _cameraPos, _cameraTarget, NEAR_PLANE,
                    FAR_PLANE, false);
    // The hero is not a child of the private environment, so it needs a pass of its own; the same
    // camera and planes keep it in line with the actors.
    if (eNode* hero = thirdNode())
        drawNodeOverlay(drawContext, hero, FOV_DEGREES, _cameraPos, _cameraTarget, NEAR_PLANE, FAR_PLANE,
                        false);
}

void eHorseAndRiderOnOrtho::activate(bool on) {
    _active = on;
    // Each call sets the full delay again, even when the gadget is already active, so a repeated
    // activate(true) hides the actors for another wait.
    _delay = ACTIVATION_DELAY;
}

int eHorseAndRiderOnOrtho::meta(eObject* object, eMsg* msg) {
    using G = eHorseAndRiderOnOrtho;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // The defaults given here repeat the member initialisers in the class; change both
        // together.
        e->enumStringProp("firstScript", propertyOffset(&G::firstScript),
                          "characters\\horse\\_scripts\\horseEventsSelection.def");
        e->enumStringProp("secondScript", propertyOffset(&G::secondScript),
                          "characters\\Girl_avatar\\_scripts\\girlEventsSelection.def");
        e->enumBoolProp("useHeroAsThird", propertyOffset(&G::useHeroAsThird), false);
        enumNativeMethod<G>(e, "activate", &G::activate, ST_VOID, {ST_BOOL});
    }
    if (object && msg->name() == "traverse" && msg->isKindOf(&eTraverseMsg::typeInfo) &&
        object->isKindOf(&G::typeInfo)) {
        auto* traversal = static_cast<eTraverseMsg*>(msg);
        // The private scene hangs under no node of the gadget's own, so traversals reach its nodes
        // only by being forwarded here. The message counts as handled even without an action or
        // before begin has made the environment.
        eEnvironment* environment = static_cast<G*>(object)->_environment.get();
        if (traversal->action && environment)
            environment->traverse(*traversal->action);
        return 1;
    }
    return noMsgHandler(object, msg);
}
