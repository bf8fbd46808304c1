#include "gadgets/actor/spline_gadgets.h"

#include "engine/anim/animate.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/node_utils.h"
#include "engine/scene/nodes/traces.h"
#include "gadgets/actor/motion_support.h"
#include "gadgets/camera/debug_mark.h"
#include "lang/boxes.h"
#include "lang/math/euler.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eSplineBase, Gadget, eCreate<eSplineBase>, eSplineBase::meta);
E_TABLE_CLASS_RECORD(eSplineExtension, eSplineBase, eCreate<eSplineExtension>, eSplineExtension::meta);
E_TABLE_CLASS_RECORD(eSplineWalk, eSplineBase, eCreate<eSplineWalk>, eSplineWalk::meta);

namespace {

using motion::ANGLE16;
using motion::floatArgument;
using motion::FLOOR_KIND;
using motion::frameStepOf;
using motion::self;

// The developer key that shows the splines handed to the hero.
constexpr int DEBUG_MARK_KEY = 'W';

eString stringArgument(eMsg* msg) {
    if (auto* s = dynamic_cast<eStringMsg*>(msg))
        return s->value();
    if (auto* box = dynamic_cast<eString2*>(messageObject(msg)))
        return box->getValue();
    return eString();
}

eString stringOf(eObject* argument) {
    if (auto* box = dynamic_cast<eString2*>(argument))
        return box->getValue();
    return eString();
}

ePoint3 unit(const ePoint3& v) {
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
}

eQuat headingOf(float angle) {
    return eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), std::int32_t(angle * ANGLE16));
}

void printPoint(std::ostream& os, const ePoint3& p) {
    os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

} // namespace

// ---- eSplineBase

eSplineBase::eSplineBase() = default;
eSplineBase::~eSplineBase() = default;

Actor* eSplineBase::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    spline = nullptr;
    if (useDefaultSpline && owner) {
        eNode* found = nullptr;
        if (takeSplineFromCtrl) {
            auto* combine = dynamic_cast<eSRPCombineCtrl*>(owner->getSRPCtrl());
            auto* path = combine ? dynamic_cast<ePathConstrainCtrl*>(combine->position()) : nullptr;
            found = path ? path->getPath() : nullptr;
            if (!found)
                errorf("Cannot find pathConstrainCtrl attached to actor '%s'", owner->getName().c_str());
        } else {
            eNode* ancestor = owner->getParent();
            if (!ancestor)
                errorf("Cannot find spline that is a parent of actor '%s'", owner->getName().c_str());
            while (ancestor->getParent() && ancestor->getName().startsWith("#"))
                ancestor = ancestor->getParent();
            found = findNodeByNameStartsWith(ancestor, ancestor->getName(), &eBezierSplineNode::typeInfo);
            if (!found)
                errorf("Cannot find spline attached to actor '%s'", owner->getName().c_str());
        }
        if (!found->isKindOf(&eBezierSplineNode::typeInfo))
            errorf("eSplineBase::begin splineNode is not eBezierSplineNode. Referenced from actor '%s'",
                   owner->getName().c_str());
        spline = static_cast<eBezierSplineNode*>(found);
    }
    defaultSpline = spline.get();
    setAtTime(0.0f);
    return result;
}

void eSplineBase::setAtTime(float t) {
    time = prevTime = t;
    placeOwner();
}

void eSplineBase::placeOwner() {
    Actor* actor = owner();
    if (!spline || !actor)
        return;
    const ePoint3 p = spline->getLocalPoint(time);
    const ePoint3 tangent = spline->getLocalTangent(time);
    eSRP local = actor->getLocalSRP();
    local.position = p;
    local.rotation = headingOf(std::atan2(tangent.x, tangent.y) + 3.14159265f);
    actor->setSRP(local);
    actor->markBoundDirty();
}

void eSplineBase::setAtNavi(const eString& name) {
    eSpline3D* curve = spline && spline->splines().count() > 0 ? spline->splines()[0].get() : nullptr;
    if (!curve || curve->knotCount() == 0)
        errorf("No spline defined !");
    const int n = curve->knotCount();
    for (int i = 0; i < n; ++i) {
        if (curve->knot(i).name == name) {
            setAtTime(knotTime(i, n));
            return;
        }
    }
    errorf("No navi point with name (%s) !", name.c_str());
}

eString eSplineBase::naviPassed() {
    if (!spline)
        return eString();
    return spline->getNaviPoint(std::min(prevTime, time), std::max(prevTime, time));
}

bool eSplineBase::status(const eString& name, eObject* argument) {
    if (name == "isAtEnd")
        return time == 1.0f;
    if (name == "isAtNavi")
        return naviPassed() == stringOf(argument);
    if (name == "isAtNaviStartsWith")
        return naviPassed().startsWith(stringOf(argument));
    if (name == "isAtNaviContaining") {
        const std::string passed(naviPassed().c_str());
        const std::string wanted(stringOf(argument).c_str());
        const auto found = passed.find(wanted);
        const int index = found == std::string::npos ? -1 : int(found);
        std::cout << "prevTime: " << prevTime << " ct: " << time << "\n";
        std::cout << "str: " << wanted << " s: " << passed << "\n";
        std::cout << "result : " << index << "\n";
        return index != -1;
    }
    return Gadget::status(name, argument);
}

