/*
 * Turns one node of a loaded model towards a target actor and draws that model into the UI through
 * its own camera. begin loads the model if none was given, registers for post-update calls and
 * hangs a draw proxy under the owner's UI group. Each post-update then moves the stored angle one
 * limited step towards the desired heading and writes it to the rotating node, while drawing
 * arrives separately through the proxy. Nothing is drawn until restart or show has set the shown
 * flag, and restart also forgets the target, so a target has to be set after it.
 */
#include "game/screens/direction_arrow.h"

#include "engine/render/draw_context.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/scene_actions.h"
#include "io/resource_cache.h"
#include "lang/math/quat.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_manager.h"

#include <cmath>
#include <cstdint>

E_TABLE_CLASS_RECORD(eUIDirectionArrow, Gadget, eCreate<eUIDirectionArrow>, eUIDirectionArrow::meta);

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TO_UNITS = 10430.378f;
constexpr float FROM_UNITS = 9.58738e-5f;
constexpr float RADIANS_TO_DEGREES = 57.2957763671875f;

// A full turn is 65536 units, so the narrowing cast wraps angles past half a turn: 4 radians gives
// 41721, which becomes -23815.
std::int16_t units(float radians) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(radians * TO_UNITS));
}

} // namespace

eUIDirectionArrow::eUIDirectionArrow() = default;

eUIDirectionArrow::~eUIDirectionArrow() {
    // The group can still hold a reference to the proxy, so its pointer back to this object is
    // cleared before it is detached.
    if (_proxy) {
        _proxy->setTarget(nullptr);
        _proxy->detach();
    }
    if (_callbackAdded && theApplication)
        theApplication->removePostUpdateCallback(this);
}

// Works in wrapped units: from 3 to -3 radians the units are 31291 and -31291, whose difference
// wraps to +2954, so the result is 31291 + 910 = 32201, about 3.087 radians, and the turn goes on
// through pi. A gap of at most MAX_STEP lands on the desired heading.
float eUIDirectionArrow::turnStep(float current, float desired) {
    const std::int16_t from = units(current);
    const std::int16_t to = units(desired);
    // The 16-bit difference wraps, so its sign is the short way round.
    const auto difference = static_cast<std::int16_t>(to - from);
    std::int16_t result = to;
    if (difference > MAX_STEP)
        result = static_cast<std::int16_t>(from + MAX_STEP);
    else if (difference < -MAX_STEP)
        result = static_cast<std::int16_t>(from - MAX_STEP);
    return float(result) * FROM_UNITS;
}

float eUIDirectionArrow::desiredHeading() const {
    if (!_target || lookForward || !owner())
        return PI;
    // In the owner's space height is ignored and the angle runs from +y towards +x: a target on +x
    // gives pi/2, one on -y gives pi, the same heading as without a target.
    const ePoint3 local = owner()->getWorldSRP().inverse().transformPoint(_target->getWorldSRP().position);
    return std::atan2(local.x, local.y);
}

void eUIDirectionArrow::useModel(eGroup* model) {
    _model = model;
    // The node pointer and camera values belong to the previous model, so they are reset first; a
    // null model or one without a usable camera keeps these defaults.
    _rotating = nullptr;
    _eye = ePoint3(0.0f, -1000.0f, 300.0f);
    _cameraTarget = ePoint3(0.0f, 0.0f, 0.0f);
    _fov = 60.0f;
    if (!_model)
        return;
    turnCollisionOff(_model.get(), false, false);
    _rotating = static_cast<eTransform*>(findNodeByNameAndType(_model.get(), rotName, &eTransform::typeInfo));
    // The arrow still works without this node, but it is drawn without turning.
    if (!_rotating)
        continuableErrorf("eTransform '%s' not found.", rotName.c_str());
    auto* camera =
        static_cast<eCamera*>(findNodeByNameAndType(_model.get(), eString("Camera01"), &eCamera::typeInfo));
    if (camera && camera->getCameraTarget()) {
        eTransform* aim = camera->getCameraTarget();
        _eye = camera->getWorldSRP().position;
        _cameraTarget = aim->getWorldSRP().position;
        _fov = camera->getFovX() * RADIANS_TO_DEGREES;
        // The camera values are already copied, so both nodes can go; if either has children they
        // stay, since detaching would take those children out of the model.
        if (camera->childCount() == 0 && aim->childCount() == 0) {
            camera->detach();
            aim->detach();
        }
    }
    _model->setName(eString("eUIDirectionArrow.root"));
}

