/*
 * Builds an arrow actor around a loaded model, hangs it in the scene and keeps it on its owner
 * while enabled. begin leaves it hidden and disabled; show enables it and starts its animation and
 * arrowTime from zero, and hide disables it again. onPostUpdate drives follow, which does both the
 * placing and the counting, so neither goes on while the arrow is disabled. end takes the arrow
 * out of the scene and unregisters the callback.
 */
#include "gadgets/items/power_arrow.h"

#include "engine/anim/animate.h"
#include "engine/anim/track.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/static_switch.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/vocabulary/enum_msg.h"

E_TABLE_CLASS_RECORD(ePowerArrowGadget, Gadget, eCreate<ePowerArrowGadget>, ePowerArrowGadget::meta);

// Null only when there is no current scene, which begin reports as an error. Gadgets of the same
// name share one switch, as the second finds what the first attached.
eStaticSwitch* sceneStaticSwitch(const eString& name) {
    eScene* scene = eScene::current();
    if (!scene)
        return nullptr;
    if (eNode* found = findNodeByNameAndType(scene, name, &eStaticSwitch::typeInfo))
        return static_cast<eStaticSwitch*>(found);
    auto* made = new eStaticSwitch;
    made->setName(name);
    scene->attachChild(made, -1);
    return made;
}

ePowerArrowGadget::ePowerArrowGadget() = default;
ePowerArrowGadget::~ePowerArrowGadget() = default;

// The name that arrives here is ARROW_SCRIPT, the text of an actor script and not a file path.
void ePowerArrowGadget::loadArrowActor(eRef<eRefCounter>& result, const char* name) {
    eRef<eNode> node;
    createActor(node, name);
    result = node.get();
}

void ePowerArrowGadget::loadArrowModel(eRef<eRefCounter>& result, const char* name) {
    loadGroupFromFile(result, name);
}

Actor* ePowerArrowGadget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eStaticSwitch* views = sceneStaticSwitch(eString(SWITCH_PREFIX) + name());
    if (!views)
        errorf("no current scene for the power arrow");

    // Loading an archive makes its scene the current one; the arrow belongs to the level's.
    eScene* level = eScene::current();
    eRef<eRefCounter> model = theFactory.getUnique(MODEL, loadArrowModel);
    eScene::setCurrent(level);
    if (!model || !model->isKindOf(&eNode::typeInfo))
        errorf("cannot load the power arrow model %s", MODEL);
    static_cast<eNode*>(model.get())->setName(eString("powerArrow"));

    eRef<eRefCounter> made = theFactory.getUnique(ARROW_SCRIPT, loadArrowActor);
    if (!made || !made->isKindOf(&Actor::typeInfo))
        errorf("cannot make the power arrow actor");
    // On a repeated begin the earlier arrow leaves its parent first, or it would stay in the scene
    // beside the new one.
    if (arrow)
        arrow->detach();
    arrow = static_cast<Actor*>(made.get());
    arrow->attachChild(static_cast<eNode*>(model.get()), -1);

    auto* environment = new eEnvironment;
    environment->setName(eString("UntitledEnvironment"));
    views->attachChild(environment, -1);
    environment->attachChild(arrow.get(), -1);

    eAnimate* animation = arrow->animation();
    // With the old tracks gone the new one has index 0, which play uses here and in show.
    animation->clearTracks();
    animation->addTrack(new eTrack(eString("default"), 0.0f, TRACK_END, LOOP_SINGLE));
    animation->play(0, 0.0f, 0.0f, 0.0f);
    animation->setOuterRunning(true);
    arrow->setInitialSRP(eSRP::identity());
    // follow writes the owner's world placement into the arrow directly, so a parent's transform
    // must not be added on top.
    arrow->setFlags(eNode::INHERIT_SRP, false);
    arrow->setVisible(false);
    arrow->setEnabled(false);

    if (theApplication && !_registered) {
        theApplication->addPostUpdateCallback(this);
        _registered = true;
    }
    return result;
}

void ePowerArrowGadget::end(Actor* owner, State* state) {
    // The arrow's environment stays in the switch: a later arrow of the same name must not take
    // another player's view.
    if (arrow) {
        // Detached before the reference is dropped, since the parent would otherwise keep the
        // arrow in the scene.
        arrow->detach();
        arrow = nullptr;
    }
    if (_registered && theApplication)
        theApplication->removePostUpdateCallback(this);
    _registered = false;
    Gadget::end(owner, state);
}

void ePowerArrowGadget::restart() {
    arrowTime = 0.0f;
    if (arrow)
        arrow->setVisible(false);
}

// Sets both enabled and visible, because hide clears only the first and restart only the second.
void ePowerArrowGadget::show() {
    if (!arrow)
        return;
    arrow->setEnabled(true);
    arrow->setFlags(eNode::UPDATE, true);
    arrow->setVisible(true);
    arrow->restoreInitialState(arrow->animation());
    arrow->animation()->play(0, 0.0f, 0.0f, 0.0f);
    arrowTime = 0.0f;
}

// arrowTime keeps its last value, so the charge can still be read after hiding, until show or
// restart clears it.
void ePowerArrowGadget::hide() {
    if (arrow)
        arrow->setEnabled(false);
}

void ePowerArrowGadget::onPostUpdate() {
    eScene* scene = eScene::current();
    follow(scene ? scene->step : 1.0f);
}

void ePowerArrowGadget::follow(float dt) {
    Actor* me = owner();
    if (!arrow || !me || !arrow->isEnabled())
        return;
    const eSRP& mine = me->getWorldSRP();
    // Position and scale are taken over at once, while the rotation covers half the remaining
    // angle per call: 80 degrees off becomes 40, then 20, then 10. The turn does not scale with
    // dt; only arrowTime does.
    eSRP srp(mine.scale, quatNlerp(arrow->getWorldSRP().rotation, mine.rotation, 0.5f), mine.position);
    arrow->setSRP(srp);
    // The next call starts its turn from this world rotation, so it is written along with the
    // local one.
    arrow->setWorldSRP(srp);
    arrow->markBoundDirty();
    arrowTime += dt;
}

int ePowerArrowGadget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<ePowerArrowGadget*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("showPowerArrow", nullptr);
        e->enumMessage("hidePowerArrow", nullptr);
    } else if (self && name == "showPowerArrow") {
        self->show();
        return 1;
    } else if (self && name == "hidePowerArrow") {
        self->hide();
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