void eSplineBase::update(eAnimate*) {
    prevTime = time;
}

void eSplineBase::restart() {
    Gadget::restart();
    spline = defaultSpline;
    setAtTime(0.0f);
}

void eSplineBase::takeSpline(eBezierSplineNode* node) {
    spline = node;
    setAtTime(0.0f);
}

int eSplineBase::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    eSplineBase* base = self<eSplineBase>(object);
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStatus("isAtEnd", nullptr);
        v->enumStatus("isAtNavi", &eString2::typeInfo);
        v->enumStatus("isAtNaviStartsWith", &eString2::typeInfo);
        v->enumStatus("isAtNaviContaining", &eString2::typeInfo);
        v->enumMessage("setSpline", &eBezierSplineNode::typeInfo);
        v->enumMessage("setAtTime", &eFloat::typeInfo);
        v->enumMessage("setAtBegin", nullptr);
        v->enumMessage("setAtEnd", nullptr);
        v->enumMessage("setAtNavi", &eString2::typeInfo);
        v->enumBoolProp("takeSplineFromCtrl", propertyOffset(&eSplineBase::takeSplineFromCtrl), false);
        v->enumBoolProp("useDefaultSpline", propertyOffset(&eSplineBase::useDefaultSpline), true);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (base) {
        if (name == "setSpline") {
            auto* node = dynamic_cast<eBezierSplineNode*>(messageObject(msg));
            if (!node)
                return -1;
            base->takeSpline(node);
            return 1;
        }
        if (name == "setAtTime") {
            base->setAtTime(floatArgument(msg));
            return 1;
        }
        if (name == "setAtBegin" || name == "setAtEnd") {
            base->setAtTime(name == "setAtBegin" ? 0.0f : 1.0f);
            return 1;
        }
        if (name == "setAtNavi") {
            base->setAtNavi(stringArgument(msg));
            return 1;
        }
    }
    return -1;
}

// ---- eSplineExtension

eSplineExtension::eSplineExtension() = default;

eSplineExtension::~eSplineExtension() {
    if (_registered && theApplication)
        theApplication->removeCommitable(this);
}

Actor* eSplineExtension::begin(Actor* owner, State* state) {
    Actor* result = eSplineBase::begin(owner, state);
    if (theApplication && !_registered) {
        theApplication->addCommitable(this);
        _registered = true;
    }
    committedTime = 1e-5f;
    committedPrevTime = 0.0f;
    committedBackTime = 0.0f;
    if (owner)
        committedPosition = owner->getInitialSRP().position;
    return result;
}

void eSplineExtension::end(Actor* owner, State* state) {
    if (_registered && theApplication)
        theApplication->removeCommitable(this);
    _registered = false;
    Gadget::end(owner, state);
}

void eSplineExtension::commit() {
    std::cout << "eSplineExtension::commit ()\n";
    committedTime = time;
    committedPrevTime = prevTime;
    committedBackTime = backTime;
}

void eSplineExtension::takeSpline(eBezierSplineNode* node) {
    if (spline)
        return;
    if (isDebugKeyToggled(DEBUG_MARK_KEY))
        debugMarkNode(node, 0, true);
    spline = node;
    time = committedTime;
    prevTime = committedPrevTime;
    backTime = committedBackTime;
    placeOwner();
}

void eSplineExtension::restart() {
    Actor* actor = owner();
    const ePoint3 initial = actor ? actor->getInitialSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
    if ((initial - committedPosition).length() > 1.0f) {
        committedPosition = initial;
        std::cout << "eSplineExtension::restart () : ";
        printPoint(std::cout, committedPosition);
        std::cout << "\n";
        eSpline3D* curve = spline && spline->splines().count() > 0 ? spline->splines()[0].get() : nullptr;
        if (curve && curve->knotCount() > 0) {
            const int n = curve->knotCount();
            int best = 0;
            float bestDistance = 0.0f;
            for (int i = 0; i < n; ++i) {
                const float d = (spline->getWorldPoint(knotTime(i, n)) - committedPosition).length();
                if (i == 0 || d < bestDistance) {
                    best = i;
                    bestDistance = d;
                }
            }
            const float tBest = knotTime(best, n);
            // Just past the knot, so that the navi statuses see it passed; not beyond the end.
            const float eps = best == n - 1 ? 0.0f : 1e-5f / float(n - 1);
            committedTime = tBest + eps;
            committedPrevTime = committedBackTime = tBest;
        }
    }
    eSplineBase::restart();
    movementEnabled = false;
    time = committedTime;
    prevTime = committedPrevTime;
    backTime = committedBackTime;
    if (spline && actor) {
        const ePoint3 p = spline->getWorldPoint(time);
        eSRP world = actor->getWorldSRP();
        world.position = p;
        actor->setWorldSRP(world);
        eSRP local = actor->getLocalSRP();
        local.position = p;
        actor->setSRP(local);
        actor->markBoundDirty();
    }
    if (actor) {
        std::cout << "eSplineExtension::restart : ";
        printPoint(std::cout, actor->getWorldSRP().position);
        std::cout << "\n";
    }
}

