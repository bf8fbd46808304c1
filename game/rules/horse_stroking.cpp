/*
 * Steers a constraint so that a rider's hand follows a spline under the pad pointer. begin looks
 * up the transforms and installs the constraint, setSpline hangs the path, and update acts only
 * when both exist and the constraint's lockPosition is on. That flag is the only on/off state,
 * shared by activate, deactivate, restart and update. begin has to run before setSpline, because
 * it resets the parent that setSpline attaches to.
 */
#include "game/rules/horse_stroking.h"

#include "engine/anim/spline3d.h"
#include "engine/scene/core/constrain_ctrl.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/window/pads.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eHorseStroking, Gadget, eCreate<eHorseStroking>, eHorseStroking::meta);

namespace {

using H = eHorseStroking;

void declare(eEnumMsg* e) {
    enumNativeMethod<H>(e, "setSpline", &H::setSpline, ST_VOID, {scriptTypeWord(&eSpline3D::typeInfo)});
    enumNativeMethod<H>(e, "activate", &H::activate, ST_VOID, {});
    enumNativeMethod<H>(e, "deactivate", &H::deactivate, ST_VOID, {});
    enumNativeMethod<H>(e, "setOffset", &H::setOffset, ST_VOID, {ST_VEC3F});
    enumNativeMethod<H>(e, "setSplineParent", &H::setSplineParent, ST_VOID,
                        {scriptTypeWord(&eTransform::typeInfo)});
    enumNativeMethod<H>(e, "setInvertParameter", &H::setInvertParameter, ST_VOID, {ST_BOOL});
    e->enumStringProp("horseSplineParentName", propertyOffset(&H::horseSplineParentName), "<unspecified>");
    e->enumStringProp("ikTargetName", propertyOffset(&H::ikTargetName), "<unspecified>");
    e->enumStringProp("ikGoalParentName", propertyOffset(&H::ikGoalParentName), "<unspecified>");
    e->enumBoolProp("isInitialActive", propertyOffset(&H::isInitialActive), true);
}

} // namespace

eHorseStroking::eHorseStroking()
    : horseSplineParentName("<unspecified>"), ikTargetName("<unspecified>"),
      ikGoalParentName("<unspecified>") {}

eHorseStroking::~eHorseStroking() = default;

int eHorseStroking::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

eTransform* eHorseStroking::findRiderTransform(const eString& name, const char* property) {
    // Without an owner the search counts as failed. The error is continuable, so callers must cope
    // with the null that follows.
    eNode* found = owner() ? findNodeByNameAndType(owner(), name, &eTransform::typeInfo) : nullptr;
    if (!found)
        continuableErrorf("Transform %s.%s = \"%s\" not found in '%s'.", this->name().c_str(), property,
                          name.c_str(), "avator");
    return static_cast<eTransform*>(found);
}

Actor* eHorseStroking::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _splineParent = nullptr;
    Actor* hero = runtimeLink().currentHero();
    // The path's parent is sought under the current hero, and only when that is a different actor
    // from the gadget's owner; otherwise it stays null.
    if (hero && hero != owner)
        _splineParent = static_cast<eTransform*>(
            findNodeByNameAndType(hero, horseSplineParentName, &eTransform::typeInfo));
    // Kept so that restart can undo a parent set by a script in the meantime.
    _beginSplineParent = _splineParent;
    _ikTarget = findRiderTransform(ikTargetName, "_ikTargetName");
    _ikGoalParent = findRiderTransform(ikGoalParentName, "_ikGoalParentName");
    _constraint = _ikGoalParent ? eConstrainCtrl::install(_ikGoalParent, false, false, true) : nullptr;
    return result;
}

void eHorseStroking::restart() {
    Gadget::restart();
    // This only changes where the next setSpline will attach; a path already hung stays under its
    // present parent.
    _splineParent = _beginSplineParent;
    _invert = false;
    _offset = ePoint3(0.0f, 0.0f, 0.0f);
    if (_constraint)
        _constraint->lockPosition = isInitialActive;
}

void eHorseStroking::activate() {
    if (_constraint)
        _constraint->lockPosition = true;
}

void eHorseStroking::deactivate() {
    if (_constraint)
        _constraint->lockPosition = false;
}

float eHorseStroking::parameterFor(float y, bool invert) {
    // The height is flipped before easing, so y = 0.25 enters the curve as 0.75. Inversion comes
    // after easing and mirrors the eased result: 0.8 becomes 0.2.
    const float t = easeInOut(1.0f - y, 0.5f, 0.0f);
    return invert ? 1.0f - t : t;
}

void eHorseStroking::setSpline(eSpline3D* spline) {
    _spline = spline;
    // Without a spline or a parent the previous path node, if there is one, stays attached and in
    // use. Naming a parent later does not hang the stored spline; setSpline has to be called
    // again.
    if (!spline || !_splineParent)
        return;
    if (_pathNode)
        _pathNode->detach();
    eRef<eBezierSplineNode> node = new eBezierSplineNode(eString("stroke_mocap_spline"));
    node->splines().push(eRef<eSpline3D>(spline));
    _pathNode = node;
    _splineParent->attachChild(_pathNode);
}

void eHorseStroking::update(eAnimate*) {
    if (!_pathNode || !_constraint || !_constraint->lockPosition)
        return;
    const float t = parameterFor(getPadPointer().y, _invert);
    const ePoint3 p = _pathNode->getWorldPoint(t);
    eTransform* frame = _pathNode->getParentTransform();
    // The script's offset is given in the axes of the path's parent, so it is turned by that
    // transform's world rotation before being added to the world point. It therefore keeps its
    // direction relative to the horse as the horse turns.
    const ePoint3 o = frame ? frame->getWorldSRP().rotation.rotate(_offset) : _offset;
    _constraint->offset.position = p + o;
}
