/*
 * Each update takes the change of the actor's yaw since the previous one, divides it by the frame
 * step and shows the result on the performance graph or the console. update leaves the yaw behind
 * for the next call, and restart takes it afresh so that the first frame afterwards shows no false
 * turn.
 */
#include "gadgets/actor/yaw_plotter.h"

#include "gadgets/actor/attachments.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/perf_graph_probe.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <iostream>

E_TABLE_CLASS_RECORD(eYawPlotter, Gadget, eCreate<eYawPlotter>, eYawPlotter::meta);

void eYawPlotter::update(eAnimate*) {
    Actor* actor = owner();
    if (!actor)
        return;
    const float dt = sceneFrameStep();
    const float yaw = quatYaw(actor->getLocalSRP().rotation);
    // Yaw jumps by a full circle where it wraps: going from 3.1 to -3.1 radians is a turn of about
    // 0.083, not of -6.2.
    const float delta = wrapAngle(yaw - previousYaw);
    // A frame that advanced no time turns at no measurable speed.
    const float perFrame = dt != 0.0f ? delta / dt : 0.0f;
    const float velDegs = perFrame * 57.295776f;
    if (cout)
        std::cout << "velDegs = " << velDegs << "\n";
    // With mode 2 the graph is fed after 2, 15, 28 and so on presses; a mode outside 0 to 12 never
    // matches.
    if (getDebugKeyCount('\\') % 13 == mode) {
        if (velScale == 1.0f)
            perfGraphProbe = {"velDegs + 80.f", velDegs + 80.0f};
        else
            perfGraphProbe = {"velDegs * _velScale + 80.f", velDegs * velScale + 80.0f};
    }
    previousYaw = yaw;
    yawVelocity = perFrame;
}

void eYawPlotter::restart() {
    Gadget::restart();
    previousYaw = owner() ? quatYaw(owner()->getLocalSRP().rotation) : 0.0f;
    yawVelocity = 0.0f;
}

int eYawPlotter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumBoolProp("cout", propertyOffset(&eYawPlotter::cout), false);
        v->enumIntProp("mode", propertyOffset(&eYawPlotter::mode), 2);
        v->enumFloatProp("accScale", propertyOffset(&eYawPlotter::accScale), 1.0f);
        v->enumFloatProp("velScale", propertyOffset(&eYawPlotter::velScale), 1.0f);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