void eSplineExtension::constrainToSpline(ePoint3& position, const ePoint3& motion) {
    if (std::hypot(motion.x, motion.y) < 1e-6f)
        return;
    float reached = time;
    ePoint3 point;
    if (advance(time, motion, reached, point)) {
        position.x = point.x;
        position.y = point.y;
    }
    time = reached;
    if (reached > 1e-5f) {
        prevTime = reached - 1e-5f;
    } else {
        prevTime = reached;
        time = reached - 1e-5f;
    }
}

bool eSplineExtension::advance(float t, const ePoint3& motion, float& reached, ePoint3& point) {
    reached = t;
    eSpline3D* curve = spline && spline->splines().count() > 0 ? spline->splines()[0].get() : nullptr;
    if (!curve)
        return false;
    ePoint3 m(motion.x, motion.y, 0.0f);
    const float L = m.length();
    m = unit(m);
    const float c = unit(spline->getWorldTangent(t)).dot(m);
    if (std::fabs(c) < 0.1f)
        return false;
    const float D = c >= 0.0f ? L : -L;
    float A = 0.0f;
    ePoint3 previous = curve->getPoint(t);
    const float length = curve->length();
    float step = length < 100.0f ? 0.1f : std::fabs(D) < 1.0f ? 1.0f / length : std::fabs(D) / length * 0.6f;
    if (D < 0.0f)
        step = -step;
    // Halving ends the search long before this; the bound only guards against a degenerate curve.
    for (int guard = 0; guard < 10000; ++guard) {
        t += step;
        const ePoint3 p = curve->getPoint(t);
        const float d = std::fabs((p.x - previous.x) * m.x + (p.y - previous.y) * m.y);
        if (d <= 1e-6f) {
            reached = t;
            point = p;
            return true;
        }
        if (t >= 1.0f && std::fabs(D) > A + d) {
            reached = 1.0f;
            point = spline->getLocalPoint(1.0f);
            return true;
        }
        if (std::fabs(D) > A + d) {
            A += d;
            previous = p;
            continue;
        }
        if (std::fabs(std::fabs(D) - A) < 0.01f) {
            reached = t;
            point = p;
            return true;
        }
        t -= step;
        step *= 0.5f;
        previous = p;
    }
    reached = t;
    point = curve->getPoint(t);
    return true;
}

void eSplineExtension::stepBack(ePoint3& position) {
    time = prevTime;
    prevTime = backTime;
    if (!spline)
        return;
    const ePoint3 p = spline->getWorldPoint(time);
    position.x = p.x;
    position.y = p.y;
}

bool eSplineExtension::status(const eString& name, eObject* argument) {
    if (name == "isMovementEnabled")
        return movementEnabled;
    return eSplineBase::status(name, argument);
}

int eSplineExtension::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    eSplineExtension* ext = self<eSplineExtension>(object);
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumMessage("enableMovement", nullptr);
        v->enumMessage("disableMovement", nullptr);
        v->enumStatus("isMovementEnabled", nullptr);
        return eSplineBase::meta(object, msg);
    }
    if (ext && name == "enableMovement") {
        ext->movementEnabled = true;
        return 1;
    }
    if (ext && name == "disableMovement") {
        ext->movementEnabled = false;
        return 1;
    }
    return eSplineBase::meta(object, msg);
}

// ---- eSplineWalk

namespace {

int walkListener(eObject* object, eMsg* msg) {
    eSplineWalk* walk = self<eSplineWalk>(object);
    if (!walk)
        return -1;
    eSplineWalk::meta(object, msg);
    // Others hear these too.
    return -1;
}

} // namespace

eSplineWalk::eSplineWalk() {
    speed.set(32.0f);
}

eSplineWalk::~eSplineWalk() = default;

Actor* eSplineWalk::begin(Actor* owner, State* state) {
    Actor* result = eSplineBase::begin(owner, state);
    if (owner) {
        owner->addListener(this, &walkListener, "setAtPercent", &eFloat::typeInfo);
        owner->addListener(this, &walkListener, "setAtTime", &eFloat::typeInfo);
        owner->addListener(this, &walkListener, "setSpline", &eBezierSplineNode::typeInfo);
        owner->addListener(this, &walkListener, "generateLookups", nullptr);
        if (useGravity && !owner->getALBox())
            errorf("eGroundTest needs eALBox.\nactor: '%s'\nscript: '%s'\n", owner->getName().c_str(), "");
    }
    time = 0.0f;
    history = owner ? static_cast<eHistory*>(owner->findGadget(&eHistory::typeInfo)) : nullptr;
    bankingEnabled = false;
    bone1 = bone2 = nullptr;
    const eString* names[2] = {&animBoneName1, &animBoneName2};
    eTransform** bones[2] = {&bone1, &bone2};
    eQuat* rotations[2] = {&bone1Rotation, &bone2Rotation};
    for (int i = 0; i < 2 && owner; ++i) {
        if (names[i]->isEmpty())
            continue;
        eNode* bone = findNode(owner, *names[i]);
        if (!bone)
            errorf("xform '%s' not found.", names[i]->c_str());
        *bones[i] = insertTransformAbove(bone);
        *rotations[i] = (*bones[i])->getLocalSRP().rotation;
        bankingEnabled = true;
    }
    return result;
}

