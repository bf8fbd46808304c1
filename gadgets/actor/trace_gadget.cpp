/*
 * Runs line traces for scripts and answers questions about them. A trace message or a sight query
 * builds a segment, run sends it through the colliders of the owner's box, and the outcome stays
 * in the one trace member. The questions about collision, any point and water read that stored
 * outcome, while the sight questions run a new segment first and so replace it. begin settles the
 * node that a trace message starts from; sight queries start from the point they are given.
 */
#include "gadgets/actor/trace_gadget.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/world/al_box.h"
#include "engine/world/surface_material.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eTraceGadget, Gadget, eCreate<eTraceGadget>, eTraceGadget::meta);

namespace {

// Added to the hero's position for sight queries, so the line aims above the point where his
// transform stands.
constexpr float HERO_EYE = 70.0f;

// A node that is null or not a transform counts as standing at the world's origin.
ePoint3 worldPosition(eNode* node) {
    auto* frame = dynamic_cast<eTransform*>(node);
    return frame ? frame->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

eQuat worldRotation(eNode* node) {
    auto* frame = dynamic_cast<eTransform*>(node);
    return frame ? frame->getWorldSRP().rotation : eQuat::identity();
}

// The direction of a trace axis in the source's space; any other number traces nowhere.
ePoint3 axisDirection(int axis) {
    switch (axis) {
    case 0:
    case 1:
        return ePoint3(1.0f, 0.0f, 0.0f);
    case 2:
        return ePoint3(0.0f, 1.0f, 0.0f);
    case 3:
        return ePoint3(0.0f, -1.0f, 0.0f);
    case 4:
        return ePoint3(0.0f, 0.0f, 1.0f);
    case 5:
        return ePoint3(0.0f, 0.0f, -1.0f);
    // With no direction the end falls on the start, so the segment has no length unless a height
    // or hero rule in traceLength moves the end.
    default:
        return ePoint3(0.0f, 0.0f, 0.0f);
    }
}

// A zero vector stays zero instead of being divided by its length.
ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
}

bool inside(const eBox3& box, const ePoint3& p) {
    return p.x >= box.minimum.x && p.x <= box.maximum.x && p.y >= box.minimum.y && p.y <= box.maximum.y &&
           p.z >= box.minimum.z && p.z <= box.maximum.z;
}

} // namespace

Actor* eTraceGadget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    // The property is looked up in the given state, or in the actor's script when there is none.
    // With neither, the name is empty and the actor itself is the source.
    const State* declaring = state ? state : owner->script();
    startPoint = declaring ? declaring->getGadgetProperty(owner, this, "startPoint", eString()) : eString();
    source = owner;
    if (!startPoint.isEmpty()) {
        source = findNode(owner, startPoint);
        if (!source) {
            // The gadget carries on after this error and traces from the actor instead of the
            // bone.
            continuableErrorf("Cannot find bone %s in actor ", startPoint.c_str());
            source = owner;
        }
    }
    return result;
}

void eTraceGadget::run(const ePoint3& from, const ePoint3& to, eNode* ignored) {
    trace.reset();
    trace.start = from;
    trace.end = to;
    // Both splits sit at the end's height, so a hit is sorted as upper or lower by the side of
    // to.z it lies on.
    trace.upperSplit = trace.lowerSplit = to.z;
    trace.skipWater = trace.skipHurt = trace.skipOther = false;
    trace.ignoredNode = ignored;
    trace.iterateColliders(owner() ? owner()->getALBox() : nullptr);
}

void eTraceGadget::traceLength(float length) {
    // Clearing first keeps an early return from leaving the previous outcome for the status
    // questions.
    trace.reset();
    Actor* hero = runtimeLink().currentHero();
    eNode* from = source ? source : owner();
    if (!from)
        return;
    ePoint3 start = worldPosition(from);
    ePoint3 end;
    // This case goes along the world's z and ignores the source's rotation, the offset, the hero
    // and the clamp.
    if (traceAxsis == -1.0f) {
        end = start + ePoint3(0.0f, 0.0f, length);
    } else {
        ePoint3 direction = worldRotation(from).rotate(axisDirection(int(traceAxsis)));
        end = start + direction * length;
        // Without a hero the target has no meaning; each use below tests hero first.
        ePoint3 target = hero ? hero->getWorldSRP().position + ePoint3(0.0f, 0.0f, targetZOffset) : ePoint3();
        // The factor works as a switch: above 0, with a hero, the end jumps to the target whatever
        // the axis. Otherwise the end is raised by the offset or, with autotargeting, takes the
        // slope to the target. For a target 30 across and 40 up, length 100 gives a rise of 100 *
        // 40 / 50 = 80, while x and y stay on the axis.
        if (interpolationFactorAtStart > 0.0f && hero)
            end = target;
        else if (!autotargetingZ)
            end.z += targetZOffset;
        else if (hero)
            end.z = start.z + length * unit(target - start).z;
        // Keeps the trace from going past the target: with length 100 and a target 60 away the end
        // is pulled back to 60 along the same line. A negative length is never above the distance
        // and stays as it is.
        if (clampTraceToTargetDistant && hero) {
            float distance = (target - start).length();
            if (length > distance)
                end = start + unit(end - start) * distance;
        }
    }
    run(start, end, excludeHero ? hero : nullptr);
}

