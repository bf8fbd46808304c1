/*
 * Fades an image list in and out over the screen. The script's start and stop merely flip a flag;
 * update moves the strength towards 1 or 0, and draw, reached through the proxy that begin hangs
 * in the interface's group, shows the current image at that strength. The end call drops the
 * images but leaves the proxy attached, and the destructor detaches it.
 */
#include "particle/full_screen_ifl.h"

#include "engine/anim/animate.h"
#include "engine/material/ifl.h"
#include "engine/material/material.h"
#include "engine/render/quads.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_manager.h"
#include "ui/ui_screen.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eEFullScreenIFL, Gadget, eCreate<eEFullScreenIFL>, eEFullScreenIFL::meta);

eEFullScreenIFL::~eEFullScreenIFL() {
    // The parent group may keep the proxy alive, so its way back to this object is cut before
    // anything else.
    if (proxy) {
        proxy->setTarget(nullptr);
        if (proxy->getParent())
            proxy->detach();
    }
}

Actor* eEFullScreenIFL::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    proxy = new eDrawProxy(this, true, true);
    if (eGroup* group = theUIManager.getGroupForActor(nullptr, true))
        group->attachChild(proxy.get());
    proxy->setName("iflFullScreenEffect");
    imageList = new eIfl();
    imageList->load(iflName.c_str(), eMaterial::TM_BLEND, false, nullptr, false, false, false);
    return owner;
}

void eEFullScreenIFL::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    imageList = nullptr;
}

void eEFullScreenIFL::update(eAnimate* animation) {
    const float step = animation ? animation->frameStep() : 1.0f;
    // With a step of 1, a full fade-in takes 34 updates (34 * 0.03 = 1.02, capped at 1) and a
    // fade-out about 10.
    strength =
        running ? std::min(strength + FADE_IN * step, 1.0f) : std::max(strength - FADE_OUT * step, 0.0f);
}

void eEFullScreenIFL::restart() {
    Gadget::restart();
    running = 0;
    strength = 0.0f;
}

void eEFullScreenIFL::draw(eSceneDraw& context) {
    if (strength <= INVISIBLE)
        return;
    // After end the list is gone while the proxy can still call here, hence the null material.
    eMaterial* material = imageList ? imageList->getMaterialAt(speed * context.time) : nullptr;
    context.setMaterial(material, 0);
    drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), strength, 0.0f, 0.0f, uiScreenWidth(), uiScreenHeight());
}

int eEFullScreenIFL::meta(eObject* object, eMsg* msg) {
    using F = eEFullScreenIFL;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<F>(e, "start", &F::start, ST_VOID, {});
        enumNativeMethod<F>(e, "stop", &F::stop, ST_VOID, {});
        e->enumStringProp("iflName", propertyOffset(&F::iflName), "undefined.tga");
        e->enumFloatProp("speed", propertyOffset(&F::speed), 1.0f);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