void eSplineWalk::reset() {
    prevVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    bankVelocity = bank = 0.0f;
    turnState = ePoint3(0.0f, 0.0f, 0.0f);
    if (Actor* actor = owner())
        prevOwnerSRP = actor->getLocalSRP();
    restoreBones();
}

void eSplineWalk::restoreBones() {
    eTransform* bones[2] = {bone1, bone2};
    const eQuat rotations[2] = {bone1Rotation, bone2Rotation};
    for (int i = 0; i < 2; ++i) {
        if (!bones[i])
            continue;
        eSRP local = bones[i]->getLocalSRP();
        local.rotation = rotations[i];
        bones[i]->setSRP(local);
        bones[i]->markBoundDirty();
    }
}

void eSplineWalk::lean(const ePoint3& velocityLocal, float dtS) {
    const float theta = std::clamp(std::atan2(velocityLocal.x, std::fabs(velocityLocal.y)), -1.0f, 1.0f);
    bankVelocity += (theta - 0.3f * bank - 0.4f * bankVelocity) * 0.2f * dtS;
    bank = std::clamp(bank + dtS * 0.2f * bankVelocity, -0.5235988f, 0.5235988f);
    Actor* actor = owner();
    eSRP heading = actor->getLocalSRP();
    heading.rotation = eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), quatYaw(heading.rotation));
    eTransform* bones[2] = {bone1, bone2};
    const eQuat rotations[2] = {bone1Rotation, bone2Rotation};
    for (int i = 0; i < 2; ++i) {
        if (!bones[i])
            continue;
        const eSRP relative = heading * bones[i]->getWorldSRP().inverse();
        const ePoint3 axis = relative.rotation.rotate(ePoint3(0.0f, 0.0f, 1.0f));
        eSRP local = bones[i]->getLocalSRP();
        local.rotation = eQuat::fromAxisAngle(axis, -0.5f * bank) * rotations[i];
        bones[i]->setSRP(local);
        bones[i]->markBoundDirty();
    }
}

void eSplineWalk::restart() {
    eSplineBase::restart();
    lateralOffset = 0.0f;
    if (eScene* scene = eScene::current())
        speed.setTimeSource(scene->animation());
    else if (Actor* actor = owner())
        speed.setTimeSource(actor->animation());
    distance = 0.0f;
    loopCount = 0;
    isOnTheFloor = false;
    rtcRunning = false;
    reset();
}

float eSplineWalk::splineLength() {
    eSpline3D* curve = spline && spline->splines().count() > 0 ? spline->splines()[0].get() : nullptr;
    return curve ? curve->length() : 0.0f;
}

ePoint3 eSplineWalk::tangentAt(float t) {
    return useWorldSpace ? spline->getWorldTangent(t) : spline->getLocalTangent(t);
}

