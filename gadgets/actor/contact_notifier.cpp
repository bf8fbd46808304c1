/*
 * Sorts a frame's wall contacts into bits and tells the actor only about bits that changed.
 * beginFrame moves the current bits to previousContacts, reportContact adds one bit per push, and
 * endFrame compares the two sets, sends the events and may turn the rotation passed in. They must
 * run in that order: without beginFrame old contacts would stay set and their end would go unseen.
 */
#include "gadgets/actor/contact_notifier.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <iostream>
#include <numbers>

E_TABLE_CLASS_RECORD(eContactNotifier, Gadget, eCreate<eContactNotifier>, eContactNotifier::meta);

namespace {

struct Side {
    std::uint32_t bit;
    const char* on;
    const char* off;
};

constexpr Side SIDES[] = {
    {eContactNotifier::LEFT, "leftContact", "leftContactOff"},
    {eContactNotifier::RIGHT, "rightContact", "rightContactOff"},
    {eContactNotifier::FRONT, "frontContact", "frontContactOff"},
};

constexpr float DEGREES_TO_ANGLE16 = 182.04445f;

} // namespace

void eContactNotifier::restart() {
    Gadget::restart();
    // With both sets cleared, a contact that lasts across the restart is announced again, and one
    // that ended meanwhile sends no "Off" event.
    contacts = 0;
    previousContacts = 0;
}

bool eContactNotifier::status(const eString& name, eObject* argument) {
    for (const Side& side : SIDES)
        if (name == side.on)
            return (contacts & side.bit) != 0;
    return Gadget::status(name, argument);
}

void eContactNotifier::beginFrame() {
    previousContacts = contacts;
    contacts = 0;
}

void eContactNotifier::reportContact(const ePoint3& direction, const eQuat& heroRotation) {
    float length = direction.length();
    if (length == 0.0f)
        return;
    ePoint3 side = -heroRotation.rotate(ePoint3(-1.0f, 0.0f, 0.0f));
    float f = direction.dot(side) / length;
    // The threshold is measured from straight ahead but f from the sideways axis, hence 90 minus
    // it. At 30 degrees c is 0.5: f of 0.3 is a front contact, -0.7 a left one and 0.7 a right
    // one.
    float c = std::cos((90.0f - frontAngleThreshold) * std::numbers::pi_v<float> / 180.0f);
    if (std::fabs(f) < c)
        contacts |= FRONT;
    else if (f <= -c)
        contacts |= LEFT;
    else
        contacts |= RIGHT;
}

void eContactNotifier::endFrame(eQuat& rotation) {
    Actor* actor = owner();
    auto tell = [&](const char* event) {
        std::cout << event << "\n";
        if (actor) {
            eRef<eMsg> msg(new eMsg(event));
            send(actor, msg.get());
        }
    };
    for (const Side& side : SIDES)
        if ((contacts & side.bit) && !(previousContacts & side.bit))
            tell(side.on);
    for (const Side& side : SIDES)
        if (!(contacts & side.bit) && (previousContacts & side.bit))
            tell(side.off);
    if (!allowRotationModification)
        return;
    eScene* scene = eScene::current();
    float step = rotationStep * (scene && scene->animation() ? scene->animation()->frameStep() : 1.0f);
    float angle = 0.0f;
    // A left contact wins when both sides touch, and a front contact alone turns nothing.
    if (contacts & LEFT)
        angle = step;
    else if (contacts & RIGHT)
        angle = -step;
    else
        return;
    // The cast drops the fraction: a step of 3 degrees is 546.13 units and turns by 546.
    auto turn = std::int32_t(angle * DEGREES_TO_ANGLE16);
    rotation = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), turn) * rotation;
}

int eContactNotifier::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        for (const Side& side : SIDES)
            visitor->enumStatus(side.on, nullptr);
        for (const Side& side : SIDES) {
            visitor->enumEvent(side.on, nullptr);
            visitor->enumEvent(side.off, nullptr);
        }
        visitor->enumFloatProp("frontAngleThreshold", propertyOffset(&eContactNotifier::frontAngleThreshold),
                               30.0f);
        visitor->enumFloatProp("rotationStep", propertyOffset(&eContactNotifier::rotationStep), 3.0f);
        visitor->enumBoolProp("allowRotationModification",
                              propertyOffset(&eContactNotifier::allowRotationModification), false);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
