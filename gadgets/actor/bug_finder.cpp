/*
 * Compares a transform with the copy kept from the previous call and prints what differs, in
 * colour. begin registers the gadget with the runtime link and finds the transform by name prefix,
 * and restart takes a fresh copy. The comparison then runs from the link's post-update call or
 * from a "check" message, and replaces the copy each time. end and the destructor both withdraw
 * the registration, with _registered keeping it to one removal for each one added.
 */
#include "gadgets/actor/bug_finder.h"

#include "engine/render/draw_context.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "lang/math/geometry.h"
#include "lang/math/print.h"
#include "lang/math/rotation.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <cstdio>
#include <iostream>

E_TABLE_CLASS_RECORD(eBugFinder, Gadget, eCreate<eBugFinder>, eBugFinder::meta);

namespace {

using Manipulator = std::ostream& (*)(std::ostream&);

// The three flags choose only the colouring; position, rotation and scale are printed in any case.
// Each highlighted part switches back to the default colour itself, so the separators stay plain.
void printSRP(std::ostream& os, const eSRP& srp, bool position, bool rotation, bool scale) {
    auto highlighted = [&](bool on, Manipulator colour, auto&& print) {
        if (on)
            os << colour;
        print();
        if (on)
            os << colorDefault;
    };
    os << "P: ";
    highlighted(position, colorWhite, [&] { printPoint3(os, srp.position); });
    os << ", R: ";
    highlighted(rotation, colorGreen, [&] { printRotation(os, eRotation::fromQuat(srp.rotation)); });
    os << ", S: ";
    highlighted(scale, colorWhite, [&] { os << srp.scale; });
    os << "\n";
}

} // namespace

eBugFinder::~eBugFinder() {
    if (_registered)
        runtimeLink().removePostUpdateCallback(this);
}

Actor* eBugFinder::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!_registered) {
        runtimeLink().addPostUpdateCallback(this);
        _registered = true;
    }
    eNode* found = owner ? findNodeByNameStartsWith(owner, xformName, &eTransform::typeInfo) : nullptr;
    if (!found)
        errorf("no xform.");
    xform = static_cast<eTransform*>(found);
    if (eCtrl<eSRP>* ctrl = xform->getSRPCtrl())
        ctrl->dump(std::cerr, 0);
    else
        warningf("no srp ");
    return result;
}

void eBugFinder::end(Actor* owner, State* state) {
    if (_registered) {
        runtimeLink().removePostUpdateCallback(this);
        _registered = false;
    }
    Gadget::end(owner, state);
}

void eBugFinder::restart() {
    Gadget::restart();
    if (!xform)
        return;
    // Without this fresh copy the next check would compare with the state before the restart, or
    // with the initial identity, and print the reset itself as a change.
    stored = xform->getLocalSRP();
    std::cout << "[BF]: restart: ";
    printSRP(std::cout, stored, false, false, false);
}

void eBugFinder::check() {
    if (!xform)
        return;
    const eSRP current = xform->getLocalSRP();
    const bool scaleChanged = current.scale != stored.scale;
    bool rotationChanged;
    if (yawLimit > 0.0f) {
        const float now = float(eRotation::fromQuat(current.rotation).angle);
        const float before = float(eRotation::fromQuat(stored.rotation).angle);
        // The difference is wrapped before the test because 16-bit angles jump at the full turn:
        // 65400 units are about 359.25 degrees, which is really a turn of about -0.75. With a
        // limit set, only the angle part of the rotation is compared.
        rotationChanged = std::fabs(wrapAngle((now - before) * 2.0f * 3.14159265f / 65536.0f)) >=
                          yawLimit * 3.14159265f / 180.0f;
    } else {
        rotationChanged = current.rotation != stored.rotation;
    }
    // A limit counts from its exact value on, while a limit of zero or less reports any difference
    // at all.
    const bool positionChanged = posLimit > 0.0f ? (current.position - stored.position).length() >= posLimit
                                                 : current.position != stored.position;
    if (scaleChanged || rotationChanged || positionChanged) {
        eDrawContext* context = eDrawContext::getCurrent();
        eScene* scene = eScene::current();
        char head[64];
        // The remainders keep the columns narrow: frame 12345 prints as 2345 and time 1234.5 as
        // 234.50.
        std::snprintf(head, sizeof head,
                      "[BF]: frm #%04i: time=%06.2f: ", context ? context->frameNumber % 10000 : 0,
                      scene ? std::fmod(scene->time, 1000.0f) : 0.0f);
        std::cout << head << ": ";
        if (yawLimit > 0.0f || posLimit > 0.0f) {
            std::cout << "\n         ";
            printSRP(std::cout, stored, false, false, false);
            std::cout << "         ";
        }
        printSRP(std::cout, current, positionChanged, rotationChanged, scaleChanged);
    }
    // The copy moves on even when nothing was printed, so the limits measure the change between
    // two calls and not a slow drift. With posLimit 10, steps of 4 are never reported.
    stored = current;
}

int eBugFinder::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* finder = object && object->isKindOf(&typeInfo) ? static_cast<eBugFinder*>(object) : nullptr;
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("xformName", propertyOffset(&eBugFinder::xformName), "");
        v->enumFloatProp("yawLimit", propertyOffset(&eBugFinder::yawLimit), 0.0f);
        v->enumFloatProp("posLimit", propertyOffset(&eBugFinder::posLimit), 0.0f);
        v->enumMessage("check", nullptr);
    } else if (finder && name == "check") {
        std::cout << "[BF]: check.\n";
        finder->check();
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