void eSplineWalk::update(eAnimate* animation) {
    if (rtcRunning || disableUpdate)
        return;
    Actor* actor = owner();
    eSplineBase::update(animation);
    if (!spline)
        errorf("Spline not set !!! ");
    if (!actor)
        return;
    eScene* scene = eScene::current();
    const float sceneStep = scene ? scene->animation()->frameStep() : frameStepOf(actor, animation);
    const float dt = ignoreAnimRate ? sceneStep : frameStepOf(actor, animation);
    const float v = speed.get();
    ePoint3 p;
    bool forward = false;
    if (useDummy) {
        const ePoint3 d = actor->getAnimatedSRP().position;
        float D = std::hypot(d.x, d.y);
        if (strafeMode) {
            const ePoint3 facing = actor->getWorldSRP().rotation.rotate(ePoint3(d.x, d.y, 0.0f));
            if (facing.dot(tangentAt(time)) < 0.0f)
                D = -D;
        }
        forward = D > 0.0001f;
        if (std::fabs(D) > 0.0001f)
            time = walkAlong(time, D, p, splineIntegrationFactor);
        else
            p = spline->getLocalPoint(time);
    } else if (v == 0.0f) {
        p = spline->getLocalPoint(time);
    } else {
        forward = dt * v > 0.0f;
        time = walkAlong(time, dt * v, p, splineIntegrationFactor);
        distance += dt * v;
    }
    if (useWorldSpace)
        p = spline->getWorldPoint(time);
    if (time > 1.0f && !isLooped)
        time = 1.0f;
    ePoint3 tangent = tangentAt(time);
    if (v < 0.0f)
        tangent = -tangent;
    const bool sideways = std::fabs(lateralOffset) > 0.1f || targetingRange > 1.0f;
    const ePoint3 n = sideways ? unit(tangent) : ePoint3(0.0f, 0.0f, 0.0f);
    if (std::fabs(lateralOffset) > 0.1f)
        p = p + ePoint3(n.y, -n.x, 0.0f) * lateralOffset;
    if (targetingRange > 1.0f) {
        Actor* hero = runtimeLink().currentHero();
        const ePoint3 target = hero ? hero->getWorldSRP().position : spline->getLocalPoint(time);
        const ePoint3 normal = unit(ePoint3(n.y, -n.x, 0.0f));
        const float s = (target - p).dot(normal);
        const float limit = 2.0f * targetingSpeed;
        const float e = std::clamp(s * dt * 0.001f * targetingSpeed, -std::fabs(limit), std::fabs(limit));
        lateralOffset = std::clamp(lateralOffset + e, -targetingRange, targetingRange);
    }
    if (isLooped) {
        // The curve's own integration wraps a closed spline before the parameter reaches 1:
        // a forward step that comes out behind where it started completed a lap as well.
        if (time >= 1.0f || (forward && time < prevTime))
            ++loopCount;
        // Inside [0, 1) the remainder is the parameter itself; most steps skip the division.
        if (!(time >= 0.0f && time < 1.0f))
            time = std::fmod(time, 1.0f);
        if (time < 0.0f)
            time += 1.0f;
    } else {
        time = std::clamp(time, 0.0f, 1.0f);
    }
    if (!isLooped) {
        if (time == 1.0f)
            sendMsg(actor, "reachedEnd");
        else if (time == 0.0f)
            sendMsg(actor, "reachedBegin");
    } else if (time < prevTime) {
        // The curve's ends are its first and last knots, read before the event's handlers run.
        const eSpline3D* curve = spline->splines().count() > 0 ? spline->splines()[0].get() : nullptr;
        const int knots = curve ? curve->knotCount() : 0;
        const bool open =
            knots > 1 && (curve->knot(0).position - curve->knot(knots - 1).position).length() > 1.0f;
        sendMsg(actor, "reachedEnd");
        if (open) {
            time = 0.0f;
            setAtPos(0.0f);
            return;
        }
    }
    const float dtS = sceneStep > 0.0f ? sceneStep : 1.0f;
    const ePoint3 velocity = (actor->getLocalSRP().position - prevOwnerSRP.position) * (1.0f / dtS);
    prevOwnerSRP = actor->getLocalSRP();
    const ePoint3 acceleration = (velocity - prevVelocity) * (1.0f / dtS);
    prevVelocity = velocity;
    if (moveOnGround && history) {
        groundFromHistory(p);
    } else if (useGravity || moveOnGround) {
        gravityStep(p);
    } else {
        eSRP local = actor->getLocalSRP();
        local.position = p + ePoint3(0.0f, 0.0f, zOffset);
        actor->setSRP(local);
    }
    if (bankingEnabled)
        lean(actor->getLocalSRP().rotation.inverse().rotate(velocity), dtS);
    const float heading = std::atan2(tangent.x, tangent.y);
    eQuat goal = headingOf(strafeMode ? heading - 1.5707964f : heading + 3.14159f);
    const float h = follow ? std::hypot(tangent.x, tangent.y) : 0.0f;
    if (h > 0.0001f) {
        const ePoint3 axis = goal.rotate(ePoint3(1.0f, 0.0f, 0.0f));
        goal = goal *
               eQuat::fromAxisAngle16(axis, std::int32_t((std::atan2(-h, tangent.z) + 1.570795f) * ANGLE16));
    }
    eSRP local = actor->getLocalSRP();
    if (integrateRotation) {
        const float speed2 = velocity.dot(velocity);
        const ePoint3 across =
            speed2 > 0.0f ? acceleration - velocity * (acceleration.dot(velocity) / speed2) : acceleration;
        const ePoint3 r = local.rotation.inverse().rotate(across);
        local.rotation = turnBySpring(local.rotation, goal, std::clamp(r.x, -1.0f, 1.0f), dtS);
    } else {
        local.rotation = quatSlerp(local.rotation, goal, turningInterpolation);
    }
    actor->setSRP(local);
    actor->markBoundDirty();
}

eQuat eSplineWalk::turnBySpring(const eQuat& rotation, const eQuat& goal, float across, float dtS) {
    const eEuler e = quatToEuler(goal * rotation.inverse());
    const float a = wrapAngle(e.a1);
    const float b = wrapAngle(e.a0 + across / 5.0f);
    const float c = std::clamp(wrapAngle(e.a2), -0.5235988f, 0.5235988f);
    turnState.z += dtS * (c / 10.0f - 0.4f * turnState.z);
    turnState.x += dtS * (a / 10.0f - 0.4f * turnState.x);
    turnState.y += dtS * (b / 20.0f - 0.4f * turnState.y);
    eQuat q(rotation.x, rotation.y, rotation.z, -rotation.w);
    q.normalize();
    const eQuat spin = quatTimesVector(q, turnState);
    const float h = 0.5f * dtS;
    eQuat next(q.x + h * spin.x, q.y + h * spin.y, q.z + h * spin.z, q.w + h * spin.w);
    next.normalize();
    return eQuat(next.x, next.y, next.z, -next.w);
}

