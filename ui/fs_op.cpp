/*
 * Gives full-screen effects their colour and animated opacity. restart picks the clock, null if
 * there is neither an owner nor a scene, and zeroes alpha on it. meta tries "setColor" first, then
 * alpha, then the base class.
 */
#include "ui/fs_op.h"

#include "engine/scene/core/scene.h"
#include "lang/boxes.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

E_TABLE_CLASS_RECORD(eFSOp, eUIRoot, nullptr, eFSOp::meta);

void eFSOp::restart() {
    eUIRoot::restart();
    eAnimate* clock = nullptr;
    if (owner())
        clock = owner()->animation();
    else if (eScene* scene = eScene::current())
        clock = scene->animation();
    alpha.setTimeSource(clock);
    alpha.set(0.0f);
}

int eFSOp::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = object && object->isKindOf(&eFSOp::typeInfo) ? static_cast<eFSOp*>(object) : nullptr;
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        static_cast<eEnumMsg*>(msg)->enumMessage("setColor", &eFloatTriple::typeInfo);
        // An enumeration may come without an object, so a temporary value stands in to let "alpha"
        // be listed.
        FloatValue probe;
        (self ? self->alpha : probe).blend(self, propertyOffset(&eFSOp::alpha), "alpha", msg, 0.0f);
        return eUIRoot::meta(object, msg);
    }
    if (!self)
        return eUIRoot::meta(object, msg);
    if (name == "setColor") {
        eRefCounter* point =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        // Without a float triple "setColor" is not answered here and falls through to alpha.
        if (point && point->isKindOf(&eFloatTriple::typeInfo)) {
            self->color = static_cast<eFloatTriple*>(point)->getValue();
            return 1;
        }
    }
    int answer = self->alpha.blend(self, propertyOffset(&eFSOp::alpha), "alpha", msg, 0.0f);
    // -1 from blend means alpha did not take the message, so eUIRoot gets it.
    return answer != -1 ? answer : eUIRoot::meta(object, msg);
}