// Overwrites the stored trace, so a later isCollision speaks of this line. The way is free when
// both kinds are still -1 after the run.
bool eTraceGadget::canTraceBetween(const ePoint3& from, const ePoint3& to) {
    ePoint3 lift(0.0f, 0.0f, targetZOffset);
    ePoint3 a = from + lift, b = to + lift;
    eALBox* box = owner() ? owner()->getALBox() : nullptr;
    // Colliders outside the box are not tested, so a line that ends beyond it may look free. The
    // query still runs after the warning.
    if (box && !inside(box->getBox(), b))
        warningf("albox is too small");
    run(a, b, nullptr);
    return trace.upperKind == -1 && trace.lowerKind == -1;
}

bool eTraceGadget::canTraceBetween(const ePoint3& from, eNode* to) {
    return canTraceBetween(from, worldPosition(to));
}

bool eTraceGadget::status(const eString& name, eObject* argument) {
    if (name == "isCollision")
        return trace.upperKind >= 0 || trace.lowerKind >= 0;
    if (name == "isAnyPoint")
        return trace.lowerKind >= 0;
    // The sign has to be tested first: -1, for no hit, has all its bits set once it is unsigned
    // and would pass as water.
    if (name == "isWaterPoint")
        return trace.lowerKind >= 0 && (std::uint32_t(trace.lowerKind) & eSurfaceMaterial::WATER) != 0;
    if (name == "canTraceTo") {
        auto* node = dynamic_cast<eNode*>(argument);
        return node && owner() && canTraceBetween(owner()->getWorldSRP().position, node);
    }
    if (name == "canTraceToHero") {
        Actor* hero = runtimeLink().currentHero();
        // canTraceBetween raises both ends by targetZOffset as well. With an offset of 10 the line
        // runs from 10 above the actor's position to 80 above the hero's.
        return hero && owner() &&
               canTraceBetween(owner()->getWorldSRP().position,
                               hero->getWorldSRP().position + ePoint3(0.0f, 0.0f, HERO_EYE));
    }
    return Gadget::status(name, argument);
}

int eTraceGadget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        // The -1 stands where the other properties give a member offset, as begin fetches this one
        // by name.
        visitor->enumStringProp("startPoint", -1, "");
        visitor->enumFloatProp("traceAxsis", propertyOffset(&eTraceGadget::traceAxsis), -1.0f);
        visitor->enumFloatProp("targetZOffset", propertyOffset(&eTraceGadget::targetZOffset), 0.0f);
        visitor->enumBoolProp("autotargetingZ", propertyOffset(&eTraceGadget::autotargetingZ), false);
        visitor->enumBoolProp("excludeHero", propertyOffset(&eTraceGadget::excludeHero), false);
        visitor->enumBoolProp("clampTraceToTargetDistant",
                              propertyOffset(&eTraceGadget::clampTraceToTargetDistant), false);
        visitor->enumFloatProp("interpolationFactorAtStart",
                               propertyOffset(&eTraceGadget::interpolationFactorAtStart), 0.0f);
        visitor->enumMessage("trace", &eFloat::typeInfo);
        visitor->enumStatus("isCollision", nullptr);
        visitor->enumStatus("isAnyPoint", nullptr);
        visitor->enumStatus("isWaterPoint", nullptr);
        visitor->enumStatus("canTraceTo", &eTransform::typeInfo);
        visitor->enumStatus("canTraceToHero", nullptr);
    } else if (name == "trace" && object && object->isKindOf(&eTraceGadget::typeInfo)) {
        float length = 0.0f;
        numberArgument(messageObject(msg), length);
        static_cast<eTraceGadget*>(object)->traceLength(length);
        return 1;
    }
    // An enum message comes through here too after the entries above, and so does a trace message
    // sent to another kind of object.
    return Gadget::typeInfo.handler()(object, msg);
}