void eSplineWalk::groundFromHistory(const ePoint3& point) {
    Actor* actor = owner();
    const eHistory::TraceResult found = history->traceGroundAndCeiling(point, actor);
    float z = found.groundPoint.z;
    if (found.groundKind == -1) {
        // Under a ceiling of kind 0 the walker stands on it; with neither surface the trace has no
        // point at all, and the spline's own height is the only honest one.
        z = found.ceilKind == 0 ? found.ceilPoint.z : point.z;
    }
    eSRP local = actor->getLocalSRP();
    local.position = ePoint3(point.x, point.y, z);
    actor->setSRP(local);
}

float eSplineWalk::walkAlong(float t, float d, ePoint3& point, float tolerance) {
    eSpline3D* curve = spline->splines().count() > 0 ? spline->splines()[0].get() : nullptr;
    const float want = std::fabs(d);
    const bool known = curve && curve == _walkCurve && curve->knotCount() == _walkKnots;
    if (!known || !(_walkRate > 0.0f) || want <= tolerance || curve->knotCount() < 2) {
        const float reached = spline->integrate(t, d, point, tolerance, false);
        rememberWalk(curve, t, d, reached, point);
        return reached;
    }
    const bool closed = curve->isClosed();
    const ePoint3 from = t == _walkTime ? _walkPoint : curve->getPoint(t);
    // The parameter changes with distance at nearly the same rate step after step: that rate
    // predicts the step, one secant correction mends most misses, and the curve's own search
    // takes the rest (and the ends of an open curve, where it continues straight).
    float step = d * _walkRate;
    for (int attempt = 0; attempt < 2; ++attempt) {
        float u = t + step;
        if (closed) {
            if (u < 0.0f)
                u += 1.0f;
            else if (u >= 1.0f)
                u -= 1.0f;
        }
        if (!(u >= 0.0f && u <= 1.0f) || !(std::fabs(step) < 0.5f))
            break;
        const ePoint3 q = curve->getPoint(u);
        const float reachedDistance = (q - from).length();
        if (std::fabs(reachedDistance - want) <= tolerance) {
            point = q;
            _walkRate = std::fabs(step) / want;
            _walkTime = u;
            _walkPoint = q;
            return u;
        }
        if (!(reachedDistance > 0.0f))
            break;
        step *= want / reachedDistance;
    }
    const float reached = spline->integrate(t, d, point, tolerance, false);
    rememberWalk(curve, t, d, reached, point);
    return reached;
}

void eSplineWalk::rememberWalk(eSpline3D* curve, float t, float d, float reached, const ePoint3& point) {
    _walkCurve = curve;
    _walkKnots = curve ? curve->knotCount() : 0;
    _walkTime = reached;
    _walkPoint = point;
    float moved = reached - t;
    if (curve && curve->isClosed()) {
        if (d > 0.0f && moved < 0.0f)
            moved += 1.0f;
        else if (d < 0.0f && moved > 0.0f)
            moved -= 1.0f;
    }
    // A search that stopped short (or went the wrong way) teaches nothing.
    _walkRate = d != 0.0f && moved * d > 0.0f ? std::fabs(moved / d) : 0.0f;
}

void eSplineWalk::gravityStep(const ePoint3& point) {
    Actor* actor = owner();
    float z = actor->getLocalSRP().position.z;
    if (useGravity) {
        eVerticalTrace trace;
        trace.reset();
        trace.setSegment(point, -100000.0f + 128.0f, 128.0f + 256.0f, 128.0f);
        trace.setCollisionKind(FLOOR_KIND);
        trace.ignoredNode = actor;
        trace.iterateColliders(actor->getALBox());
        if (trace.lowerKind == -1) {
            std::cout << "NO FLOOR! \n";
            z = point.z;
        } else {
            const float f = trace.lowerPoint.z;
            const float g = f + zOffset;
            z = point.z > g ? f : point.z;
            isOnTheFloor = z <= g;
            if (isOnTheFloor)
                z = g;
        }
    }
    if (useDummyZ)
        z += actor->getWorldSRP().scale * actor->getAnimatedSRP().position.z;
    eSRP local = actor->getLocalSRP();
    local.position = ePoint3(point.x, point.y, z);
    actor->setSRP(local);
}

void eSplineWalk::setAtPos(float x) {
    const float length = splineLength();
    const float t = length > 0.0f ? std::clamp(x / length, 0.0f, 1.0f) : 0.0f;
    time = prevTime = t;
    if (Actor* actor = owner(); actor && spline) {
        eSRP local = actor->getLocalSRP();
        local.position = spline->getLocalPoint(t);
        local.rotation = eQuat::lookAlong(spline->getWorldTangent(t));
        actor->setSRP(local);
        actor->markBoundDirty();
    }
    distance = length * t;
    reset();
}

void eSplineWalk::setAtDistance(float x) {
    if (std::fabs(x - distance) < 0.001f || !spline)
        return;
    ePoint3 p;
    prevTime = time;
    time = spline->integrate(time, x - distance, p, 0.1f, false);
    distance = x;
    if (Actor* actor = owner()) {
        eSRP local = actor->getLocalSRP();
        local.position = p;
        actor->setSRP(local);
        actor->markBoundDirty();
    }
}