Actor* eUIDirectionArrow::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!_model) {
        eRef<eRefCounter> loaded = theFactory.getUnique(fxName.c_str(), loadFxProxy);
        useModel(loaded && loaded->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(loaded.get())
                                                               : nullptr);
    }
    if (theApplication && !_callbackAdded) {
        // The flag keeps a repeated begin from registering twice and tells end and the destructor
        // whether there is anything to remove.
        theApplication->addPostUpdateCallback(this);
        _callbackAdded = true;
    }
    if (!_proxy)
        _proxy = new eDrawProxy(this, false, true);
    if (eGroup* group = theUIManager.getGroupForActor(owner, false))
        _proxy->attachTo(group);
    return result;
}

void eUIDirectionArrow::end(Actor* owner, State* state) {
    if (_callbackAdded && theApplication)
        theApplication->removePostUpdateCallback(this);
    _callbackAdded = false;
    Gadget::end(owner, state);
}

void eUIDirectionArrow::restart() {
    _shown = true;
    _angle = PI;
    _target = nullptr;
}

void eUIDirectionArrow::onPostUpdate() {
    // This also runs while the arrow is hidden, so it has kept turning when shown again.
    _angle = turnStep(_angle, desiredHeading());
    if (_rotating) {
        eSRP srp = _rotating->getLocalSRP();
        // The added half turn makes the resting heading of pi a full turn, which leaves the node
        // unrotated about z.
        srp.rotation = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, _angle + PI);
        _rotating->setSRP(srp);
        _rotating->markBoundDirty();
    }
}

void eUIDirectionArrow::draw(eSceneDraw& context) {
    auto* drawContext = dynamic_cast<eDrawContext*>(&context);
    if (!_shown || !_model || !drawContext)
        return;
    // The proxy's 2D mode keeps the projection to put back; the view is kept here.
    const MatrixStackEntry view = drawContext->matrices.bottom();
    drawContext->setPerspectiveProjection(_fov, drawContext->viewportAspect(), clipMin, clipMax);
    drawContext->lookAt(_eye, _cameraTarget, ePoint3(0.0f, 0.0f, 1.0f));
    drawContext->matrices.loadBottom();
    drawScenePasses(_model.get(), context);
    // The saved view goes back and is loaded again, so whatever draws next does not inherit the
    // arrow's camera.
    drawContext->matrices.setBottom(view);
    drawContext->matrices.loadBottom();
}

void eUIDirectionArrow::setTarget(Actor* target) {
    _target = target;
}

void eUIDirectionArrow::show() {
    _shown = true;
}

void eUIDirectionArrow::hide() {
    _shown = false;
}

int eUIDirectionArrow::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using G = eUIDirectionArrow;
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("rotName", propertyOffset(&G::rotName), "+rot");
        e->enumStringProp("fxName", propertyOffset(&G::fxName), "Direction_Arrow");
        e->enumBoolProp("lookForward", propertyOffset(&G::lookForward), false);
        e->enumFloatProp("clipMin", propertyOffset(&G::clipMin), 300.0f);
        e->enumFloatProp("clipMax", propertyOffset(&G::clipMax), 10000000.0f);
        enumNativeMethod<G>(e, "setTarget", &G::setTarget, ST_VOID, {ST_ACTOR});
        enumNativeMethod<G>(e, "show", &G::show, ST_VOID, {});
        enumNativeMethod<G>(e, "hide", &G::hide, ST_VOID, {});
    }
    // The model is held by reference rather than as a child, so traversal actions reach it only by
    // being forwarded here.
    if (object && msg->name() == "traverse" && msg->isKindOf(&eTraverseMsg::typeInfo) &&
        object->isKindOf(&eUIDirectionArrow::typeInfo)) {
        auto* traversal = static_cast<eTraverseMsg*>(msg);
        eGroup* model = static_cast<eUIDirectionArrow*>(object)->_model.get();
        if (traversal->action && model)
            model->traverse(*traversal->action);
        return 1;
    }
    return noMsgHandler(object, msg);
}