int eSplineWalk::searchLookup(float x) const {
    const int count = lookup.count();
    if (count < 2 || lookup[1] > x)
        return 0;
    int f = 1;
    for (int stride : {500, 50, 5, 1})
        while (f + stride < count && lookup[f + stride] <= x)
            f += stride;
    return f;
}

void eSplineWalk::setAtPercent(float p) {
    if (!spline)
        return;
    const float x = splineLength() * p;
    prevTime = time;
    if (useLookup && lookup.count() > 0) {
        if (int f = searchLookup(x))
            time = float(f) / float(LOOKUP_STEPS);
    } else {
        float sum = 0.0f;
        ePoint3 previous = spline->getLocalPoint(0.0f);
        int i = 1;
        for (; i < LOOKUP_STEPS; ++i) {
            const ePoint3 q = spline->getLocalPoint(float(i) / float(LOOKUP_STEPS));
            sum += (q - previous).length();
            previous = q;
            if (sum >= x)
                break;
        }
        time = float(std::min(i, LOOKUP_STEPS - 1)) / float(LOOKUP_STEPS);
    }
    if (Actor* actor = owner()) {
        eSRP local = actor->getLocalSRP();
        // A smoothing step towards the new point, not a jump.
        local.position = actor->getWorldSRP().position * 0.95f + spline->getLocalPoint(time) * 0.05f;
        actor->setSRP(local);
        actor->markBoundDirty();
    }
}

float eSplineWalk::getTimeOfGivenDistant(float x, bool fromEnd) {
    if (!spline)
        return 0.0f;
    if (useLookup && lookup.count() > 0) {
        if (int f = searchLookup(fromEnd ? splineLength() - x : x))
            return float(f) / float(LOOKUP_STEPS);
    }
    float sum = 0.0f;
    ePoint3 previous = spline->getLocalPoint(fromEnd ? 1.0f : 0.0f);
    float t = fromEnd ? 1.0f : 0.0f;
    for (int i = 1; i < LOOKUP_STEPS; ++i) {
        t = fromEnd ? 1.0f - float(i) / float(LOOKUP_STEPS) : float(i) / float(LOOKUP_STEPS);
        const ePoint3 q = spline->getLocalPoint(t);
        sum += (q - previous).length();
        previous = q;
        if (sum >= x)
            break;
    }
    return t;
}

float eSplineWalk::getPercent() {
    const float length = splineLength();
    if (!spline || length <= 0.0f)
        return 0.0f;
    if (useLookup && lookup.count() > LOOKUP_STEPS) {
        const float a = time * float(LOOKUP_STEPS);
        const int i = std::clamp(int(a), 0, LOOKUP_STEPS);
        const int j = std::clamp(int(a + 1.0f), 0, LOOKUP_STEPS);
        const float f = a - std::trunc(a);
        return lookup[i] / length + (lookup[j] / length - lookup[i] / length) * f;
    }
    int count = 0;
    float t = 0.0f;
    ePoint3 p;
    while (t < time && count < LOOKUP_STEPS) {
        const float next = spline->integrate(t, 10.0f, p, 0.1f, false);
        ++count;
        if (next <= t)
            break;
        t = next;
    }
    return float(count) * 10.0f / length;
}

void eSplineWalk::generateLookups() {
    lookup.clear();
    if (!spline)
        return;
    lookup.push(0.0f);
    ePoint3 previous = spline->getLocalPoint(0.0f);
    for (int i = 1; i <= LOOKUP_STEPS; ++i) {
        const ePoint3 q = spline->getLocalPoint(float(i) / float(LOOKUP_STEPS));
        lookup.push(lookup[i - 1] + (q - previous).length());
        previous = q;
    }
}

void eSplineWalk::integrateByMsg(float value) {
    if (!spline)
        return;
    ePoint3 p;
    prevTime = time;
    time = spline->integrate(time, value, p, 0.1f, false);
}

ePoint3 eSplineWalk::getTangent() {
    return spline ? unit(spline->getLocalTangent(time)) : ePoint3(0.0f, 0.0f, 0.0f);
}

ePoint3 eSplineWalk::getWorldTangent() {
    return spline ? spline->getWorldTangent(time) : ePoint3(0.0f, 0.0f, 0.0f);
}

ePoint3 eSplineWalk::getPos3f() {
    return spline ? spline->getWorldPoint(time) : ePoint3(0.0f, 0.0f, 0.0f);
}

bool eSplineWalk::status(const eString& name, eObject* argument) {
    if (name == "isOnTheFloor")
        return isOnTheFloor;
    return eSplineBase::status(name, argument);
}

int eSplineWalk::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    eSplineWalk* walk = self<eSplineWalk>(object);
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using W = eSplineWalk;
        v->enumBoolProp("disableUpdate", propertyOffset(&W::disableUpdate), false);
        v->enumBoolProp("useDummy", propertyOffset(&W::useDummy), true);
        v->enumBoolProp("useDummyZ", propertyOffset(&W::useDummyZ), false);
        v->enumBoolProp("follow", propertyOffset(&W::follow), false);
        v->enumBoolProp("useGravity", propertyOffset(&W::useGravity), true);
        v->enumBoolProp("moveOnGround", propertyOffset(&W::moveOnGround), false);
        v->enumFloatProp("targetingRange", propertyOffset(&W::targetingRange), 0.0f);
        v->enumFloatProp("targetingSpeed", propertyOffset(&W::targetingSpeed), 0.0f);
        v->enumFloatProp("zOffset", propertyOffset(&W::zOffset), 0.0f);
        v->enumFloatProp("gravityFactor", propertyOffset(&W::gravityFactor), 100.0f);
        v->enumFloatProp("turningInterpolation", propertyOffset(&W::turningInterpolation), 0.2f);
        v->enumBoolProp("isLooped", propertyOffset(&W::isLooped), true);
        v->enumFloatProp("splineIntegrationFactor", propertyOffset(&W::splineIntegrationFactor), 0.1f);
        v->enumBoolProp("strafeMode", propertyOffset(&W::strafeMode), false);
        v->enumBoolProp("useWorldSpace", propertyOffset(&W::useWorldSpace), false);
        v->enumBoolProp("ignoreAnimRate", propertyOffset(&W::ignoreAnimRate), false);
        v->enumBoolProp("useLookup", propertyOffset(&W::useLookup), false);
        v->enumBoolProp("integrateRotation", propertyOffset(&W::integrateRotation), false);
        v->enumStringProp("animBoneName1", propertyOffset(&W::animBoneName1), "");
        v->enumStringProp("animBoneName2", propertyOffset(&W::animBoneName2), "");
        v->enumStatus("isOnTheFloor", nullptr);
        v->enumEvent("reachedEnd", nullptr);
        v->enumEvent("reachedBegin", nullptr);
        v->enumMessage("setAtPercent", &eFloat::typeInfo);
        v->enumMessage("setAtPos", &eFloat::typeInfo);
        v->enumMessage("setAtDistance", &eFloat::typeInfo);
        v->enumMessage("integrateByMsg", &eFloat::typeInfo);
        v->enumMessage("generateLookups", nullptr);
        v->enumMessage("rtcStarted", nullptr);
        v->enumMessage("rtcEnded", nullptr);
        enumNativeMethod<W>(v, "getTime", &W::getTime, ST_FLOAT, {});
        enumNativeMethod<W>(v, "getPrevTime", &W::getPrevTime, ST_FLOAT, {});
        enumNativeMethod<W>(v, "getDistance", &W::getDistance, ST_FLOAT, {});
        enumNativeMethod<W>(v, "getSplineLength", &W::splineLength, ST_FLOAT, {});
        enumNativeMethod<W>(v, "getPercent", &W::getPercent, ST_FLOAT, {});
        enumNativeMethod<W>(v, "getSpeed", &W::getSpeed, ST_FLOAT, {});
        enumNativeMethod<W>(v, "getTimeOfGivenDistant", &W::timeOfDistance, ST_FLOAT, {ST_FLOAT});
        enumNativeMethod<W>(v, "getTimeOfGivenDistantFromTheEndOfSpline", &W::timeOfDistanceFromEnd, ST_FLOAT,
                            {ST_FLOAT});
        enumNativeMethod<W>(v, "setAtDistance", &W::setAtDistance, ST_VOID, {ST_FLOAT});
        enumNativeMethod<W>(v, "getTangent", &W::getTangent, ST_VEC3F, {});
        enumNativeMethod<W>(v, "getWorldTangent", &W::getWorldTangent, ST_PT3F, {});
        enumNativeMethod<W>(v, "getPos3f", &W::getPos3f, ST_PT3F, {});
        FloatValue probe;
        (walk ? walk->speed : probe).blend(walk, propertyOffset(&W::speed), "speed", msg, 32.0f);
        return eSplineBase::meta(object, msg);
    }
    if (walk) {
        if (name == "setAtPercent") {
            walk->setAtPercent(floatArgument(msg));
            return 1;
        }
        if (name == "setAtPos") {
            walk->setAtPos(floatArgument(msg));
            return 1;
        }
        if (name == "setAtDistance") {
            walk->setAtDistance(floatArgument(msg));
            return 1;
        }
        if (name == "integrateByMsg") {
            walk->integrateByMsg(floatArgument(msg));
            return 1;
        }
        if (name == "generateLookups") {
            if (walk->useLookup)
                walk->generateLookups();
            return 1;
        }
        if (name == "rtcStarted" || name == "rtcEnded") {
            walk->rtcRunning = name == "rtcStarted";
            if (walk->rtcRunning)
                walk->restoreBones();
            return -1;
        }
        if (name == "setAtNavi") {
            walk->setAtNavi(stringArgument(msg));
            walk->distance = walk->splineLength() * walk->time;
            std::cout << stringArgument(msg).c_str() << "  " << walk->distance << "\n";
            return 1;
        }
        if (walk->speed.blend(walk, propertyOffset(&eSplineWalk::speed), "speed", msg, 32.0f) == 1)
            return 1;
    }
    return eSplineBase::meta(object, msg);
}
